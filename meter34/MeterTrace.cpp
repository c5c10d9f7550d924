/*
 * Turns the bytes the exchange sends, receives and throws away into trace entries with Russian
 * descriptions. RequestScope puts the current request (key, type and clear command bytes) in a
 * thread-local slot, so Describe can decipher frames and name the command a reply answers.
 * Describe strips the direct, RF-route or PLC-station envelope, unstuffs the meter frame and
 * decodes its header and payload. A received frame is held in the scope until Verdict, the next
 * Sent or Received frame, or the scope's end writes it, so a rejection reason is logged ahead of
 * the frame's description. Blanked builds a copy of a sent frame with its password or key bytes
 * zeroed.
 */
#include "MeterTrace.h"

#include <cstdio>
#include <cstring>

#include "FCS16.h"
#include "MeterNew.h"

namespace meter34::trace {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every format is given three unsigned arguments and snprintf ignores those it does not use; texts
// longer than 159 characters are cut.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char out[160];
    std::snprintf(out, sizeof out, format, a, b, c);
    return out;
}

// A negative count gives an empty text instead of a huge size_t.
std::string Hex(const std::uint8_t* p, int n) { return common::HexText(p, n > 0 ? static_cast<std::size_t>(n) : 0); }

// Joins parts with "; " and skips empty ones, so callers can add optional texts without checking
// them first.
void Add(std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += "; ";
    out += part;
}

std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// p[3] is widened before the 24-bit shift, because as a promoted int a byte of 0x80 or more would
// overflow.
std::uint32_t LE32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Works on a copy, so the caller's bytes stay stuffed; the vector is cut to the length
// UnstuffFrame reports.
Bytes UnstuffMeter(const std::uint8_t* p, int n) {
    Bytes out(p, p + n);
    int length = n;
    UnstuffFrame(out.data(), length);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The route envelope's own stuffing: 73 11 is 7A, 73 22 is 73.
Bytes UnstuffRoute(const std::uint8_t* p, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) {
        std::uint8_t b = p[i];
        // Byte 0 is the start byte and is never read as an escape. A 73 as the last byte stays as
        // it is, and 73 followed by any byte other than 11 or 22 yields that byte.
        if (i > 0 && b == 0x73 && i + 1 < n) {
            const std::uint8_t next = p[++i];
            b = next == 0x11 ? 0x7A : next == 0x22 ? 0x73 : next;
        }
        out.push_back(b);
    }
    return out;
}

const char* TypeName(std::uint8_t type) {
    switch (type) {
        case kSessionStep: return "шаг доступа";
        case kSessionClose: return "закрытие сеанса";
        case kRead: return "чтение";
        case kWrite: return "запись";
        default: return "неизвестный тип";
    }
}

// Names of the commands as the command layer traces them, for reading and writing.
struct CommandName {
    std::uint8_t code;
    const char* read;
    const char* write;
};
// Either name may be null when the command has no such direction; NameOf then falls back to the
// other one.
constexpr CommandName kCommands[] = {
    {0x03, "Прочитать данные пофазно", nullptr},
    {0x05, nullptr, "Установить состояние контактора"},
    {0x06, "Прочитать параметры", "Установить параметры"},
    {0x07, nullptr, "Снять признак воздействия МП"},
    {0x08, "Прочитать скорость", "Установить скорость"},
    {0x09, "Прочитать состояние", nullptr},
    {0x0A, "GetPowerGrafic", nullptr},
    {0x0B, "GetDateTime", "SetDateTime"},
    {0x0C, "Получить энергии счётчика", nullptr},
    {0x0D, "Прочитать доп. параметры", "Установить доп. параметры"},
    {0x0E, "Прочитать параметры", "Установить параметры"},
    {0x0F, "Прочитать состояние", nullptr},
    {0x14, "GetStruct", "SetStruct"},
    {0x1F, "Прочитать коэффициенты IU", "Установить коэффициенты IU"},
    {0x29, "Прочитать мощность LORA", "Установить мощность LORA"},
};

// c holds the clear command bytes including the sum, so n counts the sum. Code 04 carries either
// keys or a user's password, told apart by length: 10 bytes or more are taken as keys.
const char* NameOf(std::uint8_t type, const std::uint8_t* c, int n) {
    const std::uint8_t code = c[0];
    if (code == 0x04) return n >= 10 ? "Установить ключи" : "Установить пароль";
    // Code 00 names a service function by its second byte.
    if (code == 0x00 && n >= 2) {
        if (c[1] == 0x02) return "GetCalibrationCoeff";
        if (c[1] == 0x03) return "LeavePLCNetwork";
        return "ServiceFunction";
    }
    for (const auto& k : kCommands)
        if (k.code == code) {
            const char* name = type == kWrite ? k.write : k.read;
            // The name for the frame's direction is used first, then the other one, so a read of a
            // write-only code like 05 still gets a name.
            return name != nullptr ? name : (k.read != nullptr ? k.read : k.write);
        }
    // Unknown codes give null, and CommandText then shows only the code.
    return nullptr;
}

// A meter frame (unstuffed) in the order an engineer reads it: the command
// or the result first, then the header, then the bytes in detail.
std::string MeterFrameText(const Bytes& f, const Request* request) {
    const int n = static_cast<int>(f.size());
    if (n == 0) return "пусто";
    // Not a meter frame: either the five-star string that ends transparent mode, or anything else,
    // shown as printable text.
    if (f[0] != kFrameStart) {
        if (n == 5 && std::memcmp(f.data(), "*****", 5) == 0) return "выход из прозрачного режима «*****»";
        return "не кадр счетчика: «" + common::PrintableText(f.data(), f.size()) + "»";
    }
    if (n < kFrameOverhead) return Format("кадр счетчика не полон: %u из не менее 12 байт", static_cast<unsigned>(n));
    // Header layout: L at 1, meter number at 2-5, version at 6-7, packet number in the low nibble
    // of 8 with the reply flag in its top bit, and type in bits 0-6 of 9 with the cipher flag in
    // bit 7. The L payload bytes follow from 10.
    const int L = f[1];
    const bool reply = (f[8] & 0x80) != 0, cipher = (f[9] & 0x80) != 0;
    const std::uint8_t type = f[9] & 0x7F;
    std::string header = Format("пакет %u, ", f[8] & 0x0F) + (reply ? "ответ" : "запрос") +
                         Format(", тип %u (", type) + TypeName(type) + ")" + (cipher ? ", зашифрован" : "") +
                         Format(", счетчик %u, версия %u", LE32(f.data() + 2), LE16(f.data() + 6));
    // A frame shorter than its L claims is described by its header only.
    if (n < L + kFrameOverhead) {
        Add(header, Format("длина L = %u, а байт кадра %u", static_cast<unsigned>(L), static_cast<unsigned>(n)));
        return header;
    }
    std::string details;
    // The FCS covers the header and the payload, 10 + L bytes.
    if (!CheckFcs16(f.data(), static_cast<std::size_t>(10 + L))) Add(details, "FCS кадра неверна");
    if (n > L + kFrameOverhead)
        Add(details, Format("после кадра ещё %u байт", static_cast<unsigned>(n - L - kFrameOverhead)));
    // The payload is copied, so deciphering leaves f as it was received.
    Bytes p(f.begin() + 10, f.begin() + 10 + L);
    if (cipher) {
        // Without a scope there is no key, so the enciphered payload is shown raw and no summary
        // is made.
        if (request == nullptr) {
            Add(header, "ключ сеанса неизвестен: " + Hex(p.data(), L));
            Add(header, details);
            return header;
        }
        // Requests are enciphered from the command code on, replies after the result code.
        const int from = reply ? 1 : 0;
        if (L > from) Cipher(p.data() + from, static_cast<std::size_t>(L - from), request->key);
    }
    std::string summary;
    if (!reply) {
        summary = L >= 1 ? CommandText(type, p.data(), L) : "нет команды";
        // Arguments exclude the code and the final sum. Session-step arguments (the AUTH answer,
        // level and password) are not listed.
        if (L > 2 && type != kSessionStep) Add(details, "аргументы: " + Hex(p.data() + 1, L - 2));
    } else if (L < 2) {
        summary = "ответ без результата и суммы";
    } else {
        // p[0] is the result code, and any data lie between it and the sum.
        summary = "результат " + std::to_string(p[0]) + " «" + TMeter::ResultText(p[0]) + "»";
        if (request != nullptr && !request->command.empty())
            Add(summary, "в ответ на: " + CommandText(request->type, request->command.data(),
                                                       static_cast<int>(request->command.size())));
        if (L > 2) Add(details, Format("данные (%u): ", static_cast<unsigned>(L - 2)) + Hex(p.data() + 1, L - 2));
    }
    // The last payload byte is the Sum8 of the bytes before it, checked after deciphering; with
    // the wrong key the check fails, hence the hint about the key for enciphered frames.
    if (L >= 1 && Sum8(p.data(), static_cast<std::size_t>(L - 1)) != p[static_cast<std::size_t>(L - 1)])
        Add(details, cipher ? "сумма данных неверна (ключ не тот?)" : "сумма данных неверна");
    Add(summary, header);
    Add(summary, details);
    return summary;
}

std::string RouteText(const Bytes& raw, const Request* request) {
    const int n = static_cast<int>(raw.size());
    if (n < 2) return "RF-маршрут: не полон";
    // raw is the route envelope after UnstuffRoute. N is the high nibble of byte 1 plus one, with
    // N addresses as 16-bit words from 2, the direction byte at 2N+2, the carried length M at
    // 2N+3, the stuffed meter frame at 2N+5 and a 2-byte FCS after it. For byte 1 = 0x20: N = 3,
    // direction at 8, M at 9, frame at 11.
    const int N = (raw[1] >> 4) + 1;
    if (n < 2 * N + 7) return Format("RF-маршрут из %u адресов: не полон (%u байт)", static_cast<unsigned>(N),
                                     static_cast<unsigned>(n));
    std::string route;
    for (int i = 0; i < N; ++i) route += (i ? " → " : "") + std::to_string(LE16(raw.data() + 2 + 2 * i));
    const std::uint8_t dir = raw[static_cast<std::size_t>(2 * N + 2)];
    const int M = raw[static_cast<std::size_t>(2 * N + 3)];
    std::string out = Format("RF-маршрут из %u адресов: ", static_cast<unsigned>(N)) + route +
                      Format(", байт переходов %02X, ", raw[1]) + ((dir & 0x80) ? "ответ" : "запрос");
    const int carriedAt = 2 * N + 5;
    if (n < carriedAt + M + 2) {
        Add(out, Format("не полон: M = %u, байт %u", static_cast<unsigned>(M), static_cast<unsigned>(n)));
        return out;
    }
    // The envelope FCS covers everything before it, carriedAt + M bytes.
    if (!CheckFcs16(raw.data(), static_cast<std::size_t>(carriedAt + M))) Add(out, "CRC конверта неверна");
    // The meter frame text comes first and the envelope text follows it.
    std::string text = MeterFrameText(UnstuffMeter(raw.data() + carriedAt, M), request);
    Add(text, out);
    return text;
}

std::string StationText(const std::uint8_t* raw, int n, const Request* request) {
    // Station frame: K at byte 1, function letter at 4, and a Sum8 at K+3 over bytes 1 to K+2, so
    // a whole frame has K+4 bytes. The 6-byte minimum keeps raw[1] and raw[4] readable before K is
    // known.
    if (n < 6) return Format("PLC: кадр станции не полон (%u байт)", static_cast<unsigned>(n));
    const int K = raw[1];
    if (n < K + 4) return Format("PLC: кадр станции не полон: K = %u, байт %u", static_cast<unsigned>(K),
                                 static_cast<unsigned>(n));
    const std::uint8_t letter = raw[4];
    std::string out;
    switch (letter) {
        case 0x60:
            // Function 60 needs K >= 13 for the modem address at 14-15; its meter frame starts at
            // 16 and is K-13 bytes long.
            if (K < 13) return Format("PLC: функция 60 без адреса модема (K = %u)", static_cast<unsigned>(K));
            out = Format("PLC: кадр к модему %u (функция 60)", LE16(raw + 14));
            break;
        case 0x68: out = "PLC: ответ счетчика через станцию (функция 68)"; break;
        case 0x65:
            // K of 3 or less is the question; a longer frame carries the modem count at 8-9.
            out = K <= 3 ? "PLC: запрос числа модемов (функция 65)"
                 : n >= 10 ? Format("PLC: модемов в станции %u (функция 65)", LE16(raw + 8))
                           : "PLC: ответ 65 не полон";
            break;
        case 0x69:
            // A short frame (K <= 5) asks for the node at 6-7; a longer one carries that node's
            // 21-byte record from 6.
            out = K <= 5 ? (n >= 8 ? Format("PLC: запрос узла %u (функция 69)", LE16(raw + 6))
                                   : "PLC: запрос узла не полон (функция 69)")
                 : n >= 27 ? "PLC: запись узла (функция 69): " + Hex(raw + 6, 21)
                           : "PLC: ответ 69 не полон";
            break;
        default: out = Format("PLC: функция %02X", letter); break;
    }
    if (raw[K + 3] != Sum8(raw + 1, static_cast<std::size_t>(K + 2))) Add(out, "сумма кадра станции неверна");
    std::string text;
    if (letter == 0x60 && K >= 13) text = MeterFrameText(UnstuffMeter(raw + 16, K - 13), request);
    // A meter reply through the station lies from 26 and is K-23 bytes long.
    if (letter == 0x68 && K >= 23) text = MeterFrameText(UnstuffMeter(raw + 26, K - 23), request);
    Add(text, out);
    return text;
}

// Why an assembler threw a frame away, told from its bytes as the assembler tells it.
std::string DamageText(Envelope envelope, const Bytes& wire) {
    // Reports the first check that fails: an escape pair that cannot occur (73 11/22 for routes,
    // 7D 5E/5D for direct frames; PLC frames are not checked for escapes), then the checksum, then
    // for routes an unfinished hop count (low nibble of byte 1), and last the direction bit.
    const std::uint8_t escape = envelope == Envelope::RFRoute ? 0x73 : 0x7D;
    const bool route = envelope == Envelope::RFRoute;
    for (std::size_t i = 1; i + 1 < wire.size() && envelope != Envelope::PLC; ++i)
        if (wire[i] == escape) {
            const std::uint8_t next = wire[i + 1];
            if (route ? next != 0x11 && next != 0x22 : next != 0x5E && next != 0x5D)
                return Format("недопустимая замена байта: %02X %02X", escape, next);
            ++i;
        }
    if (route) {
        const Bytes raw = UnstuffRoute(wire.data(), static_cast<int>(wire.size()));
        if (raw.size() < 2) return "кадр испорчен";
        // end leaves out the 2-byte FCS; the envelope must reach the carried frame's start, 2N+5,
        // and its FCS must match over end bytes.
        const int N = (raw[1] >> 4) + 1, end = static_cast<int>(raw.size()) - 2;
        if (end < 2 * N + 5 || !CheckFcs16(raw.data(), static_cast<std::size_t>(end))) return "неверная контрольная сумма";
        if ((raw[1] & 0x0F) != 0) return "маршрут не пройден до конца";
        return "не ответ: бит направления не установлен";
    }
    if (envelope == Envelope::PLC) {
        const int K = wire.size() > 1 ? wire[1] : 0;
        if (static_cast<int>(wire.size()) < K + 4 || wire[static_cast<std::size_t>(K + 3)] != Sum8(wire.data() + 1, static_cast<std::size_t>(K + 2)))
            return "неверная контрольная сумма";
        return "функция станции не та, что ожидается";
    }
    // A direct frame whose escapes are valid gets only the general text.
    return "кадр испорчен";
}

// The part [from, to) of a request's clear command bytes (code, arguments,
// sum) that holds a password, a key, or the answer computed from the keys.
bool PrivateSpan(std::uint8_t type, const Bytes& c, int& from, int& to) {
    // Spans leave out the sum, which Blanked recomputes. AUTH_1 (code, 4 answer bytes, sum) blanks
    // [1,5); AUTH_2 (code, level, 4 password bytes, sum) blanks [2,6); a write with code 04 blanks
    // from byte 2 up to the sum, keeping the code and the byte after it.
    const int n = static_cast<int>(c.size());
    if (type == kSessionStep && n == 6 && c[0] == 0x01) {  // AUTH_1: the answer
        from = 1;
        to = 5;
        return true;
    }
    if (type == kSessionStep && n == 7 && c[0] == 0x02) {  // AUTH_2: level, then the password
        from = 2;
        to = 6;
        return true;
    }
    if (type == kWrite && n >= 4 && c[0] == 0x04) {  // new keys (00, A, B) or a user's new password
        from = 2;
        to = n - 1;
        return true;
    }
    return false;
}

}  // namespace

Bytes Blanked(Envelope envelope, const std::uint8_t* wire, int count, const Request* request) {
    int from = 0, to = 0;
    // Returns an empty vector when the request holds nothing private or the bytes lack the
    // expected layout.
    if (request == nullptr || count <= 0 || !PrivateSpan(request->type, request->command, from, to)) return {};
    // Where the stuffed meter frame lies: the wire itself, inside the route
    // envelope (after its own unstuffing), or after the station's header.
    Bytes route;
    const std::uint8_t* carried = wire;
    int carriedLength = count;
    int hops = 0;
    if (envelope == Envelope::RFRoute) {
        // Same offsets as RouteText: the meter frame starts at 2h+5 of the unstuffed route, and
        // its length is at 2h+3.
        if (wire[0] != kRFStart) return {};
        route = UnstuffRoute(wire, count);
        if (route.size() < 2) return {};
        hops = (route[1] >> 4) + 1;
        if (static_cast<int>(route.size()) < 2 * hops + 7) return {};
        carriedLength = route[static_cast<std::size_t>(2 * hops + 3)];
        if (static_cast<int>(route.size()) < 2 * hops + 7 + carriedLength) return {};
        carried = route.data() + 2 * hops + 5;
    } else if (envelope == Envelope::PLC) {
        // The station frame must hold the 16-byte header and the K-13 bytes after it; K below 13
        // would give a negative length.
        if (wire[0] != kPLCStart || count < 16 || wire[1] < 13 || count < wire[1] + 4) return {};
        carried = wire + 16;
        carriedLength = wire[1] - 13;
    } else if (wire[0] != kFrameStart) {
        return {};
    }
    Bytes f = UnstuffMeter(carried, carriedLength);
    const int L = static_cast<int>(request->command.size());
    // The sent frame must be exactly this request's frame, with a payload length equal to the
    // command size both by its byte count and by its L byte.
    if (static_cast<int>(f.size()) != L + kFrameOverhead || f[1] != L) return {};
    Bytes payload = request->command;
    // Example: AUTH_2 02 01 p p p p s becomes 02 01 00 00 00 00 s', with s' the Sum8 of the first
    // six bytes, so the copy still passes the sum check.
    std::fill(payload.begin() + from, payload.begin() + to, 0);
    payload[static_cast<std::size_t>(L - 1)] = Sum8(payload.data(), static_cast<std::size_t>(L - 1));
    // Enciphered with the scope's key only if the sent frame was, and over all L bytes, as
    // requests are enciphered from the command code on.
    if (f[9] & 0x80) Cipher(payload.data(), static_cast<std::size_t>(L), request->key);
    std::copy(payload.begin(), payload.end(), f.begin() + 10);
    // The FCS changes with the payload and is written again over 10 + L bytes.
    PutFcs16(f.data(), static_cast<std::size_t>(10 + L));
    std::uint8_t stuffed[kMaxStuffedFrame];
    const int s = StuffFrame(f.data(), static_cast<int>(f.size()), stuffed);
    Bytes out;
    // Wrapped again like the original: a route keeps its hop byte, direction byte and addresses,
    // and a station frame keeps the modem address at 14-15.
    if (envelope == Envelope::Direct) {
        out.assign(stuffed, stuffed + s);
    } else if (envelope == Envelope::RFRoute) {
        std::uint16_t addresses[kMaxRoute];
        // More hops than the address array holds give an empty result.
        if (hops > kMaxRoute) return {};
        for (int i = 0; i < hops; ++i) addresses[i] = LE16(route.data() + 2 + 2 * i);
        out.resize(static_cast<std::size_t>(MaxStuffedRFEnvelope(hops)));
        out.resize(static_cast<std::size_t>(BuildRFFrame(route[1], route[static_cast<std::size_t>(2 * hops + 2)],
                                                          addresses, hops, stuffed, s, out.data())));
    } else {
        out.resize(kMaxPLCFrame);
        out.resize(static_cast<std::size_t>(BuildPLCEnvelope(LE16(wire + 14), stuffed, s, out.data())));
    }
    return out;
}

std::string CommandText(std::uint8_t type, const std::uint8_t* c, int n) {
    // Session steps and the close are named by their step. Other commands show the code and the
    // name from NameOf, plus the structure and 16-bit index for 0x14 and the function for 0x00.
    if (n < 1) return "пустая команда";
    if (type == kSessionClose) return "закрытие сеанса доступа (CloseSeanse)";
    if (type == kSessionStep) {
        switch (c[0]) {
            case 0x00: return "открытие доступа, шаг 1 из 3: AUTH_0, запрос кода";
            case 0x01: return "открытие доступа, шаг 2 из 3: AUTH_1, ответ по ключам А и Б";
            case 0x02: return n >= 2 ? Format("открытие доступа, шаг 3 из 3: AUTH_2, уровень %u и пароль", c[1])
                                     : "открытие доступа, шаг 3 из 3: AUTH_2";
            default: return Format("шаг доступа %u", c[0]);
        }
    }
    std::string out = Format("команда 0x%02X", c[0]);
    if (const char* name = NameOf(type, c, n)) out += std::string(" «") + name + "»";
    if (c[0] == 0x14 && n >= 4) out += Format(", структура %u, индекс %u", c[1], LE16(c + 2));
    if (c[0] == 0x00 && n >= 2) out += Format(", функция %u", c[1]);
    return out;
}

// Only the packet-number and wrong-meter codes gain the expected value; other codes show the
// result text alone.
std::string SkipText(std::uint8_t code, std::uint8_t expectedPacket, std::uint32_t expectedMeter) {
    std::string out = TMeter::ResultText(code);
    if (code == kResultPacketNumber) out += Format(" (ожидался пакет %u)", expectedPacket);
    if (code == kResultWrongMeter) out += Format(" (ожидался счетчик %u)", expectedMeter);
    return out;
}

std::string Describe(Envelope envelope, const std::uint8_t* wire, int count, const Request* request) {
    // RF and PLC decoding fall back to plain meter-frame text when the bytes do not begin with the
    // envelope's start byte. A direct frame is marked as direct only when it begins with the frame
    // start.
    if (count <= 0) return "";
    switch (envelope) {
        case Envelope::Direct: {
            std::string out = MeterFrameText(UnstuffMeter(wire, count), request);
            return wire[0] == kFrameStart ? out + "; прямой кадр" : out;
        }
        case Envelope::RFRoute:
            if (wire[0] != kRFStart) return MeterFrameText(UnstuffMeter(wire, count), request);
            return RouteText(UnstuffRoute(wire, count), request);
        case Envelope::PLC:
            if (wire[0] != kPLCStart) return MeterFrameText(UnstuffMeter(wire, count), request);
            return StationText(wire, count, request);
    }
    return "";
}

// ---- hooks ----

struct RequestScope::State {
    Request request;
    bool pending = false;  // a reply waits for its verdict
    Envelope envelope = Envelope::Direct;
    // The held reply's entry; its direction and text are set only at Flush.
    common::TraceEntry reply;
};

namespace {

// Innermost open scope of this thread. Each scope saves the one before it and restores it when it
// ends, so scopes must end in the reverse order of their creation.
thread_local RequestScope::State* current = nullptr;

// A held reply goes to the log, why it was skipped (if it was) first.
void Flush(RequestScope::State& s, common::TraceDirection direction, const std::string& verdict) {
    // pending is cleared before tracing so a second Flush writes nothing, and the moved-from entry
    // is reset afterwards.
    if (!s.pending) return;
    s.pending = false;
    s.reply.direction = direction;
    s.reply.text = verdict;
    Add(s.reply.text, Describe(s.envelope, s.reply.bytes.data(), static_cast<int>(s.reply.bytes.size()), &s.request));
    common::Trace(std::move(s.reply));
    s.reply = {};
}

const Request* CurrentRequest() { return current != nullptr ? &current->request : nullptr; }

}  // namespace

RequestScope::RequestScope(const Key4& key, std::uint8_t type, const std::uint8_t* command, int count)
    : state_(std::make_unique<State>()), previous_(current) {
    state_->request.key = key;
    state_->request.type = type;
    state_->request.command.assign(command, command + count);
    current = state_.get();
}

RequestScope::~RequestScope() {
    // A reply still waiting for its verdict is logged as received.
    Flush(*state_, common::TraceDirection::Received, "");
    current = previous_;
}

void RequestScope::Verdict(bool taken, std::uint8_t code, std::uint8_t expectedPacket, std::uint32_t expectedMeter) {
    // A taken reply is logged plainly; a skipped one is logged as rejected, with the reason first.
    if (taken) Flush(*state_, common::TraceDirection::Received, "");
    else Flush(*state_, common::TraceDirection::Rejected, "пропущен: " + SkipText(code, expectedPacket, expectedMeter));
}

void Sent(Envelope envelope, const std::uint8_t* wire, int count, bool written) {
    // Any held reply is written first, so the log keeps wire order; a reply that has no verdict
    // yet counts as received.
    if (current != nullptr) Flush(*current, common::TraceDirection::Received, "");
    common::TraceEntry e;
    e.time = common::Clock::now();
    e.direction = common::TraceDirection::Sent;
    if (count > 0) e.bytes.assign(wire, wire + count);
    e.text = Describe(envelope, wire, count, CurrentRequest());
    if (!written) Add(e.text, "не передано: линия не приняла байты");
    // The copy with private bytes zeroed is stored beside the real bytes and stays empty when
    // nothing is private.
    e.blanked = Blanked(envelope, wire, count, CurrentRequest());
    common::Trace(std::move(e));
}

void Dropped(Envelope envelope, Drop what, std::vector<std::uint8_t> bytes) {
    // An empty drop produces no entry.
    if (bytes.empty()) return;
    std::string text;
    if (what == Drop::Outside) {
        text = Format("байты вне кадра (%u): «", static_cast<unsigned>(bytes.size())) +
               common::PrintableText(bytes.data(), bytes.size()) + "»";
    } else {
        // Restart means a new start byte cut the frame short; other drops are explained by
        // DamageText.
        text = "отвергнут: " +
               (what == Drop::Restart ? std::string("кадр прерван началом следующего") : DamageText(envelope, bytes));
        Add(text, Describe(envelope, bytes.data(), static_cast<int>(bytes.size()), CurrentRequest()));
    }
    common::Trace(common::TraceDirection::Rejected, bytes, std::move(text));
}

void Received(Envelope envelope, common::Received result, std::vector<std::uint8_t> bytes, long long timeoutMs) {
    using common::TraceDirection;
    switch (result) {
        case common::Received::Frame:
            // Inside a scope, the frame is held until its verdict, after any frame held earlier
            // has been written.
            if (current != nullptr) {
                Flush(*current, TraceDirection::Received, "");
                current->pending = true;
                current->envelope = envelope;
                current->reply.time = common::Clock::now();
                current->reply.bytes = std::move(bytes);
                return;
            }
            // Outside a scope there is no request, so an enciphered payload cannot be read.
            common::Trace(TraceDirection::Received, bytes, Describe(envelope, bytes.data(), static_cast<int>(bytes.size()), nullptr));
            return;
        case common::Received::Reset: {
            std::string text = "отвергнут: заявленная длина не сходится с принятыми байтами, приём окончен";
            Add(text, Describe(envelope, bytes.data(), static_cast<int>(bytes.size()), CurrentRequest()));
            common::Trace(TraceDirection::Rejected, bytes, std::move(text));
            return;
        }
        case common::Received::TimedOut:
        case common::Received::Lost: {
            std::string text = result == common::Received::Lost
                                   ? std::string("связь потеряна, ответа нет")
                                   : "ответа нет за " + std::to_string(timeoutMs) + " мс";
            // Partly received bytes are counted in the text and kept in the entry.
            if (!bytes.empty())
                Add(text, Format("пришло %u байт, кадр не собран", static_cast<unsigned>(bytes.size())));
            common::Trace(TraceDirection::TimedOut, bytes, std::move(text));
            return;
        }
    }
}

}  // namespace meter34::trace
