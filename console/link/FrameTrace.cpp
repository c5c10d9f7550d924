/*
 * Turns frames on the meter link into readable lines for the exchange log and hands them to
 * common::Trace. The protocol layer opens a RequestScope around each request, which publishes its
 * key and command code through a thread-local pointer. Sent, Written and both Received overloads
 * read that pointer, so they give the right context only when called on the same thread while that
 * scope lives. Describe checks a frame's start, length and check code, then unscrambles and
 * decodes its data by code. Blanked makes a copy of a request frame with identifier and password
 * bytes zeroed, for keeping in a session file.
 */
#include "FrameTrace.h"

#include <cstdio>

#include "CounterCommunication.h"
#include "Structures.h"

namespace console::trace {

namespace {

using common::TraceDirection;

// Innermost RequestScope on this thread, or nullptr; each scope saves the previous value and
// restores it, so scopes nest like a stack.
thread_local const Request* current = nullptr;

// A negative count is clamped to zero so it never turns into a huge size_t.
std::string Hex(const std::uint8_t* p, int n) { return common::HexText(p, n > 0 ? static_cast<std::size_t>(n) : 0); }

// Joins log parts with "; " and skips empty parts, so a decoder that found nothing adds no stray
// separator.
void Add(std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += "; ";
    out += part;
}

std::string Number(unsigned long long v) { return std::to_string(v); }

// Returns nullptr for an unknown code, which Describe checks before appending a name; LetterName
// below returns an empty string instead, so its result can be concatenated directly.
const char* CommandName(int code) {
    switch (code) {
        case Code::EndSession: return "конец сеанса";
        case Code::Authorize: return "авторизация";
        case Code::ReadArea: return "чтение зоны";
        case Code::ReadDateTime: return "чтение даты и времени";
        case Code::WriteDateTime: return "запись даты и времени";
        case Code::WriteArea: return "запись зоны";
        case Code::OneByteCommand: return "однобайтовая команда";
        case Code::RangeMode: return "смена точности";
        case Code::Currency: return "смена валюты";
        default: return nullptr;
    }
}

const char* LetterName(std::uint8_t c) {
    switch (c) {
        case 'D': return "карточный режим";
        case '1': return "включить контактор";
        case '0': return "выключить контактор";
        case 'F': return "освободить контактор";
        case 'A': return "включить доп. канал 1";
        case 'a': return "выключить доп. канал 1";
        case 'B': return "включить доп. канал 2";
        case 'b': return "выключить доп. канал 2";
        default: return "";
    }
}

// Expects at least three bytes: an area code, then a big-endian 16-bit index; e.g. {5, 0x01, 0x02}
// gives area 5 and index 258, with the area's name added only when AreaName knows it.
std::string AreaText(const std::uint8_t* d) {
    std::string out = "зона " + Number(d[0]);
    if (const char* name = AreaName(d[0]); *name) out += std::string(" «") + name + "»";
    return out + ", индекс " + Number(GetUInt16BE(d + 1));
}

std::string ClockText(const std::uint8_t* c) {
    char out[48];
    // Prints bytes 4 and 5, then 7 and 6 run together, then 2, 1 and 0, each as two digits; e.g.
    // bytes {0, 30, 12, 0, 5, 3, 24, 20} give "05.03.2024 12:30:00", and byte 3 is not shown.
    std::snprintf(out, sizeof out, "%02u.%02u.%02u%02u %02u:%02u:%02u", c[4], c[5], c[7], c[6], c[2], c[1], c[0]);
    return out;
}

// What the clear data of a request say.
std::string RequestData(int code, const std::uint8_t* d, int n) {
    // Each case decodes only when the data are long enough for its fields; a short frame falls
    // through to the empty result, which Add then skips.
    switch (code) {
        case Code::Authorize:
            // Two big-endian 32-bit values, bytes 0..3 and 4..7.
            if (n >= 8) return "зав. номер " + Number(GetUInt32BE(d)) + ", идентификатор " + Number(GetUInt32BE(d + 4));
            break;
        case Code::ReadArea:
            if (n >= 3) return AreaText(d);
            break;
        case Code::WriteArea:
            // Bytes 0..2 are area and index, bytes 3 and 4 are the ones Blanked zeroes, and the
            // rest is the payload; e.g. n = 12 reports 7 bytes.
            if (n >= 5) return AreaText(d) + ", запись " + Number(static_cast<unsigned>(n - 5)) + " байт";
            break;
        case Code::WriteDateTime:
            if (n >= 8) return ClockText(d);
            break;
        case Code::OneByteCommand:
            if (n >= 1) return std::string("«") + static_cast<char>(d[0]) + "» " + LetterName(d[0]);
            break;
        case Code::RangeMode:
            // Only 'D' and 'S' are named; any other byte gives an empty string.
            if (n >= 1) return d[0] == 'D' ? "режим рублей «D»" : d[0] == 'S' ? "режим копеек «S»" : "";
            break;
        case Code::Currency:
            if (n >= 3) return "валюта «" + common::PrintableText(d, 3) + "»";
            break;
        default: break;
    }
    return "";
}

// What the clear data of a reply say, against the request it answers.
std::string ReplyData(int code, int requestCode, const std::uint8_t* d, int n) {
    // Checks run in this order, so Accepted, Refused and ReadArea replies are named whatever the
    // request was; other codes are compared with the request's code, and only when that code is
    // known (not -1).
    if (code == Code::Authorized && n >= 8)
        return "авторизация принята: версия " + Number(d[0]) + ", ключ " + Hex(d + 1, 4) + ", деньги в " +
               ((d[7] & 0x02) == 0 ? "рублях" : "копейках");
    if (code == Code::Accepted) return "принято";
    if (code == Code::Refused) return n >= 1 ? "отказ, причина " + Number(d[0]) : "отказ";
    if (code == Code::ReadDateTime && n >= 8) return "часы счетчика " + ClockText(d);
    if (code == Code::ReadArea) return "данные зоны";
    if (requestCode >= 0 && code != requestCode) return "код ответа не тот, что ожидается";
    return "";
}

}  // namespace

// Returns an empty string, never nullptr, for an unknown area, so callers may test *name as
// AreaText does.
const char* AreaName(int area) {
    switch (area) {
        case Area::Passwords: return "пароли";
        case Area::Identification: return "идентификация";
        case Area::EnergyByTariff: return "энергия по тарифам и лимиту";
        case Area::Parameters: return "параметры";
        case Area::SeasonChange: return "дата смены сезона";
        case Area::TimeZones: return "временные зоны";
        case Area::LimitThresholds: return "пороги лимита";
        case Area::DataCounters: return "счетчики данных";
        case Area::Pointers: return "указатели";
        case Area::LoadProfile: return "профиль нагрузки";
        case Area::Tariffs: return "тарифы";
        case Area::Debit: return "долг";
        case Area::Events: return "события";
        case Area::LoadCards: return "карты пополнения";
        case Area::LoadsFromCards: return "пополнения с карт";
        case Area::PowerMaxByTariff: return "максимум мощности по тарифам";
        case Area::AdditionalParameters: return "дополнительные параметры";
        case Area::PowerExcessTime: return "время превышения мощности по тарифам";
        case Area::Holidays: return "праздники";
        case Area::ExtraChannels: return "управление доп. каналами";
        case Area::EnergyPerPeriod: return "энергия по расчетным периодам";
        case Area::MoneyPerPeriod: return "деньги по расчетным периодам";
        case Area::BillingDay: return "день расчетного периода";
        case Area::ContactorControl: return "управление контактором";
        case Area::MoneySpent: return "израсходованные деньги по тарифам и лимиту";
        case Area::Parameters2: return "параметры 2";
        case Area::PeakTariff: return "тариф пикового потребления";
        case Area::PowerMaxPerPeriod: return "максимум мощности за период интеграции";
        case Area::TransformationRatio: return "коэффициент трансформации";
        default: return "";
    }
}

// Each check returns early with what can be said so far. A frame is the start byte, length L,
// code, L data bytes and a check code: L + 4 bytes in all.
std::string Describe(const std::uint8_t* wire, int n, bool sent, const Request* request) {
    if (n <= 0) return "";
    // Anything that does not begin with the frame byte is shown as printable text.
    if (wire[0] != kFrameStart) return "не кадр: «" + common::PrintableText(wire, static_cast<std::size_t>(n)) + "»";
    if (n < 2) return "кадр не полон";
    const int L = wire[1];
    // The length is checked before the code byte is needed, so a bad length is reported even on a
    // two-byte fragment.
    if (L > kMaxFrameData) return "длина " + Number(static_cast<unsigned>(L)) + " больше 251: не кадр";
    if (n < 3) return "кадр не полон";
    const int code = wire[2];
    std::string out;
    if (sent) {
        out = "команда " + Number(static_cast<unsigned>(code));
        if (const char* name = CommandName(code)) out += std::string(" «") + name + "»";
    } else {
        out = "ответ " + Number(static_cast<unsigned>(code));
        // A reply names the command it answers only while a request with a known code is under
        // way.
        if (request != nullptr && request->code >= 0) {
            if (const char* name = CommandName(request->code)) out += std::string(" на «") + name + "»";
        }
    }
    out += ", данных " + Number(static_cast<unsigned>(L));
    // Stops before reading the check code, which would lie past the received bytes; e.g. L = 3
    // needs 7 bytes, with the check code at index 6.
    if (n < L + 4) {
        Add(out, "кадр не полон: " + Number(static_cast<unsigned>(n)) + " из " + Number(static_cast<unsigned>(L + 4)) +
                     " байт");
        return out;
    }
    // The check code covers length, code and data: L + 2 bytes starting at index 1.
    const std::uint8_t crc = FrameCRC8(wire + 1, static_cast<std::size_t>(L) + 2);
    if (crc == wire[L + 3]) {
        Add(out, "КС верна");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "КС неверна: в кадре %02X, по байтам %02X", wire[L + 3], crc);
        Add(out, text);
    }
    // Trailing bytes after one frame are counted but not decoded.
    if (n > L + 4) Add(out, "после кадра ещё " + Number(static_cast<unsigned>(n - L - 4)) + " байт");
    // The data travel scrambled with the session key; shown here in clear.
    std::vector<std::uint8_t> data(wire + 3, wire + 3 + L);
    // Without a request there is no key, and the data are decoded as received.
    const std::array<std::uint8_t, 4> key = request != nullptr ? request->key : std::array<std::uint8_t, 4>{};
    const bool scrambled = key != std::array<std::uint8_t, 4>{};
    if (scrambled) Scramble(data.data(), data.size(), key);
    // Decoding works on the unscrambled copy, so RequestData and ReplyData see clear data whenever
    // a key is known.
    Add(out, sent ? RequestData(code, data.data(), L)
                  : ReplyData(code, request != nullptr ? request->code : -1, data.data(), L));
    // A frame with no data adds no hex dump.
    if (L > 0) {
        if (scrambled) Add(out, "скремблировано ключом " + Hex(key.data(), 4) + ", в открытом виде: " + Hex(data.data(), L));
        else Add(out, "без скремблирования: " + Hex(data.data(), L));
    }
    return out;
}

// code is stored from a uint8_t, so a scope never leaves code at -1.
RequestScope::RequestScope(const std::array<std::uint8_t, 4>& key, std::uint8_t code) : previous_(current) {
    request_.key = key;
    request_.code = code;
    current = &request_;
}

// Restores whatever was current when this scope was made, so nested scopes unwind correctly only
// when destroyed in reverse order of creation.
RequestScope::~RequestScope() { current = previous_; }

// Only the first byte tells a frame from a modem command line; frames go to Sent for full decoding
// and blanking.
void Written(const std::uint8_t* bytes, int count) {
    if (count <= 0) return;
    if (bytes[0] == kFrameStart) Sent(bytes, count);
    else common::TraceText(TraceDirection::LineSent, bytes, static_cast<std::size_t>(count), "команда модема");
}

// Returns empty unless the frame is complete, exactly one frame long and carries the request's own
// command code, so a stray or partial frame is never rewritten.
std::vector<std::uint8_t> Blanked(const std::uint8_t* frame, int count, const Request* request) {
    if (request == nullptr || count < 4 || frame[0] != kFrameStart) return {};
    const int L = frame[1];
    if (L > kMaxFrameData || count != L + 4 || frame[2] != request->code) return {};
    std::vector<std::uint8_t> data(frame + 3, frame + 3 + L);
    // Unscrambles with the request's key; the second Scramble below applies the same key again, so
    // the kept frame is scrambled as it was on the wire.
    Scramble(data.data(), data.size(), request->key);
    // Bounded by L, so a range past the data is cut short instead of overrunning.
    const auto zero = [&](int from, int to) {
        for (int i = from; i < to && i < L; ++i) data[static_cast<std::size_t>(i)] = 0;
    };
    if (request->code == Code::Authorize && L >= 8) {
        zero(4, 8);  // the identifier
    } else if (request->code == Code::WriteArea && L >= 5) {
        zero(3, 5);  // the password
        // For the passwords area the whole payload after byte 4 is zeroed too.
        if (data[0] == Area::Passwords) zero(5, L);
        // Requires L >= 11, i.e. at least six payload bytes. The payload's first four bytes are
        // zeroed, then SealArea recomputes the record's seal over the whole payload.
        if (data[0] == Area::Identification && L >= 11) {
            zero(5, 9);  // the identifier, then the record's seal anew
            SealArea(data.data() + 5, static_cast<std::size_t>(L - 5));
        }
    } else {
        // Other commands carry nothing to blank, so the entry's blanked field stays empty.
        return {};
    }
    Scramble(data.data(), data.size(), request->key);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
    // BuildFrame writes start, length, code, data and a new check code; out holds count = L + 4
    // bytes, the whole frame.
    BuildFrame(frame[2], data.data(), L, out.data());
    return out;
}

// Builds one log entry from the raw bytes, the decoded text and, for requests that carry secrets,
// the blanked copy, all judged against the current request.
void Sent(const std::uint8_t* frame, int count) {
    common::TraceEntry e;
    e.time = common::Clock::now();
    e.direction = TraceDirection::Sent;
    e.bytes.assign(frame, frame + (count > 0 ? count : 0));
    e.text = Describe(frame, count, true, current);
    e.blanked = Blanked(frame, count, current);
    common::Trace(std::move(e));
}

// For Reset, the text first states the receiver's fault and then gives Describe's reading of the
// rejected bytes.
void Received(common::Received result, FrameAssembler::Fault fault, const std::vector<std::uint8_t>& bytes) {
    const int n = static_cast<int>(bytes.size());
    switch (result) {
        case common::Received::Frame:
            common::Trace(TraceDirection::Received, bytes, Describe(bytes.data(), n, false, current));
            return;
        case common::Received::Reset: {
            // Any fault other than StartByte and Length is reported as a wrong check code.
            std::string text = fault == FrameAssembler::Fault::StartByte ? "отвергнут: первый байт не 7E"
                               : fault == FrameAssembler::Fault::Length  ? "отвергнут: длина больше 251"
                                                                         : "отвергнут: неверный контрольный код";
            Add(text, Describe(bytes.data(), n, false, current));
            common::Trace(TraceDirection::Rejected, bytes, std::move(text));
            return;
        }
        case common::Received::TimedOut:
        case common::Received::Lost: {
            // Lost and TimedOut share one path; both are logged as TimedOut and differ only in
            // their text.
            std::string text = result == common::Received::Lost ? "связь потеряна, ответа нет" : "ответа нет";
            // With no bytes at all, only the missing reply is logged.
            if (n > 0) Add(text, "пришло " + Number(static_cast<unsigned>(n)) + " байт, кадр не собран: " +
                                     Describe(bytes.data(), n, false, current));
            common::Trace(TraceDirection::TimedOut, bytes, std::move(text));
            return;
        }
    }
}

// Maps a TCP link's fault onto the serial receiver's outcomes so both share one log format:
// BadCheck becomes a check-code reset, LinkLost a lost link, and any other fault a timeout.
void Received(ExchangeFault fault, const std::uint8_t* bytes, int count) {
    // A negative count gives an empty copy.
    std::vector<std::uint8_t> b(bytes, bytes + (count > 0 ? count : 0));
    switch (fault) {
        case ExchangeFault::None: Received(common::Received::Frame, FrameAssembler::Fault::None, b); return;
        case ExchangeFault::BadCheck: Received(common::Received::Reset, FrameAssembler::Fault::CheckCode, b); return;
        case ExchangeFault::LinkLost: Received(common::Received::Lost, FrameAssembler::Fault::None, b); return;
        default: Received(common::Received::TimedOut, FrameAssembler::Fault::None, b); return;
    }
}

}  // namespace console::trace
