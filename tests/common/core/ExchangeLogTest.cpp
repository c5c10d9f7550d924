// The store of the exchange log: bounded, the oldest going first, paused and
// cleared on request, each entry knowing the time of the one before it; and
// the line an entry prints as.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "common/core/ExchangeLog.h"

using common::Clock;
using common::ExchangeLog;
using common::TraceDirection;
using common::TraceEntry;

namespace {

TraceEntry At(Clock::time_point t, std::string text, TraceDirection d = TraceDirection::Sent) {
    return TraceEntry{t, d, {0x7E, 0x00}, std::move(text), {}};
}

std::vector<std::string> Texts(const ExchangeLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.Snapshot()) out.push_back(e.text);
    return out;
}

}  // namespace

TEST(ExchangeLog, KeepsTheNewestEntriesAndKnowsTheGapBeforeEach) {
    ExchangeLog log(3);
    const auto t0 = Clock::now();
    for (int i = 0; i < 5; ++i) log.OnEntry(At(t0 + std::chrono::milliseconds(10 * i), std::to_string(i)));
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_EQ(log.First(), 2u);
    EXPECT_EQ(log.End(), 5u);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"2", "3", "4"}));
    // The entry before the oldest one held is gone, its time is not.
    std::vector<long long> gaps;
    log.ForEach(0, 99, [&](std::uint64_t, const TraceEntry& e, Clock::time_point previous) {
        gaps.push_back(common::GapMs(previous, e.time));
    });
    EXPECT_EQ(gaps, (std::vector<long long>{10, 10, 10}));
    TraceEntry e;
    EXPECT_FALSE(log.Get(1, e));
    ASSERT_TRUE(log.Get(3, e));
    EXPECT_EQ(e.text, "3");
    EXPECT_EQ(ExchangeLog::kMaxEntries, 100000u);
}

TEST(ExchangeLog, PausedItTakesNothingClearedItStartsAfterWhatWasThere) {
    ExchangeLog log;
    const auto t0 = Clock::now();
    log.OnEntry(At(t0, "a"));
    log.SetPaused(true);
    log.OnEntry(At(t0, "lost"));
    log.SetPaused(false);
    log.OnEntry(At(t0, "b"));
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"a", "b"}));
    log.Clear();
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(log.First(), 2u);  // sequences go on: a reader never sees an old number again
    log.OnEntry(At(t0 + std::chrono::seconds(5), "c"));
    log.ForEach(log.First(), log.End(), [&](std::uint64_t seq, const TraceEntry&, Clock::time_point previous) {
        EXPECT_EQ(seq, 2u);
        EXPECT_EQ(previous, Clock::time_point{});  // no gap to what was cleared away
    });
}

TEST(ExchangeLog, EntriesFromSeveralThreadsAllArrive) {
    ExchangeLog log;
    common::ScopedTraceTap tap(&log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) common::Trace(TraceDirection::Received, {0x01}, "x");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(log.Size(), 4000u);
}

TEST(ExchangeLog, AnEntryPrintsAsOneLineOfTabSeparatedFields) {
    const auto t0 = Clock::now();
    TraceEntry e = At(t0 + std::chrono::milliseconds(1234), "прямой кадр", TraceDirection::Rejected);
    const std::string line = common::EntryLine(e, t0);
    // hh:mm:ss.zzz, then the gap, the direction, the bytes and the decoding.
    ASSERT_GE(line.size(), 12u);
    for (int i : {2, 5}) EXPECT_EQ(line[static_cast<std::size_t>(i)], ':') << line;
    EXPECT_EQ(line[8], '.') << line;
    EXPECT_EQ(line.substr(12), "\t+1234 мс\tотвергнуто\t7E 00\tпрямой кадр");
    EXPECT_EQ(common::PrintableText(reinterpret_cast<const std::uint8_t*>("OK\r\n"), 4), "OK<0D><0A>");

    std::ostringstream out;
    common::TracePrinter printer(out);
    printer.OnEntry(At(t0, "one"));
    printer.OnEntry(At(t0 + std::chrono::milliseconds(7), "two"));
    EXPECT_NE(out.str().find("\t+0 мс\tпередано\t7E 00\tone\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\t+7 мс\tпередано\t7E 00\ttwo\n"), std::string::npos) << out.str();
}

TEST(ExchangeLog, NobodyListeningNothingIsMade) {
    ASSERT_EQ(common::TraceTap(), nullptr);
    common::Trace(TraceDirection::Sent, {0x01}, "nobody");  // goes nowhere, harms nothing
    ExchangeLog log;
    {
        common::ScopedTraceTap tap(&log);
        EXPECT_EQ(common::TraceTap(), &log);
        common::Trace(TraceDirection::Sent, {0x01}, "somebody");
    }
    EXPECT_EQ(common::TraceTap(), nullptr);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"somebody"}));
}
