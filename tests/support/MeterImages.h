#pragma once
// Random memories a version 3/4 meter can hold, as far as a configuration
// file holds them (the main and additional records, the tariff schedule, the
// holidays): every field over its whole range, an edge of it or of the
// window's limits one time in three, zero change words, 29 February among
// the holidays, empty and full holiday lists. Put into and taken from an
// emulated meter, and compared field for field.
//
// Not generated, since a configuration file cannot hold it: hundredths of a
// watt of the maximum power (the file keeps whole watts), the bits the main
// and additional records leave unused, a daylight-saving code 2 (read as
// "Нет"), holidays after an empty slot, years or days that are no day of 2000.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>

#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"
#include "sim/meter34/Emulator.h"

namespace meterimages {

// splitmix64: the same images from every standard library.
struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    // A value of lo..hi, an edge of it or of the window's limits one time in three.
    long long Within(long long lo, long long hi, std::initializer_list<long long> edges) {
        if (OneIn(3)) {
            const long long e = *(edges.begin() + Below(static_cast<std::uint32_t>(edges.size())));
            if (e >= lo && e <= hi) return e;
        }
        return lo + static_cast<long long>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

// The parts of a meter's memory that a configuration holds.
struct Image {
    std::array<std::uint8_t, sim34::kMainRecordSize> main{};
    std::array<std::uint8_t, sim34::kAdditionalRecordSize> additional{};
    std::array<std::array<std::uint8_t, sim34::kTariffRecordSize>, sim34::kMonths> tariffs{};
    std::array<std::array<std::uint8_t, sim34::kHolidayRecordSize>, sim34::kHolidaySlots> holidays{};
};

// A day and month of the year 2000, 29 February one time in eight.
inline void RandomDay(Random& r, int& day, int& month) {
    if (r.OneIn(8)) {
        day = 29;
        month = 2;
        return;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = 1 + static_cast<int>(r.Below(12));
    day = 1 + static_cast<int>(r.Below(static_cast<std::uint32_t>(kDays[month - 1])));
}

// A change moment (hour | day << 5 | month << 10), the zero word one time in five.
inline std::uint16_t RandomChange(Random& r) {
    if (r.OneIn(5)) return 0;
    int day = 0, month = 0;
    RandomDay(r, day, month);
    const int hour = static_cast<int>(r.Within(0, 23, {0, 1, 2, 22, 23}));
    return static_cast<std::uint16_t>(hour | day << 5 | month << 10);
}

inline Image RandomImage(Random& r) {
    Image m;
    auto& p = m.main;
    meter34::PutU16LE(p.data(), static_cast<std::uint16_t>(r.Next()));
    p[2] = static_cast<std::uint8_t>(r.Within(0, 255, {0, 2, 3, 10, 11, 255}));
    const long long watts = r.Within(-21474836, 21474836, {-21474836, -1, 0, 1, 2, 25000, 25001, 21474836});
    meter34::PutU32LE(p.data() + 3, static_cast<std::uint32_t>(static_cast<std::int32_t>(watts * 100)));
    p[7] = static_cast<std::uint8_t>(r.Within(0, 255, {0, 60, 61, 255}));
    meter34::PutU16LE(p.data() + 8, static_cast<std::uint16_t>(r.Within(0, 65535, {0, 14, 15, 300, 301, 65535})));
    p[10] = static_cast<std::uint8_t>(r.Next() & 0xBF);
    p[11] = static_cast<std::uint8_t>(r.Next() & 0x1F);
    meter34::PutU16LE(p.data() + 12, static_cast<std::uint16_t>(r.Within(0, 65535, {0, 29, 30, 10000, 10001, 65535})));

    auto& a = m.additional;
    a[0] = static_cast<std::uint8_t>(r.Within(-128, 127, {-128, -6, -5, 0, 5, 6, 127}));
    static constexpr std::uint8_t kModes[] = {0, 1, 3};
    a[1] = static_cast<std::uint8_t>(kModes[r.Below(3)] | r.Below(8) << 5);
    meter34::PutU16LE(a.data() + 2, RandomChange(r));
    a[4] = static_cast<std::uint8_t>(r.Within(-128, 127, {-128, -2, -1, 0, 1, 2, 127}));
    meter34::PutU16LE(a.data() + 5, RandomChange(r));
    a[7] = static_cast<std::uint8_t>(r.Within(-128, 127, {-128, -2, -1, 0, 1, 2, 127}));

    for (auto& month : m.tariffs) {
        // Every slot byte is four tariffs 1..4; now and then a month of one tariff.
        const bool flat = r.OneIn(4);
        const auto one = static_cast<std::uint8_t>(r.Next());
        for (int s = 0; s < 48; ++s) month[static_cast<std::size_t>(s)] = flat ? one : static_cast<std::uint8_t>(r.Next());
        meter34::PutCrc16Xmodem(month.data(), 48);
    }
    const int count = static_cast<int>(r.Within(0, 30, {0, 1, 29, 30}));
    for (int s = 0; s < sim34::kHolidaySlots; ++s) {
        auto& h = m.holidays[static_cast<std::size_t>(s)];
        int day = 0, month = 0;
        if (s < count) RandomDay(r, day, month);
        meter34::PutU16LE(h.data(), static_cast<std::uint16_t>(s < count ? day | month << 5 : 0));
        meter34::PutCrc16Xmodem(h.data(), 2);
    }
    return m;
}

inline void Put(sim34::Emulator& emu, const Image& m) {
    emu.withMeter([&m](sim34::MeterModel& model) {
        auto& s = model.state();
        s.main = m.main;
        s.additional = m.additional;
        s.tariffs = m.tariffs;
        s.holidays = m.holidays;
    });
}

inline Image Take(sim34::Emulator& emu) {
    Image m;
    emu.withMeter([&m](sim34::MeterModel& model) {
        const auto& s = model.state();
        m.main = s.main;
        m.additional = s.additional;
        m.tariffs = s.tariffs;
        m.holidays = s.holidays;
    });
    return m;
}

struct FieldAt {
    int offset, width;
    const char* name;
};
constexpr FieldAt kMainFields[] = {{0, 2, "display mask"},         {2, 1, "InfoTimeEdit"},
                                   {3, 4, "maximum power, 0.01 W"}, {7, 1, "MaxPowerTimeEdit"},
                                   {8, 2, "ContactorOnTimeEdit"},   {10, 1, "contactor mask"},
                                   {11, 1, "flags"},                {12, 2, "ReinitTimeEdit"}};
constexpr FieldAt kAdditionalFields[] = {{0, 1, "SecAutoCorrectTimeEdit"}, {1, 1, "daylight saving and period"},
                                         {2, 2, "summer change word"},     {4, 1, "SummerShiftEdit"},
                                         {5, 2, "winter change word"},     {7, 1, "WinterShiftEdit"}};

inline long long Value(const std::uint8_t* p, int width) {
    long long v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The first field in which the two memories differ, or "".
inline std::string FirstDifference(const Image& source, const Image& target) {
    std::ostringstream out;
    auto fields = [&out](const char* record, std::span<const FieldAt> table, const std::uint8_t* a, const std::uint8_t* b) {
        for (const FieldAt& f : table) {
            const long long va = Value(a + f.offset, f.width), vb = Value(b + f.offset, f.width);
            if (va != vb) {
                out << record << " offset " << f.offset << " (" << f.name << "): source " << va << ", target " << vb;
                return true;
            }
        }
        return false;
    };
    if (fields("main record", kMainFields, source.main.data(), target.main.data()) ||
        fields("additional record", kAdditionalFields, source.additional.data(), target.additional.data()))
        return out.str();
    for (int m = 0; m < sim34::kMonths; ++m)
        for (int s = 0; s < 48; ++s) {
            const auto a = source.tariffs[static_cast<std::size_t>(m)][static_cast<std::size_t>(s)];
            const auto b = target.tariffs[static_cast<std::size_t>(m)][static_cast<std::size_t>(s)];
            if (a != b) {
                out << "tariff month " << m << " slot " << s << ": source 0x" << std::hex << int(a) << ", target 0x" << int(b);
                return out.str();
            }
        }
    for (int s = 0; s < sim34::kHolidaySlots; ++s) {
        const long long a = Value(source.holidays[static_cast<std::size_t>(s)].data(), 2);
        const long long b = Value(target.holidays[static_cast<std::size_t>(s)].data(), 2);
        if (a != b) {
            out << "holiday slot " << s << ": source 0x" << std::hex << a << ", target 0x" << b;
            return out.str();
        }
    }
    return {};
}

}  // namespace meterimages
