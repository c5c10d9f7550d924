/*
 * Supplies the replay rules for the 51..54 protocol. For each recorded request, Rule builds a
 * matcher that frames incoming bytes by their length byte and compares them with the recording.
 * Some data bytes in that comparison may take any value. Answered watches recorded replies and
 * keeps the session key handed out by an authorization reply. Rule needs that key to unscramble
 * the area code of an area write, so the key in key_ is state shared between the two calls, and
 * Rule's result depends on replies having been passed to Answered in session order.
 */
#include "sim/counter5x/SessionReplay.h"

#include <algorithm>
#include <vector>

#include "console/link/Structures.h"
#include "sim/counter5x/Protocol.h"

namespace sim5x {

namespace {

using simreplay::Bytes;
using simreplay::Difference;
using simreplay::kDiffers;

// Matches one recorded request frame. It keeps the recorded bytes and a flag per frame position
// telling whether that position may hold any value.
class FrameRule : public simreplay::RequestRule {
public:
    // free: frame bytes matched by rule (any value).
    FrameRule(Bytes recorded, std::vector<bool> free) : recorded_(std::move(recorded)), free_(std::move(free)) {}

    // Returns 0 while more bytes are needed and kDiffers when the bytes cannot begin a frame;
    // otherwise it returns the frame's total length, L + 4.
    std::size_t Length(const std::uint8_t* in, std::size_t n) const override {
        if (n == 0) return 0;
        if (in[0] != kFrameStart) return kDiffers;
        if (n < 2) return 0;
        if (in[1] > kMaxData) return kDiffers;
        const std::size_t total = static_cast<std::size_t>(in[1]) + 4;
        return n >= total ? total : 0;
    }

    // A complete frame whose own check byte is wrong is reported at that byte first, whatever the
    // recording holds. The rest is compared over the longer of the two lengths, with -1 standing
    // for a missing byte, so a shorter or longer frame differs at the first extra position.
    std::optional<Difference> Compare(const std::uint8_t* in, std::size_t n) const override {
        if (n >= 4 && n == static_cast<std::size_t>(in[1]) + 4 &&
            console::FrameCRC8(in + 1, n - 2) != in[n - 1])
            return Difference{n - 1, "the frame", -1, -1, simreplay::CheckNote(in + n - 1, 1)};
        const std::size_t checkAt = recorded_.size() - 1;
        for (std::size_t i = 0; i < std::max(n, recorded_.size()); ++i) {
            // With equal lengths the check byte is skipped because it was verified against the
            // received bytes above; free bytes change the CRC, so comparing it with the recording
            // would fail.
            if (i == checkAt && n == recorded_.size()) break;  // verified above
            const int r = i < recorded_.size() ? recorded_[i] : -1;
            const int g = i < n ? in[i] : -1;
            // A free position accepts any value only when both sides have a byte there.
            if (r == g || (i < free_.size() && free_[i] && r >= 0 && g >= 0)) continue;
            return Difference{i, "the frame", r, g, {}};
        }
        return std::nullopt;
    }

private:
    Bytes recorded_;
    std::vector<bool> free_;
};

}  // namespace

const char* ReplayProtocol5x::Name() const { return common::kProtocol5x; }

std::unique_ptr<simreplay::RequestRule> ReplayProtocol5x::Rule(const common::SessionEntry& request) {
    const Bytes& b = request.bytes;
    // Modem lines, and frames whose length byte does not match their recorded size, are compared
    // byte for byte.
    if (request.kind == common::SessionKind::Line || b.size() < 4 || b[0] != kFrameStart ||
        b.size() != static_cast<std::size_t>(b[1]) + 4)
        return std::make_unique<simreplay::ExactRule>(b);
    const std::size_t L = b[1];
    const std::uint8_t code = b[2];
    std::vector<bool> free(b.size(), false);
    // Data bytes [from, to) match by rule.
    const auto anyOf = [&](std::size_t from, std::size_t to) {
        // Data byte i sits at frame position 3 + i, after the start, length and code bytes;
        // positions are capped at L so that a short request never frees its check byte.
        for (std::size_t i = from; i < to && i < L; ++i) free[3 + i] = true;
    };
    if (code == kAuthorize) {
        // anyOf(4, 8) frees data bytes 4..7, the identifier, while the meter number in bytes 0..3
        // still has to match.
        key_ = {};  // the authorization goes unscrambled; its reply hands out the key
        anyOf(4, 8);
    } else if (code == kWriteClock) {
        // All 8 clock bytes of a clock write may differ.
        anyOf(0, 8);
    } else if (code == kWriteArea && L >= 5) {
        // Data bytes 3..4 hold the password, after the area code (byte 0) and the 16-bit index
        // (bytes 1..2).
        anyOf(3, 5);  // the password
        // The area code is data byte 0, which is scrambled with key byte 0; a zero key leaves it
        // as recorded.
        const std::uint8_t area = b[3] ^ key_[0];
        if (area == kAreaPasswords) anyOf(5, L);
        // Identification: the identifier, the moment of the write, the seal over them.
        if (area == kAreaIdent && L >= 13) {
            anyOf(5, 13);
            // The last two data bytes are the record's seal, which changes together with the freed
            // identifier and moment.
            anyOf(L - 2, L);
        }
    }
    return std::make_unique<FrameRule>(b, std::move(free));
}

void ReplayProtocol5x::Answered(const common::SessionEntry& answer) {
    const Bytes& b = answer.bytes;
    // An authorization reply (code 4) with at least 5 data bytes carries the key in data bytes
    // 1..4, that is frame bytes 4..7; the size test keeps the copy within the recorded bytes.
    if (answer.kind == common::SessionKind::Frame && b.size() >= 8 && b[0] == kFrameStart && b[2] == kAuthorized &&
        b[1] >= 5)
        std::copy(b.begin() + 4, b.begin() + 8, key_.begin());
}

}  // namespace sim5x
