/*
 * Translates four meter parameter records to and from the values the parameter pages edit, and
 * runs their reads and writes. Each page's Values type lists its controls in Fields(), with the
 * range a user may type and, through Holds, the range a decoded record can yield. Each has a
 * Decode that fills the values and keeps the record in LastRead, and an Encode that builds a
 * record from the values. Encoders merge LastRead back: bits no control shows are copied from it,
 * and scaled or packed fields left as shown go back with their bytes as read. ReadRecord and
 * WriteRecord do the exchange and set failure text; the public functions add success text.
 */
#include "Parameters.h"

#include <algorithm>

#include "common/core/DateTime.h"
#include "manager/core/DayMonth.h"
#include "meter34/Structures.h"

namespace manager::core {

using common::Field;
using meter34::GetU16LE;
using meter34::GetU32LE;
using meter34::PutU16LE;
using meter34::PutU32LE;

namespace {

// Row i is bit i of the 16-bit word at bytes 0..1 for rows 0..15; row 16 is bit 1 of byte 11.
constexpr const char* kDisplayRows[] = {"P",
                                        "U",
                                        "I",
                                        "A-",
                                        "F",
                                        "Зав. номер",
                                        "Время",
                                        "Дату",
                                        "Энергию на начало месяца",
                                        "Активный тариф",
                                        "Версию счетчика",
                                        "Энергию по Т1",
                                        "Энергию по Т2",
                                        "Энергию по Т3",
                                        "Энергию по Т4",
                                        "Нули",
                                        "Состояние контактора"};
// Rows 0..5 are bits 0..5 of byte 10, row 6 is bit 7 of byte 10, and rows 7..9 are bits 2..4 of
// byte 11.
constexpr const char* kContactorRows[] = {"По интерфейсу",
                                          "По превышению мощности А+",
                                          "По воздействию магнитного поля",
                                          "По воздействию радио поля",
                                          "По напряжению",
                                          "По тарифу",
                                          "С задержкой включения при управлении по интерфейсу",
                                          "Запретить автовключение после превышения мощности",
                                          "По превышению мощности А-",
                                          "По превышению тока"};
// The index is stored in bits 5..7 of byte 1, and the eight items fill those three bits.
constexpr const char* kPeriodItems[] = {"1 минута", "2 минуты", "3 минуты", "5 минут",
                                        "10 минут", "15 минут", "30 минут", "1 час"};
// The index is mapped to bits 0..1 of byte 1 through kShiftBits in the encoder.
constexpr const char* kTimeShiftItems[] = {"Нет", "По таблице", "Автоматически"};
// Rows 0..2 are bits 0..2 of the word at bytes 0..1 of the second-group record.
constexpr const char* kSecondDisplayRows[] = {"3 знака после запятой в энергии", "Скорости интерфейсов",
                                              "Статус GPRS-соединения"};
// Rows 0..5 are bits 0..5 of byte 19 of the second-group record.
constexpr const char* kExternalContactorRows[] = {"Включить по тарифу 1", "Включить по тарифу 2",
                                                  "Включить по тарифу 3", "Включить по тарифу 4",
                                                  "Управлять по тарифу",  "Управлять по интерфейсу"};

// Each text list must have as many rows as the Values array it labels.
static_assert(std::size(kDisplayRows) == MainParameterValues::kDisplayRows);
static_assert(std::size(kContactorRows) == MainParameterValues::kContactorRows);
static_assert(std::size(kSecondDisplayRows) == SecondGroupParameterValues::kDisplayRows);
static_assert(std::size(kExternalContactorRows) == SecondGroupParameterValues::kExternalContactorRows);

// The record's 32-bit fields hold the value times the scale; the controls
// are limited so that every value typed fits.
constexpr long long kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;
// Truncating division keeps limit × scale inside 32 bits: kInt32Max / 100 = 21474836, and 21474836
// × 100 fits.
constexpr long long Scaled(long long limit, long long scale) { return limit / scale; }

// value / scale, rounded to the nearest whole number, halves away from zero.
constexpr long long RoundDiv(long long value, long long scale) {
    // For example, 250 / 100 gives 3, -250 gives -3 and 249 gives 2.
    return value >= 0 ? (value + scale / 2) / scale : -((-value + scale / 2) / scale);
}

// Sets bit firstBit + i for each ticked row. The result is cut to 8 bits, so firstBit + count must
// not exceed 8. Rows {1,0,1} with firstBit 2 give 0x14.
std::uint8_t Bits(const bool* rows, int count, int firstBit = 0) {
    unsigned v = 0;
    for (int i = 0; i < count; ++i)
        if (rows[i]) v |= 1u << (firstBit + i);
    return static_cast<std::uint8_t>(v);
}

// Row i takes bit i of bits.
void Ticks(unsigned bits, bool* rows, int count) {
    for (int i = 0; i < count; ++i) rows[i] = (bits >> i) & 1u;
}

// A change moment packed as hour | day << 5 | month << 10; no change date
// is the zero word.
bool PackChange(const std::string& date, int hour, std::uint16_t& word, std::string& reason) {
    int day = 0, month = 0;
    // The no-change forms come back as day 0 and month 0.
    if (!ParseChangeDate(date, day, month)) {
        reason = "неверная дата перехода «" + date + "»";
        return false;
    }
    // No change date packs to the zero word, whatever the hour.
    if (day == 0) {
        word = 0;
        return true;
    }
    // The year only completes a date for the check; the packed word carries no year. For example,
    // 15.03 at hour 2 packs to 2 | 15 << 5 | 3 << 10 = 0x0DE2.
    const auto moment = common::DateTime::make(2000, month, day, hour);
    if (!moment) {
        reason = "неверный час перехода " + std::to_string(hour);
        return false;
    }
    word = meter34::PackDayHour16(*moment);
    return true;
}

// The date text and hour a packed word stands for, as they came, also when
// they make no moment (day 0, month 13, hour 25...): such a word goes back
// as read while the user leaves it, and a changed one is refused rather
// than turned into something else. The zero word is no change date: "00.00",
// hour 0.
void UnpackChange(std::uint16_t word, std::string& date, int& hour) {
    // The inverse of the packing: 0x0DE2 gives day 15, month 3 and hour 2. The month is taken from
    // bits 10..13 only.
    date = DayMonthText((word >> 5) & 0x1F, (word >> 10) & 0x0F);
    hour = word & 0x1F;
}

// The label text shown until a read gives values.
constexpr char kNoData[] = "Нет данных";

// One record read into the values, pending events let run once after the
// exchange; false with prefix and the meter's reason, the values untouched.
template <class Record, class Values>
bool ReadRecord(OperationContext& ctx, bool (meter34::TMeter::*get)(Record&),
                void (*decode)(const Record&, Values&), Values& v, const char* prefix) {
    Record r{};
    const bool ok = (ctx.Meter().*get)(r);
    // Events run whether or not the exchange succeeded, before the failure text is set.
    ctx.Hooks.ProcessEvents();
    // On failure decode is not called, so the values and LastRead keep the previous read.
    if (!ok) return ctx.Fail(prefix);
    decode(r, v);
    return true;
}

// One record written, pending events let run once after the exchange.
template <class Record>
bool WriteRecord(OperationContext& ctx, bool (meter34::TMeter::*set)(const Record&), const Record& r,
                 const char* prefix) {
    const bool ok = (ctx.Meter().*set)(r);
    ctx.Hooks.ProcessEvents();
    // Fail returns false, so the result is ok, and Fail runs only on failure.
    return ok || ctx.Fail(prefix);
}

}  // namespace

// ---- "Параметры" ----

std::span<const char* const> DisplayRowTexts() { return kDisplayRows; }
// Row texts for the pages, in the bit order given above.
std::span<const char* const> ContactorRowTexts() { return kContactorRows; }

common::Fields MainParameterValues::Fields() {
    // Each Integer pairs the range that may be typed with, in Holds, the range the record field
    // yields. For example, a typed MaxPowerEdit of up to 25000 is sent as 2,500,000 in a 32-bit
    // field.
    common::Fields f = {Field::Integer("InfoTimeEdit", InfoTimeEdit, 3, 10).Holds(0, 255),
                        Field::Integer("MaxPowerEdit", MaxPowerEdit, 2, 25000)
                            .Holds(Scaled(kInt32Min, 100), Scaled(kInt32Max, 100)),
                        Field::Integer("MaxPowerTimeEdit", MaxPowerTimeEdit, 0, 60).Holds(0, 255)};
    common::AddTicks(f, "LCDCheckListBox", LCDCheckListBox, kDisplayRows);
    common::AddTicks(f, "ContactorControlCheckListBox", ContactorControlCheckListBox, kContactorRows);
    f.push_back(Field::Integer("ContactorOnTimeEdit", ContactorOnTimeEdit, 15, 300).Holds(0, 65535));
    f.push_back(Field::Tick("ReinitCheckBox", ReinitCheckBox));
    f.push_back(Field::Integer("ReinitTimeEdit", ReinitTimeEdit, 30, 10000).Holds(0, 65535));
    return f;
}

meter34::MainParameterRecord EncodeMainParameters(const MainParameterValues& v) {
    meter34::MainParameterRecord r{};
    // Bits builds one byte per call, so rows 0..7 form the low byte and rows 8..15 the high byte.
    PutU16LE(r.data(), static_cast<std::uint16_t>(Bits(v.LCDCheckListBox, 8) | (Bits(v.LCDCheckListBox + 8, 8) << 8)));
    r[2] = static_cast<std::uint8_t>(v.InfoTimeEdit);
    // The multiplication is done in long long. A negative value goes into the field as its
    // two's-complement bits, which the decoder reads back as a signed int32.
    PutU32LE(r.data() + 3, static_cast<std::uint32_t>(v.MaxPowerEdit * 100LL));
    r[7] = static_cast<std::uint8_t>(v.MaxPowerTimeEdit);
    PutU16LE(r.data() + 8, static_cast<std::uint16_t>(v.ContactorOnTimeEdit));
    // Rows 0-5 in bits 0-5, row 6 in bit 7; bit 6 stays 0.
    const bool* c = v.ContactorControlCheckListBox;
    r[10] = static_cast<std::uint8_t>(Bits(c, 6) | (c[6] ? 0x80 : 0));
    // Byte 11: bit 0 is reinit, bit 1 is display row 16, and bits 2..4 are contactor rows 7..9.
    r[11] = static_cast<std::uint8_t>((v.ReinitCheckBox ? 0x01 : 0) | (v.LCDCheckListBox[16] ? 0x02 : 0) |
                                      Bits(c + 7, 3, 2));
    PutU16LE(r.data() + 12, static_cast<std::uint16_t>(v.ReinitTimeEdit));
    if (v.LastRead) {
        const auto& read = *v.LastRead;
        MainParameterValues shown;
        DecodeMainParameters(read, shown);
        // Decoding rounds: a stored 12345 shows as 123 and would go back as 12300. An unchanged
        // value therefore returns its bytes as read.
        if (v.MaxPowerEdit == shown.MaxPowerEdit) std::copy_n(read.begin() + 3, 4, r.begin() + 3);
        // Bit 6 of byte 10 and bits 5..7 of byte 11 are shown by no control; they go back as read.
        r[10] = static_cast<std::uint8_t>(r[10] | (read[10] & 0x40));
        r[11] = static_cast<std::uint8_t>(r[11] | (read[11] & 0xE0));
    }
    return r;
}

void DecodeMainParameters(const meter34::MainParameterRecord& r, MainParameterValues& v) {
    Ticks(GetU16LE(r.data()), v.LCDCheckListBox, 16);
    v.LCDCheckListBox[16] = r[11] & 0x02;
    bool* c = v.ContactorControlCheckListBox;
    Ticks(r[10], c, 6);
    c[6] = r[10] & 0x80;
    Ticks(r[11] >> 2, c + 7, 3);
    v.ReinitCheckBox = r[11] & 0x01;
    v.InfoTimeEdit = r[2];
    // The field is read as signed before rounding, so 0xFFFFFF9C (-100) shows as -1.
    v.MaxPowerEdit = static_cast<int>(RoundDiv(static_cast<std::int32_t>(GetU32LE(r.data() + 3)), 100));
    v.MaxPowerTimeEdit = r[7];
    v.ContactorOnTimeEdit = GetU16LE(r.data() + 8);
    v.ReinitTimeEdit = GetU16LE(r.data() + 12);
    // Kept so that the next encode can compare against it and merge from it.
    v.LastRead = r;
}

bool ReadMainParameters(OperationContext& ctx, MainParameterValues& v) {
    return ReadRecord(ctx, &meter34::TMeter::GetParameters, DecodeMainParameters, v, "Ошибка чтения параметров: ") &&
           ctx.Succeed("Параметры прочитаны");
}

bool WriteMainParameters(OperationContext& ctx, const MainParameterValues& v) {
    // Encoding cannot fail here; every value is packed as it stands.
    return WriteRecord(ctx, &meter34::TMeter::SetParameters, EncodeMainParameters(v), "Ошибка записи параметров: ") &&
           ctx.Succeed("Параметры записаны");
}

// ---- "Дополнительные параметры" ----

std::span<const char* const> PeriodItems() { return kPeriodItems; }
std::span<const char* const> TimeShiftItems() { return kTimeShiftItems; }

common::Fields AdditionalParameterValues::Fields() {
    // The change hours are packed with the day into a moment: 0..23.
    return {Field::Integer("SecAutoCorrectTimeEdit", SecAutoCorrectTimeEdit, -5, 5).Holds(-128, 127),
            Field::Choice("PeriodComboBox", PeriodComboBox, kPeriodItems),
            Field::Choice("TimeShiftComboBox", TimeShiftComboBox, kTimeShiftItems),
            Field::Text("SummerDateEdit", SummerDateEdit, 5),
            Field::Integer("SummerTimeEdit", SummerTimeEdit, 2, 22).Holds(0, 23),
            Field::Integer("SummerShiftEdit", SummerShiftEdit, -1, 1).Holds(-128, 127),
            Field::Text("WinterDateEdit", WinterDateEdit, 5),
            Field::Integer("WinterTimeEdit", WinterTimeEdit, 2, 22).Holds(0, 23),
            Field::Integer("WinterShiftEdit", WinterShiftEdit, -1, 1).Holds(-128, 127)};
}

// Any text ParseDayMonth accepts is taken first. An empty or all-blank text fails, because first
// is npos.
bool ParseChangeDate(const std::string& text, int& day, int& month) {
    if (ParseDayMonth(text, day, month)) return true;
    // "0.0", "00.00", with blanks around as a day may have them.
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    const std::string t = text.substr(first, last - first + 1);
    if (t == "0.0" || t == "00.0" || t == "0.00" || t == kNoChangeDate) {
        day = month = 0;
        return true;
    }
    return false;
}

bool EncodeAdditionalParameters(const AdditionalParameterValues& v, meter34::AdditionalParameterRecord& r,
                                std::string& reason) {
    // The check runs before r is touched, so on failure the record passed in stays as it was.
    if (v.PeriodComboBox < 0 || v.PeriodComboBox >= static_cast<int>(std::size(kPeriodItems))) {
        reason = "не выбран период интеграции";
        return false;
    }
    // A change the user left as read goes back as its word came.
    std::optional<AdditionalParameterValues> shown;
    // shown is the decoded form of the last read, which is what the user was shown.
    if (v.LastRead) DecodeAdditionalParameters(*v.LastRead, shown.emplace());
    // A change left as read copies the raw word at byte 2 (summer) or byte 5 (winter), so words
    // that make no moment survive. Otherwise PackChange checks and packs the change.
    const auto change = [&](bool asRead, const std::string& date, int hour, std::size_t at, std::uint16_t& word) {
        if (!asRead) return PackChange(date, hour, word, reason);
        word = GetU16LE(v.LastRead->data() + at);
        return true;
    };
    // Both the date text and the hour must match what was shown.
    const bool summerAsRead =
        shown && v.SummerDateEdit == shown->SummerDateEdit && v.SummerTimeEdit == shown->SummerTimeEdit;
    const bool winterAsRead =
        shown && v.WinterDateEdit == shown->WinterDateEdit && v.WinterTimeEdit == shown->WinterTimeEdit;
    std::uint16_t summer = 0, winter = 0;
    // The || stops at the first failure, so reason describes summer when summer fails.
    if (!change(summerAsRead, v.SummerDateEdit, v.SummerTimeEdit, 2, summer) ||
        !change(winterAsRead, v.WinterDateEdit, v.WinterTimeEdit, 5, winter))
        return false;
    // "Нет" 0, "По таблице" 1, "Автоматически" 3; nothing chosen is "Нет".
    static constexpr std::uint8_t kShiftBits[] = {0, 1, 3};
    const int shift = v.TimeShiftComboBox;
    // An index outside 0..2, such as -1, becomes "Нет".
    const std::uint8_t shiftBits = shift >= 0 && shift < 3 ? kShiftBits[shift] : 0;
    r = {};
    // Signed bytes: -5 is stored as 0xFB.
    r[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v.SecAutoCorrectTimeEdit));
    // Bits 2..4 are filled from the last read below.
    r[1] = static_cast<std::uint8_t>(shiftBits | (v.PeriodComboBox << 5));
    PutU16LE(r.data() + 2, summer);
    r[4] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v.SummerShiftEdit));
    PutU16LE(r.data() + 5, winter);
    r[7] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v.WinterShiftEdit));
    if (shown) {
        const auto& read = *v.LastRead;
        // Bit 1 alone reads as "Нет"; it goes back as it came while "Нет" stays.
        if (v.TimeShiftComboBox == shown->TimeShiftComboBox)
            r[1] = static_cast<std::uint8_t>((r[1] & ~0x03) | (read[1] & 0x03));
        // Bits 2..4 are shown by no control; they go back as read.
        r[1] = static_cast<std::uint8_t>(r[1] | (read[1] & 0x1C));
    }
    return true;
}

void DecodeAdditionalParameters(const meter34::AdditionalParameterRecord& r, AdditionalParameterValues& v) {
    v.SecAutoCorrectTimeEdit = static_cast<std::int8_t>(r[0]);
    // Bit 0 clear is "Нет" whatever bit 1 says.
    v.TimeShiftComboBox = !(r[1] & 0x01) ? 0 : !(r[1] & 0x02) ? 1 : 2;
    // Three bits always give a valid period index, 0..7.
    v.PeriodComboBox = r[1] >> 5;
    UnpackChange(GetU16LE(r.data() + 2), v.SummerDateEdit, v.SummerTimeEdit);
    v.SummerShiftEdit = static_cast<std::int8_t>(r[4]);
    UnpackChange(GetU16LE(r.data() + 5), v.WinterDateEdit, v.WinterTimeEdit);
    v.WinterShiftEdit = static_cast<std::int8_t>(r[7]);
    v.LastRead = r;
}

bool ReadAdditionalParameters(OperationContext& ctx, AdditionalParameterValues& v) {
    return ReadRecord(ctx, &meter34::TMeter::GetAdditionalParameters, DecodeAdditionalParameters, v,
                      "Ошибка чтения дополнительных параметров: ") &&
           ctx.Succeed("Дополнительные параметры прочитаны");
}

bool WriteAdditionalParameters(OperationContext& ctx, const AdditionalParameterValues& v) {
    constexpr char kPrefix[] = "Ошибка записи дополнительных параметров: ";
    meter34::AdditionalParameterRecord r{};
    std::string reason;
    // An encoding failure returns before any exchange with the meter.
    if (!EncodeAdditionalParameters(v, r, reason)) {
        ctx.StatusText = kPrefix + reason;
        return false;
    }
    return WriteRecord(ctx, &meter34::TMeter::SetAdditionalParameters, r, kPrefix) &&
           ctx.Succeed("Дополнительные параметры записаны");
}

// ---- "Коэффициенты" ----

common::Fields TransformationRatioValues::Fields() {
    // 0..65535 fits the 16-bit casts the writer makes.
    return {Field::Integer("CurrentRatioEdit", CurrentRatioEdit, 0, 65535),
            Field::Integer("VoltageRatioEdit", VoltageRatioEdit, 0, 65535),
            Field::Text("CurrentVoltageRatioChangesCountLabel", CurrentVoltageRatioChangesCountLabel),
            Field::Text("CurrentVoltageRatioLastDateLabel", CurrentVoltageRatioLastDateLabel)};
}

bool ReadTransformationRatios(OperationContext& ctx, TransformationRatioValues& v) {
    // Set first, so a failed read leaves the labels saying "Нет данных" while the edits keep their
    // previous values.
    v.CurrentVoltageRatioChangesCountLabel = kNoData;
    v.CurrentVoltageRatioLastDateLabel = kNoData;
    std::uint16_t current = 0, voltage = 0, changes = 0;
    common::DateTime last;
    if (!ctx.Meter().GetIUCoefficients(current, voltage, last, changes))
        return ctx.Fail(kRatiosReadError);
    v.CurrentRatioEdit = current;
    v.VoltageRatioEdit = voltage;
    v.CurrentVoltageRatioChangesCountLabel = "Изменений: " + std::to_string(changes);
    // A stamp that does not unpack to a moment is no date either.
    if (!last.isEmpty()) v.CurrentVoltageRatioLastDateLabel = "Последнее: " + ctx.Formats.DateAndTime(last);
    return ctx.Succeed("Коэффициентов трансформации прочитаны");
}

bool WriteTransformationRatios(OperationContext& ctx, const TransformationRatioValues& v) {
    if (!ctx.Meter().SetIUCoefficients(static_cast<std::uint16_t>(v.CurrentRatioEdit),
                                       static_cast<std::uint16_t>(v.VoltageRatioEdit)))
        return ctx.Fail("Ошибка записи коэффициентов трансформации: ");
    return ctx.Succeed("Коэффициентов трансформации записаны");
}

// ---- "Параметры второй группы" ----

std::span<const char* const> SecondDisplayRowTexts() { return kSecondDisplayRows; }
std::span<const char* const> ExternalContactorRowTexts() { return kExternalContactorRows; }

common::Fields SecondGroupParameterValues::Fields() {
    common::Fields f;
    common::AddTicks(f, "LCD2CheckListBox", LCD2CheckListBox, kDisplayRows);
    // What the decoder's rounding makes of the record's extremes may lie a
    // step beyond what a value typed can be sent as.
    f.push_back(Field::Integer("Max_AminusEdit", Max_AminusEdit, Scaled(kInt32Min, 100), Scaled(kInt32Max, 100))
                    .Holds(RoundDiv(kInt32Min, 100), RoundDiv(kInt32Max, 100)));
    // The typed range is ±2147483. The record's extremes decode to 2147484 and -2147484, because
    // (2147483648 + 500) / 1000 rounds there.
    f.push_back(Field::Integer("Max_IEdit", Max_IEdit, Scaled(kInt32Min, 1000), Scaled(kInt32Max, 1000))
                    .Holds(RoundDiv(kInt32Min, 1000), RoundDiv(kInt32Max, 1000)));
    f.push_back(Field::Integer("Max_AminusTimeEdit", Max_AminusTimeEdit, 0, 255));
    f.push_back(Field::Integer("Max_AminusOnTimeEdit", Max_AminusOnTimeEdit, 0, 65535));
    f.push_back(Field::Integer("Max_ITimeEdit", Max_ITimeEdit, 0, 255));
    f.push_back(Field::Integer("Max_IOnTimeEdit", Max_IOnTimeEdit, 0, 65535));
    f.push_back(Field::Integer("VoltageOnTimeEdit", VoltageOnTimeEdit, 0, 65535));
    common::AddTicks(f, "ExternalContactorModeCheckListBox", ExternalContactorModeCheckListBox,
                     kExternalContactorRows);
    return f;
}

meter34::SecondGroupParameterRecord EncodeSecondGroupParameters(const SecondGroupParameterValues& v) {
    meter34::SecondGroupParameterRecord r{};
    // Only bits 0..2 are built here; the rest of the word comes from the last read.
    PutU16LE(r.data(), Bits(v.LCD2CheckListBox, 3));
    PutU32LE(r.data() + 2, static_cast<std::uint32_t>(v.Max_AminusEdit * 100LL));
    PutU32LE(r.data() + 6, static_cast<std::uint32_t>(v.Max_IEdit * 1000LL));
    r[10] = static_cast<std::uint8_t>(v.Max_AminusTimeEdit);
    PutU16LE(r.data() + 11, static_cast<std::uint16_t>(v.Max_AminusOnTimeEdit));
    r[13] = static_cast<std::uint8_t>(v.Max_ITimeEdit);
    PutU16LE(r.data() + 14, static_cast<std::uint16_t>(v.Max_IOnTimeEdit));
    // Byte 16 and bytes 20..25 go back exactly as the decoder stored them in Unshown.
    r[16] = v.Unshown[0];
    PutU16LE(r.data() + 17, static_cast<std::uint16_t>(v.VoltageOnTimeEdit));
    r[19] = Bits(v.ExternalContactorModeCheckListBox, 6);
    for (int i = 0; i < 6; ++i) r[static_cast<std::size_t>(20 + i)] = v.Unshown[static_cast<std::size_t>(1 + i)];
    if (v.LastRead) {
        const auto& read = *v.LastRead;
        SecondGroupParameterValues shown;
        DecodeSecondGroupParameters(read, shown);
        // Decoding rounds, so a stored 1499 shows as 1 and would go back as 1000. Unchanged values
        // return their bytes as read.
        if (v.Max_AminusEdit == shown.Max_AminusEdit) std::copy_n(read.begin() + 2, 4, r.begin() + 2);
        if (v.Max_IEdit == shown.Max_IEdit) std::copy_n(read.begin() + 6, 4, r.begin() + 6);
        // Bits 3..7 of byte 0, all of byte 1 and bits 6..7 of byte 19 are shown by no control and
        // are taken from the read.
        r[0] = static_cast<std::uint8_t>(r[0] | (read[0] & 0xF8));
        r[1] = read[1];
        r[19] = static_cast<std::uint8_t>(r[19] | (read[19] & 0xC0));
    }
    return r;
}

void DecodeSecondGroupParameters(const meter34::SecondGroupParameterRecord& r, SecondGroupParameterValues& v) {
    Ticks(GetU16LE(r.data()), v.LCD2CheckListBox, 3);
    // Both limits are read as signed before rounding, with scale 100 for A- and 1000 for current.
    v.Max_AminusEdit = static_cast<int>(RoundDiv(static_cast<std::int32_t>(GetU32LE(r.data() + 2)), 100));
    v.Max_IEdit = static_cast<int>(RoundDiv(static_cast<std::int32_t>(GetU32LE(r.data() + 6)), 1000));
    v.Max_AminusTimeEdit = r[10];
    v.Max_AminusOnTimeEdit = GetU16LE(r.data() + 11);
    v.Max_ITimeEdit = r[13];
    v.Max_IOnTimeEdit = GetU16LE(r.data() + 14);
    v.VoltageOnTimeEdit = GetU16LE(r.data() + 17);
    Ticks(r[19], v.ExternalContactorModeCheckListBox, 6);
    v.Unshown[0] = r[16];
    // Kept for the encoder, which writes these bytes back unchanged.
    for (int i = 0; i < 6; ++i) v.Unshown[static_cast<std::size_t>(1 + i)] = r[static_cast<std::size_t>(20 + i)];
    v.LastRead = r;
}

bool ReadSecondGroupParameters(OperationContext& ctx, SecondGroupParameterValues& v) {
    // No text of its own on success.
    return ReadRecord(ctx, &meter34::TMeter::GetParameters2, DecodeSecondGroupParameters, v,
                      "Ошибка чтения параметров: ");
}

bool WriteSecondGroupParameters(OperationContext& ctx, const SecondGroupParameterValues& v) {
    return WriteRecord(ctx, &meter34::TMeter::SetParameters2, EncodeSecondGroupParameters(v),
                       "Ошибка записи параметров: ") &&
           ctx.Succeed("Параметры записаны");
}

}  // namespace manager::core
