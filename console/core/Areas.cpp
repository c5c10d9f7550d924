/*
 * Describes each meter parameter area as a table of fields, each with a byte offset, an encoding
 * and a control kind, and turns those tables into one shared list of numbered controls. A
 * catalogue built on first use expands name and caption patterns for every part and record index,
 * merges controls that share a name, and gives each control the range its field's bytes can hold.
 * AreaValues keeps a text or a selected item per control number. EncodeRecord turns these into a
 * sealed record through Encoder, adding a ValueProblem for each value that cannot be used, and
 * DecodeRecord does the reverse. CheckAreaValues runs every encode without sending anything, so
 * all problems are found at once.
 */
#include "Areas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "common/core/IniFile.h"
#include "console/link/CounterCommunication.h"
#include "console/link/Structures.h"

namespace console::core {

namespace {

using C = Codec;
using K = ControlKind;

// A tariff byte of a combo box without a selection.
constexpr int kNoItemByte = 255;
// The day-month word has no year: a day of a leap year is a day of some year.
constexpr int kLeapYear = 2000;

// A choice control's index is a position in its item list: kNoYes puts "Нет" at 0 and "Да" at 1,
// which Bit and FollowsTariff write as 0 and 1.
constexpr const char* kNoYes[] = {"Нет", "Да"};
constexpr const char* kChangeType[] = {"По параметрам", "Автоматически"};
// PeriodCode writes positions 0, 1 and 2 as codes 0, 1 and 3 in bits 4..5 of byte 0.
constexpr const char* kPeriods[] = {"15", "30", "60"};
// An Index8 tariff byte stores the position directly, so "Т1" is 0.
constexpr const char* kTariffItems[] = {"Т1", "Т2", "Т3", "Т4"};
constexpr const char* kDirections[] = {"Прямое", "Инверсное"};
// The four repeats of a zone's tariff byte take their captions from this list through {J}.
constexpr const char* kDayTypes[] = {"Пн-Пт", "Сбт.", "Вскр.", "Праздн."};
// The three price repeats of a tariff record take their captions from this list through {J}.
constexpr const char* kPriceColumns[] = {"Вне лимитов", "Порог 1", "Порог 2"};

// --- the page "Параметры" ---------------------------------------------------------

constexpr AreaField kIdentification[] = {
    {.name = "identIDEdit", .caption = "Параметры безопасности, Идентификатор счетчика", .offset = 0,
     .codec = C::UInt32, .kind = K::Number, .initial = "0"},
    {.name = "identDATEEdit", .caption = "Параметры безопасности, Дата и время инициализации", .offset = 4,
     .codec = C::InitStamp, .kind = K::ReadOnly},
    {.name = nullptr, .caption = "", .offset = 8, .codec = C::KeptByte, .kind = K::ReadOnly},
};

// Byte 0 holds the flags: bits 0..3 are yes/no choices and bits 4..5 the integration period. Each
// switch moment takes a date control and a time control for one word, followed by its shift byte.
constexpr AreaField kParameters[] = {
    {.name = "paramFLAGSbit0ComboBox", .caption = "Общие параметры, Разрешить перевод часов", .offset = 0,
     .codec = C::Bit, .kind = K::Choice, .bit = 0, .items = kNoYes, .initial = "1"},
    {.name = "paramFLAGSbit1ComboBox", .caption = "Общие параметры, Тип перевода", .offset = 0, .codec = C::Bit,
     .kind = K::Choice, .bit = 1, .items = kChangeType, .initial = "1"},
    {.name = "paramFLAGSbit2ComboBox", .caption = "Общие параметры, Отображать значащие нули", .offset = 0,
     .codec = C::Bit, .kind = K::Choice, .bit = 2, .items = kNoYes, .initial = "0"},
    {.name = "paramFLAGSbit3ComboBox", .caption = "Общие параметры, Отображать 2 знака после запятой", .offset = 0,
     .codec = C::Bit, .kind = K::Choice, .bit = 3, .items = kNoYes, .initial = "1"},
    {.name = "paramFLAGSbit45ComboBox", .caption = "Общие параметры, Период интегрирования (минут)", .offset = 0,
     .codec = C::PeriodCode, .kind = K::Choice, .items = kPeriods, .initial = "0"},
    {.name = "paramSWTIME0MDHEdit", .caption = "Общие параметры, Переход на летнее время (дата)", .offset = 1,
     .codec = C::SwitchMoment, .kind = K::DayMonth, .name2 = "paramSWTIME0MDH1Edit",
     .caption2 = "Общие параметры, Переход на летнее время (время)"},
    {.name = "paramSWTIME0sdvigEdit", .caption = "Общие параметры, Переход на летнее время, сдвиг (ч)", .offset = 3,
     .codec = C::Int8, .kind = K::Spin, .initial = "0"},
    {.name = "paramSWTIME1MDHEdit", .caption = "Общие параметры, Переход зимнее время (дата)", .offset = 4,
     .codec = C::SwitchMoment, .kind = K::DayMonth, .name2 = "paramSWTIME1MDH1Edit",
     .caption2 = "Общие параметры, Переход зимнее время (время)"},
    {.name = "paramSWTIME1sdvigEdit", .caption = "Общие параметры, Переход зимнее время, сдвиг (ч)", .offset = 6,
     .codec = C::Int8, .kind = K::Spin, .initial = "0"},
};

// Money amounts in the unit of the meter's money mode.
constexpr AreaField kParameters2[] = {
    {.name = "param2AlarmValueEdit", .caption = "Параметры режима Предоплаты, Дебет предупреждения", .offset = 0,
     .codec = C::Int32, .kind = K::Number, .initial = "0"},
    {.name = "param2OffValueEdit", .caption = "Параметры режима Предоплаты, Дебет отключения", .offset = 4,
     .codec = C::Int32, .kind = K::Number, .initial = "0"},
    {.name = "param2MaxPowerEdit", .caption = "Параметры режима Предоплаты, Мощность в режиме кредита (Вт)",
     .offset = 8, .codec = C::UInt32, .kind = K::Spin, .lo = 0, .hi = 100000, .initial = "0"},
    {.name = "param2MAXSUMMEdit", .caption = "Параметры режима Предоплаты, Макс. сумма разовой загрузки",
     .offset = 12, .codec = C::Int32, .kind = K::Number, .initial = "0"},
};

// One signed byte limited by the spin to -10..10, though a decoded value may be anywhere in
// -128..127.
constexpr AreaField kAdditional[] = {
    {.name = "dopparSecCORREdit", .caption = "Дополнительные параметры, Число секунд коррекции времени",
     .offset = 0, .codec = C::Int8, .kind = K::Spin, .lo = -10, .hi = 10, .initial = "0"},
};

// The spin allows 1..27, while the byte itself holds 0..255.
constexpr AreaField kBillingDay[] = {
    {.name = "r_periodDAYEdit", .caption = "Дополнительные параметры, День расчетного периода", .offset = 0,
     .codec = C::UInt8, .kind = K::Spin, .lo = 1, .hi = 27, .initial = "1"},
};

// Flags word at 6: bits 0..5 "Разрешить не отключать", bit 7 the switch-on after a top-up.
constexpr AreaField kContactor[] = {
    {.name = "contactorDAYbegEdit", .caption = "Управление контактором, По датам: с (день)", .offset = 0,
     .codec = C::UInt8, .kind = K::Spin, .lo = 1, .hi = 31, .initial = "1"},
    {.name = "contactorDAYendEdit", .caption = "Управление контактором, По датам: до (день)", .offset = 1,
     .codec = C::UInt8, .kind = K::Spin, .lo = 1, .hi = 31, .initial = "1"},
    {.name = "contactorHHMMbegEdit", .caption = "Управление контактором, По времени: с", .offset = 2,
     .codec = C::HourMinute, .kind = K::Time, .initial = "00:00"},
    {.name = "contactorHHMMendEdit", .caption = "Управление контактором, По времени: до", .offset = 4,
     .codec = C::HourMinute, .kind = K::Time, .initial = "00:00"},
    {.name = "contactorUPRbit0ComboBox", .caption = "Управление контактором, По датам (с... до)", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 0, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit1ComboBox", .caption = "Управление контактором, По времени (с... до)", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 1, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit2ComboBox", .caption = "Управление контактором, По субботам", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 2, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit3ComboBox", .caption = "Управление контактором, По воскресениям", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 3, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit4ComboBox", .caption = "Управление контактором, По праздникам", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 4, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit5ComboBox", .caption = "Управление контактором, По исчерпанию дебета", .offset = 6,
     .codec = C::Bit, .kind = K::Choice, .bit = 5, .width = 2, .items = kNoYes, .initial = "0"},
    {.name = "contactorUPRbit7ComboBox", .caption = "Управление контактором, Авто включение при пополнении",
     .offset = 6, .codec = C::Bit, .kind = K::Choice, .bit = 7, .width = 2, .items = kNoYes, .initial = "1"},
};

// Bytes 5..8 (channel 2) are not there on version 54: its record ends earlier.
constexpr AreaField kExtraChannels[] = {
    {.name = "dopchDopChEnbit0ComboBox", .caption = "Управление дополнительными каналами, Канал 1, Разрешен",
     .offset = 0, .codec = C::Bit, .kind = K::Choice, .bit = 0, .items = kNoYes, .initial = "0"},
    {.name = "dopchDopChEnbit1ComboBox", .caption = "Управление дополнительными каналами, Канал 2, Разрешен",
     .offset = 0, .codec = C::Bit, .kind = K::Choice, .bit = 1, .items = kNoYes, .initial = "0"},
    {.name = "dopchDopChEnbit2ComboBox", .caption = "Управление дополнительными каналами, Канал 1, Интерфейсу",
     .offset = 0, .codec = C::Bit, .kind = K::Choice, .bit = 2, .items = kNoYes, .initial = "0"},
    {.name = "dopchDopChEnbit3ComboBox", .caption = "Управление дополнительными каналами, Канал 2, Интерфейсу",
     .offset = 0, .codec = C::Bit, .kind = K::Choice, .bit = 3, .items = kNoYes, .initial = "0"},
    {.name = "dopchNUMTAR{j}bit0_3ComboBox", .caption = "Управление дополнительными каналами, Канал 1, Тарифу {j1}",
     .offset = 1, .codec = C::FollowsTariff, .kind = K::Choice, .repeat = 4, .stride = 1, .items = kNoYes,
     .initial = "0"},
    {.name = "dopchNUMTAR{j}bit7ComboBox",
     .caption = "Управление дополнительными каналами, Канал 1, Тарифу {j1}, Прямое/Инверсное", .offset = 1,
     .codec = C::Bit, .kind = K::Choice, .bit = 7, .repeat = 4, .stride = 1, .items = kDirections, .initial = "0"},
    {.name = "dopchNUMTAR1{j}bit0_3ComboBox", .caption = "Управление дополнительными каналами, Канал 2, Тарифу {j1}",
     .offset = 5, .codec = C::FollowsTariff, .kind = K::Choice, .repeat = 4, .stride = 1, .items = kNoYes,
     .initial = "0"},
    {.name = "dopchNUMTAR1{j}bit7ComboBox",
     .caption = "Управление дополнительными каналами, Канал 2, Тарифу {j1}, Прямое/Инверсное", .offset = 5,
     .codec = C::Bit, .kind = K::Choice, .bit = 7, .repeat = 4, .stride = 1, .items = kDirections, .initial = "0"},
};

// Written only, every entry with the same value.
constexpr AreaField kPasswords[] = {
    {.name = "passwordEdit", .caption = "Параметры безопасности, Пароль на запись", .offset = 0, .codec = C::UInt16,
     .kind = K::Number, .initial = "0"},
};

// One tariff byte, where 255 means no selection.
constexpr AreaField kPeakTariff[] = {
    {.name = "pictarifTarifComboBox", .caption = "Дополнительные параметры, Тариф пикового потребления", .offset = 0, .codec = C::Index8,
     .kind = K::Choice, .items = kTariffItems, .initial = "0"},
};

// Six bytes in the Decimal6 encoding; ReadDecimal6 decides which numbers fit.
constexpr AreaField kRatio[] = {
    {.name = "ktransvalueEdit", .caption = "Дополнительные параметры, Коэффициент трансформации", .offset = 0, .codec = C::Decimal6,
     .kind = K::Decimal, .initial = "1"},
};

// --- the page "Тарифы, Временные зоны, Сезоны" --------------------------------------------

// The day the future schedule applies from; the window layout kept 12.02.2013.
constexpr AreaField kSeason[] = {
    {.name = "sezondayMDYEAREdit", .caption = "Будущие тарифы, Действуют с даты", .offset = 0, .codec = C::SeasonDate,
     .kind = K::Date, .initial = "12.02.2013"},
};

// One record holds the current thresholds at bytes 0 and 4 and the future ones at 8 and 12;
// CopyFutureSchedule relies on this order.
constexpr AreaField kLimits[] = {
    {.name = "limitvalue0{j}Edit", .caption = "Текущие тарифы, Порог лимита {j1} (Вт)", .offset = 0,
     .codec = C::UInt32, .kind = K::Number, .repeat = 2, .stride = 4, .initial = "0"},
    {.name = "limitvalue1{j}Edit", .caption = "Будущие тарифы, Порог лимита {j1} (Вт)", .offset = 8,
     .codec = C::UInt32, .kind = K::Number, .repeat = 2, .stride = 4, .initial = "0"},
};

// Index a x 4 + b: schedule a, tariff b; prices outside the limits and in the two bands.
constexpr AreaField kTariffs[] = {
    {.name = "tarif{b}value{a}{j}Edit", .caption = "{S}, Тариф {b1}, {J}", .offset = 0, .codec = C::UInt32,
     .kind = K::Number, .repeat = 3, .stride = 4, .jNames = kPriceColumns, .initial = "0"},
};

// One record per tariff, numbered by {b}.
constexpr AreaField kPowerMax[] = {
    {.name = "pwmaxvalue{b}Edit", .caption = "Превышение мощности по тарифам, По тарифу {b1}, Макс. мощность (Вт)",
     .offset = 0, .codec = C::UInt32, .kind = K::Number, .initial = "0"},
};

// One byte of seconds per tariff. With no lo or hi given, the spin takes the byte's range 0..255.
constexpr AreaField kExcessTime[] = {
    {.name = "pwtmaxsec{b}Edit", .caption = "Превышение мощности по тарифам, По тарифу {b1}, Время превышения (сек)",
     .offset = 0, .codec = C::UInt8, .kind = K::Spin, .initial = "0"},
};

// Index a x 6 + b: schedule a, zone b; the tariff per day type.
constexpr AreaField kZones[] = {
    {.name = "timezone{a}{b}HHMMbegEdit", .caption = "{S}, Временная зона {b1}, начало", .offset = 0,
     .codec = C::HourMinute, .kind = K::Time, .initial = "00:00"},
    {.name = "timezone{a}{b}HHMMendEdit", .caption = "{S}, Временная зона {b1}, конец", .offset = 2,
     .codec = C::HourMinute, .kind = K::Time, .initial = "00:00"},
    {.name = "timezone{a}{b}NumTarif{j}ComboBox", .caption = "{S}, Временная зона {b1}, {J}", .offset = 4,
     .codec = C::Index8, .kind = K::Choice, .repeat = 4, .stride = 1, .items = kTariffItems, .jNames = kDayTypes},
};

// One day-month word per holiday record; an empty text leaves the word 0.
constexpr AreaField kHolidays[] = {
    {.name = "listhappydayMD{b}Edit", .caption = "Праздничные дни, {b1}", .offset = 0, .codec = C::DayMonth,
     .kind = K::DayMonth},
};

// One row per area code, searched in order by FindArea. The Tariffs and TimeZones rows are laid
// out per schedule, named by ScheduleCaption: their records run current first, then future.
constexpr AreaTable kAreas[] = {
    {Area::Identification, 11, 11, 1, 1, 1, true, kIdentification},
    {Area::Parameters, 9, 9, 1, 1, 1, false, kParameters},
    {Area::Parameters2, 18, 18, 1, 1, 1, false, kParameters2},
    {Area::AdditionalParameters, 3, 3, 1, 1, 1, false, kAdditional},
    {Area::BillingDay, 3, 3, 1, 1, 1, false, kBillingDay},
    {Area::ContactorControl, 10, 10, 1, 1, 1, false, kContactor},
    {Area::ExtraChannels, 11, 7, 1, 1, 1, false, kExtraChannels},
    {Area::Passwords, 4, 4, 1, 37, 33, true, kPasswords},
    {Area::PeakTariff, 3, 0, 1, 1, 1, false, kPeakTariff},
    {Area::TransformationRatio, 8, 0, 1, 1, 1, false, kRatio},
    {Area::SeasonChange, 6, 6, 1, 1, 1, false, kSeason},
    {Area::LimitThresholds, 18, 18, 1, 1, 1, false, kLimits},
    {Area::Tariffs, 14, 14, 2, 4, 4, false, kTariffs},
    {Area::PowerMaxByTariff, 6, 6, 1, 4, 4, false, kPowerMax},
    {Area::PowerExcessTime, 3, 3, 1, 4, 4, false, kExcessTime},
    {Area::TimeZones, 10, 10, 2, 6, 6, false, kZones},
    {Area::Holidays, 4, 4, 1, 20, 20, false, kHolidays},
};

// --- names ------------------------------------------------------------------------------

std::string Expand(std::string_view pattern, int a, int b, int j, std::span<const char* const> jNames) {
    // Replaces each {key} in a name or caption. a, b and j become their numbers, a1, b1 and j1 the
    // number plus one, S the schedule caption and J jNames[j]; an unknown key, or a j past jNames,
    // adds nothing. "tarif{b}value{a}{j}Edit" with a = 1, b = 2, j = 0 gives "tarif2value10Edit".
    // Each "{" in a pattern needs a matching "}".
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{') {
            out += pattern[i];
            continue;
        }
        const auto close = pattern.find('}', i);
        const std::string_view key = pattern.substr(i + 1, close - i - 1);
        if (key == "a") out += std::to_string(a);
        else if (key == "b") out += std::to_string(b);
        else if (key == "j") out += std::to_string(j);
        else if (key == "a1") out += std::to_string(a + 1);
        else if (key == "b1") out += std::to_string(b + 1);
        else if (key == "j1") out += std::to_string(j + 1);
        else if (key == "S") out += ScheduleCaption(a);
        else if (key == "J") out += static_cast<std::size_t>(j) < jNames.size() ? jNames[static_cast<std::size_t>(j)] : "";
        // Continues from the closing brace, which the loop's ++i then steps over.
        i = close;
    }
    return out;
}

// The number of bytes a field takes. Bit uses its field's own width, 2 for the contactor flags
// word, and the one-byte codecs fall to the default of 1. EncodeRecord and DecodeRecord use it to
// skip fields past a version's record.
int CodecWidth(const AreaField& f) {
    switch (f.codec) {
        case C::Bit: return f.width;
        case C::UInt16:
        case C::SwitchMoment:
        case C::HourMinute:
        case C::DayMonth: return 2;
        case C::UInt32:
        case C::Int32:
        case C::InitStamp:
        case C::SeasonDate: return 4;
        case C::Decimal6: return 6;
        default: return 1;
    }
}

// The range a field's bytes can hold; Int32 and every codec not listed get the signed 32-bit
// range.
void CodecRange(Codec c, long long& lo, long long& hi) {
    switch (c) {
        case C::UInt8: lo = 0, hi = 255; break;
        case C::Int8: lo = -128, hi = 127; break;
        case C::UInt16: lo = 0, hi = 65535; break;
        case C::UInt32: lo = 0, hi = 4294967295LL; break;
        default: lo = -2147483648LL, hi = 2147483647LL; break;
    }
}

// A field of a record with its controls.
struct Placed {
    const AreaField* field;
    // Which repeat of the field this is, 0..repeat-1.
    int j;
    // offset + j × stride: the third price of a tariff record, j = 2 with stride 4, sits at byte
    // 8.
    int offset;
    int control;   // -1: none (the kept byte)
    int control2;  // SwitchMoment: the time control
};

struct Catalogue {
    std::vector<Control> controls;
    std::unordered_map<std::string, int> byName;
    // The fields of every record, keyed by area code and index, in table order with each field's
    // repeats together.
    std::map<std::pair<int, int>, std::vector<Placed>> placed;  // (code, index)

    // Controls are merged by name. A name without {b}, such as "passwordEdit", gives one control
    // for every password entry, and the first Control added is the one kept.
    int Add(Control c) {
        const auto [it, fresh] = byName.emplace(c.name, static_cast<int>(controls.size()));
        if (fresh) controls.push_back(std::move(c));
        return it->second;
    }

    Catalogue() {
        for (const AreaTable& area : kAreas) {
            // Records are built for the larger of the two per-part counts, so controls exist for
            // whichever version is connected.
            const int perPart = std::max(area.perPart, area.perPart54);
            for (int a = 0; a < area.parts; ++a)
                for (int b = 0; b < perPart; ++b) {
                    // Records are indexed a × PerPart(53) + b, so with a per-part count of 4 the
                    // future schedule's first record is index 4.
                    auto& fields = placed[{area.code, a * area.PerPart(53) + b}];
                    for (const AreaField& f : area.fields)
                        for (int j = 0; j < f.repeat; ++j) {
                            // Starts without a control; the nameless kept byte stays at -1.
                            Placed p{&f, j, f.offset + j * f.stride, -1, -1};
                            if (f.name) {
                                Control c{Expand(f.name, a, b, j, f.jNames), Expand(f.caption, a, b, j, f.jNames),
                                          f.kind, f.lo, f.hi, f.items, f.initial, area.security, area.code, 0, 0};
                                // fieldLo and fieldHi start as the codec's range, the bounds
                                // Encoder checks a number against.
                                CodecRange(f.codec, c.fieldLo, c.fieldHi);
                                if (f.kind == K::Choice) {
                                    // A tariff byte holds any code (255: none); a bit only its items.
                                    c.fieldLo = f.codec == C::Index8 ? -1 : 0;
                                    c.fieldHi = f.codec == C::Index8 ? kNoItemByte - 1 : static_cast<long long>(f.items.size()) - 1;
                                } else if (c.lo == 0 && c.hi == 0) {
                                    c.lo = c.fieldLo, c.hi = c.fieldHi;
                                }
                                p.control = Add(std::move(c));
                            }
                            // A switch moment's second control holds its hour as "HH:mm" and
                            // starts at "00:00".
                            if (f.name2)
                                p.control2 = Add({Expand(f.name2, a, b, j, f.jNames), Expand(f.caption2, a, b, j, f.jNames),
                                                  K::Time, 0, 0, {}, "00:00", area.security, area.code, 0, 0});
                            fields.push_back(p);
                        }
                }
        }
    }
};

const Catalogue& TheCatalogue() {
    // Built on the first call and kept for the program's life; every control number points into
    // this list.
    static const Catalogue c;
    return c;
}

const std::vector<Placed>& PlacedFields(const AreaTable& area, int index) {
    // An index with no records gives an empty list, so loops over it do nothing.
    static const std::vector<Placed> none;
    const auto& placed = TheCatalogue().placed;
    const auto it = placed.find({area.code, index});
    return it == placed.end() ? none : it->second;
}

// --- texts of the values --------------------------------------------------------------------

std::string TwoDigits(int first, int second) {
    // (5, 3) gives "05.03".
    char s[16];
    std::snprintf(s, sizeof s, "%02d.%02d", first, second);
    return s;
}

std::string HourMinuteText(const common::DateTime& t) {
    char s[16];
    // An empty time is written as "00:00".
    std::snprintf(s, sizeof s, "%02d:%02d", t.isEmpty() ? 0 : t.hour(), t.isEmpty() ? 0 : t.minute());
    return s;
}

// "HH:mm" (one or two digits each) of a time of day.
std::optional<common::DateTime> ParseHourMinute(const std::string& text) {
    // "H:m" takes one or two digits for each part, so "7:5" and "07:05" both parse.
    return common::FormatSettings::Russian().Parse(text, "H:m");
}

// The ratio as the host's general number format writes it: up to 15
// significant digits, no trailing zeros, the locale's decimal separator.
std::string GeneralNumber(double x, const common::FormatSettings& f) {
    char s[64];
    std::snprintf(s, sizeof s, "%.15g", x);
    std::string out = s;
    // 0.1 with a comma separator gives "0,1"; large values keep %g's exponent form, such as
    // "1e+20".
    if (const auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, f.DecimalSeparator);
    return out;
}

// A real number written with the locale's separator, or with a point or a
// comma (a profile may come from another machine).
std::optional<double> ParseReal(std::string text, const common::FormatSettings& f) {
    // A locale separator other than a point becomes a point, and so does every comma, so "1,5"
    // reads as 1.5 under any locale.
    if (!f.DecimalSeparator.empty() && f.DecimalSeparator != ".")
        for (auto at = text.find(f.DecimalSeparator); at != std::string::npos; at = text.find(f.DecimalSeparator))
            text.replace(at, f.DecimalSeparator.size(), ".");
    std::replace(text.begin(), text.end(), ',', '.');
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // A text of blanks alone is not a number.
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, last - first + 1);
    // Only digits, the point, signs and exponent letters may remain, so a spaced group such as "1
    // 000" is refused.
    if (text.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    // strtod must use the whole text and give a finite value; "1.2.3" stops early and is refused.
    if (end != text.c_str() + text.size() || !std::isfinite(x)) return std::nullopt;
    return x;
}

// Width 2 reads a big-endian word; any other width reads one byte.
std::uint32_t GetWord(const std::uint8_t* p, int width) { return width == 2 ? GetUInt16BE(p) : p[0]; }

// Bits are only set, never cleared. In a big-endian word, bit 7 lands in the second byte, at + 1.
void OrWord(std::uint8_t* p, int width, std::uint32_t bits) {
    if (width == 2) PutUInt16BE(p, static_cast<std::uint16_t>(GetUInt16BE(p) | bits));
    else p[0] = static_cast<std::uint8_t>(p[0] | bits);
}

// Checks one control's value against its field and adds a ValueProblem when it cannot be used.
// Each check then returns false, so callers can fold the result into ok.
class Encoder {
public:
    Encoder(const AreaValues& v, std::vector<ValueProblem>& problems) : v_(v), problems_(problems) {}

    bool Number(int control, long long& out) {
        const Control& c = Controls()[static_cast<std::size_t>(control)];
        const std::string& text = v_.Text(control);
        // An empty or non-decimal text is reported with the text quoted.
        if (!common::ParseDecimal(text, out)) return Problem(control, "не число: «" + text + "»");
        // What the record's field holds: a meter may keep a value beyond a
        // spin edit's limits, and a copy of it must go back as it was.
        if (out < c.fieldLo || out > c.fieldHi)
            return Problem(control, "число вне пределов " + std::to_string(c.fieldLo) + ".." +
                                        std::to_string(c.fieldHi) + ": «" + text + "»");
        return true;
    }
    bool Item(int control, int& index) {
        index = v_.Index(control);
        const Control& c = Controls()[static_cast<std::size_t>(control)];
        // -1 passes only where fieldLo is -1, which is Index8. A bit choice with nothing selected
        // is reported as "не выбрано значение".
        if (index >= c.fieldLo && index <= c.fieldHi) return true;
        if (index < 0) return Problem(control, "не выбрано значение");
        // An index above fieldHi names the missing item, such as 2 on a yes/no choice.
        return Problem(control, "нет пункта " + std::to_string(index));
    }
    bool Time(int control, common::DateTime& t) {
        const auto parsed = ParseHourMinute(v_.Text(control));
        if (!parsed) return Problem(control, "не время: «" + v_.Text(control) + "»");
        t = *parsed;
        return true;
    }
    // Adds the control's name and caption with the reason, and always returns false.
    bool Problem(int control, std::string reason) {
        const Control& c = Controls()[static_cast<std::size_t>(control)];
        problems_.push_back({c.name, c.caption, std::move(reason)});
        return false;
    }
    // These refer to the caller's values and list, so an Encoder must not outlive them.
    const AreaValues& v_;
    std::vector<ValueProblem>& problems_;
};

}  // namespace

std::span<const AreaTable> ParameterAreas() { return kAreas; }

const AreaTable* FindArea(std::uint8_t code) {
    for (const AreaTable& a : kAreas)
        if (a.code == code) return &a;
    return nullptr;
}

// Part 0 is the current schedule; every other part is the future one.
const char* ScheduleCaption(int a) { return a == 0 ? "Текущие тарифы" : "Будущие тарифы"; }

// Control numbers are positions in this list.
const std::vector<Control>& Controls() { return TheCatalogue().controls; }

int ControlIndex(std::string_view name) {
    const auto& byName = TheCatalogue().byName;
    const auto it = byName.find(std::string(name));
    // -1 for an unknown name.
    return it == byName.end() ? -1 : it->second;
}

// The control of field number field in the area's table, repeat j, in record index. It is -1 for
// an unknown area, field or index, and for the kept byte.
int ControlAt(std::uint8_t code, int index, int field, int j) {
    const AreaTable* area = FindArea(code);
    if (!area || field < 0 || static_cast<std::size_t>(field) >= area->fields.size()) return -1;
    for (const Placed& p : PlacedFields(*area, index))
        if (p.field == &area->fields[static_cast<std::size_t>(field)] && p.j == j) return p.control;
    return -1;
}

// There is no bounds check, so control must be a catalogue number.
const std::string& ControlName(int control) { return Controls()[static_cast<std::size_t>(control)].name; }

// Both controls of a switch moment are listed; the kept byte has none and is left out.
std::vector<int> RecordControls(std::uint8_t code, int index) {
    std::vector<int> out;
    const AreaTable* area = FindArea(code);
    if (!area) return out;
    for (const Placed& p : PlacedFields(*area, index))
        for (const int control : {p.control, p.control2})
            if (control >= 0) out.push_back(control);
    return out;
}

// Checks only that the text parses and that its size is 0 or within 1e-65..1e63; 1e70 fails with
// "число не помещается в запись".
bool ReadDecimal6(const std::string& text, const common::FormatSettings& formats, std::string& reason) {
    const auto x = ParseReal(text, formats);
    if (!x) {
        reason = "не число";
        return false;
    }
    // 0.D1..D10 x 10^n with n in -64..63.
    const double m = std::fabs(*x);
    if (m != 0 && (m >= 1e63 || m < 1e-65)) {
        reason = "число не помещается в запись";
        return false;
    }
    return true;
}

// --- values -------------------------------------------------------------------------------

AreaValues::AreaValues(const common::DateTime& today) {
    // Every control gets a slot. Choices without an initial stay at -1, no selection, as the zone
    // tariffs do.
    const auto& controls = Controls();
    text_.resize(controls.size());
    index_.assign(controls.size(), -1);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        if (c.kind == K::Choice) {
            long long item = -1;
            // The initial is read as a position bounded by the item list, so "1" on kNoYes selects
            // "Да".
            if (!c.initial.empty()) common::ParseDecimal(c.initial, item, 0, static_cast<long long>(c.items.size()) - 1);
            index_[i] = static_cast<int>(item);
        } else {
            // Other controls start with their initial text, which is empty where the field has
            // none, as for holidays.
            text_[i] = c.initial;
        }
    }
    // The summer and winter switch dates start as today.
    for (const AreaTable& a : kAreas)
        for (const AreaField& f : a.fields)
            if (f.codec == C::SwitchMoment && !today.isEmpty()) Text(ControlIndex(f.name)) = TwoDigits(today.day(), today.month());
}

// Only spins are clamped, so 15 correction seconds become 10. Other numbers are stored as given
// and checked when encoded.
void AreaValues::SetNumber(int control, long long value) {
    const Control& c = Controls()[static_cast<std::size_t>(control)];
    if (c.kind == K::Spin) value = std::clamp(value, c.lo, c.hi);
    Text(control) = std::to_string(value);
}

// One field per control, in control order: choices as an index with their item list, the rest as
// text.
common::Fields AreaValues::Fields() {
    const auto& controls = Controls();
    common::Fields out;
    out.reserve(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        if (c.kind == K::Choice) {
            // A code beyond the items (a tariff byte a meter holds) stays as it is.
            common::Field f = common::Field::Choice(c.name, index_[i], c.items);
            // Only Index8 choices have a fieldHi past their items (254 against 4), so only they
            // let the field hold codes that have no item.
            if (c.fieldHi >= static_cast<long long>(c.items.size())) f.Holds(c.fieldLo, c.fieldHi);
            out.push_back(std::move(f));
        } else {
            out.push_back(common::Field::Text(c.name, text_[i]));
        }
    }
    return out;
}

// A choice gives its index as text, "-1" with nothing selected; an unknown name gives an empty
// string.
std::string ValueOf(const AreaValues& v, std::string_view name) {
    const int i = ControlIndex(name);
    if (i < 0) return {};
    return Controls()[static_cast<std::size_t>(i)].kind == K::Choice ? std::to_string(v.Index(i)) : v.Text(i);
}

// A single problem goes on the heading line. More go one per line, at most 10, then a count of the
// rest: 13 problems show 10 lines and "… и еще 3".
std::string ProblemsText(std::string_view what, const std::vector<ValueProblem>& problems) {
    constexpr std::size_t kShown = 10;
    auto line = [](const ValueProblem& p) { return p.reason + " — " + p.caption; };
    if (problems.size() == 1) return std::string(what) + ": " + line(problems.front());
    std::string out(what);
    out += ":";
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) out += "\n" + line(problems[i]);
    if (problems.size() > kShown) out += "\n… и еще " + std::to_string(problems.size() - kShown);
    return out;
}

// Accepts "d.m" or "d.m.y", with one or two digits for day and month and blanks around them. The
// date is checked in the given year unless the text carries its own.
std::optional<DayMonthValue> ParseDayMonth(std::string_view text, int year) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    auto number = [&](std::size_t maxDigits, int& out) {
        const std::size_t start = i;
        out = 0;
        while (i < text.size() && i - start < maxDigits && text[i] >= '0' && text[i] <= '9') out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    DayMonthValue dm;
    blanks();
    // Day and month need at least one digit each, with a point between them.
    if (!number(2, dm.day) || i >= text.size() || text[i++] != '.' || !number(2, dm.month)) return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t start = i;
        if (!number(4, year)) return std::nullopt;
        // A year of one or two digits is read as 20yy, so "29.02.23" is checked in 2023 and
        // refused, while "29.02" with year 2000 passes.
        if (i - start <= 2) year += 2000;
    }
    blanks();
    // Anything but blanks after the date is refused. Only day and month are returned; the year
    // serves the check alone.
    if (i != text.size() || !common::DateTime::isValidDate(year, dm.month, dm.day)) return std::nullopt;
    return dm;
}

// --- records ---------------------------------------------------------------------------------

bool EncodeRecord(const AreaTable& area, int index, int version, const AreaValues& v, std::uint8_t* record,
                  const common::DateTime& now, const common::FormatSettings& formats,
                  std::vector<ValueProblem>& problems) {
    const int size = area.Size(version);
    // The record starts zeroed because Bit, PeriodCode and FollowsTariff OR their bits into shared
    // bytes.
    std::fill(record, record + size, std::uint8_t{0});
    Encoder e(v, problems);
    bool ok = true;
    // Every control is looked at, so that all problems are found at once.
    auto take = [&ok](bool good) {
        ok = ok && good;
        return good;
    };
    for (const Placed& p : PlacedFields(area, index)) {
        const AreaField& f = *p.field;
        // The last two bytes are the seal, so a field reaching them is not in this version's
        // record. With 7 bytes the data ends at 5, so extra channel 2 at 5..8 is skipped.
        if (p.offset + CodecWidth(f) > size - 2) continue;  // not in this version's record
        std::uint8_t* at = record + p.offset;
        long long n = 0;
        int item = 0;
        common::DateTime t;
        switch (f.codec) {
            case C::UInt8:
            case C::Int8:
                // The number has already been checked to fit the byte, and the cast keeps its
                // bits: -3 becomes 0xFD.
                if (take(e.Number(p.control, n))) at[0] = static_cast<std::uint8_t>(n);
                break;
            case C::UInt16:
                if (take(e.Number(p.control, n))) PutUInt16BE(at, static_cast<std::uint16_t>(n));
                break;
            case C::UInt32:
            case C::Int32:
                if (take(e.Number(p.control, n))) PutUInt32BE(at, static_cast<std::uint32_t>(n));
                break;
            case C::Index8:
                // No selection is the byte 255, as meters in the field hold it.
                if (take(e.Item(p.control, item))) at[0] = static_cast<std::uint8_t>(item < 0 ? kNoItemByte : item);
                break;
            case C::Bit:
                // Only "yes" sets the bit; "no" leaves the zero.
                if (take(e.Item(p.control, item)) && item == 1) OrWord(at, f.width, 1u << f.bit);
                break;
            case C::PeriodCode:
                // Positions 0, 1 and 2 (15, 30 and 60 minutes) become codes 0, 1 and 3 in bits
                // 4..5, so 60 minutes gives 0x30.
                if (take(e.Item(p.control, item))) at[0] = static_cast<std::uint8_t>(at[0] | (item == 2 ? 3 : item) << 4);
                break;
            case C::FollowsTariff:
                // A "yes" for tariff repeat j ORs j + 1 into the byte.
                if (take(e.Item(p.control, item)) && item == 1) at[0] = static_cast<std::uint8_t>(at[0] | (p.j + 1));
                break;
            case C::SwitchMoment: {
                const std::string& text = v.Text(p.control);
                // Year 2000 is a leap year, so 29.02 is a valid day.
                const auto dm = ParseDayMonth(text, 2000);
                // The hour is checked even when the date is empty, so a bad time is still
                // reported.
                const bool hour = e.Time(p.control2, t);
                if (!text.empty() && !dm) ok = e.Problem(p.control, "не день и месяц: «" + text + "»");
                ok = hour && ok;
                // An empty date is no switch at all: the word 0, whatever the hour.
                if (dm && hour)
                    PutUInt16BE(at, DateTimeToMDHWord(common::DateTime::makeOrEmpty(2000, dm->month, dm->day, t.hour())));
                break;
            }
            case C::HourMinute:
                if (take(e.Time(p.control, t))) PutUInt16BE(at, TimeToHMWord(t));
                break;
            case C::DayMonth: {
                const std::string& text = v.Text(p.control);
                // An empty holiday leaves the word 0.
                if (text.empty()) break;
                // The word has no year: 29.02 is a holiday in the years that have it.
                const auto dm = ParseDayMonth(text, kLeapYear);
                if (!dm) ok = e.Problem(p.control, "не день и месяц: «" + text + "»");
                else PutUInt16BE(at, DateToMDWord(common::DateTime::makeOrEmpty(2000, dm->month, dm->day)));
                break;
            }
            case C::SeasonDate: {
                // The text must be dd.MM.yyyy. The day-month word goes at byte 0 and the year word
                // at byte 2.
                const auto d = common::FormatSettings::Russian().Parse(v.Text(p.control), "dd.MM.yyyy");
                if (!d) {
                    ok = e.Problem(p.control, "не дата: «" + v.Text(p.control) + "»");
                    break;
                }
                PutUInt16BE(at, DateToMDWord(*d));
                PutUInt16BE(at + 2, static_cast<std::uint16_t>(YearOfDate(*d)));
                break;
            }
            // The stamp is always the now passed in, never a control's text.
            case C::InitStamp: PutUInt32BE(at, DateTimeToStamp32(now)); break;
            // Byte 8 is written back as the last decode of this area left it.
            case C::KeptByte: at[0] = v.IdentificationByte8; break;
            case C::Decimal6: {
                const std::string& text = v.Text(p.control);
                std::string reason;
                if (!ReadDecimal6(text, formats, reason)) {
                    ok = e.Problem(p.control, reason + ": «" + text + "»");
                    break;
                }
                // Parsed a second time; ReadDecimal6 has just shown that it parses.
                EncodeDecimal6(*ParseReal(text, formats), at);
                break;
            }
        }
    }
    // The seal covers the whole record even when ok is false. WriteAllAreas and WriteIdentifier
    // send only records whose values encoded.
    SealArea(record, static_cast<std::size_t>(size));
    return ok;
}

void DecodeRecord(const AreaTable& area, int index, int version, const std::uint8_t* record, AreaValues& v,
                  const common::FormatSettings& formats) {
    // Fields are skipped as in EncodeRecord, so fields a version lacks keep their previous values.
    const int size = area.Size(version);
    for (const Placed& p : PlacedFields(area, index)) {
        const AreaField& f = *p.field;
        if (p.offset + CodecWidth(f) > size - 2) continue;
        const std::uint8_t* at = record + p.offset;
        switch (f.codec) {
            case C::UInt8: v.Text(p.control) = std::to_string(at[0]); break;
            // 0xFD becomes "-3".
            case C::Int8: v.Text(p.control) = std::to_string(static_cast<std::int8_t>(at[0])); break;
            case C::UInt16: v.Text(p.control) = std::to_string(GetUInt16BE(at)); break;
            case C::UInt32: v.Text(p.control) = std::to_string(GetUInt32BE(at)); break;
            case C::Int32: v.Text(p.control) = std::to_string(static_cast<std::int32_t>(GetUInt32BE(at))); break;
            case C::Index8:
                // 255 is no selection; another code the control has no item
                // for is kept as it is (the window shows it as its number).
                v.Index(p.control) = at[0] == kNoItemByte ? -1 : at[0];
                break;
            // Reads one bit of the byte or word: bit 7 of the contactor flags word is bit 7 of its
            // second byte.
            case C::Bit: v.Index(p.control) = (GetWord(at, f.width) >> f.bit) & 1u; break;
            case C::PeriodCode: {
                const int code = (at[0] >> 4) & 3;
                // Codes 2 and 3 both show as position 2, 60 minutes.
                v.Index(p.control) = code >= 2 ? 2 : code;
                break;
            }
            case C::FollowsTariff: {
                static constexpr std::uint8_t kMask[] = {0x01, 0x02, 0x03, 0x04};
                const std::uint8_t m = kMask[p.j];
                // Repeat j shows "yes" when every bit of its mask is set in the byte.
                v.Index(p.control) = (at[0] & m) == m ? 1 : 0;
                break;
            }
            case C::SwitchMoment: {
                // An empty moment clears the date control and resets the time control to "00:00".
                const common::DateTime t = MDHWordToDateTime(GetUInt16BE(at));
                v.Text(p.control) = t.isEmpty() ? std::string() : TwoDigits(t.day(), t.month());
                v.Text(p.control2) = t.isEmpty() ? std::string("00:00") : HourMinuteText(t);
                break;
            }
            case C::HourMinute: v.Text(p.control) = HourMinuteText(HMWordToTime(GetUInt16BE(at))); break;
            case C::DayMonth: {
                const common::DateTime d = MDWordToDate(GetUInt16BE(at));
                // An empty result clears the holiday text.
                v.Text(p.control) = d.isEmpty() ? std::string() : TwoDigits(d.day(), d.month());
                break;
            }
            case C::SeasonDate: {
                const std::uint16_t md = GetUInt16BE(at);
                // The day-month word has the month in its high byte and the day in its low byte;
                // the year word follows it.
                const auto d = common::DateTime::make(GetUInt16BE(at + 2), md >> 8, md & 0xFF);
                // A day the calendar does not know leaves the picker as it was.
                if (d) v.Text(p.control) = common::FormatSettings::Russian().Format(*d, "dd.MM.yyyy");
                break;
            }
            // The stamp is shown in the host's date format. It is never read back, because
            // EncodeRecord writes now.
            case C::InitStamp: v.Text(p.control) = formats.DateAndTime(Stamp32ToDateTime(GetUInt32BE(at))); break;
            case C::KeptByte: v.IdentificationByte8 = at[0]; break;
            case C::Decimal6: v.Text(p.control) = GeneralNumber(DecodeDecimal6(at), formats); break;
        }
    }
}

// Copies the future schedule onto the current one, thresholds, prices and zones, both texts and
// selections.
void CopyFutureSchedule(AreaValues& v) {
    auto copy = [&v](int from, int to) {
        v.Text(to) = v.Text(from);
        v.Index(to) = v.Index(from);
    };
    // The thresholds lie in one record: its future fields follow its current ones.
    const auto& limits = PlacedFields(*FindArea(Area::LimitThresholds), 0);
    // The threshold record's fields run two current then two future, so future field i + 2 goes
    // onto current field i.
    for (std::size_t i = 0; i < limits.size() / 2; ++i) copy(limits[i + limits.size() / 2].control, limits[i].control);
    // Prices and zones: record perPart + b of the future schedule onto record b.
    for (const std::uint8_t code : {Area::Tariffs, Area::TimeZones}) {
        const AreaTable& area = *FindArea(code);
        // perPart is used as it is; for these two areas both per-part counts in the table are
        // equal.
        for (int b = 0; b < area.perPart; ++b) {
            const auto& current = PlacedFields(area, b);
            const auto& future = PlacedFields(area, area.perPart + b);
            for (std::size_t i = 0; i < current.size(); ++i) copy(future[i].control, current[i].control);
        }
    }
}

std::vector<ValueProblem> CheckAreaValues(const AreaValues& v, int version, const common::FormatSettings& formats) {
    std::vector<ValueProblem> problems;
    // A scratch record whose bytes are never used; only the problems count.
    std::uint8_t record[256];
    // One moment serves the whole check; only the init stamp uses it, and that encoding cannot
    // fail.
    const common::DateTime now = common::DateTime::now();
    for (const AreaTable& area : kAreas) {
        if (!area.On(version)) continue;
        for (int i = 0; i < area.Count(version); ++i) {
            std::vector<ValueProblem> found;
            // Each record is encoded in full, so every problem in it is collected.
            EncodeRecord(area, i, version, v, record, now, formats, found);
            // The password area holds one control in every entry: said once.
            for (auto& p : found)
                if (std::none_of(problems.begin(), problems.end(), [&](const ValueProblem& q) { return q.control == p.control; }))
                    problems.push_back(std::move(p));
        }
    }
    return problems;
}

}  // namespace console::core
