// The replay rules of meters of versions 51..54: the identifier, passwords
// and clock values match by rule, everything else byte for byte.
#include <gtest/gtest.h>

#include "console/link/Frame.h"
#include "console/link/Structures.h"
#include "sim/counter5x/SessionReplay.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame of code and data (scrambled with key), its check code appended.
Bytes Frame(std::uint8_t code, Bytes data, const std::array<std::uint8_t, 4>& key = {}) {
    console::Scramble(data.data(), data.size(), key);
    Bytes out(data.size() + 4);
    console::BuildFrame(code, data.data(), static_cast<int>(data.size()), out.data());
    return out;
}

// The session key the recorded login reply hands out; every later request in the cases is
// scrambled with it, so the replay compares scrambled bytes.
constexpr std::array<std::uint8_t, 4> kKey = {0x35, 0x99, 0xA9, 0x11};

// Recorded: the login of meter 1234567 with its identifier zeroed, the reply
// that hands out kKey, then request.
common::Session Recorded(const Bytes& request) {
    common::Session s;
    s.header.protocol = common::kProtocol5x;
    auto add = [&](common::SessionDirection d, Bytes b) {
        common::SessionEntry e;
        e.direction = d;
        e.bytes = std::move(b);
        e.line = static_cast<int>(s.entries.size()) + 2;
        s.entries.push_back(std::move(e));
    };
    add(common::SessionDirection::Out, {0x7E, 0x08, 0x03, 0x00, 0x12, 0xD6, 0x87, 0x00, 0x00, 0x00, 0x00, 0xBE});
    // The first reply byte (53) is a version within 51..54, followed by the four key bytes.
    add(common::SessionDirection::In, Frame(0x04, {53, kKey[0], kKey[1], kKey[2], kKey[3], 0, 0, 0}));
    add(common::SessionDirection::Out, request);
    add(common::SessionDirection::In, Frame(0x00, {}));
    return s;
}

}  // namespace

TEST(Replay5x, TakesTheIdentifierPasswordsAndClocksByRuleAndStopsAtOtherBytes) {
    const Bytes readIdent = Frame(6, {3, 0, 0}, kKey);
    const Bytes clock = Frame(8, {7, 5, 13, 0, 29, 2, 24, 20}, kKey);
    const Bytes writeParams = Frame(9, {5, 0, 0, 0, 0, 1, 2, 3}, kKey);
    // The identification record: identifier, moment of the write, a kept byte and the seal.
    Bytes ident = {3, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0};
    // The seal covers the 11 bytes from offset 5. Each edited copy is sealed again, so it differs
    // from ident only where the case intends.
    console::SealArea(ident.data() + 5, 11);
    Bytes identLater = {3, 0, 0, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x33, 0x68, 0x53, 0x00, 0x01, 0, 0};
    console::SealArea(identLater.data() + 5, 11);
    Bytes otherByte8 = ident;
    otherByte8[13] = 0x02;
    console::SealArea(otherByte8.data() + 5, 11);
    Bytes damaged = readIdent;
    // Flipping the low bit of the last byte spoils the check code while the data stay as recorded.
    damaged.back() ^= 0x01;
    const struct {
        const char* name;
        Bytes recorded;
        Bytes received;  // after the login with identifier 1
        const char* failure;
    } cases[] = {
        {"the same read", readIdent, readIdent, ""},
        {"a read of another area", readIdent, Frame(6, {5, 0, 0}, kKey),
         "entry 3 (line 4) of s.jsonl: byte 3 of the frame: recorded 36, received 30"},
        {"a damaged check code", readIdent, damaged, "(the check code received"},
        {"the clock of another moment", clock, Frame(8, {59, 59, 9, 0, 1, 3, 25, 20}, kKey), ""},
        {"a write with another password", writeParams, Frame(9, {5, 0, 0, 0x12, 0x34, 1, 2, 3}, kKey), ""},
        {"a write with other values", writeParams, Frame(9, {5, 0, 0, 0, 0, 1, 2, 4}, kKey),
         "byte 10 of the frame: recorded 12, received 15"},
        {"the identification written later with the real identifier", Frame(9, ident, kKey), Frame(9, identLater, kKey), ""},
        {"the identification with another kept byte", Frame(9, ident, kKey), Frame(9, otherByte8, kKey), "byte 16 of the frame"},
    };
    // This login differs from the recorded one only in its last data byte and its check code. It
    // must still be taken, because the identifier matches by rule.
    const Bytes login = {0x7E, 0x08, 0x03, 0x00, 0x12, 0xD6, 0x87, 0x00, 0x00, 0x00, 0x01, 0xE0};
    for (const auto& c : cases) {
        sim5x::ReplayProtocol5x protocol;
        simreplay::Replayer r(Recorded(c.recorded), protocol, 1000, "s.jsonl");
        std::vector<simreplay::Taken> taken;
        std::vector<simreplay::Answer> answers;
        ASSERT_TRUE(r.Feed(login.data(), login.size(), taken, answers)) << c.name << ": " << r.Failure();
        // The result is not asserted here; each case judges the outcome by Complete or Stopped
        // instead.
        r.Feed(c.received.data(), c.received.size(), taken, answers);
        // An empty failure text marks a case the replay must take whole.
        if (*c.failure == 0) {
            EXPECT_TRUE(r.Complete()) << c.name << ": " << r.Failure();
            // The two answers are the recorded login reply and the reply to the request.
            EXPECT_EQ(answers.size(), 2u) << c.name;
        } else {
            EXPECT_TRUE(r.Stopped()) << c.name;
            EXPECT_NE(r.Failure().find(c.failure), std::string::npos) << c.name << ": " << r.Failure();
        }
    }
}
