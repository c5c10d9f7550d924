// ostrilon-cli as a user runs it, against the emulator program: every
// command over a pseudo-terminal and over TCP, text and JSON output, exit
// codes of failures and of wrong options.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "common/core/DateTime.h"
#include "console/link/Structures.h"
#include "tests/console/core/RandomMemory.h"
#include "tests/console/link/MeterSide.h"
#include "tests/support/Child.h"
#include "tests/support/Loopback.h"

using testchild::Child;

namespace {

// Fifteen commands in one run, in the order their output lines are checked: set-datetime,
// datetime, read-area 3 0, card-mode, three contactor, three range, currency and four channel
// commands; kCommandCount must follow any change to this list.
const std::vector<std::string> kEveryCommand = {
    "set-datetime", "2024-02-29T13:05:07", "datetime", "read-area", "3", "0", "card-mode", "contactor", "off",
    "contactor", "on", "contactor", "release", "range", "kopecks", "range", "rubles", "range", "rubles",
    "currency", "BYN", "channel", "1", "on", "channel", "1", "off", "channel", "2", "on", "channel", "2", "off",
};
constexpr int kCommandCount = 15;

// Splits on newlines. A final newline adds no empty element, so "a\nb\n" gives two lines and ""
// gives none, while an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// OSTRILON_CLI, the path of the program under test, becomes the first argument.
std::vector<std::string> Cli(std::vector<std::string> args) {
    args.insert(args.begin(), OSTRILON_CLI);
    return args;
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The emulator program on a pseudo-terminal; its path is Path().
struct PtySim {
    // With --pty, the emulator's first line of standard output is the pseudo-terminal's path. It
    // is read here, waiting up to 20 s, before any test opens the line, and it stays empty if the
    // emulator did not come up.
    explicit PtySim(std::vector<std::string> extra = {}) : sim(With({COUNTER5X_SIM, "--pty"}, extra)) {
        path = sim.ReadLine(20000);
        EXPECT_FALSE(path.empty()) << sim.err;
    }
    Child sim;
    std::string path;
};

// Waits up to two minutes. A program still running fails the expectation and returns
// kStillRunning, which then also fails the caller's check of the exit code.
int RunToEnd(Child& c) {
    const int rc = c.Wait(120000);
    EXPECT_NE(rc, Child::kStillRunning) << c.out << c.err;
    return rc;
}

// Waits until the program has written text to its standard error.
bool SaidOnErr(Child& c, const std::string& text, int ms = 20000) {
    // Checks err after each 50 ms wait, and gives up at the deadline or as soon as the program has
    // ended without writing the text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (c.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || c.Wait(50) != Child::kStillRunning) return false;
    }
    return true;
}

// ostrilon-cli as the TCP server on a free loopback port, waiting for the
// meter side; Connect() starts the emulator program as that meter side.
struct Server {
    // The constructor returns only once the CLI says it waits for a connection, so Connect cannot
    // start the emulator before the port listens. wait is in seconds, as the "за 3 с" of a failure
    // text run with wait "3" shows.
    explicit Server(const std::vector<std::string>& commands, const std::string& wait = "60")
        : port(testsupport::UnusedLoopbackPort()),
          cli(Cli(With({"--listen", std::to_string(port), "--address", "127.0.0.1", "--wait", wait, "--meter", "1234567",
                        "--ident", "1", "--json"},
                       commands))) {
        EXPECT_TRUE(SaidOnErr(cli, "ожидаю подключения")) << cli.err;
    }
    void Connect(std::vector<std::string> simArgs = {}) {
        // Each call starts a new emulator that connects to the listening port; one started earlier
        // is destroyed when the unique_ptr is replaced.
        sim = std::make_unique<Child>(With({COUNTER5X_SIM, "--connect", "127.0.0.1:" + std::to_string(port)}, simArgs));
    }
    int port;
    Child cli;
    std::unique_ptr<Child> sim;
};

}  // namespace

TEST(OstrilonCli, EveryCommandOverASerialLine) {
    PtySim sim;
    Child cli(Cli(With({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1"}, kEveryCommand)));
    ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
    const auto lines = Lines(cli.out);
    // At least fifteen lines, because read-all's sibling read-area prints a hex dump under its own
    // line: lines[3] is the dump's first row at offset 0000, and later lines no longer match
    // commands one to one.
    ASSERT_GE(lines.size(), static_cast<std::size_t>(kCommandCount));
    EXPECT_EQ(lines[0], "set-datetime: 2024-02-29T13:05:07");
    // Only the minute is fixed, since the meter's clock runs on between set-datetime and datetime.
    EXPECT_EQ(lines[1].rfind("datetime: 2024-02-29T13:05:", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("read-area 3 0: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("0000: ", 0), 0u) << lines[3];
    // From here on, lines are looked for anywhere in the output, because the dump rows shift their
    // positions.
    EXPECT_NE(cli.out.find("card-mode: ok\n"), std::string::npos);
    EXPECT_NE(cli.out.find("contactor release: ok\n"), std::string::npos);
    EXPECT_NE(cli.out.find("currency BYN: ok\n"), std::string::npos);
    EXPECT_NE(cli.out.find("channel 2 off: ok\n"), std::string::npos);
}

TEST(OstrilonCli, EveryCommandAsTheTcpServerWithJson) {
    const int port = testsupport::UnusedLoopbackPort();
    // The CLI is started before the emulator; --wait 60 gives the emulator that long to connect.
    Child cli(Cli(With({"--listen", std::to_string(port), "--address", "127.0.0.1", "--wait", "60", "--meter", "7654321",
                        "--ident", "9", "--json"},
                       kEveryCommand)));
    // The emulator answers as meter 7654321, identifier 9 and version 54 in kopecks, so each JSON
    // object must carry those values.
    Child sim({COUNTER5X_SIM, "--connect", "127.0.0.1:" + std::to_string(port), "--meter", "7654321", "--ident", "9",
               "--version", "54", "--kopecks"});
    ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err << sim.err;
    const auto lines = Lines(cli.out);
    // With --json the dump belongs to the read-area object, so there is exactly one line per
    // command.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCommandCount)) << cli.out;
    for (const auto& l : lines) {
        EXPECT_NE(l.find("\"ok\":true,\"meter\":7654321,\"version\":54"), std::string::npos) << l;
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
    }
    // lines[0] is set-datetime, the first command, and it reports the money mode the emulator was
    // started with.
    EXPECT_NE(lines[0].find("\"money\":\"kopecks\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"datetime\":\"2024-02-29T13:05:"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"command\":\"read-area\",\"args\":[\"3\",\"0\"]"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"area\":3,\"index\":0,\"length\":"), std::string::npos) << lines[2];
}

TEST(OstrilonCli, MeterFailuresExitWithOne) {
    struct Case {
        std::vector<std::string> simArgs;
        std::vector<std::string> cliArgs;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--fault-version", "55"}, {"--ident", "1", "datetime"}, "Текущая версия счетчика [v.55] не поддерживается программой"},
        {{"--fault-refuse", "6:3=2"}, {"--ident", "1", "read-area", "3", "0"}, "read-area: счетчик отказал в выполнении (причина 2)"},
        // Another identifier: the meter keeps silent, as for another meter on the line.
        {{}, {"--ident", "2", "card-mode"}, "Ошибка подключения к счетчику зав.номер: 1234567; идентификатор: 2: счетчик не ответил"},
    };
    // Each case gets a fresh emulator with its fault. The same message must appear on standard
    // error and as the JSON error field.
    for (const auto& c : cases) {
        PtySim sim(c.simArgs);
        Child cli(Cli(With({"--serial", sim.path, "--meter", "1234567", "--json"}, c.cliArgs)));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out << cli.err;
        EXPECT_NE(cli.err.find(c.message), std::string::npos) << cli.err;
        EXPECT_NE(cli.out.find("\"ok\":false,\"error\":\"" + c.message + "\""), std::string::npos) << cli.out;
    }
    // The first failure stops the rest.
    PtySim sim({"--fault-refuse", "14"});
    Child cli(Cli({"--serial", sim.path, "--meter", "1234567", "--ident", "1", "datetime", "card-mode", "datetime"}));
    EXPECT_EQ(RunToEnd(cli), 1);
    EXPECT_EQ(Lines(cli.out).size(), 1u) << cli.out;
}

TEST(OstrilonCli, ConnectionFailuresExitWithOne) {
    // A device path that does not exist fails when the line is opened, with exit code 1, and the
    // message names the path.
    Child missing(Cli({"--serial", "/dev/no-such-port", "--meter", "1", "--ident", "1", "datetime"}));
    EXPECT_EQ(RunToEnd(missing), 1);
    EXPECT_NE(missing.err.find("/dev/no-such-port"), std::string::npos) << missing.err;

    // Listening with --wait 1 on a port that no one connects to ends after about a second, with
    // exit code 1.
    Child nobody(Cli({"--listen", std::to_string(testsupport::UnusedLoopbackPort()), "--address", "127.0.0.1", "--wait",
                      "1", "--meter", "1", "--ident", "1", "datetime"}));
    EXPECT_EQ(RunToEnd(nobody), 1);
    EXPECT_NE(nobody.err.find("никто не подключился"), std::string::npos) << nobody.err;
}

TEST(OstrilonCli, WrongOptionsExitWithTwo) {
    // /dev/x does not exist, and opening a missing device exits with 1, as the test above shows.
    // An exit code of 2 for each case therefore shows that the CLI stopped while reading its
    // options, before opening any line.
    const std::vector<std::vector<std::string>> cases = {
        {"--meter", "1", "--ident", "1", "datetime"},                                   // no line
        {"--serial", "1", "--listen", "144", "--meter", "1", "--ident", "1", "datetime"},  // two lines
        {"--serial", "/dev/x", "--ident", "1", "datetime"},                             // no meter
        {"--serial", "/dev/x", "--meter", "0", "--ident", "1", "datetime"},             // meter 0
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1"},                         // no command
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "reboot"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "read-area", "3"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "read-area", "256", "0"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "contactor", "maybe"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "range", "dollars"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "currency", "EURO"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "channel", "3", "on"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "set-datetime", "2024-02-30T00:00:00"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "--baud", "fast", "datetime"},
        {"--serial", "0", "--meter", "1", "--ident", "1", "datetime"},
        {"--serial", "/dev/x", "--meter", "1", "--ident", "1", "--frobnicate", "datetime"},
        {"--serial", "/dev/x", "--meter", "1", "datetime", "--ident"},  // no value
        {"--listen", "1444", "--address", "300.1.2.3", "--meter", "1", "--ident", "1", "datetime"},
        {"--listen", "1444", "--address", "localhost", "--meter", "1", "--ident", "1", "datetime"},
        {"--serial", "/dev/x", "--address", "127.0.0.1", "--meter", "1", "--ident", "1", "datetime"},
    };
    for (const auto& args : cases) {
        Child cli(Cli(args));
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(RunToEnd(cli), 2) << joined << "\n" << cli.err;
        EXPECT_FALSE(cli.err.empty()) << joined;
    }
    // --help on its own is not an error: it exits with 0 and lists the commands on standard
    // output.
    Child help(Cli({"--help"}));
    EXPECT_EQ(RunToEnd(help), 0);
    EXPECT_NE(help.out.find("set-datetime"), std::string::npos);
}

TEST(OstrilonCli, FailureTextsNameTheCause) {
    const std::string noSession = "Ошибка подключения к счетчику зав.номер: 1234567; идентификатор: 1: ";
    struct Case {
        bool tcp;
        std::vector<std::string> simArgs;
        std::vector<std::string> commands;
        std::string message;
    };
    const std::vector<Case> cases = {
        {false, {"--fault-silent", "always"}, {"datetime"}, noSession + "счетчик не ответил"},
        {false, {"--fault-bad-crc", "always"}, {"datetime"}, noSession + "ответ счетчика с неверной контрольной суммой"},
        {false, {"--fault-refuse", "3"}, {"datetime"}, noSession + "счетчик отказал в выполнении (причина 2)"},
        // The meter side goes away after the authorization.
        {true, {"--fault-hangup-after", "1"}, {"datetime"}, "datetime: связь со счетчиком потеряна"},
        // Over TCP a client whose every reply is damaged is not taken for
        // the meter side; the wait ends with what the last one did.
        {true, {"--fault-bad-crc", "always"}, {"card-mode"},
         "за 3 с не подключился счетчик (последний клиент: ответ счетчика с неверной контрольной суммой)"},
    };
    // Exactly one owner is set per case, and it lives to the end of the iteration, so the emulator
    // outlasts the CLI's run.
    for (const auto& c : cases) {
        std::unique_ptr<PtySim> pty;
        std::unique_ptr<Server> server;
        std::unique_ptr<Child> serialCli;
        if (c.tcp) {
            // The 3 s wait keeps the damaged-client case short, and the expected message quotes
            // that wait.
            server = std::make_unique<Server>(c.commands, "3");
            server->Connect(c.simArgs);
        } else {
            pty = std::make_unique<PtySim>(c.simArgs);
            serialCli = std::make_unique<Child>(
                Cli(With({"--serial", pty->path, "--meter", "1234567", "--ident", "1", "--json"}, c.commands)));
        }
        // cli refers into whichever owner was made; both stay alive until the end of the
        // iteration.
        Child& cli = c.tcp ? server->cli : *serialCli;
        EXPECT_EQ(RunToEnd(cli), 1) << c.message << "\n" << cli.out << cli.err;
        // On standard error, the message carries the program's prefix and ends its line. In JSON
        // the error is the object's last field, hence the closing brace in the pattern.
        EXPECT_NE(cli.err.find("ostrilon-cli: " + c.message + "\n"), std::string::npos) << cli.err;
        EXPECT_NE(cli.out.find("\"ok\":false,\"error\":\"" + c.message + "\"}"), std::string::npos) << cli.out;
    }
}

TEST(OstrilonCli, StrayClientsDoNotEndTheRun) {
    struct Case {
        const char* what;
        std::function<void(int port)> stray;  // before the meter side connects
        std::vector<std::string> simArgs;
        bool surelyDropped;  // one that left at once may be gone before the first request
    };
    const std::vector<Case> cases = {
        {"connects and leaves", [](int port) { testmeter::MeterSideClient(port).Close(); }, {}, false},
        {"sends what is no frame and stays",
         [](int port) {
             testmeter::MeterSideClient probe(port);
             const std::string get = "GET / HTTP/1.0\r\n\r\n";
             probe.Send(testmeter::Bytes(get.begin(), get.end()));
             EXPECT_TRUE(probe.ReadsToTheEnd(30000));  // dropped after the reply time
         },
         {},
         true},
        {"the emulator hangs up before its first reply", [](int) {}, {"--fault-hangup-after", "0"}, true},
    };
    for (const auto& c : cases) {
        // A fresh CLI per case, with two commands. The stray acts before the emulator connects, so
        // the CLI has to drop the stray and still accept the meter side.
        Server server({"datetime", "card-mode"});
        c.stray(server.port);
        server.Connect(c.simArgs);
        ASSERT_EQ(RunToEnd(server.cli), 0) << c.what << "\n" << server.cli.out << server.cli.err;
        // A client that left at once may be gone before the CLI sends anything, so its drop is not
        // always reported; for the other cases the drop must be reported.
        if (c.surelyDropped) {
            EXPECT_NE(server.cli.err.find("клиент отключен"), std::string::npos) << c.what << "\n" << server.cli.err;
        }
        const auto lines = Lines(server.cli.out);
        // Exactly two objects: a dropped client produces no output line of its own.
        ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << server.cli.out;
        EXPECT_NE(lines[0].find("\"command\":\"datetime\",\"args\":[],\"ok\":true"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"command\":\"card-mode\",\"args\":[],\"ok\":true"), std::string::npos) << lines[1];
    }
}

namespace {

// The records of an emulator's state file: "area CODE INDEX HEX" by (code, index).
std::map<std::pair<int, int>, std::string> StateAreas(const std::string& path) {
    // Lines that are not area records, or that lack one of the four words, are skipped, and a
    // later record with the same code and index replaces an earlier one. The map is ordered by
    // (code, index), so two files compare record by record.
    std::ifstream in(path);
    std::map<std::pair<int, int>, std::string> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, hex;
        int code = 0, index = 0;
        if (words >> key >> code >> index >> hex && key == "area") out[{code, index}] = hex;
    }
    return out;
}

std::string StateLine(const std::string& path, const std::string& key) {
    // Returns the first line that starts with key and a space, e.g. "password 7" for key password;
    // it returns "" when there is none or the file cannot be read.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " ", 0) == 0) return line;
    return {};
}

struct TempFiles {
    // The process id and the running test's name keep concurrent runs and tests apart.
    // current_test_info is asked for here, so a TempFiles must be made inside a test; the
    // destructor removes the directory with everything left in it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ostrilon-cli-" + std::to_string(::getpid()) + "-" +
                                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFiles() { std::filesystem::create_directories(dir); }
    ~TempFiles() { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

}  // namespace

TEST(OstrilonCli, ReadAllThenWriteAllCopiesOneMeterIntoAnother) {
    TempFiles files;
    const std::string a = files.Path("a.state"), b = files.Path("b.state"), profile = files.Path("meter.mprof");
    {
        // Meter A set up otherwise than the factory does it.
        std::ofstream state(a);
        // Each area line holds a code, an index and the record's bytes in hex, in the same form
        // StateAreas reads back.
        state << "counter5x-state 1\n"
                 "area 5 0 1B0F42012BA3FF\n"
                 "area 32 0 FFFFFFFB00000000000186A000003039\n"
                 "area 21 0 FD\n"
                 "area 6 0 040107E9\n"
                 "area 8 0 00000BB8000017700000100000002000\n"
                 "area 13 5 00000064000000C80000012C\n"
                 "area 19 2 00001F40\n"
                 "area 22 3 0A\n"
                 "area 7 4 0800123003020100\n"
                 "area 23 10 0C19\n"
                 "area 29 0 0F\n"
                 "area 30 0 0519081E160F0025\n"
                 "area 26 0 050182000480000300\n"
                 "area 33 0 02\n"
                 "area 36 0 250000000041\n";
    }
    {
        PtySim sim({"--state", a});
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "read-all", profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
        // Standard output holds only the confirmation line that names the profile.
        EXPECT_EQ(cli.out, "read-all " + profile + ": ok\n");
        // The step lines on standard error.
        EXPECT_EQ(cli.err.rfind("Прочитали идентификационную область\nПрочитали область параметров\n", 0), 0u) << cli.err;
        EXPECT_NE(cli.err.find("Прочитали область тариф пикового потребления\n"), std::string::npos) << cli.err;
    }
    {
        PtySim sim({"--state", b});
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "--json", "write-all",
                       profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
        EXPECT_NE(cli.out.find("\"command\":\"write-all\",\"args\":[\"" + profile + "\"],\"ok\":true"), std::string::npos)
            << cli.out;
        EXPECT_NE(cli.err.find("Записали область паролей: 37\n"), std::string::npos) << cli.err;
    }
    auto fromA = StateAreas(a), intoB = StateAreas(b);
    // Both state files hold the same number of area records.
    ASSERT_EQ(fromA.size(), intoB.size());
    // The identification differs only in the moment it was written.
    const std::pair<int, int> ident{3, 0};
    const std::string identA = fromA[ident], identB = intoB[ident];
    // The 18 hex digits are the nine bytes of the record. Digits 0-7 are bytes 0-3 and digits
    // 16-17 are byte 8; digits 8-15, bytes 4-7, hold the moment of writing and are left out of the
    // comparison.
    ASSERT_EQ(identA.size(), 18u);
    EXPECT_EQ(identA.substr(0, 8) + identA.substr(16), identB.substr(0, 8) + identB.substr(16));
    EXPECT_NE(identA, identB);
    fromA.erase(ident);
    intoB.erase(ident);
    // intoB[key] yields "" for an area B lacks, so such an area fails here with its code and
    // index.
    for (const auto& [key, hex] : fromA) EXPECT_EQ(intoB[key], hex) << "area " << key.first << " " << key.second;
    // One record from A's state file is also checked by its literal value.
    EXPECT_EQ(intoB[std::make_pair(13, 5)], "00000064000000C80000012C");

    // A new password goes into every entry; a script that does not ask for one keeps the old.
    {
        PtySim sim({"--state", b});
        // The second run logs in with --password 7; it can succeed only if the first run set that
        // password on the same emulator.
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "write-all", profile,
                       "--new-password", "7"}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
        Child again(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "--password", "7",
                         "write-all", profile}));
        ASSERT_EQ(RunToEnd(again), 0) << again.out << again.err;
    }
    EXPECT_EQ(StateLine(b, "password"), "password 7");
    EXPECT_EQ(StateAreas(b)[std::make_pair(0, 36)], "0007");
}

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Returns the whole file as bytes, or "" when it cannot be opened.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Truncates first, so a shorter text leaves nothing of the old content behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Serial(const PtySim& sim, const std::vector<std::string>& rest) {
    return Cli(With({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1"}, rest));
}

// Requests the emulator heard (its --log lines "pty <- ...").
std::size_t Heard(const Child& sim) {
    // Only an emulator started with --log writes these lines, so without it the count stays 0.
    // Each request is one "pty <- " line, so comparing counts before and after a run shows whether
    // the CLI sent anything.
    std::size_t n = 0;
    for (std::size_t at = 0; (at = sim.err.find("pty <- ", at)) != std::string::npos; ++at) ++n;
    return n;
}

}  // namespace

TEST(OstrilonCli, FailedAreasExitWithOneAndAreNamed) {
    TempFiles files;
    const std::string profile = files.Path("meter.mprof");
    {
        PtySim sim;
        // A good profile is written first, to compare against after the failed read.
        Child cli(Serial(sim, {"read-all", profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    }
    const std::string good = FileBytes(profile);
    {
        // A read that failed does not replace the good profile.
        PtySim sim({"--fault-refuse", "6:23=2"});
        Child cli(Serial(sim, {"read-all", profile}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out << cli.err;
        // The failed areas are listed: two are named in full, and the rest are counted in "… и еще
        // 10".
        EXPECT_NE(cli.err.find("ostrilon-cli: read-all: Ошибка чтения области праздников: 1; Ошибка чтения области "
                               "праздников: 2;"),
                  std::string::npos)
            << cli.err;
        EXPECT_NE(cli.err.find("… и еще 10 (профиль не записан)\n"), std::string::npos) << cli.err;
        // The earlier file must be unchanged byte for byte.
        EXPECT_EQ(FileBytes(profile), good);
    }
    {
        // Written with a wrong password: every area refused, the reason named.
        PtySim sim({"--password", "3"});
        // The emulator's password 3 is not the one the CLI sends, so the meter refuses each write
        // and the first refusal is named.
        Child cli(Serial(sim, {"write-all", profile}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out << cli.err;
        EXPECT_NE(cli.err.find("ostrilon-cli: write-all: Ошибка записи идентификационной области; "), std::string::npos)
            << cli.err;
    }
    {
        // Without the identification the meter would get another identifier: nothing is written.
        PtySim sim({"--fault-refuse", "6:3=2"});
        Child cli(Serial(sim, {"write-all", profile}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out << cli.err;
        EXPECT_NE(cli.err.find("write-all: Ошибка чтения идентификационной области: запись не выполнялась"), std::string::npos)
            << cli.err;
        // The identification area is read before any write, and its refusal stops the run: there
        // is no "Записали" line at all.
        EXPECT_EQ(cli.err.find("Записали"), std::string::npos) << cli.err;
    }
    // Option errors of the profile commands, each exiting with 2: a profile that does not exist, a
    // password the CLI does not accept, --password and --partial with a command that takes
    // neither, and read-all without a file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"write-all", files.Path("none.mprof")},
             {"write-all", profile, "--password", "65536"},
             {"--password", "1", "datetime"},
             {"--partial", "datetime"},
             {"read-all"},
         }) {
        Child cli(Cli(With({"--serial", "/dev/x", "--meter", "1", "--ident", "1"}, args)));
        EXPECT_EQ(RunToEnd(cli), 2) << args.front() << "\n" << cli.err;
        EXPECT_FALSE(cli.err.empty());
    }
}

TEST(OstrilonCli, WhatWasReadIsKeptOnlyWhenAskedAndThenMarked) {
    TempFiles files;
    const std::string partial = files.Path("partial.mprof");
    {
        // One area is refused. With --partial the CLI still writes the profile, exits with 1 and
        // names the area.
        PtySim sim({"--fault-refuse", "6:13:1=2"});
        Child cli(Serial(sim, {"read-all", partial, "--partial"}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.err;
        EXPECT_NE(cli.err.find("read-all: Ошибка чтения области тарифов сезон: 1 тариф: 2 (профиль записан без этих "
                               "областей, они помечены в нем)\n"),
                  std::string::npos)
            << cli.err;
    }
    const std::string text = FileBytes(partial);
    // The file is Windows-1251 with CRLF line ends, and the mark of what was not read is a comment
    // line directly under [Profile].
    EXPECT_EQ(text.rfind("[Profile]\r\n; \xED\xE5 \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xED\xEE", 0), 0u)  // "не прочитано" in Windows-1251
        << text;
    // The refused area's keys are left out of the profile, not written with some other value.
    EXPECT_EQ(text.find("tarif1value00Edit"), std::string::npos);
    // Such a profile does not go into a meter.
    PtySim sim({"--log"});
    Child cli(Serial(sim, {"write-all", partial}));
    EXPECT_EQ(RunToEnd(cli), 2);
    // Four findings: the mark itself and the three missing tariff keys of the refused area.
    EXPECT_EQ(cli.err, "Файл не принят: 4 замечания\n"
                       "не прочитано из счетчика: Ошибка чтения области тарифов сезон: 1 тариф: 2\n"
                       "tarif1value00Edit: нет в файле\ntarif1value01Edit: нет в файле\ntarif1value02Edit: нет в файле\n");
    EXPECT_EQ(Heard(sim.sim), 0u);

    // To standard output: the profile there, the command's line on standard error.
    Child out(Serial(sim, {"read-all", "-"}));
    ASSERT_EQ(RunToEnd(out), 0) << out.err;
    EXPECT_EQ(out.out.rfind("[Profile]\r\nparamFLAGSbit0ComboBox=", 0), 0u) << out.out;
    EXPECT_NE(out.err.find("read-all -: ok\n"), std::string::npos) << out.err;
}

TEST(OstrilonCli, AProfileWithFindingsIsRefusedBeforeTheLineIsOpened) {
    TempFiles files;
    PtySim sim({"--log"});
    const std::string good = files.Path("good.mprof");
    {
        Child cli(Serial(sim, {"read-all", good}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    }
    // Requests heard so far; none of the cases below may raise this count.
    const std::size_t heard = Heard(sim.sim);
    const std::string whole = FileBytes(good);
    // Replaces the first occurrence of from in the good profile and writes the result under name.
    // The edits append "\r\nx=", so the value that followed the key moves to a new key x:
    // "param2MAXSUMMEdit=5000" becomes "param2MAXSUMMEdit=12a" plus "x=5000", and each case
    // expects one finding.
    auto edited = [&](const char* name, const std::string& from, const std::string& to) {
        std::string t = whole;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        WriteBytes(files.Path(name), t.replace(at, from.size(), to));
        return files.Path(name);
    };
    auto bytes = [&](const char* name, const std::string& b) {
        WriteBytes(files.Path(name), b);
        return files.Path(name);
    };
    std::string random(300, '\0');
    std::uint32_t x = 99;
    // A fixed linear congruential sequence from 99 that keeps the top byte of each step, so the
    // bytes are the same in every run.
    for (char& ch : random) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const std::string notProfile = "Файл не принят: 1 замечание\nне профиль счетчика: нет раздела [Profile]\n";
    struct Case {
        std::string file;
        std::string err;  // the beginning of standard error
    } cases[] = {
        {bytes("empty.mprof", ""), notProfile},
        {bytes("note.mprof", "tariffs: see the contract\r\n"), notProfile},
        {bytes("random.mprof", random), "Файл не принят: 1 замечание\nне текстовый файл\n"},
        {edited("misnamed.mprof", "[Profile]", "[Profil]"), notProfile},
        {bytes("cut.mprof", whole.substr(0, whole.find("sezondayMDYEAREdit="))), "Файл не принят: "},
        {bytes("bom.mprof", "\xEF\xBB\xBF" + whole),
         "Файл не принят: 1 замечание\nтекст в кодировке UTF-8 с меткой BOM прочитан как UTF-8"},
        {edited("values.mprof", "param2MAXSUMMEdit=", "param2MAXSUMMEdit=12a\r\nx="),
         "Файл не принят: 1 замечание\nparam2MAXSUMMEdit=12a: не целое число\n"},
        {edited("date.mprof", "sezondayMDYEAREdit=", "sezondayMDYEAREdit=31.02.2027\r\nx="),
         "Файл не принят: 1 замечание\nsezondayMDYEAREdit=31.02.2027: не дата (дд.мм.гггг)\n"},
        {edited("hour.mprof", "contactorHHMMbegEdit=", "contactorHHMMbegEdit=25:00:00\r\nx="),
         "Файл не принят: 1 замечание\ncontactorHHMMbegEdit=25:00:00: не время (ч:мм:сс)\n"},
        {edited("item.mprof", "paramFLAGSbit45ComboBox=", "paramFLAGSbit45ComboBox=3\r\nx="),
         "Файл не принят: 1 замечание\nparamFLAGSbit45ComboBox=3: нет пункта с таким номером (0..2)\n"},
        {edited("field.mprof", "limitvalue00Edit=", "limitvalue00Edit=4294967296\r\nx="),
         "Файл не принят: 1 замечание\nlimitvalue00Edit=4294967296: вне пределов поля счетчика 0..4294967295\n"},
        {edited("zone.mprof", "timezone00NumTarif0ComboBox=", "timezone00NumTarif0ComboBox=256\r\nx="),
         "Файл не принят: 1 замечание\ntimezone00NumTarif0ComboBox=256: нет пункта с таким номером (0..254)\n"},
        {files.Path("none.mprof"), "Файл не принят: 1 замечание\nфайл не прочитан: "},
    };
    // Each file must be refused with exit code 2, with nothing on standard output and with
    // standard error beginning with the expected text.
    for (const Case& c : cases) {
        Child cli(Serial(sim, {"write-all", c.file}));
        EXPECT_EQ(RunToEnd(cli), 2) << c.file << "\n" << cli.err;
        EXPECT_EQ(cli.err.rfind(c.err, 0), 0u) << c.file << "\n" << cli.err;
        EXPECT_TRUE(cli.out.empty()) << cli.out;
    }
    // With --json the findings are an array.
    Child json(Serial(sim, {"--json", "write-all", files.Path("item.mprof")}));
    EXPECT_EQ(RunToEnd(json), 2);
    EXPECT_EQ(json.out, "{\"command\":\"write-all\",\"args\":[\"" + files.Path("item.mprof") +
                            "\"],\"ok\":false,\"error\":\"Файл не принят: 1 замечание\",\"findings\":[{\"key\":"
                            "\"paramFLAGSbit45ComboBox\",\"value\":\"3\",\"reason\":\"нет пункта с таким номером (0..2)\"}]}\n");
    // Outputs that cannot be written, refused before the line is opened and left as they were.
    const std::string fifo = files.Path("fifo"), readOnly = bytes("readonly.mprof", whole);
    // Opening a FIFO for writing waits for a reader, and mode 0444 forbids writing; read-all must
    // refuse both before opening the line.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::chmod(readOnly.c_str(), 0444);
    for (const auto& [target, why] : std::vector<std::pair<std::string, std::string>>{{fifo, "не обычный файл"},
                                                                                        {readOnly, "файл только для чтения"}}) {
        Child cli(Serial(sim, {"read-all", target}));
        EXPECT_EQ(RunToEnd(cli), 2);
        EXPECT_EQ(cli.err, "ostrilon-cli: read-all: профиль не будет записан: " + target + ": " + why + "\n");
    }
    // The targets stay as they were: a FIFO still, and the read-only file still holding the good
    // profile.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(FileBytes(readOnly), whole);
    EXPECT_EQ(Heard(sim.sim), heard);  // nothing more was sent
}

TEST(OstrilonCli, TracePrintsEveryFrameDecodedOnStandardError) {
    PtySim sim;
    Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "--trace", "read-area",
                   "5", "0"}));
    ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
    // --trace writes to standard error only.
    EXPECT_EQ(cli.out.rfind("read-area 5 0: ", 0), 0u) << cli.out;  // the output itself is as without --trace
    // One line an entry: time, gap, direction, bytes, decoding, tab-separated.
    const auto lines = Lines(cli.err);
    // Six frames: an end of session sent first, the login with meter number and identifier, its
    // reply, the read of area 5, its reply, and the closing end of session.
    ASSERT_EQ(lines.size(), 6u) << cli.err;
    const char* starts[] = {"\tпередано\t7E 00 02 BC\tкоманда 2 «конец сеанса»", "\tпередано\t7E 08 03 00 12 D6 87",
                            "\tпринято\t7E ", "\tпередано\t7E 03 06 ", "\tпринято\t7E ",
                            "\tпередано\t7E 00 02 BC\tкоманда 2 «конец сеанса»"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(starts[i]), std::string::npos) << i << ": " << lines[i];
        // The time hh:mm:ss.zzz takes 12 characters, so the first tab is at index 12.
        EXPECT_EQ(lines[i].find('\t'), 12u) << lines[i];  // hh:mm:ss.zzz
    }
    EXPECT_NE(lines[1].find("зав. номер 1234567, идентификатор 1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("зона 5 «параметры», индекс 0"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("ответ 6 на «чтение зоны»"), std::string::npos) << lines[4];
}

TEST(OstrilonCli, StatsPrintsTheLinesOfAViewAndExitsWithItsResult) {
    {
        // The emulator gets three load-profile points, so the profile view ends with three point
        // lines.
        PtySim sim({"--profile-points", "3"});
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "stats", "counters",
                       "stats", "profile"}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
        const auto lines = Lines(cli.out);
        // Three lines come from the counters view (blank, heading, one line of values), then
        // eleven from the profile view: eight up to and including its ГРАФИК НАГРУЗКИ heading at
        // index 10, and one per point.
        ASSERT_EQ(lines.size(), 3u + 8u + 3u) << cli.out;
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "СЧЕТЧИКИ ДАННЫХ");
        EXPECT_EQ(lines[2].rfind("выключений питания: ", 0), 0u) << lines[2];
        EXPECT_NE(lines[2].find("\tчисло часов работы: "), std::string::npos) << lines[2];
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "УКАЗАТЕЛИ");
        EXPECT_EQ(lines[6], "pointers.LASTuk = 3");
        EXPECT_EQ(lines[10], "ГРАФИК НАГРУЗКИ");
        // Russian dates and times, the power in watts.
        const std::regex point(R"(^\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:00: \d+ Вт$)");
        for (std::size_t i = 11; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], point)) << lines[i];
    }
    {
        // A view that stops: its lines, then the cause, exit 1.
        PtySim sim({"--fault-refuse", "6:31:2"});
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "stats", "energy"}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out << cli.err;
        const auto lines = Lines(cli.out);
        // Nineteen lines: the part of the view read before the refusal, then the failure note as
        // the last line, at index 18.
        ASSERT_EQ(lines.size(), 2u + 12u + 2u + 2u + 1u) << cli.out;
        EXPECT_EQ(lines[15], "ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ");
        EXPECT_EQ(lines[17].rfind("тариф-1; лимит-1 > деньги за текущий месяц: ", 0), 0u) << lines[17];
        EXPECT_EQ(lines[18], "Ошибка чтения: ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ");
        EXPECT_NE(cli.err.find("ostrilon-cli: stats: счетчик отказал в выполнении (причина 2)\n"), std::string::npos) << cli.err;

        // Run again on the same emulator, which keeps refusing; in JSON the view's lines, the
        // failure note included, form an array inside the one object.
        Child json(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "--json", "stats",
                        "energy"}));
        EXPECT_EQ(RunToEnd(json), 1) << json.out << json.err;
        const auto objects = Lines(json.out);
        ASSERT_EQ(objects.size(), 1u) << json.out;
        EXPECT_NE(objects[0].find("\"command\":\"stats\",\"args\":[\"energy\"],\"ok\":false"), std::string::npos) << objects[0];
        EXPECT_NE(objects[0].find("\"view\":\"energy\",\"lines\":[\"\",\"ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ\",\"тариф-1; лимит-0 > Всего: "),
                  std::string::npos)
            << objects[0];
        EXPECT_NE(objects[0].find("\"Ошибка чтения: ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ\"]}"), std::string::npos) << objects[0];
    }
    {
        // A view that skips what fails ends well.
        PtySim sim({"--fault-refuse", "6:34"});
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "1", "stats", "maxima"}));
        EXPECT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
        // The maxima view leaves out what the meter refuses, so only the blank line and the
        // heading remain.
        EXPECT_EQ(Lines(cli.out), (std::vector<std::string>{"", "Максимальная мощность за период интеграции"}));
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"stats"}, {"stats", "energies"}, {"stats", "Energy"}}) {
        // A missing view, an unknown one and one in the wrong case; exit code 2 with /dev/x shows
        // they are rejected before any line is opened.
        Child cli(Cli(With({"--serial", "/dev/x", "--meter", "1", "--ident", "1"}, args)));
        EXPECT_EQ(RunToEnd(cli), 2) << cli.err;
        EXPECT_NE(cli.err.find("stats: "), std::string::npos) << cli.err;
    }
    Child wrong(Cli({"--serial", "/dev/x", "--meter", "1", "--ident", "1", "stats", "energies"}));
    EXPECT_EQ(RunToEnd(wrong), 2);
    // The message lists each view the CLI accepts.
    EXPECT_NE(wrong.err.find("stats: ожидается energy, profile, prepay, events, slices-energy, slices-money, counters или "
                             "maxima, получено \"energies\""),
              std::string::npos)
        << wrong.err;
    Child help(Cli({"--help"}));
    EXPECT_EQ(RunToEnd(help), 0);
    EXPECT_NE(help.out.find("  stats VIEW "), std::string::npos) << help.out;
}

TEST(OstrilonCli, ARecordedRunReplaysAndAChangedRequestStopsTheReplay) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ostrilon-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string session = (dir / "site.jsonl").string();
    const std::vector<std::string> commands = {"datetime", "set-datetime", "read-area", "5", "0", "contactor", "off"};
    // The clock is written as now, different in every run: the line that shows it is left out.
    const auto withoutClock = [](const std::string& out) { return std::regex_replace(out, std::regex("set-datetime: [^\n]*\n"), ""); };
    std::string recorded;
    {
        // 305419896 is 0x12345678, so the identifier in clear would read 12 34 56 78 in the
        // recording's hex frames.
        PtySim sim({"--ident", "305419896"});
        Child cli(Cli(With({"--serial", sim.path, "--meter", "1234567", "--ident", "305419896", "--record", session}, commands)));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
        recorded = cli.out;
    }
    std::ifstream in(session);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"program\":\"ostrilon-cli\""), std::string::npos) << text;
    EXPECT_EQ(text.find("12 34 56 78"), std::string::npos) << "the identifier in clear:\n" << text;

    // Replayed with any identifier: the same output and exit code, every request taken.
    {
        // --replay answers from the session file, while the CLI logs in with identifier 1 instead
        // of the recorded one.
        Child sim({COUNTER5X_SIM, "--replay", session, "--pty"});
        const std::string pty = sim.ReadLine(20000);
        ASSERT_FALSE(pty.empty()) << sim.err;
        Child cli(Cli(With({"--serial", pty, "--meter", "1234567", "--ident", "1"}, commands)));
        EXPECT_EQ(RunToEnd(cli), 0) << cli.err;
        EXPECT_EQ(withoutClock(cli.out), withoutClock(recorded));
        // The replay's own exit code is read only after the CLI has ended.
        EXPECT_EQ(sim.StopReplay(), 0) << sim.err;
    }
    // Another area read where the recording has the parameters: the replay stops there and says where.
    {
        Child sim({COUNTER5X_SIM, "--replay", session, "--pty"});
        const std::string pty = sim.ReadLine(20000);
        ASSERT_FALSE(pty.empty()) << sim.err;
        // read-area 6 where the recording read area 5; the replaying emulator stops with exit code
        // 3.
        Child cli(Cli({"--serial", pty, "--meter", "1234567", "--ident", "1", "datetime", "set-datetime", "read-area", "6", "0"}));
        EXPECT_EQ(RunToEnd(cli), 1) << cli.out;
        EXPECT_EQ(sim.Wait(10000), 3) << sim.err;
        EXPECT_NE(sim.err.find("replay stopped: the request received differs from entry 16 (line 17) of " + session +
                               ": byte 3 of the frame"),
                  std::string::npos)
            << sim.err;
    }
    std::filesystem::remove_all(dir);
}

TEST(OstrilonCli, SetIdentWritesTheIdentificationAreaWithItsByte8) {
    TempFiles files;
    const std::string state = files.Path("meter.state");
    // Identifier 1, an initialisation in 2020, byte 8 0xA5 (the record without its seal).
    std::ofstream(state) << "counter5x-state 1\narea 3 0 0000000127D16C00A5\n";
    PtySim sim({"--state", state});
    // The next command logs in with the new identifier.
    Child cli(Serial(sim, {"set-ident", "305419896", "read-area", "3", "0"}));
    ASSERT_EQ(RunToEnd(cli), 0) << cli.out << cli.err;
    std::smatch m;
    // read-area prints 11 bytes: the nine of the record and two of the seal. Groups 1-3 are the
    // printed date, group 4 the four stamp bytes and group 5 the seal.
    const std::regex expected(
        "ident: 305419896\ninit_date: (\\d{2})\\.(\\d{2})\\.(\\d{4}) \\d{1,2}:\\d{2}:\\d{2}\n"
        "read-area 3 0: 11 bytes\n0000: 12 34 56 78 (.. .. .. ..) A5 (.. ..)\n");
    ASSERT_TRUE(std::regex_match(cli.out, m, expected)) << cli.out;
    // The moment of writing as its stamp (the day of the printed date), and the seal over the nine bytes.
    std::uint8_t record[9] = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0xA5};
    std::istringstream stamp(m[4].str());
    // Group 4 is four hex bytes separated by spaces; each >> reads one of them into bytes 4..7.
    for (int i = 4; i < 8; ++i) {
        unsigned b = 0;
        stamp >> std::hex >> b;
        record[i] = static_cast<std::uint8_t>(b);
    }
    const common::DateTime written = console::Stamp32ToDateTime(console::GetUInt32BE(record + 4));
    EXPECT_EQ(written.day(), std::stoi(m[1].str()));
    EXPECT_EQ(written.month(), std::stoi(m[2].str()));
    EXPECT_EQ(written.year(), std::stoi(m[3].str()));
    char seal[8];
    // The seal is the area CRC over all nine bytes, printed high byte first, so 0x1A2B would show
    // as "1A 2B".
    const std::uint16_t crc = console::AreaCRC16(record, 9);
    std::snprintf(seal, sizeof seal, "%02X %02X", crc >> 8, crc & 0xFF);
    EXPECT_EQ(m[5].str(), seal);

    // With --json as fields; a wrong write password leaves the identifier.
    Child json(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "305419896", "--json",
                    "set-ident", "7", "--password", "5"}));
    // Password 5 is refused with reason 1 and exit code 1; the next login with 305419896
    // succeeding shows the identifier stayed.
    EXPECT_EQ(RunToEnd(json), 1);
    EXPECT_EQ(json.err, "ostrilon-cli: set-ident: счетчик отказал в выполнении (причина 1)\n");
    Child back(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "305419896", "--json",
                    "set-ident", "1"}));
    ASSERT_EQ(RunToEnd(back), 0) << back.err;
    // The identification fields follow the common ones; version 53 and rubles are what this
    // emulator reports.
    EXPECT_TRUE(std::regex_match(back.out, std::regex("\\{\"command\":\"set-ident\",\"args\":\\[\"1\"\\],\"ok\":true,"
                                                      "\"meter\":1234567,\"version\":53,\"money\":\"rubles\","
                                                      "\"ident\":1,\"init_date\":\"[0-9.]+ [0-9:]+\"\\}\n")))
        << back.out;
}

TEST(OstrilonCli, CurrencyIsReadAndOnlyWhatItsEditorTakesIsWritten) {
    PtySim sim({"--log"});
    // --json between the commands still makes every line JSON, lines[0] included. The four lines
    // are a write of BYN, a read, a write of Z[a, and a read.
    Child cli(Serial(sim, {"currency", "BYN", "currency", "currency", "Z[a", "--json", "currency"}));
    ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    const auto lines = Lines(cli.out);
    ASSERT_EQ(lines.size(), 4u) << cli.out;
    EXPECT_EQ(lines[0].rfind("{\"command\":\"currency\",\"args\":[\"BYN\"],\"ok\":true", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("\"args\":[],\"ok\":true,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"currency\":\"BYN\"}"), std::string::npos) << lines[1];
    // '[' is 91, within 65..122, so Z[a is a code that is accepted.
    EXPECT_NE(lines[3].find("\"currency\":\"Z[a\"}"), std::string::npos) << lines[3];
    const std::size_t heard = Heard(sim.sim);
    // Codes 65..122 only, exactly three: refused before the line is opened.
    for (const char* code : {"1 ;", "RU", "RUBL", "RU1", "R{B", "R@B", "Руб", "R B"}) {
        // The datetime before the bad currency is not sent either: the whole command line is
        // checked before the line is opened.
        Child refused(Serial(sim, {"datetime", "currency", code}));
        EXPECT_EQ(RunToEnd(refused), 2) << code;
        EXPECT_EQ(refused.err.rfind("ostrilon-cli: currency: нужны ровно три символа с кодами 65..122", 0), 0u)
            << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
    }
    EXPECT_EQ(Heard(sim.sim), heard);
}

TEST(OstrilonCli, ReadAllNamesTheIdentifierItsDateAndTheMoneyMode) {
    TempFiles files;
    const std::string profile = files.Path("meter.mprof");
    {
        PtySim sim({"--ident", "9", "--kopecks"});
        // The identity and money mode go to standard error as text and into the JSON object on
        // standard output.
        Child cli(Cli({"--serial", sim.path, "--baud", "9600", "--meter", "1234567", "--ident", "9", "--json", "read-all",
                       profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
        const std::regex identity("ident: 9\ninit_date: ([0-9.]+ [0-9:]+)\nmoney: kopecks\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(cli.err, m, identity)) << cli.err;
        EXPECT_NE(cli.out.find(",\"money\":\"kopecks\","), std::string::npos) << cli.out;
        // The init_date in JSON must be the same text as on standard error.
        EXPECT_NE(cli.out.find(",\"ident\":9,\"init_date\":\"" + m[1].str() + "\"}"), std::string::npos) << cli.out;
        // The profile never holds them.
        EXPECT_EQ(FileBytes(profile).find("identIDEdit"), std::string::npos);
    }
    {
        // Without the identification area: the money mode alone, the failure named.
        PtySim sim({"--fault-refuse", "6:3"});
        Child cli(Serial(sim, {"--json", "read-all", profile, "--partial"}));
        EXPECT_EQ(RunToEnd(cli), 1);
        EXPECT_EQ(cli.err.find("ident: "), std::string::npos) << cli.err;
        // The money mode is still reported although the identification area failed.
        EXPECT_NE(cli.err.find("\nmoney: rubles\n"), std::string::npos) << cli.err;
        EXPECT_NE(cli.out.find("\"money\":\"rubles\""), std::string::npos) << cli.out;
        EXPECT_EQ(cli.out.find("\"ident\""), std::string::npos) << cli.out;
    }
}

namespace {

// A state file of the emulator program holding memory, for a meter of version.
void WriteState(const std::string& path, int version, const randommemory::Memory& memory, bool kopecks = false) {
    // The format --state reads: a header, the version, the kopecks flag, then one area line per
    // record in upper-case hex, e.g. byte 0xA5 as A5.
    std::ofstream state(path);
    state << "counter5x-state 1\nversion " << version << "\nkopecks " << (kopecks ? 1 : 0) << "\n";
    for (const auto& r : memory) {
        state << "area " << int{r.code} << " " << r.index << " ";
        for (const std::uint8_t b : r.data) state << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15];
        state << "\n";
    }
}

randommemory::Bytes FromHex(const std::string& hex) {
    randommemory::Bytes out;
    // Two digits per byte; an odd last digit is dropped, and "" gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

TEST(OstrilonCli, ACopyThroughAProfileHoldsWhatTheMeterHeld) {
    // Random configurations a meter can hold (a few; the core's test runs hundreds
    // through the same sequences): read-all into a profile, write-all of it into another meter.
    constexpr std::uint32_t kSeed = 5454;
    randommemory::Generator random(kSeed);
    TempFiles files;
    // One generator serves all four versions, so each version's memories follow from the seed and
    // from the versions before it.
    for (const int version : {51, 52, 53, 54}) {
        const std::string trace = "seed " + std::to_string(kSeed) + ", version " + std::to_string(version);
        const std::string a = files.Path("a.state"), b = files.Path("b.state"), profile = files.Path("copy.mprof");
        const randommemory::Memory memory = random.Make(version);
        // Even versions run in kopecks and odd ones in rubles, so both money modes pass through a
        // profile; A and B always share the mode.
        const bool kopecks = version % 2 == 0;
        WriteState(a, version, memory, kopecks);
        // B starts with another random memory, so a record that write-all missed shows up as a
        // difference instead of matching by chance.
        WriteState(b, version, random.Make(version), kopecks);
        {
            PtySim sim({"--state", a});
            Child cli(Serial(sim, {"read-all", profile}));
            ASSERT_EQ(RunToEnd(cli), 0) << trace << "\n" << cli.err;
        }
        {
            PtySim sim({"--state", b});
            Child cli(Serial(sim, {"write-all", profile}));
            ASSERT_EQ(RunToEnd(cli), 0) << trace << "\n" << cli.err << FileBytes(profile);
        }
        auto copy = StateAreas(b);
        for (const auto& r : memory) {
            // copy yields "" for a record B lacks, so held is then just the two added bytes and
            // the comparison fails, naming the field.
            randommemory::Bytes held = FromHex(copy[{r.code, r.index}]);
            // The two zero bytes stand where r.data holds the seal.
            held.resize(held.size() + 2);  // the seal, not kept in the file
            const std::string diff = randommemory::FirstDifference(r.code, r.index, version, r.data, held);
            ASSERT_TRUE(diff.empty()) << trace << ": " << diff;
        }
    }
}

TEST(OstrilonCli, WhatAMeterHoldsBeyondTheWindowsLimitsGoesBackAsItWas) {
    // A zone tariff byte 255 (no tariff chosen) and a code without an item, a
    // billing day 28 (the spin edit stops at 27), 29 February as a holiday, a
    // version-54 meter (no ratio area) with a profile whose ratio is empty.
    TempFiles files;
    const std::string a = files.Path("a.state"), b = files.Path("b.state"), profile = files.Path("p.mprof");
    {
        std::ofstream state(a);
        // Zone record 2 holds tariff bytes FF and 07, the billing day is 0x1C = 28, and the
        // holiday is 02 1D, day 0x1D = 29 of month 2.
        state << "counter5x-state 1\nversion 54\n"
                 "area 7 2 06001200FF0207FF\n"
                 "area 29 0 1C\n"
                 "area 23 0 021D\n";
    }
    {
        PtySim sim({"--state", a});
        Child cli(Serial(sim, {"read-all", profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    }
    std::string text = FileBytes(profile);
    // In the profile, byte 255 reads as -1 and 7 stays 7, while the billing day and holiday keep
    // their values.
    for (const char* line : {"\r\ntimezone02NumTarif0ComboBox=-1\r\n", "\r\ntimezone02NumTarif2ComboBox=7\r\n",
                             "\r\nr_periodDAYEdit=28\r\n", "\r\nlisthappydayMD0Edit=29.02\r\n", "\r\nRublesMode=1\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    const std::string ratio = "\r\nktransvalueEdit=1\r\n";
    ASSERT_NE(text.find(ratio), std::string::npos) << text;
    // The ratio is emptied; a version-54 meter has no area for it, so write-all must still
    // succeed.
    WriteBytes(profile, text.replace(text.find(ratio), ratio.size(), "\r\nktransvalueEdit=\r\n"));
    {
        std::ofstream state(b);
        // B starts with no area records, so each record found afterwards came from the profile.
        state << "counter5x-state 1\nversion 54\n";
    }
    {
        PtySim sim({"--state", b});
        Child cli(Serial(sim, {"write-all", profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    }
    auto copy = StateAreas(b);
    EXPECT_EQ(copy[std::make_pair(7, 2)], "06001200FF0207FF");
    EXPECT_EQ(copy[std::make_pair(29, 0)], "1C");
    EXPECT_EQ(copy[std::make_pair(23, 0)], "021D");
}

TEST(OstrilonCli, AProfileOfAMeterInKopecksIsNotWrittenIntoOneInRubles) {
    TempFiles files;
    const std::string a = files.Path("a.state"), b = files.Path("b.state"), profile = files.Path("k.mprof");
    {
        std::ofstream state(a);
        state << "counter5x-state 1\nkopecks 1\narea 13 0 000001F4000003E8000005DC\n";
    }
    {
        PtySim sim({"--state", a});
        Child cli(Serial(sim, {"read-all", profile}));
        ASSERT_EQ(RunToEnd(cli), 0) << cli.err;
    }
    // read-all records the money mode in the profile: RublesMode=0 for the meter in kopecks.
    EXPECT_NE(FileBytes(profile).find("\r\nRublesMode=0\r\n"), std::string::npos);
    {
        std::ofstream state(b);
        state << "counter5x-state 1\nkopecks 0\n";
    }
    {
        PtySim sim({"--state", b});
        Child refused(Serial(sim, {"write-all", profile}));
        // Exit code 1, not 2: the mismatch shows only once B's mode has been read over the line.
        EXPECT_EQ(RunToEnd(refused), 1) << refused.err;
        EXPECT_NE(refused.err.find("параметры прочитаны из счетчика в режиме «копейки», а счетчик для записи в режиме "
                                   "«рубли»: цены, лимиты и суммы окажутся в 100 раз больше (запись не выполнялась; "
                                   "--money-mode-ok — записать все равно)"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.err.find("Записали"), std::string::npos) << refused.err;
    }
    // B's record still differs after the refusal, so the equality further down can only come from
    // the forced write.
    EXPECT_NE(StateAreas(b)[std::make_pair(13, 0)], "000001F4000003E8000005DC");
    {
        PtySim sim({"--state", b});
        Child written(Serial(sim, {"write-all", profile, "--money-mode-ok"}));
        EXPECT_EQ(RunToEnd(written), 0) << written.err;
    }
    EXPECT_EQ(StateAreas(b)[std::make_pair(13, 0)], "000001F4000003E8000005DC");
    // The option is in --help.
    Child help(Cli({"--help"}));
    // The exit code is not checked, and the option may appear on either stream.
    RunToEnd(help);
    EXPECT_NE((help.out + help.err).find("--money-mode-ok"), std::string::npos) << help.out;
}
