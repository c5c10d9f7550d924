// The protocol and both links against the meter emulator: whole sessions,
// areas, clock, commands, refusals, the serial link's second attempt and the
// TCP link's reply assembly, time-out and single client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/core/Timings.h"
#include "common/core/Wait.h"
#include "console/core/Session.h"
#include "console/link/RS232Communication.h"
#include "console/link/TCPIPCommunication.h"
#include "sim/counter5x/Emulator.h"
#include "tests/console/link/MeterSide.h"
#include "tests/console/link/SerialSim.h"

using namespace std::chrono_literals;
using console::core::SessionOutcome;
using console::TCounterCommunication;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The meter number and identifier that every session in this file authorizes with; the default
// emulator answers to them, as the TCP sessions show. Only the second meter at the end of the file
// is given a number of its own.
constexpr std::uint32_t kMeter = 1234567;
constexpr std::uint32_t kIdent = 1;

// Whole milliseconds on the steady clock since t; duration_cast truncates, so a wait of 379.9 ms
// counts as 379, which is why the time-out checks leave a margin.
long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Counts the request entries in the emulator's log whose byte 2 is code. Byte 2 holds the code, as
// in the end-of-session frame 7E 00 02 BC, which counts under code 2. Entries of two bytes or
// fewer carry no code and are skipped.
std::size_t CountRequests(const sim5x::Emulator& meter, std::uint8_t code) {
    std::size_t n = 0;
    for (const auto& e : meter.log())
        if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes.size() > 2 && e.bytes[2] == code) ++n;
    return n;
}

// Everything a session can do, checked against the emulator's state.
void RunEveryOperation(TCounterCommunication& link, sim5x::Emulator& meter) {
    // Each call is one whole session. Per the comment in the refusal test, the meter sees it end
    // twice: once before authorizing and once after the operation.
    auto session = [&](const std::function<bool()>& op) { return console::core::WithSession(link, kMeter, kIdent, op); };
    // Taken before the first session so the wait below can look for exactly its two ends.
    const auto ended = meter.counters().sessionsEnded;

    // Authorization has already run when the operation starts, so version, money mode and key are
    // checked here against the emulator's defaults.
    ASSERT_EQ(session([&] {
                  EXPECT_EQ(link.CounterVersion, 53);
                  EXPECT_TRUE(link.RublesMode);
                  EXPECT_EQ(link.ScrambleKey, meter.sessionKey());
                  if (!link.ReadArea(console::Area::Identification, 0)) return false;
                  const Bytes record = meter.record(console::Area::Identification, 0);
                  EXPECT_FALSE(record.empty());
                  // Only the first record.size() bytes of AreaData are compared; the buffer may be
                  // longer than the record.
                  EXPECT_EQ(Bytes(link.AreaData.begin(), link.AreaData.begin() + static_cast<long>(record.size())), record);
                  return true;
              }),
              SessionOutcome::Done);
    // The end of the session is written and not waited on: the meter takes it a moment later.
    EXPECT_TRUE(meter.waitUntil([&](const sim5x::Counters& n) { return n.sessionsEnded == ended + 2; }, 10000));
    // Checked only after the wait, because the link returned before the meter took the end.
    EXPECT_FALSE(meter.sessionOpen());

    // Clock both ways.
    const auto when = common::DateTime::makeOrEmpty(2024, 2, 29, 13, 5, 7);
    // Written and read back in separate sessions. The read must lie within a minute after the
    // written time, since the meter's clock runs on between them.
    ASSERT_EQ(session([&] { return link.WriteDateTime(when); }), SessionOutcome::Done);
    common::DateTime read;
    ASSERT_EQ(session([&] { return !(read = link.ReadDateTime()).isEmpty(); }), SessionOutcome::Done);
    EXPECT_GE(read, when);
    EXPECT_LT(read, when.addSecs(60));

    // An area write with the right and a wrong password.
    Bytes record = meter.record(console::Area::BillingDay, 0);
    ASSERT_GE(record.size(), 3u);
    // Flips byte 0 between 15 and 16 (15 becomes 16, anything else 15), so the write always
    // changes what the meter holds. SealArea runs after the change so it covers the new byte.
    record[0] = static_cast<std::uint8_t>(record[0] == 15 ? 16 : 15);
    console::SealArea(record.data(), record.size());
    ASSERT_EQ(session([&] {
                  return link.WriteArea(console::Area::BillingDay, 0, meter.password(), record.data(),
                                        static_cast<int>(record.size()));
              }),
              SessionOutcome::Done);
    // The meter now holds exactly the bytes that were sent.
    EXPECT_EQ(meter.record(console::Area::BillingDay, 0), record);
    // A password one off is refused by the meter; the session reports the operation failed and
    // keeps the refusal as the last reply code.
    EXPECT_EQ(session([&] {
                  return link.WriteArea(console::Area::BillingDay, 0, static_cast<std::uint16_t>(meter.password() + 1),
                                        record.data(), static_cast<int>(record.size()));
              }),
              SessionOutcome::OperationFailed);
    EXPECT_EQ(link.LastReplyCode, console::Code::Refused);

    // One-byte commands, currency and money mode.
    ASSERT_EQ(session([&] { return link.ContactorCommand(console::ContactorKind::Off); }), SessionOutcome::Done);
    EXPECT_EQ(meter.contactor(), sim5x::Contactor::Off);
    ASSERT_EQ(session([&] { return link.ContactorCommand(console::ContactorKind::Release); }), SessionOutcome::Done);
    EXPECT_EQ(meter.contactor(), sim5x::Contactor::Released);
    ASSERT_EQ(session([&] { return link.ExtraChannelCommand(console::ExtraChannelKind::Channel2On); }), SessionOutcome::Done);
    EXPECT_TRUE(meter.channel(2));
    ASSERT_EQ(session([&] { return link.SetCurrency("BYN"); }), SessionOutcome::Done);
    EXPECT_EQ(meter.currency(), "BYN");
    ASSERT_EQ(session([&] { return link.SetRangeMode(console::RangeKind::Kopecks); }), SessionOutcome::Done);
    EXPECT_TRUE(meter.kopecks());
    // Already in kopecks: refused with reason 3, which counts as success.
    ASSERT_EQ(session([&] { return link.SetRangeMode(console::RangeKind::Kopecks); }), SessionOutcome::Done);
    EXPECT_FALSE(link.RublesMode);
    ASSERT_EQ(session([&] { return link.SetCardMode(); }), SessionOutcome::Done);
    EXPECT_TRUE(meter.cardMode());
}

using SerialSim = testmeter::SerialSim;

}  // namespace

// The same operations over the serial link set up by the SerialSim fixture.
TEST_F(SerialSim, EveryOperation) { RunEveryOperation(link, meter); }

TEST_F(SerialSim, SecondAttemptAfterSilenceOrDamage) {
    ASSERT_TRUE(link.Authorize(kMeter, kIdent));
    meter.clearLog();
    // The emulator leaves one request unanswered; the serial link's second attempt gets the reply,
    // so the log holds two ReadArea requests.
    meter.updateFaults([](sim5x::Faults& f) { f.silence = 1; });
    EXPECT_TRUE(link.ReadArea(console::Area::Parameters, 0));
    EXPECT_EQ(CountRequests(meter, console::Code::ReadArea), 2u);

    // One damaged reply, likewise recovered by the second attempt.
    meter.updateFaults([](sim5x::Faults& f) { f.corruptCheck = 1; });
    EXPECT_TRUE(link.ReadArea(console::Area::Parameters, 0));

    // Silence on both attempts: two complete sends, then failure.
    common::timings().consolePollMs = 30;
    // Cleared so that only this read's requests are counted.
    meter.clearLog();
    meter.updateFaults([](sim5x::Faults& f) { f.silence = 2; });
    EXPECT_FALSE(link.ReadArea(console::Area::Parameters, 0));
    EXPECT_EQ(CountRequests(meter, console::Code::ReadArea), 2u);
    // -1 means no reply arrived at all, as opposed to a refusal code.
    EXPECT_EQ(link.LastReplyCode, -1);
}

TEST_F(SerialSim, SlowBytesOrTrailingBytes) {
    auto readSome = [&] {
        return link.ReadArea(console::Area::Identification, 0) && !link.ReadDateTime().isEmpty();
    };
    // Bytes are paced as if at 1200 baud, so replies trickle in slower than the port's own speed.
    meter.updateFaults([](sim5x::Faults& f) { f.paceBaud = 1200; });
    EXPECT_EQ(console::core::WithSession(link, kMeter, kIdent, readSome), SessionOutcome::Done);
    // Bytes after a reply stay queued until the next request discards them.
    meter.updateFaults([](sim5x::Faults& f) {
        // The lambda edits the fault settings in place, so pacing is switched off here explicitly
        // before trailing bytes are added.
        f.paceBaud = 0;
        f.trailing = {0x00, 0xFF};
    });
    EXPECT_EQ(console::core::WithSession(link, kMeter, kIdent, readSome), SessionOutcome::Done);
}

TEST_F(SerialSim, RefusalsAndSessionFailures) {
    // Each session ends once before and once after; the last end is written,
    // not waited on, so it is counted from here, not between the sessions.
    const auto ended = meter.counters().sessionsEnded;
    // Refuses ReadArea of the Tariffs area with reason 2; the reason is kept in LastRefusalReason.
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({console::Code::ReadArea, console::Area::Tariffs, 2}); });
    EXPECT_EQ(console::core::WithSession(link, kMeter, kIdent, [&] { return link.ReadArea(console::Area::Tariffs, 0); }),
              SessionOutcome::OperationFailed);
    EXPECT_EQ(link.LastRefusalReason, 2);

    // A version the program does not serve: the session is still ended.
    meter.updateFaults([](sim5x::Faults& f) { f.reportVersion = 55; });
    bool ran = false;
    // An unsupported version stops the session before the operation: it never runs, yet
    // CounterVersion still records what the meter reported.
    EXPECT_EQ(console::core::WithSession(link, kMeter, kIdent, [&] { return ran = true; }), SessionOutcome::UnsupportedVersion);
    EXPECT_FALSE(ran);
    EXPECT_EQ(link.CounterVersion, 55);
    // Two sessions so far, each ending twice: ended + 4.
    EXPECT_TRUE(meter.waitUntil([&](const sim5x::Counters& n) { return n.sessionsEnded == ended + 4; }, 10000));

    // A wrong identifier gets no answer.
    common::timings().consolePollMs = 30;
    // The meter stays silent on a wrong identifier, so authorization fails after the shortened
    // poll time and CounterVersion is reset to 0.
    EXPECT_EQ(console::core::WithSession(link, kMeter, kIdent + 1, [&] { return ran = true; }),
              SessionOutcome::AuthorizationFailed);
    EXPECT_EQ(link.CounterVersion, 0);
}

TEST_F(SerialSim, PortErrorsEndTheOperation) {
    // With the port closed, WithSession does not return an outcome; the ComPortError propagates to
    // the caller.
    link.SerialPort.ClosePort();
    try {
        console::core::WithSession(link, kMeter, kIdent, [] { return true; });
        ADD_FAILURE() << "no error raised";
    } catch (const console::ComPortError& e) {
        EXPECT_STREQ(e.what(), "COM port not opened");
    }
}

TEST(SerialSimEvents, ConnectAndDisconnectEvents) {
    sim5x::Emulator meter;
    const std::string path = meter.startPty();
    console::TRS232Communication link;
    std::vector<std::string> events;
    link.OnConnected = [&](TCounterCommunication&, bool& ok) { events.push_back(ok ? "connected" : "failed"); };
    link.OnDisconnected = [&](TCounterCommunication&) { events.push_back("disconnected"); };
    // The failed open still calls OnConnected, with ok false, so "failed" comes first in the event
    // list.
    EXPECT_FALSE(link.Connect(std::string("/dev/no-such-port"), 1200));
    EXPECT_TRUE(link.Connect(path, 1200));
    EXPECT_TRUE(link.Disconnect());
    EXPECT_EQ(events, (std::vector<std::string>{"failed", "connected", "disconnected"}));
    meter.stop();
}

namespace {

// The link hands its callbacks to the window thread through window.Call. The process-events hook
// runs that thread's pending work, so waits inside the link keep the window's queue moving.
struct TcpSim : ::testing::Test {
    testmeter::WindowThread window;
    sim5x::Emulator meter;
    std::unique_ptr<console::TTCPIPCommunication> link;
    int connected = 0;

    void SetUp() override {
        common::ResetTimings();
        common::SetProcessEventsHook([this] { window.RunPending(); });
        link = std::make_unique<console::TTCPIPCommunication>([this](std::function<void()> f) { window.Call(std::move(f)); });
        link->OnConnected = [this](TCounterCommunication&, bool&) { ++connected; };
        // Port 0 lets the system choose; ListeningPort tells the emulator where to connect.
        ASSERT_TRUE(link->StartListening(0, "127.0.0.1")) << link->LastError();
        meter.startTcpClient("127.0.0.1", link->ListeningPort());
        ASSERT_TRUE(window.RunUntil([&] { return connected == 1; }, common::DeadlineAfter(20000)));
    }
    // The meter stops before the link is destroyed, and the hook, which captures the window, is
    // cleared only after the link is gone.
    void TearDown() override {
        meter.stop();
        link.reset();
        common::SetProcessEventsHook({});
        common::ResetTimings();
    }
};

}  // namespace

TEST_F(TcpSim, EveryOperation) { RunEveryOperation(*link, meter); }

TEST_F(TcpSim, SplitFramesAndTrailingBytes) {
    meter.updateFaults([](sim5x::Faults& f) {
        // Replies arrive in 3-byte pieces 20 ms apart, and the link must assemble them into one
        // frame.
        f.splitChunk = 3;
        f.splitGapMs = 20;
    });
    EXPECT_EQ(console::core::WithSession(*link, kMeter, kIdent, [&] { return link->ReadArea(console::Area::Parameters, 0); }),
              SessionOutcome::Done);
    meter.updateFaults([](sim5x::Faults& f) {
        f.splitChunk = 0;
        // The trailing bytes begin with 0x7E, a frame start. The second read succeeds only if they
        // do not swallow the next reply.
        f.trailing = {0x7E, 0x10, 0x06};
    });
    EXPECT_EQ(console::core::WithSession(*link, kMeter, kIdent,
                                   [&] {
                                       return link->ReadArea(console::Area::Parameters, 0) &&
                                              link->ReadArea(console::Area::Identification, 0);
                                   }),
              SessionOutcome::Done);
}

TEST_F(TcpSim, NoReplyWithinTheReplyTimeAndBadCheck) {
    common::timings().consoleTcpReplyMs = 400;
    ASSERT_TRUE(link->Authorize(kMeter, kIdent));
    meter.updateFaults([](sim5x::Faults& f) { f.silence = 1; });
    auto start = std::chrono::steady_clock::now();
    // A 20 ms margin under the 400 ms reply time allows for truncation and timer granularity.
    EXPECT_FALSE(link->ReadArea(console::Area::Parameters, 0));  // one attempt only over TCP
    EXPECT_GE(MsSince(start), 380);

    common::timings().consoleTcpReplyMs = 5000;
    meter.updateFaults([](sim5x::Faults& f) { f.corruptCheck = 1; });
    start = std::chrono::steady_clock::now();
    // A bad check fails at once, far below the 5000 ms reply time; corruptCheck damages one reply,
    // so the next read succeeds.
    EXPECT_FALSE(link->ReadArea(console::Area::Parameters, 0));
    EXPECT_LT(MsSince(start), 4500);
    EXPECT_TRUE(link->ReadArea(console::Area::Parameters, 0));
}

TEST_F(TcpSim, SecondMeterIsRefusedUntilTheFirstLeaves) {
    sim5x::MeterSettings other;
    other.meterNumber = 7654321;
    sim5x::Emulator second(other);
    // The second emulator keeps reconnecting, and the link closes each attempt while the first
    // meter is served.
    second.startTcpClient("127.0.0.1", link->ListeningPort());
    // It keeps trying; every attempt is closed at once.
    std::this_thread::sleep_for(300ms);
    // Runs any OnConnected that was queued before the count is checked.
    window.RunPending();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(console::core::WithSession(*link, kMeter, kIdent, [] { return true; }), SessionOutcome::Done);

    meter.stop();
    // Once the first meter leaves, the second one's retry gets in and is served under its own
    // number.
    ASSERT_TRUE(window.RunUntil([&] { return connected == 2; }, common::DeadlineAfter(20000)));
    EXPECT_EQ(console::core::WithSession(*link, other.meterNumber, kIdent, [] { return true; }), SessionOutcome::Done);
    second.stop();
}
