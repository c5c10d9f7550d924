// The exchange log of meters of versions 3 and 4: how wire bytes read
// (frames written out by hand from the byte layouts), and what the command
// layer logs for replies it skips, time-outs and dropped envelopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/ExchangeLog.h"
#include "common/core/Timings.h"
#include "meter34/MeterConnection.h"
#include "meter34/MeterNew.h"
#include "meter34/MeterTrace.h"
#include "tests/meter34/MeterFixture.h"
#include "tests/support/MemoryLink.h"
#include "tests/support/MeterFrames.h"

using namespace meter34;
using common::TraceDirection;
using frames34::Bytes;
using frames34::Concat;
using trace::Envelope;

namespace {

// The first request of a connection: GetState of meter 12345, version 4, in clear.
const Bytes kStateRequest = {0x7E, 0x02, 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x18};
// Offset 1 of the reply is not read; the state record follows it.
const Bytes kStateData = {0x00, 0x05, 0x01, 0x23, 0x45, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x03, 0x00};
// Shared by the enciphered cases: StateRequest(kSessionKey) gives Describe the key it needs to
// read StateReply(&kSessionKey), and the blanking test enciphers its AUTH_2, key and password
// frames with it.
const Key4 kSessionKey = Key4::FromNumber(0x7D7E1234);  // makes the cipher text need stuffing

// Builds a stuffed reply frame from meter 12345, version 4, packet 1, type 3, whose payload is a
// zero byte and then kStateData. Describe reports that zero byte as result 0 and the rest as the
// 13 data bytes. A null key leaves the frame in clear. Later tests compare a logged entry against
// a second call, so each call must give the same bytes for the same key.
Bytes StateReply(const Key4* key = nullptr) {
    return frames34::Stuff(frames34::ReplyFrame(12345, 4, 1, 3, Concat({{0x00}, kStateData}), key));
}

// The command layer's record of a GetState request: a session key (default-constructed unless
// given), type 3 and command bytes 09 09. Given as the request a reply answers, it lets Describe
// add "in reply to: command 0x09" and decipher a reply sent under the same key.
trace::Request StateRequest(const Key4& key = {}) { return {key, 3, {0x09, 0x09}}; }

// Returns each expected fact that is not a substring of text, in the given order. An empty result
// means every fact was found.
std::vector<std::string> Missing(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        if (text.find(p) == std::string::npos) out.push_back(p);
    return out;
}

}  // namespace

// Each case gives Describe one wire frame in one envelope: direct, RF route or PLC station. The
// case also gives the request the frame answers, or null. The description must hold every listed
// fact and begin with the first one.
TEST(MeterTraceDecoding, WireFactsReadAsTheLayoutsSay) {
    const trace::Request state = StateRequest();
    const trace::Request ciphered = StateRequest(kSessionKey);
    // The two hop addresses and then the meter, as the RF helpers take them.
    const std::vector<std::uint16_t> route = {12, 34, 12345};
    // AUTH_2 of level 1 and password 1, enciphered from the command code on.
    const Bytes auth2 = frames34::Stuff(frames34::RequestFrame(12345, 4, 3, 1, {0x02, 0x01, 0x01, 0x00, 0x00, 0x00},
                                                               &kSessionKey));
    // request is null for frames that are requests, and also for the reply whose key is to be
    // unknown. facts[0] is also the required prefix of the description.
    struct Case {
        const char* name;
        Envelope envelope;
        Bytes wire;
        const trace::Request* request;
        std::vector<std::string> facts;
    } cases[] = {
        {"direct request", Envelope::Direct, kStateRequest, nullptr,
         {"команда 0x09 «Прочитать состояние»", "пакет 1, запрос, тип 3 (чтение), счетчик 12345, версия 4",
          "прямой кадр"}},
        {"direct reply", Envelope::Direct, StateReply(), &state,
         {"результат 0 «Выполнено успешно»; в ответ на: команда 0x09 «Прочитать состояние»",
          "пакет 1, ответ, тип 3 (чтение), счетчик 12345, версия 4",
          "данные (13): 00 05 01 23 45 00 01 00 00 00 04 03 00", "прямой кадр"}},
        // The route 12;34 ahead of meter 12345: hop byte 22, addresses 0C 00, 22 00, 39 30, then 00 0E 08.
        {"request along a radio route", Envelope::RFRoute,
         Concat({{0x7A, 0x22, 0x0C, 0x00, 0x22, 0x00, 0x39, 0x30, 0x00, 0x0E, 0x08}, kStateRequest, {0x63, 0xC6}}),
         nullptr,
         {"команда 0x09 «Прочитать состояние»", "пакет 1, запрос",
          "RF-маршрут из 3 адресов: 12 → 34 → 12345, байт переходов 22, запрос"}},
        {"reply along a radio route", Envelope::RFRoute, frames34::RFReply(route, StateReply()), &state,
         {"результат 0 «Выполнено успешно»", "данные (13): 00 05 01",
          "RF-маршрут из 3 адресов: 12 → 34 → 12345, байт переходов 20, ответ"}},
        // To PLC modem 300 (2C 01): 9 fixed bytes before it, the frame after it, then the sum 13.
        {"request through a PLC station", Envelope::PLC,
         Concat({{0xCA, 0x1B, 0x00, 0x00, 0x60, 0x01, 0x00, 0x01, 0x08, 0x07, 0x01, 0x00, 0x00, 0x00, 0x2C, 0x01},
                 kStateRequest,
                 {0x13}}),
         nullptr, {"команда 0x09 «Прочитать состояние»", "PLC: кадр к модему 300 (функция 60)"}},
        {"reply through a PLC station", Envelope::PLC, frames34::PLCReply(StateReply()), &state,
         {"результат 0 «Выполнено успешно»", "пакет 1, ответ", "PLC: ответ счетчика через станцию (функция 68)"}},
        {"station query", Envelope::PLC, {0xCA, 0x03, 0x00, 0x00, 0x65, 0x01, 0x69}, nullptr,
         {"PLC: запрос числа модемов (функция 65)"}},
        // A node query whose node number the line cut off: nothing is read past the bytes that came.
        {"station node query cut short", Envelope::PLC, {0xCA, 0x03, 0x60, 0x60, 0x69, 0x60, 0x60}, nullptr,
         {"PLC: запрос узла не полон (функция 69)"}},
        {"enciphered reply, key known", Envelope::Direct, StateReply(&kSessionKey), &ciphered,
         {"результат 0 «Выполнено успешно»", "ответ, тип 3 (чтение), зашифрован",
          "данные (13): 00 05 01 23 45 00 01 00 00 00 04 03 00"}},
        {"enciphered reply, key unknown", Envelope::Direct, StateReply(&kSessionKey), nullptr,
         {"пакет 1, ответ, тип 3 (чтение), зашифрован", "ключ сеанса неизвестен"}},
        {"access step 1", Envelope::Direct, frames34::Stuff(frames34::RequestFrame(12345, 4, 1, 1, {0x00})), nullptr,
         {"открытие доступа, шаг 1 из 3: AUTH_0", "тип 1 (шаг доступа)"}},
        {"access step 2", Envelope::Direct,
         frames34::Stuff(frames34::RequestFrame(12345, 4, 2, 1, {0x01, 0xA1, 0xB2, 0xC3, 0xD4})), nullptr,
         {"открытие доступа, шаг 2 из 3: AUTH_1"}},
        {"access step 3, enciphered", Envelope::Direct, auth2, &ciphered,
         {"открытие доступа, шаг 3 из 3: AUTH_2, уровень 1 и пароль", "зашифрован"}},
        {"a damaged frame check", Envelope::Direct,
         {0x7E, 0x02, 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x19}, nullptr,
         {"команда 0x09", "FCS кадра неверна"}},
        {"the transparent-mode exit", Envelope::Direct, {0x2A, 0x2A, 0x2A, 0x2A, 0x2A}, nullptr,
         {"выход из прозрачного режима «*****»"}},
    };
    for (const auto& c : cases) {
        // Describe takes the length as an int. The frames here are a few dozen bytes, so the cast
        // cannot lose anything.
        const std::string text = trace::Describe(c.envelope, c.wire.data(), static_cast<int>(c.wire.size()), c.request);
        // The failure message calls Missing again and indexes [0]. gtest evaluates it only when
        // the expectation fails, which means the vector is not empty.
        EXPECT_TRUE(Missing(text, c.facts).empty()) << c.name << ": " << text << "\n  lacks: " << Missing(text, c.facts)[0];
        // What the frame asks or answers comes first.
        EXPECT_EQ(text.rfind(c.facts[0], 0), 0u) << c.name << ": " << text;
    }
}

namespace {

// The command layer on an in-memory line, the log listening.
struct TracedMeter : meter34test::MeterFixture {
    // Each test gets its own log. The tap below points the trace hook at it for as long as the
    // fixture lives.
    common::ExchangeLog log;
    // Declared after log, so it is built after the log and destroyed before it. The hook never
    // points at a destroyed log.
    common::ScopedTraceTap tap{&log};
    // Snapshot returns a vector by value, so callers can index entries while more are logged.
    std::vector<common::TraceEntry> Entries() const { return log.Snapshot(); }
};

}  // namespace

// Each case answers the single request with a bad reply and then the right one. The log must show
// three entries: the request as sent, the bad reply as Rejected with a reason at the start of its
// text, and the right reply as Received and decoded against the request.
TEST_F(TracedMeter, EverySkippedReplyIsLoggedWithWhyAndTheRightOneAsTaken) {
    const Bytes right = StateReply();
    Bytes badFcs = right;
    // Flipping the lowest bit of the final byte breaks the frame check, as in the damaged-frame
    // case of the decoding test (…3E 18 against …3E 19).
    badFcs.back() ^= 0x01;
    // The "reply bit" case below passes 0x01 as the third argument and is rejected as not a reply.
    // This frame passes 0x81 and carries an extra zero byte after the state data, and the case
    // expects the data-check rejection for it.
    Bytes badSum = frames34::MeterFrame(12345, 4, 0x81, 3, Concat({{0x00}, kStateData, {0x00}}));
    struct Case {
        const char* name;
        Bytes bad;
        const char* why;
    } cases[] = {
        {"frame check", badFcs, "пропущен: Ошибка CRC пакета"},
        {"packet number", frames34::Stuff(frames34::ReplyFrame(12345, 4, 0, 3, Concat({{0x00}, kStateData}))),
         "пропущен: Неверный номер пакета (ожидался пакет 1)"},
        {"reply bit", frames34::Stuff(frames34::MeterFrame(12345, 4, 0x01, 3, {0x00, 0x00})),
         "пропущен: Неверный тип пакета (ожидается ответ)"},
        {"other meter", frames34::Stuff(frames34::ReplyFrame(54321, 4, 1, 3, Concat({{0x00}, kStateData}))),
         "пропущен: Неверный номер счетчика (ожидался счетчик 12345)"},
        {"payload sum", frames34::Stuff(badSum), "пропущен: Ошибка CRC данных"},
    };
    for (const auto& c : cases) {
        // Clearing the log and the packet number makes each case start like a fresh connection.
        // The request is then packet 1, matching kStateRequest, and "right" (also packet 1) is
        // accepted.
        log.Clear();
        meter.PacketNumber = 0;
        // Both frames arrive as separate chunks for the one request. The bad one must be skipped
        // without ending the exchange.
        respond = [&](const Bytes&) { return std::vector<Bytes>{c.bad, right}; };
        MeterState state{};
        ASSERT_TRUE(meter.GetState(state)) << c.name;
        const auto e = Entries();
        // Exactly three entries: skipping the bad reply causes no resend.
        ASSERT_EQ(e.size(), 3u) << c.name;
        EXPECT_EQ(e[0].direction, TraceDirection::Sent);
        EXPECT_EQ(e[0].bytes, kStateRequest) << c.name;
        EXPECT_EQ(e[1].direction, TraceDirection::Rejected) << c.name;
        EXPECT_EQ(e[1].bytes, c.bad) << c.name;
        // rfind(prefix, 0) == 0 is a starts-with test. The reason must lead the entry text.
        EXPECT_EQ(e[1].text.rfind(c.why, 0), 0u) << c.name << ": " << e[1].text;
        EXPECT_EQ(e[2].direction, TraceDirection::Received) << c.name;
        EXPECT_EQ(e[2].bytes, right) << c.name;
        EXPECT_EQ(e[2].text.rfind("результат 0 «Выполнено успешно»", 0), 0u) << e[2].text;
        // The accepted reply is described with the pending request, so its text names the command
        // it answers.
        EXPECT_NE(e[2].text.find("в ответ на: команда 0x09"), std::string::npos) << e[2].text;
    }
}

// No responder is set here. With two tries, the log must alternate Sent and a byteless TimedOut
// entry that names the wait.
TEST_F(TracedMeter, EachSilentTryEndsInATimeOut) {
    link.TryCount = 2;
    MeterState state{};
    EXPECT_FALSE(meter.GetState(state));
    const auto e = Entries();
    ASSERT_EQ(e.size(), 4u);
    for (int i : {0, 2}) EXPECT_EQ(e[static_cast<std::size_t>(i)].direction, TraceDirection::Sent);
    for (int i : {1, 3}) {
        EXPECT_EQ(e[static_cast<std::size_t>(i)].direction, TraceDirection::TimedOut);
        EXPECT_TRUE(e[static_cast<std::size_t>(i)].bytes.empty());
        EXPECT_EQ(e[static_cast<std::size_t>(i)].text, "ответа нет за 300 мс");
    }
    // A retry is a new packet, not a resend of the same bytes. This byte is 0x01 in the first
    // request (see kStateRequest).
    EXPECT_EQ(e[2].bytes[8], 0x02);  // the second try has a packet number of its own
    // Slightly under the 300 ms in the time-out text, to allow for clock granularity.
    EXPECT_GE(e[1].time - e[0].time, std::chrono::milliseconds(290));
}

TEST_F(TracedMeter, BytesOutsideAFrameAndAFrameCutShortAreLoggedApart) {
    // Noise, the start of a frame that a new start byte cuts short, then the reply.
    const Bytes noise = {0x4E, 0x4F, 0x49};
    // Begins with a start byte, so the start byte of the reply that follows cuts it short.
    const Bytes cut = {0x7E, 0x0E, 0x39, 0x30};
    // Noise, fragment and reply come as one chunk, so the reader must split them into three
    // entries itself.
    respond = [&](const Bytes&) { return std::vector<Bytes>{Concat({noise, cut, StateReply()})}; };
    MeterState state{};
    ASSERT_TRUE(meter.GetState(state));
    const auto e = Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].direction, TraceDirection::Rejected);
    EXPECT_EQ(e[1].bytes, noise);
    // The noise is printable, so the entry shows it as text along with its length.
    EXPECT_EQ(e[1].text, "байты вне кадра (3): «NOI»");
    EXPECT_EQ(e[2].direction, TraceDirection::Rejected);
    EXPECT_EQ(e[2].bytes, cut);
    EXPECT_EQ(e[2].text.rfind("отвергнут: кадр прерван началом следующего", 0), 0u) << e[2].text;
    // Neither rejection stops the reply after them from being taken.
    EXPECT_EQ(e[3].bytes, StateReply());
}

// The RF route envelope has its own check, separate from the meter frame's. A reply whose envelope
// fails is rejected before the inner frame is used.
TEST_F(TracedMeter, AnEnvelopeWithABadCheckIsDroppedOnTheWay) {
    TRF_Route_MeterExchange rf(&link);
    ASSERT_TRUE(rf.SetRoute("12;34;12345"));
    TMeter routed(&rf);
    routed.MeterNumber = 12345;
    routed.MeterVersion = 4;
    const std::vector<std::uint16_t> route = {12, 34, 12345};
    respond = [&](const Bytes&) {
        // Read when the request arrives, so the good reply carries whatever packet number the
        // routed meter just sent.
        const std::uint8_t pn = routed.PacketNumber;
        const Bytes good = frames34::RFReply(route, frames34::Stuff(frames34::ReplyFrame(12345, 4, pn, 3,
                                                                                         Concat({{0x00}, kStateData}))));
        Bytes bad = good;
        // Only the envelope's final byte changes and the inner frame stays intact. The rejection
        // must therefore name the envelope check.
        bad[bad.size() - 1] ^= 0x01;
        return std::vector<Bytes>{bad, good};
    };
    MeterState state{};
    ASSERT_TRUE(routed.GetState(state));
    const auto e = Entries();
    // Sent, the rejected envelope, then the good one. Nothing is retried.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].direction, TraceDirection::Rejected);
    EXPECT_NE(e[1].text.find("CRC конверта неверна"), std::string::npos) << e[1].text;
    EXPECT_EQ(e[1].text.rfind("отвергнут: неверная контрольная сумма", 0), 0u) << e[1].text;
    EXPECT_EQ(e[2].direction, TraceDirection::Received);
    EXPECT_NE(e[2].text.find("RF-маршрут из 3 адресов"), std::string::npos) << e[2].text;
}

// Two rejections in turn. First, a station frame of another function arrives through the PLC
// exchange while a meter reply is awaited. Second, a direct frame with a forbidden escape pair
// arrives on the fixture's own meter.
TEST_F(TracedMeter, AStationFrameOfAnotherFunctionAndABadEscapeAreDroppedWithWhy) {
    TPLC_MeterExchange plc(&link);
    plc.Destination = 300;
    TMeter viaStation(&plc);
    viaStation.MeterNumber = 12345;
    // A modem-count answer where a meter reply is awaited, a direct frame
    // with 7D 41 inside it, then the reply.
    const Bytes count = frames34::PLCFrame(0x65, {0x01, 0x00, 0x00, 0x02, 0x00});
    // A start byte and part of a frame, then 7D followed by 41. The rejection text names this pair
    // as a substitution that is not allowed.
    const Bytes escape = {0x7E, 0x0E, 0x39, 0x7D, 0x41};
    respond = [&](const Bytes&) {
        return std::vector<Bytes>{count, frames34::PLCReply(StateReply())};
    };
    MeterState state{};
    ASSERT_TRUE(viaStation.GetState(state));
    auto e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].bytes, count);
    EXPECT_EQ(e[1].text.rfind("отвергнут: функция станции не та, что ожидается; PLC: модемов в станции 2", 0), 0u)
        << e[1].text;

    log.Clear();
    // The second half runs on the fixture's direct meter. Resetting its packet number lets
    // StateReply's packet 1 be accepted.
    meter.PacketNumber = 0;
    // The broken fragment and the reply come in one chunk, so after the rejection the reader must
    // resynchronise on the reply.
    respond = [&](const Bytes&) { return std::vector<Bytes>{Concat({escape, StateReply()})}; };
    ASSERT_TRUE(meter.GetState(state));
    e = Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].bytes, escape);
    EXPECT_EQ(e[1].text.rfind("отвергнут: недопустимая замена байта: 7D 41", 0), 0u) << e[1].text;
}

TEST_F(TracedMeter, NothingIsBuiltWhileNobodyListens) {
    // A null tap replaces the fixture's tap for the rest of the test. The exchange then adds
    // nothing to the log.
    common::ScopedTraceTap off(nullptr);
    respond = [&](const Bytes&) { return std::vector<Bytes>{StateReply()}; };
    MeterState state{};
    ASSERT_TRUE(meter.GetState(state));
    EXPECT_EQ(log.Size(), 0u);
}

TEST(ControllerTrace, LoginAndLogoutAreLoggedAsLinesWithTheAnswers) {
    // A zero logout pause keeps the test from waiting. It is restored at the end so later tests
    // see the defaults.
    common::timings().controllerLogoutPauseMs = 0;
    common::ExchangeLog log;
    common::ScopedTraceTap tap(&log);
    testsupport::MemoryLink link;
    // Every write is answered with a CR LF framed DONE line, so both the logout and the login
    // succeed.
    link.responder = [](const Bytes&, testsupport::MemoryLink& l) { l.Send({'\r', '\n', 'D', 'O', 'N', 'E', '\r', '\n'}); };
    EXPECT_TRUE(ExitControllerMode(link));
    EXPECT_TRUE(EnterControllerMode(link, "580274613"));
    std::vector<std::string> texts;
    // Each entry is rendered as its direction's text followed by its description, the form the
    // expected lines use.
    for (const auto& e : log.Snapshot()) texts.push_back(std::string(common::DirectionText(e.direction)) + " " + e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "строка > выход из прозрачного режима контроллера: «*****<0D><0A>»",
                         "строка < строка: «DONE»",
                         "строка > вход в прозрачный режим контроллера: «SETTRANSPARENTMODE;580274613<0D><0A>»",
                         "строка < строка: «DONE»",
                     }));
    // The timings are process-wide, so they are put back for the tests that follow.
    common::ResetTimings();
}

TEST(MeterTraceBlanking, PasswordsAndKeysAreZeroedInClearWithTheirChecksMadeAnew) {
    const Key4& key = kSessionKey;
    // A request's wire frame, and the command bytes the command layer knows in clear.
    const auto wire = [](std::uint8_t type, const Bytes& command, const Key4* k) {
        return frames34::Stuff(frames34::RequestFrame(12345, 4, 5, type, command, k));
    };
    // The command layer holds the clear command bytes followed by their Sum. Blanked gets these
    // through the request.
    const auto request = [](const Key4& k, std::uint8_t type, Bytes command) {
        command.push_back(frames34::Sum(command));
        return trace::Request{k, type, command};
    };
    const std::vector<std::uint16_t> route = {12, 34, 12345};
    // Each secret command is paired with the same command whose secret bytes are zero and whose
    // leading bytes are unchanged. The expected blanked wire is built from the zeroed bytes, so
    // every check in it is computed afresh.
    const Bytes auth1 = {0x01, 0x7E, 0xC3, 0x7D, 0x5A}, auth1Zero = {0x01, 0, 0, 0, 0};
    const Bytes auth2 = {0x02, 0x01, 0x3B, 0x2A, 0x1F, 0x6E}, auth2Zero = {0x02, 0x01, 0, 0, 0, 0};
    const Bytes keys = {0x04, 0x00, 0xDF, 0x9B, 0x57, 0x13, 0xE0, 0xAC, 0x68, 0x24}, keysZero = {0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes password = {0x04, 0x02, 0x3B, 0x2A, 0x1F, 0x6E}, passwordZero = {0x04, 0x02, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Envelope envelope;
        Bytes wire;
        trace::Request request;
        Bytes blanked;  // empty: kept as it is
    } cases[] = {
        {"AUTH_1", Envelope::Direct, wire(1, auth1, nullptr), request({}, 1, auth1), wire(1, auth1Zero, nullptr)},
        {"AUTH_2", Envelope::Direct, wire(1, auth2, &key), request(key, 1, auth2), wire(1, auth2Zero, &key)},
        {"new keys", Envelope::Direct, wire(4, keys, &key), request(key, 4, keys), wire(4, keysZero, &key)},
        {"a user's password", Envelope::Direct, wire(4, password, &key), request(key, 4, password), wire(4, passwordZero, &key)},
        {"AUTH_2 along a route", Envelope::RFRoute, frames34::RFRequest(route, wire(1, auth2, &key)), request(key, 1, auth2),
         frames34::RFRequest(route, wire(1, auth2Zero, &key))},
        {"AUTH_2 through a station", Envelope::PLC, frames34::PLCRequest(300, wire(1, auth2, &key)), request(key, 1, auth2),
         frames34::PLCRequest(300, wire(1, auth2Zero, &key))},
        {"the state read", Envelope::Direct, kStateRequest, StateRequest(), {}},
        {"AUTH_0", Envelope::Direct, wire(1, {0x00}, nullptr), request({}, 1, {0x00}), {}},
    };
    // Frames with no secret (the state read and AUTH_0) must give an empty result, meaning the
    // bytes are kept as they are.
    for (const auto& c : cases)
        EXPECT_EQ(trace::Blanked(c.envelope, c.wire.data(), static_cast<int>(c.wire.size()), &c.request), c.blanked) << c.name;
    // The exchange log keeps the bytes as they went; only the session file takes the blanked ones.
    common::ExchangeLog log;
    {
        common::ScopedTraceTap tap(&log);
        // The scope supplies the clear AUTH_2 request for the Sent call inside it. Both end with
        // the block, before the log is read.
        trace::RequestScope scope(key, 1, cases[1].request.command.data(), static_cast<int>(cases[1].request.command.size()));
        trace::Sent(Envelope::Direct, cases[1].wire.data(), static_cast<int>(cases[1].wire.size()), true);
    }
    ASSERT_EQ(log.Size(), 1u);
    // The log entry holds the wire bytes unchanged and, beside them, the blanked copy.
    EXPECT_EQ(log.Snapshot()[0].bytes, cases[1].wire);
    EXPECT_EQ(log.Snapshot()[0].blanked, cases[1].blanked);
}
