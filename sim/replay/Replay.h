#pragma once
// Replaying a recorded session (common/core/SessionFile.h) as the meter side
// of the line, without I/O: the emulators feed it what the program sends and
// send what it hands back, when it says.
//
// Each request that arrives is matched to the next recorded request ("out"
// entry); the entries the meter side sent after that request in the
// recording ("in" entries up to the next request: replies, rejected bytes,
// the bytes of a wait that ended without a reply, modem and controller
// lines) go out with their recorded delays, divided by the replay speed.
// What may differ from run to run (packet numbers, fields zeroed for
// privacy, clock values, check codes over them) is matched by the
// protocol's rule; everything else byte for byte. The first request that
// does not match stops the replay with the entry and the first differing
// byte.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/SessionFile.h"

namespace simreplay {

using Bytes = std::vector<std::uint8_t>;

// Where a received request first differs from the recorded one.
struct Difference {
    std::size_t offset = 0;  // byte of `where`, from 0
    std::string where;       // "the meter frame", "the route envelope", ...
    int recorded = -1;       // the byte values there (-1: none, the request ended)
    int received = -1;
    std::string note;        // what else the reader should know
};

// "byte 12 of the meter frame: recorded 0B, received 0C".
std::string DifferenceText(const Difference& d);
// The note of a check code that does not fit the bytes it covers.
std::string CheckNote(const std::uint8_t* check, std::size_t width);

// Length's answer when the bytes can no longer become the request.
inline constexpr std::size_t kDiffers = static_cast<std::size_t>(-1);

// How one recorded request is matched.
class RequestRule {
public:
    virtual ~RequestRule() = default;
    // How many of the n bytes received make the request: 0 when more are
    // needed, kDiffers when they cannot become it (Compare then says where).
    virtual std::size_t Length(const std::uint8_t* in, std::size_t n) const = 0;
    // nullopt when the request matches the recorded one.
    virtual std::optional<Difference> Compare(const std::uint8_t* in, std::size_t n) const = 0;
    // A recorded answer as it goes out after the request in was taken.
    virtual Bytes Answer(const std::uint8_t* in, std::size_t n, const Bytes& recorded) const {
        (void)in;
        (void)n;
        return recorded;
    }
};

// Byte for byte: modem lines, station queries, anything without a rule.
class ExactRule : public RequestRule {
public:
    explicit ExactRule(Bytes recorded) : recorded_(std::move(recorded)) {}
    std::size_t Length(const std::uint8_t* in, std::size_t n) const override;
    std::optional<Difference> Compare(const std::uint8_t* in, std::size_t n) const override;

private:
    Bytes recorded_;
};

// The rules of one protocol. It is shown the session's entries once, in
// order, so that it can follow what the session sets up (keys).
class Protocol {
public:
    virtual ~Protocol() = default;
    // The protocol a session file must name (common::kProtocol34, ...).
    virtual const char* Name() const = 0;
    // The rule of a recorded request ("out" entry).
    virtual std::unique_ptr<RequestRule> Rule(const common::SessionEntry& request) = 0;
    // An answer the meter side sent ("in" entry).
    virtual void Answered(const common::SessionEntry& answer) { (void)answer; }
};

// What goes out, delay counted from the arrival of the request it answers
// (or from the start of the line, before the first request).
struct Answer {
    std::chrono::microseconds delay{0};
    Bytes bytes;
    std::size_t entry = 0;  // its entry number
};

// One request that came, and the entry it matched (for logs).
struct Taken {
    Bytes bytes;
    std::size_t entry = 0;
};

class Replayer {
public:
    // Throws std::invalid_argument when the session is of another protocol
    // or holds no request. speed > 0: delays are divided by it.
    Replayer(const common::Session& session, Protocol& protocol, double speed, std::string fileName);

    // The answers recorded before the first request: sent once a line is there.
    std::vector<Answer> Opening();
    // Bytes from the line: for every request they complete, what was taken
    // and the answers to send. false once the replay stopped (Failure says why).
    bool Feed(const std::uint8_t* p, std::size_t n, std::vector<Taken>& taken, std::vector<Answer>& out);

    bool Stopped() const { return !failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    // Every recorded request came and was answered.
    bool Complete() const { return next_ == steps_.size() && !Stopped(); }
    std::size_t RequestCount() const { return steps_.size(); }
    std::size_t RequestsTaken() const { return next_; }
    // "4 of 9 recorded requests came; the next is entry 12 (line 13)".
    std::string Progress() const;

private:
    struct Step {
        std::size_t entry = 0, line = 0;
        long long timeUs = 0;
        Bytes recorded;
        std::unique_ptr<RequestRule> rule;
        std::vector<Answer> answers;
    };
    void Stop(const Step& step, const Difference& d, const std::uint8_t* in, std::size_t n);
    std::chrono::microseconds Delay(long long fromUs, long long toUs) const;

    std::string file_;
    double speed_;
    std::vector<Answer> opening_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Bytes pending_;
    bool opened_ = false;
    std::string failure_;
};

}  // namespace simreplay
