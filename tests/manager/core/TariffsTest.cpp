// The tariff schedule and the holidays: zones and seasons of the table,
// forming from zone rows, the two records byte for byte, and the four block
// operations and the parameter jobs' rows 2 and 3 against the emulated meter.
#include <gtest/gtest.h>

#include <functional>

#include "manager/core/Access.h"
#include "manager/core/ParameterJobs.h"
#include "manager/core/Tariffs.h"
#include "meter34/Structures.h"
#include "tests/manager/core/MeterSim.h"

using namespace manager::core;

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// A table whose every cell is tariff(month, slot, column).
TariffMonthTable TableOf(const std::function<int(int, int, int)>& tariff) {
    // Starts from a default table and then writes every cell, so the default never shows through.
    // Each result is narrowed to a byte, so a callback should keep to the tariffs 1..4 the other
    // code works with.
    TariffMonthTable t;
    for (int m = 0; m < kTariffMonths; ++m)
        for (int k = 0; k < kTariffSlots; ++k)
            for (int c = 0; c < kDayTypes; ++c) t.Cell(m, k, c) = static_cast<std::uint8_t>(tariff(m, k, c));
    return t;
}

}  // namespace

TEST(TariffTable, EveryCellIsOneAtStart) {
    const TariffMonthTable t;
    for (int m = 0; m < kTariffMonths; ++m)
        for (int k = 0; k < kTariffSlots; ++k)
            for (int c = 0; c < kDayTypes; ++c) ASSERT_EQ(t.Cell(m, k, c), 1) << m << " " << k << " " << c;
    // The day-type items follow the column order the other tests use: 0 holidays, 1 Sundays, 2
    // Saturdays, 3 working days. For example, the Saturday cases below pick col == 2 and kWorkdays
    // ticks index 3.
    EXPECT_EQ(DayTypeItems()[0], std::string("Праздничный"));
    EXPECT_EQ(DayTypeItems()[3], std::string("Рабочий"));
    EXPECT_EQ(MonthItems()[11], "Декабрь");
}

TEST(TariffTable, DayTypeZones) {
    // A day has 48 half-hour slots, and slot k starts at k*30 minutes. A zone text is
    // "start=end=tariff". In the night case, slots 46..47 and 0..13 hold 2, which gives 46*30 =
    // 1380 = 23:00 and 14*30 = 420 = 07:00. The run over midnight joins into one zone that is
    // listed first. A day on one tariff gives "00:00=00:00".
    struct Case {
        const char* name;
        std::function<int(int)> slot;  // the tariff of slot k
        Texts zones;
    } cases[] = {
        {"night tariff over midnight", [](int k) { return k < 14 || k >= 46 ? 2 : 1; }, {"23:00=07:00=2", "07:00=23:00=1"}},
        {"one tariff all day", [](int) { return 3; }, {"00:00=00:00=3"}},
        {"a zone from midnight: no rotation", [](int k) { return k < 14 ? 2 : 1; }, {"00:00=07:00=2", "07:00=00:00=1"}},
        {"a zone up to midnight", [](int k) { return k < 40 ? 1 : 4; }, {"00:00=20:00=1", "20:00=00:00=4"}},
        {"three zones, the one over midnight first",
         [](int k) { return k >= 44 || k < 2 ? 2 : k <= 20 ? 1 : 3; },
         {"22:00=01:00=2", "01:00=10:30=1", "10:30=22:00=3"}},
        {"the last half hour alone", [](int k) { return k == 47 ? 4 : 1; }, {"00:00=23:30=1", "23:30=00:00=4"}},
        {"the first half hour alone", [](int k) { return k == 0 ? 4 : 1; }, {"00:00=00:30=4", "00:30=00:00=1"}},
    };
    for (const auto& c : cases) {
        // Month 5, Saturdays; every other cell tariff 4, which must not show.
        const TariffMonthTable t = TableOf([&](int m, int k, int col) { return m == 5 && col == 2 ? c.slot(k) : 4; });
        EXPECT_EQ(DayTypeZones(t, 5, SaturdayColumn), c.zones) << c.name;
    }
    const TariffMonthTable night = TableOf([](int, int k, int) { return k < 14 || k >= 46 ? 2 : 1; });
    const auto zones = ZonesOf(night, 0, WorkdayColumn);
    ASSERT_EQ(zones.size(), 2u);
    // The fields are the start slot, the end slot (the first slot after the zone) and the tariff.
    // The zone over midnight starts at slot 46 and ends at slot 14. ZoneViewText shows the same
    // zone with a "T" and the tariff first, which is the form ParseZoneText reads back.
    EXPECT_EQ(zones[0], (TariffZone{46, 14, 2}));
    EXPECT_EQ(ZoneViewText(zones[0]), "T2 23:00 - 07:00");
    EXPECT_EQ(ZoneViewText(zones[1]), "T1 07:00 - 23:00");
}

TEST(TariffTable, GroupMonthsIntoSeasons) {
    struct Case {
        // The seasons are "from=to" month indexes, and the end month starts the next season. A run
        // over the year's end comes first. For example, "ABBBBBBBBBBA" gives "11=1" (December and
        // January) and then "1=11". Twelve equal months give "0=0". The groups number each month's
        // season from 1, in the order of the season list.
        const char* schedules;  // a letter per month: months of one letter share their schedule
        Texts seasons;
        std::array<std::uint8_t, 12> groups;
    } cases[] = {
        {"AAAAAAAAAAAA", {"0=0"}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"ABBBBBBBBBBA", {"11=1", "1=11"}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
        {"AAABBBBBBBAA", {"10=3", "3=10"}, {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1}},
        {"AABBBBBBBCCA", {"11=2", "2=9", "9=11"}, {1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 1}},
        {"BBBBBBAAAAAA", {"0=6", "6=0"}, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"ABCDEFGHIJKL",
         {"0=1", "1=2", "2=3", "3=4", "4=5", "5=6", "6=7", "7=8", "8=9", "9=10", "10=11", "11=0"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        // The schedules differ in one cell only (slot 47 of holidays).
        TariffMonthTable t;
        // The letter index L sets the holiday tariff to 1 + L % 4 and the working-day tariff at
        // slot 0 to 1 + L / 4. The pairs differ for L = 0..11, so twelve letters can give twelve
        // different schedules. For example, 'F' (5) gives 2 and 2.
        for (int m = 0; m < 12; ++m) t.Cell(m, 47, HolidayColumn) = static_cast<std::uint8_t>(1 + (c.schedules[m] - 'A') % 4);
        for (int m = 0; m < 12; ++m) t.Cell(m, 0, WorkdayColumn) = static_cast<std::uint8_t>(1 + (c.schedules[m] - 'A') / 4);
        std::array<std::uint8_t, 12> groups;
        // The 255 fill means that every month must be given a group by the call. A month left
        // unset would show 255.
        groups.fill(255);
        EXPECT_EQ(GroupMonthsIntoSeasons(t, groups), c.seasons) << c.schedules;
        EXPECT_EQ(groups, c.groups) << c.schedules;
    }
}

TEST(TariffForming, RowsColumnsAndMonths) {
    // kKeep can use 0 because a real tariff is 1..4. ARowOutOfRangeChangesNothing shows that
    // tariff 0 is refused.
    constexpr int kKeep = 0;
    struct Case {
        const char* name;
        std::vector<ZoneRow> rows;
        std::array<bool, kDayTypes> columns;
        std::array<bool, kTariffMonths> months;
        // The tariff a cell must hold afterwards, or kKeep for its old one.
        std::function<int(int m, int k, int c)> expect;
    };
    constexpr std::array<bool, kDayTypes> kWorkdays = {false, false, false, true};
    constexpr std::array<bool, kTariffMonths> kJanuary = {true};
    const Case cases[] = {
        {"07:15-08:15 covers the slots from 07:30 and 08:00 only", {{7 * 60 + 15, 8 * 60 + 15, 3}}, kWorkdays, kJanuary,
         [](int m, int k, int c) { return m == 0 && c == 3 && (k == 15 || k == 16) ? 3 : kKeep; }},
        {"23:00-07:00 covers 46, 47 and 0 to 13", {{23 * 60, 7 * 60, 2}}, kWorkdays, kJanuary,
         [](int m, int k, int c) { return m == 0 && c == 3 && (k >= 46 || k <= 13) ? 2 : kKeep; }},
        {"00:00-00:00 covers the whole day", {{0, 0, 4}}, kWorkdays, kJanuary,
         [](int m, int, int c) { return m == 0 && c == 3 ? 4 : kKeep; }},
        {"12:00-12:00 covers the whole day as well", {{12 * 60, 12 * 60, 2}}, kWorkdays, kJanuary,
         [](int m, int, int c) { return m == 0 && c == 3 ? 2 : kKeep; }},
        {"a zone within one half hour covers no slot", {{22 * 60 + 45, 23 * 60, 4}}, kWorkdays, kJanuary,
         [](int, int, int) { return kKeep; }},
        {"Saturdays and Sundays of January only", {{0, 0, 3}}, {false, true, true, false}, kJanuary,
         [](int m, int, int c) { return m == 0 && (c == 1 || c == 2) ? 3 : kKeep; }},
        {"a later row overwrites an earlier one", {{0, 0, 1}, {7 * 60, 23 * 60, 2}}, kWorkdays, kJanuary,
         [](int m, int k, int c) { return m == 0 && c == 3 ? (k >= 14 && k <= 45 ? 2 : 1) : kKeep; }},
        {"the other order: the whole day wins", {{7 * 60, 23 * 60, 2}, {0, 0, 1}}, kWorkdays, kJanuary,
         [](int m, int, int c) { return m == 0 && c == 3 ? 1 : kKeep; }},
        {"uncovered slots keep their values in every ticked month and column", {{8 * 60, 9 * 60, 4}},
         {true, true, true, true}, {false, false, false, false, false, true, false, false, false, false, false, true},
         [](int m, int k, int) { return (m == 5 || m == 11) && (k == 16 || k == 17) ? 4 : kKeep; }},
        {"no month ticked changes nothing", {{0, 0, 4}}, {true, true, true, true}, {}, [](int, int, int) { return kKeep; }},
    };
    // Old values that differ from cell to cell.
    const auto old = [](int m, int k, int c) { return 1 + (m + k + c) % 4; };
    for (const auto& c : cases) {
        TariffMonthTable t = TableOf(old);
        ASSERT_TRUE(FormSchedule(t, c.rows, c.columns, c.months)) << c.name;
        for (int m = 0; m < kTariffMonths; ++m)
            for (int k = 0; k < kTariffSlots; ++k)
                for (int col = 0; col < kDayTypes; ++col) {
                    const int want = c.expect(m, k, col) == kKeep ? old(m, k, col) : c.expect(m, k, col);
                    ASSERT_EQ(t.Cell(m, k, col), want) << c.name << ": month " << m << " slot " << k << " column " << col;
                }
    }
}

TEST(TariffForming, ARowOutOfRangeChangesNothing) {
    // These rows fail in turn on tariff 5, tariff 0, an end of 1440 minutes and a negative start.
    // The valid row {0, 0, 2} comes before each of them and still must not be applied. The check
    // at 534 therefore needs every row validated before any cell is written.
    for (const ZoneRow& bad : {ZoneRow{0, 0, 5}, ZoneRow{0, 0, 0}, ZoneRow{0, 1440, 1}, ZoneRow{-30, 60, 2}}) {
        TariffMonthTable t;
        const std::vector<ZoneRow> rows = {{0, 0, 2}, bad};
        EXPECT_FALSE(FormSchedule(t, rows, {true, true, true, true}, {true}));
        EXPECT_EQ(t, TariffMonthTable{});
    }
}

TEST(TariffForming, ZoneTextsAsTheMonthViewListsThem) {
    struct Case {
        const char* text;
        bool ok;
        ZoneRow row;
    } cases[] = {
        {"T2 23:00 - 07:00", true, {23 * 60, 7 * 60, 2}},
        {"Т2 23:00-07:00", true, {23 * 60, 7 * 60, 2}},  // the Cyrillic letter, no blanks
        {"T1 07:00 - 00:00", true, {7 * 60, 0, 1}},     // up to midnight
        {"T3 00:00 - 00:00", true, {0, 0, 3}},           // the whole day
        {"t4 7:15-8:15", true, {7 * 60 + 15, 8 * 60 + 15, 4}},
        {" T1 00:00 - 00:30 ", true, {0, 30, 1}},
        {"T5 00:00 - 01:00", false, {}},
        {"T0 00:00 - 01:00", false, {}},
        {"T1 24:00 - 01:00", false, {}},
        {"T1 00:60 - 01:00", false, {}},
        {"T1 00:00", false, {}},
        {"2 23:00 - 07:00", false, {}},
        {"T1 00:00 - 01:00 x", false, {}},
        {"23:00=07:00=2", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        // The row is preset to {1, 2, 3} so that a refused text can be seen to leave it alone.
        // Only StartMinutes is compared.
        ZoneRow row{1, 2, 3};
        EXPECT_EQ(ParseZoneText(c.text, row), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(row.StartMinutes, c.row.StartMinutes) << c.text;
            EXPECT_EQ(row.EndMinutes, c.row.EndMinutes) << c.text;
            EXPECT_EQ(row.Tariff, c.row.Tariff) << c.text;
        } else {
            EXPECT_EQ(row.StartMinutes, 1) << c.text;  // untouched
        }
    }
    // Every line of the month view forms its zone again.
    const TariffMonthTable formed =
        TableOf([](int m, int k, int c) { return m == 3 && c == WorkdayColumn ? (k == 47 ? 4 : k >= 14 ? 1 : 2) : 3; });
    std::vector<ZoneRow> rows;
    for (const std::string& line : ZoneViewLines(formed, 3, WorkdayColumn)) {
        ZoneRow r;
        ASSERT_TRUE(ParseZoneText(line, r)) << line;
        rows.push_back(r);
    }
    // The working days in April start at tariff 1, so the parsed rows must rewrite the slots that
    // differ. The other cells are already 3 as in formed, and only April and the working-day
    // column are ticked, so the two tables match only if nothing else is touched.
    TariffMonthTable again = TableOf([](int m, int, int c) { return m == 3 && c == WorkdayColumn ? 1 : 3; });
    std::array<bool, kTariffMonths> april{};
    april[3] = true;
    ASSERT_TRUE(FormSchedule(again, rows, {false, false, false, true}, april));
    EXPECT_EQ(again, formed);
}

TEST(TariffRecords, OneMonthWithMixedTariffs) {
    // Holidays tariff 4, Sundays 3, Saturdays 2 until noon and 1 after it,
    // working days 1, 2, 3, 4 in turn.
    TariffMonthTable t = TableOf([](int, int k, int c) {
        switch (c) {
            case HolidayColumn: return 4;
            case SundayColumn: return 3;
            case SaturdayColumn: return k < 24 ? 2 : 1;
            default: return k % 4 + 1;
        }
    });
    // Bits 7-6 holiday (3), 5-4 Sunday (2), 3-2 Saturday (1, then 0), 1-0
    // working day (0 to 3): E4..E7 before noon, E0..E3 after.
    Bytes expected;
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0xE4, 0xE5, 0xE6, 0xE7});
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0xE0, 0xE1, 0xE2, 0xE3});
    expected.insert(expected.end(), {0xC8, 0xBA});  // CRC-16/XMODEM 0xBAC8, low byte first
    // Every month of t is the same, so month 4 is just one choice. The decode step puts the record
    // into month 7 to show that months are not tied to their position in the record.
    const TariffMonthRecord r = EncodeTariffMonth(t.Months[4]);
    EXPECT_EQ(Bytes(r.begin(), r.end()), expected);

    TariffMonthTable back;
    DecodeTariffMonth(expected.data(), back.Months[7]);
    EXPECT_EQ(back.Months[7], t.Months[4]);
    // Decoding writes only the given month. Month 6 keeps the default of all 1.
    EXPECT_EQ(back.Months[6], TariffMonthTable{}.Months[6]);
}

TEST(HolidayRecords, DatesAndTheirChecks) {
    struct Case {
        const char* text;
        Bytes record;  // empty: refused
    } cases[] = {
        {"01.05", {0xA1, 0x00, 0x4F, 0x2E}},  // 1 | 5 << 5, check 0x2E4F
        {"1.5", {0xA1, 0x00, 0x4F, 0x2E}},
        {" 08.03", {0x68, 0x00, 0x83, 0x82}},
        {"31.12", {0x9F, 0x01, 0xF4, 0x18}},
        {"29.02", {0x5D, 0x00, 0xE3, 0x78}},  // the year 2000 has it
        {"31.04", {}},
        {"00.01", {}},
        {"01.13", {}},
        {"", {}},
        {"01-05", {}},
        {"01.05.2000", {}},
    };
    for (const auto& c : cases) {
        HolidayRecord r{};
        const bool ok = EncodeHoliday(c.text, r);
        EXPECT_EQ(ok, !c.record.empty()) << c.text;
        if (ok) {
            EXPECT_EQ(Bytes(r.begin(), r.end()), c.record) << c.text;
        }
    }
    const HolidayRecord empty = EmptyHoliday();
    EXPECT_EQ(Bytes(empty.begin(), empty.end()), (Bytes{0, 0, 0, 0}));
    // Decoding takes the day from bits 0-4 and the month from the bits above them. For example,
    // 0x12A1 >> 5 is 149 and 149 & 15 is 5, so the higher bits drop out of the text. Month 13 is
    // listed without a check, and the word 0 gives an empty text that the holiday read skips.
    EXPECT_EQ(DecodeHoliday(0x00A1), "01.05");
    EXPECT_EQ(DecodeHoliday(0x12A1), "01.05");  // year bits are not shown
    EXPECT_EQ(DecodeHoliday(0x01BF), "31.13");  // no day: listed raw
    EXPECT_EQ(DecodeHoliday(0), "");
}

// ---- against the emulated meter ----

namespace {

struct TariffSim : MeterSim {
    RecordingHooks hooks;
    OperationContext ctx{conn, hooks, common::Formats()};

    // (structure, index) of every read of a numbered structure (sent in clear).
    std::vector<std::pair<int, int>> StructReads() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : emu->requests())
            if (r.size() > 13 && r[0] == 0x7E && r[9] == 3 && r[10] == 0x14) out.emplace_back(r[11], r[12] | (r[13] << 8));
        return out;
    }
    // Counts the request types equal to 4. The tests compare this count with one per month or per
    // holiday slot written.
    int Writes() const {
        int n = 0;
        for (int type : Types()) n += type == 4;
        return n;
    }
    // Runs the operation inside WithAccess with default access values. The meter refuses writes
    // made without it, as WritesRefusedByTheMeterStopAtTheFirstChunk shows.
    bool Written(const MeterOperation& op) { return WithAccess(ctx, AccessValues{}, op); }
    // Only the first two bytes of the slot's record are written. Its remaining bytes stay as the
    // meter model had them.
    void SetHolidayWord(int slot, std::uint16_t word) {
        emu->withMeter([&](sim34::MeterModel& m) {
            auto& rec = m.state().holidays[static_cast<std::size_t>(slot)];
            meter34::PutU16LE(rec.data(), word);
        });
    }
    void ShortReply() {
        sim34::Faults f = emu->faults();
        f.shortReply = 1;
        emu->setFaults(f);
    }
};

// Lists "text i из total" for each i from 'from' to 'to', both included. This matches one progress
// step per month or slot.
Texts Counted(const std::string& text, int from, int to, int total) {
    Texts out;
    for (int i = from; i <= to; ++i) out.push_back(text + std::to_string(i) + " из " + std::to_string(total));
    return out;
}

}  // namespace

TEST_F(TariffSim, ScheduleReadMonthByMonth) {
    TariffMonthTable t;
    ASSERT_TRUE(ReadTariffSchedule(ctx, t)) << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Тарифное расписание прочитано");
    std::vector<std::pair<int, int>> reads;
    for (int m = 0; m < 12; ++m) reads.emplace_back(9, m);
    // One read of structure 9 for each month index 0..11, in order, with one step and one event
    // per month.
    EXPECT_EQ(StructReads(), reads);
    EXPECT_EQ(hooks.steps, Counted("Чтение области тарифов за месяц: ", 1, 12, 12));
    EXPECT_EQ(hooks.events, 12);
    // The emulated meter's schedule: night 2, peaks 1 (the evening one an
    // hour later in summer), 3 between; Sundays on the night tariff.
    EXPECT_EQ(DayTypeZones(t, 0, WorkdayColumn), (Texts{"23:00=07:00=2", "07:00=08:00=3", "08:00=11:00=1",
                                                        "11:00=17:00=3", "17:00=21:00=1", "21:00=23:00=3"}));
    // In July (index 6) the evening peak moves an hour later, so it is the fifth working-day zone.
    EXPECT_EQ(DayTypeZones(t, 6, WorkdayColumn)[4], "18:00=22:00=1");
    EXPECT_EQ(DayTypeZones(t, 6, SaturdayColumn), (Texts{"23:00=07:00=2", "07:00=23:00=3"}));
    EXPECT_EQ(DayTypeZones(t, 6, SundayColumn), (Texts{"00:00=00:00=2"}));
}

TEST_F(TariffSim, ScheduleWrittenAndReadBack) {
    TariffMonthTable t;
    const std::vector<ZoneRow> rows = {{7 * 60, 23 * 60, 1}, {23 * 60, 7 * 60, 2}};
    ASSERT_TRUE(FormSchedule(t, rows, {false, false, true, true}, {true, true, true, true, true, true, true, true,
                                                                    true, true, true, true}));
    ASSERT_TRUE(Written([&](OperationContext& c) { return WriteTariffSchedule(c, t); })) << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Тарифное расписание записано");
    // One write per month, all inside the access session that Written opens.
    EXPECT_EQ(Writes(), 12);
    EXPECT_EQ(hooks.steps, Counted("Запись области тарифов за месяц: ", 1, 12, 12));
    emu->withMeter([](sim34::MeterModel& m) {
        // Slot 0: Saturday and working day 2, holiday and Sunday 1.
        EXPECT_EQ(m.state().tariffs[3][0], 0x05);
        EXPECT_EQ(m.state().tariffs[3][14], 0x00);
    });
    TariffMonthTable back = TableOf([](int, int, int) { return 4; });
    ASSERT_TRUE(ReadTariffSchedule(ctx, back));
    EXPECT_EQ(back, t);
    EXPECT_EQ(DayTypeZones(back, 11, WorkdayColumn), (Texts{"23:00=07:00=2", "07:00=23:00=1"}));
}

TEST_F(TariffSim, AFailedMonthStopsTheScheduleAndKeepsWhatWasRead) {
    TariffMonthTable t;
    hooks.onEvent = [this](int events) {
        // As the expectations show, the fifth event comes after the fifth month (index 4) has been
        // read. The sixth read gets no reply: it is counted among the six reads but lists no step,
        // and month 5 keeps its default.
        if (events == 5) emu->setSilence(1);
    };
    EXPECT_FALSE(ReadTariffSchedule(ctx, t));
    EXPECT_EQ(ctx.StatusText, "Ошибка чтения тарифного расписания: Устройство не ответило на запрос");
    EXPECT_EQ(StructReads().size(), 6u);
    EXPECT_EQ(hooks.steps.back(), "Чтение области тарифов за месяц: 5 из 12");
    EXPECT_EQ(DayTypeZones(t, 4, WorkdayColumn).front(), "23:00=07:00=2");  // read
    EXPECT_EQ(t.Months[5], TariffMonthTable{}.Months[5]);                      // not read
}

TEST_F(TariffSim, RepliesShorterThanTheRecordFail) {
    TariffMonthTable t;
    ShortReply();
    EXPECT_FALSE(ReadTariffSchedule(ctx, t));
    EXPECT_EQ(ctx.StatusText, "Ошибка чтения тарифного расписания: неверная длина ответа (49 байт вместо 50)");
    // The first month already fails on length, so the table is left as the default.
    EXPECT_EQ(t, TariffMonthTable{});
    std::vector<std::string> holidays = {"01.01"};
    ShortReply();
    EXPECT_FALSE(ReadHolidays(ctx, holidays));
    EXPECT_EQ(ctx.StatusText, "Ошибка чтения праздников: неверная длина ответа (3 байт вместо 4)");
}

TEST_F(TariffSim, HolidaysReadSkipEmptySlots) {
    for (int slot = 0; slot < kHolidaySlots; ++slot) SetHolidayWord(slot, 0);
    SetHolidayWord(0, 0x00A1);
    SetHolidayWord(2, 0x01BF);  // month 13
    // The preset entries must be replaced rather than added to. Slots with the word 0 are skipped,
    // so only slots 0 and 2 show.
    std::vector<std::string> holidays = {"07.01", "08.03"};
    ASSERT_TRUE(ReadHolidays(ctx, holidays));
    EXPECT_EQ(ctx.StatusText, "Праздники прочитаны");
    EXPECT_EQ(holidays, (Texts{"01.05", "31.13"}));
    // All 30 slots are read (indexes 0..29 of structure 16), even though most of them are empty.
    EXPECT_EQ(StructReads().size(), 30u);
    EXPECT_EQ(StructReads().back(), std::make_pair(16, 29));
    EXPECT_EQ(hooks.steps, Counted("Чтение области праздников: ", 1, 30, 30));
}

TEST_F(TariffSim, HolidaysWrittenIntoAllThirtySlots) {
    const std::vector<std::string> three = {"01.05", "8.03", "31.12"};
    // "8.03" is accepted without its leading zero, and reading it back gives "08.03".
    ASSERT_TRUE(Written([&](OperationContext& c) { return WriteHolidays(c, three); })) << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Праздники записаны");
    EXPECT_EQ(Writes(), 30);
    EXPECT_EQ(hooks.steps, Counted("Запись области праздников: ", 1, 30, 30));
    emu->withMeter([](sim34::MeterModel& m) {
        const auto& h = m.state().holidays;
        EXPECT_EQ(Bytes(h[0].begin(), h[0].end()), (Bytes{0xA1, 0x00, 0x4F, 0x2E}));
        EXPECT_EQ(Bytes(h[1].begin(), h[1].end()), (Bytes{0x68, 0x00, 0x83, 0x82}));
        EXPECT_EQ(Bytes(h[2].begin(), h[2].end()), (Bytes{0x9F, 0x01, 0xF4, 0x18}));
        for (int slot = 3; slot < 30; ++slot)  // the emulated meter had eight: cleared
            EXPECT_EQ(Bytes(h[slot].begin(), h[slot].end()), (Bytes{0, 0, 0, 0})) << slot;
    });
    std::vector<std::string> back;
    ASSERT_TRUE(ReadHolidays(ctx, back));
    EXPECT_EQ(back, (Texts{"01.05", "08.03", "31.12"}));
}

TEST_F(TariffSim, HolidaysBeyondThirtyAreDroppedAndSaidSo) {
    std::vector<std::string> list;
    // 32 entries: "1.01" to "30.01", then "01.02" and a text that is no date. Only the first 30
    // are sent, and the status tells how many were given.
    for (int i = 1; i <= 30; ++i) list.push_back(std::to_string(i) + ".01");
    list.push_back("01.02");
    list.push_back("not a date");  // never sent, so never looked at
    ASSERT_TRUE(Written([&](OperationContext& c) { return WriteHolidays(c, list); })) << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Праздники записаны (в счетчик записаны первые 30 из 32)");
    EXPECT_EQ(Writes(), 30);
    // The last slot holds the thirtieth entry: 30 | 1 << 5.
    emu->withMeter([](sim34::MeterModel& m) { EXPECT_EQ(meter34::GetU16LE(m.state().holidays[29].data()), 30 | 1 << 5); });
}

TEST_F(TariffSim, AHolidayThatIsNoDateSendsNothing) {
    const std::vector<std::string> list = {"01.05", "31.04"};
    // The whole list is checked before the first request. A bad date stops the write with no
    // exchange and no step, and its text is quoted in the status.
    EXPECT_FALSE(WriteHolidays(ctx, list));
    EXPECT_EQ(ctx.StatusText, "Ошибка записи праздников: неверная дата «31.04»");
    EXPECT_TRUE(emu->requests().empty());
    EXPECT_TRUE(hooks.steps.empty());
}

TEST_F(TariffSim, WritesRefusedByTheMeterStopAtTheFirstChunk) {
    TariffMonthTable t;
    // Without access the meter refuses every write.
    EXPECT_FALSE(WriteTariffSchedule(ctx, t));
    EXPECT_TRUE(ctx.StatusText.starts_with("Ошибка записи тарифного расписания: ")) << ctx.StatusText;
    EXPECT_FALSE(WriteHolidays(ctx, {"01.05"}));
    EXPECT_TRUE(ctx.StatusText.starts_with("Ошибка записи праздников: ")) << ctx.StatusText;
    // Each call sends one write, is refused and stops there, so both calls together make two write
    // requests and list no progress step.
    EXPECT_EQ(Writes(), 2);
    EXPECT_TRUE(hooks.steps.empty());
}

// ---- rows 2 and 3 of the parameter jobs ----

namespace {

struct TariffJobSim : TariffSim {
    TariffMonthTable table;
    std::vector<std::string> holidays = {"23.02"};

    // Binds the table and the holiday list to their read and write functions at their rows. In the
    // six flags of the jobs, index 2 selects the schedule and index 3 the holidays.
    ParameterBlocks Blocks() {
        ParameterBlocks b;
        b[TariffScheduleRow] = BlockOver(table, ReadTariffSchedule, WriteTariffSchedule);
        b[HolidaysRow] = BlockOver(holidays, ReadHolidays, WriteHolidays);
        return b;
    }
};

Texts Concat(std::initializer_list<Texts> parts) {
    Texts out;
    for (const Texts& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST_F(TariffJobSim, ReadAndWriteJobsWithRowsTwoAndThree) {
    ASSERT_TRUE(ReadParametersJob(ctx, Blocks(), {false, false, true, true, false, false}));
    EXPECT_EQ(ctx.StatusText, "Чтение параметров выполнено");
    // Each row's own steps are framed by the job's "…" step before them and its "Прочитали …" step
    // after them.
    EXPECT_EQ(hooks.steps, Concat({{"Чтение области тарифного расписания..."},
                                   Counted("Чтение области тарифов за месяц: ", 1, 12, 12),
                                   {"Прочитали область тарифного расписания", "Чтение области праздников..."},
                                   Counted("Чтение области праздников: ", 1, 30, 30),
                                   {"Прочитали область праздников"}}));
    EXPECT_EQ(holidays.size(), 8u);  // the emulated meter's eight
    EXPECT_EQ(holidays.front(), "01.01");

    // The log and the steps are cleared so that the counts below cover only the write job.
    emu->clearLog();
    hooks.steps.clear();
    // Tariff 4 is stored as 3 in the working-day bits 1-0 of that month's slot 0, as checked at
    // 860.
    table.Cell(2, 0, WorkdayColumn) = 4;
    holidays = {"09.05"};
    ASSERT_TRUE(WriteParametersJob(ctx, {}, Blocks(), {false, false, true, true, false, false}));
    EXPECT_EQ(ctx.StatusText, "Запись параметров выполнена");
    EXPECT_EQ(Writes(), 12 + 30);
    // The writes are framed by request types 1 first and 2 last, and the model's session is closed
    // by the end.
    EXPECT_EQ(Types().front(), 1);
    EXPECT_EQ(Types().back(), 2);
    EXPECT_EQ(hooks.steps.front(), "Запись области тарифного расписания...");
    EXPECT_EQ(hooks.steps.back(), "Записали область праздников");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().tariffs[2][0] & 0x03, 3);
        EXPECT_EQ(meter34::GetU16LE(m.state().holidays[0].data()), 9 | 5 << 5);
        // The single holiday goes to slot 0, and slot 1 comes back cleared, where the model had a
        // date before.
        EXPECT_EQ(meter34::GetU16LE(m.state().holidays[1].data()), 0);
        EXPECT_FALSE(m.sessionOpen());
    });
}

TEST_F(TariffJobSim, ACancelDuringTheScheduleLetsItFinishAndEndsTheJobBeforeTheHolidays) {
    // "Отмена" pressed while the third month is being exchanged: the
    // schedule does not look, the job does before row 3.
    hooks.onEvent = [this](int) {
        // The cancel is set while the third month's step is the latest one. The schedule read
        // still does all 12 months, and the job checks before the holiday row.
        if (hooks.steps.back() == "Чтение области тарифов за месяц: 3 из 12") hooks.cancel = true;
    };
    EXPECT_FALSE(ReadParametersJob(ctx, Blocks(), {true, true, true, true, true, true}));
    EXPECT_TRUE(hooks.cancel);
    // The status is still the last finished block's. The job's result of false is the only sign of
    // the cancel here.
    EXPECT_EQ(ctx.StatusText, "Тарифное расписание прочитано");  // the runner says "Отменено пользователем!"
    EXPECT_EQ(hooks.steps.back(), "Прочитали область тарифного расписания");
    int schedule = 0, holidayReads = 0;
    // Tallies the reads by structure number. Structure 9 counts as the schedule and any other
    // structure counts as a holiday read.
    for (const auto& [number, index] : StructReads()) (number == 9 ? schedule : holidayReads) += 1;
    EXPECT_EQ(schedule, 12);
    EXPECT_EQ(holidayReads, 0);
    EXPECT_EQ(holidays, (Texts{"23.02"}));
    EXPECT_EQ(DayTypeZones(table, 11, SundayColumn), (Texts{"00:00=00:00=2"}));  // read to the end
}
