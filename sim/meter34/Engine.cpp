/*
 * Turns bytes received on the line into actions for the caller to carry out (Write, Reply, Busy,
 * Hangup), keeping a log of what went in and out. Each byte goes through an optional modem, then
 * an optional network controller, then the parser for the configured front (Direct, RF or PLC). A
 * complete frame picks a meter model, is checked and then answered through respond(), where the
 * fault switches alter or hold back the reply. When a replay is configured, bytes go to the replay
 * instead and none of this parsing happens. The caller should call connected() for each new
 * client, feed() for each read, and tick() once nextTimer() is due.
 */
#include "sim/meter34/Engine.h"

#include <algorithm>

#include "meter34/CRCUtils.h"
#include "meter34/MeterFrames.h"
#include "sim/replay/Replay.h"

namespace sim34 {

using common::DateTime;

namespace {

// The log keeps only the newest entries; record() drops the oldest once this many are held.
constexpr std::size_t kMaxLogEntries = 20000;
// Raw input is capped at 1 MiB; feed() trims bytes from the front to make room.
constexpr std::size_t kMaxRawIn = 1 << 20;
// A half-received frame is forgotten after this much silence.
constexpr auto kIdleReset = std::chrono::milliseconds(1000);

// Exactly five asterisks, with nothing else, is the escape out of transparent mode.
bool IsStars(const Bytes& b) { return b.size() == 5 && std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == '*'; }); }

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// The main meter is pushed first; meters made later for PLC slots get default state, so they do
// not share the configured keys and passwords.
Engine::Engine(const Config& config) : front_(config.front), replay_(config.replay), trace_(config.trace) {
    faults = config.faults;
    if (config.modem) modem_.emplace(config.modemGuardMs);
    if (config.controller) controller_.emplace(config.controllerPassword);

    const DateTime now = DateTime::now();
    MeterState s = DefaultMeterState(config.meterNumber, config.version, now);
    s.keyA = config.keyA;
    s.keyB = config.keyB;
    s.password = {config.password1, config.password2};
    meters_.push_back(std::make_unique<MeterModel>(std::move(s)));

    slots_ = config.plcSlots;
    // With no slots configured there is a single registered slot, so the station always has at
    // least one modem.
    if (slots_.empty()) slots_.push_back(PlcSlot{true, 300, 0});
    for (auto& slot : slots_) {
        MeterModel* m = nullptr;
        if (slot.registered) {
            // A slot meter number of 0 means the main meter; slots that name the same number share
            // one model.
            const std::uint32_t number = slot.meterNumber == 0 ? config.meterNumber : slot.meterNumber;
            m = meter(number);
            if (m == nullptr) {
                meters_.push_back(std::make_unique<MeterModel>(DefaultMeterState(number, config.version, now)));
                m = meters_.back().get();
            }
        }
        // Unregistered slots store nullptr, so slotMeters_ stays index-aligned with slots_.
        slotMeters_.push_back(m);
    }
    // Calibration is applied to every meter, including those created for slots above.
    for (auto& m : meters_) m->calibrationMs = config.calibrationMs;
}

// Linear search that returns the first model with that number, or nullptr.
MeterModel* Engine::meter(std::uint32_t number) {
    for (auto& m : meters_)
        if (m->state().number == number) return m.get();
    return nullptr;
}

// Per-meter counts are added to a copy, so counters_ itself holds only the engine's own counts.
Counters Engine::counters() const {
    Counters c = counters_;
    for (const auto& m : meters_) {
        c.sessionsOpened += m->sessionsOpened;
        c.authFailures += m->authFailures;
    }
    if (modem_) c.modemCalls = modem_->calls();
    if (controller_) c.controllerLogins = controller_->logins();
    return c;
}

// Every meter's dirty flag is taken, without stopping at the first, so a single call clears them
// all; true is returned once per batch of changes.
bool Engine::takeStateChanged() {
    for (auto& m : meters_)
        if (m->takeDirty()) stateChanged_ = true;
    const bool c = stateChanged_;
    stateChanged_ = false;
    return c;
}

void Engine::record(LogEntry e) {
    // The trace callback sees each entry even after the capped log has dropped it.
    if (trace_) trace_(e);
    log_.push_back(std::move(e));
    if (log_.size() > kMaxLogEntries) log_.pop_front();
}

void Engine::ignore(const Bytes& raw, LogEntry::Kind kind, const std::string& why) {
    ++counters_.ignored;
    record(LogEntry{LogEntry::Dir::In, kind, raw, "not answered: " + why});
}

void Engine::emit(std::vector<Action>& out, Action::Kind kind, Bytes bytes, LogEntry::Kind logKind, const std::string& note) {
    // The entry is logged before the bytes are moved into the action; bytesOut counts bytes when
    // they are queued, not when they are written.
    record(LogEntry{LogEntry::Dir::Out, logKind, bytes, note});
    counters_.bytesOut += bytes.size();
    out.push_back(Action{kind, std::move(bytes), 0});
}

// What a replay sends: each answer after its delay from the request's
// arrival, as pauses between writes.
void Engine::replayFeed(const std::uint8_t* data, std::size_t n, std::vector<Action>& out) {
    std::vector<simreplay::Taken> taken;
    std::vector<simreplay::Answer> answers;
    // Once stopped, later input still adds to bytesIn in feed() but is neither logged nor
    // answered.
    if (replay_->Stopped()) return;  // said once, and the line dropped
    const bool going = replay_->Feed(data, n, taken, answers);
    for (auto& t : taken) {
        ++counters_.requests;
        record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Request, std::move(t.bytes), "entry " + std::to_string(t.entry)});
    }
    replayAnswers(answers, out);
    if (!going) {
        note(replay_->Failure());
        out.push_back(Action{Action::Hangup, {}, 0});
    }
}

void Engine::replayAnswers(std::vector<simreplay::Answer>& answers, std::vector<Action>& out) {
    // Delays count from the request's arrival, so each pause is the delay minus the time already
    // paused. Example: delays of 2500 µs and 7000 µs give a 2 ms pause, then (7000−2000)/1000 = 5
    // ms. The truncated sub-millisecond part carries forward.
    long long sentUs = 0;
    for (auto& a : answers) {
        const long long gapMs = (a.delay.count() - sentUs) / 1000;
        if (gapMs > 0) {
            out.push_back(Action{Action::Busy, {}, static_cast<int>(gapMs)});
            sentUs += gapMs * 1000;
        }
        emit(out, Action::Write, std::move(a.bytes), LogEntry::Kind::Reply, "entry " + std::to_string(a.entry));
        ++counters_.replies;
    }
}

// With a null out, the replay's opening answers are skipped. Without a replay, a new connection
// resets the modem, the controller and all three parsers.
void Engine::connected(std::vector<Action>* out) {
    if (replay_) {
        if (out != nullptr) {
            auto opening = replay_->Opening();  // what was recorded before the first request
            replayAnswers(opening, *out);
        }
        return;
    }
    if (modem_) modem_->reset();
    if (controller_) controller_->reset();
    direct_.reset();
    rf_.reset();
    plc_.reset();
}

void Engine::feed(const std::uint8_t* data, std::size_t n, Clock::time_point now, const DateTime& hostNow,
                  std::vector<Action>& out) {
    if (replay_) {
        counters_.bytesIn += n;
        replayFeed(data, n, out);
        return;
    }
    hostNow_ = hostNow;
    // Only a non-empty read that arrives after a second of silence throws away half-received
    // frames.
    if (n > 0 && now - lastByte_ >= kIdleReset) {
        direct_.reset();
        rf_.reset();
        plc_.reset();
    }
    if (n > 0) lastByte_ = now;
    counters_.bytesIn += n;
    // Makes room by dropping as many old bytes as are arriving. Example: with 1 MiB held and 100
    // bytes coming, the first 100 go. A single read larger than the cap still grows past it.
    if (rawIn_.size() + n > kMaxRawIn) rawIn_.erase(rawIn_.begin(), rawIn_.begin() + static_cast<std::ptrdiff_t>(std::min(rawIn_.size(), n)));
    rawIn_.insert(rawIn_.end(), data, data + n);
    for (std::size_t i = 0; i < n; ++i) lineByte(data[i], now, out);
}

void Engine::lineByte(std::uint8_t b, Clock::time_point now, std::vector<Action>& out) {
    if (!modem_) {
        controllerByte(b, now, out);
        return;
    }
    // The scratch buffers are cleared for each byte. The modem yields command lines to log, its
    // own answer to write, and data bytes that go on to the controller.
    modemData_.clear();
    answer_.clear();
    lines_.clear();
    modem_->push(b, now, modemData_, answer_, lines_);
    for (const auto& l : lines_) record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Modem, TextBytes(l), {}});
    if (!answer_.empty()) emit(out, Action::Write, answer_, LogEntry::Kind::Modem);
    for (std::uint8_t c : modemData_) controllerByte(c, now, out);
}

void Engine::controllerByte(std::uint8_t b, Clock::time_point now, std::vector<Action>& out) {
    if (!controller_) {
        frontByte(b, out);
        return;
    }
    // Same pattern as the modem layer: logged lines, a written answer, and data passed on to the
    // front parser.
    controllerData_.clear();
    answer_.clear();
    lines_.clear();
    controller_->push(b, now, controllerData_, answer_, lines_);
    for (const auto& l : lines_) record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Controller, TextBytes(l), {}});
    if (!answer_.empty()) emit(out, Action::Write, answer_, LogEntry::Kind::Controller);
    for (std::uint8_t d : controllerData_) frontByte(d, out);
}

void Engine::tick(Clock::time_point now, std::vector<Action>& out) {
    if (modem_) {
        Bytes answer;
        // An answer from tick() is logged as an escape sequence arriving, so the log shows "+++"
        // even though it was never received as a single line.
        modem_->tick(now, answer);
        if (!answer.empty()) {
            record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Modem, TextBytes("+++"), {}});
            emit(out, Action::Write, std::move(answer), LogEntry::Kind::Modem);
        }
    }
    if (controller_) {
        Bytes data;
        // The controller may release data it held back until a timer ran out; that data goes
        // straight to the front.
        controller_->tick(now, data);
        for (std::uint8_t d : data) frontByte(d, out);
    }
}

// Returns the earlier of the modem and controller deadlines, or none when neither has one.
std::optional<Clock::time_point> Engine::nextTimer() const {
    std::optional<Clock::time_point> t;
    if (modem_) t = modem_->nextTimer();
    if (controller_) {
        const auto c = controller_->nextTimer();
        if (c && (!t || *c < *t)) t = c;
    }
    return t;
}

void Engine::dropCarrier(std::vector<Action>& out) {
    if (modem_) {
        Bytes answer;
        modem_->carrierLost(answer);
        emit(out, Action::Write, std::move(answer), LogEntry::Kind::Modem, "carrier lost");
    } else {
        // Without a modem, the text goes out with a Hangup action rather than a plain Write.
        emit(out, Action::Hangup, TextBytes("\r\nNO CARRIER\r\n"), LogEntry::Kind::Event, "carrier lost");
    }
    if (controller_) controller_->reset();
}

void Engine::frontByte(std::uint8_t b, std::vector<Action>& out) {
    switch (front_) {
        case Front::Direct:
            switch (direct_.push(b)) {
                case DirectParser::Frame:
                    directFrame(out);
                    break;
                case DirectParser::Stars:
                    // Stars on the direct line take every meter out of transparent mode, not only
                    // the addressed one.
                    for (auto& m : meters_) {
                        if (m->transparent()) {
                            m->setTransparent(false);
                            record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Event, TextBytes("*****"),
                                            "meter " + std::to_string(m->state().number) + " leaves transparent mode"});
                        }
                    }
                    break;
                case DirectParser::None:
                    break;
            }
            break;
        case Front::RF:
            if (rf_.push(b) == RFParser::Envelope) rfEnvelope(out);
            break;
        case Front::PLC:
            if (plc_.push(b) == PLCParser::Frame) plcFrame(out);
            break;
    }
}

// Each request or query that would otherwise be answered uses up one count; these are counted as
// silenced rather than ignored.
bool Engine::silenced(const Bytes& raw, LogEntry::Kind kind) {
    if (faults.silence <= 0) return false;
    --faults.silence;
    ++counters_.silenced;
    record(LogEntry{LogEntry::Dir::In, kind, raw, "fault: silence"});
    return true;
}

void Engine::directFrame(std::vector<Action>& out) {
    // The log keeps the raw bytes, while parsing works on the parser's frame.
    const Bytes& raw = direct_.raw();
    MeterFrame f;
    switch (ParseMeterFrame(direct_.frame().data(), direct_.frame().size(), f)) {
        case FrameCheck::Malformed:
            ignore(raw, LogEntry::Kind::Request, "malformed frame");
            return;
        case FrameCheck::BadCheck:
            ignore(raw, LogEntry::Kind::Request, "bad check code");
            return;
        case FrameCheck::Ok:
            break;
    }
    if (f.reply) {
        ignore(raw, LogEntry::Kind::Request, "a reply, not a request");
        return;
    }
    // Meter number 0 in a frame addresses the main meter.
    MeterModel* m = f.number == 0 ? &main() : meter(f.number);
    if (m == nullptr) {
        ignore(raw, LogEntry::Kind::Request, "no meter " + std::to_string(f.number));
        return;
    }
    // Silence is checked only after the frame is known to be answerable, so malformed frames or
    // frames for other meters do not use it up.
    if (silenced(raw, LogEntry::Kind::Request)) return;
    record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Request, raw, {}});
    // Direct replies go out as built, with no envelope.
    respond(*m, f, [](const Bytes& stuffed) { return stuffed; }, out);
}

void Engine::carried(MeterModel& m, const Bytes& stuffed, const Bytes& raw, const Wrap& wrap, std::vector<Action>& out) {
    // The stars test runs on the still-stuffed bytes.
    if (IsStars(stuffed)) {
        record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Request, raw,
                        m.transparent() ? "meter leaves transparent mode" : "\"*****\" outside transparent mode"});
        m.setTransparent(false);
        return;
    }
    std::uint8_t buf[meter34::kFrameBufferSize];
    if (stuffed.empty() || stuffed.size() > sizeof buf) {
        ignore(raw, LogEntry::Kind::Request, "no meter frame inside");
        return;
    }
    std::copy(stuffed.begin(), stuffed.end(), buf);
    int length = static_cast<int>(stuffed.size());
    // Unstuffs in place and shrinks length to the unstuffed size.
    meter34::UnstuffFrame(buf, length);
    MeterFrame f;
    const FrameCheck check = ParseMeterFrame(buf, static_cast<std::size_t>(length), f);
    if (check != FrameCheck::Ok) {
        ignore(raw, LogEntry::Kind::Request, check == FrameCheck::BadCheck ? "bad check code" : "malformed frame");
        return;
    }
    if (f.reply) {
        ignore(raw, LogEntry::Kind::Request, "a reply, not a request");
        return;
    }
    // A carried frame may use number 0 or the number of the meter its envelope chose.
    if (f.number != 0 && f.number != m.state().number) {
        ignore(raw, LogEntry::Kind::Request, "frame for meter " + std::to_string(f.number));
        return;
    }
    if (silenced(raw, LogEntry::Kind::Request)) return;
    record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Request, raw, {}});
    respond(m, f, wrap, out);
}

void Engine::rfEnvelope(std::vector<Action>& out) {
    const Bytes& raw = rf_.raw();
    if (rf_.badCheck()) {
        ignore(raw, LogEntry::Kind::Request, "bad route envelope check");
        return;
    }
    // The route ends with the radio address of the meter: its number's low 16 bits.
    const std::vector<std::uint16_t> route = rf_.route();
    MeterModel* m = nullptr;
    // If two meters share the same low 16 bits, the first in meters_ wins.
    for (auto& candidate : meters_)
        if ((candidate->state().number & 0xFFFF) == route.back()) {
            m = candidate.get();
            break;
        }
    if (m == nullptr) {
        ignore(raw, LogEntry::Kind::Request, "no meter at radio address " + std::to_string(route.back()));
        return;
    }
    carried(*m, rf_.carried(), raw, [route](const Bytes& stuffed) { return BuildRFReply(route, stuffed); }, out);
}

void Engine::plcFrame(std::vector<Action>& out) {
    // Byte 1 holds the length k and byte 4 the function letter.
    const Bytes f = plc_.frame();
    if (f.size() < 5) {
        ignore(f, LogEntry::Kind::Query, "station frame without a function");
        return;
    }
    const std::uint8_t letter = f[4];
    const std::size_t k = f[1];
    if (letter == 0x60) {
        if (k < 13) {
            ignore(f, LogEntry::Kind::Request, "short station frame");
            return;
        }
        // Function 0x60 carries a meter frame; bytes 14–15 hold the destination modem id, low byte
        // first.
        const std::uint16_t dest = static_cast<std::uint16_t>(f[14] | (f[15] << 8));
        MeterModel* m = nullptr;
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].registered && slots_[i].modemId == dest) m = slotMeters_[i];
        if (m == nullptr) {
            ignore(f, LogEntry::Kind::Request, "no modem " + std::to_string(dest) + " in the station");
            return;
        }
        // The stuffed meter frame runs from byte 16 up to k+3. Example: k = 20 takes bytes 16 to
        // 22.
        const Bytes stuffed(f.begin() + 16, f.begin() + static_cast<std::ptrdiff_t>(k + 3));
        carried(*m, stuffed, f, [dest](const Bytes& s) { return BuildPLCMeterReply(dest, s); }, out);
        return;
    }
    if (letter != 0x65 && letter != 0x69) {
        ignore(f, LogEntry::Kind::Query, "unknown station function");
        return;
    }
    if (silenced(f, LogEntry::Kind::Query)) return;
    record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Query, f, {}});
    ++counters_.plcQueries;
    Bytes answer;
    if (letter == 0x65) {
        // Function 0x65 is answered with the number of slots, registered or not.
        answer = BuildPLCModemCountAnswer(static_cast<std::uint16_t>(slots_.size()));
    } else {
        if (k < 5) {
            ignore(f, LogEntry::Kind::Query, "short node query");
            return;
        }
        // Function 0x69 asks for one node by index, read from bytes 6–7 with the low byte first.
        // An index past the end is answered with an all-zero record, and an unregistered slot with
        // only its modem id.
        const std::size_t index = static_cast<std::size_t>(f[6] | (f[7] << 8));
        std::uint8_t rec[21] = {};
        if (index < slots_.size()) {
            const PlcSlot& s = slots_[index];
            rec[0] = static_cast<std::uint8_t>(s.modemId);
            rec[1] = static_cast<std::uint8_t>(s.modemId >> 8);
            if (s.registered && slotMeters_[index] != nullptr) {
                // Modem address, signal level and hops: shown by no program, but plausible.
                const std::uint32_t number = slotMeters_[index]->state().number;
                rec[2] = 0x02;
                rec[3] = 0x11;
                // The meter number fills bytes 4–7, low byte first.
                for (int i = 0; i < 4; ++i) rec[4 + i] = static_cast<std::uint8_t>(number >> (8 * i));
                rec[8] = static_cast<std::uint8_t>(0x48 + index % 16);
                rec[9] = 1;
                rec[20] = 1;
            }
        }
        answer = BuildPLCNodeAnswer(rec);
    }
    std::string note;
    if (faults.badCheck > 0) {
        --faults.badCheck;
        // The bad-check fault on station answers flips bits in the answer's last byte.
        answer.back() ^= 0x5A;
        note = "fault: bad check";
    }
    emit(out, Action::Reply, std::move(answer), LogEntry::Kind::Answer, note);
}

void Engine::respond(MeterModel& m, const MeterFrame& f, const Wrap& wrap, std::vector<Action>& out) {
    ++counters_.requests;
    MeterRequest req{f.type, f.enciphered, f.payload};
    // Forced results are passed only when some are set; an empty reply means the meter stays
    // silent in transparent mode.
    const auto reply = m.handle(req, hostNow_, faults.forcedResults.empty() ? nullptr : &faults.forcedResults);
    if (!reply) {
        ++counters_.ignored;
        record(LogEntry{LogEntry::Dir::In, LogEntry::Kind::Event, {}, "meter in transparent mode: no answer"});
        return;
    }
    Bytes payload = reply->payload;
    std::string note;
    // The byte is dropped before the sum is appended, so the check code still matches the
    // shortened payload.
    if (faults.shortReply > 0 && payload.size() > 1) {
        --faults.shortReply;
        payload.pop_back();
        note = "fault: short reply";
    }
    payload.push_back(meter34::Sum8(payload.data(), payload.size()));
    // Enciphering starts after byte 0 and covers the appended sum.
    if (reply->encipher && payload.size() > 1) meter34::Cipher(payload.data() + 1, payload.size() - 1, reply->key);

    ReplyShape shape{m.state().number, m.state().version, f.packet, f.type, false};
    if (faults.staleReply > 0) {
        --faults.staleReply;
        ReplyShape stale = shape;
        // The stale reply carries the previous packet number (packet 0 gives 15) and goes out
        // before the real reply.
        stale.packet = static_cast<std::uint8_t>((f.packet + 15) & 0x0F);
        emit(out, Action::Reply, wrap(BuildReplyFrame(stale, reply->encipher, payload)), LogEntry::Kind::Reply,
             "fault: stale reply");
    }
    if (faults.badCheck > 0) {
        --faults.badCheck;
        shape.corruptCheck = true;
        // When several faults apply to one reply, only the last one's note is logged.
        note = "fault: bad check";
    }
    if (faults.wrongPacket > 0) {
        --faults.wrongPacket;
        // The packet number wraps within 4 bits, so 15 becomes 0.
        shape.packet = static_cast<std::uint8_t>((f.packet + 1) & 0x0F);
        note = "fault: wrong packet";
    }
    if (faults.otherMeter > 0) {
        --faults.otherMeter;
        // Stays inside the 32-bit range by going down from the largest number.
        shape.number = shape.number == 0xFFFFFFFFU ? shape.number - 1 : shape.number + 1;
        note = "fault: other meter";
    }
    // The meter's busy time is queued as a pause before its reply.
    if (reply->busyMs > 0) out.push_back(Action{Action::Busy, {}, reply->busyMs});
    Bytes wire = wrap(BuildReplyFrame(shape, reply->encipher, payload));
    // An empty wrap result means the envelope cannot hold the reply; it is then not counted as a
    // reply and does not advance carrierLossAfter.
    if (wire.empty()) {
        record(LogEntry{LogEntry::Dir::Out, LogEntry::Kind::Event, {}, "reply too long for the envelope"});
        return;
    }
    emit(out, Action::Reply, std::move(wire), LogEntry::Kind::Reply, note);
    ++counters_.replies;
    // Counts down over answered replies; the carrier drops right after the Nth one is queued.
    if (faults.carrierLossAfter > 0 && --faults.carrierLossAfter == 0) dropCarrier(out);
}

}  // namespace sim34
