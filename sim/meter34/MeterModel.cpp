/*
 * Emulates one meter's command layer on top of a MeterState. handle() first runs syncPowerJournal,
 * then checks session and encipherment and the trailing 8-bit sum, and hands the bare payload to
 * answer(). answer() dispatches session steps, reads and writes and builds each reply as a result
 * code, the echoed step or command, and data only on kOk. The meter's clock is host time plus a
 * stored offset, and energy figures come from EnergyModel at that clock. The meter fills its own
 * journals and histories and keeps a total count beside each list, and every change to the state
 * sets dirty_.
 */
#include "sim/meter34/MeterModel.h"

#include <algorithm>
#include <cstring>

#include "meter34/Structures.h"

namespace sim34 {

using common::DateTime;
using meter34::Cipher;
using meter34::Crc16Xmodem;
using meter34::GetU16LE;
using meter34::GetU32LE;
using meter34::Key4;
using meter34::PutCrc16Xmodem;
using meter34::PutU16LE;
using meter34::PutU32LE;
using meter34::Sum8;

namespace {

// Command codes of the command layer.
enum : std::uint8_t {
    kService = 0x00,
    kPhaseValues = 0x03,
    kKeysPasswords = 0x04,
    kContactor = 0x05,
    kMainParameters = 0x06,
    kMagnetFlag = 0x07,
    kSpeed = 0x08,
    kState = 0x09,
    kPowerProfile = 0x0A,
    kDateTime = 0x0B,
    kEnergy = 0x0C,
    kAdditionalParameters = 0x0D,
    kSecondParameters = 0x0E,
    kStatus = 0x0F,
    kStruct = 0x14,
    kRatios = 0x1F,
    kLoraPower = 0x29,
};

// Journals the meter writes itself.
constexpr int kPowerJournal = 0;
// Indices into state_.journals and journalCounts. The access journal gets the level of each opened
// session as its code, and the erasure journal gets the level that cleared the magnet flag.
constexpr int kAccessJournal = 6;
constexpr int kErasureJournal = 8;

// A period code from 0 to 7 picks the profile interval. For example, code 6 gives 30 minutes,
// which is 1440 / 30 = 48 values per day.
constexpr int kPeriodMinutes[8] = {1, 2, 3, 5, 10, 15, 30, 60};

// Little-endian, low byte first: Put16(0x1234) appends 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Four bytes, least significant first, like Put16.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends a whole fixed-size record as it is stored.
template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& a) {
    out.insert(out.end(), a.begin(), a.end());
}

// Saturates instead of wrapping, so an energy total above 32 bits reads as 0xFFFFFFFF and not as a
// small number.
std::uint32_t Clamp32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFULL)); }

// A structure written with SetStruct ends with the CRC of the bytes before it.
bool CrcOk(const std::uint8_t* data, std::size_t n) {
    // Two bytes are the least that can hold the CRC. The CRC sits low byte first after the data it
    // covers.
    if (n < 2) return false;
    const std::uint16_t c = Crc16Xmodem(data, n - 2);
    return data[n - 2] == static_cast<std::uint8_t>(c & 0xFF) && data[n - 1] == static_cast<std::uint8_t>(c >> 8);
}

// The entry of a ring of `ring` positions at position pos, given the list of
// the newest entries (newest last) and how many were ever written. -1: empty.
long long RingEntry(std::size_t kept, std::uint64_t written, int ring, int pos) {
    // Position p of the ring holds sequence number s where s % ring == p, and back is how far p
    // lies behind the newest entry. Example with ring 4, written 10, kept 3: last is 9 and
    // firstKept is 7. Position 1 gives back 0, seq 9 and list index 2. Position 3 gives back 2,
    // seq 7 and index 0. Position 2 gives seq 6, which has left the list, so -1.
    if (written == 0) return -1;
    const std::uint64_t last = written - 1;
    const std::uint64_t back = (last + static_cast<std::uint64_t>(ring) - static_cast<std::uint64_t>(pos) % static_cast<std::uint64_t>(ring)) %
                               static_cast<std::uint64_t>(ring);
    // The ring has not wrapped far enough yet for this position to have been written.
    if (back > last) return -1;
    const std::uint64_t seq = last - back;
    const std::uint64_t firstKept = written - kept;
    if (seq < firstKept) return -1;
    return static_cast<long long>(seq - firstKept);
}

}  // namespace

// rng_ draws the AUTH_0 challenges and the calibration jitter. Its seed mixes a device random
// value with the meter number.
MeterModel::MeterModel(MeterState state) : state_(std::move(state)) {
    std::random_device rd;
    rng_.seed(rd() ^ (state_.number * 2654435761U));
}

// Only the offset is stored, so the meter's time runs on with the host between requests and across
// restarts.
DateTime MeterModel::clock(const DateTime& hostNow) const { return hostNow.addMSecs(state_.clockOffsetMs); }

// Example: host time 12:00:00 and a meter set to 12:05:00 store an offset of 300000 ms.
void MeterModel::setClock(const DateTime& meterTime, const DateTime& hostNow) {
    state_.clockOffsetMs = hostNow.msecsTo(meterTime);
    dirty_ = true;
}

// The event list keeps at most kMaxJournalRecords entries and drops the oldest. journalCounts
// counts every write ever made, and RingEntry and struct 11 need that count to place entries in
// the ring.
void MeterModel::addEvent(int journal, std::uint8_t code, const DateTime& meterTime) {
    auto& j = state_.journals[static_cast<std::size_t>(journal)];
    j.push_back(JournalEvent{code, PackDateTime32(meterTime)});
    if (j.size() > static_cast<std::size_t>(kMaxJournalRecords)) j.erase(j.begin());
    ++state_.journalCounts[static_cast<std::size_t>(journal)];
    dirty_ = true;
}

// Adds to the power journal the outages between powerSynced and the meter's clock. It runs on each
// request before the request is answered, so any read already sees them.
void MeterModel::syncPowerJournal(const DateTime& hostNow) {
    const DateTime now = clock(hostNow);
    // When no sync point exists yet, syncing starts at historyStart. Without a historyStart,
    // powerSynced stays empty and nothing is journalled.
    if (state_.powerSynced.isEmpty() || state_.historyStart.isEmpty()) state_.powerSynced = state_.historyStart;
    // If the meter clock was set back before powerSynced, nothing is added until the clock passes
    // that point again.
    if (state_.powerSynced.isEmpty() || !(state_.powerSynced < now)) return;
    // Each outage is a start and end pair in milliseconds since the epoch, taken from the state's
    // seed over the given span.
    const auto outages = EnergyModel::Outages(state_.seed, state_.powerSynced.toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
    const std::int64_t hs = state_.historyStart.toMSecsSinceEpoch();
    for (const auto& [a, b] : outages) {
        // An outage that started before history began is dropped whole, even if it ended after.
        if (a < hs) continue;
        // The meter notes the time it went dark and a little after it came back.
        addEvent(kPowerJournal, 0, DateTime::fromMSecsSinceEpoch(a + 4000));
        addEvent(kPowerJournal, 1, DateTime::fromMSecsSinceEpoch(b + 2000));
    }
    // The next request then asks only for the span after this moment.
    state_.powerSynced = now;
}

// While transparent mode is on, no reply is produced at all. Session close is answered before the
// sum or any encipherment is checked.
std::optional<MeterReply> MeterModel::handle(const MeterRequest& request, const DateTime& hostNow,
                                             const std::map<std::uint8_t, std::uint8_t>* forced) {
    if (transparent_) return std::nullopt;
    syncPowerJournal(hostNow);
    MeterReply reply;
    Bytes& out = reply.payload;
    // Closing needs nothing: whatever the session's state, it ends.
    if (request.type == kSessionClose) {
        auth_ = Auth::None;
        out = {kOk};
        return reply;
    }
    // A copy, because deciphering works in place and the request stays untouched.
    Bytes p = request.payload;
    if (request.enciphered) {
        // A command enciphered outside an open session is refused unread; a
        // session step needs at least the key of AUTH_0.
        if ((request.type == kRead || request.type == kWrite) && auth_ != Auth::Open) {
            out = {kNoRights};
            return reply;
        }
        // Before any AUTH_0 there is no session key to decipher with. A read or write without an
        // open session was already refused above with kNoRights, so this line catches enciphered
        // session steps.
        if (auth_ == Auth::None) {
            out = {kAccessError};
            return reply;
        }
        Cipher(p.data(), p.size(), sessionKey_);
    }
    // The last byte is the 8-bit sum of all the bytes before it. It is checked after deciphering,
    // so a request enciphered under the wrong key reads as a data error. An empty payload fails
    // the same way.
    if (p.empty() || Sum8(p.data(), p.size() - 1) != p.back()) {
        out = {kDataError};
        return reply;
    }
    p.pop_back();  // the sum
    // The key is taken before answer() runs, so a request that replaces the session key is still
    // answered under the key it came with.
    reply.key = sessionKey_;
    answer(request, p, reply, hostNow, forced);
    // Only a success to an enciphered request goes out enciphered: a refusal
    // reads in clear, whatever key the computer holds.
    reply.encipher = request.enciphered && !out.empty() && out[0] == kOk;
    return reply;
}

void MeterModel::answer(const MeterRequest& request, const Bytes& p, MeterReply& reply, const DateTime& hostNow,
                        const std::map<std::uint8_t, std::uint8_t>* forced) {
    Bytes& out = reply.payload;
    switch (request.type) {
        // Reply: result, the step number echoed when one was sent, then the step's data on kOk.
        case kSessionStep: {
            Bytes data;
            const std::uint8_t r = sessionStep(p, request.enciphered, data, hostNow);
            out.push_back(r);
            if (!p.empty()) out.push_back(p[0]);
            if (r == kOk) out.insert(out.end(), data.begin(), data.end());
            return;
        }
        case kRead:
        case kWrite: {
            // A read or write must at least carry the command byte.
            if (p.empty()) {
                out = {kDataError};
                return;
            }
            const std::uint8_t cmd = p[0];
            // The map gives a result code per command, and it wins before any check. The forced
            // code goes back with the echoed command and no data, even for an unknown command or
            // with no session.
            if (forced != nullptr) {
                const auto f = forced->find(cmd);
                if (f != forced->end()) {
                    out = {f->second, cmd};
                    return;
                }
            }
            const std::uint8_t* a = p.data() + 1;
            const std::size_t n = p.size() - 1;
            Bytes data;
            std::uint8_t r;
            // Reads pass no needsSession check here. Only an enciphered read was held back in
            // handle() until the session is open.
            if (request.type == kRead) {
                r = read(cmd, a, n, data, hostNow);
            } else if (needsSession(cmd, a, n) && auth_ != Auth::Open) {
                r = kNoRights;
            } else {
                r = write(cmd, a, n, data, reply, hostNow);
            }
            // The same layout as a session step: result, command, and data only on success. A
            // failed command therefore sends back nothing it may have put in data.
            out.push_back(r);
            out.push_back(cmd);
            if (r == kOk) out.insert(out.end(), data.begin(), data.end());
            return;
        }
        default:
            // Session close was handled in handle(). Any other request type gets this single byte.
            out = {kUnsupported};
            return;
    }
}

bool MeterModel::needsSession(std::uint8_t cmd, const std::uint8_t* a, std::size_t n) const {
    // The clock correction, memory initialisation and calibration work
    // without a session (the service centre uses them on a fresh meter).
    if (cmd == kDateTime) return false;
    // a[0] is read only when n is 1. Functions 0, 1 and 2 are memory initialisation, calibration
    // and reading the calibration block.
    if (cmd == kService && n == 1 && (a[0] == 0 || a[0] == 1 || a[0] == 2)) return false;
    return true;
}

// The steps must run in order and move auth_ from None to Challenged to KeysOk to Open. AUTH_0
// sends a clear challenge c. Both sides then derive the session key by enciphering c with keyA,
// and the expected response by enciphering that key with keyB. AUTH_1 must return the expected
// response, and AUTH_2, enciphered under the session key, names a level and its password.
std::uint8_t MeterModel::sessionStep(const Bytes& p, bool enciphered, Bytes& out, const DateTime& hostNow) {
    if (p.empty()) return kDataError;
    switch (p[0]) {
        case 0: {  // AUTH_0: a fresh challenge
            if (p.size() != 1) return kDataError;
            Key4 c;
            const std::uint32_t v = rng_();
            c = Key4::FromNumber(v);
            sessionKey_ = c;
            Cipher(sessionKey_.b, 4, Key4::FromNumber(state_.keyA));
            expected_ = sessionKey_;
            Cipher(expected_.b, 4, Key4::FromNumber(state_.keyB));
            auth_ = Auth::Challenged;
            // The plain challenge goes out. The derived key and the expected response stay inside
            // the meter.
            out.assign(c.b, c.b + 4);
            return kOk;
        }
        case 1: {  // AUTH_1: the response proves both keys
            if (p.size() != 5) return kDataError;
            // An AUTH_1 without a pending challenge fails but leaves the state as it is. A wrong
            // response resets to None, so the next try needs a fresh AUTH_0.
            if (auth_ != Auth::Challenged) {
                ++authFailures;
                return kAccessError;
            }
            if (std::memcmp(p.data() + 1, expected_.b, 4) != 0) {
                auth_ = Auth::None;
                ++authFailures;
                return kAccessError;
            }
            auth_ = Auth::KeysOk;
            return kOk;
        }
        case 2: {  // AUTH_2: level and password, enciphered
            if (p.size() != 6) return kDataError;
            // AUTH_2 is also accepted from Open, which switches the level within one session. It
            // must arrive enciphered.
            if (!enciphered || (auth_ != Auth::KeysOk && auth_ != Auth::Open)) {
                ++authFailures;
                return kAccessError;
            }
            const int level = p[1];
            if (level != 1 && level != 2) {
                ++authFailures;
                return kNoSuchUser;
            }
            // Level 1 checks password[0] and level 2 checks password[1].
            if (GetU32LE(p.data() + 2) != state_.password[static_cast<std::size_t>(level - 1)]) {
                // A wrong password falls back to KeysOk, even from an open session. Another AUTH_2
                // can then follow without a new challenge.
                auth_ = Auth::KeysOk;
                ++authFailures;
                return kAccessError;
            }
            auth_ = Auth::Open;
            level_ = level;
            ++sessionsOpened;
            addEvent(kAccessJournal, static_cast<std::uint8_t>(level), clock(hostNow));
            return kOk;
        }
        default:
            return kUnsupported;
    }
}

std::uint8_t MeterModel::read(std::uint8_t cmd, const std::uint8_t* a, std::size_t n, Bytes& out, const DateTime& hostNow) {
    switch (cmd) {
        // Takes one mask byte per phase, and each bit picks one value. The reply echoes the masks
        // and then gives the picked values phase by phase in bit order. Example: masks 05 00 00
        // return the 3 masks and then P and U of phase 1, 11 bytes in all.
        case kPhaseValues: {
            if (n != 3) return kDataError;
            const auto ph = energy_.phases(state_, clock(hostNow).toMSecsSinceEpoch());
            std::uint8_t masks[3];
            for (int i = 0; i < 3; ++i) masks[i] = a[i] & 0x3F;  // bits 6 and 7 carry nothing
            out.insert(out.end(), masks, masks + 3);
            for (int i = 0; i < 3; ++i) {
                const PhaseSample& s = ph[static_cast<std::size_t>(i)];
                if (masks[i] & 0x01) Put32(out, static_cast<std::uint32_t>(s.p));
                if (masks[i] & 0x02) Put32(out, static_cast<std::uint32_t>(s.q));
                if (masks[i] & 0x04) Put32(out, static_cast<std::uint32_t>(s.u));
                if (masks[i] & 0x08) Put32(out, static_cast<std::uint32_t>(s.i));
                if (masks[i] & 0x10) Put16(out, s.f);
                if (masks[i] & 0x20) Put16(out, static_cast<std::uint16_t>(s.k));
            }
            return kOk;
        }
        case kMainParameters:
            if (n != 0) return kDataError;
            Append(out, state_.main);
            return kOk;
        case kSpeed: {
            if (n != 1) return kDataError;
            // Channel numbers run from 0 to kChannels - 1. The reply echoes the channel before the
            // code and type.
            if (a[0] >= kChannels) return kBadParameters;
            const Speed& s = state_.speeds[a[0]];
            out = {a[0], s.code, s.type};
            return kOk;
        }
        case kState:
            if (n != 0) return kDataError;
            stateRecord(out, hostNow);
            return kOk;
        case kPowerProfile:
            if (n != 4) return kDataError;
            return powerProfile(a, out, hostNow);
        // Layout: hour, minute, second, weekday, day, month, year modulo 100, then year divided by
        // 100. A write of this command uses the same order.
        case kDateTime: {
            if (n != 0) return kDataError;
            const DateTime t = clock(hostNow);
            out = {static_cast<std::uint8_t>(t.hour()), static_cast<std::uint8_t>(t.minute()),
                   static_cast<std::uint8_t>(t.second()), static_cast<std::uint8_t>(t.dayOfWeek()),
                   static_cast<std::uint8_t>(t.day()), static_cast<std::uint8_t>(t.month()),
                   static_cast<std::uint8_t>(t.year() % 100), static_cast<std::uint8_t>(t.year() / 100)};
            return kOk;
        }
        // Five argument bytes: the packed date, energy type, tariff and slice.
        case kEnergy:
            if (n != 5) return kDataError;
            return energyValue(a, out, hostNow);
        case kAdditionalParameters:
            if (n != 0) return kDataError;
            Append(out, state_.additional);
            return kOk;
        case kSecondParameters:
            if (n != 0) return kDataError;
            Append(out, state_.second);
            return kOk;
        case kStatus:
            if (n != 0) return kDataError;
            statusRecord(out, hostNow);
            return kOk;
        // The reply starts with the structure number and index as requested, and getStruct appends
        // the record after them.
        case kStruct: {
            if (n != 3) return kDataError;
            out = {a[0], a[1], a[2]};
            return getStruct(a[0], GetU16LE(a + 1), out);
        }
        // The reply holds the current current and voltage ratios, the packed time of the last
        // change (0 if none) and the number of changes ever made.
        case kRatios: {
            if (n != 0) return kDataError;
            Put16(out, state_.ratioI);
            Put16(out, state_.ratioU);
            Put32(out, state_.ratioHistory.empty() ? 0 : state_.ratioHistory.back().time);
            Put16(out, state_.ratioCount);
            return kOk;
        }
        case kLoraPower:
            if (n != 0) return kDataError;
            out = {state_.loraPower};
            return kOk;
        // As a read, the service command serves only function 2, the calibration block, led by the
        // function number.
        case kService:
            if (n != 1) return kDataError;
            if (a[0] != 2) return kUnsupported;
            out = {2};
            Append(out, state_.calibration);
            return kOk;
        default:
            return kUnsupported;
    }
}

std::uint8_t MeterModel::write(std::uint8_t cmd, const std::uint8_t* a, std::size_t n, Bytes& out, MeterReply& reply,
                               const DateTime& hostNow) {
    switch (cmd) {
        case kKeysPasswords: {
            // level_ is the level of the last successful AUTH_2. Subcommand 0 sets both keys (1 +
            // 4 + 4 bytes), and 1 or 2 sets that level's password (1 + 4 bytes).
            if (n == 0) return kDataError;
            // Keys and passwords belong to the administrator (level 1).
            if (level_ != 1) return kNoRights;
            if (a[0] == 0) {
                if (n != 9) return kDataError;
                state_.keyA = GetU32LE(a + 1);
                state_.keyB = GetU32LE(a + 5);
            } else if (a[0] == 1 || a[0] == 2) {
                if (n != 5) return kDataError;
                state_.password[static_cast<std::size_t>(a[0] - 1)] = GetU32LE(a + 1);
            } else {
                return kNoSuchUser;
            }
            dirty_ = true;
            return kOk;
        }
        case kContactor:
            if (n != 1) return kDataError;
            // Only 0 and 1 are accepted. The status record reports 0 as switched off by the
            // interface.
            if (a[0] > 1) return kBadParameters;
            state_.contactor = a[0];
            dirty_ = true;
            return kOk;
        case kMainParameters:
            // Parameter records are replaced whole and must match their stored size exactly. They
            // are taken without any further check.
            if (n != kMainRecordSize) return kDataError;
            std::memcpy(state_.main.data(), a, n);
            dirty_ = true;
            return kOk;
        case kMagnetFlag:
            // dirty_ is not set here, because addEvent sets it.
            if (n != 0) return kDataError;
            state_.magnetFlag = false;
            addEvent(kErasureJournal, static_cast<std::uint8_t>(level_), clock(hostNow));
            return kOk;
        case kSpeed:
            if (n != 3) return kDataError;
            // Limits: channel below kChannels, speed code at most 8 and type at most 4.
            if (a[0] >= kChannels || a[1] > 8 || a[2] > 4) return kBadParameters;
            state_.speeds[a[0]] = Speed{a[1], a[2]};
            dirty_ = true;
            return kOk;
        case kDateTime: {
            if (n != 8) return kDataError;
            // The date and time bytes come in the same order the read sends them, and
            // DateTime::make rejects impossible values.
            const auto t = DateTime::make(a[7] * 100 + a[6], a[5], a[4], a[0], a[1], a[2]);
            if (!t || t->year() < 2000 || t->year() > 2127) return kBadParameters;
            const DateTime before = clock(hostNow);
            // The history entry notes the open session's level, or 0 for a correction made without
            // a session. It holds the old and new meter time, newest first, capped at
            // kClockHistoryEntries, and the count keeps growing past that cap.
            ClockChange c{static_cast<std::uint8_t>(auth_ == Auth::Open ? level_ : 0), PackDateTime32(before),
                          PackDateTime32(*t)};
            state_.clockChanges.insert(state_.clockChanges.begin(), c);
            if (state_.clockChanges.size() > static_cast<std::size_t>(kClockHistoryEntries)) state_.clockChanges.pop_back();
            ++state_.clockChangeCount;
            // The clock is set last, so "before" above was read with the old offset.
            setClock(*t, hostNow);
            return kOk;
        }
        case kAdditionalParameters:
            if (n != kAdditionalRecordSize) return kDataError;
            std::memcpy(state_.additional.data(), a, n);
            dirty_ = true;
            return kOk;
        case kSecondParameters:
            if (n != kSecondRecordSize) return kDataError;
            std::memcpy(state_.second.data(), a, n);
            dirty_ = true;
            return kOk;
        case kStruct:
            if (n < 3) return kDataError;
            // The three header bytes are the structure number and a 16-bit index, and the record
            // follows them.
            return setStruct(a[0], GetU16LE(a + 1), a + 3, n - 3);
        case kRatios: {
            if (n != 4) return kDataError;
            // Both ratios must be nonzero. A change records the four tariff totals of energy type
            // 12 at that moment, each saturated to 32 bits.
            const std::uint16_t ki = GetU16LE(a), ku = GetU16LE(a + 2);
            if (ki == 0 || ku == 0) return kBadParameters;
            const DateTime now = clock(hostNow);
            RatioChange r{ki, ku, PackDateTime32(now), {}};
            for (int t = 0; t < 4; ++t)
                r.energy[static_cast<std::size_t>(t)] = Clamp32(energy_.accumulated(state_, 12, t, now.toMSecsSinceEpoch()));
            state_.ratioHistory.push_back(r);
            // The history and its count work like the journals: a capped list plus a running
            // total, read back through RingEntry.
            if (state_.ratioHistory.size() > static_cast<std::size_t>(kRatioHistoryEntries))
                state_.ratioHistory.erase(state_.ratioHistory.begin());
            ++state_.ratioCount;
            state_.ratioI = ki;
            state_.ratioU = ku;
            dirty_ = true;
            return kOk;
        }
        case kLoraPower:
            if (n != 1) return kDataError;
            // Only values from 0 to 3 are accepted.
            if (a[0] > 3) return kBadParameters;
            state_.loraPower = a[0];
            dirty_ = true;
            return kOk;
        case kService:
            if (n != 1) return kDataError;
            // A service reply echoes the function number, and some functions append more data
            // after it.
            out.push_back(a[0]);
            return service(a[0], out, reply, hostNow);
        default:
            return kUnsupported;
    }
}

std::uint8_t MeterModel::service(std::uint8_t function, Bytes& out, MeterReply& reply, const DateTime& hostNow) {
    switch (function) {
        case 0: {  // memory initialisation: the archives start again from now
            // powerSynced moves to now as well, so outages from before the reset are never
            // journalled.
            const DateTime now = clock(hostNow);
            state_.historyStart = now;
            state_.powerSynced = now;
            for (auto& j : state_.journals) j.clear();
            state_.journalCounts.fill(0);
            state_.clockChanges.clear();
            state_.clockChangeCount = 0;
            state_.ratioHistory.clear();
            state_.ratioCount = 0;
            state_.magnetFlag = false;
            energy_.invalidate();
            dirty_ = true;
            return kOk;
        }
        case 1: {  // calibration: the coefficients settle a few units away
            // The calibration block holds two 20-byte channels, each with 16-bit coefficients at
            // offsets 2, 8 and 16. Each of these moves by -3 to +3, and a sum below zero wraps,
            // for example 0x0001 - 3 gives 0xFFFE. The CRC is then rewritten over the first 40
            // bytes.
            for (int ch = 0; ch < 2; ++ch) {
                for (int off : {2, 8, 16}) {
                    std::uint8_t* p = state_.calibration.data() + 20 * ch + off;
                    const int delta = static_cast<int>(rng_() % 7) - 3;
                    PutU16LE(p, static_cast<std::uint16_t>(GetU16LE(p) + delta));
                }
            }
            PutCrc16Xmodem(state_.calibration.data(), 40);
            // The reply carries the calibration time as busy time before it goes out.
            reply.busyMs = calibrationMs;
            dirty_ = true;
            return kOk;
        }
        case 2:
            Append(out, state_.calibration);
            return kOk;
        case 3:  // leave the PLC network: the modem forgets its station
            return kOk;
        case 4:
        case 5:
            // checkMode keeps the function number, 4 or 5, and function 6 clears it.
            state_.checkMode = function;
            dirty_ = true;
            return kOk;
        case 6:
            state_.checkMode = 0;
            dirty_ = true;
            return kOk;
        case 7:  // transparent mode starts once this reply has left; the session ends with it
            // While transparent_ is set, handle() returns no reply to any request.
            transparent_ = true;
            auth_ = Auth::None;
            return kOk;
        case 8: {  // A- verification mode for an hour, a limited number of times
            // The reply shows the allowance before this use. At zero the reply is still kOk with
            // 0, and nothing is taken off.
            const std::uint8_t n = state_.aMinusAllowance;
            out.push_back(n);
            if (n > 0) {
                --state_.aMinusAllowance;
                dirty_ = true;
            }
            return kOk;
        }
        case 9:
        case 10:
            // Function 9 turns the backlight off and function 10 turns it on.
            state_.backlight = function == 10 ? 1 : 0;
            dirty_ = true;
            return kOk;
        default:
            return kUnsupported;
    }
}

std::uint8_t MeterModel::powerProfile(const std::uint8_t* a, Bytes& out, const DateTime& hostNow) {
    const DateTime day = meter34::UnpackDate16(GetU16LE(a));
    const int type = a[2];
    const int block = a[3];
    if (day.isEmpty() || !EnergyModel::ValidType(type)) return kBadParameters;
    // The period code lies in bits 5 to 7 of the second byte of the additional parameters.
    int period = (state_.additional[1] >> 5) & 7;
    // Meters before version 100 keep half-hour or hour profiles only and
    // number them 0 and 1.
    const bool early = state_.version < 100;
    if (early && period < 6) period = 6;
    const std::int64_t periodMs = kPeriodMinutes[period] * 60000LL;
    const int perDay = 1440 / kPeriodMinutes[period];
    // Example: 3-minute periods give 480 per day, and with the default 48 values per block that
    // makes 10 blocks. Block 3 then starts 3 * 48 * 3 min = 7 h 12 min into the day. A 30-minute
    // profile has one block of 48, and an hourly one has one block of 24.
    const int count = state_.profileBlockValues > 0 ? std::min(state_.profileBlockValues, 255)
                      : perDay == 24                ? 24
                                                    : 48;
    const int blocks = perDay / count;
    const std::int64_t now = clock(hostNow).toMSecsSinceEpoch();
    const std::int64_t hs = state_.historyStart.toMSecsSinceEpoch();
    const std::int64_t dayStart = day.toMSecsSinceEpoch();
    // Block numbers run from 0 to blocks - 1 for the chosen period.
    if (block >= blocks) return kBadIndex;
    const std::int64_t first = dayStart + static_cast<std::int64_t>(block) * count * periodMs;
    // Nothing stored yet, or the day lies before the meter's history.
    if (first + periodMs > now || dayStart + kDayMs <= hs) return kNoData;
    out.push_back(static_cast<std::uint8_t>(count));
    out.push_back(static_cast<std::uint8_t>(block));
    // The reply header is the value count, the block number and the period code, which an early
    // meter numbers 0 or 1.
    out.push_back(static_cast<std::uint8_t>(early ? period - 6 : period));
    for (int i = 0; i < count; ++i) {
        const std::int64_t from = first + i * periodMs, to = from + periodMs;
        // 0xFFFF marks an interval that has not ended yet or holds nothing stored. Otherwise the
        // value is in Wh, capped at 0x7FFF, with the top bit set when the interval was restored.
        std::uint16_t v = 0xFFFF;
        if (to <= now) {
            const auto iv = energy_.interval(state_, type, from, to);
            if (iv.stored) v = static_cast<std::uint16_t>(std::min<std::uint32_t>(iv.wh, 0x7FFF) | (iv.restored ? 0x8000 : 0));
        }
        Put16(out, v);
    }
    return kOk;
}

std::uint8_t MeterModel::energyValue(const std::uint8_t* a, Bytes& out, const DateTime& hostNow) {
    const DateTime date = meter34::UnpackDate16(GetU16LE(a));
    // Tariff 255 asks for the sum over all tariffs.
    const int type = a[2], tariff = a[3] == 255 ? -1 : a[3], slice = a[4];
    // Tariff runs from -1 (all) to 3, and slice from 0 to 6.
    if (!EnergyModel::ValidType(type) || tariff > 3 || slice > 6) return kBadParameters;
    const DateTime nowDt = clock(hostNow);
    const std::int64_t now = nowDt.toMSecsSinceEpoch();
    const std::int64_t hs = state_.historyStart.toMSecsSinceEpoch();
    const auto at = [&](std::int64_t t) { return energy_.accumulated(state_, type, tariff, t); };
    std::uint64_t value = 0;
    // Slice 0 gives the running total now and ignores the date.
    if (slice == 0) {
        value = at(now);
    } else {
        if (date.isEmpty()) return kBadParameters;
        DateTime from;
        DateTime to;
        // Slices 1 and 4 cover the date's day, 2 and 5 its month, and 3 and 6 its year. Slices 1
        // to 3 ask for the total at the start, and 4 to 6 for the consumption within.
        switch (slice) {
            case 1:
            case 4:
                from = date;
                to = from.addDays(1);
                break;
            case 2:
            case 5:
                from = DateTime::makeOrEmpty(date.year(), date.month(), 1);
                // December rolls over to the first of January of the next year.
                to = date.month() == 12 ? DateTime::makeOrEmpty(date.year() + 1, 1, 1)
                                        : DateTime::makeOrEmpty(date.year(), date.month() + 1, 1);
                break;
            default:
                from = DateTime::makeOrEmpty(date.year(), 1, 1);
                to = DateTime::makeOrEmpty(date.year() + 1, 1, 1);
                break;
        }
        const std::int64_t a0 = from.toMSecsSinceEpoch(), b0 = to.toMSecsSinceEpoch();
        if (slice <= 3) {
            // The value at the start of a day, month or year.
            if (a0 > now || a0 < hs) return kNoData;
            value = at(a0);
        } else {
            // Consumption within it (so far, for the running one).
            if (a0 > now || b0 <= hs) return kNoData;
            // Example: slice 5 asked on the 10th of the running month gives at(now) minus the
            // total on the 1st.
            value = at(std::min(b0, now)) - at(a0);
        }
    }
    Put32(out, Clamp32(value));
    return kOk;
}

void MeterModel::stateRecord(Bytes& out, const DateTime& hostNow) {
    const std::int64_t now = clock(hostNow).toMSecsSinceEpoch();
    int maxTariff = 1;
    // Each of the 48 bytes of a tariff month holds four 2-bit tariff numbers. The highest number
    // plus one is the count reported. Example: a byte 0x1B holds 3, 2, 1 and 0, which gives 4.
    // With no higher tariff the count stays at least 1.
    for (const auto& m : state_.tariffs)
        for (int k = 0; k < 48; ++k)
            for (int c = 0; c < 4; ++c) maxTariff = std::max(maxTariff, ((m[static_cast<std::size_t>(k)] >> (2 * c)) & 3) + 1);
    std::uint16_t errors = 0;
    // The magnet flag is the only error bit this record can set.
    if (state_.magnetFlag) errors |= 0x04;
    out.push_back(7);  // subversion
    out.push_back(state_.contactor);
    out.push_back(state_.speeds[0].code);
    out.push_back(state_.speeds[1].code);
    out.push_back(state_.main[0]);  // display mode
    out.push_back(state_.main[1]);
    // The tariff in force at the meter's current time.
    out.push_back(static_cast<std::uint8_t>(EnergyModel::TariffAt(state_, now)));
    Put16(out, errors);
    out.push_back(static_cast<std::uint8_t>(maxTariff));
    Put16(out, 0x000F);  // A+, A-, R+, R- measured
}

void MeterModel::statusRecord(Bytes& out, const DateTime& hostNow) {
    const std::int64_t now = clock(hostNow).toMSecsSinceEpoch();
    const int tariff = EnergyModel::TariffAt(state_, now);
    // Byte 19 of the second parameters picks the external contactor mode. With bit 0x10 set, bit t
    // of that byte gives its state in tariff t. For example, ext 0x14 in tariff 2 gives state 1
    // and reason 0x04. With bit 0x20 it is on with reason 0x20, any other nonzero value means off,
    // and zero means none.
    const std::uint8_t ext = state_.second[19];
    std::uint8_t extState = 0xFF;  // no external contactor configured
    std::uint8_t extReasons = 0;
    if (ext & 0x10) {
        extState = (ext >> tariff) & 1;
        if (extState) extReasons = static_cast<std::uint8_t>(1 << tariff);
    } else if (ext & 0x20) {
        extState = 1;
        extReasons = 0x20;
    } else if (ext != 0) {
        extState = 0;
    }
    out.push_back(state_.second[0]);
    out.push_back(state_.second[1]);
    out.push_back(extState);
    out.push_back(state_.speeds[2].code);
    Put16(out, state_.contactor == 0 ? 0x0001 : 0x0000);  // switched off by the interface
    out.push_back(0x15);                                   // all three phases at normal voltage
    out.push_back(0x00);
    out.push_back(0x00);
    out.push_back(extReasons);
    out.push_back(0);
    out.push_back(0);
}

std::uint8_t MeterModel::getStruct(int number, int index, Bytes& out) {
    // An index is valid from 0 up to count - 1. Single-record structures use one(1), so only index
    // 0 passes.
    const auto one = [&](int count) { return index >= 0 && index < count; };
    switch (number) {
        case 9:
            if (!one(kMonths)) return kBadIndex;
            Append(out, state_.tariffs[static_cast<std::size_t>(index)]);
            return kOk;
        case 11: {
            if (!one(kJournals)) return kBadIndex;
            // The header holds the total count written, capped at 0xFFFF, the 1-based ring
            // position of the newest entry (0 when empty), and a CRC over those 3 bytes. Example:
            // with 100 records per ring and 250 written, the position is 249 % 100 + 1 = 50.
            const std::uint32_t written = state_.journalCounts[static_cast<std::size_t>(index)];
            std::uint8_t h[5] = {};
            PutU16LE(h, static_cast<std::uint16_t>(std::min<std::uint32_t>(written, 0xFFFF)));
            h[2] = written == 0 ? 0 : static_cast<std::uint8_t>((written - 1) % static_cast<std::uint32_t>(journalRecords()) + 1);
            PutCrc16Xmodem(h, 3);
            out.insert(out.end(), h, h + 5);
            return kOk;
        }
        case 12: {
            // The index packs journal and position as journal * r + position. A position with no
            // kept entry comes back as seven zero bytes, CRC included.
            const int r = journalRecords();
            if (!one(kJournals * r)) return kBadIndex;
            const int j = index / r, pos = index % r;
            const auto& events = state_.journals[static_cast<std::size_t>(j)];
            const long long at = RingEntry(events.size(), state_.journalCounts[static_cast<std::size_t>(j)], r, pos);
            std::uint8_t rec[7] = {};
            if (at >= 0) {
                rec[0] = events[static_cast<std::size_t>(at)].code;
                PutU32LE(rec + 1, events[static_cast<std::size_t>(at)].time);
                PutCrc16Xmodem(rec, 5);
            }
            out.insert(out.end(), rec, rec + 7);
            return kOk;
        }
        case 16:
            if (!one(kHolidaySlots)) return kBadIndex;
            Append(out, state_.holidays[static_cast<std::size_t>(index)]);
            return kOk;
        case 17: {
            if (!one(1)) return kBadIndex;
            // The block holds the total count, the number of entries kept, up to five 9-byte
            // entries from offset 3 (operator, time before, time set; newest first), and a CRC at
            // bytes 48 and 49.
            std::uint8_t h[50] = {};
            PutU16LE(h, state_.clockChangeCount);
            h[2] = static_cast<std::uint8_t>(state_.clockChanges.size());
            for (std::size_t i = 0; i < state_.clockChanges.size() && i < 5; ++i) {
                std::uint8_t* e = h + 3 + 9 * i;
                e[0] = state_.clockChanges[i].op;
                PutU32LE(e + 1, state_.clockChanges[i].before);
                PutU32LE(e + 5, state_.clockChanges[i].set);
            }
            PutCrc16Xmodem(h, 48);
            out.insert(out.end(), h, h + 50);
            return kOk;
        }
        case 18:
            if (!one(1)) return kBadIndex;
            Append(out, state_.pulses);
            return kOk;
        case 23:
            if (!one(1)) return kBadIndex;
            Append(out, state_.voltage);
            return kOk;
        case 25:
            if (!one(1)) return kBadIndex;
            Append(out, state_.apn);
            return kOk;
        case 26:
            if (!one(1)) return kBadIndex;
            Append(out, state_.tcp);
            return kOk;
        case 27:
            if (!one(1)) return kBadIndex;
            Append(out, state_.contactorByTariff);
            return kOk;
        case 28:
            if (!one(1)) return kBadIndex;
            Append(out, state_.functions);
            return kOk;
        case 30:
        case 31: {
            // Both structures read the same ring of ratio changes. Number 30 gives the ratios and
            // time, and number 31 gives the four energy totals recorded at the change.
            if (!one(kRatioHistoryEntries)) return kBadIndex;
            const long long at = RingEntry(state_.ratioHistory.size(), state_.ratioCount, kRatioHistoryEntries, index);
            if (number == 30) {
                std::uint8_t e[10] = {};
                if (at >= 0) {
                    const RatioChange& r = state_.ratioHistory[static_cast<std::size_t>(at)];
                    PutU16LE(e, r.ki);
                    PutU16LE(e + 2, r.ku);
                    PutU32LE(e + 4, r.time);
                    PutCrc16Xmodem(e, 8);
                }
                out.insert(out.end(), e, e + 10);
            } else {
                std::uint8_t e[18] = {};
                if (at >= 0) {
                    const RatioChange& r = state_.ratioHistory[static_cast<std::size_t>(at)];
                    for (int t = 0; t < 4; ++t) PutU32LE(e + 4 * t, r.energy[static_cast<std::size_t>(t)]);
                    PutCrc16Xmodem(e, 16);
                }
                out.insert(out.end(), e, e + 18);
            }
            return kOk;
        }
        default:
            return kBadStructure;
    }
}

// Only structures 9 and 16 take more than index 0. The checks run in order: structure, index,
// exact length (the CRC included), CRC, and for holidays the date. Only then is the record copied
// as it came, CRC and all.
std::uint8_t MeterModel::setStruct(int number, int index, const std::uint8_t* data, std::size_t n) {
    std::uint8_t* target = nullptr;
    std::size_t size = 0;
    int indices = 1;
    switch (number) {
        case 9:
            indices = kMonths;
            size = kTariffRecordSize;
            if (index >= 0 && index < kMonths) target = state_.tariffs[static_cast<std::size_t>(index)].data();
            break;
        case 16:
            indices = kHolidaySlots;
            size = kHolidayRecordSize;
            if (index >= 0 && index < kHolidaySlots) target = state_.holidays[static_cast<std::size_t>(index)].data();
            break;
        case 18: size = state_.pulses.size(); target = state_.pulses.data(); break;
        case 23: size = state_.voltage.size(); target = state_.voltage.data(); break;
        case 25: size = state_.apn.size(); target = state_.apn.data(); break;
        case 26: size = state_.tcp.size(); target = state_.tcp.data(); break;
        case 27: size = state_.contactorByTariff.size(); target = state_.contactorByTariff.data(); break;
        case 28: size = state_.functions.size(); target = state_.functions.data(); break;
        case 11:
        case 12:
        case 17:
        case 30:
        case 31:
            return kStructureAccess;  // journals and histories are written by the meter only
        default:
            return kBadStructure;
    }
    if (index < 0 || index >= indices) return kBadIndex;
    if (n != size) return kDataError;
    if (!CrcOk(data, n)) return kBlockCrc;
    if (number == 16) {
        // A holiday record starts with a 16-bit day in bits 0 to 4 and month in bits 5 to 8, and 0
        // marks an empty slot. For example, 14 February is 14 | 2 << 5 = 0x4E. Day limits come
        // from leap year 2000, so 29 February passes.
        const int v = GetU16LE(data);
        const int day = v & 31, month = (v >> 5) & 15;
        if (v != 0 && (day < 1 || month < 1 || month > 12 || day > DateTime::daysInMonth(2000, month))) return kBadParameters;
    }
    std::memcpy(target, data, n);
    // Tariff months and holidays are read from state_ by the energy model, so it is told to drop
    // what it derived from the old tables.
    if (number == 9 || number == 16) energy_.invalidate();
    dirty_ = true;
    return kOk;
}

}  // namespace sim34
