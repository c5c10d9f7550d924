// Energy readings and the load profile: which days, months and years are
// asked for, the row labels, "Н/Д" and the sum, interval time stamps, the
// interval code of older meters, stored values without data or with bit 15,
// blocks without data, bad blocks, failures and cancel, with the meter's
// replies written out byte by byte; and both reads against the emulated meter.
#include <gtest/gtest.h>

#include "manager/core/Readings.h"
#include "tests/manager/core/StatisticsFixtures.h"

using namespace manager::core;
using stats_test::Bytes;
using stats_test::Rows;
using stats_test::RowsOf;

namespace {

common::DateTime Day(int y, int m, int d) { return *common::DateTime::make(y, m, d); }

ReadingValues Range(int kind, int type, int slice, common::DateTime from, common::DateTime to) {
    ReadingValues v;
    v.EnergyTypeRadioGroup = kind;
    v.StatEnergyTypeComboBox = type;
    v.StatSrezTypeComboBox = slice;
    v.StatDateTimePicker = from;
    v.StatDateTimePicker2 = to;
    return v;
}

struct ReadingsWire : stats_test::WireMeter {
    // The packed days of the requests of one command, in order.
    std::vector<int> Days(std::uint8_t command) const {
        std::vector<int> out;
        for (const auto& c : commands)
            if (c[0] == command) out.push_back(c[1] | (c[2] << 8));
        return out;
    }
    // The block indexes of the load-profile requests, in order.
    std::vector<int> Blocks() const {
        std::vector<int> out;
        for (const auto& c : commands)
            if (c[0] == 0x0A) out.push_back(c[4]);
        return out;
    }
};

// A load-profile reply: count, block, interval code, the values low byte first.
Bytes ProfileReply(std::uint8_t block, std::uint8_t code, const std::vector<std::uint16_t>& values) {
    Bytes r = {0x00, 0x0A, static_cast<std::uint8_t>(values.size()), block, code};
    for (std::uint16_t v : values) frames34::Put16(r, v);
    return r;
}

std::vector<std::uint16_t> Ramp(int n, int from = 1) {
    std::vector<std::uint16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint16_t>(from + i));
    return v;
}

// An energy reply of the value.
Bytes EnergyReply(std::uint32_t v) {
    return {0x00, 0x0C, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

// ---- energy readings ----

TEST_F(ReadingsWire, SlicesStepTheirDatesAndLabelTheirRows) {
    // Value: tariff t gives 1000 * (t + 1) + the packed day's low byte.
    answer = [](const Bytes& c) { return EnergyReply(1000u * (c[4] + 1) + c[1]); };
    const common::DateTime now = *common::DateTime::make(2024, 3, 5, 14, 7, 8);
    struct Case {
        int slice;
        common::DateTime from, to;
        std::vector<int> days;  // packed by hand: day | month << 5 | (year - 2000) << 9
        std::vector<std::string> labels;
    } cases[] = {
        // "Накопительно": the current moment, one row whatever the range.
        {0, Day(2024, 1, 1), Day(2024, 2, 1), {0x3065}, {"05.03.2024 14:07:08"}},
        {1, Day(2024, 3, 5), Day(2024, 3, 6), {0x3065, 0x3066}, {"05.03.2024", "06.03.2024"}},
        // The last date before the first still reads the first day.
        {1, Day(2024, 3, 10), Day(2024, 3, 5), {0x306A}, {"10.03.2024"}},
        {2, Day(2025, 1, 31), Day(2025, 3, 15), {0x3221, 0x3241, 0x3261}, {"01.01.2025", "01.02.2025", "01.03.2025"}},
        {2, Day(2024, 12, 9), Day(2025, 1, 1), {0x3181, 0x3221}, {"01.12.2024", "01.01.2025"}},
        {3, Day(2023, 6, 1), Day(2024, 1, 1), {0x2E21, 0x3021}, {"01.01.2023", "01.01.2024"}},
        {4, Day(2024, 2, 28), Day(2024, 3, 1), {0x305C, 0x305D, 0x3061}, {"За 28.02.2024", "За 29.02.2024", "За 01.03.2024"}},
        {5, Day(2024, 11, 30), Day(2025, 1, 1), {0x3161, 0x3181, 0x3221}, {"За Ноябрь 2024г.", "За Декабрь 2024г.", "За Январь 2025г."}},
        {6, Day(2024, 7, 7), Day(2024, 1, 1), {0x3021}, {"За 2024г."}},
    };
    for (const auto& c : cases) {
        commands.clear();
        auto ctx = Context();
        ASSERT_TRUE(ReadEnergies(ctx, table, Range(1, 12, c.slice, c.from, c.to), now)) << ctx.StatusText;
        EXPECT_EQ(ctx.StatusText, "Выполнено");
        std::vector<int> days;
        for (int d : c.days)
            for (int t = 0; t < 4; ++t) days.push_back(d);
        EXPECT_EQ(Days(0x0C), days) << c.slice;
        ASSERT_EQ(table.RowCount(), static_cast<int>(c.labels.size()) + 1) << c.slice;
        for (std::size_t r = 0; r < c.labels.size(); ++r) {
            const int low = c.days[r] & 0xFF;
            const std::vector<std::string> row = {c.labels[r], std::to_string(1000 + low), std::to_string(2000 + low),
                                                  std::to_string(3000 + low), std::to_string(4000 + low),
                                                  std::to_string(10000 + 4 * low)};
            EXPECT_EQ(RowsOf(table)[r + 1], row) << c.slice;
        }
    }
    // Each request: command, packed day, energy type, tariff, slice.
    EXPECT_EQ(commands.back(), (Bytes{0x0C, 0x21, 0x30, 12, 3, 6}));
    EXPECT_EQ(RowsOf(table)[0], (std::vector<std::string>{"Дата и время", "Т1", "Т2", "Т3", "Т4", "Суммарно"}));
}

TEST_F(ReadingsWire, NoDataIsNotAnErrorAndOtherFailuresEndTheRead) {
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> answer;
        bool ok;
        Rows rows;
        const char* status;
        std::size_t requests;
    } cases[] = {
        {"tariff 3 without data",
         [](const Bytes& c) { return c[4] == 2 ? Bytes{0x0F} : EnergyReply(4000000000u); },
         true,
         {{"05.03.2024", "4000000000", "4000000000", "Н/Д", "4000000000", "12000000000"},
          {"06.03.2024", "4000000000", "4000000000", "Н/Д", "4000000000", "12000000000"},
          {"07.03.2024", "4000000000", "4000000000", "Н/Д", "4000000000", "12000000000"}},
         "Выполнено",
         12},
        // Tariff 2 of the second day fails: the tariffs after it are not asked.
        {"a refusal",
         [](const Bytes& c) { return c[1] == 0x66 && c[4] == 1 ? Bytes{0x09} : EnergyReply(7); },
         false,
         {{"05.03.2024", "7", "7", "7", "7", "28"}, {"06.03.2024", "7", "", "", "", "7"}},
         "Ошибка: Неверные параметры",
         6},
    };
    for (const auto& c : cases) {
        commands.clear();
        answer = c.answer;
        auto ctx = Context();
        EXPECT_EQ(ReadEnergies(ctx, table, Range(1, 0, 1, Day(2024, 3, 5), Day(2024, 3, 7))), c.ok) << c.name;
        EXPECT_EQ(ctx.StatusText, c.status) << c.name;
        Rows rows = RowsOf(table);
        rows.erase(rows.begin());
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(commands.size(), c.requests) << c.name;
    }
}

TEST_F(ReadingsWire, EnergiesStopForCancelBetweenRows) {
    answer = [](const Bytes&) { return EnergyReply(1); };
    hooks.cancelFrom = 8;  // after the two rows' values
    auto ctx = Context();
    EXPECT_TRUE(ReadEnergies(ctx, table, Range(1, 0, 1, Day(2024, 3, 1), Day(2024, 3, 31))));
    EXPECT_EQ(ctx.StatusText, "Прервано пользователем");
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(commands.size(), 8u);
}

// ---- load profile ----

TEST_F(ReadingsWire, HalfHourProfileGivesRowsAtTheEndOfEachInterval) {
    // Version 100 and later send the interval code as it is (6: 30 minutes);
    // older meters send 0 for half an hour.
    struct Case {
        std::uint16_t version;
        std::uint8_t code;
    } cases[] = {{100, 6}, {4, 0}};
    for (const auto& c : cases) {
        version = c.version;
        commands.clear();
        answer = [&](const Bytes& cmd) { return ProfileReply(cmd[4], c.code, Ramp(48, cmd[1])); };
        auto ctx = Context();
        ASSERT_TRUE(ReadLoadProfile(ctx, table, Range(0, 12, 0, Day(2024, 3, 5), Day(2024, 3, 6)))) << ctx.StatusText;
        EXPECT_EQ(ctx.StatusText, "Выполнено");
        // Block 0 first for the day's shape, then again as the first block.
        EXPECT_EQ(Days(0x0A), (std::vector<int>{0x3065, 0x3065, 0x3066, 0x3066})) << c.version;
        EXPECT_EQ(Blocks(), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(commands.front(), (Bytes{0x0A, 0x65, 0x30, 12, 0}));
        const Rows rows = RowsOf(table);
        ASSERT_EQ(rows.size(), 97u) << c.version;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Дата и время", "Значение (Вт/ч)"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"05.03.2024 0:30:00", "101"}));
        EXPECT_EQ(rows[2][0], "05.03.2024 1:00:00");
        EXPECT_EQ(rows[48], (std::vector<std::string>{"06.03.2024", "148"}));
        EXPECT_EQ(rows[49], (std::vector<std::string>{"06.03.2024 0:30:00", "102"}));
        EXPECT_EQ(rows[96][0], "07.03.2024");
        EXPECT_EQ(table.Moment(96), Day(2024, 3, 7));
    }
}

TEST_F(ReadingsWire, StoredValuesWithoutDataAndWithBit15) {
    version = 100;
    answer = [](const Bytes& cmd) {
        std::vector<std::uint16_t> v(24, 10);
        v[0] = 0xFFFF;  // nothing stored
        v[1] = 0x8005;  // bit 15: not shown
        v[2] = 0x7FFF;
        v[3] = 0xFFFE;
        return ProfileReply(cmd[4], 7, v);
    };
    auto ctx = Context();
    ASSERT_TRUE(ReadLoadProfile(ctx, table, Range(0, 0, 0, Day(2024, 3, 5), Day(2024, 3, 5)))) << ctx.StatusText;
    const Rows rows = RowsOf(table);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"05.03.2024 1:00:00", "Нет данных"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"05.03.2024 2:00:00", "5"}));
    EXPECT_EQ(rows[3][1], "32767");
    EXPECT_EQ(rows[4][1], "32766");
    EXPECT_EQ(rows[24], (std::vector<std::string>{"06.03.2024", "10"}));
}

TEST_F(ReadingsWire, ABlockWithoutDataKeepsTheTimesOfTheLaterBlocks) {
    version = 100;
    // Ten minutes, 48 values a block: three blocks a day; block 1 has nothing.
    answer = [](const Bytes& cmd) { return cmd[4] == 1 ? Bytes{0x0F} : ProfileReply(cmd[4], 4, Ramp(48)); };
    auto ctx = Context();
    ASSERT_TRUE(ReadLoadProfile(ctx, table, Range(0, 0, 0, Day(2024, 3, 5), Day(2024, 3, 5)))) << ctx.StatusText;
    EXPECT_EQ(Blocks(), (std::vector<int>{0, 0, 1, 2}));
    const Rows rows = RowsOf(table);
    ASSERT_EQ(rows.size(), 97u);
    EXPECT_EQ(rows[48][0], "05.03.2024 8:00:00");
    // Block 2 covers 16:00 to midnight: its first interval ends at 16:10.
    EXPECT_EQ(rows[49], (std::vector<std::string>{"05.03.2024 16:10:00", "1"}));
    EXPECT_EQ(rows[96][0], "06.03.2024");
}

TEST_F(ReadingsWire, DaysWithoutDataBadBlocksAndFailures) {
    struct Case {
        const char* name;
        std::uint16_t version;
        std::function<Bytes(const Bytes&)> answer;  // for the second day; the first has 24 hourly values
        bool ok;
        const char* status;
        int rows;
    } cases[] = {
        {"no data", 100, [](const Bytes&) { return Bytes{0x0F}; }, true, "Выполнено", 24 + 24},
        {"no records", 100, [](const Bytes& c) { return ProfileReply(c[4], 7, {}); }, false,
         "Ошибка: неверный блок графика нагрузки (записей 0, код периода 7)", 24},
        {"unknown code", 100, [](const Bytes& c) { return ProfileReply(c[4], 8, Ramp(24)); }, false,
         "Ошибка: неверный блок графика нагрузки (записей 24, код периода 8)", 24},
        // An older meter's 2 becomes 8 after the adjustment.
        {"older meter's code", 4, [](const Bytes& c) { return ProfileReply(c[4], 2, Ramp(24)); }, false,
         "Ошибка: неверный блок графика нагрузки (записей 24, код периода 8)", 24},
        {"refusal", 100, [](const Bytes&) { return Bytes{0x09}; }, false, "Ошибка: Неверные параметры", 24},
    };
    for (const auto& c : cases) {
        version = c.version;
        const std::uint8_t hourly = c.version < 100 ? 1 : 7;
        answer = [&](const Bytes& cmd) {
            return cmd[1] == 0x66 ? c.answer(cmd) : ProfileReply(cmd[4], hourly, Ramp(24));
        };
        auto ctx = Context();
        EXPECT_EQ(ReadLoadProfile(ctx, table, Range(0, 0, 0, Day(2024, 3, 5), Day(2024, 3, 7))), c.ok) << c.name;
        EXPECT_EQ(ctx.StatusText, c.status) << c.name;
        // Rows already written stay.
        EXPECT_EQ(table.RowCount(), c.rows + 1) << c.name;
        EXPECT_EQ(table.Cell(0, 24), "06.03.2024") << c.name;
    }
}

TEST_F(ReadingsWire, ADayOfMoreBlocksThanARequestAddressesIsRefused) {
    // The block index travels in one byte: 256 blocks a day at most.
    version = 100;
    struct Case {
        std::uint8_t code;  // interval code of block 0
        int values;         // values per block
        int blocks;         // blocks of the day: 0 when refused
    } cases[] = {
        {0, 1, 0},    // 1 minute, one value a block: 1440 blocks
        {0, 5, 0},    // 288 blocks
        {3, 1, 0},    // 5 minutes: 288 blocks
        {0, 6, 240},  // 1 minute in blocks of 6
        {2, 2, 240},  // 3 minutes in blocks of 2
    };
    for (const auto& c : cases) {
        commands.clear();
        // The first day is an hourly profile, the second the case's.
        answer = [&](const Bytes& cmd) {
            return cmd[1] == 0x65 ? ProfileReply(cmd[4], 7, Ramp(24)) : ProfileReply(cmd[4], c.code, Ramp(c.values));
        };
        auto ctx = Context();
        const bool ok = ReadLoadProfile(ctx, table, Range(0, 0, 0, Day(2024, 3, 5), Day(2024, 3, 6)));
        std::vector<int> blocks;
        for (const auto& cmd : commands)
            if (cmd[0] == 0x0A && cmd[1] == 0x66) blocks.push_back(cmd[4]);
        if (c.blocks == 0) {
            EXPECT_FALSE(ok) << int(c.code) << "/" << c.values;
            const int n = (1440 / std::vector<int>{1, 2, 3, 5}[c.code]) / c.values;
            EXPECT_EQ(ctx.StatusText, "Ошибка: неверные данные профиля за 06.03.2024 (записей в блоке " +
                                          std::to_string(c.values) + ", код периода " + std::to_string(c.code) +
                                          ": " + std::to_string(n) + " блоков в сутках, больше 256)");
            // Only block 0 of that day was asked for; the first day's rows stay.
            EXPECT_EQ(blocks, std::vector<int>{0});
            EXPECT_EQ(table.RowCount(), 25);
            continue;
        }
        ASSERT_TRUE(ok) << ctx.StatusText;
        ASSERT_EQ(static_cast<int>(blocks.size()), 1 + c.blocks);
        EXPECT_EQ(blocks.back(), c.blocks - 1);
        ASSERT_EQ(table.RowCount(), 1 + 24 + c.blocks * c.values);
        EXPECT_EQ(table.Moment(table.RowCount() - 1), Day(2024, 3, 7));
    }
}

TEST_F(ReadingsWire, ProfileStopsForCancelBetweenDays) {
    version = 100;
    answer = [](const Bytes& cmd) { return ProfileReply(cmd[4], 7, Ramp(24)); };
    hooks.cancelFrom = 30;  // during the second day: noticed before the third
    auto ctx = Context();
    EXPECT_TRUE(ReadLoadProfile(ctx, table, Range(0, 0, 0, Day(2024, 3, 5), Day(2024, 3, 9))));
    EXPECT_EQ(ctx.StatusText, "Прервано пользователем");
    EXPECT_EQ(table.RowCount(), 49);
    EXPECT_EQ(Days(0x0A), (std::vector<int>{0x3065, 0x3065, 0x3066, 0x3066}));
}

// ---- against the emulated meter ----

using ReadingsSim = stats_test::SimMeter;

TEST_F(ReadingsSim, OneMinuteProfileInBlocksTooSmallToAddress) {
    Version(100);
    const common::DateTime day = common::DateTime::now().dateOnly().addDays(-2);
    // Period code 0 (1 minute) in bits 5..7 of the additional record's second byte.
    const auto setUp = [&](int values) {
        emu->withMeter([values](sim34::MeterModel& m) {
            m.state().additional[1] = static_cast<std::uint8_t>(m.state().additional[1] & 0x1F);
            m.state().profileBlockValues = values;
        });
        emu->clearLog();
    };
    setUp(1);
    auto ctx = Context();
    EXPECT_FALSE(ReadLoadProfile(ctx, table, Range(0, 12, 0, day, day)));
    EXPECT_EQ(ctx.StatusText, "Ошибка: неверные данные профиля за " + russian.Date(day) +
                                  " (записей в блоке 1, код периода 0: 1440 блоков в сутках, больше 256)");
    EXPECT_EQ(table.RowCount(), 2);  // as the view starts: no rows with wrong times
    int requests = 0;
    for (const auto& c : Commands()) requests += c[0] == 0x0A;
    EXPECT_EQ(requests, 1);

    // Six values a block: 240 blocks, every minute of the day in its place.
    setUp(6);
    ASSERT_TRUE(ReadLoadProfile(ctx, table, Range(0, 12, 0, day, day))) << ctx.StatusText;
    ASSERT_EQ(table.RowCount(), 1441);
    for (int r = 1; r < table.RowCount(); r += 239) EXPECT_EQ(table.Moment(r), day.addSecs(60 * r)) << r;
    EXPECT_EQ(table.Moment(1440), day.addDays(1));
}

TEST_F(ReadingsSim, AWeekOfProfileAndTheMonthsOfAYear) {
    const common::DateTime today = common::DateTime::now().dateOnly();
    auto ctx = Context();
    ASSERT_TRUE(ReadLoadProfile(ctx, table, Range(0, 12, 0, today.addDays(-7), today.addDays(-1)))) << ctx.StatusText;
    ASSERT_EQ(table.RowCount(), 7 * 48 + 1);
    for (int r = 1; r < table.RowCount(); ++r)
        EXPECT_EQ(table.Moment(r), today.addDays(-7).addSecs(30 * 60 * r)) << r;
    EXPECT_EQ(table.Cell(0, 7 * 48), russian.Date(today));

    ASSERT_TRUE(ReadEnergies(ctx, table, Range(1, 12, 5, today.addDays(-40), today))) << ctx.StatusText;
    ASSERT_GE(table.RowCount(), 3);
    // The sum column adds the four tariffs.
    for (int r = 1; r < table.RowCount(); ++r) {
        std::uint64_t sum = 0;
        for (int t = 1; t <= 4; ++t) sum += table.Cell(t, r) == "Н/Д" ? 0 : std::stoull(table.Cell(t, r));
        EXPECT_EQ(table.Cell(5, r), std::to_string(sum)) << r;
    }
}
