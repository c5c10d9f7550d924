// Every session of this folder, recorded from the emulators by
// scripts/record-sessions.sh, replayed through the tool that recorded it:
// the emulator acts out the session (--replay), the tool runs with the
// arguments of the recording, and its output, errors and exit code are the
// recorded run's; the emulator sees every recorded request and no other.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "common/core/SessionFile.h"
#include "tests/support/Child.h"
#include "tests/support/Loopback.h"

using testchild::Child;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps bytes exact for comparison with tool output. A missing file reads as an empty
// string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes after the inserted text, so a replacement that contains `what` is not
// replaced again. An empty `what` returns at once, since it would match everywhere.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
}

// NAME.run: "tool quorvane-cli|ostrilon-cli", "line pty|tcp|connect", "exit N", one "arg A" per argument.
struct RunFile {
    std::string tool, line;
    // Stays -1 when the file has no exit row, and no real exit code is -1.
    int exit = -1;
    std::vector<std::string> args;
};

// Splits each row at its first space. A row without a space gets an empty value, and unknown keys
// are ignored. A non-numeric exit value makes std::stoi throw.
RunFile ReadRun(const fs::path& p) {
    RunFile r;
    std::istringstream in(Slurp(p));
    for (std::string row; std::getline(in, row);) {
        const auto blank = row.find(' ');
        const std::string key = row.substr(0, blank), value = blank == std::string::npos ? "" : row.substr(blank + 1);
        if (key == "tool") r.tool = value;
        else if (key == "line") r.line = value;
        else if (key == "exit") r.exit = std::stoi(value);
        else if (key == "arg") r.args.push_back(value);
    }
    return r;
}

// The names are sorted, so the parameter order and test names are stable. Each name also needs its
// .run, .out and .err files beside it.
std::vector<std::string> SessionNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(SESSIONS_DIR))
        if (e.path().extension() == ".jsonl") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Checks stderr between 50 ms waits, up to 400 times (about 20 s). Returns false as soon as the
// child has ended without the text.
bool SaidOnErr(Child& c, const std::string& text) {
    for (int i = 0; i < 400 && c.err.find(text) == std::string::npos; ++i)
        if (c.Wait(50) != Child::kStillRunning) return false;
    return c.err.find(text) != std::string::npos;
}

class Sessions : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Sessions, ReplayGivesTheRecordedRunsOutputAndExitCode) {
    const fs::path dir(SESSIONS_DIR);
    const std::string name = GetParam();
    const RunFile run = ReadRun(dir / (name + ".run"));
    ASSERT_FALSE(run.tool.empty()) << name << ".run names no tool";
    // The tool name picks both the emulator and the client: the version 3/4 pair, or the counter5x
    // pair.
    const bool v34 = run.tool == "quorvane-cli";
    const std::string session = (dir / (name + ".jsonl")).string();
    std::vector<std::string> simArgs = {v34 ? METER34_SIM : COUNTER5X_SIM, "--replay", session};
    std::vector<std::string> cliArgs = {v34 ? QUORVANE_CLI : OSTRILON_CLI};
    std::string lineText;
    std::unique_ptr<Child> sim, cli;
    // Here the tool listens, so it is started first. The emulator starts only after the tool
    // reports it is waiting, and so never connects before the port is open.
    if (run.line == "connect") {
        // The tool is the server the emulator connects to.
        lineText = std::to_string(testsupport::UnusedLoopbackPort());
        for (std::string a : run.args) {
            ReplaceAll(a, "@PORT@", lineText);
            cliArgs.push_back(a);
        }
        cli = std::make_unique<Child>(cliArgs);
        ASSERT_TRUE(SaidOnErr(*cli, "ожидаю подключения")) << cli->err;
        simArgs.insert(simArgs.end(), {"--connect", "127.0.0.1:" + lineText});
        sim = std::make_unique<Child>(simArgs);
    } else {
        if (run.line == "pty") simArgs.push_back("--pty");
        else simArgs.insert(simArgs.end(), {"--listen", "0"});
        sim = std::make_unique<Child>(simArgs);
        lineText = sim->ReadLine(20000);
        ASSERT_FALSE(lineText.empty()) << sim->err;
        for (std::string a : run.args) {
            ReplaceAll(a, "@LINE@", lineText);
            cliArgs.push_back(a);
        }
        cli = std::make_unique<Child>(cliArgs);
    }
    const int rc = cli->Wait(120000);
    std::string err = cli->err;
    // The live line differs from run to run, so it is put back to its placeholder before comparing
    // with the recorded stderr.
    ReplaceAll(err, lineText, run.line == "connect" ? "@PORT@" : "@LINE@");
    EXPECT_EQ(cli->out, Slurp(dir / (name + ".out"))) << name;
    EXPECT_EQ(err, Slurp(dir / (name + ".err"))) << name;
    EXPECT_EQ(rc, run.exit) << name << "\n" << cli->err;

    // A zero exit, and "replay complete" on stderr, from the emulator when the replay is stopped.
    EXPECT_EQ(sim->StopReplay(), 0) << name << ": " << sim->err;
    EXPECT_NE(sim->err.find("replay complete"), std::string::npos) << sim->err;
}

TEST(SessionsFolder, HoldsASessionOfEveryConnectionAndNoPrivateValue) {
    // The values scripts/record-sessions.sh gives the meters and the tools.
    const std::vector<std::string> secrets = {
        "E9 C3 17 5A", "1F 4B 2D 3C", "3B 2A 1F 6E",  // keys A and B, password (version 3/4, little-endian)
        "DF 9B 57 13", "E0 AC 68 24",                 // the keys set during the session
        "12 34 56 78",                                // identifier (versions 51..54, big-endian)
        "s3cr3t7", "73 33 63 72 33 74 37"};           // the controller's password
    std::set<std::string> links;
    for (const std::string& name : SessionNames()) {
        const std::string text = Slurp(fs::path(SESSIONS_DIR) / (name + ".jsonl"));
        // Each value is searched as a raw substring of the whole session file.
        for (const std::string& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << name << " holds " << s;
        common::Session session;
        std::string error;
        ASSERT_TRUE(common::ParseSession(text, session, error)) << name << ": " << error;
        links.insert(session.header.program + " " + session.header.linkType);
    }
    // count on a std::set is 0 or 1, so this checks that each program and link pair occurs in at
    // least one session.
    for (const char* link : {"quorvane-cli RS485/ОПТО/RF", "quorvane-cli GSM-CSD", "quorvane-cli PLC", "quorvane-cli RF-Маршрутизация",
                             "quorvane-cli TCP-клиент", "quorvane-cli TCP->PLC", "quorvane-cli TCP->RF-Маршрутизация",
                             "ostrilon-cli COM порт", "ostrilon-cli TCP-сервер"})
        EXPECT_EQ(links.count(link), 1u) << link;
}

INSTANTIATE_TEST_SUITE_P(Folder, Sessions, ::testing::ValuesIn(SessionNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             // gtest allows only letters, digits and underscores in parameter
                             // names, so every other character becomes an underscore.
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });
