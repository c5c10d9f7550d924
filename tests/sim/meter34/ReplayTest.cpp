// The replay rules of version 3/4 meters: which requests a recorded session
// takes (packet numbers, zeroed private fields and the clock by rule), how
// its answers follow the packet number, and where it stops.
#include <gtest/gtest.h>

#include "meter34/CRCUtils.h"
#include "meter34/FCS16.h"
#include "meter34/MeterFrames.h"
#include "sim/meter34/SessionReplay.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stuffed meter frame of meter 12345, version 4, around payload (its sum
// appended), with its check.
Bytes Frame(std::uint8_t packet, std::uint8_t type, Bytes payload) {
    // The sum is appended before the length byte is taken, so the length counts it.
    payload.push_back(meter34::Sum8(payload.data(), payload.size()));
    Bytes f = {0x7E, static_cast<std::uint8_t>(payload.size()), 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, packet, type};
    f.insert(f.end(), payload.begin(), payload.end());
    // Two bytes are reserved at the end and then filled by PutFcs16 from all the bytes before
    // them.
    f.resize(f.size() + 2);
    meter34::PutFcs16(f.data(), f.size() - 2);
    // The buffer is twice the frame's size and is trimmed to the length StuffFrame returns.
    Bytes out(2 * f.size());
    out.resize(static_cast<std::size_t>(meter34::StuffFrame(f.data(), static_cast<int>(f.size()), out.data())));
    return out;
}

// An unstuffed frame with its check made anew.
Bytes Checked(Bytes f) {
    // After a byte is edited, the check is recomputed, so the frame fails on its content rather
    // than its check.
    meter34::PutFcs16(f.data(), f.size() - 2);
    return f;
}

common::SessionEntry Entry(common::SessionDirection d, Bytes bytes, int line) {
    common::SessionEntry e;
    e.direction = d;
    e.bytes = std::move(bytes);
    e.line = line;
    e.timeUs = line * 1000;
    return e;
}

// One recorded request and the meter's answer to it.
common::Session OneExchange(const Bytes& request, const Bytes& answer) {
    common::Session s;
    s.header.protocol = common::kProtocol34;
    s.entries = {Entry(common::SessionDirection::Out, request, 2), Entry(common::SessionDirection::In, answer, 3)};
    return s;
}

struct Outcome {
    bool taken = false;
    std::string failure;
    Bytes answer;
};

Outcome Replay(const common::Session& s, const Bytes& received) {
    sim34::ReplayProtocol34 protocol;
    simreplay::Replayer r(s, protocol, 1000, "session.jsonl");
    std::vector<simreplay::Taken> taken;
    std::vector<simreplay::Answer> answers;
    Outcome o;
    r.Feed(received.data(), received.size(), taken, answers);
    // Any taken request counts; a case that stops has taken nothing.
    o.taken = !taken.empty();
    o.failure = r.Failure();
    // Only the first answer is kept; a single exchange produces at most the one recorded reply.
    if (!answers.empty()) o.answer = answers.front().bytes;
    return o;
}

// The state read of meter 12345, version 4, packet 1, in clear.
const Bytes kStateRead = {0x7E, 0x02, 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x18};

}  // namespace

TEST(Replay34, TakesWhatMayDifferByRuleAndStopsAtTheFirstOtherByte) {
    // The reply's packet byte 0x81 pairs with request packet 1, as the second test shows with 0x80
    // and 0x81.
    const Bytes reply = Frame(0x81, 0x03, {0x00, 0x11, 0x22});
    // The recorded AUTH_1 has its four key bytes zeroed. The received one carries other values
    // there and is taken by rule.
    const Bytes auth1 = Frame(0x02, 0x01, {0x01, 0x00, 0x00, 0x00, 0x00});
    const Bytes clock = Frame(0x05, 0x04, {0x0B, 13, 5, 7, 0, 29, 2, 24, 20});
    // The route 12;34 to meter 12345 around the state read, and the same through the station to modem 300.
    const Bytes route = {0x7A, 0x22, 0x0C, 0x00, 0x22, 0x00, 0x39, 0x30, 0x00, 0x0E, 0x08, 0x7E, 0x02, 0x39, 0x30,
                         0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x18, 0x63, 0xC6};
    const Bytes station = {0xCA, 0x1B, 0x00, 0x00, 0x60, 0x01, 0x00, 0x01, 0x08, 0x07, 0x01, 0x00, 0x00, 0x00, 0x2C, 0x01,
                           0x7E, 0x02, 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x18, 0x13};
    // The buffer is sized for three stuffed addresses, then cut to the envelope's built length.
    Bytes otherRoute(meter34::MaxStuffedRFEnvelope(3));
    // Only the second address differs from the recorded route 12;34: 35 instead of 34. The
    // expected failure therefore reads recorded 22, received 23 (34 and 35 in hex).
    const std::uint16_t addresses[] = {12, 35, 12345};
    otherRoute.resize(static_cast<std::size_t>(
        meter34::BuildRFEnvelope(addresses, 3, kStateRead.data(), static_cast<int>(kStateRead.size()), otherRoute.data())));
    Bytes damagedRoute = route;
    // Byte 26 is the route's last byte, so its check turns from 63 C6 to 63 C7.
    damagedRoute[26] ^= 0x01;
    Bytes otherMeter = kStateRead;
    // This changes byte 2 from 39 to 3A, matching the expected failure text.
    otherMeter[2] = 0x3A;
    const struct {
        const char* name;
        Bytes recorded, received;
        const char* failure;  // empty: taken
    } cases[] = {
        {"the same request", kStateRead, kStateRead, ""},
        {"another packet number", kStateRead, Frame(0x07, 0x03, {0x09}), ""},
        {"another command", kStateRead, Frame(0x01, 0x03, {0x0F}),
         "entry 1 (line 2) of session.jsonl: byte 10 of the meter frame (unstuffed): recorded 09, received 0F"},
        {"a damaged check", kStateRead, {0x7E, 0x02, 0x39, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x03, 0x09, 0x09, 0x3E, 0x19},
         "byte 12 of the meter frame (unstuffed) (the check code received, 3E 19, does not fit its bytes)"},
        {"another meter", kStateRead, Checked(otherMeter), "byte 2 of the meter frame (unstuffed): recorded 39, received 3A"},
        {"AUTH_1 with the answer of other keys", auth1, Frame(0x02, 0x01, {0x01, 0x7E, 0x12, 0x7D, 0x78}), ""},
        {"the clock of another moment", clock, Frame(0x05, 0x04, {0x0B, 9, 59, 58, 0, 1, 3, 25, 20}), ""},
        {"the clock command with other arguments", Frame(0x05, 0x04, {0x0B, 0x01}), Frame(0x05, 0x04, {0x0B, 0x02}),
         "byte 11 of the meter frame"},
        {"the same route", route, route, ""},
        {"another route", route, otherRoute, "byte 4 of the route envelope: recorded 22, received 23"},
        {"a damaged route envelope", route, damagedRoute, "(the check code received, 63 C7, does not fit its bytes)"},
        {"the same station frame", station, station, ""},
    };
    for (const auto& c : cases) {
        // Every case replays one recorded request with the same reply; only the request received
        // varies.
        const Outcome o = Replay(OneExchange(c.recorded, reply), c.received);
        if (*c.failure == 0) {
            EXPECT_TRUE(o.taken) << c.name << ": " << o.failure;
            EXPECT_EQ(o.failure, "") << c.name;
        } else {
            EXPECT_FALSE(o.taken) << c.name;
            EXPECT_NE(o.failure.find(c.failure), std::string::npos) << c.name << ": " << o.failure;
        }
    }
}

TEST(Replay34, AnswersFollowThePacketNumberOfTheRequestReceived) {
    // Recorded: request packet 1, a stale reply to packet 0, then the reply to packet 1.
    common::Session s = OneExchange(kStateRead, Frame(0x80, 0x03, {0x00}));
    s.entries.push_back(Entry(common::SessionDirection::In, Frame(0x81, 0x03, {0x00, 0x7E}), 4));
    sim34::ReplayProtocol34 protocol;
    simreplay::Replayer r(s, protocol, 1, "session.jsonl");
    std::vector<simreplay::Taken> taken;
    std::vector<simreplay::Answer> answers;
    // Packet 9 differs from the recorded packet 1 by 8. The recorded answers 0x80 and 0x81
    // therefore go out as 0x88 and 0x89.
    const Bytes received = Frame(0x09, 0x03, {0x09});
    ASSERT_TRUE(r.Feed(received.data(), received.size(), taken, answers)) << r.Failure();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].bytes, Frame(0x88, 0x03, {0x00}));        // still one behind
    // The payload holds 0x7E, so the answer must be stuffed again after its packet byte changes.
    // It is compared with a frame built and stuffed from scratch.
    EXPECT_EQ(answers[1].bytes, Frame(0x89, 0x03, {0x00, 0x7E}));  // stuffed anew
    EXPECT_EQ(answers[0].delay, std::chrono::microseconds(1000));
    EXPECT_EQ(answers[1].delay, std::chrono::microseconds(2000));
    EXPECT_TRUE(r.Complete());
    // Anything after the last recorded request stops the replay.
    EXPECT_FALSE(r.Feed(received.data(), received.size(), taken, answers));
    EXPECT_NE(r.Failure().find("after the last recorded request, entry 1 (line 2)"), std::string::npos) << r.Failure();
}
