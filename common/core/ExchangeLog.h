#pragma once
// The exchange log: every frame and text line that goes over a meter's line,
// with its monotonic time, its direction, the bytes as on the wire and what
// they mean.
//
// The protocol layers report to one process-wide listener (TraceTap). While
// nobody listens the tap is empty and every hook is a single null check; the
// layers build entries and decode bytes only behind that check. Listeners
// are the bounded store the log window shows (ExchangeLog) and the printer
// of the command-line tools' --trace (TracePrinter). Entries may come from
// any thread (the console's TCP server has a thread per client).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Wait.h"

namespace common {

enum class TraceDirection : std::uint8_t {
    Sent,          // a frame went out
    Received,      // a frame came in and was taken
    Rejected,      // bytes came in and were thrown away (why: in the text)
    TimedOut,      // the wait for a reply ended without one
    LineSent,      // a text line to a modem or a controller
    LineReceived,  // a text line from a modem or a controller
};

// The word the log shows for a direction.
const char* DirectionText(TraceDirection d);

struct TraceEntry {
    Clock::time_point time;
    TraceDirection direction = TraceDirection::Sent;
    std::vector<std::uint8_t> bytes;  // as on the wire (stuffed, scrambled)
    std::string text;                 // the decoding
    // The bytes as a session file keeps them when they carry passwords or
    // keys: those fields zeroed (in clear, then enciphered or scrambled
    // again as on the wire), the frame's checks made anew. Empty when the
    // bytes carry none (they are kept as they are).
    std::vector<std::uint8_t> blanked;
};

class TraceListener {
public:
    virtual ~TraceListener() = default;
    // Called from the thread that saw the bytes.
    virtual void OnEntry(TraceEntry entry) = 0;
};

namespace detail {
extern std::atomic<TraceListener*> traceTap;
}

// The listener, or nullptr while nobody listens: the check every hook makes.
inline TraceListener* TraceTap() noexcept { return detail::traceTap.load(std::memory_order_acquire); }
// Installs a listener (nullptr: nobody listens). The caller keeps it alive
// until it is uninstalled.
void SetTraceTap(TraceListener* listener);

// Hands an entry stamped now to the listener, if any.
void Trace(TraceDirection direction, const std::uint8_t* bytes, std::size_t count, std::string text);
inline void Trace(TraceDirection direction, const std::vector<std::uint8_t>& bytes, std::string text) {
    Trace(direction, bytes.data(), bytes.size(), std::move(text));
}
// Hands an entry as it is (stamped by the caller) to the listener, if any.
void Trace(TraceEntry entry);
// A text line to or from a modem or a controller: what + ": «line»".
// blanked: the line as a session file keeps it, when it carries a password.
void TraceText(TraceDirection direction, const void* bytes, std::size_t count, const std::string& what,
               std::vector<std::uint8_t> blanked = {});

// ---- texts ----

// "7E 02 39" (two capitals a byte, blanks between).
std::string HexText(const std::uint8_t* bytes, std::size_t count);
// The wall-clock moment of a monotonic stamp.
std::chrono::system_clock::time_point WallClock(Clock::time_point t);
// The local time of a monotonic stamp, "hh:mm:ss.zzz".
std::string ClockText(Clock::time_point t);
// Whole milliseconds from previous to t (0 when previous is the epoch).
long long GapMs(Clock::time_point previous, Clock::time_point t);
// One entry as a line of text, the fields separated by tabs: time, gap to
// the previous entry in ms, direction, bytes, decoding (no line end).
std::string EntryLine(const TraceEntry& entry, Clock::time_point previous);
// Bytes as text where they are printable ASCII, "<0D>" and the like elsewhere.
std::string PrintableText(const std::uint8_t* bytes, std::size_t count);

// ---- listeners ----

// The entries for the log window: the newest kMaxEntries at most, the oldest
// going first. Each entry has a running number (its sequence), so a reader
// can ask for what came since it last looked.
class ExchangeLog : public TraceListener {
public:
    static constexpr std::size_t kMaxEntries = 100000;
    explicit ExchangeLog(std::size_t capacity = kMaxEntries) : capacity_(capacity == 0 ? 1 : capacity) {}

    void OnEntry(TraceEntry entry) override;

    // While paused, incoming entries are not kept.
    void SetPaused(bool paused);
    bool Paused() const;
    void Clear();

    // Sequences of the entries held: [First(), End()).
    std::uint64_t First() const;
    std::uint64_t End() const;
    std::size_t Size() const;
    // A copy of the entry of sequence seq (false when it is not held).
    bool Get(std::uint64_t seq, TraceEntry& out) const;
    // A copy of every entry held, oldest first.
    std::vector<TraceEntry> Snapshot() const;
    // Calls f for the entries of sequences [from, to) still held, in order,
    // with the time of the entry before each (the epoch for the first ever).
    void ForEach(std::uint64_t from, std::uint64_t to,
                 const std::function<void(std::uint64_t seq, const TraceEntry&, Clock::time_point previous)>& f) const;

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<TraceEntry> entries_;
    std::uint64_t first_ = 0;  // sequence of entries_.front()
    Clock::time_point beforeFirst_{};  // time of the entry before entries_.front()
    bool paused_ = false;
};

// Prints each entry as a line (EntryLine) to a stream: --trace of the tools.
class TracePrinter : public TraceListener {
public:
    explicit TracePrinter(std::ostream& out) : out_(out) {}
    void OnEntry(TraceEntry entry) override;

private:
    std::mutex mutex_;
    std::ostream& out_;
    Clock::time_point previous_{};
};

// Hands every entry to each of several listeners, in order (--trace and
// --record of the tools at once).
class TraceFanOut : public TraceListener {
public:
    void Add(TraceListener* listener) { listeners_.push_back(listener); }
    bool Empty() const { return listeners_.empty(); }
    void OnEntry(TraceEntry entry) override;

private:
    std::vector<TraceListener*> listeners_;
};

// Installs a listener for the life of the object.
class ScopedTraceTap {
public:
    explicit ScopedTraceTap(TraceListener* listener) : previous_(TraceTap()) { SetTraceTap(listener); }
    ~ScopedTraceTap() { SetTraceTap(previous_); }
    ScopedTraceTap(const ScopedTraceTap&) = delete;
    ScopedTraceTap& operator=(const ScopedTraceTap&) = delete;

private:
    TraceListener* previous_;
};

// ---- receiving under the log ----

// Wraps an assembler of the shared receive loop (FrameReceive.h) and keeps
// every byte it is given, so that what came can be logged as it was on the
// wire. Used only while someone listens.
template <class Assembler>
class RecordingAssembler {
public:
    explicit RecordingAssembler(Assembler& a) : a_(a) {}
    auto push(std::uint8_t b) {
        bytes_.push_back(b);
        return a_.push(b);
    }
    int Wanted() const
        requires requires(const Assembler& x) { x.Wanted(); }
    {
        return a_.Wanted();
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    Assembler& a_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace common
