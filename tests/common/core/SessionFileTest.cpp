// Session files: the exchange log's entries as JSON Lines and back, private
// bytes as blanked, and damaged files refused with the line at fault.
#include <gtest/gtest.h>

#include <regex>

#include "common/core/SessionFile.h"

using common::Clock;
using common::SessionDirection;
using common::SessionKind;
using common::TraceDirection;
using common::TraceEntry;

namespace {

// Every entry carries a decoding that holds a password-like number, so the tests can check that
// the file never stores the decoding. An empty blanked vector means the entry has no private
// bytes.
TraceEntry At(Clock::time_point t, TraceDirection d, std::vector<std::uint8_t> bytes, std::vector<std::uint8_t> blanked = {}) {
    return TraceEntry{t, d, std::move(bytes), "расшифровка с паролем 12345678", std::move(blanked)};
}

}  // namespace

TEST(SessionFile, EntriesGoOutInOrderAsTheyWereKeptAndReadBack) {
    const Clock::time_point t0 = Clock::now();
    using std::chrono::microseconds;
    // Times are offsets from t0 in microseconds; the file stores them relative to the first entry,
    // so 4000000 reads back as 4000000.
    const std::vector<TraceEntry> entries = {
        At(t0, TraceDirection::LineSent, {'A', 'T', '\r', '\n'}),
        At(t0 + microseconds(1500), TraceDirection::LineReceived, {'\r', '\n', 'O', 'K', '\r'}),
        At(t0 + microseconds(2000), TraceDirection::Sent, {0x7E, 0x12, 0x34, 0x56, 0x78}, {0x7E, 0x00, 0x00, 0x00, 0x00}),
        At(t0 + microseconds(2500), TraceDirection::Rejected, {0x7E, 0x7D}),
        At(t0 + microseconds(4000000), TraceDirection::TimedOut, {}),
        At(t0 + microseconds(4000100), TraceDirection::Received, {0x7E, 0x01}),
    };
    common::SessionHeader h;
    h.program = "quorvane-cli";
    h.protocol = common::kProtocol34;
    h.linkType = "TCP-клиент";
    h.linkVia = "plc";
    h.linkAddress = "127.0.0.1:5000";
    h.meterNumber = 12345;
    h.meterVersion = 4;
    const std::string text = common::SessionText(h, entries);
    // Neither the private bytes nor the decodings reach the file.
    EXPECT_EQ(text.find("12 34 56 78"), std::string::npos);
    EXPECT_EQ(text.find("расшифровка"), std::string::npos);
    // Seven newlines are one header line plus six entry lines, each ending in '\n'.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);

    common::Session s;
    std::string error;
    ASSERT_TRUE(common::ParseSession(text, s, error)) << error;
    EXPECT_EQ(s.header.program, "quorvane-cli");
    // SessionText fills the program version itself, since the header h never set it.
    EXPECT_EQ(s.header.programVersion, common::ProgramVersion());
    EXPECT_EQ(s.header.protocol, "3-4");
    EXPECT_EQ(s.header.linkType, "TCP-клиент");
    EXPECT_EQ(s.header.linkVia, "plc");
    // linkSpeed was never set, so it reads back as 0.
    EXPECT_EQ(s.header.linkSpeed, 0);
    EXPECT_EQ(s.header.linkAddress, "127.0.0.1:5000");
    EXPECT_EQ(s.header.meterNumber, 12345u);
    EXPECT_EQ(s.header.meterVersion, 4);
    // The date is written as local time to the second with a UTC offset.
    EXPECT_TRUE(std::regex_match(s.header.date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << s.header.date;
    // The list of zeroed fields comes from the protocol named in the header.
    EXPECT_EQ(s.header.zeroed, common::PrivateFields("3-4"));
    EXPECT_FALSE(s.header.zeroed.empty());

    struct Want {
        long long us;
        SessionDirection dir;
        SessionKind kind;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // LineSent and LineReceived become Line entries whose text shows control bytes as <0D> and
    // <0A>, Sent and Received become Frame, Rejected and TimedOut become In entries, and only
    // lines carry text.
    const Want want[] = {
        {0, SessionDirection::Out, SessionKind::Line, {'A', 'T', '\r', '\n'}, "AT<0D><0A>"},
        {1500, SessionDirection::In, SessionKind::Line, {'\r', '\n', 'O', 'K', '\r'}, "<0D><0A>OK<0D>"},
        {2000, SessionDirection::Out, SessionKind::Frame, {0x7E, 0, 0, 0, 0}, ""},
        {2500, SessionDirection::In, SessionKind::Rejected, {0x7E, 0x7D}, ""},
        {4000000, SessionDirection::In, SessionKind::Timeout, {}, ""},
        {4000100, SessionDirection::In, SessionKind::Frame, {0x7E, 0x01}, ""},
    };
    ASSERT_EQ(s.entries.size(), std::size(want));
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        const auto& e = s.entries[i];
        EXPECT_EQ(e.timeUs, want[i].us) << i;
        EXPECT_EQ(e.direction, want[i].dir) << i;
        EXPECT_EQ(e.kind, want[i].kind) << i;
        EXPECT_EQ(e.bytes, want[i].bytes) << i;
        EXPECT_EQ(e.text, want[i].text) << i;
        EXPECT_EQ(e.line, static_cast<int>(i) + 2) << i;
    }
}

TEST(SessionFile, ADamagedFileIsRefusedNamingItsLine) {
    // A valid header is reused so each case damages only an entry line.
    const std::string head = R"({"format":"meter-session","format_version":1,"protocol":"51-54"})" "\n";
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "no header"},
        {"{\"format\":\"other\"}\n", "line 1: not a session file"},
        {R"({"format":"meter-session","format_version":2})" "\n", "line 1: format_version 2"},
        {head + "not json\n", "line 2: not a JSON object"},
        {head + R"({"t_us":0,"dir":"out","kind":"frame","hex":"7E 0"})" "\n", "line 2: \"hex\""},
        {head + R"({"t_us":0,"dir":"out","kind":"frame","hex":"7E0"})" "\n", "line 2: \"hex\""},
        {head + R"({"t_us":-1,"dir":"out","hex":"7E"})" "\n", "line 2: \"t_us\""},
        {head + "\n" + R"({"t_us":1,"dir":"up","hex":"7E"})" "\n", "line 3: \"dir\""},
        {head + R"({"t_us":1,"dir":"out","kind":"timeout","hex":""})" "\n", "line 2: an \"out\" entry is a frame or a line"},
        {head + R"({"t_us":1,"dir":"out","hex":""})" "\n", "line 2: an \"out\" entry without bytes"},
        {head + R"({"dir":"in","hex":"7E"})" "\n", "line 2: a field is missing"},
    };
    for (const auto& c : cases) {
        common::Session s;
        std::string error;
        EXPECT_FALSE(common::ParseSession(c.text, s, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
}
