/*
 * Carries trace entries from the protocol layers to whoever listens. Trace and TraceText stamp an
 * entry with the monotonic clock and pass it to the listener held in an atomic pointer, doing
 * nothing while that pointer is null. The text helpers turn an entry into a tab-separated line of
 * time, gap, direction, hex and decoding. ExchangeLog keeps a bounded deque under a mutex and
 * numbers its front entry, so readers address entries by sequence even after old ones are dropped.
 * TraceFanOut passes each entry to several listeners, and TracePrinter writes lines to a stream,
 * remembering the previous time for the gap.
 */
#include "ExchangeLog.h"

#include <cstdio>
#include <ctime>

namespace common {

namespace detail {
// Stores use release and loads use acquire, so a thread that sees the pointer also sees the
// listener fully built.
std::atomic<TraceListener*> traceTap{nullptr};
}

void SetTraceTap(TraceListener* listener) { detail::traceTap.store(listener, std::memory_order_release); }

void Trace(TraceDirection direction, const std::uint8_t* bytes, std::size_t count, std::string text) {
    TraceListener* tap = TraceTap();
    // Returning here skips the copy of the bytes when nobody listens.
    if (tap == nullptr) return;
    TraceEntry e;
    e.time = Clock::now();
    e.direction = direction;
    // A count of 0 leaves bytes empty, so a null pointer may come with it.
    if (count > 0) e.bytes.assign(bytes, bytes + count);
    e.text = std::move(text);
    tap->OnEntry(std::move(e));
}

void Trace(TraceEntry entry) {
    if (TraceListener* tap = TraceTap()) tap->OnEntry(std::move(entry));
}

void TraceText(TraceDirection direction, const void* bytes, std::size_t count, const std::string& what,
               std::vector<std::uint8_t> blanked) {
    TraceListener* tap = TraceTap();
    if (tap == nullptr) return;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    TraceEntry e;
    e.time = Clock::now();
    e.direction = direction;
    e.bytes.assign(b, b + count);
    // For example, the bytes "AT\r" with what "модем" give "модем: «AT<0D>»".
    e.text = what + ": «" + PrintableText(b, count) + "»";
    e.blanked = std::move(blanked);
    tap->OnEntry(std::move(e));
}

const char* DirectionText(TraceDirection d) {
    switch (d) {
        case TraceDirection::Sent: return "передано";
        case TraceDirection::Received: return "принято";
        case TraceDirection::Rejected: return "отвергнуто";
        case TraceDirection::TimedOut: return "тайм-аут";
        case TraceDirection::LineSent: return "строка >";
        case TraceDirection::LineReceived: return "строка <";
    }
    // This is reached only for a value outside the enumerators.
    return "";
}

std::string HexText(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        // The high nibble comes first: 0x7E gives "7E".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string PrintableText(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    char code[8];
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Only 0x20..0x7E are shown as characters; every other byte, including each byte of UTF-8
        // text, becomes "<XX>", which with its terminator fits in code[8].
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            std::snprintf(code, sizeof code, "<%02X>", b);
            out += code;
        }
    }
    return out;
}

std::chrono::system_clock::time_point WallClock(Clock::time_point t) {
    // The monotonic stamp measured against one moment of both clocks.
    static const auto steady0 = Clock::now();
    // Both clocks are read once, at the first call, so later changes to the system clock do not
    // move any stamp already converted.
    static const auto system0 = std::chrono::system_clock::now();
    return system0 + std::chrono::duration_cast<std::chrono::system_clock::duration>(t - steady0);
}

std::string ClockText(Clock::time_point t) {
    const auto wall = WallClock(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    // This rounds toward minus infinity: ms = -1500 gives -2 seconds, and the millisecond part
    // ((-500) + 1000) % 1000 = 500 rebuilds -1.5 s.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm local{};
    localtime_r(&seconds, &local);
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(((ms % 1000) + 1000) % 1000));
    return out;
}

long long GapMs(Clock::time_point previous, Clock::time_point t) {
    // The epoch stands for "no previous entry", which is shown as +0.
    if (previous == Clock::time_point{}) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - previous).count();
}

std::string EntryLine(const TraceEntry& entry, Clock::time_point previous) {
    std::string line = ClockText(entry.time);
    line += "\t+" + std::to_string(GapMs(previous, entry.time)) + " мс\t";
    line += DirectionText(entry.direction);
    line += '\t';
    line += HexText(entry.bytes.data(), entry.bytes.size());
    line += '\t';
    line += entry.text;
    return line;
}

// ---- the store ----

void ExchangeLog::OnEntry(TraceEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries arriving while paused are dropped without a sequence number, so End() does not move.
    if (paused_) return;
    // When full, the oldest entry goes and its time is kept, so the new front still has a gap;
    // first_ advances so every held entry keeps its sequence.
    if (entries_.size() == capacity_) {
        beforeFirst_ = entries_.front().time;
        entries_.pop_front();
        ++first_;
    }
    entries_.push_back(std::move(entry));
}

void ExchangeLog::SetPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = paused;
}

bool ExchangeLog::Paused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void ExchangeLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // first_ advances by the count removed, so End() is unchanged and a reader's position stays
    // valid.
    first_ += entries_.size();
    entries_.clear();
    beforeFirst_ = {};  // the next entry has no gap to what is gone
}

std::uint64_t ExchangeLog::First() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}

std::uint64_t ExchangeLog::End() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_ + entries_.size();
}

std::size_t ExchangeLog::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool ExchangeLog::Get(std::uint64_t seq, TraceEntry& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any sequence below First() or at or above End() is refused.
    if (seq < first_ || seq >= first_ + entries_.size()) return false;
    out = entries_[static_cast<std::size_t>(seq - first_)];
    return true;
}

std::vector<TraceEntry> ExchangeLog::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

void ExchangeLog::ForEach(
    std::uint64_t from, std::uint64_t to,
    const std::function<void(std::uint64_t, const TraceEntry&, Clock::time_point)>& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The range is clipped to what is held; from at or past to after clipping makes no calls. f
    // runs while the mutex is held, so it must not call this log's methods.
    const std::uint64_t end = first_ + entries_.size();
    if (from < first_) from = first_;
    if (to > end) to = end;
    for (std::uint64_t seq = from; seq < to; ++seq) {
        const std::size_t i = static_cast<std::size_t>(seq - first_);
        // The front entry gets beforeFirst_, the epoch when nothing older was ever dropped or
        // after Clear.
        f(seq, entries_[i], i == 0 ? beforeFirst_ : entries_[i - 1].time);
    }
}

void TraceFanOut::OnEntry(TraceEntry entry) {
    // All listeners but the last get a copy, and the last receives the entry moved, which saves
    // one copy.
    for (std::size_t i = 0; i + 1 < listeners_.size(); ++i) listeners_[i]->OnEntry(entry);
    if (!listeners_.empty()) listeners_.back()->OnEntry(std::move(entry));
}

// ---- the printer ----

void TracePrinter::OnEntry(TraceEntry entry) {
    // The lock keeps lines from different threads whole and keeps previous_ matched to the order
    // of printing.
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << EntryLine(entry, previous_) << '\n';
    out_.flush();
    previous_ = entry.time;
}

}  // namespace common
