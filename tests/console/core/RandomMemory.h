#pragma once
// Random configurations a meter of version 51..54 can hold, area by area,
// written out from the records' layouts as the meter's documentation gives
// them (not from the program's own tables): every field over its whole
// range, the tariff byte 255 (no tariff chosen), zero words, 29 February,
// numbers beyond the limits of the window's spin edits. And the comparison
// of two memories field by field, naming the first field that differs.
//
// Plain C++: the core's property test, the window's and the command-line
// tool's use it alike.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace randommemory {

using Bytes = std::vector<std::uint8_t>;

enum class Kind : std::uint8_t {
    U8, I8, U32, I32,  // a number over the whole width (extremes and the spin edits' limits often)
    Flags,             // parameters byte 0: bits 0..3 free, bits 4..5 the integration period code, 6..7 zero
    MDH,               // month-day-hour word: 0 or a day of year 2000 with an hour
    HM,                // hour-minute word: a valid time (00:00 is the word 0)
    MD,                // month-day word: 0 or a day of year 2000 (29.02 often)
    Season,            // month-day word and year word of a real date (leap days often)
    ContactorFlags,    // bits 0..5 and 7 of a word
    ChannelFlags,      // bits 0..3 of a byte
    Follows,           // channel byte of tariff j (0..3): j + 1 or 0, bit 7 inverse
    TariffByte,        // any byte: 0..3 a tariff, 255 none, the rest a code the window has no item for
    Decimal6,          // zero or a normalised six-byte decimal over exponents -64..63
};

struct Field {
    const char* name;
    int offset;
    Kind kind;
    int j = 0;  // Follows: the tariff
};

inline int Width(Kind k) {
    switch (k) {
        case Kind::U8:
        case Kind::I8:
        case Kind::Flags:
        case Kind::ChannelFlags:
        case Kind::Follows:
        case Kind::TariffByte: return 1;
        case Kind::MDH:
        case Kind::HM:
        case Kind::MD:
        case Kind::ContactorFlags: return 2;
        case Kind::U32:
        case Kind::I32:
        case Kind::Season: return 4;
        case Kind::Decimal6: return 6;
    }
    return 1;
}

struct Area {
    std::uint8_t code;
    const char* name;
    int count;        // records
    int size, size54;  // with the seal; size54 0: not on version 54
    std::vector<Field> fields;
    int Size(int version) const { return version == 54 ? size54 : size; }
};

inline const std::vector<Area>& Areas() {
    static const std::vector<Area> areas = {
        {5, "параметры", 1, 9, 9,
         {{"флаги", 0, Kind::Flags}, {"летнее время", 1, Kind::MDH}, {"сдвиг летнего", 3, Kind::I8},
          {"зимнее время", 4, Kind::MDH}, {"сдвиг зимнего", 6, Kind::I8}}},
        {32, "параметры2", 1, 18, 18,
         {{"дебет предупреждения", 0, Kind::I32}, {"дебет отключения", 4, Kind::I32},
          {"мощность в кредите", 8, Kind::U32}, {"макс. сумма загрузки", 12, Kind::I32}}},
        {21, "доп. параметры", 1, 3, 3, {{"коррекция секунд", 0, Kind::I8}}},
        {6, "смена сезона", 1, 6, 6, {{"дата", 0, Kind::Season}}},
        {8, "лимиты", 1, 18, 18,
         {{"порог 00", 0, Kind::U32}, {"порог 01", 4, Kind::U32}, {"порог 10", 8, Kind::U32}, {"порог 11", 12, Kind::U32}}},
        {13, "тарифы", 8, 14, 14, {{"вне лимитов", 0, Kind::U32}, {"порог 1", 4, Kind::U32}, {"порог 2", 8, Kind::U32}}},
        {19, "макс. мощность", 4, 6, 6, {{"мощность", 0, Kind::U32}}},
        {22, "время превышения", 4, 3, 3, {{"секунды", 0, Kind::U8}}},
        {7, "временные зоны", 12, 10, 10,
         {{"начало", 0, Kind::HM}, {"конец", 2, Kind::HM}, {"тариф Пн-Пт", 4, Kind::TariffByte},
          {"тариф Сбт.", 5, Kind::TariffByte}, {"тариф Вскр.", 6, Kind::TariffByte}, {"тариф Праздн.", 7, Kind::TariffByte}}},
        {23, "праздники", 20, 4, 4, {{"день", 0, Kind::MD}}},
        {29, "день расчетного периода", 1, 3, 3, {{"день", 0, Kind::U8}}},
        {30, "контактор", 1, 10, 10,
         {{"с дня", 0, Kind::U8}, {"до дня", 1, Kind::U8}, {"с времени", 2, Kind::HM}, {"до времени", 4, Kind::HM},
          {"флаги", 6, Kind::ContactorFlags}}},
        {26, "доп. каналы", 1, 11, 7,
         {{"разрешения", 0, Kind::ChannelFlags},
          {"канал 1 тариф 1", 1, Kind::Follows, 0}, {"канал 1 тариф 2", 2, Kind::Follows, 1},
          {"канал 1 тариф 3", 3, Kind::Follows, 2}, {"канал 1 тариф 4", 4, Kind::Follows, 3},
          {"канал 2 тариф 1", 5, Kind::Follows, 0}, {"канал 2 тариф 2", 6, Kind::Follows, 1},
          {"канал 2 тариф 3", 7, Kind::Follows, 2}, {"канал 2 тариф 4", 8, Kind::Follows, 3}}},
        {33, "тариф пикового потребления", 1, 3, 0, {{"тариф", 0, Kind::TariffByte}}},
        {36, "коэффициент трансформации", 1, 8, 0, {{"коэффициент", 0, Kind::Decimal6}}},
    };
    return areas;
}

// The data of one record of each area (without the seal), in the order of Areas().
struct Record {
    std::uint8_t code;
    int index;
    Bytes data;
};
using Memory = std::vector<Record>;

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    Memory Make(int version) {
        Memory out;
        for (const Area& a : Areas()) {
            if (a.Size(version) == 0) continue;
            for (int i = 0; i < a.count; ++i) {
                Bytes data(static_cast<std::size_t>(a.Size(version) - 2), 0);
                for (const Field& f : a.fields)
                    if (f.offset + Width(f.kind) <= static_cast<int>(data.size())) Fill(f, data.data() + f.offset);
                out.push_back({a.code, i, std::move(data)});
            }
        }
        return out;
    }

private:
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    std::uint32_t Any32() { return static_cast<std::uint32_t>(rng_()); }
    template <class T>
    T OneOf(std::initializer_list<T> values) {
        return values.begin()[Uniform(0, static_cast<int>(values.size()) - 1)];
    }
    static void Put16(std::uint8_t* p, unsigned v) {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }
    static void Put32(std::uint8_t* p, std::uint32_t v) {
        Put16(p, v >> 16);
        Put16(p + 2, v & 0xFFFF);
    }
    static int DaysIn(int month, int year) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : days[month - 1];
    }
    // A day of year (month, day), 29 February often.
    std::pair<int, int> Day(int year) {
        if (Chance(15) && DaysIn(2, year) == 29) return {2, 29};
        const int month = Uniform(1, 12);
        return {month, Uniform(1, DaysIn(month, year))};
    }

    void Fill(const Field& f, std::uint8_t* p) {
        switch (f.kind) {
            case Kind::U8:
                // The spin edits stop at 27 (billing day), 31 (contactor days) and 1: beyond them too.
                p[0] = static_cast<std::uint8_t>(Chance(40) ? OneOf<int>({0, 1, 27, 28, 31, 32, 254, 255}) : Uniform(0, 255));
                break;
            case Kind::I8:
                p[0] = static_cast<std::uint8_t>(Chance(40) ? OneOf<int>({-128, -11, -10, 10, 11, 127, 0}) : Uniform(-128, 127));
                break;
            case Kind::U32:
                Put32(p, Chance(40) ? OneOf<std::uint32_t>({0u, 100000u, 100001u, 2147483647u, 2147483648u, 4294967295u})
                                    : Any32());
                break;
            case Kind::I32:
                Put32(p, Chance(30) ? OneOf<std::uint32_t>({0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) : Any32());
                break;
            case Kind::Flags: p[0] = static_cast<std::uint8_t>(Uniform(0, 15) | Uniform(0, 3) << 4); break;
            case Kind::MDH: {
                if (Chance(15)) break;  // no switch: the word 0
                const auto [month, day] = Day(2000);
                Put16(p, static_cast<unsigned>(month << 10 | day << 5 | Uniform(0, 23)));
                break;
            }
            case Kind::HM:
                if (Chance(15)) break;
                p[0] = static_cast<std::uint8_t>(Uniform(0, 23));
                p[1] = static_cast<std::uint8_t>(Uniform(0, 59));
                break;
            case Kind::MD: {
                if (Chance(30)) break;  // no holiday
                const auto [month, day] = Day(2000);
                p[0] = static_cast<std::uint8_t>(month);
                p[1] = static_cast<std::uint8_t>(day);
                break;
            }
            case Kind::Season: {
                const int year = Chance(20) ? OneOf<int>({2000, 2024, 2028, 2096}) : Uniform(2000, 2099);
                const auto [month, day] = Day(year);
                p[0] = static_cast<std::uint8_t>(month);
                p[1] = static_cast<std::uint8_t>(day);
                Put16(p + 2, static_cast<unsigned>(year));
                break;
            }
            case Kind::ContactorFlags: Put16(p, static_cast<unsigned>(Uniform(0, 0xFFFF)) & 0x00BFu); break;
            case Kind::ChannelFlags: p[0] = static_cast<std::uint8_t>(Uniform(0, 15)); break;
            case Kind::Follows:
                p[0] = static_cast<std::uint8_t>((Chance(50) ? f.j + 1 : 0) | (Chance(50) ? 0x80 : 0));
                break;
            case Kind::TariffByte:
                p[0] = static_cast<std::uint8_t>(Chance(25) ? 255 : Chance(70) ? Uniform(0, 3) : Uniform(0, 255));
                break;
            case Kind::Decimal6: {
                if (Chance(10)) break;  // zero: six zero bytes
                // Ten digits, the first not zero; sign; exponent -64..63.
                p[0] = static_cast<std::uint8_t>(Uniform(1, 9) << 4 | Uniform(0, 9));
                for (int i = 1; i < 5; ++i) p[i] = static_cast<std::uint8_t>(Uniform(0, 9) << 4 | Uniform(0, 9));
                const int e = Chance(20) ? OneOf<int>({-64, 63, 1, 0}) : Uniform(-64, 63);
                p[5] = static_cast<std::uint8_t>((Chance(20) ? 0x80 : 0) | (e + 64));
                break;
            }
        }
    }

    std::mt19937 rng_;
};

// What a copy must hold of a record that held data: the same, except the
// integration period code 2, which the page shows as "60" and writes as 3.
inline Bytes Expected(std::uint8_t code, const Bytes& data) {
    Bytes out = data;
    if (code == 5 && (out[0] >> 4 & 3) == 2) out[0] |= 0x30;
    return out;
}

inline std::string Hex(const std::uint8_t* p, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", p[i]);
        out += b;
    }
    return out;
}

// The first field of record (code, index) that differs between what the
// source held (data) and what the copy holds (copy, seal included), as
// "область «…» (код C, запись I), поле «…»: было XX, стало YY"; the seal
// too; empty when equal.
inline std::string FirstDifference(std::uint8_t code, int index, int version, const Bytes& data, const Bytes& copy) {
    for (const Area& a : Areas()) {
        if (a.code != code) continue;
        const std::string where = std::string("область «") + a.name + "» (код " + std::to_string(code) + ", запись " +
                                  std::to_string(index) + ")";
        const int size = a.Size(version);
        if (static_cast<int>(copy.size()) != size) return where + ": длина " + std::to_string(copy.size());
        const Bytes want = Expected(code, data);
        for (const Field& f : a.fields) {
            const int w = Width(f.kind);
            if (f.offset + w > size - 2) continue;
            for (int i = 0; i < w; ++i)
                if (want[static_cast<std::size_t>(f.offset + i)] != copy[static_cast<std::size_t>(f.offset + i)])
                    return where + ", поле «" + f.name + "»: было " + Hex(want.data() + f.offset, w) + ", стало " +
                           Hex(copy.data() + f.offset, w);
        }
        for (int i = 0; i < size - 2; ++i)
            if (want[static_cast<std::size_t>(i)] != copy[static_cast<std::size_t>(i)])
                return where + ", байт " + std::to_string(i) + " вне полей: было " + Hex(want.data() + i, 1) + ", стало " +
                       Hex(copy.data() + i, 1);
        return {};
    }
    return "нет области " + std::to_string(code);
}

}  // namespace randommemory
