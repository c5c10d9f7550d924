/*
 * Implements the two reads of the statistics page. ReadEnergies walks slice dates, starting from
 * FirstSliceDate and stepping with NextSliceDate; each row is labelled by SliceRowLabel and filled
 * with four tariffs from ReadTariffEnergies. ReadLoadProfile walks day by day, and the meter layer
 * passes each interval row to a callback. Both reset the table, then validate the controls with
 * CheckCodes, check for a cancel before every request and keep the rows already written when a
 * request fails.
 */
#include "Readings.h"

namespace manager::core {

// The index of a name is sent as the energy type code, and CheckCodes bounds the combo index by
// this array's size, so the order must stay.
const std::array<const char*, 16> kEnergyTypeNames = {
    "Активная А+(фаза А)",     "Активная А-(фаза А)",     "Реактивная R+(фаза А)",   "Реактивная R-(фаза А)",
    "Активная А+(фаза B)",     "Активная А-(фаза B)",     "Реактивная R+(фаза B)",   "Реактивная R-(фаза B)",
    "Активная А+(фаза C)",     "Активная А-(фаза C)",     "Реактивная R+(фаза C)",   "Реактивная R-(фаза C)",
    "Активная А+(суммарно)",   "Активная А-(суммарно)",   "Реактивная R+(суммарно)", "Реактивная R-(суммарно)",
};

// FirstSliceDate, NextSliceDate and SliceRowLabel switch on these same indices 0..6.
const std::array<const char*, 7> kSliceTypeNames = {
    "Накопительно",       "На начало дня",       "На начало месяца",  "На начало года",
    "Потреблено за день", "Потреблено за месяц", "Потреблено за год",
};

const std::array<const char*, 2> kReadingKindNames = {"График нагрузки", "Значение энергии"};

namespace {

// ReadEnergies writes by position: 0 the label and its date, 1..4 the tariffs, 5 the sum.
constexpr Column kEnergyColumns[] = {{"Дата и время", 130}, {"Т1", 75}, {"Т2", 75},
                                     {"Т3", 75},            {"Т4", 75}, {"Суммарно", 75}};
constexpr Column kProfileColumns[] = {{"Дата и время", 130}, {"Значение (Вт/ч)", 100}};
// The meter's ResultCode for a tariff with no data; such a tariff is left empty rather than
// failing the row.
constexpr std::uint8_t kNoData = 15;

// The energy type and slice as codes the meter takes, or StatusText says why.
bool CheckCodes(OperationContext& ctx, const ReadingValues& v, bool slice) {
    // Runs before any exchange; the load profile passes slice false because it sends no slice
    // code.
    if (v.StatEnergyTypeComboBox < 0 || v.StatEnergyTypeComboBox >= static_cast<int>(kEnergyTypeNames.size())) {
        ctx.StatusText = "Ошибка: неверный тип энергии " + std::to_string(v.StatEnergyTypeComboBox);
        return false;
    }
    if (slice && (v.StatSrezTypeComboBox < 0 || v.StatSrezTypeComboBox >= static_cast<int>(kSliceTypeNames.size()))) {
        ctx.StatusText = "Ошибка: неверный тип среза " + std::to_string(v.StatSrezTypeComboBox);
        return false;
    }
    // Both dates are required, even where the last one is not used.
    if (v.StatDateTimePicker.isEmpty() || v.StatDateTimePicker2.isEmpty()) {
        ctx.StatusText = "Ошибка: не указана дата";
        return false;
    }
    return true;
}

}  // namespace

common::Fields ReadingValues::Fields() {
    return {common::Field::Choice("StatEnergyTypeComboBox", StatEnergyTypeComboBox, kEnergyTypeNames),
            common::Field::Choice("StatSrezTypeComboBox", StatSrezTypeComboBox, kSliceTypeNames)};
}

// Empty tariffs count as 0; four 32-bit values cannot overflow the 64-bit sum.
std::uint64_t TariffEnergies::Sum() const {
    std::uint64_t sum = 0;
    for (const auto& v : Value) sum += v.value_or(0);
    return sum;
}

TariffEnergies ReadTariffEnergies(meter34::TMeter& meter, common::OperationHooks& hooks, std::uint8_t energyType,
                                  const common::DateTime& date, std::uint8_t sliceType) {
    TariffEnergies out;
    for (std::uint8_t t = 0; t < 4; ++t) {
        std::uint32_t value = 0;
        // A failure other than result 15 breaks before Answered is raised. Example: tariff 2
        // fails, so Answered is 2, Value[0..1] are filled, Value[2..3] stay empty and Failed is
        // true.
        if (meter.GetEnergy(energyType, t, date, sliceType, value)) {
            out.Value[t] = value;
            hooks.ProcessEvents();
        } else if (meter.ResultCode != kNoData) {
            out.Failed = true;
            break;
        }
        out.Answered = t + 1;
    }
    return out;
}

common::DateTime FirstSliceDate(int slice, const common::DateTime& first, const common::DateTime& now) {
    switch (slice) {
        // Accumulated energy is read at the current moment, not at the chosen date.
        case 0: return now;
        case 2:
        case 5: return common::DateTime::makeOrEmpty(first.year(), first.month(), 1);
        case 3:
        case 6: return common::DateTime::makeOrEmpty(first.year(), 1, 1);
        default: return first.dateOnly();
    }
}

common::DateTime NextSliceDate(int slice, const common::DateTime& d) {
    switch (slice) {
        case 2:
        case 5:
            // December rolls over into the next year: 01.12.2024 gives 01.01.2025.
            return d.month() == 12 ? common::DateTime::makeOrEmpty(d.year() + 1, 1, 1)
                                   : common::DateTime::makeOrEmpty(d.year(), d.month() + 1, 1);
        case 3:
        case 6: return common::DateTime::makeOrEmpty(d.year() + 1, 1, 1);
        default: return d.addDays(1);
    }
}

std::string SliceRowLabel(int slice, const common::DateTime& d, const common::FormatSettings& formats) {
    switch (slice) {
        case 0: return formats.DateAndTime(d);
        case 4: return "За " + formats.Date(d);
        // LongMonthNames starts at item 0, so January (month 1) is item 0.
        case 5: return "За " + formats.LongMonthNames[static_cast<std::size_t>(d.month() - 1)] + " " +
                       std::to_string(d.year()) + "г.";
        case 6: return "За " + std::to_string(d.year()) + "г.";
        default: return formats.Date(d);
    }
}

bool ReadEnergies(OperationContext& ctx, StatisticsTable& table, const ReadingValues& values,
                  const common::DateTime& now) {
    // The reset comes before the check, so a refused read also clears the previous result.
    table.Reset(kEnergyColumns);
    if (!CheckCodes(ctx, values, true)) return false;
    const int slice = values.StatSrezTypeComboBox;
    const auto type = static_cast<std::uint8_t>(values.StatEnergyTypeComboBox);
    const common::DateTime last = values.StatDateTimePicker2.dateOnly();
    // Example for slice 2 from 15.03.2024 to 10.05.2024: the rows are 01.03, 01.04 and 01.05; then
    // 01.06 is past the last date and the loop ends.
    common::DateTime d = FirstSliceDate(slice, values.StatDateTimePicker, now);
    for (int r = 1;; ++r) {
        if (ctx.Hooks.CancelRequested()) {
            ctx.StatusText = "Прервано пользователем";
            return true;
        }
        // The label is written before the read, so a failed row still shows its date; its sum
        // covers only the tariffs that answered.
        table.SetCell(0, r, SliceRowLabel(slice, d, ctx.Formats), d);
        const TariffEnergies e = ReadTariffEnergies(ctx.Meter(), ctx.Hooks, type, d, static_cast<std::uint8_t>(slice));
        // The tariffs after a failed one were not asked: their cells stay empty.
        for (int t = 0; t < e.Answered; ++t) {
            const auto& v = e.Value[static_cast<std::size_t>(t)];
            table.SetCell(t + 1, r, v ? std::to_string(*v) : "Н/Д");
        }
        table.SetCell(5, r, std::to_string(e.Sum()));
        // Rows start at 1, and the count includes row 0.
        table.SetRowCount(r + 1);
        if (e.Failed) return ctx.Fail("Ошибка: ");
        if (slice == 0) break;
        d = NextSliceDate(slice, d);
        if (d.isEmpty() || last < d) break;
    }
    return ctx.Succeed("Выполнено");
}

std::string BadProfileBlockText(const meter34::ProfileDayShape& shape, const common::DateTime& day,
                                const common::FormatSettings& formats) {
    if (shape.Blocks > meter34::kMaxProfileBlocks)
        return "Ошибка: неверные данные профиля за " + formats.Date(day) + " (записей в блоке " +
               std::to_string(shape.Count) + ", код периода " + std::to_string(shape.Interval) + ": " +
               std::to_string(shape.Blocks) + " блоков в сутках, больше " +
               std::to_string(meter34::kMaxProfileBlocks) + ")";
    return "Ошибка: неверный блок графика нагрузки (записей " + std::to_string(shape.Count) + ", код периода " +
           std::to_string(shape.Interval) + ")";
}

bool ReadLoadProfile(OperationContext& ctx, StatisticsTable& table, const ReadingValues& values) {
    table.Reset(kProfileColumns);
    if (!CheckCodes(ctx, values, false)) return false;
    const auto type = static_cast<std::uint8_t>(values.StatEnergyTypeComboBox);
    const common::DateTime last = values.StatDateTimePicker2.dateOnly();
    int r = 1;
    // Shared by all days: each call advances r, so a later day's rows follow the earlier ones.
    const auto onRow = [&](const meter34::ProfileRow& row) {
        table.SetCell(0, r, ctx.Formats.DateAndTime(row.End), row.End);
        table.SetCell(1, r, row.HasValue ? std::to_string(row.Value) : kNoProfileValue);
        table.SetRowCount(++r);
        ctx.Hooks.ProcessEvents();
    };
    for (common::DateTime d = values.StatDateTimePicker.dateOnly();; d = d.addDays(1)) {
        if (ctx.Hooks.CancelRequested()) {
            ctx.StatusText = "Прервано пользователем";
            return true;
        }
        meter34::ProfileDayShape shape;
        // shape is filled for the BadData text; a NoData day adds no rows and the walk goes on.
        switch (meter34::ReadLoadProfileDay(ctx.Meter(), type, d, onRow, &shape)) {
            case meter34::ProfileDayResult::Ok:
            case meter34::ProfileDayResult::NoData: break;
            case meter34::ProfileDayResult::Failed: return ctx.Fail("Ошибка: ");
            case meter34::ProfileDayResult::BadData:
                ctx.StatusText = BadProfileBlockText(shape, d, ctx.Formats);
                return false;
        }
        // The loop stops once d reaches the last date. Example: 01.05 to 03.05 reads three days; a
        // last date before the first reads the first day only.
        if (last < d.addDays(1)) break;
    }
    ctx.StatusText = "Выполнено";
    return true;
}

}  // namespace manager::core
