#pragma once
// Session files: what went over a meter's line in one session, as text that
// travels from the site to the desk and that the meter emulators replay.
//
// JSON Lines, UTF-8. The first line is the header: the program and its
// version, the protocol, the link (type, speed, address), the meter's number
// and version, the date, and which private fields were written as zeros.
// Every further line is one entry of the exchange log: the time since the
// first entry in microseconds, the direction ("out": the program sent it,
// "in": the meter side did), the kind ("frame", "line" for modem and
// controller lines, "rejected" for bytes the program threw away, "timeout"
// for a wait that ended without a reply, with the bytes that came), the
// bytes as hex and, for lines, their text.
//
//   {"format":"meter-session","format_version":1,"program":"quorvane-cli",...}
//   {"t_us":0,"dir":"out","kind":"frame","hex":"7E 02 39 30 00 00 04 00 01 03 09 09 3E 18"}
//   {"t_us":41230,"dir":"in","kind":"frame","hex":"7E 0A 39 30 ..."}
//
// Passwords and keys never reach the file: an entry whose bytes carry them
// is written from its blanked bytes (TraceEntry::blanked).

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ExchangeLog.h"

namespace common {

inline constexpr char kSessionFormat[] = "meter-session";
inline constexpr int kSessionFormatVersion = 1;
// The protocols a session may hold.
inline constexpr char kProtocol34[] = "3-4";
inline constexpr char kProtocol5x[] = "51-54";

// The version of the programs and tools of this build.
const char* ProgramVersion();

struct SessionHeader {
    std::string program;                          // "quorvane-cli", "Quorvane_v3_4", ...
    std::string programVersion = ProgramVersion();
    std::string protocol;                         // kProtocol34 or kProtocol5x
    std::string linkType;                         // "RS485/ОПТО/RF", "TCP-клиент", "TCP-сервер", ...
    std::string linkVia;                          // "direct", "plc" or "rf" (version 3/4 only)
    int linkSpeed = 0;                            // bit/s; 0: none (TCP)
    std::string linkAddress;                      // device, phone number, host:port, listening port
    std::uint32_t meterNumber = 0;
    int meterVersion = -1;                        // -1: not known
    std::string date;                             // ISO 8601, local time: the first entry's (now when there is none)
    std::vector<std::string> zeroed;              // the private fields written as zeros (filled from the protocol)
};

// The fields of a protocol that a session file keeps as zeros.
std::vector<std::string> PrivateFields(const std::string& protocol);

enum class SessionDirection : std::uint8_t { Out, In };
enum class SessionKind : std::uint8_t { Frame, Line, Rejected, Timeout };

struct SessionEntry {
    long long timeUs = 0;
    SessionDirection direction = SessionDirection::Out;
    SessionKind kind = SessionKind::Frame;
    std::vector<std::uint8_t> bytes;
    std::string text;  // lines only
    int line = 0;      // line of the file it was read from (1 = the header)
};

struct Session {
    SessionHeader header;
    std::vector<SessionEntry> entries;
};

// The session file of the entries, oldest first (times counted from the
// first one); the header's date and private fields are filled in.
std::string SessionText(SessionHeader header, const std::vector<TraceEntry>& entries);

// Reads a session file; false with the reason (and its line) when the text
// is not one.
bool ParseSession(std::string_view text, Session& out, std::string& error);
bool ReadSessionFile(const std::string& path, Session& out, std::string& error);

// Keeps every entry while it listens (--record of the tools), for SessionText.
class SessionRecorder : public TraceListener {
public:
    void OnEntry(TraceEntry entry) override;
    std::vector<TraceEntry> Entries() const;
    // Writes the session to path, whole or not at all; false with the reason.
    bool Write(const std::string& path, const SessionHeader& header, std::string& error) const;

private:
    mutable std::mutex mutex_;
    std::vector<TraceEntry> entries_;
};

}  // namespace common
