#pragma once
// Zone sets formed into months of the tariff schedule of a meter of versions
// 3 and 4, with the slot bytes the meter must then hold, written out by hand
// from the slot byte's layout: holidays in bits 7-6, Sundays 5-4, Saturdays
// 3-2, working days 1-0, each the tariff minus 1. Every month starts with
// every cell at tariff 2 (kBaseSlotByte); what no zone covers keeps it.
// The zone editor of the window and `quorvane-cli set tariffs` are both held
// to this one table.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr std::uint8_t kBaseSlotByte = 0x55;  // tariff 2 in every day type

struct Zone {
    int tariff;
    int start, end;  // minutes from midnight
};

// Slots from..to (both included) hold byte.
struct SlotBytes {
    int from, to;
    std::uint8_t byte;
};

struct TariffZoneSet {
    const char* name;
    std::vector<std::string> dayTypes;  // as the zone editor names them
    std::vector<int> months;            // 1..12
    std::vector<Zone> zones;            // in the editor's order
    std::vector<SlotBytes> changed;     // the slots that no longer hold kBaseSlotByte
    std::vector<std::string> listed;    // the month view of the first day type afterwards
};

inline const std::vector<TariffZoneSet>& TariffZoneSets() {
    static const std::vector<TariffZoneSet> sets = {
        {"a night zone across midnight",
         {"Рабочий"},
         {1},
         {{2, 23 * 60, 7 * 60}, {1, 7 * 60, 23 * 60}},
         {{14, 45, 0x54}},
         {"T2 23:00 - 07:00", "T1 07:00 - 23:00"}},
        {"a full-day zone on Saturdays and Sundays of every month",
         {"Субботний", "Воскресный"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {{3, 0, 0}},
         {{0, 47, 0x69}},
         {"T3 00:00 - 00:00"}},
        {"a later zone over an earlier full day",
         {"Праздничный"},
         {12},
         {{1, 0, 0}, {2, 7 * 60, 23 * 60}},
         {{0, 13, 0x15}, {46, 47, 0x15}},
         {"T1 23:00 - 07:00", "T2 07:00 - 23:00"}},
        {"a zone off the half hours covers the slots that start in it",
         {"Рабочий"},
         {3},
         {{4, 7 * 60 + 15, 8 * 60 + 15}},
         {{15, 16, 0x57}},
         {"T2 08:30 - 07:30", "T4 07:30 - 08:30"}},
        {"every day type of two months",
         {"Рабочий", "Субботний", "Воскресный", "Праздничный"},
         {6, 7},
         {{4, 22 * 60, 6 * 60}, {1, 6 * 60, 22 * 60}},
         {{0, 11, 0xFF}, {12, 43, 0x00}, {44, 47, 0xFF}},
         {"T4 22:00 - 06:00", "T1 06:00 - 22:00"}},
    };
    return sets;
}

// The 48 slot bytes of a month the set ticks.
inline std::array<std::uint8_t, 48> ExpectedSlots(const TariffZoneSet& set) {
    std::array<std::uint8_t, 48> slots;
    slots.fill(kBaseSlotByte);
    for (const SlotBytes& c : set.changed)
        for (int k = c.from; k <= c.to; ++k) slots[static_cast<std::size_t>(k)] = c.byte;
    return slots;
}

// "hh:nn".
inline std::string ZoneTime(int minutes) {
    char s[24];
    std::snprintf(s, sizeof s, "%02d:%02d", minutes / 60, minutes % 60);
    return s;
}

}  // namespace testsupport
