/*
 * Carries meter frames of versions 3 and 4 over a link in one of three ways: bare on the line,
 * inside a radio route envelope, or inside a PLC base-station frame. Each exchange's SendFrame
 * wraps and writes a stuffed frame in one Write. Its ReceiveFrame feeds a fresh assembler through
 * Receive and copies out the unstuffed meter frame. Every receive has two limits: a per-byte
 * time-out from ReplyTimeoutMs, and an absolute end, normally TryEnd, built from ReceiveBoundMs.
 * PLC station queries use their own, longer time-out.
 */
#include "MeterExchange.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "CRCUtils.h"
#include "FCS16.h"
#include "MeterTrace.h"

namespace meter34 {

namespace {

// Feeds bytes from the link to the assembler until it reports a frame or
// gives up, the time-out (restarted by every byte) passes, notAfter passes,
// or the link is lost.
// While the exchange log listens, the bytes are watched on the way (MeterTrace.h).
template <class Assembler>
common::Received Receive(links::TCommunication& link, long long timeoutMs, common::Clock::time_point notAfter,
                         Assembler& a, trace::Envelope envelope) {
    // The value is rounded up, so a bound less than a millisecond away still counts as open. Once
    // the bound has passed, the receive reports a time-out without reading a byte.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(notAfter - common::Clock::now()).count();
    if (left <= 0) {
        if (common::TraceTap()) trace::Received(envelope, common::Received::TimedOut, {}, timeoutMs);
        return common::Received::TimedOut;
    }
    links::LinkSource source{link};
    const auto times = common::RestartedTimeout(timeoutMs, left);
    if (common::TraceTap()) return trace::Receive(source, a, times, envelope);
    return common::ReceiveFrame(source, a, times);
}

// Writes an envelope; the log hears of it.
bool Write(links::TCommunication& link, const std::uint8_t* bytes, int count, trace::Envelope envelope) {
    const bool written = link.Write(bytes, count);
    if (common::TraceTap()) trace::Sent(envelope, bytes, count, written);
    return written;
}

// A bound of its own for a receive that is not part of a try.
common::Clock::time_point BoundFromNow(const links::TCommunication& link, long long timeoutMs, int longestBytes) {
    return common::Clock::now() + std::chrono::milliseconds(ReceiveBoundMs(link, timeoutMs, longestBytes));
}

}  // namespace

// A negative time-out counts as 0. With a 4000 ms time-out and a line time of 300 ms for the
// longest reply, the bound is 2 × 4000 + 300 = 8300 ms.
long long ReceiveBoundMs(const links::TCommunication& link, long long timeoutMs, int longestBytes) {
    return 2 * std::max<long long>(timeoutMs, 0) + link.LineTimeMs(longestBytes);
}

long long TMeterExchange::TryBoundMs() const {
    return Link == nullptr ? 0 : ReceiveBoundMs(*Link, ReplyTimeoutMs(), LongestReplyBytes());
}

common::Clock::time_point TMeterExchange::TryEnd() const {
    return common::Clock::now() + std::chrono::milliseconds(TryBoundMs());
}

// ---- direct frames ----

Push DirectFrameAssembler::push(std::uint8_t b) {
    // After a delivered frame p_ equals expected_, so the next byte starts a new frame instead of
    // overrunning the old one.
    if (p_ == expected_) reset();  // the previous frame was delivered
    if (b == kFrameStart) {
        reset();
    } else if (b == 0x7D) {
        escape_ = true;
        return Push::NeedMore;
    } else if (escape_) {
        escape_ = false;
        // After the escape byte 0x7D only 0x5E (for 0x7E) and 0x5D (for 0x7D) are legal; any other
        // value drops everything collected so far.
        if (b == 0x5E) b = 0x7E;
        else if (b == 0x5D) b = 0x7D;
        else {
            reset();
            return Push::NeedMore;
        }
    }
    if (p_ == 0 && b != kFrameStart) return Push::NeedMore;  // waiting for the start
    // The byte after the start is the length L, and the frame runs to L + kFrameOverhead bytes: L
    // = 5 gives 17, the L + 12 that CheckReply accepts. No checksum is tested here; CheckReply
    // does that.
    if (p_ == 1) expected_ = b + kFrameOverhead;
    buf_[p_++] = b;
    return p_ == expected_ ? Push::Frame : Push::NeedMore;
}

bool ReceiveDirectFrame(links::TCommunication& link, std::uint8_t* buffer, int& length) {
    TDirect_MeterExchange direct(&link);
    return direct.ReceiveFrame(buffer, length);
}

bool TDirect_MeterExchange::SendFrame(const std::uint8_t* frame, int length) {
    return Link != nullptr && Write(*Link, frame, length, trace::Envelope::Direct);
}

long long TDirect_MeterExchange::ReplyTimeoutMs() const {
    return Link == nullptr ? 0 : static_cast<long long>(Link->Timeout) + Link->ExtraTimeout;
}

bool TDirect_MeterExchange::ReceiveFrame(std::uint8_t* buffer, int& length, common::Clock::time_point notAfter) {
    if (Link == nullptr) return false;
    DirectFrameAssembler a;
    if (Receive(*Link, ReplyTimeoutMs(), notAfter, a, trace::Envelope::Direct) != common::Received::Frame) return false;
    std::memcpy(buffer, a.data(), static_cast<std::size_t>(a.length()));
    length = a.length();
    return true;
}

// ---- radio route ----

Push RFFrameAssembler::push(std::uint8_t b) {
    if (p_ == expected_) reset();
    if (p_ == 0 && b != kRFStart) return Push::NeedMore;
    if (b == kRFStart) {
        reset();
    } else if (b == 0x73) {
        escape_ = true;
        return Push::NeedMore;
    } else if (escape_) {
        escape_ = false;
        // After the escape byte 0x73, 0x11 stands for 0x7A and 0x22 for 0x73; any other value
        // drops the envelope.
        if (b == 0x11) b = 0x7A;
        else if (b == 0x22) b = 0x73;
        else {
            reset();
            return Push::NeedMore;
        }
    }
    if (p_ == 1) {
        // The high nibble of the second byte counts the hops, and the envelope's minimum size
        // follows from it. Example: 0x20 gives hops 2, so expected_ is 2 × 3 + 5 = 11 for now.
        hops_ = b >> 4;
        expected_ = 2 * (hops_ + 1) + 5;
    }
    if (p_ == expected_ - 2 && !lengthSeen_) {
        // The byte here is M, the carried length, so the envelope is header plus M bytes plus two
        // FCS bytes. With hops 2 the M byte sits at index 9. M = 10 then makes expected_ 11 + 10 +
        // 2 = 23, and the carried frame occupies indexes 11 to 20.
        expected_ = (expected_ + b + 2) % 256;  // the M byte
        lengthSeen_ = true;
    }
    buf_[p_++] = b;
    if (p_ == expected_) {
        const int dir = 2 * (hops_ + 1) + 2;
        // The envelope is delivered only when four conditions hold: it is at least header plus FCS
        // long, the FCS over all but the last two bytes holds, the low nibble of the second byte
        // is 0, and byte 2 × (hops + 1) + 2 has its high bit set. Otherwise assembly waits for the
        // next start.
        const bool ok = expected_ >= 2 * (hops_ + 1) + 7 && CheckFcs16(buf_, static_cast<std::size_t>(expected_ - 2)) &&
                        (buf_[1] & 0x0F) == 0 && (buf_[dir] & 0x80) != 0;
        if (ok) return Push::Frame;
        reset();
        return Push::NeedMore;
    }
    // Example: with hops 2 and M = 250 the sum 263 wraps to 7 while ten bytes are already in, so
    // the receive ends.
    if (p_ > expected_) return Push::Reset;  // the announced length wrapped
    return Push::NeedMore;
}

bool TRF_Route_MeterExchange::SetRoute(const std::string& text) {
    std::uint16_t route[kMaxRoute];
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = text.find(';', pos);
        std::string entry = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::size_t b = 0, e = entry.size();
        while (b < e && std::isspace(static_cast<unsigned char>(entry[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(entry[e - 1]))) --e;
        entry = entry.substr(b, e - b);
        std::size_t i = 0;
        if (i < entry.size() && (entry[i] == '-' || entry[i] == '+')) ++i;
        // An empty entry, as in "1;;2" or after a trailing ';', fails the whole route, and so does
        // a lone sign.
        if (i == entry.size()) return false;
        long long v = 0;
        for (; i < entry.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(entry[i]))) return false;
            // Reducing at each digit keeps v small for input of any length: "70000" gives 4464.
            v = (v * 10 + (entry[i] - '0')) % 65536;
        }
        // A minus sign negates modulo 65536, so "-1" gives 65535.
        if (entry[0] == '-') v = (65536 - v) % 65536;
        if (count == kMaxRoute) return false;
        route[count++] = static_cast<std::uint16_t>(v);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    // Route and RouteLast change only after every entry has parsed, so a failed call keeps the
    // previous route.
    std::memcpy(Route, route, sizeof(std::uint16_t) * static_cast<std::size_t>(count));
    RouteLast = static_cast<std::uint8_t>(count - 1);
    return true;
}

bool TRF_Route_MeterExchange::SendFrame(const std::uint8_t* frame, int length) {
    if (Link == nullptr) return false;
    std::uint8_t out[kFrameBufferSize];
    const int n = BuildRFEnvelope(Route, RouteLast + 1, frame, length, out);
    if (n == 0) return false;
    return Write(*Link, out, n, trace::Envelope::RFRoute);
}

long long TRF_Route_MeterExchange::ReplyTimeoutMs() const {
    // Example: a route of three addresses with Timeout 4000 and ExtraTimeout 0 waits up to 12000
    // ms between bytes.
    return Link == nullptr ? 0 : static_cast<long long>(RouteLast + 1) * Link->Timeout + Link->ExtraTimeout;
}

bool TRF_Route_MeterExchange::ReceiveFrame(std::uint8_t* buffer, int& length, common::Clock::time_point notAfter) {
    if (Link == nullptr) return false;
    RFFrameAssembler a;
    const auto r = Receive(*Link, ReplyTimeoutMs(), notAfter, a, trace::Envelope::RFRoute);
    if (r != common::Received::Frame) {
        if (r == common::Received::Reset) length = 0;
        return false;
    }
    length = a.carriedLength();
    std::memcpy(buffer, a.carried(), static_cast<std::size_t>(length));
    // The radio envelope carries the meter frame still stuffed, so it is unstuffed after copying.
    UnstuffFrame(buffer, length);
    return true;
}

// ---- PLC base station ----

bool PLCFrameAssembler::acceptable() const {
    if (expected_ < 6 || buf_[4] != letter_) return false;
    switch (letter_) {
        case 0x68: return expected_ >= 27;  // 21 bytes before the carried frame
        case 0x65: return expected_ >= 11;  // count at offsets 8..9
        case 0x69: return expected_ >= 28;  // record at offsets 6..26
        default: return true;
    }
}

Push PLCFrameAssembler::push(std::uint8_t b) {
    if (p_ == expected_) reset();
    if (p_ == 0 && b != kPLCStart) return Push::NeedMore;
    // K is the second byte, and the frame is K + 4 bytes modulo 256. K = 253 wraps to 1, below the
    // two bytes already in, which ends the receive with Reset.
    if (p_ == 1) expected_ = (b + 4) % 256;
    buf_[p_++] = b;
    if (p_ == expected_) {
        if (expected_ >= 2 && buf_[expected_ - 1] == Sum8(buf_ + 1, static_cast<std::size_t>(expected_ - 2)) &&
            acceptable())
            return Push::Frame;
        reset();
        return Push::NeedMore;
    }
    if (p_ > expected_) return Push::Reset;
    return Push::NeedMore;
}

bool TPLC_MeterExchange::SendFrame(const std::uint8_t* frame, int length) {
    if (Link == nullptr) return false;
    std::uint8_t out[kFrameBufferSize];
    const int n = BuildPLCEnvelope(Destination, frame, length, out);
    if (n == 0) return false;
    return Write(*Link, out, n, trace::Envelope::PLC);
}

long long TPLC_MeterExchange::ReplyTimeoutMs() const {
    // Example: Timeout 4000 and ExtraTimeout 0 give 9000 ms.
    return Link == nullptr ? 0 : static_cast<long long>(Link->ExtraTimeout) + Link->Timeout + 5000;
}

bool TPLC_MeterExchange::ReceiveFrame(std::uint8_t* buffer, int& length, common::Clock::time_point notAfter) {
    if (Link == nullptr) return false;
    PLCFrameAssembler a(0x68);
    const auto r = Receive(*Link, ReplyTimeoutMs(), notAfter, a, trace::Envelope::PLC);
    if (r != common::Received::Frame) {
        if (r == common::Received::Reset) length = 0;
        return false;
    }
    // The carried frame starts at offset 26 and stops before the final sum byte. A frame with K =
    // 40 is 44 bytes long and carries 17.
    length = a.length() - 27;  // K - 23
    std::memcpy(buffer, a.data() + 26, static_cast<std::size_t>(length));
    UnstuffFrame(buffer, length);
    return true;
}

bool TPLC_MeterExchange::Query(const std::uint8_t* query, int length, PLCFrameAssembler& answer) {
    if (Link == nullptr || !Write(*Link, query, length, trace::Envelope::PLC)) return false;
    // Station queries wait 10 s plus ExtraTimeout between bytes, whatever the link's Timeout is.
    // They get a bound of their own because they are not part of a meter try.
    const long long t = static_cast<long long>(Link->ExtraTimeout) + 10000;
    return Receive(*Link, t, BoundFromNow(*Link, t, kMaxPLCFrame), answer, trace::Envelope::PLC) ==
           common::Received::Frame;
}

std::uint16_t TPLC_MeterExchange::GetModemCount() {
    std::uint8_t q[kPLCModemCountQueryLength];
    BuildPLCModemCountQuery(q);
    PLCFrameAssembler a(0x65);
    if (!Query(q, sizeof q, a)) return 0;
    return static_cast<std::uint16_t>(a.data()[8] | (a.data()[9] << 8));
}

bool TPLC_MeterExchange::GetNodeInfo(std::uint16_t index, std::uint8_t record[21]) {
    std::uint8_t q[kPLCNodeQueryLength];
    BuildPLCNodeQuery(index, q);
    PLCFrameAssembler a(0x69);
    if (!Query(q, sizeof q, a)) return false;
    std::memcpy(record, a.data() + 6, 21);
    return true;
}

}  // namespace meter34
