// The exchange log of meters of versions 51..54: how frames read (written
// out by hand from the wire layout), and what the serial and TCP links log
// against the emulated meter: a session, an area read, a rejected check code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/ExchangeLog.h"
#include "common/core/Timings.h"
#include "console/core/Session.h"
#include "console/link/FrameTrace.h"
#include "console/link/RS232Communication.h"
#include "console/link/TCPIPCommunication.h"
#include "sim/counter5x/Emulator.h"
#include "tests/console/link/Frames.h"
#include "tests/console/link/MeterSide.h"

using common::TraceDirection;
using testframes::Bytes;
using testframes::Frame;

namespace {

// Written out in the comment as four big-endian bytes; the login frame below carries exactly these
// bytes, followed by kIdent as 00 00 00 01.
constexpr std::uint32_t kMeter = 1234567;  // 00 12 D6 87
constexpr std::uint32_t kIdent = 1;
// Session key used to build the scrambled frames by hand: each data byte is XORed with the key
// byte at the same position, so 0x05 ^ 0x11 gives the 0x14 that starts readArea.
const std::array<std::uint8_t, 4> kKey = {0x11, 0x22, 0x33, 0x44};

// Returns the first expected fact that is not a substring of text, or an empty string when all are
// present, so a failed EXPECT_EQ names the missing fact.
std::string Lacking(const std::string& text, const std::vector<std::string>& facts) {
    for (const auto& f : facts)
        if (text.find(f) == std::string::npos) return f;
    return {};
}

// Takes a copy of the log's entries so the checks can index them after the links have finished.
std::vector<common::TraceEntry> Entries(const common::ExchangeLog& log) { return log.Snapshot(); }

}  // namespace

TEST(ConsoleTraceDecoding, WireFactsReadAsTheLayoutSays) {
    // Context for describing replies: login has no key yet, so its data is shown unscrambled,
    // while the area read carries kKey for unscrambling in both directions.
    const console::trace::Request login{{}, 3};
    const console::trace::Request read{kKey, 6};
    // The area read of area 5, index 0: data 05 00 00 scrambled with 11 22 33 44.
    const Bytes readArea = Frame(6, {0x14, 0x22, 0x33});
    // Its reply: 4 data bytes 01 02 03 04, scrambled.
    const Bytes areaReply = Frame(6, {0x10, 0x20, 0x30, 0x40});
    // XOR with 0xFF changes every bit of the last byte, so the spoiled check code can never equal
    // the correct one.
    Bytes badCheck = areaReply;
    badCheck.back() ^= 0xFF;
    struct Case {
        const char* name;
        Bytes wire;
        bool sent;
        const console::trace::Request* request;
        std::vector<std::string> facts;
    } cases[] = {
        {"end of a session", {0x7E, 0x00, 0x02, 0xBC}, true, nullptr, {"команда 2 «конец сеанса», данных 0", "КС верна"}},
        {"login", Frame(3, {0x00, 0x12, 0xD6, 0x87, 0x00, 0x00, 0x00, 0x01}), true, &login,
         {"команда 3 «авторизация», данных 8", "КС верна", "зав. номер 1234567, идентификатор 1",
          "без скремблирования: 00 12 D6 87 00 00 00 01"}},
        // Version 53, key 11 22 33 44, two bytes not read, money flags with bit 1 clear.
        {"login accepted", Frame(4, {0x35, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00}), false, &login,
         {"ответ 4 на «авторизация»", "авторизация принята: версия 53, ключ 11 22 33 44, деньги в рублях"}},
        {"area read", readArea, true, &read,
         {"команда 6 «чтение зоны», данных 3", "КС верна", "зона 5 «параметры», индекс 0",
          "скремблировано ключом 11 22 33 44, в открытом виде: 05 00 00"}},
        {"area data", areaReply, false, &read,
         {"ответ 6 на «чтение зоны», данных 4", "данные зоны", "в открытом виде: 01 02 03 04"}},
        {"rejected check code", badCheck, false, &read, {"ответ 6 на «чтение зоны»", "КС неверна: в кадре"}},
        {"refusal", Frame(1, {0x13, 0x22, 0x33, 0x44}), false, &read, {"ответ 1", "отказ, причина 2"}},
        {"modem text", {'A', 'T', 'H', '\r', '\n'}, true, nullptr, {"не кадр: «ATH<0D><0A>»"}},
    };
    for (const auto& c : cases) {
        // Each frame is described once, with the direction and request context the case gives.
        const std::string text = console::trace::Describe(c.wire.data(), static_cast<int>(c.wire.size()), c.sent, c.request);
        EXPECT_EQ(Lacking(text, c.facts), "") << c.name << ": " << text;
    }
    // The check code of the reply above is the one its bytes give.
    const std::string bad = console::trace::Describe(badCheck.data(), static_cast<int>(badCheck.size()), false, &read);
    char expected[64];
    // The expected text pairs the byte found in the frame with the check code computed from the
    // bytes, which is the unspoiled reply's last byte.
    std::snprintf(expected, sizeof expected, "КС неверна: в кадре %02X, по байтам %02X", badCheck.back(), areaReply.back());
    EXPECT_NE(bad.find(expected), std::string::npos) << bad;
}

namespace {

// Member order matters: log is built before the tap that points at it and destroyed after it, and
// the meter is built before the link that connects to its pty.
struct TracedSerial : ::testing::Test {
    common::ExchangeLog log;
    common::ScopedTraceTap tap{&log};
    sim5x::Emulator meter;
    console::TRS232Communication link;
    void SetUp() override {
        // Timings are reset on both sides of a test because SilenceIsATimeOut shortens
        // consolePollMs, and that must not leak into later tests.
        common::ResetTimings();
        ASSERT_TRUE(link.Connect(meter.startPty(), 9600)) << link.SerialPort.OpenError();
    }
    void TearDown() override {
        link.Disconnect();
        meter.stop();
        common::ResetTimings();
    }
};

// What the meter saw and sent, in order, as the log should show it.
std::vector<std::pair<TraceDirection, Bytes>> Wire(const sim5x::Emulator& meter) {
    std::vector<std::pair<TraceDirection, Bytes>> out;
    for (const auto& e : meter.log()) {
        // Anything the meter logged that is not a reply is counted as sent by the console, and
        // replies as received, so the list is in the console log's own terms and order.
        const bool request = e.kind != sim5x::LogEntry::Kind::Reply;
        out.emplace_back(request ? TraceDirection::Sent : TraceDirection::Received, e.bytes);
    }
    return out;
}

}  // namespace

TEST_F(TracedSerial, ASessionWithAnAreaReadIsLoggedFrameByFrame) {
    // WithSession runs the login, the given read and the closing end of session around it.
    ASSERT_EQ(console::core::WithSession(link, kMeter, kIdent, [&] { return link.ReadArea(console::Area::Parameters, 0); }),
              console::core::SessionOutcome::Done);
    // The last end of the session is written, not waited on: let the meter take it.
    ASSERT_TRUE(meter.waitUntil([](const sim5x::Counters& n) { return n.sessionsEnded == 2; }, 10000));
    const auto e = Entries(log);
    const auto wire = Wire(meter);
    // The log must hold exactly the meter's frames, in the same order, direction and bytes.
    ASSERT_EQ(e.size(), wire.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].direction, wire[i].first) << i << ": " << e[i].text;
        EXPECT_EQ(e[i].bytes, wire[i].second) << i;
    }
    // End session (no reply), login and its reply, the read and its reply, end session.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_NE(e[1].text.find("зав. номер 1234567, идентификатор 1"), std::string::npos) << e[1].text;
    EXPECT_NE(e[2].text.find("авторизация принята: версия 53"), std::string::npos) << e[2].text;
    EXPECT_NE(e[3].text.find("зона 5 «параметры», индекс 0"), std::string::npos) << e[3].text;
    // The key named in the log must be the one the meter issued for this session, printed as four
    // hex bytes.
    EXPECT_NE(e[3].text.find("скремблировано ключом " + common::HexText(meter.sessionKey().data(), 4)),
              std::string::npos)
        << e[3].text;
    EXPECT_NE(e[4].text.find("ответ 6 на «чтение зоны»"), std::string::npos) << e[4].text;
}

TEST_F(TracedSerial, ASpoiledCheckCodeIsRejectedAndTheSecondAttemptTaken) {
    ASSERT_TRUE(link.Authorize(kMeter, kIdent));
    // Clearing after login leaves only the read's frames to count.
    log.Clear();
    // One reply carries a wrong check code; the four entries expected are the request, its
    // rejected reply, the same request resent byte for byte, and the good reply.
    meter.updateFaults([](sim5x::Faults& f) { f.corruptCheck = 1; });
    ASSERT_TRUE(link.ReadArea(console::Area::Parameters, 0));
    const auto e = Entries(log);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].direction, TraceDirection::Sent);
    EXPECT_EQ(e[1].direction, TraceDirection::Rejected);
    EXPECT_NE(e[1].text.find("отвергнут: неверный контрольный код"), std::string::npos) << e[1].text;
    EXPECT_NE(e[1].text.find("КС неверна"), std::string::npos) << e[1].text;
    EXPECT_EQ(e[2].direction, TraceDirection::Sent);
    EXPECT_EQ(e[2].bytes, e[0].bytes);
    EXPECT_EQ(e[3].direction, TraceDirection::Received);
}

TEST_F(TracedSerial, SilenceIsATimeOut) {
    // A short poll keeps both waits quick; silence = 2 leaves both login attempts unanswered, so
    // entries 1 and 3 must be time-outs.
    common::timings().consolePollMs = 20;
    meter.updateFaults([](sim5x::Faults& f) { f.silence = 2; });
    EXPECT_FALSE(link.Authorize(kMeter, kIdent));
    const auto e = Entries(log);
    ASSERT_EQ(e.size(), 4u);
    for (int i : {1, 3}) {
        EXPECT_EQ(e[static_cast<std::size_t>(i)].direction, TraceDirection::TimedOut);
        EXPECT_EQ(e[static_cast<std::size_t>(i)].text, "ответа нет");
    }
}

TEST(TracedTcp, ARejectedCheckCodeComesWithItsBytes) {
    // The link delivers its callbacks through window.Call, and the process-events hook runs them
    // while the link waits.
    testmeter::WindowThread window;
    common::ResetTimings();
    common::SetProcessEventsHook([&] { window.RunPending(); });
    common::ExchangeLog log;
    {
        // The tap, meter and link live in this block so all are gone before the hook is cleared
        // and the log is read.
        common::ScopedTraceTap tap(&log);
        sim5x::Emulator meter;
        int connected = 0;
        console::TTCPIPCommunication link([&](std::function<void()> f) { window.Call(std::move(f)); });
        link.OnConnected = [&](console::TCounterCommunication&, bool&) { ++connected; };
        // Port 0 lets the system choose a free port; ListeningPort gives it to the emulated meter.
        ASSERT_TRUE(link.StartListening(0, "127.0.0.1")) << link.LastError();
        meter.startTcpClient("127.0.0.1", link.ListeningPort());
        ASSERT_TRUE(window.RunUntil([&] { return connected == 1; }, common::DeadlineAfter(20000)));
        ASSERT_TRUE(link.Authorize(kMeter, kIdent));
        meter.updateFaults([](sim5x::Faults& f) { f.corruptCheck = 1; });
        EXPECT_FALSE(link.ReadArea(console::Area::Parameters, 0));  // one attempt over TCP
        meter.stop();
        link.StopListening();
    }
    // The hook refers to window, so it is cleared while window still exists.
    common::SetProcessEventsHook({});
    const auto e = Entries(log);
    // Login and its reply, then the read and its single rejected reply; the rejected entry must
    // carry the bytes received.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[2].direction, TraceDirection::Sent);
    EXPECT_EQ(e[3].direction, TraceDirection::Rejected);
    EXPECT_FALSE(e[3].bytes.empty());
    EXPECT_NE(e[3].text.find("ответ 6 на «чтение зоны»"), std::string::npos) << e[3].text;
    EXPECT_NE(e[3].text.find("отвергнут: неверный контрольный код"), std::string::npos) << e[3].text;
}
