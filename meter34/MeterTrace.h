#pragma once
// The exchange log of meters of versions 3 and 4 (common/core/ExchangeLog.h):
// what the envelope and command layers report, and how their bytes read.
//
// The exchanges report every envelope sent and every reply, rejected frame
// and time-out they receive; the command layer says which request is under
// way (its command in clear, the session key) and whether CheckReply took a
// reply, so that the reply is logged once, with its verdict. All of it runs
// only while someone listens (common::TraceTap()).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CRCUtils.h"
#include "MeterExchange.h"
#include "common/core/ExchangeLog.h"

namespace meter34::trace {

enum class Envelope : std::uint8_t { Direct, RFRoute, PLC };

// The request a reply answers, as the command layer knows it.
struct Request {
    Key4 key;                           // session key: reads payloads that carry the cipher bit
    std::uint8_t type = 0;              // packet type
    std::vector<std::uint8_t> command;  // command bytes and their sum, in clear
};

// ---- decoding ----

// What bytes as on the wire mean: envelope, meter frame, command or result,
// payload (deciphered when request gives the key). request: the request
// under way, or nullptr.
std::string Describe(Envelope envelope, const std::uint8_t* wire, int count, const Request* request);
// The name of a command from its packet type and clear command bytes:
// "команда 0x14 «GetStruct», структура 9, индекс 0", "AUTH_0 ...".
std::string CommandText(std::uint8_t type, const std::uint8_t* command, int count);
// The wire bytes of a request as a session file keeps them, when its
// command carries a password or a key (AUTH_1, AUTH_2, command 0x04): those
// bytes zeroed in clear, the sum, the cipher and the frame's and envelope's
// checks made anew. Empty when there is nothing to blank.
std::vector<std::uint8_t> Blanked(Envelope envelope, const std::uint8_t* wire, int count, const Request* request);
// Why CheckReply skipped a frame (code 250..254), with what it expected.
std::string SkipText(std::uint8_t code, std::uint8_t expectedPacket, std::uint32_t expectedMeter);

// ---- hooks ----

// An envelope went out (written: whether the link took it).
void Sent(Envelope envelope, const std::uint8_t* wire, int count, bool written);

// The request of the command layer under way (made only while someone
// listens). A reply the exchange receives meanwhile waits for Verdict.
class RequestScope {
public:
    RequestScope(const Key4& key, std::uint8_t type, const std::uint8_t* command, int count);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    // CheckReply's verdict on the reply just received: taken, or skipped
    // with its code (what it expected: the packet and meter numbers).
    void Verdict(bool taken, std::uint8_t code, std::uint8_t expectedPacket, std::uint32_t expectedMeter);

    struct State;

private:
    std::unique_ptr<State> state_;
    State* previous_;
};

// The end of one receive: a frame (logged at once, or held for the verdict
// of a request under way), a give-up, a time-out or a lost link, with the
// bytes that came.
void Received(Envelope envelope, common::Received result, std::vector<std::uint8_t> bytes, long long timeoutMs);

// What became of bytes an assembler let go while receiving.
enum class Drop : std::uint8_t {
    Outside,  // they came while it waited for a start byte
    Restart,  // a start byte in the middle began the next frame
    Damaged,  // it threw the frame away (check, escape, hops, reply bit, letter: told from the bytes)
};
void Dropped(Envelope envelope, Drop what, std::vector<std::uint8_t> bytes);

// An assembler of the exchanges, watched while the log listens: every byte
// is kept; the frames it drops quietly and the bytes outside any frame are
// logged as they go (seen from where its position goes), the rest is handed
// to Received at the end. The assembler itself is not touched.
template <class Assembler>
class Watched {
public:
    Watched(Assembler& a, Envelope envelope, std::uint8_t startByte) : a_(a), envelope_(envelope), start_(startByte) {}

    common::Push push(std::uint8_t b) {
        const int before = a_.position();
        bytes_.push_back(b);
        const common::Push r = a_.push(b);
        if (r != common::Push::NeedMore) return r;
        const int after = a_.position();
        if (before > 0 && after == 1 && b == start_) {
            bytes_.pop_back();
            Dropped(envelope_, Drop::Restart, std::move(bytes_));
            bytes_.assign(1, b);
            outside_ = 0;
        } else if (before > 0 && after == 0) {
            Dropped(envelope_, Drop::Damaged, std::move(bytes_));
            bytes_.clear();
            outside_ = 0;
        } else if (after == 0) {
            outside_ = bytes_.size();
        } else if (before == 0 && outside_ > 0) {
            // A frame begins with b: what came before it is logged apart.
            Dropped(envelope_, Drop::Outside, std::vector<std::uint8_t>(bytes_.begin(), bytes_.end() - 1));
            bytes_.erase(bytes_.begin(), bytes_.end() - 1);
            outside_ = 0;
        }
        return r;
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    Assembler& a_;
    Envelope envelope_;
    std::uint8_t start_;
    std::vector<std::uint8_t> bytes_;
    std::size_t outside_ = 0;
};

// The shared receive loop over a watched assembler, reported at its end.
template <class Source, class Assembler>
common::Received Receive(Source& source, Assembler& a, const common::ReceiveTimes& times, Envelope envelope) {
    const std::uint8_t start = envelope == Envelope::RFRoute ? kRFStart : envelope == Envelope::PLC ? kPLCStart : kFrameStart;
    Watched<Assembler> watched(a, envelope, start);
    const common::Received r = common::ReceiveFrame(source, watched, times);
    Received(envelope, r, std::move(watched.Bytes()), times.nextByteMs);
    return r;
}

}  // namespace meter34::trace
