/*
 * Replays a recorded session as the meter side of a line. The constructor turns the session's
 * entries into steps: each recorded request gets its protocol rule and the answers that followed
 * it, and answers from before the first request form the opening. Feed gathers received bytes in a
 * pending buffer. For each step in turn, it asks the step's rule how long the request is, compares
 * it, then hands back the bytes taken and the answers as the rule rewrites them. The first
 * mismatch, or any byte after the last step, sets the failure text, and after that Feed takes
 * nothing more.
 */
#include "sim/replay/Replay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace simreplay {

namespace {

// A negative value marks a side where the request had already ended; any other value is shown as
// one hex byte.
std::string Byte(int v) {
    if (v < 0) return "nothing (the request ended)";
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    return common::HexText(&b, 1);
}

std::string EntryName(std::size_t entry, std::size_t line) {
    return "entry " + std::to_string(entry) + " (line " + std::to_string(line) + ")";
}

}  // namespace

// The recorded/received part appears only when at least one side holds a byte. Feed's
// whole-request difference has both at -1 and so shows only offset, place and note. With offset
// 12, recorded 0x0B and received 0x0C, the text reads "byte 12 of ...: recorded 0B, received 0C".
std::string DifferenceText(const Difference& d) {
    std::string out = "byte " + std::to_string(d.offset) + " of " + d.where;
    if (d.recorded >= 0 || d.received >= 0) out += ": recorded " + Byte(d.recorded) + ", received " + Byte(d.received);
    if (!d.note.empty()) out += " (" + d.note + ")";
    return out;
}

std::string CheckNote(const std::uint8_t* check, std::size_t width) {
    return "the check code received, " + common::HexText(check, width) + ", does not fit its bytes";
}

// Only the bytes both sides have are compared, so a wrong byte gives kDiffers before the request
// is complete. Otherwise the result is 0 while fewer bytes than recorded came, else the recorded
// length, and extra bytes stay for the next step. With 3 recorded bytes: 2 matching bytes give 0,
// and 5 bytes whose first 3 match give 3. An empty recorded request always gives 0.
std::size_t ExactRule::Length(const std::uint8_t* in, std::size_t n) const {
    const std::size_t k = std::min(n, recorded_.size());
    if (!std::equal(in, in + k, recorded_.begin())) return kDiffers;
    return n >= recorded_.size() ? recorded_.size() : 0;
}

std::optional<Difference> ExactRule::Compare(const std::uint8_t* in, std::size_t n) const {
    // Runs to the longer length, so a short or overlong input reports the first position past the
    // end, with -1 on the side that has no byte there.
    for (std::size_t i = 0; i < std::max(n, recorded_.size()); ++i) {
        const int r = i < recorded_.size() ? recorded_[i] : -1;
        const int g = i < n ? in[i] : -1;
        if (r != g) return Difference{i, "the request", r, g, {}};
    }
    return std::nullopt;
}

Replayer::Replayer(const common::Session& session, Protocol& protocol, double speed, std::string fileName)
    : file_(std::move(fileName)), speed_(speed > 0 ? speed : 1.0) {
    // A session recorded for another protocol is refused before any entry is looked at.
    if (session.header.protocol != protocol.Name())
        throw std::invalid_argument(file_ + ": a session of protocol \"" + session.header.protocol + "\" (" +
                                    session.header.program + "), not " + protocol.Name());
    // Counts every entry, "in" and "out", from 1, so the number names the entry's position in the
    // session.
    std::size_t number = 0;
    long long previousUs = 0;  // the time of the entry before
    for (const common::SessionEntry& e : session.entries) {
        ++number;
        // A wait that ended without a reply is stamped at its end; the bytes
        // it brought came before (every byte restarts the wait): they go out
        // at once after what preceded them.
        const long long atUs = e.kind == common::SessionKind::Timeout ? previousUs : e.timeUs;
        // Stamped after atUs is chosen, so a timeout always takes the time of the entry just
        // before it.
        previousUs = e.timeUs;
        if (e.direction == common::SessionDirection::Out) {
            Step s;
            s.entry = number;
            s.line = static_cast<std::size_t>(e.line);
            s.timeUs = e.timeUs;
            s.recorded = e.bytes;
            // Rule and Answered are called in session order, one call per entry, so the protocol
            // sees what earlier entries set up before it builds a later rule.
            s.rule = protocol.Rule(e);
            steps_.push_back(std::move(s));
            continue;
        }
        protocol.Answered(e);
        if (e.bytes.empty()) continue;  // a wait that brought nothing: silence is what the line gives anyway
        // Before the first request, delays count from time 0; after it, from the recorded time of
        // the latest request. Delay clamps a negative gap to 0.
        if (steps_.empty()) opening_.push_back(Answer{Delay(0, atUs), e.bytes, number});
        else steps_.back().answers.push_back(Answer{Delay(steps_.back().timeUs, atUs), e.bytes, number});
    }
    if (steps_.empty()) throw std::invalid_argument(file_ + ": the session holds no request to answer");
}

std::chrono::microseconds Replayer::Delay(long long fromUs, long long toUs) const {
    // A gap of 200000 us at speed 2 gives 100000 us, rounded to the nearest microsecond.
    const double us = static_cast<double>(std::max(0LL, toUs - fromUs)) / speed_;
    return std::chrono::microseconds(static_cast<long long>(std::llround(us)));
}

std::vector<Answer> Replayer::Opening() {
    // Later calls return nothing, so the opening answers go out once.
    if (opened_) return {};
    opened_ = true;
    return opening_;
}

bool Replayer::Feed(const std::uint8_t* p, std::size_t n, std::vector<Taken>& taken, std::vector<Answer>& out) {
    if (Stopped()) return false;
    // A request may span several Feed calls, and one call may complete several requests; the loop
    // takes them in order.
    pending_.insert(pending_.end(), p, p + n);
    while (!pending_.empty()) {
        // Every step has been taken yet bytes remain; the failure shows up to 64 of them.
        if (next_ == steps_.size()) {
            const Step& last = steps_.back();
            failure_ = "replay stopped: " + std::to_string(pending_.size()) + " byte(s) came after the last recorded request, " +
                       EntryName(last.entry, last.line) + " of " + file_ + ": " +
                       common::HexText(pending_.data(), std::min<std::size_t>(pending_.size(), 64));
            return false;
        }
        const Step& step = steps_[next_];
        const std::size_t length = step.rule->Length(pending_.data(), pending_.size());
        // The request is incomplete: the bytes stay pending, and true means wait for more.
        if (length == 0) return true;
        // On kDiffers, all pending bytes go to Compare so that it can find the offset.
        const std::size_t used = length == kDiffers ? pending_.size() : length;
        if (const auto d = step.rule->Compare(pending_.data(), used)) {
            Stop(step, *d, pending_.data(), used);
            return false;
        }
        if (length == kDiffers) {  // a rule that cannot tell where: the bytes as a whole
            Stop(step, Difference{0, "the request", -1, -1, "it does not fit the recorded one"}, pending_.data(), used);
            return false;
        }
        // Copied before the erase below removes these bytes from pending_.
        taken.push_back(Taken{Bytes(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used)), step.entry});
        for (const Answer& a : step.answers)
            out.push_back(Answer{a.delay, step.rule->Answer(pending_.data(), used, a.bytes), a.entry});
        // Whatever remains after this request starts the next step's request.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        ++next_;
    }
    return true;
}

void Replayer::Stop(const Step& step, const Difference& d, const std::uint8_t* in, std::size_t n) {
    // Both requests go into the failure text in full hex, so the reader can see the whole request
    // and not only the first differing byte.
    failure_ = "replay stopped: the request received differs from " + EntryName(step.entry, step.line) + " of " + file_ +
               ": " + DifferenceText(d) + "\n  recorded: " + common::HexText(step.recorded.data(), step.recorded.size()) +
               "\n  received: " + common::HexText(in, n);
}

std::string Replayer::Progress() const {
    std::string out = std::to_string(next_) + " of " + std::to_string(steps_.size()) + " recorded requests came";
    if (next_ < steps_.size()) out += "; the next is " + EntryName(steps_[next_].entry, steps_[next_].line);
    return out;
}

}  // namespace simreplay
