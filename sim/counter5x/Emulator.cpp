/*
 * Emulates a meter on the far side of a link. Request bytes go through an assembler, and each
 * whole frame reaches onFrame, which applies the configured faults, asks the MeterModel for a
 * reply and builds the reply frame. The model, faults, counters, log, trace callback and replay
 * share mu_, and every change signals changed_ so that waitUntil and waitTcpConnected can wake.
 * Trace callbacks are copied under the lock and called only after it is released. The replay path
 * counts and logs what a Replayer takes and sends, in place of the model. The state-file methods
 * check and load a StateData, capture one, and write it to the autosave path.
 */
#include "sim/counter5x/Emulator.h"

#include <stdexcept>

#include "console/link/Structures.h"

namespace sim5x {

// --- in-process exchange ------------------------------------------------------------

std::vector<std::uint8_t> Emulator::exchange(const std::vector<std::uint8_t>& bytes) {
    // Reply bytes of every whole frame in the input are joined in order, and a bad frame adds
    // nothing. directMu_ keeps concurrent callers from feeding direct_ at the same time.
    std::vector<std::uint8_t> sent;
    std::lock_guard<std::mutex> directLock(directMu_);
    for (std::uint8_t b : bytes) {
        switch (direct_.push(b)) {
            case RequestAssembler::Result::NeedMore: break;
            case RequestAssembler::Result::Bad: onBadFrame(Front::Direct, direct_.bytes(), direct_.size()); break;
            case RequestAssembler::Result::Frame: {
                Outgoing out = onFrame(Front::Direct, direct_.bytes(), direct_.size());
                sent.insert(sent.end(), out.bytes.begin(), out.bytes.end());
                // saveNow takes mu_ itself, so it has to run after onFrame has returned and
                // released the lock.
                if (out.save) saveNow();
                break;
            }
        }
    }
    return sent;
}

// --- one request ------------------------------------------------------------------------

void Emulator::append(LogEntry::Kind kind, Front front, const std::uint8_t* p, std::size_t n) {
    // Callers shown hold mu_. A limit of zero turns the log off. Otherwise the oldest entries go
    // until there is room, so with a limit of 3 and 3 entries, one is dropped before the push and
    // 3 remain.
    if (logLimit_ == 0) return;
    while (log_.size() >= logLimit_) log_.pop_front();
    log_.push_back(LogEntry{kind, front, std::vector<std::uint8_t>(p, p + n)});
}

Emulator::Outgoing Emulator::onFrame(Front front, const std::uint8_t* frame, std::size_t size) {
    // The frame is read with its length at byte 1, its code at byte 2 and its data from byte 3.
    // The trace callback is copied and the entries are built under mu_, but they are passed to it
    // only after the lock is gone. Since std::mutex is not recursive, a callback that called back
    // into the Emulator would otherwise deadlock.
    Outgoing out;
    std::function<void(const LogEntry&)> trace;
    LogEntry tracedRequest, tracedReply;
    bool replied = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        trace = trace_;
        if (trace) tracedRequest = LogEntry{LogEntry::Kind::Request, front, std::vector<std::uint8_t>(frame, frame + size)};
        ++counters_.requests;
        append(LogEntry::Kind::Request, front, frame, size);
        const std::uint8_t code = frame[2];
        const std::uint8_t* data = frame + 3;
        const std::size_t len = frame[1];

        // A nonzero silence leaves the request unanswered. A positive value counts down, so 2
        // silences two requests and then turns off, and a negative value stays in force.
        if (faults_.silence != 0) {
            if (faults_.silence > 0) --faults_.silence;
            ++counters_.unanswered;
        } else {
            // The first data byte as the meter reads it: the area of a read or
            // write, the letter of a one-byte command.
            int selector = -1, index = -1;
            // Authorize requests, and any request while no session is open, are read in clear.
            // Otherwise the selector and index bytes are deciphered by XOR with the matching
            // session key bytes.
            const bool plain = code == kAuthorize || !model_.sessionOpen();
            const auto key = plain ? std::array<std::uint8_t, 4>{} : model_.sessionKey();
            if (len > 0) selector = data[0] ^ key[0];
            // The record index of an area read or write.
            if ((code == kReadArea || code == kWriteArea) && len >= 3) index = (data[1] ^ key[1]) << 8 | (data[2] ^ key[2]);
            // Fields set to -1 match anything, and the last matching refusal wins. forced stays -1
            // when none matches and is passed to the model as is.
            int forced = -1;
            for (const Refusal& r : faults_.refusals)
                if ((r.command < 0 || r.command == code) && (r.selector < 0 || r.selector == selector) &&
                    (r.index < 0 || r.index == index))
                    forced = r.reason;
            model_.setReportedVersion(faults_.reportVersion);

            const MeterModel::Reply reply = model_.handle(code, data, len, forced);
            if (code == kEndSession) ++counters_.sessionsEnded;
            // hangUpAfter counts Tcp replies. At 0 this reply is held back and the link is
            // dropped. At 1 the first reply goes out and the count falls to 0, the second causes
            // the hang-up and the count falls to -1, and from then on there are no more hang-ups.
            const bool hangUp = reply.send && front == Front::Tcp && faults_.hangUpAfter == 0;
            if (reply.send && front == Front::Tcp && faults_.hangUpAfter >= 0) --faults_.hangUpAfter;
            if (hangUp) out.hangUp = true;
            if (!reply.send || hangUp) {
                ++counters_.unanswered;
            } else {
                if (reply.code == kAuthorized) ++counters_.authorizations;
                if (reply.code == kRefused) ++counters_.refusals;
                ++counters_.answered;
                // The reply frame takes the payload length plus 4 bytes. corruptCheck flips every
                // bit of the frame's last byte before the trailing bytes are added, counting down
                // like silence.
                out.bytes.resize(static_cast<std::size_t>(reply.len) + 4);
                BuildFrame(reply.code, reply.data.data(), reply.len, out.bytes.data());
                if (faults_.corruptCheck != 0) {
                    out.bytes.back() ^= 0xFF;
                    if (faults_.corruptCheck > 0) --faults_.corruptCheck;
                }
                // The trailing bytes are sent after the frame and logged with it.
                out.bytes.insert(out.bytes.end(), faults_.trailing.begin(), faults_.trailing.end());
                out.delayMs = faults_.replyDelayMs;
                out.splitChunk = faults_.splitChunk;
                out.splitGapMs = faults_.splitGapMs;
                out.byteGapMs = faults_.byteGapMs;
                out.paceBaud = faults_.paceBaud;
                append(LogEntry::Kind::Reply, front, out.bytes.data(), out.bytes.size());
                if (trace) tracedReply = LogEntry{LogEntry::Kind::Reply, front, out.bytes};
                replied = true;
            }
            // A save is asked for only when the model reports a change and an autosave path is
            // set. The caller performs the save.
            out.save = reply.changed && !autosave_.empty();
        }
    }
    // Waiters are notified after mu_ is released, and they see the updated counters.
    changed_.notify_all();
    if (trace) {
        trace(tracedRequest);
        if (replied) trace(tracedReply);
    }
    return out;
}

// A bad frame is counted and logged, and it gets no reply.
void Emulator::onBadFrame(Front front, const std::uint8_t* bytes, std::size_t size) {
    std::function<void(const LogEntry&)> trace;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++counters_.badFrames;
        append(LogEntry::Kind::BadRequest, front, bytes, size);
        trace = trace_;
    }
    changed_.notify_all();
    if (trace) trace(LogEntry{LogEntry::Kind::BadRequest, front, std::vector<std::uint8_t>(bytes, bytes + size)});
}

// --- replay ------------------------------------------------------------------------------

void Emulator::setReplay(std::shared_ptr<simreplay::Replayer> replay) {
    std::lock_guard<std::mutex> lock(mu_);
    replay_ = std::move(replay);
}

// Returns false while no replay is set.
bool Emulator::replayStopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return replay_ && replay_->Stopped();
}

bool Emulator::replayComplete() const {
    std::lock_guard<std::mutex> lock(mu_);
    return replay_ && replay_->Complete();
}

// Gives the failure text once the replay has stopped and the progress text before that. The string
// is empty with no replay.
std::string Emulator::replayReport() const {
    std::lock_guard<std::mutex> lock(mu_);
    if (!replay_) return {};
    return replay_->Stopped() ? replay_->Failure() : replay_->Progress();
}

// This needs a replay already set by setReplay. A count of zero marks a fresh connection: it takes
// the replay's opening answers, and nothing is counted. Otherwise Feed reports whether the replay
// goes on, and it fills in the requests it took and the answers to send.
Emulator::ReplayStep Emulator::onReplayBytes(Front front, const std::uint8_t* p, std::size_t n) {
    ReplayStep step;
    std::function<void(const LogEntry&)> trace;
    std::vector<simreplay::Taken> taken;
    {
        std::lock_guard<std::mutex> lock(mu_);
        trace = trace_;
        if (n == 0) {
            step.answers = replay_->Opening();
        } else {
            step.going = replay_->Feed(p, n, taken, step.answers);
            for (const auto& t : taken) {
                ++counters_.requests;
                append(LogEntry::Kind::Request, front, t.bytes.data(), t.bytes.size());
            }
        }
    }
    changed_.notify_all();
    // The log already holds copies, so the traced entries can take the bytes out of taken.
    if (trace)
        for (auto& t : taken) trace(LogEntry{LogEntry::Kind::Request, front, std::move(t.bytes)});
    return step;
}

// Every reply a replay sends is counted as answered, as model replies are.
void Emulator::onReplaySent(Front front, const std::vector<std::uint8_t>& bytes) {
    std::function<void(const LogEntry&)> trace;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++counters_.answered;
        append(LogEntry::Kind::Reply, front, bytes.data(), bytes.size());
        trace = trace_;
    }
    changed_.notify_all();
    if (trace) trace(LogEntry{LogEntry::Kind::Reply, front, bytes});
}

// Only connections are counted. A disconnect only clears tcpUp_.
void Emulator::noteTcpConnected(bool connected) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        tcpUp_ = connected;
        if (connected) ++counters_.tcpConnects;
    }
    changed_.notify_all();
}

bool Emulator::tcpConnected() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tcpUp_;
}

bool Emulator::waitTcpConnected(int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    // Returns true at once if already connected, and false if ms pass with no connection.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return tcpUp_; });
}

bool Emulator::waitUntil(const std::function<bool(const Counters&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    // pred runs under mu_ at each wake-up, so it must not call Emulator methods that lock mu_.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(counters_); });
}

// --- meter state -------------------------------------------------------------------------

int Emulator::version() const {
    // Each accessor from here on locks mu_, so it never interleaves with a request being served.
    std::lock_guard<std::mutex> l(mu_);
    return model_.version();
}

void Emulator::setVersion(int v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setVersion(v);
}

std::uint32_t Emulator::meterNumber() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.meterNumber();
}

void Emulator::setMeterNumber(std::uint32_t v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setMeterNumber(v);
}

std::uint32_t Emulator::ident() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.ident();
}

void Emulator::setIdent(std::uint32_t v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setIdent(v);
}

std::uint16_t Emulator::password() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.password();
}

void Emulator::setPassword(std::uint16_t v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setPassword(v);
}

bool Emulator::kopecks() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.kopecks();
}

void Emulator::setKopecks(bool v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setKopecks(v);
}

std::int64_t Emulator::clockOffsetMs() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.clockOffsetMs();
}

void Emulator::setClockOffsetMs(std::int64_t v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setClockOffsetMs(v);
}

common::DateTime Emulator::clock() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.clock();
}

void Emulator::setClock(const common::DateTime& v) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setClock(v);
}

bool Emulator::cardMode() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.cardMode();
}

Contactor Emulator::contactor() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.contactor();
}

std::string Emulator::currency() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.currency();
}

bool Emulator::sessionOpen() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.sessionOpen();
}

std::array<std::uint8_t, 4> Emulator::sessionKey() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.sessionKey();
}

std::vector<MemoryArea> Emulator::layout() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.layout();
}

// Returns a copy, so a later change to it does not reach the emulator.
Faults Emulator::faults() const {
    std::lock_guard<std::mutex> l(mu_);
    return faults_;
}

void Emulator::setFaults(const Faults& v) {
    std::lock_guard<std::mutex> l(mu_);
    faults_ = v;
}

Counters Emulator::counters() const {
    std::lock_guard<std::mutex> l(mu_);
    return counters_;
}

bool Emulator::channel(int n) const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.channel(n);
}

void Emulator::setFixedSessionKey(std::optional<std::array<std::uint8_t, 4>> key) {
    std::lock_guard<std::mutex> l(mu_);
    model_.setFixedSessionKey(key);
}

std::vector<std::uint8_t> Emulator::record(std::uint8_t area, std::uint16_t index) const {
    std::lock_guard<std::mutex> l(mu_);
    return model_.record(area, index);
}

bool Emulator::setRecord(std::uint8_t area, std::uint16_t index, const std::vector<std::uint8_t>& bytes, bool reseal) {
    std::lock_guard<std::mutex> l(mu_);
    return model_.setRecord(area, index, bytes, reseal);
}

// f runs under mu_, between requests, and must not call back into locking Emulator methods.
void Emulator::withMeter(const std::function<void(MeterModel&)>& f) {
    std::lock_guard<std::mutex> l(mu_);
    f(model_);
}

// A read-modify-write of the faults here cannot interleave with onFrame's countdowns.
void Emulator::updateFaults(const std::function<void(Faults&)>& f) {
    std::lock_guard<std::mutex> l(mu_);
    f(faults_);
}

// --- observation ----------------------------------------------------------------------------

std::vector<LogEntry> Emulator::log() const {
    std::lock_guard<std::mutex> l(mu_);
    return {log_.begin(), log_.end()};
}

void Emulator::clearLog() {
    std::lock_guard<std::mutex> l(mu_);
    log_.clear();
}

// Trims the oldest entries at once. A limit of 0 empties the log and stops further logging.
void Emulator::setLogLimit(std::size_t entries) {
    std::lock_guard<std::mutex> l(mu_);
    logLimit_ = entries;
    while (log_.size() > logLimit_) log_.pop_front();
}

void Emulator::setTrace(std::function<void(const LogEntry&)> trace) {
    std::lock_guard<std::mutex> l(mu_);
    trace_ = std::move(trace);
}

// --- state file --------------------------------------------------------------------------------

void Emulator::applyState(const StateData& s) {
    // Records are validated first and applied only afterwards, so a StateError leaves the meter
    // unchanged. A version of zero in the state is not checked.
    std::lock_guard<std::mutex> l(mu_);
    MeterModel& m = model_;
    auto where = [](const StateData::Record& r) {
        // Records that carry a source line get a "line N: " prefix in their messages.
        return r.line ? "line " + std::to_string(r.line) + ": " : std::string();
    };
    if (s.version && s.version != m.version())
        throw StateError("the state is of a version " + std::to_string(s.version) + " meter, this one is version " +
                         std::to_string(m.version()));
    // Check everything first, so that a bad state changes nothing.
    for (const auto& r : s.records) {
        const MemoryArea* a = m.layoutOf(r.area);
        const std::string what = "area " + std::to_string(r.area) + " index " + std::to_string(r.index);
        if (!a) throw StateError(where(r) + "a version " + std::to_string(m.version()) + " meter has no area " + std::to_string(r.area));
        if (a->access == Access::ReadOnly)
            throw StateError(where(r) + "area " + std::to_string(r.area) + " holds statistics, which are not kept");
        if (r.index >= a->count)
            throw StateError(where(r) + what + ": the area has " + std::to_string(a->count) + " records");
        // Records in the state carry no 2-byte seal. For an area with 10-byte records, the data
        // must be 8 bytes.
        if (r.data.size() + 2 != a->size)
            throw StateError(where(r) + what + ": " + std::to_string(r.data.size()) + " bytes, the record has " +
                             std::to_string(a->size - 2) + " (without its seal)");
    }
    // Each record is resealed as it is written.
    for (const auto& r : s.records) m.setRecord(r.area, r.index, r.data, true);
    if (s.meter) m.setMeterNumber(*s.meter);
    if (s.ident) m.setIdent(*s.ident);
    // The password is written as record 0 of the passwords area, high byte first: 0x1234 becomes
    // {0x12, 0x34}. Because this follows the records, it takes the place of any record given for
    // that slot.
    if (s.password) {
        std::vector<std::uint8_t> entry = {static_cast<std::uint8_t>(*s.password >> 8), static_cast<std::uint8_t>(*s.password)};
        m.setRecord(kAreaPasswords, 0, entry, true);
    }
    if (s.kopecks) m.setKopecks(*s.kopecks);
    if (s.clockOffsetMs) m.setClockOffsetMs(*s.clockOffsetMs);
    if (s.cardMode) m.setCardMode(*s.cardMode);
    if (s.contactor) m.setContactor(*s.contactor);
    if (s.channel1) m.setChannel(1, *s.channel1);
    if (s.channel2) m.setChannel(2, *s.channel2);
    if (s.currency) m.setCurrency(*s.currency);
}

// The snapshot is taken under one lock, so it is consistent. Read-only areas are skipped, and so
// is passwords record 0, which the password field carries. Each record loses its 2 seal bytes, and
// its line is 0.
StateData Emulator::captureState() const {
    std::lock_guard<std::mutex> l(mu_);
    const MeterModel& m = model_;
    StateData s;
    s.version = m.version();
    s.meter = m.meterNumber();
    s.ident = m.ident();
    s.password = m.password();
    s.kopecks = m.kopecks();
    s.clockOffsetMs = m.clockOffsetMs();
    s.cardMode = m.cardMode();
    s.contactor = m.contactor();
    s.channel1 = m.channel(1);
    s.channel2 = m.channel(2);
    s.currency = m.currency();
    for (const MemoryArea& a : m.layout()) {
        if (a.access == Access::ReadOnly) continue;
        for (std::uint16_t i = a.code == kAreaPasswords ? 1 : 0; i < a.count; ++i) {
            auto rec = m.record(a.code, i);
            rec.resize(rec.size() - 2);
            s.records.push_back({a.code, i, std::move(rec), 0});
        }
    }
    return s;
}

void Emulator::setAutosave(const std::string& path) {
    std::lock_guard<std::mutex> l(mu_);
    autosave_ = path;
}

// The path is read under mu_, but the write runs without it, because captureState locks mu_
// itself. saveMu_ makes saves from the two fronts take turns. With no path it returns true, writes
// nothing and leaves saveError_ as it was. Only StateError is caught, and its text becomes the
// last save error.
bool Emulator::saveNow() {
    std::string path;
    {
        std::lock_guard<std::mutex> l(mu_);
        path = autosave_;
    }
    if (path.empty()) return true;
    std::lock_guard<std::mutex> s(saveMu_);  // both fronts may save
    std::string error;
    try {
        WriteStateFile(path, captureState());
    } catch (const StateError& e) {
        error = e.what();
    }
    std::lock_guard<std::mutex> l(mu_);
    saveError_ = error;
    return error.empty();
}

std::string Emulator::lastSaveError() const {
    std::lock_guard<std::mutex> l(mu_);
    return saveError_;
}

}  // namespace sim5x
