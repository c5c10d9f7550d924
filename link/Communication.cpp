/*
 * Line-level helpers over a TCommunication link: a default wait for transports without a
 * descriptor, reception of one CR-ended text line (recorded for the exchange log when a trace tap
 * is set), and a modem command that accepts its expected answer after at most one echoed line.
 * ReceiveLine drives LineAssembler through common::ReceiveFrame, and ModemCommand reads its
 * replies through ReceiveLine.
 */
#include "Communication.h"

#include "common/core/ExchangeLog.h"
#include "common/core/FrameReceive.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace links {

void TCommunication::WaitReadable(common::Clock::time_point deadline) {
    // Transports without a descriptor: the classic short sleep.
    const auto until = std::min(deadline, common::Clock::now() + std::chrono::milliseconds(1));
    std::this_thread::sleep_until(until);
    common::ProcessPendingEvents();
}

namespace {

// A text line ended by CR: leading control and 8-bit bytes are skipped, LF
// after text stays in the line, and a line longer than the buffer gives up.
class LineAssembler {
public:
    explicit LineAssembler(char* buffer) : buffer_(buffer) {}
    common::Push push(std::uint8_t b) {
        // Because this applies only before any text, a CR LF left from the previous line is
        // dropped rather than ending an empty line.
        if (count_ == 0 && (b < 0x20 || b > 0x7F)) return common::Push::NeedMore;
        // Example: bytes CR LF 'O' 'K' CR give the line "OK", count 2, with a NUL written at index
        // 2.
        if (count_ > 0 && b == 0x0D) {
            buffer_[count_] = 0;
            return common::Push::Frame;
        }
        buffer_[count_++] = static_cast<char>(b);
        // The byte stored at index kLineBufferSize - 1 returns Reset, so a kept line has at most
        // kLineBufferSize - 1 characters and its terminating NUL always fits.
        return count_ > kLineBufferSize - 1 ? common::Push::Reset : common::Push::NeedMore;
    }
    int count() const { return count_; }

private:
    char* buffer_;
    int count_ = 0;
};

}  // namespace

namespace {
// The exchange log hears of each line (its bytes with those skipped before
// it, its text as taken) and of each wait that brought none.
void TraceLine(common::Received result, const std::vector<std::uint8_t>& bytes, const char* line, int count,
               int timeoutMs) {
    using common::TraceDirection;
    const auto* text = reinterpret_cast<const std::uint8_t*>(line);
    if (result == common::Received::Frame)
        common::Trace(TraceDirection::LineReceived, bytes,
                      "строка: «" + common::PrintableText(text, static_cast<std::size_t>(count)) + "»");
    else if (result == common::Received::Reset)
        common::Trace(TraceDirection::Rejected, bytes, "строка длиннее 2048 байт");
    else
        common::Trace(TraceDirection::TimedOut, bytes, "строка не пришла за " + std::to_string(timeoutMs) + " мс");
}
}  // namespace

bool ReceiveLine(TCommunication& link, char* buffer, int& length, int timeoutMs) {
    LineAssembler line(buffer);
    LinkSource source{link, true};
    common::Received result;
    if (common::TraceTap()) {
        common::RecordingAssembler<LineAssembler> recorded(line);
        result = common::ReceiveFrame(source, recorded, common::RestartedTimeout(timeoutMs));
        TraceLine(result, recorded.Bytes(), buffer, line.count(), timeoutMs);
    } else {
        result = common::ReceiveFrame(source, line, common::RestartedTimeout(timeoutMs));
    }
    switch (result) {
        // length counts the terminating NUL, so "OK" gives 3; on a time-out length is left as it
        // was.
        case common::Received::Frame: length = line.count() + 1; return true;
        case common::Received::Reset: length = 0; return false;
        default: return false;
    }
}

namespace {
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string TrimControls(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}
}  // namespace

bool ModemCommand(TCommunication& link, const std::string& command, const std::string& expected,
                  int timeoutMs) {
    link.Write(reinterpret_cast<const std::uint8_t*>(command.data()), static_cast<int>(command.size()));
    common::TraceText(common::TraceDirection::LineSent, command.data(), command.size(), "команда модема");
    const std::string echo = Upper(TrimControls(command));
    char line[kLineBufferSize];
    for (int k = 0; k < 2; ++k) {
        int len = 0;
        if (!ReceiveLine(link, line, len, timeoutMs)) return false;
        // expected is matched against the upper-cased reply, so its letters match only in upper
        // case. Example: "AT\r" with "OK" reads "AT" (equal to the echo), then "OK", and succeeds;
        // any other first line, or two echoes, fails.
        const std::string text = Upper(std::string(line, std::min(len - 1, 256)));
        if (text.find(expected) != std::string::npos) return true;
        if (text != echo) return false;
    }
    return false;
}

}  // namespace links
