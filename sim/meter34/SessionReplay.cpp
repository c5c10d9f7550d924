/*
 * Recognises recorded version 3/4 meter requests as they are replayed, and re-frames the recorded
 * answers for the packet numbers actually received. Rule turns each recorded request into a
 * RequestRule: LoginRule for the controller login line, ExactRule for other lines and undecodable
 * bytes, and FrameRule for anything carrying a whole meter frame, with a mask of bytes that may
 * take any value. FrameRule finds where an incoming request ends (Length), reports the first
 * difference (Compare) and rebuilds the reply with a shifted packet number (Answer). Decode is
 * their common step: it splits a direct frame, route envelope or station frame into envelope and
 * unstuffed meter frame. Rule keeps the first keystream byte from AUTH_2 across calls, so it must
 * see requests in their recorded order.
 */
#include "sim/meter34/SessionReplay.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "meter34/CRCUtils.h"
#include "meter34/FCS16.h"
#include "meter34/MeterFrames.h"

namespace sim34 {

namespace {

using simreplay::Bytes;
using simreplay::Difference;
using simreplay::kDiffers;

// Meter frame escape: 7D 5E stands for the start byte and 7D 5D for 7D itself.
constexpr std::uint8_t kEscape = 0x7D;
constexpr std::uint8_t kRouteEscape = 0x73;
constexpr char kLogin[] = "SETTRANSPARENTMODE;";
// Command length without the terminating NUL; the password follows it on the line.
constexpr std::size_t kLoginLength = sizeof kLogin - 1;
constexpr std::uint8_t kSessionStep = 1, kWrite = 4;

std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

Bytes UnstuffMeter(const std::uint8_t* p, std::size_t n) {
    // At least one byte, so data() is usable for empty input; UnstuffFrame shrinks length in place
    // and the vector is cut to it.
    Bytes out(std::max<std::size_t>(n, 1));
    std::copy(p, p + n, out.begin());
    int length = static_cast<int>(n);
    meter34::UnstuffFrame(out.data(), length);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

Bytes StuffMeter(const Bytes& f) {
    // Room for every byte escaped plus one; then cut to the length StuffFrame reports.
    Bytes out(2 * f.size() + 1);
    out.resize(static_cast<std::size_t>(meter34::StuffFrame(f.data(), static_cast<int>(f.size()), out.data())));
    return out;
}

// The route envelope's own stuffing: 73 11 is 7A, 73 22 is 73.
Bytes UnstuffRoute(const std::uint8_t* p, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = p[i];
        // Byte 0 is the start and is never unescaped; a trailing 73 stays, and 73 before any other
        // byte yields that byte alone. Example: 7A 73 11 05 becomes 7A 7A 05.
        if (i > 0 && b == kRouteEscape && i + 1 < n) {
            const std::uint8_t next = p[++i];
            b = next == 0x11 ? meter34::kRFStart : next == 0x22 ? kRouteEscape : next;
        }
        out.push_back(b);
    }
    return out;
}

// Where a request ends, told by its framing as it arrives.
std::size_t FrameLength(const std::uint8_t* in, std::size_t n) {
    // Returns 0 while more bytes are needed, kDiffers when the bytes cannot be such a frame, else
    // the count of received (stuffed) bytes. unstuffed counts decoded bytes including the start,
    // so the byte decoded at index 1 is the length L and the frame ends after L + kFrameOverhead
    // decoded bytes; each escape adds one received byte.
    std::size_t unstuffed = 1;
    int L = -1;
    for (std::size_t i = 1; i < n; ++i) {
        std::uint8_t b = in[i];
        // A start byte inside means another frame began, so this one is broken.
        if (b == meter34::kFrameStart) return kDiffers;
        if (b == kEscape) {
            if (i + 1 >= n) return 0;
            b = in[++i];
            if (b != 0x5E && b != 0x5D) return kDiffers;
            b = b == 0x5E ? meter34::kFrameStart : kEscape;
        }
        if (unstuffed == 1) L = b;
        ++unstuffed;
        if (L >= 0 && unstuffed == static_cast<std::size_t>(L) + meter34::kFrameOverhead) return i + 1;
    }
    return 0;
}

std::size_t RouteLength(const std::uint8_t* in, std::size_t n) {
    std::size_t unstuffed = 1;
    int hops = -1, carried = -1;
    for (std::size_t i = 1; i < n; ++i) {
        std::uint8_t b = in[i];
        if (b == meter34::kRFStart) return kDiffers;
        if (b == kRouteEscape) {
            if (i + 1 >= n) return 0;
            b = in[++i];
            if (b != 0x11 && b != 0x22) return kDiffers;
            b = b == 0x11 ? meter34::kRFStart : kRouteEscape;
        }
        // The high nibble of byte 1 is hops minus one: 0x10 gives two hops, so after the hop byte,
        // four address bytes and the direction byte the carried length is decoded at index 7.
        if (unstuffed == 1) hops = (b >> 4) + 1;
        if (hops > 0 && unstuffed == static_cast<std::size_t>(2 * hops + 3)) carried = b;
        ++unstuffed;
        if (carried >= 0 && unstuffed == static_cast<std::size_t>(meter34::RFEnvelopeLength(hops, carried))) return i + 1;
    }
    return 0;
}

std::size_t StationLength(const std::uint8_t* in, std::size_t n) {
    // Station frames are not stuffed: byte 1 alone fixes the total, K + 4 bytes, and no byte makes
    // them kDiffers.
    if (n < 2) return 0;
    const std::size_t total = static_cast<std::size_t>(in[1]) + 4;
    return n >= total ? total : 0;
}

// A request or answer taken apart: the envelope (route-unstuffed, or the
// station frame as it is) and the meter frame it carries (unstuffed).
struct Unit {
    // envelopeCheck stays true unless a whole envelope was found and its check failed; direct
    // frames never change it.
    enum Kind { Direct, Route, Station, Other } kind = Other;
    Bytes envelope;
    std::size_t carriedAt = 0, carriedLength = 0;  // in envelope
    Bytes frame;                                   // empty when there is none
    bool envelopeCheck = true;
};

Unit Decode(const std::uint8_t* p, std::size_t n) {
    Unit u;
    if (n == 0) return u;
    if (p[0] == meter34::kFrameStart) {
        u.kind = Unit::Direct;
        u.frame = UnstuffMeter(p, n);
    } else if (p[0] == meter34::kRFStart) {
        u.kind = Unit::Route;
        u.envelope = UnstuffRoute(p, n);
        const Bytes& e = u.envelope;
        // Unstuffed layout: start, hop byte, two address bytes per hop, direction, carried length,
        // 0x08, the carried frame from 2*hops+5, then a two-byte FCS; 2*hops+7 is the size with an
        // empty carried frame. Any size mismatch leaves the unit without a frame.
        if (e.size() < 2) return u;
        const int hops = (e[1] >> 4) + 1;
        if (e.size() < static_cast<std::size_t>(2 * hops + 7)) return u;
        u.carriedAt = static_cast<std::size_t>(2 * hops + 5);
        u.carriedLength = e[static_cast<std::size_t>(2 * hops + 3)];
        if (e.size() != u.carriedAt + u.carriedLength + 2) return u;
        u.envelopeCheck = meter34::CheckFcs16(e.data(), e.size() - 2);
        u.frame = UnstuffMeter(e.data() + u.carriedAt, u.carriedLength);
    } else if (p[0] == meter34::kPLCStart) {
        u.kind = Unit::Station;
        u.envelope.assign(p, p + n);
        const std::size_t K = n >= 2 ? p[1] : 0;
        // The frame must be exactly K + 4 bytes, its last byte the Sum8 of bytes 1..K+2.
        if (n < 5 || n != K + 4) return u;
        u.envelopeCheck = p[K + 3] == meter34::Sum8(p + 1, K + 2);
        // Byte 4 decides where the meter frame starts; any other value carries none. Example: K =
        // 30 with 0x60 gives 34 bytes, the frame at 16..32 and the sum at 33.
        const std::size_t at = p[4] == 0x60 ? 16 : p[4] == 0x68 ? 26 : 0;
        if (at == 0 || K + 3 < at) return u;
        u.carriedAt = at;
        u.carriedLength = K + 3 - at;
        u.frame = UnstuffMeter(p + at, u.carriedLength);
    }
    return u;
}

bool WholeFrame(const Bytes& f) {
    return f.size() >= static_cast<std::size_t>(meter34::kFrameOverhead) && f[0] == meter34::kFrameStart &&
           f.size() == static_cast<std::size_t>(f[1]) + meter34::kFrameOverhead;
}

// The packet number, or -1 when there is no whole frame to read it from.
int PacketOf(const Unit& u) { return WholeFrame(u.frame) ? u.frame[8] & 0x0F : -1; }

// A whole, sound reply frame with its packet number moved by shift.
bool ShiftPacket(Bytes& f, int shift) {
    if (!WholeFrame(f) || !meter34::CheckFcs16(f.data(), f.size() - 2)) return false;
    // Only the low nibble moves, modulo 16: 0x3E shifted by 3 becomes 0x31. A reply whose recorded
    // FCS fails is left untouched.
    f[8] = static_cast<std::uint8_t>((f[8] & 0xF0) | ((f[8] + shift) & 0x0F));
    meter34::PutFcs16(f.data(), f.size() - 2);
    return true;
}

class FrameRule : public simreplay::RequestRule {
public:
    // free: bytes of the unstuffed meter frame matched by rule (any value).
    FrameRule(Bytes recorded, std::vector<bool> free) : recorded_(std::move(recorded)), free_(std::move(free)) {
        unit_ = Decode(recorded_.data(), recorded_.size());
    }

    std::size_t Length(const std::uint8_t* in, std::size_t n) const override {
        if (n == 0) return 0;
        // A request of a different kind than the recording is rejected by its first byte alone.
        if (in[0] != recorded_[0]) return kDiffers;
        switch (unit_.kind) {
            case Unit::Direct: return FrameLength(in, n);
            case Unit::Route: return RouteLength(in, n);
            case Unit::Station: return StationLength(in, n);
            case Unit::Other: break;
        }
        return kDiffers;
    }

    std::optional<Difference> Compare(const std::uint8_t* in, std::size_t n) const override {
        const Unit got = Decode(in, n);
        // A station frame carrying no meter frame (a query to the station itself) is compared byte
        // for byte.
        if (unit_.kind == Unit::Station && (unit_.frame.empty() || got.frame.empty()))
            return simreplay::ExactRule(recorded_).Compare(in, n);
        if (!got.envelopeCheck) {
            // The failed check is the envelope's tail: two FCS bytes for a route, one Sum8 byte
            // for a station frame.
            const std::size_t width = unit_.kind == Unit::Route ? 2 : 1;
            const std::size_t at = got.envelope.size() - width;
            return Difference{at, EnvelopeName(), -1, -1, simreplay::CheckNote(got.envelope.data() + at, width)};
        }
        if (unit_.kind == Unit::Route) {
            // Hop byte, route and direction, then the 0x08 after the length.
            const std::size_t lengthAt = unit_.carriedAt - 2;
            // The carried length is skipped because it follows the carried frame, compared below;
            // a missing byte counts as -1.
            for (std::size_t i = 0; i <= lengthAt + 1; ++i) {
                if (i == lengthAt) continue;
                const int r = i < unit_.envelope.size() ? unit_.envelope[i] : -1;
                const int g = i < got.envelope.size() ? got.envelope[i] : -1;
                if (r != g) return Difference{i, "the route envelope", r, g, {}};
            }
        }
        if (unit_.kind == Unit::Station) {
            // Byte 0 was matched by Length and the length byte K depends on the carried frame;
            // every other header byte must be identical.
            for (std::size_t i = 2; i < unit_.carriedAt; ++i) {
                const int g = i < got.envelope.size() ? got.envelope[i] : -1;
                if (unit_.envelope[i] != g) return Difference{i, "the station frame", unit_.envelope[i], g, {}};
            }
        }
        return CompareFrames(got.frame);
    }

    Bytes Answer(const std::uint8_t* in, std::size_t n, const Bytes& recorded) const override {
        const int was = PacketOf(unit_), now = PacketOf(Decode(in, n));
        // Nothing to shift when either request lacks a whole frame, the numbers agree, or no
        // answer was recorded.
        if (was < 0 || now < 0 || was == now || recorded.empty()) return recorded;
        // Example: recorded request 5 and incoming 7 give shift 2, so an answer recorded with 5
        // leaves with 7 and a stale one with 4 leaves with 6.
        const int shift = now - was;
        Unit a = Decode(recorded.data(), recorded.size());
        if (a.kind == Unit::Direct) {
            if (!ShiftPacket(a.frame, shift)) return recorded;
            return StuffMeter(a.frame);
        }
        if (a.frame.empty() || !a.envelopeCheck || !ShiftPacket(a.frame, shift)) return recorded;
        const Bytes carried = StuffMeter(a.frame);
        Bytes out;
        if (a.kind == Unit::Route) {
            const Bytes& e = a.envelope;
            const int hops = (e[1] >> 4) + 1;
            std::uint16_t route[meter34::kMaxRoute];
            // The route array holds kMaxRoute addresses; a longer route returns the recording as
            // it was.
            if (hops > meter34::kMaxRoute) return recorded;
            for (int i = 0; i < hops; ++i) route[i] = LE16(e.data() + 2 + 2 * i);
            out.resize(static_cast<std::size_t>(meter34::MaxStuffedRFEnvelope(hops)));
            // Rebuilt from the recorded hop byte, addresses and direction byte, so the envelope's
            // length and FCS fit the re-stuffed frame.
            out.resize(static_cast<std::size_t>(meter34::BuildRFFrame(e[1], e[static_cast<std::size_t>(2 * hops + 2)], route,
                                                                      hops, carried.data(),
                                                                      static_cast<int>(carried.size()), out.data())));
        } else {
            // Station data: the recorded header from byte 5 up to the carried frame, then the new
            // frame; byte 4 goes in as the command.
            Bytes data(a.envelope.begin() + 5, a.envelope.begin() + static_cast<std::ptrdiff_t>(a.carriedAt));
            data.insert(data.end(), carried.begin(), carried.end());
            out.resize(data.size() + 6);
            out.resize(static_cast<std::size_t>(
                meter34::BuildPLCFrame(a.envelope[4], data.data(), static_cast<int>(data.size()), out.data())));
        }
        return out.empty() ? recorded : out;
    }

private:
    std::string EnvelopeName() const {
        return unit_.kind == Unit::Route ? "the route envelope" : unit_.kind == Unit::Station ? "the station frame" : "the meter frame";
    }
    std::string FrameName() const {
        return unit_.kind == Unit::Route     ? "the meter frame in the route envelope"
               : unit_.kind == Unit::Station ? "the meter frame in the station frame"
                                             : "the meter frame";
    }

    std::optional<Difference> CompareFrames(const Bytes& got) const {
        const Bytes& rec = unit_.frame;
        const std::string where = FrameName() + " (unstuffed)";
        // A whole received frame with a failing FCS is reported at its check before any byte is
        // compared.
        if (WholeFrame(got) && !meter34::CheckFcs16(got.data(), got.size() - 2))
            return Difference{got.size() - 2, where, -1, -1, simreplay::CheckNote(got.data() + got.size() - 2, 2)};
        const std::size_t checkAt = rec.size() >= 2 ? rec.size() - 2 : 0;
        for (std::size_t i = 0; i < std::max(rec.size(), got.size()); ++i) {
            // With equal sizes the FCS bytes are skipped, the received one being verified above;
            // with unequal sizes they are compared like any byte.
            if (i >= checkAt && i < rec.size() && got.size() == rec.size()) break;  // the checks, verified above
            const int r = i < rec.size() ? rec[i] : -1;
            const int g = i < got.size() ? got[i] : -1;
            // Free bytes match any value, but only where both frames have them.
            if (i < free_.size() && free_[i] && r >= 0 && g >= 0) continue;
            // At byte 8 only the high nibble must match; the low nibble is the packet number.
            const bool same = i == 8 && r >= 0 && g >= 0 ? (r & 0xF0) == (g & 0xF0) : r == g;
            if (same) continue;
            std::string note;
            if (i >= 10 && rec.size() > 9 && (rec[9] & 0x80))
                note = "the payload is enciphered with the session key: the program must open access with the key A "
                       "the session was recorded with";
            return Difference{i, where, r, g, note};
        }
        return std::nullopt;
    }

    Bytes recorded_;
    std::vector<bool> free_;
    Unit unit_;
};

// The controller's login line: any password between the command and the line end.
class LoginRule : public simreplay::RequestRule {
public:
    std::size_t Length(const std::uint8_t* in, std::size_t n) const override {
        // Comparing only the bytes received so far lets a partial command wait for more (0) rather
        // than fail.
        const std::size_t k = std::min(n, kLoginLength);
        if (std::memcmp(in, kLogin, k) != 0) return kDiffers;
        for (std::size_t i = kLoginLength; i < n; ++i)
            if (in[i] == '\n') return i + 1;
        return 0;
    }
    std::optional<Difference> Compare(const std::uint8_t* in, std::size_t n) const override {
        for (std::size_t i = 0; i < kLoginLength; ++i)
            if (i >= n || in[i] != static_cast<std::uint8_t>(kLogin[i]))
                return Difference{i, "the controller login line", kLogin[i], i < n ? in[i] : -1, {}};
        // Length ended the line at its LF; the byte before it must be CR, and n must leave room
        // for CR LF after the command.
        if (n < kLoginLength + 2 || in[n - 2] != '\r')
            return Difference{n - 1, "the controller login line", '\r', in[n - 2], "the line ends with CR LF"};
        return std::nullopt;
    }
};

}  // namespace

const char* ReplayProtocol34::Name() const { return common::kProtocol34; }

std::unique_ptr<simreplay::RequestRule> ReplayProtocol34::Rule(const common::SessionEntry& request) {
    const Bytes& b = request.bytes;
    if (request.kind == common::SessionKind::Line && b.size() >= kLoginLength &&
        std::memcmp(b.data(), kLogin, kLoginLength) == 0)
        return std::make_unique<LoginRule>();
    const Unit u = Decode(b.data(), b.size());
    // Other lines, undecodable bytes and units without a whole meter frame must match byte for
    // byte.
    if (request.kind == common::SessionKind::Line || u.kind == Unit::Other || !WholeFrame(u.frame))
        return std::make_unique<simreplay::ExactRule>(b);
    const Bytes& f = u.frame;
    std::vector<bool> free(f.size(), false);
    // The payload starts at byte 10 and holds L bytes, the last one at 10 + L - 1 being its sum;
    // byte 9 holds the type in bits 0..6 and the cipher flag in bit 7.
    const std::size_t L = f[1];
    const std::uint8_t type = f[9] & 0x7F;
    const bool enciphered = (f[9] & 0x80) != 0;
    const std::uint8_t* p = f.data() + 10;
    // Payload bytes [from, to) and the sum after them match by rule.
    const auto anyOf = [&](std::size_t from, std::size_t to) {
        // Example: AUTH_1 with L = 6 and anyOf(1, 5) frees payload bytes 1..4 plus the sum at 5,
        // that is frame bytes 11..15.
        for (std::size_t i = from; i < to && i < L; ++i) free[10 + i] = true;
        free[10 + L - 1] = true;
    };
    if (type == kSessionStep && !enciphered && L == 6 && p[0] == 0x01) {
        anyOf(1, 5);  // AUTH_1: the answer from the keys
    } else if (type == kSessionStep && enciphered && L == 7) {
        // XOR of the received byte with its known clear value gives the keystream byte, kept for
        // the writes that follow until the next AUTH_2.
        keystream0_ = static_cast<std::uint8_t>(p[0] ^ 0x02);  // AUTH_2 starts with 0x02 in clear
        anyOf(2, 6);                                           // the password
    } else if (type == kWrite && L >= 2) {
        int code = p[0];
        // With no AUTH_2 seen before, the code is -1 and no field is freed.
        if (enciphered) code = keystream0_ ? (p[0] ^ *keystream0_) : -1;
        if (code == 0x04 && L >= 4) anyOf(2, L - 1);           // new keys, or a new password
        // anyOf(1, 9) frees the eight clock bytes after the code, plus the sum.
        if (code == 0x0B && L == 10) anyOf(1, 9);              // SetDateTime: the clock
    }
    return std::make_unique<FrameRule>(b, std::move(free));
}

}  // namespace sim34
