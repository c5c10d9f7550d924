// The command layer and the connection builder against the meter emulator:
// every connection type, the whole command set, and the faults of a line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/core/ExchangeLog.h"
#include "common/core/Timings.h"
#include "meter34/MeterConnection.h"
#include "meter34/MeterReadings.h"
#include "meter34/Structures.h"
#include "sim/meter34/Emulator.h"

using namespace meter34;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One way of reaching the emulated meter: `front` goes to the emulator's config, and `tcp` and
// `modem` together with `front` choose the connection type in `SetUp`.
struct Route {
    const char* name;
    sim34::Front front;
    bool tcp;
    bool modem;
    bool controller;
};

// Each row becomes its own instance of every `Connected` test. The dial-up modem appears only on
// the direct serial row, and the controller appears only on the PLC serial and radio-over-TCP
// rows.
const Route kRoutes[] = {
    {"direct serial", sim34::Front::Direct, false, false, false},
    {"direct TCP", sim34::Front::Direct, true, false, false},
    {"GSM dial-up", sim34::Front::Direct, false, true, false},
    {"PLC serial with controller", sim34::Front::PLC, false, false, true},
    {"PLC over TCP", sim34::Front::PLC, true, false, false},
    {"radio route serial", sim34::Front::RF, false, false, false},
    {"radio route over TCP with controller", sim34::Front::RF, true, false, true},
};

class Connected : public ::testing::TestWithParam<Route> {
protected:
    // Order matters: shorten the global timings, configure and start the emulator, build the
    // settings from the route, open, then address the meter. An `ASSERT` failing here stops the
    // test before its body runs.
    void SetUp() override {
        // The timings are process-wide, so the shortened values reach the connection code without
        // being passed in; `TearDown` restores them for later tests.
        auto& t = common::timings();
        t.modemSettleMs = t.modemAfterHangupMs = 20;
        t.modemCloseGuardMs = 80;
        t.controllerLogoutPauseMs = t.controllerAfterLoginMs = 20;
        const Route& r = GetParam();
        sim34::Config cfg;
        cfg.front = r.front;
        cfg.modem = r.modem;
        cfg.controller = r.controller;
        cfg.modemGuardMs = 50;
        cfg.calibrationMs = 50;
        emu = std::make_unique<sim34::Emulator>(cfg);
        std::string error;
        // TCP routes listen on a socket whose port is read back through `port()`; serial routes
        // use a pseudo-terminal whose slave side is opened by path below.
        ASSERT_TRUE(r.tcp ? emu->startTcp(0, &error) : emu->startPty(&error)) << error;

        ConnectionSettings s;
        // Maps the emulator's front to the serial connection type. For example, the RF front gives
        // `kRfRoute`, which a TCP route then turns into `kTcpRfRoute` and a serial route uses as
        // it is.
        const int base = r.front == sim34::Front::PLC ? kPlc : r.front == sim34::Front::RF ? kRfRoute : 0;
        if (r.tcp) {
            s.ConnectionType = base == 0 ? kTcpClient : base == kPlc ? kTcpPlc : kTcpRfRoute;
            s.PhoneOrHost = "127.0.0.1";
            s.PortSetting = emu->port();
        } else {
            // The modem overrides the front's type, so the GSM row dials over the pty even though
            // its front is `Direct` (base 0).
            s.ConnectionType = r.modem ? kGsmCsd : base;
            s.DevicePath = emu->slavePath();
            s.BaudRateText = "9600";
            if (r.modem) s.PhoneOrHost = "89001234567";
        }
        s.UseController = r.controller;
        // Two tries with a 1.5 s reply timeout and a 20 ms pause between them.
        s.Timeout = 1500;
        s.TryCount = 2;
        s.RetryPause = 20;
        ASSERT_TRUE(conn.Open(s)) << conn.ErrorText;
        // The controller login succeeds here, unlike the wrong password in
        // `ControllerRefusalAndBadSettings`.
        EXPECT_FALSE(conn.ControllerFailed);
        conn.Link->ExtraTimeout = 0;  // no 20 s allowance for dial-up and TCP here
        std::string status;
        // The route string depends on the front: "300" for PLC, "7;9" for radio, and empty for
        // direct.
        ASSERT_TRUE(conn.PrepareAddressing(12345, 4, base == kPlc ? "300" : base == kRfRoute ? "7;9" : "", status))
            << status;
    }
    // The connection is closed while the emulator still exists, and only then is the emulator
    // destroyed and the timings reset.
    void TearDown() override {
        conn.Close();
        emu.reset();
        common::ResetTimings();
    }
    // Valid only after a successful `Open` in `SetUp`.
    TMeter& M() { return *conn.Meter; }

    std::unique_ptr<sim34::Emulator> emu;
    TMeterConnection conn;
};

}  // namespace

// Runs the command set in one sequence. Values written inside the session are read back
// afterwards, so a failure in a setter also shows up later as a mismatch.
TEST_P(Connected, EveryCommand) {
    TMeter& m = M();
    DateTime t;
    ASSERT_TRUE(m.GetDateTime(t)) << TMeter::ResultText(m.ResultCode);
    EXPECT_LT(std::llabs(t.msecsTo(DateTime::now())), 5000);

    // Changing commands inside a session; the clock correction outside one.
    ASSERT_TRUE(m.OpenSession(1, 1, 1, 1)) << TMeter::ResultText(m.ResultCode);
    // A date far from now, so the read at the next check can only pass if this write took effect.
    const DateTime set = *DateTime::make(2031, 7, 4, 15, 42, 10);
    ASSERT_TRUE(m.SetDateTime(set));
    ASSERT_TRUE(m.SetContactor(0));
    ASSERT_TRUE(m.SetIUCoefficients(40, 1));
    // Two data bytes followed by two check bytes; `PutCrc16Xmodem` fills bytes 2–3 from the first
    // 2 bytes before the struct is written.
    Bytes holiday = {0xA1, 0x00, 0, 0};
    PutCrc16Xmodem(holiday.data(), 2);
    // Written with the same two numbers that the read further down uses, which expects these four
    // bytes back unchanged.
    ASSERT_TRUE(m.SetStruct(16, 3, holiday.data(), 4));
    ASSERT_TRUE(m.SetLoraPower(2));
    // Closing the session before reading the clock shows that the set value persists outside the
    // session.
    m.CloseSession();
    ASSERT_TRUE(m.GetDateTime(t));
    EXPECT_LT(std::llabs(t.msecsTo(set)), 5000);
    ASSERT_TRUE(m.SetDateTime(DateTime::now()));  // correction needs no session

    MeterState state{};
    ASSERT_TRUE(m.GetState(state));
    EXPECT_EQ(state[1], 0);  // the contactor is off now
    MeterStatus status{};
    ASSERT_TRUE(m.GetStatus(status));
    PhaseValues pv;
    ASSERT_TRUE(m.GetPhaseValues(255, 255, 255, pv));
    EXPECT_GT(pv.Phase[0].U, 20000);  // a live line: around 230 V
    EXPECT_LT(pv.Phase[0].U, 26000);
    std::uint16_t ci = 0, cu = 0, count = 0;
    DateTime last;
    ASSERT_TRUE(m.GetIUCoefficients(ci, cu, last, count));
    EXPECT_EQ(ci, 40);
    EXPECT_EQ(cu, 1);
    // At least one, because `SetIUCoefficients` ran earlier in this same test.
    EXPECT_GE(count, 1);
    std::uint8_t data[256];
    int len = 0;
    ASSERT_TRUE(m.GetStruct(16, 3, len, data));
    EXPECT_EQ(Bytes(data, data + len), holiday);
    // This struct number and index must come back exactly 50 bytes long.
    ASSERT_TRUE(m.GetStruct(9, 0, len, data));
    EXPECT_EQ(len, 50);
    // Starts at 9 so that the check proves the read overwrote it with the 2 written by
    // `SetLoraPower`.
    std::uint8_t level = 9;
    ASSERT_TRUE(m.GetLoraPower(level));
    EXPECT_EQ(level, 2);
    MainParameterRecord main{};
    ASSERT_TRUE(m.GetParameters(main));
    SecondGroupParameterRecord second{};
    ASSERT_TRUE(m.GetParameters2(second));
    AdditionalParameterRecord extra{};
    ASSERT_TRUE(m.GetAdditionalParameters(extra));
    std::uint8_t speed = 0, type = 0;
    ASSERT_TRUE(m.GetSpeed(0, speed, type));
    std::uint32_t total = 0;
    ASSERT_TRUE(m.GetEnergy(12, 0, DateTime::now(), 0, total));
    EXPECT_GT(total, 0u);
    int rows = 0;
    // The callback runs once per profile row of yesterday. A full day in half-hour steps is 24 × 2
    // = 48 rows.
    EXPECT_EQ(ReadLoadProfileDay(m, 12, DateTime::now().addDays(-1), [&](const ProfileRow&) { ++rows; }),
              ProfileDayResult::Ok);
    EXPECT_EQ(rows, 48);  // version 4: half-hourly
    CalibrationCoefficients cal{};
    ASSERT_TRUE(m.GetCalibrationCoeff(cal));
}

// A failed command leaves the meter's refusal code in `ResultCode`; each case here checks the code
// its own refusal should give.
TEST_P(Connected, RefusalsCarryTheMetersReason) {
    TMeter& m = M();
    EXPECT_FALSE(m.SetContactor(1));  // outside a session
    EXPECT_EQ(m.ResultCode, 7);
    EXPECT_FALSE(m.OpenSession(1, 1, 2, 1));  // wrong key A
    EXPECT_EQ(m.ResultCode, 1);
    // Closes whatever the refused open left behind before the next request.
    m.CloseSession();
    std::uint32_t v = 0;
    EXPECT_FALSE(m.GetEnergy(12, 0, *DateTime::make(2001, 1, 1), 1, v));  // before the meter's history
    EXPECT_EQ(m.ResultCode, 15);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "GSM dial-up" becomes "GSM_dial_up".
INSTANTIATE_TEST_SUITE_P(Routes, Connected, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& p) {
                             std::string n = p.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

namespace {

// A direct serial line over a pty with one try fewer than the line can fail. The 400 ms timeout
// keeps the silence tests short, and `clearLog()` at the end of `SetUp` leaves `requests()`
// counting only the test body's frames.
struct Faulty : ::testing::Test {
    void SetUp() override {
        sim34::Config cfg;
        // Read here from the flag a derived fixture's constructor has already set.
        cfg.modem = modem;
        cfg.modemGuardMs = 50;
        emu = std::make_unique<sim34::Emulator>(cfg);
        ASSERT_TRUE(emu->startPty());
        common::timings().modemSettleMs = common::timings().modemAfterHangupMs = 20;
        common::timings().modemCloseGuardMs = 80;
        ConnectionSettings s;
        s.ConnectionType = modem ? kGsmCsd : kSerial;
        // The number dialled when the modem is on.
        s.PhoneOrHost = modem ? "5" : "";
        s.DevicePath = emu->slavePath();
        s.BaudRateText = "9600";
        s.Timeout = 400;
        s.TryCount = 2;
        s.RetryPause = 20;
        ASSERT_TRUE(conn.Open(s)) << conn.ErrorText;
        conn.Link->ExtraTimeout = 0;
        std::string status;
        ASSERT_TRUE(conn.PrepareAddressing(12345, 4, "", status));
        emu->clearLog();
    }
    void TearDown() override {
        conn.Close();
        emu.reset();
        common::ResetTimings();
    }
    bool modem = false;
    std::unique_ptr<sim34::Emulator> emu;
    TMeterConnection conn;
};

// The constructor runs before `SetUp`, so `modem` is already true when `SetUp` builds the emulator
// config and the settings.
struct FaultyModem : Faulty {
    FaultyModem() { modem = true; }
};

}  // namespace

// Silence covers two requests, matching `TryCount`, so both tries go unanswered. The line itself
// stays connected, and the third request, past the silence, is answered.
TEST_F(Faulty, SilenceGivesNoAnswerAfterEveryTry) {
    emu->setSilence(2);
    DateTime t;
    EXPECT_FALSE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(conn.Meter->ResultCode, 255);
    std::uint8_t code = 0;
    std::string text;
    conn.Meter->GetResultText(code, text);
    EXPECT_EQ(text, "Устройство не ответило на запрос");
    EXPECT_EQ(emu->requests().size(), 2u);
    EXPECT_TRUE(conn.Link->Connected);
    EXPECT_TRUE(conn.Meter->GetDateTime(t));  // the meter is back
}

// One corrupted reply costs one retry and the call still succeeds. Two corrupted replies exhaust
// both tries and fail with 254, still after only two requests.
TEST_F(Faulty, CorruptedCheckIsRetried) {
    emu->setBadCheck(1);
    DateTime t;
    EXPECT_TRUE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(emu->requests().size(), 2u);
    emu->clearLog();
    emu->setBadCheck(2);
    EXPECT_FALSE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(conn.Meter->ResultCode, 254);
    EXPECT_EQ(emu->requests().size(), 2u);
}

// A stale reply and a reply from another meter are skipped while waiting and do not use up a try,
// so the call succeeds on one request. The request log is not cleared before the next two cases.
TEST_F(Faulty, StaleWrongAndForeignRepliesAreSkipped) {
    emu->setStaleReply(1);
    emu->setOtherMeter(0);
    DateTime t;
    EXPECT_TRUE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(emu->requests().size(), 1u);
    emu->setWrongPacket(2);
    EXPECT_FALSE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(conn.Meter->ResultCode, 253);
    emu->setOtherMeter(2);
    EXPECT_FALSE(conn.Meter->GetDateTime(t));
    EXPECT_EQ(conn.Meter->ResultCode, 251);
}

TEST_F(FaultyModem, LostCarrierStopsAtOnce) {
    DateTime t;
    ASSERT_TRUE(conn.Meter->GetDateTime(t));
    // Raised to 5 s so that finishing under 4 s can only come from the carrier loss, not from the
    // timeout.
    conn.Link->Timeout = 5000;
    // The call drops while the program waits for a reply that will not come.
    emu->setSilence(1);
    // The drop comes 300 ms into the wait for the silenced reply.
    std::thread drop([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        emu->dropCarrier();
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(conn.Meter->GetDateTime(t));
    const auto took = std::chrono::steady_clock::now() - t0;
    // Joined before checking the link, so the drop has certainly happened.
    drop.join();
    EXPECT_FALSE(conn.Link->Connected);
    // No second try and no waiting out the time-out.
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_EQ(emu->requests().size(), 2u);  // the first request and the one the silence swallowed
}

// ---- the exchange log ----

namespace {

// The same line with the exchange log listening from before the connection.
struct Traced : Faulty {
    // Declared before `tap`, so the tap is built after the log and destroyed before it. Both exist
    // before `SetUp` runs, so `Open`'s traffic is traced too.
    common::ExchangeLog log;
    common::ScopedTraceTap tap{&log};
};
struct TracedModem : Traced {
    TracedModem() { modem = true; }
};

}  // namespace

// Five requests: the three access steps, the contactor command and the session close. Each is
// followed by its reply, giving ten entries in strict alternation.
TEST_F(Traced, TheAccessSessionShowsItsThreeStepsAndEveryFrameOnce) {
    ASSERT_TRUE(conn.Meter->OpenSession(1, 1, 1, 1)) << TMeter::ResultText(conn.Meter->ResultCode);
    ASSERT_TRUE(conn.Meter->SetContactor(1));
    conn.Meter->CloseSession();

    const auto all = log.Snapshot();
    const auto requests = emu->requests(), replies = emu->replies();
    ASSERT_EQ(requests.size(), 5u);
    ASSERT_EQ(all.size(), 10u);
    // Request and reply in turn, byte for byte as the meter saw and sent them.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(all[2 * i].direction, common::TraceDirection::Sent) << i;
        EXPECT_EQ(all[2 * i].bytes, requests[i]) << i;
        // The index is streamed into the failure message to identify which frame pair is wrong.
        EXPECT_EQ(all[2 * i + 1].direction, common::TraceDirection::Received) << i << all[2 * i + 1].text;
        EXPECT_EQ(all[2 * i + 1].bytes, replies[i]) << i;
        EXPECT_LE(all[2 * i].time, all[2 * i + 1].time);
    }
    const char* steps[] = {"шаг 1 из 3: AUTH_0", "шаг 2 из 3: AUTH_1", "шаг 3 из 3: AUTH_2, уровень 1 и пароль",
                           "команда 0x05 «Установить состояние контактора»", "закрытие сеанса доступа (CloseSeanse)"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NE(all[2 * i].text.find(steps[i]), std::string::npos) << all[2 * i].text;
        const std::string& reply = all[2 * i + 1].text;
        const auto answers = reply.find("в ответ на: ");
        // The reply's text names the request it answers after the marker, so the step text must
        // occur after that marker.
        EXPECT_TRUE(answers != std::string::npos && reply.find(steps[i], answers) != std::string::npos) << reply;
    }
    // AUTH_2 and the command travel enciphered and read in clear all the same.
    EXPECT_NE(all[4].text.find("зашифрован"), std::string::npos);
    // Entry 6 is the fourth `Sent` frame, the contactor command; its argument 01 comes from
    // `SetContactor(1)`.
    EXPECT_NE(all[6].text.find("аргументы: 01"), std::string::npos) << all[6].text;
}

// The corrupted reply is logged as `Rejected` with its raw bytes, then the wait ends as
// `TimedOut`, and the retry follows as an ordinary `Sent`/`Received` pair.
TEST_F(Traced, ABadCheckFromTheMeterIsRejectedAndTheRetryTaken) {
    emu->setBadCheck(1);
    DateTime t;
    ASSERT_TRUE(conn.Meter->GetDateTime(t));
    const auto all = log.Snapshot();
    // The spoiled reply is waited out, then the second try brings a good one.
    ASSERT_EQ(all.size(), 5u);
    const common::TraceDirection expected[] = {common::TraceDirection::Sent, common::TraceDirection::Rejected,
                                               common::TraceDirection::TimedOut, common::TraceDirection::Sent,
                                               common::TraceDirection::Received};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(all[i].direction, expected[i]) << i;
    // `rfind` from position 0 checks that the text starts with this prefix.
    EXPECT_EQ(all[1].text.rfind("пропущен: Ошибка CRC пакета", 0), 0u) << all[1].text;
    EXPECT_EQ(all[1].bytes, emu->replies()[0]);
}

// Only the line-level entries written during `SetUp`'s `Open` are collected; framed traffic is
// ignored.
TEST_F(TracedModem, TheModemsCommandsAndAnswersAreLoggedAsLines) {
    std::vector<std::string> sent, answers;
    for (const auto& e : log.Snapshot()) {
        if (e.direction == common::TraceDirection::LineSent) sent.push_back(e.text);
        if (e.direction == common::TraceDirection::LineReceived) answers.push_back(e.text);
    }
    // A modem without a call left over does not answer "+++" (and gets no ATH).
    EXPECT_EQ(sent, (std::vector<std::string>{"команда модема: «+++»", "команда модема: «AT<0D><0A>»",
                                              "команда модема: «ATE0<0D><0A>»", "команда модема: «ATD5<0D><0A>»"}));
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), "строка: «CONNECT 9600»");
}

// With the wrong password `Open` still succeeds, but it sets `ControllerFailed` and calls
// `OnControllerFailed`. The same object is then reused for a failing open.
TEST(Connections, ControllerRefusalAndBadSettings) {
    sim34::Config cfg;
    cfg.front = sim34::Front::PLC;
    cfg.controller = true;
    sim34::Emulator emu(cfg);
    ASSERT_TRUE(emu.startTcp());
    common::timings().controllerLogoutPauseMs = common::timings().controllerAfterLoginMs = 10;
    ConnectionSettings s;
    s.ConnectionType = kTcpPlc;
    s.PhoneOrHost = "127.0.0.1";
    s.PortSetting = emu.port();
    s.UseController = true;
    s.ControllerPassword = "wrong";
    TMeterConnection conn;
    bool told = false;
    conn.OnControllerFailed = [&] { told = true; };
    ASSERT_TRUE(conn.Open(s));
    EXPECT_TRUE(conn.ControllerFailed);
    EXPECT_TRUE(told);
    conn.Close();

    // A speed that is not a number is refused before the port is touched.
    ConnectionSettings bad;
    bad.DevicePath = "/dev/null";
    bad.BaudRateText = "fast";
    // The speed text is checked before the device path is opened, which is why `/dev/null` is
    // never touched.
    EXPECT_FALSE(conn.Open(bad));
    EXPECT_EQ(conn.ErrorText, "Скорость обмена «fast» не является числом");
    EXPECT_FALSE(conn.IsOpen());
    // This test has no fixture `TearDown`, so the timings are reset here.
    common::ResetTimings();
}

TEST(Connections, PlcMeterList) {
    sim34::Config cfg;
    cfg.front = sim34::Front::PLC;
    // Four slots with the second unused. The listing reports all four as registered but prints ID
    // lines only for the three used slots, in slot order.
    cfg.plcSlots = {{true, 300, 12345}, {false, 0, 0}, {true, 301, 777}, {true, 302, 888}};
    sim34::Emulator emu(cfg);
    ASSERT_TRUE(emu.startPty());
    ConnectionSettings s;
    s.ConnectionType = kPlc;
    s.DevicePath = emu.slavePath();
    s.Timeout = 1000;
    TMeterConnection conn;
    ASSERT_TRUE(conn.Open(s));
    std::vector<std::string> log;
    ASSERT_TRUE(conn.ListPlcMeters([&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(log, (std::vector<std::string>{"Получаем список счетчиков, подключенных к базовой станции",
                                             "Зарегистрировано модемов в БС: 4", "ID/ZNum: 300/12345",
                                             "ID/ZNum: 301/777", "ID/ZNum: 302/888", "Выполнено!"}));
    EXPECT_EQ(conn.Meter->PacketNumber, 0);  // a fresh command object
}
