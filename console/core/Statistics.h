#pragma once
// The statistics of the page "Статистика": the meter's statistics areas as
// records, and the eight views that read them and print them as lines of
// text, one view per button of the page (and per `ostrilon-cli stats VIEW`).
//
// A view appends its lines through the hooks (OperationHooks::AddLine), in
// UTF-8, nothing but the lines: the window puts them into its memo, the
// command-line tool prints them, so both show the same text. Lines already
// appended stay whatever the view comes to. Numbers are printed as the
// meter keeps them, in its own units: 32-bit values as signed decimals
// (above 2147483647 they print negative), 16-bit remainders signed,
// load-profile powers unsigned; dates and times with the format settings of
// the context.
//
// Records are big-endian and end with a seal of two bytes that is not
// looked at; a reply too short to hold a record's data counts as a failed
// read.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/core/DateTime.h"
#include "common/core/FormatSettings.h"
#include "console/core/Operation.h"

namespace console::core {

// --- records -------------------------------------------------------------

// Record sizes with their seals.
namespace StatisticsSize {
constexpr int EnergyByTariff = 14;      // area 4
constexpr int DataCounters = 10;        // area 9
constexpr int Pointers = 8;             // area 10
constexpr int ProfilePoint = 7;         // area 11, versions 51..53
constexpr int ProfilePoint54 = 6;       // area 11, version 54
constexpr int Debit = 16;               // area 14
constexpr int Event = 10;               // area 16
constexpr int LoadCard = 20;            // area 17
constexpr int CardLoad = 18;            // area 18
constexpr int EnergyPerPeriod = 14;     // area 27
constexpr int MoneyPerPeriod = 12;      // area 28
constexpr int MoneySpent = 14;          // area 31
constexpr int PowerMaxPerPeriod = 8;    // area 34
}  // namespace StatisticsSize

// Two bytes: month 1..12, then the year - 2000.
struct MonthYear {
    std::uint8_t Month = 0;
    std::uint8_t Year = 0;  // years since 2000
};

struct EnergyByTariffRecord {  // area 4, index tariff x 3 + limit
    std::uint32_t Total = 0, ThisMonth = 0, LastMonth = 0;
};
struct DataCountersRecord {  // area 9
    std::uint32_t PowerOffs = 0, Hours = 0;
};
struct PointersRecord {  // area 10
    std::uint16_t LASTnum = 0;
    std::uint16_t LASTuk = 0;  // load-profile points recorded
    std::uint8_t DEFLDAnum = 0, DEFLDAuk = 0;
};
struct ProfilePointRecord {  // area 11, index 0..LASTuk-1
    std::uint16_t Stamp = 0;  // profile stamp
    std::uint32_t Power = 0;  // W: 24 bits, 16 on version 54
};
struct DebitRecord {  // area 14
    std::int32_t Debit = 0;
    std::int16_t Remainder = 0;
    std::uint32_t CardSum = 0;  // loaded from a card
    std::string Currency;       // the three characters as UTF-8, up to the first zero byte
    std::uint8_t Flag = 0;
};
struct EventRecord {  // area 16, index the event 0..4
    std::uint32_t Stamp = 0;  // 32-bit stamp
    std::uint32_t Count = 0;
};
struct LoadCardRecord {  // area 17, card 0..7
    std::uint32_t Number = 0;
    std::uint32_t Initialised = 0, EndOfLife = 0;  // 32-bit stamps
    std::uint32_t Meter = 0;
    std::uint8_t Version = 0, Issuer = 0;
};
struct CardLoadRecord {  // area 18, load 0..7
    std::uint32_t Loaded = 0;  // 32-bit stamp
    std::uint32_t Terminal = 0;
    std::uint32_t Sum = 0;
    std::uint32_t Unloaded = 0;  // 32-bit stamp
};
struct EnergyPerPeriodRecord {  // area 27, index slice x 12 + tariff x 3 + limit
    std::uint32_t Energy = 0;
    std::int32_t Debit = 0;
    std::int16_t Remainder = 0;
    MonthYear Date;
};
struct MoneyPerPeriodRecord {  // area 28, slice 0..12
    std::int32_t Debit = 0;
    std::int16_t Remainder = 0;
    std::uint16_t ProfilePoint = 0;
    MonthYear Date;
};
struct MoneySpentRecord {  // area 31, index tariff x 3 + limit
    std::int32_t ThisMonth = 0;
    std::int16_t ThisRemainder = 0;
    std::int32_t LastMonth = 0;
    std::int16_t LastRemainder = 0;
};
struct PowerMaxRecord {  // area 34, 0..12
    std::uint32_t Power = 0;
    MonthYear Date;
};

// Decoders of the data bytes of a reply; none when there are fewer bytes
// than the record's data (its size less the seal).
std::optional<EnergyByTariffRecord> DecodeEnergyByTariff(std::span<const std::uint8_t> data);
std::optional<DataCountersRecord> DecodeDataCounters(std::span<const std::uint8_t> data);
std::optional<PointersRecord> DecodePointers(std::span<const std::uint8_t> data);
// The record of a meter of version: 7 bytes on 51..53, 6 on 54.
std::optional<ProfilePointRecord> DecodeProfilePoint(std::span<const std::uint8_t> data, int version);
std::optional<DebitRecord> DecodeDebit(std::span<const std::uint8_t> data);
std::optional<EventRecord> DecodeEvent(std::span<const std::uint8_t> data);
std::optional<LoadCardRecord> DecodeLoadCard(std::span<const std::uint8_t> data);
std::optional<CardLoadRecord> DecodeCardLoad(std::span<const std::uint8_t> data);
std::optional<EnergyPerPeriodRecord> DecodeEnergyPerPeriod(std::span<const std::uint8_t> data);
std::optional<MoneyPerPeriodRecord> DecodeMoneyPerPeriod(std::span<const std::uint8_t> data);
std::optional<MoneySpentRecord> DecodeMoneySpent(std::span<const std::uint8_t> data);
std::optional<PowerMaxRecord> DecodePowerMax(std::span<const std::uint8_t> data);

// --- texts ------------------------------------------------------------------

// The long month name and the full year ("Март 2025"); a month outside
// 1..12 as its number ("13 2024").
std::string MonthYearText(const MonthYear& date, const common::FormatSettings& formats);

// The line of a load-profile point: the stamp as date and time (the year
// today's, or the one before for a stamp after today), ": ", the power and
// " Вт". today empty: the computer's date.
std::string ProfilePointLine(const ProfilePointRecord& point, const common::FormatSettings& formats,
                             const common::DateTime& today = {});

// --- views ------------------------------------------------------------------

// A point of the load profile as read, for a chart.
struct LoadProfilePoint {
    common::DateTime When;  // empty when the stamp is no valid date
    std::uint32_t Power = 0;  // W
};
using ProfilePointSink = std::function<void(const LoadProfilePoint&)>;

// What the load profile is read with besides the context: who wants its
// points (may be empty), and the date that decides the year of the stamps
// (empty: the computer's date at each point).
struct ProfileOptions {
    ProfilePointSink OnPoint;
    common::DateTime Today;
};

// Each view appends an empty line and its heading first, then its lines.
// The result is the view's; see each for cancel (asked before reads) and
// failed reads. The views of more than one read report their progress
// (OperationHooks::SetProgress) read by read; the load profile point by point.

// Energy (area 4) then money spent (area 31) by tariff and limit. A failed
// read ends it with false; cancel with the result of the last read.
bool ReadEnergyByTariff(OperationContext& ctx);
// The pointers (area 10), then LASTuk points of the load profile (area
// 11). A failed read ends it with false; cancel with true (the pointers
// were read). The window is serviced after every point.
bool ReadLoadProfile(OperationContext& ctx, const ProfileOptions& options = {});
// The debit (area 14; a failed read is printed and the view goes on), the
// eight load cards (area 17) and, when all of them were read, the eight
// loads from cards (area 18). Cancel before the start ends it with false,
// later with the result of the last read; a failed card or load with false.
bool ReadPrepayment(OperationContext& ctx);
// The five events (area 16). A failed read ends it with false; cancel with
// the result of the last read.
bool ReadEvents(OperationContext& ctx);
// 13 slices of energy by tariff and limit (area 27); failed reads are
// skipped without a line; cancel ends it; always true.
bool ReadEnergyPerPeriod(OperationContext& ctx);
// 13 slices of money (area 28); failed reads skipped; cancel ends it;
// always true.
bool ReadMoneyPerPeriod(OperationContext& ctx);
// The data counters (area 9); the read's success.
bool ReadDataCounters(OperationContext& ctx);
// 13 power maxima (area 34); failed reads skipped, no cancel; always true.
bool ReadPowerMaxima(OperationContext& ctx);

// A view as the page shows it and the command-line tool names it.
struct StatisticsView {
    const char* button;   // object name of its button ("EnergyButton")
    const char* caption;  // the button's text ("Энергия по тарифам")
    const char* title;    // the runner's line while it runs
    const char* cliName;  // the VIEW of `ostrilon-cli stats VIEW` ("energy")
    bool loadProfile;     // its points are a load profile (ProfileOptions::OnPoint gets them)
    bool (*run)(OperationContext& ctx, const ProfileOptions& profile);
};

// The eight views in the order of the page's buttons.
std::span<const StatisticsView> StatisticsViews();
// The view named name on the command line; nullptr when there is none.
const StatisticsView* FindStatisticsView(std::string_view cliName);

}  // namespace console::core
