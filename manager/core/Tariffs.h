#pragma once
// The tariff schedule and the holidays of the tab "Тарифы и праздники".
//
// A meter of versions 3 and 4 switches between up to four tariffs by a fixed
// schedule: for each calendar month and each of four day types, 48 half-hour
// slots, each naming the tariff in force. Beside it the meter keeps up to 30
// holiday dates. The program keeps one copy of the schedule for its whole
// run (TariffMonthTable, owned by the main window); the month view, the
// parametrization protocol and the configuration file read it, and reading
// the meter, forming from zones and loading a configuration fill it.
//
// The exchange is month by month (structure 9) and slot by slot
// (structure 16); the step line counts the chunks, and pending events run
// after each one, but a cancel is only looked at by the job between blocks.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/core/Operation.h"

namespace manager::core {

constexpr int kTariffMonths = 12;
constexpr int kTariffSlots = 48;  // slot k starts at k * 30 minutes
constexpr int kDayTypes = 4;
constexpr int kTariffs = 4;
constexpr int kHolidaySlots = 30;  // the meter keeps this many; the list may hold more

// The day-type columns of the table, in the order of the zone editor's
// list. Each has two bits of the meter's slot byte: column c holds bits
// 7-2c and 6-2c.
enum DayTypeColumn {
    HolidayColumn = 0,   // "Праздничный"
    SundayColumn = 1,    // "Воскресный"
    SaturdayColumn = 2,  // "Субботний"
    WorkdayColumn = 3,   // "Рабочий"
};

// The day types of the zone editor, by column.
std::span<const char* const> DayTypeItems();
// The order of the tab's lists and of the zone editor's day types: working
// days, Saturdays, Sundays, holidays.
inline constexpr DayTypeColumn kTabDayTypes[kDayTypes] = {WorkdayColumn, SaturdayColumn, SundayColumn,
                                                          HolidayColumn};
// The month names of the tab's month list and the zone editor ("Январь"..).
std::span<const std::string> MonthItems();

// 12 months x 48 slots x 4 day types, each cell a tariff 1 to 4 (nothing
// else is ever put in); every cell 1 at start.
struct TariffMonthTable {
    using Slot = std::array<std::uint8_t, kDayTypes>;
    using Month = std::array<Slot, kTariffSlots>;

    TariffMonthTable();

    std::array<Month, kTariffMonths> Months;

    std::uint8_t& Cell(int month, int slot, int column) {
        return Months[static_cast<std::size_t>(month)][static_cast<std::size_t>(slot)][static_cast<std::size_t>(column)];
    }
    std::uint8_t Cell(int month, int slot, int column) const {
        return Months[static_cast<std::size_t>(month)][static_cast<std::size_t>(slot)][static_cast<std::size_t>(column)];
    }
    friend bool operator==(const TariffMonthTable&, const TariffMonthTable&) = default;
};

// ---- the records ----

// Structure 9, index = month 0 to 11: a byte per slot with each column's
// tariff - 1 in its bit pair, then Crc16Xmodem of the 48 bytes, low byte first.
constexpr std::uint8_t kTariffMonthStructure = 9;
constexpr int kTariffMonthRecordSize = 50;
using TariffMonthRecord = std::array<std::uint8_t, kTariffMonthRecordSize>;

TariffMonthRecord EncodeTariffMonth(const TariffMonthTable::Month& month);
// The 48 slot bytes of a record into a month (the check is not looked at).
void DecodeTariffMonth(const std::uint8_t* slots, TariffMonthTable::Month& month);

// Structure 16, index = slot 0 to 29: the date packed as PackDate16 does it
// (day | month << 5, the year always 2000, so its bits are 0; 0 = an empty
// slot), then Crc16Xmodem of those two bytes, low byte first.
constexpr std::uint8_t kHolidayStructure = 16;
constexpr int kHolidayRecordSize = 4;
using HolidayRecord = std::array<std::uint8_t, kHolidayRecordSize>;

// A list item "dd.mm" (see ParseDayMonth) as its record; false when it is
// not a day of the year 2000.
bool EncodeHoliday(const std::string& text, HolidayRecord& record);
// The record of an empty slot: a zero word with its check.
HolidayRecord EmptyHoliday();
// The list item of a date word: "dd.mm" of its day and month bits, as they
// came (a word that makes no day, such as month 13, is listed raw, and a
// later write refuses it); "" for an empty slot.
std::string DecodeHoliday(std::uint16_t word);

// ---- zones and seasons ----

// One zone of a day type: slots [StartSlot, EndSlot) of one tariff, running
// over midnight when EndSlot is not after StartSlot (a single zone of the
// whole day starts and ends at slot 0).
struct TariffZone {
    int StartSlot = 0;
    int EndSlot = 0;
    int Tariff = 1;
    friend bool operator==(const TariffZone&, const TariffZone&) = default;
};

// The zones of a month and column, a zone running over midnight first.
std::vector<TariffZone> ZonesOf(const TariffMonthTable& table, int month, int column);
// The same as texts start=end=tariff ("23:00=07:00=2").
std::vector<std::string> DayTypeZones(const TariffMonthTable& table, int month, int column);
// A line of the month view: "T2 23:00 - 07:00".
std::string ZoneViewText(const TariffZone& zone);
// The list of a day type in the month view: one ZoneViewText per zone.
std::vector<std::string> ZoneViewLines(const TariffMonthTable& table, int month, int column);

// Months with the same 48 x 4 cells form a group; groups are numbered 1,
// 2, ... in order of first appearance into groups (months the caller left
// at 255 get one; the caller fills it with 255). The result names each
// season by the month it starts with and the month the next one starts with
// ("11=1": December and January), a season running over the year end first;
// one schedule for the whole year gives "0=0".
std::vector<std::string> GroupMonthsIntoSeasons(const TariffMonthTable& table, std::array<std::uint8_t, 12>& groups);

// ---- forming from zone rows ----

// A row of the zone editor: minutes from midnight (0 to 1439) and a tariff
// 1 to 4. A row whose end is not after its start runs over midnight, and
// equal times cover the whole day.
struct ZoneRow {
    int StartMinutes = 0;
    int EndMinutes = 0;
    int Tariff = 1;
};

// Every slot whose start lies in a row's minutes gets that row's tariff in
// each ticked column, later rows over earlier ones; the slots a row covered
// are then copied into each ticked month. Slots no row covered, unticked
// columns and unticked months keep their values. false (nothing changed)
// when a row holds a time or tariff out of range.
bool FormSchedule(TariffMonthTable& table, std::span<const ZoneRow> rows, const std::array<bool, kDayTypes>& columns,
                  const std::array<bool, kTariffMonths>& months);

// A zone as the month view lists it, as a row: "T2 23:00 - 07:00", the
// letter also the Cyrillic "Т", blanks around the dash optional
// ("T2 23:00-07:00"); any minute of the day, as the editor's time fields
// take them ("T4 07:15 - 08:15"). An end of 00:00 runs to midnight, so every
// line of the view forms its zone again. false when text is no such zone.
bool ParseZoneText(std::string_view text, ZoneRow& row);

// ---- the block operations (rows 2 and 3 of the parameter jobs) ----
// None opens access: the write job opens it around all its blocks.

// Months 0 to 11 in turn, each into the table as soon as it is read; the
// first failing month stops the read and the months before it keep their new
// values. "Тарифное расписание прочитано".
bool ReadTariffSchedule(OperationContext& ctx, TariffMonthTable& table);
// "Тарифное расписание записано".
bool WriteTariffSchedule(OperationContext& ctx, const TariffMonthTable& table);
// The same for the ticked months only, in turn, with the same texts.
bool ReadTariffMonths(OperationContext& ctx, TariffMonthTable& table, const std::array<bool, kTariffMonths>& months);
bool WriteTariffMonths(OperationContext& ctx, const TariffMonthTable& table,
                       const std::array<bool, kTariffMonths>& months);
// The list emptied, then slots 0 to 29, each date added as it is read (empty
// slots are skipped). "Праздники прочитаны".
bool ReadHolidays(OperationContext& ctx, std::vector<std::string>& holidays);
// All 30 slots written: the first 30 items of the list, empty slots after
// the last. An item of those that is no day of the year 2000 fails the
// write before anything is sent. "Праздники записаны", saying so when items
// beyond the 30th were dropped.
bool WriteHolidays(OperationContext& ctx, const std::vector<std::string>& holidays);

}  // namespace manager::core
