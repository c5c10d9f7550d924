/*
 * Writes and reads session files in JSON Lines form. The first line is a header object, and each
 * further line is one traced frame or text line, with its time in microseconds after the first
 * entry, its direction, its kind and its bytes in hexadecimal. SessionRecorder collects TraceEntry
 * values under a mutex; Write takes a copy of them and SessionText renders it, which
 * WriteFileAtomically then saves. ParseSession requires the header before any entry and stops at
 * the first bad line, naming its number. ReadSessionFile reads the file and prefixes parse errors
 * with the path.
 */
#include "SessionFile.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "AtomicFile.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "0"
#endif

namespace common {

namespace {

using Json = nlohmann::ordered_json;

// "2025-03-01T14:05:07+03:00"
std::string IsoLocal(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // strftime returns 0 when the text does not fit, which leaves out empty.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string out(text, n);
    // %z yields "+0300"; inserting ":" two characters from the end gives "+03:00". The size check
    // skips an empty result.
    if (out.size() >= 5) out.insert(out.size() - 2, ":");
    return out;
}

const char* DirectionName(SessionDirection d) { return d == SessionDirection::Out ? "out" : "in"; }

const char* KindName(SessionKind k) {
    switch (k) {
        case SessionKind::Frame: return "frame";
        case SessionKind::Line: return "line";
        case SessionKind::Rejected: return "rejected";
        case SessionKind::Timeout: return "timeout";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

SessionEntry FromTrace(const TraceEntry& e, Clock::time_point start) {
    SessionEntry out;
    out.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(e.time - start).count();
    // An entry stamped before the first entry would get a negative time, so it is clamped to 0.
    if (out.timeUs < 0) out.timeUs = 0;
    // The blanked copy of the bytes is preferred whenever the trace holds one.
    out.bytes = e.blanked.empty() ? e.bytes : e.blanked;
    switch (e.direction) {
        // Plain sent and received bytes leave kind at SessionEntry's default.
        case TraceDirection::Sent: out.direction = SessionDirection::Out; break;
        case TraceDirection::LineSent:
            out.direction = SessionDirection::Out;
            out.kind = SessionKind::Line;
            break;
        case TraceDirection::Received: out.direction = SessionDirection::In; break;
        case TraceDirection::LineReceived:
            out.direction = SessionDirection::In;
            out.kind = SessionKind::Line;
            break;
        case TraceDirection::Rejected:
            out.direction = SessionDirection::In;
            out.kind = SessionKind::Rejected;
            break;
        case TraceDirection::TimedOut:
            out.direction = SessionDirection::In;
            out.kind = SessionKind::Timeout;
            break;
    }
    // Only line entries carry a text, made printable from their bytes.
    if (out.kind == SessionKind::Line) out.text = PrintableText(out.bytes.data(), out.bytes.size());
    return out;
}

// Accepts pairs of hex digits with spaces only between bytes. For example, "0A 1f" gives {0x0A,
// 0x1F}, while "0 A" fails because the space splits a pair. Empty text gives no bytes and true.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c == ' ') {
            if (high >= 0) return false;
            continue;
        } else return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // An odd number of digits leaves a half byte and fails.
    return high < 0;
}

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

const char* ProgramVersion() { return QUORVANE_VERSION; }

// Lists, for the header's "zeroed" field, what is written as zeros in each protocol; an unknown
// protocol gives an empty list.
std::vector<std::string> PrivateFields(const std::string& protocol) {
    if (protocol == kProtocol34)
        return {"AUTH_1: the answer computed from keys A and B",
                "AUTH_2: the password",
                "command 0x04: the new keys A and B, the new password",
                "controller login SETTRANSPARENTMODE: the password (written as 0)"};
    if (protocol == kProtocol5x)
        return {"authorization (3): the identifier",
                "area write (9): the password",
                "area write (9) of the passwords (area 0): the record",
                "area write (9) of the identification (area 3): the identifier"};
    return {};
}

std::string SessionText(SessionHeader header, const std::vector<TraceEntry>& entries) {
    // Times count from the first entry, so it gets t_us 0. With no entries, the current time
    // serves only to fill the date.
    const Clock::time_point start = entries.empty() ? Clock::now() : entries.front().time;
    if (header.date.empty()) header.date = IsoLocal(WallClock(start));
    // The list is always recomputed from the protocol, replacing whatever the caller set; header
    // is a copy, so the caller's value is untouched.
    header.zeroed = PrivateFields(header.protocol);
    Json h;
    h["format"] = kSessionFormat;
    h["format_version"] = kSessionFormatVersion;
    h["program"] = header.program;
    h["program_version"] = header.programVersion;
    h["protocol"] = header.protocol;
    Json link;
    link["type"] = header.linkType;
    // Optional fields are left out when unset, and ParseSession reads them back as "", 0 and -1,
    // the same unset values.
    if (!header.linkVia.empty()) link["via"] = header.linkVia;
    if (header.linkSpeed > 0) link["speed"] = header.linkSpeed;
    link["address"] = header.linkAddress;
    h["link"] = link;
    Json meter;
    meter["number"] = header.meterNumber;
    if (header.meterVersion >= 0) meter["version"] = header.meterVersion;
    h["meter"] = meter;
    h["date"] = header.date;
    h["zeroed"] = header.zeroed;
    // Texts from settings and devices need not be valid UTF-8.
    constexpr auto kReplace = Json::error_handler_t::replace;
    // dump(-1) keeps each object on one line, which the one-object-per-line format needs. The
    // replace handler substitutes invalid UTF-8 instead of throwing.
    std::string out = h.dump(-1, ' ', false, kReplace) + "\n";
    for (const TraceEntry& t : entries) {
        const SessionEntry e = FromTrace(t, start);
        Json j;
        j["t_us"] = e.timeUs;
        j["dir"] = DirectionName(e.direction);
        j["kind"] = KindName(e.kind);
        j["hex"] = HexText(e.bytes.data(), e.bytes.size());
        if (e.kind == SessionKind::Line) j["text"] = e.text;
        out += j.dump(-1, ' ', false, kReplace) + "\n";
    }
    return out;
}

bool ParseSession(std::string_view text, Session& out, std::string& error) {
    // out is reset first; after a failure it may hold the header and the entries read so far.
    out = Session{};
    int line = 0;
    bool header = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(at, end - at);
        at = end + 1;
        // Every physical line is counted, blank ones too, so error numbers match the file as seen
        // in an editor.
        ++line;
        // CR LF files read the same as LF files.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (row.find_first_not_of(" \t") == std::string_view::npos) continue;
        // Without exceptions, bad JSON comes back as a discarded value.
        const Json j = Json::parse(row, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            error = Where(line) + "not a JSON object";
            return false;
        }
        // A missing field read with at(), or a field of the wrong type, throws; the catch below
        // turns that into this line's error.
        try {
            if (!header) {
                if (j.value("format", std::string()) != kSessionFormat) {
                    error = Where(line) + "not a session file (no \"format\":\"" + kSessionFormat + "\")";
                    return false;
                }
                if (j.value("format_version", 0) != kSessionFormatVersion) {
                    // When format_version is missing, the dump shows "null".
                    error = Where(line) + "format_version " + j.value("format_version", Json()).dump() +
                            " is not the one this program reads (" + std::to_string(kSessionFormatVersion) + ")";
                    return false;
                }
                SessionHeader& h = out.header;
                h.program = j.value("program", std::string());
                h.programVersion = j.value("program_version", std::string());
                h.protocol = j.value("protocol", std::string());
                // A missing link or meter object yields all of its defaults.
                const Json link = j.value("link", Json::object());
                h.linkType = link.value("type", std::string());
                h.linkVia = link.value("via", std::string());
                h.linkSpeed = link.value("speed", 0);
                h.linkAddress = link.value("address", std::string());
                const Json meter = j.value("meter", Json::object());
                h.meterNumber = meter.value("number", 0u);
                h.meterVersion = meter.value("version", -1);
                h.date = j.value("date", std::string());
                h.zeroed = j.value("zeroed", std::vector<std::string>());
                header = true;
                continue;
            }
            SessionEntry e;
            e.line = line;
            const Json& t = j.at("t_us");
            if (!t.is_number_integer() || t.get<long long>() < 0) {
                error = Where(line) + "\"t_us\" is not a time in microseconds";
                return false;
            }
            e.timeUs = t.get<long long>();
            const std::string dir = j.at("dir").get<std::string>();
            if (dir == "out") e.direction = SessionDirection::Out;
            else if (dir == "in") e.direction = SessionDirection::In;
            else {
                error = Where(line) + "\"dir\" is \"" + dir + "\", not \"out\" or \"in\"";
                return false;
            }
            // A missing kind means a frame.
            const std::string kind = j.value("kind", std::string("frame"));
            if (kind == "frame") e.kind = SessionKind::Frame;
            else if (kind == "line") e.kind = SessionKind::Line;
            else if (kind == "rejected") e.kind = SessionKind::Rejected;
            else if (kind == "timeout") e.kind = SessionKind::Timeout;
            else {
                error = Where(line) + "\"kind\" is \"" + kind + "\", not frame, line, rejected or timeout";
                return false;
            }
            // Rejected and timeout entries are only valid as received ones.
            if (e.direction == SessionDirection::Out && e.kind != SessionKind::Frame && e.kind != SessionKind::Line) {
                error = Where(line) + "an \"out\" entry is a frame or a line";
                return false;
            }
            if (!ParseHex(j.at("hex").get<std::string>(), e.bytes)) {
                error = Where(line) + "\"hex\" is not bytes in hexadecimal";
                return false;
            }
            // Received entries may have no bytes (a timeout, for instance); sent ones may not.
            if (e.direction == SessionDirection::Out && e.bytes.empty()) {
                error = Where(line) + "an \"out\" entry without bytes";
                return false;
            }
            e.text = j.value("text", std::string());
            out.entries.push_back(std::move(e));
        } catch (const Json::exception& x) {
            error = Where(line) + "a field is missing or of the wrong type (" + x.what() + ")";
            return false;
        }
    }
    // Text of blank lines only ends here.
    if (!header) {
        error = "empty: no header line";
        return false;
    }
    return true;
}

bool ReadSessionFile(const std::string& path, Session& out, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    if (!ParseSession(text, out, error)) {
        // Only parse errors get the path prefixed; ReadWholeFile's error is passed on as it is.
        error = path + ": " + error;
        return false;
    }
    return true;
}

void SessionRecorder::OnEntry(TraceEntry entry) {
    // The mutex lets entries be added on one thread while Entries or Write runs on another.
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<TraceEntry> SessionRecorder::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is returned, so rendering does not hold the lock.
    return entries_;
}

bool SessionRecorder::Write(const std::string& path, const SessionHeader& header, std::string& error) const {
    return WriteFileAtomically(path, SessionText(header, Entries()), error);
}

}  // namespace common
