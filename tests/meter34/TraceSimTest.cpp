// The exchange log against the emulated meter over a pseudo-terminal or
// loopback TCP: the three steps of the access session, every frame on the
// line once and in order, and the modem's and the controller's lines.
#include <gtest/gtest.h>

#include <string>

#include "common/core/ExchangeLog.h"
#include "common/core/Timings.h"
#include "meter34/MeterConnection.h"
#include "sim/meter34/Emulator.h"

using namespace meter34;
using common::TraceDirection;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The log and the tap are members, so tracing is active before `Start` opens the connection. Each
// test calls `Start` first and addresses the meter itself where it needs to.
struct TracedSim : ::testing::Test {
    common::ExchangeLog log;
    common::ScopedTraceTap tap{&log};
    std::unique_ptr<sim34::Emulator> emu;
    TMeterConnection conn;

    // Config and settings are taken by value so that `Start` can fill in timings, the endpoint and
    // the retry values without touching the caller's copies.
    void Start(sim34::Config cfg, ConnectionSettings s, bool tcp = false) {
        auto& t = common::timings();
        // All three modem waits are 20 ms here, including the close guard.
        t.modemSettleMs = t.modemAfterHangupMs = t.modemCloseGuardMs = 20;
        t.controllerLogoutPauseMs = t.controllerAfterLoginMs = 20;
        cfg.modemGuardMs = 10;
        emu = std::make_unique<sim34::Emulator>(cfg);
        std::string error;
        ASSERT_TRUE(tcp ? emu->startTcp(0, &error) : emu->startPty(&error)) << error;
        if (tcp) {
            s.PhoneOrHost = "127.0.0.1";
            s.PortSetting = emu->port();
        } else {
            s.DevicePath = emu->slavePath();
            s.BaudRateText = "9600";
        }
        s.Timeout = 1500;
        s.TryCount = 2;
        s.RetryPause = 20;
        ASSERT_TRUE(conn.Open(s)) << conn.ErrorText;
        conn.Link->ExtraTimeout = 0;
    }
    void TearDown() override {
        conn.Close();
        emu.reset();
        common::ResetTimings();
    }
    // Walks the whole log from `First()` to `End()` and keeps only entries of one direction; the
    // sequence number and the third argument are ignored.
    std::vector<common::TraceEntry> Entries(TraceDirection only) const {
        std::vector<common::TraceEntry> out;
        log.ForEach(log.First(), log.End(), [&](std::uint64_t, const common::TraceEntry& e, auto) {
            if (e.direction == only) out.push_back(e);
        });
        return out;
    }
    std::vector<common::TraceEntry> All() const {
        std::vector<common::TraceEntry> out;
        log.ForEach(log.First(), log.End(), [&](std::uint64_t, const common::TraceEntry& e, auto) { out.push_back(e); });
        return out;
    }
};

}  // namespace

TEST_F(TracedSim, TheAccessSessionShowsItsThreeStepsAndEveryFrameOnce) {
    // Default config and settings give a direct serial line. Addressing is done here, because
    // `Start` does not do it.
    Start({}, {});
    std::string status;
    ASSERT_TRUE(conn.PrepareAddressing(12345, 4, "", status));
    ASSERT_TRUE(conn.Meter->OpenSession(1, 1, 1, 1)) << TMeter::ResultText(conn.Meter->ResultCode);
    ASSERT_TRUE(conn.Meter->SetContactor(1));
    conn.Meter->CloseSession();

    const auto all = All();
    const auto requests = emu->requests(), replies = emu->replies();
    ASSERT_EQ(requests.size(), 5u);
    ASSERT_EQ(all.size(), 10u);
    // Request and reply in turn, byte for byte as the meter saw and sent them.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(all[2 * i].direction, TraceDirection::Sent) << i;
        EXPECT_EQ(all[2 * i].bytes, requests[i]) << i;
        EXPECT_EQ(all[2 * i + 1].direction, TraceDirection::Received) << i << all[2 * i + 1].text;
        EXPECT_EQ(all[2 * i + 1].bytes, replies[i]) << i;
        EXPECT_LE(all[2 * i].time, all[2 * i + 1].time);
    }
    const char* steps[] = {"шаг 1 из 3: AUTH_0", "шаг 2 из 3: AUTH_1", "шаг 3 из 3: AUTH_2, уровень 1 и пароль",
                           "команда 0x05 «Установить состояние контактора»", "закрытие сеанса доступа (CloseSeanse)"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NE(all[2 * i].text.find(steps[i]), std::string::npos) << all[2 * i].text;
        const std::string& reply = all[2 * i + 1].text;
        const auto answers = reply.find("в ответ на: ");
        EXPECT_TRUE(answers != std::string::npos && reply.find(steps[i], answers) != std::string::npos) << reply;
    }
    // AUTH_2 and the command travel enciphered and read in clear all the same.
    EXPECT_NE(all[4].text.find("зашифрован"), std::string::npos);
    EXPECT_NE(all[6].text.find("аргументы: 01"), std::string::npos) << all[6].text;
}

TEST_F(TracedSim, ABadCheckFromTheMeterIsRejectedAndTheRetryTaken) {
    // The check is spoiled only after addressing, so the only frames spoiled are the first reply
    // of `GetDateTime`.
    Start({}, {});
    std::string status;
    ASSERT_TRUE(conn.PrepareAddressing(12345, 4, "", status));
    emu->setBadCheck(1);
    DateTime t;
    ASSERT_TRUE(conn.Meter->GetDateTime(t));
    const auto all = All();
    // The spoiled reply is waited out, then the second try brings a good one.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1].direction, TraceDirection::Rejected);
    EXPECT_NE(all[1].text.find("пропущен: Ошибка CRC пакета"), std::string::npos) << all[1].text;
    EXPECT_EQ(all[2].direction, TraceDirection::TimedOut);
    EXPECT_EQ(all[3].direction, TraceDirection::Sent);
    EXPECT_EQ(all[4].direction, TraceDirection::Received);
}

// PLC front behind a modem that dials "1", with the controller in front. The expected lines run in
// order: modem preparation and dial, then leaving and entering the controller's transparent mode.
TEST_F(TracedSim, ModemAndControllerLinesAreLoggedAsLines) {
    sim34::Config cfg;
    cfg.front = sim34::Front::PLC;
    cfg.modem = true;
    cfg.controller = true;
    ConnectionSettings s;
    s.ConnectionType = kPlc;
    s.PhoneOrHost = "1";
    s.UseController = true;
    Start(cfg, s);
    const auto sent = Entries(TraceDirection::LineSent);
    std::vector<std::string> texts;
    for (const auto& e : sent) texts.push_back(e.text);
    const std::vector<std::string> expected = {
        "команда модема: «+++»",
        "команда модема: «AT<0D><0A>»",
        "команда модема: «ATE0<0D><0A>»",
        "команда модема: «ATD1<0D><0A>»",
        "выход из прозрачного режима контроллера: «*****<0D><0A>»",
        "вход в прозрачный режим контроллера: «SETTRANSPARENTMODE;580274613<0D><0A>»",
    };
    // A modem without a call left over does not answer "+++" (and gets no ATH).
    EXPECT_EQ(texts, expected);
    const auto answers = Entries(TraceDirection::LineReceived);
    bool connect = false, done = false;
    // Scanned for any match, so the order of the answers and any extra lines do not matter.
    for (const auto& e : answers) {
        connect = connect || e.text == "строка: «CONNECT 9600»";
        done = done || e.text == "строка: «DONE»";
    }
    EXPECT_TRUE(connect);
    EXPECT_TRUE(done);
    // The text shows CR and LF as <0D><0A>, while the logged bytes hold the raw characters.
    EXPECT_EQ(sent[1].bytes, (Bytes{'A', 'T', '\r', '\n'}));
}
