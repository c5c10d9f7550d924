/*
 * TCounterCommunication turns each meter operation into one request frame. Request is the common
 * path: it copies the data into the caller's 256-byte buffer, scrambles them with the session key,
 * exchanges them through the link's ExchangeFrame, then reads the reply length, code and data from
 * the same buffer. AcceptedCommand adds the check for reply code Accepted, and the typed
 * operations build their request bytes big-endian. Authorize comes first, since it sets
 * ScrambleKey, CounterVersion and RublesMode from its reply. Each Request clears LastReplyCode,
 * LastRefusalReason and LastExchangeFault, which LastFailureText turns into a message.
 */
#include "CounterCommunication.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "FrameTrace.h"

namespace console {

void TCounterCommunication::Scramble(std::uint8_t* data, int length) const {
    // Zero or negative lengths leave the data untouched.
    if (length > 0) console::Scramble(data, static_cast<std::size_t>(length), ScrambleKey);
}

void TCounterCommunication::ClearLastReply() {
    LastReplyCode = -1;
    LastRefusalReason = -1;
    LastExchangeFault = ExchangeFault::None;
}

// The request is copied into reply, so the caller's data stay unscrambled and one buffer carries
// the request out and the reply back.
bool TCounterCommunication::Request(std::uint8_t code, const std::uint8_t* data, int length, std::uint8_t* reply,
                                    bool unscramble) {
    ClearLastReply();
    if (length < 0 || length > kMaxFrameData) return false;
    if (length > 0) std::memcpy(reply, data, static_cast<std::size_t>(length));
    Scramble(reply, length);
    // The scope lives until Request returns, so it covers the whole exchange; it exists only while
    // tracing is on.
    std::optional<trace::RequestScope> traced;  // the exchange log reads the frames with the key
    if (common::TraceTap()) traced.emplace(ScrambleKey, code);
    if (!ExchangeFrame(code, length, reply, true)) return false;
    // The link hands over only complete, check-code-valid frames of at most
    // 251 data bytes; the length is checked again before the data are touched.
    const int replyLength = reply[1];
    if (replyLength > kMaxFrameData) return false;
    // Reply data start at byte 3, after the length at byte 1 and the code at byte 2.
    if (unscramble) Scramble(reply + 3, replyLength);
    LastReplyCode = reply[2];
    // A refusal reason is taken only from unscrambled data that have at least one byte.
    if (unscramble && LastReplyCode == Code::Refused && replyLength >= 1) LastRefusalReason = reply[3];
    return true;
}

bool TCounterCommunication::AcceptedCommand(std::uint8_t code, const std::uint8_t* data, int length) {
    std::uint8_t buffer[kFrameBufferSize];
    return Request(code, data, length, buffer) && buffer[2] == Code::Accepted;
}

bool TCounterCommunication::EndSession() {
    // Leaves the last reply alone: it still explains the operation before it.
    const ExchangeFault fault = LastExchangeFault;
    std::uint8_t buffer[kFrameBufferSize] = {};
    std::optional<trace::RequestScope> traced;
    if (common::TraceTap()) traced.emplace(ScrambleKey, Code::EndSession);
    // The result is ignored and no reply is awaited, so EndSession always returns true.
    ExchangeFrame(Code::EndSession, 0, buffer, false);
    // Restores any fault the link set during this exchange.
    LastExchangeFault = fault;
    return true;
}

bool TCounterCommunication::Authorize(std::uint32_t meterNumber, std::uint32_t identifier) {
    // Cleared first, so a failed Authorize leaves nothing of an earlier session's version or key.
    CounterVersion = 0;
    ScrambleKey = {};
    std::uint8_t request[8];
    PutUInt32BE(request, meterNumber);
    PutUInt32BE(request + 4, identifier);
    std::uint8_t buffer[kFrameBufferSize];
    // The key is zero here, so the request goes unscrambled.
    if (!Request(Code::Authorize, request, 8, buffer)) return false;
    // Eight data bytes are needed: version in data[0], key in data[1..4], flags in data[7]. Bit 1
    // of the flags clear means rubles, so 0x01 gives rubles and 0x03 kopecks.
    if (buffer[2] != Code::Authorized || buffer[1] < 8) return false;
    const std::uint8_t* data = buffer + 3;
    CounterVersion = data[0];
    std::copy(data + 1, data + 5, ScrambleKey.begin());
    RublesMode = (data[7] & 0x02) == 0;
    return true;
}

bool TCounterCommunication::ReadArea(std::uint8_t area, std::uint16_t index) {
    std::uint8_t request[3] = {area, 0, 0};
    PutUInt16BE(request + 1, index);
    std::uint8_t buffer[kFrameBufferSize];
    if (!Request(Code::ReadArea, request, 3, buffer)) return false;
    // A refusal is a failure even when it carries data.
    if (buffer[2] != Code::ReadArea) return false;
    // Request has already limited the length to kMaxFrameData, so the copy fits the 256-byte
    // AreaData; the fill zeroes whatever lies past it.
    AreaDataLength = buffer[1];
    AreaData.fill(0);
    std::memcpy(AreaData.data(), buffer + 3, static_cast<std::size_t>(AreaDataLength));
    return true;
}

common::DateTime TCounterCommunication::ReadDateTime() {
    std::uint8_t buffer[kFrameBufferSize];
    if (!Request(Code::ReadDateTime, nullptr, 0, buffer)) return {};
    if (buffer[2] != Code::ReadDateTime || buffer[1] < 8) return {};
    // seconds, minutes, hours, (not interpreted), day, month, year in century, century
    const std::uint8_t* c = buffer + 3;
    // The year is the century byte times 100 plus the year-in-century byte; invalid fields give an
    // empty value.
    return common::DateTime::makeOrEmpty(c[7] * 100 + c[6], c[5], c[4], c[2], c[1], c[0]);
}

bool TCounterCommunication::WriteDateTime(const common::DateTime& value) {
    if (value.isEmpty()) return false;
    // The fourth byte is not interpreted by the console; it carries the day
    // of the week (1 = Monday .. 7 = Sunday) as meter clocks keep it.
    const std::uint8_t clock[8] = {
        static_cast<std::uint8_t>(value.second()), static_cast<std::uint8_t>(value.minute()),
        static_cast<std::uint8_t>(value.hour()),   static_cast<std::uint8_t>(value.dayOfWeek()),
        static_cast<std::uint8_t>(value.day()),    static_cast<std::uint8_t>(value.month()),
        static_cast<std::uint8_t>(value.year() % 100), static_cast<std::uint8_t>(value.year() / 100),
    };
    std::uint8_t buffer[kFrameBufferSize];
    // Only the reply code is looked at: the reply data stay scrambled.
    return Request(Code::WriteDateTime, clock, 8, buffer, false) && buffer[2] == Code::Accepted;
}

bool TCounterCommunication::WriteArea(std::uint8_t area, std::uint16_t index, std::uint16_t password,
                                      const std::uint8_t* record, int length) {
    ClearLastReply();
    // The record may take at most kMaxFrameData minus the 5 header bytes (area, index and
    // password), which is why length + 5 is sent.
    if (length < 0 || length > kMaxWriteRecord) return false;
    std::uint8_t request[kFrameBufferSize];
    request[0] = area;
    PutUInt16BE(request + 1, index);
    PutUInt16BE(request + 3, password);
    if (length > 0) std::memcpy(request + 5, record, static_cast<std::size_t>(length));
    return AcceptedCommand(Code::WriteArea, request, length + 5);
}

bool TCounterCommunication::SetCardMode() {
    const std::uint8_t c = 'D';
    return AcceptedCommand(Code::OneByteCommand, &c, 1);
}

bool TCounterCommunication::ContactorCommand(ContactorKind kind) {
    static constexpr std::uint8_t kLetters[] = {'1', '0', 'F'};
    // The enum value indexes the letters: ContactorKind::Off (1) sends '0'.
    return AcceptedCommand(Code::OneByteCommand, &kLetters[static_cast<int>(kind)], 1);
}

bool TCounterCommunication::ExtraChannelCommand(ExtraChannelKind kind) {
    // ExtraChannelKind::Channel2On (2) sends 'B'.
    static constexpr std::uint8_t kLetters[] = {'A', 'a', 'B', 'b'};
    return AcceptedCommand(Code::OneByteCommand, &kLetters[static_cast<int>(kind)], 1);
}

bool TCounterCommunication::SetRangeMode(RangeKind kind) {
    const std::uint8_t c = kind == RangeKind::Rubles ? 'D' : 'S';
    std::uint8_t buffer[kFrameBufferSize];
    if (!Request(Code::RangeMode, &c, 1, buffer)) return false;
    // A refusal with reason kReasonAlreadyInMode (3) counts as done.
    const bool done = buffer[2] == Code::Accepted ||
                      (buffer[2] == Code::Refused && buffer[1] >= 1 && buffer[3] == kReasonAlreadyInMode);
    // From now on the meter keeps money in that unit.
    if (done) RublesMode = kind == RangeKind::Rubles;
    return done;
}

bool TCounterCommunication::SetCurrency(std::string_view code) {
    ClearLastReply();
    // Anything but exactly three characters fails without any exchange.
    if (code.size() != 3) return false;
    return AcceptedCommand(Code::Currency, reinterpret_cast<const std::uint8_t*>(code.data()), 3);
}

std::string TCounterCommunication::LastFailureText() const {
    // A negative code means no valid reply came, so the link's fault picks the text; None and
    // NoReply share the plain no-answer text.
    if (LastReplyCode < 0) {
        switch (LastExchangeFault) {
            case ExchangeFault::BadCheck: return "ответ счетчика с неверной контрольной суммой";
            case ExchangeFault::Damaged: return "искаженный ответ счетчика";
            case ExchangeFault::LinkLost: return "связь со счетчиком потеряна";
            case ExchangeFault::NotSent: return "сторона счетчика не принимает запрос";
            case ExchangeFault::None:
            case ExchangeFault::NoReply: break;
        }
        return "счетчик не ответил";
    }
    if (LastReplyCode == Code::Refused) {
        if (LastRefusalReason < 0) return "счетчик отказал в выполнении";
        return "счетчик отказал в выполнении (причина " + std::to_string(LastRefusalReason) + ")";
    }
    // Any other code lands here, for example a reply code of 0 to a ReadArea request.
    return "неожиданный ответ счетчика (код " + std::to_string(LastReplyCode) + ")";
}

}  // namespace console
