#pragma once
// The configuration areas of the meter that the pages "Параметры" and
// "Тарифы, Временные зоны, Сезоны" show, as data.
//
// Each area is one table of its fields: the control that shows the field
// (its object name in the window, its key in the profile file), where the
// field lies in the record and how it is coded, plus the area's code, its
// index rule and its record size per meter version. The read-all and
// write-all sequences (AreaSequences.h), the profile file (Profile.h), the
// window's pages and the tests all walk these tables, and the systematic
// control names (tarif3value12Edit, timezone05NumTarif3ComboBox,
// listhappydayMD19Edit, ...) come out of them.
//
// Records are big-endian and end with the AreaCRC16 seal, high byte first;
// a record's size includes its seal.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/DateTime.h"
#include "common/core/Fields.h"
#include "common/core/FormatSettings.h"

namespace console::core {

// How a field is coded in its record.
enum class Codec : std::uint8_t {
    UInt8, Int8, UInt16, UInt32, Int32,  // a decimal number
    Index8,         // an item index as the byte (the tariff choices)
    Bit,            // item 0/1 as one bit of a byte (width 1) or of a big-endian word (width 2)
    PeriodCode,     // the integration period in bits 4..5: "15" 0, "30" 1, "60" 3 (2 also reads as "60")
    FollowsTariff,  // "Да": bits 0..6 hold the tariff number j + 1 (read back from bits 0, 1, 0 and 1, 2)
    SwitchMoment,   // month-day-hour word: the day-month text, and the hour of a second, time control
    HourMinute,     // hour-minute word
    DayMonth,       // month-day word of a day of the current year; an empty text is the word 0
    SeasonDate,     // month-day word, then the year as a word
    InitStamp,      // 32-bit stamp, shown as date and time; written as the moment of writing
    KeptByte,       // shown nowhere: written back as last read (AreaValues::IdentificationByte8)
    Decimal6,       // six-byte decimal number
};

// What kind of control shows a value; its value is kept as the text given here.
enum class ControlKind : std::uint8_t {
    Number,    // line edit of a decimal number
    Spin,      // spin edit of a decimal number within its limits
    Choice,    // combo box: the item index, -1 for no item (kept as a number, not as text)
    Time,      // time picker, "HH:mm"
    Date,      // date picker, "dd.MM.yyyy"
    DayMonth,  // edit with the day-month picker, "dd.mm" or empty
    Decimal,   // edit of a real number (digits and the decimal separator)
    ReadOnly,  // text the user cannot change
};

// One field of a record. In names, {a} and {b} stand for the parts of the
// record index (index = a x perPart + b) and {j} for the repetition of the
// field within its record; in captions {S} is the schedule of part a,
// {b1} and {j1} count from 1 and {J} is the j-th of jNames.
struct AreaField {
    const char* name;
    const char* caption;  // where the user finds the control, for messages
    std::uint8_t offset;
    Codec codec;
    ControlKind kind;
    std::uint8_t bit = 0;    // Bit: which bit
    std::uint8_t width = 1;  // Bit: of a byte (1) or of a word (2)
    std::uint8_t repeat = 1;  // the field j = 0..repeat-1 lies at offset + j x stride
    std::uint8_t stride = 0;
    std::span<const char* const> items = {};   // Choice: the items in the control's order
    std::span<const char* const> jNames = {};  // {J}
    long long lo = 0, hi = 0;                  // Number, Spin: limits; both 0: those of the codec
    const char* initial = "";                  // start value; of a Choice the item index ("" for none)
    const char* name2 = nullptr;               // SwitchMoment: the time control
    const char* caption2 = nullptr;
};

struct AreaTable {
    std::uint8_t code;
    std::uint8_t size;    // on versions 51..53
    std::uint8_t size54;  // on version 54; 0: version 54 has no such area
    std::uint8_t parts;   // a = 0..parts-1
    std::uint8_t perPart;  // b = 0..perPart-1
    std::uint8_t perPart54;
    bool security;        // the group "Параметры безопасности": never in a profile
    std::span<const AreaField> fields;

    bool On(int version) const { return version != 54 || size54 != 0; }
    int Size(int version) const { return version == 54 ? size54 : size; }
    int Count(int version) const { return parts * (version == 54 ? perPart54 : perPart); }
    int PerPart(int version) const { return version == 54 ? perPart54 : perPart; }
};

// Every area of the two pages; nullptr for another code.
std::span<const AreaTable> ParameterAreas();
const AreaTable* FindArea(std::uint8_t code);

// The schedule of part a of the tariff and zone areas ("Текущие тарифы", "Будущие тарифы").
const char* ScheduleCaption(int a);

// A control of the two pages, as the tables define it.
struct Control {
    std::string name;
    std::string caption;
    ControlKind kind;
    long long lo, hi;  // Number, Spin: the control's limits
    std::span<const char* const> items;
    std::string initial;
    bool security;     // not in a profile
    std::uint8_t area;  // the area it belongs to
    // What the field of the record holds, which a value read from a meter or
    // a file keeps: Number, Spin: the numbers of the codec (a spin edit's
    // limits may be narrower, a meter keeps such values all the same);
    // Choice: the item indices, and for a tariff byte -1 (none, the byte
    // 255) and every code up to 254, beyond the items too.
    long long fieldLo, fieldHi;
};

// Every control, in the order of the areas' tables.
const std::vector<Control>& Controls();
// The index of a control in Controls(); -1 when there is none of that name.
int ControlIndex(std::string_view name);
// The control of field (its place in the area's table), repetition j, in
// record index of area; -1 when there is none. For the pages' grids.
int ControlAt(std::uint8_t area, int index, int field, int j = 0);
// Its name.
const std::string& ControlName(int control);
// The controls of record index of area (the kept byte has none).
std::vector<int> RecordControls(std::uint8_t area, int index);

// The values of the two pages, keyed by the controls' names: the text of
// each control (its item index for a Choice), kinds as ControlKind says.
class AreaValues {
public:
    // The controls' start values; the two switch dates are today's.
    explicit AreaValues(const common::DateTime& today = common::DateTime::now());

    std::string& Text(int control) { return text_[static_cast<std::size_t>(control)]; }
    const std::string& Text(int control) const { return text_[static_cast<std::size_t>(control)]; }
    int& Index(int control) { return index_[static_cast<std::size_t>(control)]; }
    int Index(int control) const { return index_[static_cast<std::size_t>(control)]; }
    // A number set as the control would take it when typed: a spin edit
    // keeps it within its limits. (What a meter or a file holds is kept as
    // it is: DecodeRecord, LoadProfile.)
    void SetNumber(int control, long long value);

    // Byte 8 of the identification area, as last read (0 before any read).
    std::uint8_t IdentificationByte8 = 0;
    // The money mode of the meter these values were read from (true:
    // rubles, false: kopecks): prices and amounts are in its unit. None
    // when not known (a window just started, a profile that does not say).
    std::optional<bool> RublesMode;

    // Every control as a named field (Choice: the item index; the others:
    // their text), for the window's binding and lookups by name. The fields
    // point into these values.
    common::Fields Fields();

private:
    std::vector<std::string> text_;
    std::vector<int> index_;
};

// The text of a control, its item index for a Choice; for tests and tools.
std::string ValueOf(const AreaValues& v, std::string_view name);

// A control whose content cannot be written.
struct ValueProblem {
    std::string control;
    std::string caption;
    std::string reason;  // "не число: «12а»", "не выбран тариф", ...
};

// "Не записано: не выбран тариф — Будущие тарифы, Временная зона 3, Сбт.";
// several problems one per line, at most the first ten. what: "Не записано".
std::string ProblemsText(std::string_view what, const std::vector<ValueProblem>& problems);

// The record at index of area for a meter of version, with its seal. false
// with the problems when a control does not hold what its field can take
// (the record is then incomplete). now: the moment the identification area
// carries; formats: the decimal separator of the ratio.
bool EncodeRecord(const AreaTable& area, int index, int version, const AreaValues& v, std::uint8_t* record,
                  const common::DateTime& now, const common::FormatSettings& formats,
                  std::vector<ValueProblem>& problems);
// Fills the values from a record of that area read from a meter of version,
// each as the meter holds it: a number beyond a spin edit's limits and a
// tariff code beyond the items stay, the tariff byte 255 is no selection
// (written back as 255).
void DecodeRecord(const AreaTable& area, int index, int version, const std::uint8_t* record, AreaValues& v,
                  const common::FormatSettings& formats);

// "< Перенести в текущие": the future schedule's thresholds, prices and
// zones into the current one, on the page only (the season date stays).
void CopyFutureSchedule(AreaValues& v);

// Every control of the areas that a meter of version has checked as the
// write-all sends it: the problems, none when all can be written.
std::vector<ValueProblem> CheckAreaValues(const AreaValues& v, int version, const common::FormatSettings& formats);

// A real number in the system's format (or with a point or a comma) that
// the ratio's six-byte decimal field holds; false with the reason.
bool ReadDecimal6(const std::string& text, const common::FormatSettings& formats, std::string& reason);

// Day and month of a "dd.mm" text (one or two digits each, blanks around
// allowed), checked as a day of year; of a whole date "dd.mm.yyyy" (or
// "dd.mm.yy") checked in its own year. None when it is no such day.
struct DayMonthValue {
    int day = 0, month = 0;
};
std::optional<DayMonthValue> ParseDayMonth(std::string_view text, int year);

}  // namespace console::core
