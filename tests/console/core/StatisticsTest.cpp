// The statistics views without a window, against the emulator on a
// pseudo-terminal: their lines for records written out by hand, failed
// reads that stop a view, are skipped or are printed and passed, cancel,
// the load profile of both record sizes; and the decoders alone.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/core/Timings.h"
#include "console/core/Session.h"
#include "console/core/Statistics.h"
#include "console/link/RS232Communication.h"
#include "sim/counter5x/Emulator.h"

namespace {

namespace core = console::core;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Settings() uses this as the emulator's profile length. Every check that counts profile lines (8
// + kPoints) or area 11 reads (kPoints) depends on the two agreeing.
constexpr int kPoints = 20;  // the emulator's load profile here

// The lines of a view, and a cancel the test asks for once so many lines are there.
struct Memo : common::OperationHooks {
    Lines lines;
    // One entry per SetProgress call, so tests can check both the number of calls and each (done,
    // total) pair in order.
    std::vector<std::pair<int, int>> progress;  // done, total as reported
    // -1 never cancels. 0 cancels at the first check, before any line is added. n cancels once n
    // lines are there. Run does not reset this field, so each case sets it itself.
    int cancelAt = -1;
    int processed = 0;
    void SetProgress(int done, int total) override { progress.emplace_back(done, total); }
    void AddLine(const std::string& line) override { lines.push_back(line); }
    // The check uses the current line count, so a view that never asks runs to its end whatever
    // cancelAt is, as the counters and maxima cases show.
    bool CancelRequested() override { return cancelAt >= 0 && static_cast<int>(lines.size()) >= cancelAt; }
    // Counts how often the view lets the window run its events; the profile view does this once
    // per point.
    void ProcessEvents() override { ++processed; }
};

sim5x::MeterSettings Settings(int points = kPoints) {
    sim5x::MeterSettings s;
    s.profilePoints = points;
    return s;
}

// Each test gets a fresh emulator with kPoints profile points, a link to its pseudo-terminal and
// an empty Memo. A test that needs other emulator settings builds its own, as StatisticsProfile
// does.
struct Statistics : ::testing::Test {
    sim5x::Emulator meter{Settings()};
    console::TRS232Communication link;
    Memo memo;
    const common::FormatSettings ru = common::FormatSettings::Russian();

    void SetUp() override {
        common::ResetTimings();
        // A short send pause and poll keep the many session runs quick; TearDown restores the
        // default timings afterwards.
        common::timings().consoleSendPauseMs = 2;
        common::timings().consolePollMs = 40;
        meter.setFixedSessionKey(std::array<std::uint8_t, 4>{0, 0, 0, 0});
        // The link opens the slave side of the emulator's pseudo-terminal; if that fails, the
        // port's open error is printed and the test stops.
        ASSERT_TRUE(link.Connect(meter.startPty(), 9600)) << link.SerialPort.OpenError();
    }
    void TearDown() override {
        link.Disconnect();
        meter.stop();
        common::ResetTimings();
    }
    // Runs view in a session of the meter; its result.
    bool Run(const std::function<bool(core::OperationContext&)>& view) {
        // Lines, progress and the meter log are cleared before every run, so each run's checks,
        // Reads() included, see only that run. processed and cancelAt are left as they are.
        memo.lines.clear();
        memo.progress.clear();
        meter.clearLog();
        core::OperationContext ctx(link, memo, ru);
        // The view runs inside WithSession. A refused login is flagged on its own, apart from the
        // view's result, because every later check would be meaningless.
        const auto outcome = core::WithSession(link, 1234567, 1, [&] { return view(ctx); });
        EXPECT_NE(outcome, core::SessionOutcome::AuthorizationFailed);
        // Run is true only for Done, which is the outcome these tests get when the view itself
        // returned true.
        return outcome == core::SessionOutcome::Done;
    }
    bool Run(const char* cliName) {
        // The lookup is by command-line name, and an unknown name fails the test here. The view is
        // then run with default options ({}).
        const core::StatisticsView* view = core::FindStatisticsView(cliName);
        EXPECT_NE(view, nullptr) << cliName;
        return Run([view](core::OperationContext& ctx) { return view->run(ctx, {}); });
    }
    // (area, index) of every area read the meter got (the session key is zero).
    std::vector<std::pair<int, int>> Reads() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& e : meter.log())
            if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes[2] == 6) out.emplace_back(e.bytes[3], e.bytes[4] << 8 | e.bytes[5]);
        return out;
    }
    void Refuse(int area, int index = -1) {
        // The refusal names request code 6, the area, 2 and the index. The cancel case "prepayment
        // after a failed debit" uses the default -1 to make the debit read of area 14 fail.
        // Refusals pile up until setFaults({}) clears them.
        meter.updateFaults([=](sim5x::Faults& f) { f.refusals.push_back({6, area, 2, index}); });
    }
};

// Sets the record with its seal, from its data written out by hand.
void Put(sim5x::Emulator& m, std::uint8_t area, std::uint16_t index, const Bytes& data) {
    // A false return stops the calling test and prints area/index.
    ASSERT_TRUE(m.setRecord(area, index, data)) << int(area) << "/" << index;
}

// Lines of the first n of lines.
Lines First(const Lines& lines, std::size_t n) { return Lines(lines.begin(), lines.begin() + static_cast<long>(std::min(n, lines.size()))); }

}  // namespace

TEST_F(Statistics, EveryViewPrintsItsRecordsWrittenOutByHand) {
    // 30 5D 68 A3: the 32-bit stamp of 29.02.2024 13:05:06 (year 24, month 2,
    // day 29, hour 13, minute 5, seconds 6 / 2).
    struct Case {
        const char* view;
        std::function<void(sim5x::Emulator&)> records;
        Lines first;
        std::size_t count;
        // Each pair expands to indices 0 to n-1 of that area, so {4, 12} means indices 0 to 11 of
        // area 4.
        std::vector<std::pair<int, int>> reads;  // (area, records read in index order), in order
    };
    // Each count is a blank line and a heading per section plus one line per record. Energy prints
    // 12 energy and 12 money lines, from tariff-1 limit-0 to tariff-4 limit-2. Prepay prints 3
    // debit lines, 2 card headings, 8 cards, a load heading and 8 loads. Each of the 13 energy
    // slices prints a "СРЕЗ" line and 12 records. Events prints 5 events.
    const Case cases[] = {
        {"energy",
         [](auto& m) {
             // 00 01 E2 40 is the total, 123456, and 00 00 30 39 the current month, 12345. FF FF
             // FF FF prints as -1, so these fields are signed.
             Put(m, 4, 0, {0x00, 0x01, 0xE2, 0x40, 0x00, 0x00, 0x30, 0x39, 0xFF, 0xFF, 0xFF, 0xFF});
             // This is the money record of tariff 1, limit 0: 0x1F4 = 500, 0x32 = 50, FF FF FF 9C
             // = -100 and FF CE = -50, as memo.lines[16] checks below.
             Put(m, 31, 0, {0x00, 0x00, 0x01, 0xF4, 0x00, 0x32, 0xFF, 0xFF, 0xFF, 0x9C, 0xFF, 0xCE});
         },
         {"", "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ",
          "тариф-1; лимит-0 > Всего: 123456\tза текущий месяц: 12345\tза прошедший месяц: -1"},
         2 + 12 + 2 + 12,
         {{4, 12}, {31, 12}}},
        {"profile", [](auto& m) { Put(m, 10, 0, {0x01, 0x02, 0x00, 0x14, 0xFE, 0x07}); },
         {"", "УКАЗАТЕЛИ", "pointers.LASTnum = 258", "pointers.LASTuk = 20", "pointers.DEFLDAnum = 254",
          "pointers.DEFLDAuk = 7", "", "ГРАФИК НАГРУЗКИ"},
         8 + kPoints,
         {{10, 1}, {11, kPoints}}},
        {"prepay",
         [](auto& m) {
             // FF FF FF 85 = -123 and FF FF = -1 are signed; 00 00 07 D0 = 2000 is the card sum.
             // The bytes KZT print as written, and the last byte is the flag, 1.
             Put(m, 14, 0, {0xFF, 0xFF, 0xFF, 0x85, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0xD0, 'K', 'Z', 'T', 0x01});
             // No end of service life: an empty date.
             Put(m, 17, 0, {0x00, 0x07, 0xA1, 0x20, 0x30, 0x5D, 0x68, 0xA3, 0, 0, 0, 0, 0x00, 0x12, 0xD6, 0x87, 53, 2});
         },
         {"", "ДЕБЕТ", "Текущий дебет: -123\tостаток: -1\tсумма загрузки из карточки: 2000\tВалюта: KZT\tПризнак: 1", "",
          "ДАННЫЕ О КАРТАХ ЗАГРУЗКИ",
          "Карта №: 500000\tдата инициализации: 29.02.2024 13:05:06\t срок службы: \tСчетчик №: 1234567\tВерсия: 53\tЭмитент: 2"},
         3 + 2 + 8 + 1 + 8,
         {{14, 1}, {17, 8}, {18, 8}}},
        {"events",
         [](auto& m) { Put(m, 16, 1, {0x30, 0x5D, 0x68, 0xA3, 0x00, 0x00, 0x00, 0x07}); },
         {"", "СОБЫТИЯ"}, 7, {{16, 5}}},
        {"slices-energy",
         [](auto& m) { Put(m, 27, 0, {0x00, 0x00, 0x27, 0x10, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x03, 0x19}); },
         {"", "ЭНЕРГИЯ НА РАСЧЕТНЫЙ ПЕРИОД", "СРЕЗ: 1",
          "тариф-1; лимит-0 >\tЭнергия: 10000\tДебет: -2\tостаток: -1\tДата: Март 2025"},
         2 + 13 * 13, {{27, 13 * 12}}},
        {"slices-money", [](auto& m) { Put(m, 28, 0, {0x00, 0x00, 0x04, 0xD2, 0x00, 0x2F, 0x01, 0x00, 0x0D, 0x18}); },
         {"", "ОСТАТОК ДЕНЕГ НА РАСЧЕТНЫЙ ПЕРИОД", "СРЕЗ: 1", "Дебет: 1234\tостаток: 47\tТочка ГН: 256\tДата: 13 2024"},
         2 + 13 * 2, {{28, 13}}},
        {"counters", [](auto& m) { Put(m, 9, 0, {0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x22, 0xB8}); },
         {"", "СЧЕТЧИКИ ДАННЫХ", "выключений питания: 12\tчисло часов работы: 8888"}, 3, {{9, 1}}},
        {"maxima", [](auto& m) { Put(m, 34, 0, {0x80, 0x00, 0x00, 0x00, 0x0C, 0x18}); },
         {"", "Максимальная мощность за период интеграции", "Максимальная мощность: -2147483648\tдата: Декабрь 2024"},
         2 + 13, {{34, 13}}},
    };
    // Records stay in the emulator from case to case. Each case writes its own areas, so no case
    // sees another's data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        c.records(meter);
        EXPECT_TRUE(Run(c.view));
        // Only the leading lines are compared; the rest are covered by the count and by the spot
        // checks after the loop.
        EXPECT_EQ(First(memo.lines, c.first.size()), c.first);
        EXPECT_EQ(memo.lines.size(), c.count);
        std::vector<std::pair<int, int>> want;
        for (const auto& [area, n] : c.reads)
            for (int i = 0; i < n; ++i) want.emplace_back(area, i);
        // Equality also proves that the view reads each area in index order and reads nothing
        // else.
        EXPECT_EQ(Reads(), want);
    }
    // The second event, after the first (whose moment is this session's login).
    ASSERT_TRUE(Run("events"));
    // Record 1 of area 16 gives the fourth line: two heading lines, then the first event, then
    // this one.
    EXPECT_EQ(memo.lines[3], "Последнее открытие корпуса\tДата: 29.02.2024 13:05:06\tКоличество: 7");
    // The first event's date is the moment of this session's login, so only its start is fixed;
    // rfind at position 0 works as a starts-with test.
    EXPECT_EQ(memo.lines[2].rfind("Дата доступа\tДата: ", 0), 0u) << memo.lines[2];
    // The money of the first tariff and limit, below the energy.
    ASSERT_TRUE(Run("energy"));
    EXPECT_EQ(memo.lines[14], "");
    EXPECT_EQ(memo.lines[15], "ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ");
    EXPECT_EQ(memo.lines[16],
              "тариф-1; лимит-0 > деньги за текущий месяц: 500\tостаток: 50\tденьги за прошедший месяц: -100\tостаток: -50");
    EXPECT_EQ(memo.lines[27].rfind("тариф-4; лимит-2 > деньги за текущий месяц: ", 0), 0u);
}

TEST_F(Statistics, ThePrepaymentLoadsFollowTheLastCardWithoutAnEmptyLine) {
    ASSERT_TRUE(Run("prepay"));
    // 3 debit lines, 2 card headings, 8 cards, 1 load heading and 8 loads make 22.
    ASSERT_EQ(memo.lines.size(), 22u);
    EXPECT_EQ(memo.lines[12].rfind("Карта №: ", 0), 0u) << memo.lines[12];
    // The loads heading comes directly after the eighth card at index 12, with no blank line
    // between them.
    EXPECT_EQ(memo.lines[13], "ДАННЫЕ О ЗАГРУЗКАХ С КАРТ");
    EXPECT_EQ(memo.lines[14].rfind("Дата загрузки: ", 0), 0u) << memo.lines[14];
    EXPECT_EQ(memo.lines[21].rfind("Дата загрузки: ", 0), 0u) << memo.lines[21];
}

TEST_F(Statistics, AFailedReadStopsAViewIsSkippedOrIsPrintedAndPassed) {
    struct Case {
        const char* what;
        const char* view;
        int area, index;
        bool result;
        std::size_t count;
        std::size_t at;  // the line to look at
        std::string line;
    };
    // Each count follows the lines printed before the refused read. Refusing energy record 5
    // leaves 2 headings and 5 records, so the error is at 7. Refusing profile point 3 leaves 8
    // lines and 3 points, so the error is at 11. Refusing card 2 leaves 3 debit lines, 2 card
    // headings and 2 cards, so the error is at 7.
    const Case cases[] = {
        // Views that stop on a failed read.
        {"energy", "energy", 4, 5, false, 8, 7, "Ошибка чтения: ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ"},
        {"money", "energy", 31, 0, false, 17, 16, "Ошибка чтения: ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ"},
        {"pointers", "profile", 10, 0, false, 3, 2, "Ошибка чтения: УКАЗАТЕЛИ"},
        {"profile point", "profile", 11, 3, false, 12, 11, "Ошибка чтения: ГРАФИК НАГРУЗКИ"},
        {"card", "prepay", 17, 2, false, 8, 7, "Ошибка чтения: ДАННЫЕ О КАРТАХ ЗАГРУЗКИ"},
        {"load", "prepay", 18, 0, false, 15, 14, "Ошибка чтения: ДАННЫЕ О ЗАГРУЗКАХ С КАРТ"},
        {"event", "events", 16, 2, false, 5, 4, "Ошибка чтения: СОБЫТИЯ"},
        {"counters", "counters", 9, 0, false, 3, 2, "Ошибка чтения СЧЕТЧИКИ ДАННЫХ"},
        // A failed debit is printed and the view goes on.
        {"debit", "prepay", 14, 0, true, 22, 2, "Ошибка чтения: ДЕБЕТ"},
        // Views that skip a failed read without a line (here slice 2, tariff 1, limit 0).
        {"slice energy", "slices-energy", 27, 12, true, 170, 15, "СРЕЗ: 2"},
        {"slice money", "slices-money", 28, 4, true, 27, 11, "СРЕЗ: 6"},
        {"maximum", "maxima", 34, 0, true, 14, 1, "Максимальная мощность за период интеграции"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refuse only appends, so the previous case's refusal must be cleared first.
        meter.setFaults({});
        Refuse(c.area, c.index);
        EXPECT_EQ(Run(c.view), c.result);
        ASSERT_EQ(memo.lines.size(), c.count);
        EXPECT_EQ(memo.lines[c.at], c.line);
    }
    // The line after a skipped slice read is the next record's.
    meter.setFaults({});
    Refuse(27, 12);
    ASSERT_TRUE(Run("slices-energy"));
    // With tariff-1 limit-0 of slice 2 skipped, the line after "СРЕЗ: 2" is tariff-1 limit-1.
    EXPECT_EQ(memo.lines[16].rfind("тариф-1; лимит-1 >\tЭнергия: ", 0), 0u) << memo.lines[16];
    // No loads after a failed card: the view ended there.
    meter.setFaults({});
    Refuse(17, 7);
    EXPECT_FALSE(Run("prepay"));
    EXPECT_EQ(memo.lines.back(), "Ошибка чтения: ДАННЫЕ О КАРТАХ ЗАГРУЗКИ");
    // Index 7 is the last card; after it fails, no area 18 read is sent.
    for (const auto& [area, index] : Reads()) EXPECT_NE(area, 18) << index;
}

TEST_F(Statistics, CancelEndsAViewWithTheResultOfItsLastReadOrAsItSays) {
    struct Case {
        const char* what;
        const char* view;
        int cancelAt;  // lines there when the user cancels
        int refusedArea;
        bool result;
        std::size_t count;
    };
    // Energy at 2 is cancelled after its two heading lines, before any read, and ends false. At 3
    // one record has been read, and the result is that read's true. Prepay at 0 is cancelled
    // before even its first line.
    const Case cases[] = {
        {"energy before its first read", "energy", 2, -1, false, 2},
        {"energy after a read", "energy", 3, -1, true, 3},
        {"energy while the money is read", "energy", 17, -1, true, 17},
        {"profile after the pointers", "profile", 8, -1, true, 8},
        {"profile after two points", "profile", 10, -1, true, 10},
        {"prepayment before it starts", "prepay", 0, -1, false, 0},
        {"prepayment after the debit", "prepay", 5, -1, true, 5},
        // The last read was the failed debit.
        {"prepayment after a failed debit", "prepay", 5, 14, false, 5},
        {"events after one", "events", 3, -1, true, 3},
        {"events before the first", "events", 2, -1, false, 2},
        // Those two end with true whenever they are cancelled.
        {"slices of energy at once", "slices-energy", 3, -1, true, 3},
        {"slices of money at once", "slices-money", 2, -1, true, 2},
        // Neither asks.
        {"counters", "counters", 0, -1, true, 3},
        {"maxima", "maxima", 0, -1, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meter.setFaults({});
        // With the default index the debit read fails, so a cancel right after it returns that
        // failed read's false.
        if (c.refusedArea >= 0) Refuse(c.refusedArea);
        memo.cancelAt = c.cancelAt;
        EXPECT_EQ(Run(c.view), c.result);
        EXPECT_EQ(memo.lines.size(), c.count);
    }
}

TEST_F(Statistics, CancelBeforeTheFirstReadReadsNothing) {
    memo.cancelAt = 2;
    EXPECT_FALSE(Run("energy"));
    EXPECT_EQ(memo.lines, (Lines{"", "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ"}));
    // No area read is logged at all, so the view checks for a cancel before its first request.
    EXPECT_TRUE(Reads().empty());
}

// This test stands apart from the fixture because the emulator must be built with 0 profile
// points. It repeats the fixture's timing setup and teardown by hand.
TEST(StatisticsProfile, NoPointsPrintsTheHeadingAndReadsNoPoint) {
    common::ResetTimings();
    common::timings().consoleSendPauseMs = 2;
    common::timings().consolePollMs = 40;
    sim5x::Emulator meter(Settings(0));
    console::TRS232Communication link;
    ASSERT_TRUE(link.Connect(meter.startPty(), 9600));
    Memo memo;
    const auto ru = common::FormatSettings::Russian();
    core::OperationContext ctx(link, memo, ru);
    int points = 0;
    core::ProfileOptions options;
    options.OnPoint = [&](const core::LoadProfilePoint&) { ++points; };
    EXPECT_EQ(core::WithSession(link, 1234567, 1, [&] { return core::ReadLoadProfile(ctx, options); }),
              core::SessionOutcome::Done);
    // With no points, both LAST pointers read 0. The heading is still printed, with no point lines
    // after it.
    EXPECT_EQ(memo.lines, (Lines{"", "УКАЗАТЕЛИ", "pointers.LASTnum = 0", "pointers.LASTuk = 0", "pointers.DEFLDAnum = 8",
                                 "pointers.DEFLDAuk = 7", "", "ГРАФИК НАГРУЗКИ"}));
    // OnPoint is never called when there are no points.
    EXPECT_EQ(points, 0);
    int reads = 0;
    for (const auto& e : meter.log())
        if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes[2] == 6) ++reads;
    EXPECT_EQ(reads, 1);  // the pointers only
    link.Disconnect();
    meter.stop();
    common::ResetTimings();
}

TEST_F(Statistics, AProfilePointTakesItsYearFromTheDayItIsRead) {
    // Stamp 0x3712: month 3, day 14, hour 4, quarter 2; 00 05 DC = 1500 W.
    Put(meter, 10, 0, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
    Put(meter, 11, 0, {0x37, 0x12, 0x00, 0x05, 0xDC});
    struct Case {
        common::DateTime today;
        std::string line;
        common::DateTime when;
    };
    // The stamp carries no year. On 20.03.2025 the 14th of March has passed, so it gets 2025; on
    // 10.03.2025 it has not, so it gets 2024.
    const Case cases[] = {
        {common::DateTime::makeOrEmpty(2025, 3, 20, 9, 0), "14.03.2025 4:30:00: 1500 Вт",
         common::DateTime::makeOrEmpty(2025, 3, 14, 4, 30)},
        {common::DateTime::makeOrEmpty(2025, 3, 10, 9, 0), "14.03.2024 4:30:00: 1500 Вт",
         common::DateTime::makeOrEmpty(2024, 3, 14, 4, 30)},
    };
    for (const Case& c : cases) {
        std::vector<core::LoadProfilePoint> points;
        // The aggregate takes the point callback first, then today's date.
        core::ProfileOptions options{[&](const core::LoadProfilePoint& p) { points.push_back(p); }, c.today};
        ASSERT_TRUE(Run([&](core::OperationContext& ctx) { return core::ReadLoadProfile(ctx, options); }));
        ASSERT_EQ(memo.lines.size(), 9u);
        EXPECT_EQ(memo.lines[8], c.line);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].When, c.when);
        EXPECT_EQ(points[0].Power, 1500u);
        EXPECT_EQ(memo.processed, 1);  // the window is serviced after the point
        // Run does not clear processed, so it is reset for the next case.
        memo.processed = 0;
    }
}

TEST_F(Statistics, Version54PointsAreSixBytesWithASixteenBitPower) {
    // A version-54 point is four data bytes plus a two-byte seal, the six bytes meter.record
    // returns below.
    meter.setVersion(54);
    // Version 54: 37 12 05 DC; the largest power of either size is printed unsigned.
    Put(meter, 11, 0, {0x37, 0x12, 0x05, 0xDC});
    // 0x3713 is the next quarter, 4:45, and FF FF prints as 65535, unsigned.
    Put(meter, 11, 1, {0x37, 0x13, 0xFF, 0xFF});
    const auto today = common::DateTime::makeOrEmpty(2025, 3, 20);
    core::ProfileOptions options{{}, today};
    ASSERT_TRUE(Run([&](core::OperationContext& ctx) { return core::ReadLoadProfile(ctx, options); }));
    // This test does not write the pointers, so the view uses the emulator's own and all kPoints
    // points are read.
    ASSERT_EQ(memo.lines.size(), 8u + kPoints);
    EXPECT_EQ(memo.lines[8], "14.03.2025 4:30:00: 1500 Вт");
    EXPECT_EQ(memo.lines[9], "14.03.2025 4:45:00: 65535 Вт");
    // Every point as the meter keeps it: a 16-bit power after the stamp.
    for (int k = 2; k < kPoints; ++k) {
        const Bytes r = meter.record(11, static_cast<std::uint16_t>(k));
        ASSERT_EQ(r.size(), 6u);
        // Bytes 0 and 1 are the stamp, bytes 2 and 3 the big-endian power, and the seal follows.
        const std::string power = std::to_string(r[2] << 8 | r[3]);
        const std::string& line = memo.lines[8 + static_cast<std::size_t>(k)];
        EXPECT_EQ(line.substr(line.rfind(": ") + 2), power + " Вт") << line;
    }
    // Replies of four data bytes and their seal.
    int replies = 0;
    for (const auto& e : meter.log())
        if (e.kind == sim5x::LogEntry::Kind::Reply && e.bytes[2] == 6 && e.bytes[1] == 6) ++replies;
    EXPECT_EQ(replies, kPoints);

    meter.setVersion(53);
    // Back on version 53 the point is five data bytes with a 24-bit power, and FF FF FF prints as
    // 16777215.
    Put(meter, 11, 0, {0x37, 0x12, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(Run([&](core::OperationContext& ctx) { return core::ReadLoadProfile(ctx, options); }));
    EXPECT_EQ(memo.lines[8], "14.03.2025 4:30:00: 16777215 Вт");
}

TEST(StatisticsRecords, DecodersTakeTheFieldsAndRefuseShortData) {
    // A version-53 point needs five data bytes, a version-54 point four.
    const Bytes point = {0x37, 0x12, 0x00, 0x05, 0xDC};
    const auto p53 = core::DecodeProfilePoint(point, 53);
    ASSERT_TRUE(p53);
    EXPECT_EQ(p53->Stamp, 0x3712);
    EXPECT_EQ(p53->Power, 1500u);
    const auto p54 = core::DecodeProfilePoint(Bytes{0x37, 0x12, 0x05, 0xDC}, 54);
    ASSERT_TRUE(p54);
    EXPECT_EQ(p54->Power, 1500u);
    // Four bytes are one too few for a version-53 point.
    EXPECT_FALSE(core::DecodeProfilePoint(Bytes{0x37, 0x12, 0x05, 0xDC}, 53));
    EXPECT_FALSE(core::DecodeProfilePoint(Bytes{0x37, 0x12, 0x05}, 54));

    // Every record with one byte too few is no record.
    const std::vector<std::pair<int, std::function<bool(std::span<const std::uint8_t>)>>> sizes = {
        {14, [](auto d) { return core::DecodeEnergyByTariff(d).has_value(); }},
        {10, [](auto d) { return core::DecodeDataCounters(d).has_value(); }},
        {8, [](auto d) { return core::DecodePointers(d).has_value(); }},
        {16, [](auto d) { return core::DecodeDebit(d).has_value(); }},
        {10, [](auto d) { return core::DecodeEvent(d).has_value(); }},
        {20, [](auto d) { return core::DecodeLoadCard(d).has_value(); }},
        {18, [](auto d) { return core::DecodeCardLoad(d).has_value(); }},
        {14, [](auto d) { return core::DecodeEnergyPerPeriod(d).has_value(); }},
        {12, [](auto d) { return core::DecodeMoneyPerPeriod(d).has_value(); }},
        {14, [](auto d) { return core::DecodeMoneySpent(d).has_value(); }},
        {8, [](auto d) { return core::DecodePowerMax(d).has_value(); }},
    };
    // Sizes include the two seal bytes, so size - 2 is exactly the data a decoder needs and size -
    // 3 is one byte short. Thirty-two zero bytes cover the largest size, 20.
    const Bytes zeros(32, 0);
    for (const auto& [size, decodes] : sizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(decodes(std::span(zeros.data(), static_cast<std::size_t>(size - 2))));
        EXPECT_FALSE(decodes(std::span(zeros.data(), static_cast<std::size_t>(size - 3))));
    }

    // The debit: signed debit and remainder, the currency up to a zero byte, in the meter's code page.
    const auto debit = core::DecodeDebit(Bytes{0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xD0, 0x00, 'X', 0x05});
    ASSERT_TRUE(debit);
    // 80 00 00 00 is the smallest int. It is written as -2147483647 - 1 because 2147483648 does
    // not fit in an int.
    EXPECT_EQ(debit->Debit, -2147483647 - 1);
    EXPECT_EQ(debit->Remainder, -32768);
    // FF FF FF FF stays 4294967295 because the card sum is unsigned, unlike the debit and the
    // remainder.
    EXPECT_EQ(debit->CardSum, 0xFFFFFFFFu);
    // The currency stops at the 0x00 after its first byte, so 'X' is not part of it; 0x05 is the
    // flag.
    EXPECT_EQ(debit->Currency, "Р");
    EXPECT_EQ(debit->Flag, 5);
}

TEST(StatisticsRecords, MonthYearNamesTheMonthOrPrintsItsNumber) {
    const auto ru = common::FormatSettings::Russian();
    // Months 1 to 12 are named and any other number is printed as it is. The year byte is added to
    // 2000, so 255 gives 2255.
    const std::pair<core::MonthYear, const char*> cases[] = {
        {{3, 25}, "Март 2025"}, {{1, 0}, "Январь 2000"}, {{12, 255}, "Декабрь 2255"},
        {{13, 24}, "13 2024"},  {{0, 24}, "0 2024"},     {{255, 1}, "255 2001"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(core::MonthYearText(date, ru), text);
}

TEST(StatisticsRecords, TheViewsInTheOrderOfThePage) {
    const std::vector<std::string> want = {"Энергия по тарифам",  "График нагрузки", "Информация по предоплате",
                                           "События",             "Срезы энергия",   "Срезы деньги",
                                           "Указатели",           "Максимальная мощность за ПИ"};
    const std::vector<std::string> titles = {"Чтение потребленной энергии по тарифам",
                                             "Чтение графика нагрузки",
                                             "Чтение статистики режима предоплаты",
                                             "Чтение событий",
                                             "Чтение статистики: энергия по срезам",
                                             "Чтение статистики: деньги по срезам",
                                             "Чтение указателей",
                                             "Чтение максимальной мощности за период интеграции"};
    const std::vector<std::string> names = {"energy",       "profile",  "prepay", "events", "slices-energy",
                                            "slices-money", "counters", "maxima"};
    const auto views = core::StatisticsViews();
    ASSERT_EQ(views.size(), want.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i].caption, want[i]);
        EXPECT_EQ(views[i].title, titles[i]);
        EXPECT_EQ(views[i].cliName, names[i]);
        // The comparison is by address: the lookup must return the entry of the same table, not an
        // equal copy.
        EXPECT_EQ(core::FindStatisticsView(names[i]), &views[i]);
        // Only the second view, the load profile, is marked.
        EXPECT_EQ(views[i].loadProfile, i == 1);
    }
    // A name close to a real one is still unknown and gives nullptr.
    EXPECT_EQ(core::FindStatisticsView("energies"), nullptr);
}

TEST_F(Statistics, LongViewsCountTheirReadsTheProfileItsPoints) {
    struct Case {
        const char* view;
        int total;  // 0: a single read, not counted
    } cases[] = {{"energy", 24}, {"profile", kPoints}, {"prepay", 17}, {"events", 5},
                 {"slices-energy", 156}, {"slices-money", 13}, {"counters", 0}, {"maxima", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_TRUE(Run(c.view));
        // The totals are each view's reads: energy 12 + 12, prepay 1 + 8 + 8, slices-energy 13 ×
        // 12. The profile counts its points, not its pointer read, and counters, a single read,
        // reports nothing.
        ASSERT_EQ(memo.progress.size(), static_cast<std::size_t>(c.total));
        for (int i = 0; i < c.total; ++i)
            EXPECT_EQ(memo.progress[static_cast<std::size_t>(i)], std::make_pair(i + 1, c.total));
    }
}
