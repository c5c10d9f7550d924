#pragma once
// Stored energy data read for a range of dates into the statistics table:
// the load profile ("График нагрузки", the meter's interval values) and
// energy readings per tariff by slice ("Значение энергии": accumulated
// totals, values at the start of a day, month or year, or what was consumed
// within one). Both read one of the 16 energy types; both run without access,
// add rows while the data arrive and stop for "Отмена" between requests.
//
// The meter takes a date as a packed day (its time of day is not sent).
// Result 15 ("Нет данных") is not an error: "Н/Д" in an energy cell (counted
// as 0 in the sum), nothing for a load-profile block or day. Any other failed
// request ends the read with "Ошибка: <reason>"; rows already written stay.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/Fields.h"
#include "manager/core/Operation.h"
#include "manager/core/StatisticsTable.h"
#include "meter34/MeterReadings.h"

namespace manager::core {

// The items of StatEnergyTypeComboBox; the index is the meter's energy type code.
extern const std::array<const char*, 16> kEnergyTypeNames;
// The items of StatSrezTypeComboBox; the index is the meter's slice code:
// 0 accumulated now, 1..3 at the start of a day, month, year, 4..6 consumed
// within a day, month, year.
extern const std::array<const char*, 7> kSliceTypeNames;
// The items of EnergyTypeRadioGroup: which read "Получить" starts.
extern const std::array<const char*, 2> kReadingKindNames;

// The controls of the group on the page "Статистика".
struct ReadingValues {
    int EnergyTypeRadioGroup = 0;  // 0 the load profile, 1 the energy readings
    common::DateTime StatDateTimePicker = common::DateTime::now().dateOnly();   // first date
    common::DateTime StatDateTimePicker2 = common::DateTime::now().dateOnly();  // last date
    int StatEnergyTypeComboBox = 0;
    int StatSrezTypeComboBox = 0;

    // The two lists (the radio group and the dates are not list controls).
    common::Fields Fields();
    // StatDateTimePicker2 takes no part in "Накопительно" of the energy readings.
    bool LastDateUsed() const { return EnergyTypeRadioGroup == 0 || StatSrezTypeComboBox > 0; }
    // Label32 and StatSrezTypeComboBox belong to the energy readings.
    bool SliceShown() const { return EnergyTypeRadioGroup > 0; }
};

// ---- energy readings ----

// Tariffs 0..3 of one energy type, slice and date, stopping at the first
// failure other than "no data". Pending events run after every value read.
struct TariffEnergies {
    std::array<std::optional<std::uint32_t>, 4> Value;  // empty: the meter has none (result 15)
    int Answered = 0;     // tariffs 0..Answered-1 answered (with a value or "no data")
    bool Failed = false;  // tariff Answered failed; the meter's ResultCode tells why
    std::uint64_t Sum() const;
};
TariffEnergies ReadTariffEnergies(meter34::TMeter& meter, common::OperationHooks& hooks, std::uint8_t energyType,
                                  const common::DateTime& date, std::uint8_t sliceType);

// The date of the first row of a slice: now for 0, the first of the month for
// 2 and 5, 1 January for 3 and 6, the day itself for 1 and 4.
common::DateTime FirstSliceDate(int slice, const common::DateTime& first, const common::DateTime& now);
// The next row's date: a month, a year or a day on.
common::DateTime NextSliceDate(int slice, const common::DateTime& d);
// Column 0 of a row: the date (and time for 0), "За " + date for 4,
// "За Январь 2025г." for 5, "За 2025г." for 6.
std::string SliceRowLabel(int slice, const common::DateTime& d, const common::FormatSettings& formats);

// "Значение энергии": one row per day, month or year of the range (one row
// only for "Накопительно"), columns "Дата и время", "Т1".."Т4", "Суммарно".
// A range whose last date is before its first still reads the first row.
// StatusText "Выполнено", "Ошибка: <reason>" or "Прервано пользователем".
bool ReadEnergies(OperationContext& ctx, StatisticsTable& table, const ReadingValues& values,
                  const common::DateTime& now = common::DateTime::now());

// ---- load profile ----

// "График нагрузки": one row per interval of every day of the range, time
// stamped with the end of its interval (a 30-minute profile starts at 00:30
// and ends with the next day's midnight), "Нет данных" where the meter stored
// nothing. A day whose block 0 announces no records or an unknown interval,
// or more blocks than a request can address, ends the read with the text of
// BadProfileBlockText; the rows of the days before stay.
bool ReadLoadProfile(OperationContext& ctx, StatisticsTable& table, const ReadingValues& values);

// "Ошибка: неверный блок графика нагрузки (записей N, код периода P)", or for
// a day of more blocks than a request addresses "Ошибка: неверные данные
// профиля за <day> (записей в блоке N, код периода P: B блоков в сутках,
// больше 256)".
std::string BadProfileBlockText(const meter34::ProfileDayShape& shape, const common::DateTime& day,
                                const common::FormatSettings& formats);

// What the load-profile read writes into column 1 for a missing interval.
inline constexpr const char* kNoProfileValue = "Нет данных";

}  // namespace manager::core
