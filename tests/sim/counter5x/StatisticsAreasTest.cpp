// The statistics areas as a meter in service keeps them: every record the
// console's statistics views read is there in its size, and the figures
// hang together (pointers and profile, loads and debit, slices and months);
// a single record can be refused; a paced line paces the requests too.
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <tuple>

#include "console/link/Structures.h"
#include "sim/counter5x/Emulator.h"
#include "sim/counter5x/Options.h"
#include "tests/sim/counter5x/Wire.h"

using namespace sim5x;
using console::GetUInt16BE;
using console::GetUInt32BE;
using wire::Bytes;

namespace {

constexpr wire::Key kKey = {0x3C, 0xC3, 0x5A, 0xA5};

struct Meter {
    explicit Meter(int version, bool kopecks, int points) : emu(Settings(version, kopecks, points)) {
        emu.setFixedSessionKey(kKey);
        const auto auth = wire::Parse(emu.exchange(wire::Auth(1234567, 1)));
        EXPECT_TRUE(auth && auth->code == 4);
    }
    static MeterSettings Settings(int version, bool kopecks, int points) {
        MeterSettings s;
        s.version = version;
        s.kopecks = kopecks;
        s.profilePoints = points;
        return s;
    }
    // The record's data and seal as read over the line; empty when refused.
    Bytes Read(std::uint8_t area, std::uint16_t index) {
        const auto r = wire::Parse(emu.exchange(wire::ReadArea(area, index, kKey)), kKey);
        return r && r->code == 6 ? r->data : Bytes{};
    }
    Emulator emu;
};

// Months since the year 0 of a month-year field.
int Months(const std::uint8_t* p) { return (2000 + p[1]) * 12 + p[0] - 1; }
int Months(const common::DateTime& t) { return t.year() * 12 + t.month() - 1; }

}  // namespace

TEST(Sim5xStatistics, EveryAreaTheViewsReadIsThereAndHangsTogether) {
    constexpr int kPoints = 3000;  // more than 31 days: the last slice's point lies in the profile
    for (const auto& [version, kopecks] : {std::pair{53, false}, std::pair{54, true}}) {
        SCOPED_TRACE(version);
        Meter m(version, kopecks, kPoints);
        const common::DateTime now = m.emu.clock();
        // Area, records, size with the seal.
        const std::tuple<int, int, std::size_t> areas[] = {
            {4, 12, 14}, {9, 1, 10}, {10, 1, 8},  {11, kPoints, version == 54 ? 6u : 7u}, {14, 1, 16},  {16, 5, 10},
            {17, 8, 20}, {18, 8, 18}, {27, 156, 14}, {28, 13, 12}, {31, 12, 14}, {34, 13, 8}};
        std::map<int, std::vector<Bytes>> rec;
        for (const auto& [area, count, size] : areas) {
            for (int i = 0; i < count; ++i) {
                Bytes r = m.Read(static_cast<std::uint8_t>(area), static_cast<std::uint16_t>(i));
                ASSERT_EQ(r.size(), size) << area << "/" << i;
                EXPECT_EQ(console::AreaCRC16(r.data(), size - 2), GetUInt16BE(r.data() + size - 2)) << area << "/" << i;
                rec[area].push_back(r);
            }
            // One past the last is no record; statistics are not written.
            EXPECT_TRUE(m.Read(static_cast<std::uint8_t>(area), static_cast<std::uint16_t>(count)).empty()) << area;
            const auto w = wire::Parse(m.emu.exchange(wire::WriteArea(static_cast<std::uint8_t>(area), 0, 0, Bytes(size - 2), kKey)), kKey);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->code, 1) << area;
        }

        // The pointers count the profile; its points are quarter hours up to the last complete one.
        EXPECT_EQ(GetUInt16BE(rec[10][0].data() + 2), kPoints);
        EXPECT_EQ(GetUInt16BE(rec[10][0].data()), kPoints - 1);
        common::DateTime before;
        for (int k = 0; k < kPoints; ++k) {
            const auto t = console::ProfileStampToDateTime(GetUInt16BE(rec[11][static_cast<std::size_t>(k)].data()), now);
            ASSERT_FALSE(t.isEmpty()) << k;
            if (k > 0) {
                EXPECT_EQ(before.msecsTo(t), 15 * 60 * 1000) << k;
            }
            before = t;
        }
        EXPECT_LE(before, now);
        EXPECT_GT(before, now.addSecs(-30 * 60));

        // Events, cards and loads lie in the past; the cards are this meter's.
        for (const Bytes& e : rec[16]) {
            EXPECT_LE(console::Stamp32ToDateTime(GetUInt32BE(e.data())), now.addSecs(2));
            EXPECT_GT(GetUInt32BE(e.data() + 4), 0u);
        }
        for (const Bytes& c : rec[17]) {
            const auto issued = console::Stamp32ToDateTime(GetUInt32BE(c.data() + 4));
            EXPECT_LT(issued, now);
            EXPECT_LT(issued, console::Stamp32ToDateTime(GetUInt32BE(c.data() + 8)));
            EXPECT_EQ(GetUInt32BE(c.data() + 12), 1234567u);
            EXPECT_EQ(c[16], version);
        }
        common::DateTime lastLoad;
        for (const Bytes& l : rec[18]) {
            const auto loaded = console::Stamp32ToDateTime(GetUInt32BE(l.data()));
            EXPECT_GT(loaded, lastLoad);
            EXPECT_LT(loaded, now);
            EXPECT_LT(loaded, console::Stamp32ToDateTime(GetUInt32BE(l.data() + 12)));
            lastLoad = loaded;
        }
        // The debit names the sum of the last load from a card.
        EXPECT_EQ(GetUInt32BE(rec[14][0].data() + 6), GetUInt32BE(rec[18][7].data() + 8));

        // Remainders are the hundredths of the money unit.
        auto remainder = [](const std::uint8_t* p) { return static_cast<std::int16_t>(GetUInt16BE(p)); };
        for (const Bytes& r : rec[31]) {
            EXPECT_GE(remainder(r.data() + 4), 0);
            EXPECT_LT(remainder(r.data() + 4), 100);
            EXPECT_GE(remainder(r.data() + 10), 0);
            EXPECT_LT(remainder(r.data() + 10), 100);
        }

        // Slice a is the month a + 1 months back; all its records and its money share the month and the balance.
        for (int a = 0; a < 13; ++a) {
            const Bytes& money = rec[28][static_cast<std::size_t>(a)];
            EXPECT_EQ(Months(money.data() + 8), Months(now) - a - 1) << a;
            EXPECT_LT(GetUInt16BE(money.data() + 6), kPoints);
            for (int i = 0; i < 12; ++i) {
                const Bytes& e = rec[27][static_cast<std::size_t>(a * 12 + i)];
                EXPECT_EQ(Months(e.data() + 10), Months(money.data() + 8));
                EXPECT_EQ(GetUInt32BE(e.data() + 4), GetUInt32BE(money.data()));
                EXPECT_EQ(GetUInt16BE(e.data() + 8), GetUInt16BE(money.data() + 4));
                EXPECT_GT(GetUInt32BE(e.data()), 0u);
            }
        }
        // The last slice was taken at a point of the profile: the first of this month.
        const auto taken = console::ProfileStampToDateTime(GetUInt16BE(rec[11][GetUInt16BE(rec[28][0].data() + 6)].data()), now);
        EXPECT_EQ(taken, common::DateTime::makeOrEmpty(now.year(), now.month(), 1));
        // Power maxima from this month back.
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(Months(rec[34][static_cast<std::size_t>(i)].data() + 4), Months(now) - i) << i;
            EXPECT_GT(GetUInt32BE(rec[34][static_cast<std::size_t>(i)].data()), 0u);
        }
    }
}

TEST(Sim5xStatistics, ASingleRecordCanBeRefused) {
    Meter m(53, false, 10);
    m.emu.updateFaults([](Faults& f) { f.refusals = {Refusal{6, 11, 7, 3}}; });
    EXPECT_FALSE(m.Read(11, 2).empty());
    const auto refused = wire::Parse(m.emu.exchange(wire::ReadArea(11, 3, kKey)), kKey);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 1);
    EXPECT_EQ(refused->data, Bytes{7});
    EXPECT_FALSE(m.Read(11, 4).empty());
    EXPECT_EQ(m.Read(4, 3).size(), 14u);  // the same index of another area

    const auto o = ParseProgramOptions({"--pty", "--fault-refuse", "6:11:100", "--fault-refuse", "9:23:4=1"});
    ASSERT_EQ(o.faults.refusals.size(), 2u);
    EXPECT_EQ(o.faults.refusals[0].selector, 11);
    EXPECT_EQ(o.faults.refusals[0].index, 100);
    EXPECT_EQ(o.faults.refusals[0].reason, 2);
    EXPECT_EQ(o.faults.refusals[1].index, 4);
    EXPECT_EQ(o.faults.refusals[1].reason, 1);
    EXPECT_EQ(ParseProgramOptions({"--pty", "--fault-refuse", "6:11"}).faults.refusals[0].index, -1);
    for (const char* bad : {"14:F:3", "6:11:65536", "6:11:x"})
        EXPECT_THROW(ParseProgramOptions({"--pty", "--fault-refuse", bad}), OptionError) << bad;
}

TEST(Sim5xStatistics, APacedLineTakesTheRequestsTimeToo) {
    Emulator meter(Meter::Settings(53, false, 10));
    meter.setFixedSessionKey(kKey);
    const std::string path = meter.startPty();
    const int fd = wire::OpenRaw(path);
    ASSERT_GE(fd, 0);
    wire::WriteAll(fd, wire::Auth(1234567, 1));
    ASSERT_TRUE(wire::Parse(wire::ReadFrame(fd, 5000)));
    // 1200 bit/s: 7 request and 14 reply bytes of the data counters take 175 ms on the line.
    meter.updateFaults([](Faults& f) { f.paceBaud = 1200; });
    const auto start = std::chrono::steady_clock::now();
    wire::WriteAll(fd, wire::ReadArea(9, 0, kKey));
    const Bytes reply = wire::ReadFrame(fd, 5000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_TRUE(wire::Parse(reply, kKey));
    EXPECT_GE(took, 175 - 1);
    ::close(fd);
    meter.stop();
}
