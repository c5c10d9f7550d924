// quorvane-cli as a user runs it: readable lines and JSON, the exit codes and
// the Russian reasons of failures, against the in-process emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "manager/core/Configuration.h"
#include "manager/core/Protocol.h"
#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/Docx.h"
#include "tests/support/TariffZoneSets.h"
#include "tests/support/Child.h"
#include "tests/support/Loopback.h"

using testchild::Child;

namespace {

// Runs the quorvane-cli executable as a child process against an in-process meter emulator, then
// checks its standard output, standard error, exit code and the emulator's state. The Cli fixture
// opens the emulator on a pseudo-terminal in SetUp. Run puts the serial line, a baud rate, an 800
// ms timeout and meter number 12345 before the test's own arguments, and Finish waits for the
// child's exit code. The tests expect exit code 0 on success, 1 with a reason on failure, 2 for
// usage refused before the line opens, and 3 when verify-config finds differences. Some tests
// build their own emulator, a TCP emulator or a loopback server, and the helpers write
// configuration files in Windows-1251 with CR LF.
struct Cli : ::testing::Test {
    // One emulator per test: the child talks to it through its pseudo-terminal while the test
    // reads and changes the same meter through withMeter, counters, the request log and the raw
    // input.
    sim34::Emulator emu;
    // The assertion in SetUp stops the test before its body runs if the pseudo-terminal cannot be
    // opened, so no test body runs without a line.
    void SetUp() override { ASSERT_TRUE(emu.startPty()); }
    // Builds the command line as the program path, then the fixture's connection options, then
    // args, and starts the child without waiting for it; the caller passes the result to Finish.
    Child Run(std::vector<std::string> args, bool serial = true) {
        std::vector<std::string> argv = {QUORVANE_CLI};
        // A test that needs a shorter wait passes its own --timeout or --tries in args, which come
        // after these options.
        if (serial) argv.insert(argv.end(), {"--serial", emu.slavePath(), "--baud", "9600", "--timeout", "800"});
        // A direct serial line needs the meter's number (the last --meter wins).
        if (serial) argv.insert(argv.end(), {"--meter", "12345"});
        // The test's arguments come last, so a --meter among them follows the 12345 added above.
        argv.insert(argv.end(), args.begin(), args.end());
        return Child(argv);
    }
    // Static so that namespace helpers such as EnergyTexts can call it through the fixture type as
    // well as through the fixture.
    static int Finish(Child& c) {
        // Waits at most 60000 ms. A child still running by then yields kStillRunning; the
        // expectation below logs both streams but the code is still returned, so the caller's own
        // check of the code fails as well.
        const int rc = c.Wait(60000);
        EXPECT_NE(rc, Child::kStillRunning) << c.out << c.err;
        return rc;
    }
};

}  // namespace

TEST_F(Cli, ReadsAndSetsTheClockAndReadsRecords) {
    // Seven commands in one process, run in the order given; each prints its own lines, so the
    // checks below find each command's text in one output.
    auto c = Run({"--meter", "12345", "set-datetime", "2031-07-04T15:42:10", "datetime", "state", "get-struct", "9",
                  "0", "contactor", "off", "correct-time"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    EXPECT_NE(c.out.find("datetime: 2031-07-04 15:42:10\nresult: Время установлено\n"), std::string::npos) << c.out;
    // The read-back clock is matched only up to the tens of seconds: the emulated clock runs on
    // after it is set, so 15:42:10 through 15:42:19 all match.
    EXPECT_NE(c.out.find("datetime: 2031-07-04 15:42:1"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Версия: 4\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("length: 50\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("result: Контактор выключен\n"), std::string::npos) << c.out;
    // A run that succeeds leaves standard error empty; reasons for failure go there only.
    EXPECT_TRUE(c.err.empty()) << c.err;
}

TEST_F(Cli, JsonGivesOneObjectPerCommand) {
    // Three commands under --json, the last writing the two hex bytes A1 00 into record 16, index
    // 2.
    auto c = Run({"--json", "phase-values", "ratios", "set-struct", "16", "2", "A100"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    std::vector<std::string> lines;
    // Splits the output at each newline; text after the last newline, if any, is not kept as a
    // line.
    for (std::size_t p = 0, n; (n = c.out.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(c.out.substr(p, n - p));
    // Exactly three lines means one JSON object per command and nothing else on standard output.
    ASSERT_EQ(lines.size(), 3u) << c.out;
    // rfind with position 0 can match only at the start, so a result of 0 checks that the line
    // begins with the given text.
    EXPECT_EQ(lines[0].rfind("{\"command\":\"phase-values\",\"ok\":true,\"table\":[[\"Параметр\"", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("\"current_ratio\":"), std::string::npos);
    // The check code is appended: A1 00 and its CRC-16/XMODEM, low byte first.
    EXPECT_NE(lines[2].find("\"written\":\"A1 00 "), std::string::npos) << lines[2];
    // The bytes written through set-struct 16 2 land in the emulator's holidays slot 2, first byte
    // 0xA1.
    emu.withMeter([](sim34::MeterModel& m) { EXPECT_EQ(m.state().holidays[2][0], 0xA1); });
}

TEST_F(Cli, FailuresExitWithOneAndTheReason) {
    // Each case pairs arguments with the whole text expected on standard error; Run adds the
    // serial line, so all of these reach the meter.
    struct Case { std::vector<std::string> args; const char* reason; } cases[] = {
        {{"--key-a", "5", "contactor", "on"}, "Ошибка открытия доступа: Ошибка доступа\n"},
        {{"--meter", "999", "--tries", "1", "datetime"}, "Ошибка чтения даты и времени: Устройство не ответило на запрос\n"},
        {{"energy", "12", "0", "2001-01-01", "1"}, "Ошибка: Нет данных\n"},
        // The older name of get ratios fails as the record does.
        {{"--meter", "999", "--tries", "1", "ratios"},
         "Ошибка чтения коэффициентов трансформации: Устройство не ответило на запрос\n"},
        {{"--meter", "999", "--tries", "1", "get", "ratios"},
         "Ошибка чтения коэффициентов трансформации: Устройство не ответило на запрос\n"},
    };
    // Each case must end with exit code 1 and exactly its reason on standard error.
    for (const auto& k : cases) {
        auto c = Run(k.args);
        EXPECT_EQ(Finish(c), 1) << c.out;
        EXPECT_EQ(c.err, k.reason);
    }
    // Started directly, without Run, so no serial options are added; nothing is expected to accept
    // on port 1 of the loopback address.
    Child refused({QUORVANE_CLI, "--tcp", "127.0.0.1:1", "datetime"});
    EXPECT_EQ(Finish(refused), 1);
    // Only the start of the reason is compared; the text may go on after it.
    EXPECT_EQ(refused.err.rfind("Произошла ошибка! Проверьте параметры подключения", 0), 0u) << refused.err;
}

TEST_F(Cli, WrongUsageExitsWithTwoBeforeTouchingTheLine) {
    // Every case must be refused by argument checking alone; the serial path "x" is not the
    // emulator's line.
    const std::vector<std::vector<std::string>> cases = {
        {"datetime"},                                                   // no connection
        {"--serial", "x", "--tcp", "1.2.3.4:5", "datetime"},           // two connections
        {"--serial", "x"},                                              // no command
        {"--serial", "x", "frobnicate"},
        {"--serial", "x", "energy", "12", "0", "yesterday", "1"},
        {"--serial", "x", "set-struct", "16", "0", "A1X"},
        {"--serial", "x", "--via", "plc", "--controller", "p", "contactor", "maybe"},
        {"--serial", "x", "--controller", "p", "datetime"},            // a controller needs plc or rf
        {"--tcp", "1.2.3.4", "datetime"},
        {"--serial", "x", "plc-list"},
        {"--serial", "x", "--meter", "1", "--tries", "0", "datetime"},  // no try would send nothing
        {"--serial", "x", "--meter", "1", "--extra-timeout", "-1", "datetime"},
        {"--serial", "x", "--meter", "1", "--extra-timeout", "soon", "datetime"},
    };
    // Built without Run so the fixture's --serial and --meter are not added; each case brings its
    // own options or lacks them on purpose.
    for (const auto& args : cases) {
        std::vector<std::string> argv = {QUORVANE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        Child c(argv);
        // Exit code 2 marks a usage error; standard error must say why.
        EXPECT_EQ(Finish(c), 2) << c.err;
        EXPECT_FALSE(c.err.empty());
    }
    // bytesIn of zero shows that none of these runs sent a byte to the emulator.
    EXPECT_EQ(emu.counters().bytesIn, 0u);
}

TEST_F(Cli, MeterNumberZeroIsRefusedBeforeThePortOpensWhereANumberIsNeeded) {
    // A loopback listener stands in as a TCP target so the last case can show that no connection
    // was made.
    testsupport::LoopbackServer server;
    const std::string tcp = "127.0.0.1:" + std::to_string(server.port());
    // "RS485/ОПТО/RF", "RF-Маршрутизация" and "TCP->RF-Маршрутизация" address the meter by its number.
    const std::vector<std::vector<std::string>> cases = {
        {"--serial", emu.slavePath(), "--meter", "0", "datetime"},
        {"--serial", emu.slavePath(), "datetime"},
        {"--serial", emu.slavePath(), "--via", "rf", "--route", "7", "state"},
        {"--tcp", tcp, "--via", "rf", "contactor", "on"},
    };
    // Built without Run, so the default --meter 12345 is absent; the first case gives 0, the
    // others give no number.
    for (const auto& args : cases) {
        std::vector<std::string> argv = {QUORVANE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        Child c(argv);
        EXPECT_EQ(Finish(c), 2) << c.err;
        // Each refusal names the missing meter number.
        EXPECT_NE(c.err.find("Не указан номер счетчика"), std::string::npos) << c.err;
    }
    EXPECT_EQ(emu.counters().bytesIn, 0u);
    // A 100 ms accept that finds nobody shows the TCP case never connected.
    EXPECT_FALSE(server.accept(100));  // nobody connected
}

// A plain test without the fixture: no emulator runs, only a listener that never replies.
TEST(CliTcp, ExtraTimeoutReplacesTheTwentySecondsOfATcpLink) {
    // A peer that takes the connection and never answers.
    testsupport::LoopbackServer server;
    // Started before the child so the check below covers the whole run, connect to exit.
    const auto t0 = std::chrono::steady_clock::now();
    Child c({QUORVANE_CLI, "--tcp", "127.0.0.1:" + std::to_string(server.port()), "--meter", "12345", "--timeout",
             "300", "--tries", "1", "--extra-timeout", "0", "datetime"});
    // Exit code 1 with the no-answer reason: one try of 300 ms with no extra time for the TCP
    // link.
    EXPECT_EQ(c.Wait(60000), 1);
    EXPECT_EQ(c.err, "Ошибка чтения даты и времени: Устройство не ответило на запрос\n");
    // Without the option the wait alone would be 20.3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// The listener accepts, reads the request, then closes the connection.
TEST(CliTcp, APeerThatHangsUpIsALostConnection) {
    testsupport::LoopbackServer server;
    // The peer runs on its own thread because the listener must accept while the child connects;
    // an assertion inside it leaves only the lambda.
    std::thread peer([&server] {
        ASSERT_TRUE(server.accept(10000));
        // At least one byte of the request must arrive before the peer hangs up, so the loss
        // happens while a reply is awaited.
        EXPECT_FALSE(server.receive(10000, 1).empty());  // the request
        server.closeClient();
    });
    const auto t0 = std::chrono::steady_clock::now();
    Child c({QUORVANE_CLI, "--tcp", "127.0.0.1:" + std::to_string(server.port()), "--meter", "12345", "datetime"});
    EXPECT_EQ(c.Wait(60000), 1);
    // Joined after the child has exited, so the peer's checks have all run before the test ends.
    peer.join();
    // A closed connection is reported as lost, not as an unanswered request.
    EXPECT_EQ(c.err, "Потеряно подключение! Необходимо переподключиться\n");
    // Not the 24 s of a reply wait (4000 ms and the 20 s of a TCP link), twice.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// A plain test with its own emulator, fronted by a PLC station over TCP, not the fixture's
// pseudo-terminal.
TEST(CliPlc, ListsTheMetersBehindTheStation) {
    sim34::Config cfg;
    cfg.front = sim34::Front::PLC;
    // Two slots whose second and third values appear in the listing as ID/ZNum 300/12345 and
    // 301/777.
    cfg.plcSlots = {{true, 300, 12345}, {true, 301, 777}};
    sim34::Emulator emu(cfg);
    ASSERT_TRUE(emu.startTcp());
    Child c({QUORVANE_CLI, "--tcp", "127.0.0.1:" + std::to_string(emu.port()), "--via", "plc", "--timeout", "800",
             "plc-list", "--plc-id", "301", "datetime"});
    ASSERT_EQ(c.Wait(60000), 0) << c.err;
    // The listing keeps slot order and ends with the completion line.
    EXPECT_NE(c.out.find("ID/ZNum: 300/12345\nID/ZNum: 301/777\nВыполнено!\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("datetime: "), std::string::npos) << c.out;
}

TEST_F(Cli, TracePrintsEveryFrameDecodedOnStandardErrorAlsoAsTheEnvironmentAsks) {
    // The same checks run twice: once with --trace on the command line and once with
    // QUORVANE_TRACE set in the environment.
    for (const bool byEnvironment : {false, true}) {
        // Clears the request and reply log so each pass sees only its own exchange.
        emu.clearLog();
        // Set just before the child is made and removed just after, so the first pass and later
        // tests do not inherit it.
        if (byEnvironment) ::setenv("QUORVANE_TRACE", "1", 1);
        auto c = byEnvironment ? Run({"datetime"}) : Run({"--trace", "datetime"});
        if (byEnvironment) ::unsetenv("QUORVANE_TRACE");
        ASSERT_EQ(Finish(c), 0) << c.err;
        // Tracing must not change standard output; all trace lines go to standard error.
        EXPECT_EQ(c.out.rfind("datetime: ", 0), 0u) << c.out;  // the output itself is as without tracing
        // datetime costs one request and one reply, which are the frames the trace must show.
        const auto requests = emu.requests(), replies = emu.replies();
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(replies.size(), 1u);
        // Formats bytes as uppercase two-digit hex separated by single spaces, with none before
        // the first: {0x01, 0xAB} gives "01 AB". Four chars hold " XX" and the terminating zero.
        auto hex = [](const std::vector<std::uint8_t>& b) {
            std::string s;
            char x[4];
            for (std::size_t i = 0; i < b.size(); ++i) {
                std::snprintf(x, sizeof x, i ? " %02X" : "%02X", b[i]);
                s += x;
            }
            return s;
        };
        // A trace line is tab-separated: direction, the frame's bytes, then the decoded command or
        // result.
        const std::string sent = "\tпередано\t" + hex(requests[0]) + "\tкоманда 0x0B «GetDateTime»";
        const std::string got = "\tпринято\t" + hex(replies[0]) + "\tрезультат 0 «Выполнено успешно»";
        EXPECT_NE(c.err.find(sent), std::string::npos) << byEnvironment << "\n" << c.err;
        EXPECT_NE(c.err.find(got), std::string::npos) << byEnvironment << "\n" << c.err;
        // The sent frame is traced before the received one.
        EXPECT_LT(c.err.find(sent), c.err.find(got));
        EXPECT_NE(c.err.find("[meter] GetDateTime OK\n"), std::string::npos) << c.err;
    }
}

TEST_F(Cli, ServiceCommandsPrintTheTextOfTheirMenuItems) {
    // One allowance for the A- check makes the first a-minus-check succeed with 0 left and the
    // second exceed the limit, as the expected output shows.
    emu.withMeter([](sim34::MeterModel& m) {
        m.state().aMinusAllowance = 1;
        m.calibrationMs = 50;
    });
    // Fourteen commands in one run; the expected output below has one result line per command, in
    // the same order.
    auto c = Run({"init-memory", "calibrate", "time-check", "indicator-check", "checks-off", "clear-tamper",
                  "a-minus-check", "a-minus-check", "backlight", "off", "leave-plc", "set-password", "2", "4294967295",
                  "backlight", "on", "transparent", "exit-transparent"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // Compared whole, so no extra lines may appear; the A- text carries its own CR LF before the
    // count.
    EXPECT_EQ(c.out,
              "result: Инициализация памяти выполнена\n"
              "result: Калибровка выполнена\n"
              "result: Режим проверки времени активен\n"
              "result: Режим проверки индикатора активен\n"
              "result: Выход из режимов проверки выполнен\n"
              "result: Сброс индикации внешних воздействий выполнен\n"
              "result: Команда установки режима поверки А- выполнена! Длительность сессии 1 час.\r\nОсталось 0 команд\n"
              "result: Превышен лимит установки режима поверки А-\n"
              "result: Смена режима подсветки выполнена\n"
              "result: Команда покинуть PLC-сеть выполнена\n"
              "result: Пароль доступа записан\n"
              "result: Смена режима подсветки выполнена\n"
              "result: Переход в прозрачный режим выполнен\n"
              "result: Выход из прозрачного режима выполнен\n");
    EXPECT_TRUE(c.err.empty()) << c.err;
    // set-password 2 4294967295 writes the largest 32-bit value, 0xFFFFFFFF, to level 2.
    EXPECT_EQ(emu.password(2), 0xFFFFFFFFu);
    emu.withMeter([](sim34::MeterModel& m) { EXPECT_EQ(m.state().backlight, 1); });

    // A negative key is taken modulo 2^32: -8 becomes 4294967288, 0xFFFFFFF8.
    auto keys = Run({"--json", "set-keys", "7", "-8"});
    ASSERT_EQ(Finish(keys), 0) << keys.err;
    EXPECT_EQ(keys.out, "{\"command\":\"set-keys\",\"ok\":true,\"result\":\"Ключи доступа записаны\"}\n");
    EXPECT_EQ(emu.keyA(), 7u);
    EXPECT_EQ(emu.keyB(), 0xFFFFFFF8u);
}

TEST_F(Cli, ServiceCommandsFailWithTheWindowsTextAndExitCodes) {
    // rc is the exit code expected; err is matched whole when rc is 1 and as a prefix when rc is
    // 2.
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* err;  // the whole of stderr, or its start for a usage error
    } cases[] = {
        {{"--key-a", "5", "time-check"}, 1, "Ошибка открытия доступа: Ошибка доступа\n"},
        {{"--password", "9", "set-keys", "1", "1"}, 1, "Ошибка открытия доступа: Ошибка доступа\n"},
        {{"--level", "2", "--password", "2", "set-password", "1", "5"}, 1,
         "Ошибка записи пароля доступа: Нет прав доступа\n"},
        {{"backlight", "maybe"}, 2, "quorvane-cli: backlight takes on or off\n"},
        {{"set-password", "3", "1"}, 2, "quorvane-cli: LEVEL: \"3\" is not an integer in 1..2\n"},
        {{"set-password", "1", "пароль"}, 2,
         "quorvane-cli: Ошибка записи пароля доступа: неверное значение в поле «Уровень доступа/пароль»\n"},
        {{"set-keys", "1", "4294967296"}, 2, "quorvane-cli: Ошибка записи ключей доступа: неверное значение в поле «Ключ Б»\n"},
        {{"set-keys", "1"}, 2, "quorvane-cli: "},
    };
    // The log is cleared per case, so the raw input check below covers that case alone.
    for (const auto& k : cases) {
        emu.clearLog();
        auto c = Run(k.args);
        EXPECT_EQ(Finish(c), k.rc) << c.out;
        // Prefix match: the whole text equals the expectation when the code prints nothing more.
        EXPECT_EQ(c.err.rfind(k.err, 0), 0u) << c.err;
        if (k.rc == 2) {
            // Usage errors must leave the emulator's raw input empty, so argument checks run
            // before the line is used.
            EXPECT_TRUE(emu.rawInput().empty()) << c.err;  // refused before the port was opened
        }
    }
    // A meter that refuses the calibration.
    emu.forceResult(0x00, 14);
    auto c = Run({"calibrate"});
    EXPECT_EQ(Finish(c), 1);
    EXPECT_EQ(c.err, "Ошибка выполнения калибровки: Ошибка устройства\n");
}

TEST_F(Cli, TablePrintsEachViewAsCsv) {
    // lines counts the rows ending in ";\r\n", the header row included.
    struct Case {
        std::vector<std::string> view;
        const char* firstLine;
        int lines;
    } cases[] = {
        {{"current-values"}, "Параметр;Фаза A;Фаза B;Фаза C;\r\n", 7},
        {{"status"}, "Параметр;Значение;\r\n", 11},
        {{"status2"}, "Параметр;Значение;\r\n", 18},
        {{"journal", "6"}, "Дата и время;Тип события;\r\n", 17},
        {{"time-history"}, "Код оператора;До смены;Установлено;\r\n", 6},
        {{"ratio-history"}, "Дата время смены;KI;KU;T1;T2;T3;T4;\r\n", 17},
    };
    // Each case runs table with its view name and arguments, one child per view.
    for (const auto& k : cases) {
        std::vector<std::string> args = {"table"};
        args.insert(args.end(), k.view.begin(), k.view.end());
        auto c = Run(args);
        ASSERT_EQ(Finish(c), 0) << k.view[0] << c.err;
        // The first row must be the view's header.
        EXPECT_EQ(c.out.rfind(k.firstLine, 0), 0u) << c.out;
        int lines = 0;
        // Counts occurrences of ";\r\n"; p jumps past each match so none is counted twice.
        for (std::size_t p = 0; (p = c.out.find(";\r\n", p)) != std::string::npos; p += 3) ++lines;
        EXPECT_EQ(lines, k.lines) << k.view[0] << "\n" << c.out;
        EXPECT_TRUE(c.err.empty()) << c.err;
    }
    // Records of the error journal without a time still name their event.
    auto e = Run({"table", "journal", "7"});
    ASSERT_EQ(Finish(e), 0) << e.err;
    EXPECT_NE(e.out.find("\r\nНет данных;Отсутствуют;\r\n"), std::string::npos) << e.out;
    // Without the event text such a row would start its second field empty.
    EXPECT_EQ(e.out.find("\r\nНет данных;;"), std::string::npos) << e.out;

    // Russian numbers: a decimal comma in every measured value.
    auto c = Run({"table", "current-values"});
    ASSERT_EQ(Finish(c), 0);
    // Finds the frequency row of the current values.
    const auto f = c.out.find("\r\nF (Hz);");
    ASSERT_NE(f, std::string::npos) << c.out;
    // f + 9 skips "\r\n" (2) and "F (Hz);" (7), landing on phase A's value; a comma at index 2 of
    // the next six chars fits a value like 50,00.
    EXPECT_EQ(c.out.substr(f + 9, 6).find(','), 2u) << c.out;
}

TEST_F(Cli, TableWritesTheCsvFileAndRepeatsLiveViews) {
    // mkdtemp fills in the six X in place, so the buffer must be a writable array.
    char dir[] = "/tmp/qcli-table-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/status2.csv";
    auto c = Run({"table", "status2", "--csv", path});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // With --csv a path, the table goes to the file and standard output stays empty.
    EXPECT_TRUE(c.out.empty()) << c.out;
    std::string bytes, error;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    // "Параметр;Значение;" CR LF "LCD mode 2;" in Windows-1251.
    const std::string head = "\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0;\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5;\r\nLCD mode 2;";
    EXPECT_EQ(bytes.rfind(head, 0), 0u);
    // Cleans up the file first, then the directory, which rmdir removes only when empty.
    std::remove(path.c_str());
    ::rmdir(dir);

    // Request counter before the run, so the difference counts only this run's requests.
    const auto before = emu.counters().requests;
    auto r = Run({"table", "status", "--repeat", "3"});
    ASSERT_EQ(Finish(r), 0) << r.err;
    // After repeats the completion word goes to standard error, keeping standard output for the
    // CSV.
    EXPECT_EQ(r.err, "Выполнено\n");
    // --repeat 3 sends exactly three requests for the status view.
    EXPECT_EQ(emu.counters().requests - before, 3u);
    EXPECT_EQ(r.out.rfind("Параметр;Значение;\r\nВерсия;4;\r\n", 0), 0u) << r.out;

    // The --repeat=2 spelling is accepted as well as the separate value.
    auto j = Run({"--json", "table", "status2", "--repeat=2"});
    ASSERT_EQ(Finish(j), 0) << j.err;
    EXPECT_EQ(j.out.rfind("{\"command\":\"table\",\"ok\":true,\"status\":\"Выполнено\",\"table\":[[\"Параметр\",\"Значение\"],", 0),
              0u)
        << j.out;

    // The meter stays silent, so the first of five repeats already fails.
    emu.setSilence(1);
    auto f = Run({"--tries", "1", "--timeout", "300", "table", "current-values", "--repeat", "5"});
    EXPECT_EQ(Finish(f), 1);
    // The reason and the count of successful requests, 0 here, are joined by CR LF on one message.
    EXPECT_EQ(f.err, "Ошибка: Устройство не ответило на запрос\r\nУспешных запросов: 0\n");
    // Nothing was read, so no CSV is printed.
    EXPECT_TRUE(f.out.empty());
}

// A plain test with its own TCP emulator, since the carrier-loss setting is set on this one alone.
TEST(CliTable, AViewThatFailsPartWayPrintsTheRowsReadBeforeIt) {
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startTcp());
    char dir[] = "/tmp/qcli-partial-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/journal.csv";
    const std::string lost = "Потеряно подключение! Необходимо переподключиться\n";
    // Each call starts one child for the error journal view 6, plus extra arguments, and expects
    // exit code 1.
    const auto run = [&](std::vector<std::string> extra) {
        // The header and five records answer, then the meter side hangs up.
        emu.setCarrierLossAfter(6);
        std::vector<std::string> argv = {QUORVANE_CLI, "--tcp", "127.0.0.1:" + std::to_string(emu.port()),
                                         "--timeout", "800", "table", "journal", "6"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        Child c(argv);
        EXPECT_EQ(c.Wait(60000), 1) << c.out << c.err;
        // Copies of both streams are returned, since the child is destroyed when the lambda
        // returns.
        struct {
            std::string out, err;
        } result{c.out, c.err};
        return result;
    };
    // Reads the CSV file as raw bytes; failing to read it is reported but an empty string is still
    // returned.
    const auto kept = [&] {
        std::string bytes, error;
        EXPECT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
        return bytes;
    };

    auto plain = run({});
    EXPECT_EQ(plain.err, lost);
    EXPECT_EQ(plain.out.rfind("Дата и время;Тип события;\r\n", 0), 0u) << plain.out;
    int lines = 0;
    for (std::size_t p = 0; (p = plain.out.find(";\r\n", p)) != std::string::npos; p += 3) ++lines;
    // One header row and the five records read before the connection was lost.
    EXPECT_EQ(lines, 1 + 5) << plain.out;

    // Without --partial the file stays as it was, and nothing is printed.
    std::string error;
    // A previous file, so the run below can show it is left as it was.
    ASSERT_TRUE(common::WriteFileAtomically(path, "прежний файл", error)) << error;
    auto whole = run({"--csv", path});
    EXPECT_EQ(whole.err, lost);
    EXPECT_TRUE(whole.out.empty()) << whole.out;
    EXPECT_EQ(kept(), "прежний файл");

    auto partial = run({"--csv", path, "--partial"});
    EXPECT_EQ(partial.err, lost);
    EXPECT_TRUE(partial.out.empty()) << partial.out;
    // With --partial the file gets the same rows as the plain run printed, converted to
    // Windows-1251.
    EXPECT_EQ(kept(), common::Utf8ToCp1251(plain.out));

    // Under --json the failure is ok false with the error, and the rows already read still follow
    // in the table array.
    auto json = run({"--json"});
    EXPECT_EQ(json.err, lost);
    EXPECT_EQ(json.out.rfind("{\"command\":\"table\",\"ok\":false,\"error\":\"Потеряно подключение! Необходимо "
                             "переподключиться\",\"table\":[[\"Дата и время\",\"Тип события\"],[",
                             0),
              0u)
        << json.out;

    // A view that fails at its first request has no rows to print.
    emu.setSilence(1);
    // Started directly with a 300 ms timeout, one try and no extra TCP wait, so the silent meter
    // fails fast.
    Child first({QUORVANE_CLI, "--tcp", "127.0.0.1:" + std::to_string(emu.port()), "--timeout", "300", "--tries",
                 "1", "--extra-timeout", "0", "table", "journal", "6", "--csv", path, "--partial"});
    EXPECT_EQ(first.Wait(60000), 1);
    EXPECT_EQ(first.err, "Ошибка: Устройство не ответило на запрос\n");
    // With no row read, the file keeps what the --partial run wrote above.
    EXPECT_EQ(kept(), common::Utf8ToCp1251(plain.out));
    std::remove(path.c_str());
    ::rmdir(dir);
}

TEST_F(Cli, TableUsageIsCheckedBeforeThePortOpens) {
    // Each case is a malformed table or report invocation; Run adds a working line, so only
    // argument checking refuses them.
    const std::vector<std::vector<std::string>> cases = {
        {"table"},
        {"table", "everything"},
        {"table", "journal"},
        {"table", "journal", "9"},
        {"table", "status", "3"},
        {"table", "journal", "2", "--repeat", "2"},
        {"table", "status", "--repeat", "0"},
        {"table", "status", "--csv"},
        {"table", "status", "--csv="},
        {"table", "status", "--partial=1"},
        {"--repeat", "2", "table", "status"},
        {"table", "energies", "12", "2", "2025-01-01"},
        {"table", "energies", "16", "2", "2025-01-01", "2025-02-01"},
        {"table", "energies", "12", "7", "2025-01-01", "2025-02-01"},
        {"table", "energies", "12", "2", "2025-13-01", "2025-02-01"},
        {"table", "load-profile", "12", "2025-01-01"},
        {"table", "load-profile", "12", "01.01.2025", "2025-01-02"},
        {"table", "load-profile", "12", "2025-01-01", "2025-01-02", "--repeat", "2"},
        {"report"},
    };
    for (const auto& args : cases) {
        auto c = Run(args);
        EXPECT_EQ(Finish(c), 2) << args.back() << c.err;
        EXPECT_FALSE(c.err.empty());
    }
    // No byte reached the emulator in any of these runs.
    EXPECT_EQ(emu.counters().bytesIn, 0u);
}

TEST_F(Cli, ReportWritesThePageAndPrintsTheLogLines) {
    char dir[] = "/tmp/qcli-report-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/report.html";
    // Writes the report to the file and prints log lines to standard output.
    auto c = Run({"report", path});
    ASSERT_EQ(Finish(c), 0) << c.err;
    EXPECT_NE(c.out.find("Выполнено!"), std::string::npos) << c.out;
    // One of the log lines names the summed tariff energy.
    EXPECT_NE(c.out.find("Тариф сумма, тип энергии: 0, показания: "), std::string::npos) << c.out;
    std::string bytes, error;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    // The code-page line, then "<center>" and the heading in Windows-1251 ("Показания" C F0..).
    EXPECT_EQ(bytes.rfind("<meta charset=\"windows-1251\">\r\n<center>\r\n<h1>\xCF\xEE\xEA\xE0\xE7", 0), 0u);
    std::remove(path.c_str());

    // The clock unread: no file, exit 1 with the reason.
    emu.setSilence(2);
    // One try, 300 ms timeout, so the silent clock read fails quickly.
    auto f = Run({"--tries", "1", "--timeout", "300", "report", path});
    EXPECT_EQ(Finish(f), 1);
    EXPECT_EQ(f.err, "Ошибка: Устройство не ответило на запрос\n");
    // Reading the path must fail: no report file is left behind after a failure.
    EXPECT_FALSE(common::ReadWholeFile(path, bytes, error));
    ::rmdir(dir);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts a fixed-size array to a vector so that records of any length compare and print against
// Bytes literals.
template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

}  // namespace

TEST_F(Cli, SetWritesEachRecordByTheControlsNames) {
    // Bytes the window does not show stay as the meter keeps them.
    emu.withMeter([](sim34::MeterModel& m) {
        // Byte 16 and bytes 20 to 25 of the second record get marker values 0x5A and 1 to 6,
        // checked below as kept.
        auto& g = m.state().second;
        g[16] = 0x5A;
        for (int i = 0; i < 6; ++i) g[static_cast<std::size_t>(20 + i)] = static_cast<std::uint8_t>(i + 1);
    });
    // Four set groups in one run: params, dop-params, params2 and ratios, each written as a whole
    // record.
    auto c = Run({"set", "params", "InfoTimeEdit=7", "MaxPowerEdit=1235", "LCDCheckListBox16=1",
                  "ContactorControlCheckListBox9=1", "ReinitCheckBox=1",
                  "set", "dop-params", "PeriodComboBox=1 час", "TimeShiftComboBox=автоматически",
                  "SummerDateEdit=29.02", "SummerTimeEdit=3", "WinterShiftEdit=0",
                  "set", "params2", "Max_IEdit=100", "ExternalContactorModeCheckListBox5=1", "LCD2CheckListBox2=1",
                  "set", "ratios", "CurrentRatioEdit=10"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // One result line per record written, in the order given.
    EXPECT_EQ(c.out,
              "result: Параметры записаны\nresult: Дополнительные параметры записаны\n"
              "result: Параметры записаны\nresult: Коэффициентов трансформации записаны\n");
    emu.withMeter([](sim34::MeterModel& m) {
        const auto& s = m.state();
        // Display mask 0x1AC7 as it was; 7 s; 1235 W = 123500 (0x0001E26C) in 0.01 W;
        // 30 s; 60 s; contactor 0x03; flags: reinit, display row 16, contactor row 9; 30 min.
        EXPECT_EQ(AsBytes(s.main),
                  (Bytes{0xC7, 0x1A, 0x07, 0x6C, 0xE2, 0x01, 0x00, 0x1E, 0x3C, 0x00, 0x03, 0x13, 0x1E, 0x00}));
        // No correction; "Автоматически" 3 | period 7 << 5; summer 29.02 3 h = 3 | 29 << 5 | 2 << 10;
        // +1; winter 27.10 3 h as it was = 0x2B63; shift 0.
        EXPECT_EQ(AsBytes(s.additional), (Bytes{0x00, 0xE3, 0xA3, 0x0B, 0x01, 0x63, 0x2B, 0x00}));
        // Rows 0 and 2; 1500000; 100 A = 100000 mA (0x000186A0); 30, 60, 30, 60; 0x5A kept;
        // 30; external row 5; bytes 20-25 kept.
        EXPECT_EQ(AsBytes(s.second),
                  (Bytes{0x05, 0x00, 0x60, 0xE3, 0x16, 0x00, 0xA0, 0x86, 0x01, 0x00, 0x1E, 0x3C, 0x00,
                         0x1E, 0x3C, 0x00, 0x5A, 0x1E, 0x00, 0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
        // Only CurrentRatioEdit is given, so the voltage ratio stays at its factory 1.
        EXPECT_EQ(s.ratioI, 10);
        EXPECT_EQ(s.ratioU, 1);
        // Every set closes the session it opened.
        EXPECT_FALSE(m.sessionOpen());
    });
}

TEST_F(Cli, GetPrintsOneLinePerControlInTheirOrder) {
    // Three commands in one run: get dop-params, get ratios and params.
    auto c = Run({"get", "dop-params", "get", "ratios", "params"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // The emulator's factory record: "По таблице", 30 minutes, 31.03 2 h +1, 27.10 3 h -1.
    EXPECT_EQ(c.out.rfind("SecAutoCorrectTimeEdit=0\nPeriodComboBox=30 минут\nTimeShiftComboBox=По таблице\n"
                          "SummerDateEdit=31.03\nSummerTimeEdit=2\nSummerShiftEdit=1\n"
                          "WinterDateEdit=27.10\nWinterTimeEdit=3\nWinterShiftEdit=-1\n"
                          "CurrentRatioEdit=1\nVoltageRatioEdit=1\nCurrentVoltageRatioChangesCountLabel=Изменений: 1\n"
                          "CurrentVoltageRatioLastDateLabel=Последнее: ",
                          0),
              0u)
        << c.out;
    // The old name of get params prints the same lines.
    EXPECT_NE(c.out.find("\nInfoTimeEdit=5\nMaxPowerEdit=15000\nMaxPowerTimeEdit=30\nLCDCheckListBox0=1\n"),
              std::string::npos);
    // The main record's later fields are printed in the order of the controls.
    EXPECT_NE(c.out.find("\nContactorOnTimeEdit=60\nReinitCheckBox=0\nReinitTimeEdit=30\n"), std::string::npos);

    // Under --json a record's controls become one object, each control a key with its value.
    auto j = Run({"--json", "get", "params2"});
    ASSERT_EQ(Finish(j), 0) << j.err;
    EXPECT_EQ(j.out.rfind("{\"command\":\"get\",\"ok\":true,\"record\":\"params2\",\"LCD2CheckListBox0\":1,"
                          "\"LCD2CheckListBox1\":0,\"LCD2CheckListBox2\":0,\"Max_AminusEdit\":15000,\"Max_IEdit\":60,",
                          0),
              0u)
        << j.out;
}

TEST_F(Cli, ARefusedNameOrValueSendsNothing) {
    // Each case names an unknown control, a value out of range, a missing value, or a wrong get or
    // set form.
    const std::vector<std::vector<std::string>> cases = {
        {"set", "params", "NoSuchEdit=1"},
        {"set", "params", "InfoTimeEdit=11"},                  // 3..10
        {"set", "params", "LCDCheckListBox17=1"},              // rows 0..16
        {"set", "params", "ReinitCheckBox=2"},
        {"set", "dop-params", "PeriodComboBox=45 минут"},
        {"set", "dop-params", "SummerShiftEdit=2"},            // -1..1
        {"set", "params2", "Max_ITimeEdit=256"},               // one byte on the wire
        {"set", "ratios", "VoltageRatioEdit=65536"},           // two bytes on the wire
        {"set", "ratios", "CurrentVoltageRatioChangesCountLabel=5"},  // shown, never set
        {"set", "params"},                                     // nothing to set
        {"set", "params", "InfoTimeEdit"},
        {"get", "params", "InfoTimeEdit=5"},                   // get takes no values here
        {"get", "nothing"},
        {"datetime", "set", "params", "InfoTimeEdit=7", "MaxPowerEdit=0"},  // refused before the first command runs
    };
    // All must stop with exit code 2; the message guards args[2] for cases with two words.
    for (const auto& args : cases) {
        auto c = Run(args);
        EXPECT_EQ(Finish(c), 2) << args[1] << " " << (args.size() > 2 ? args[2] : "") << ": " << c.err;
        EXPECT_FALSE(c.err.empty());
    }
    // Even the last case, which starts with a valid datetime, sends nothing: all arguments are
    // checked first.
    EXPECT_EQ(emu.counters().bytesIn, 0u);
}

TEST_F(Cli, AWriteTheMeterRefusesFailsWithTheBlocksText) {
    // The meter takes no ratio 0; the additional record refuses a date that does not exist.
    auto c = Run({"set", "ratios", "CurrentRatioEdit=0"});
    EXPECT_EQ(Finish(c), 1);
    // The meter's own refusal text follows the record's name.
    EXPECT_EQ(c.err, "Ошибка записи коэффициентов трансформации: Неверные параметры\n");
    auto d = Run({"set", "dop-params", "WinterDateEdit=30.02"});
    EXPECT_EQ(Finish(d), 1);
    // The date check happens before sending, so the record is not written.
    EXPECT_EQ(d.err, "Ошибка записи дополнительных параметров: неверная дата перехода «30.02»\n");
    emu.withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().ratioI, 1);
        // Byte 5 is the low byte of the winter word 0x2B63, which is 3 | 27 << 5 | 10 << 10; it
        // keeps its value because the write was refused.
        EXPECT_EQ(m.state().additional[5], 0x63);
        EXPECT_FALSE(m.sessionOpen());
    });
}

TEST_F(Cli, ServiceRecordsByTheirDialogsControls) {
    // Eight gets in one run; only speed takes a control, the channel number, to pick a channel.
    auto g = Run({"get", "voltage", "get", "contactor-tariffs", "get", "internet", "get", "functions", "get", "pulses",
                  "get", "lora", "get", "speed", "ChannelNumberComboBox=Второй", "get", "calibration"});
    ASSERT_EQ(Finish(g), 0) << g.err;
    // The emulator's factory records: 175 and 265 V, 2000 pulses, the second channel at 9600 bit/s on PLC.
    EXPECT_EQ(g.out.rfind("VoltageMinEdit=175\nVoltageMaxEdit=265\n"
                          "ComboBox1=Включать\nComboBox2=Включать\nComboBox3=Включать\nComboBox4=Включать\n"
                          "APNEdit=internet\nPortEdit=1234\nIPEdit=0.0.0.0\nEnableGPRSCheckBox=0\n"
                          "TimeCorrectionCheckBox=0\n"
                          "total_energy_pulse_thresholdComboBox=2000\nact_onlyCheckBox=0\none_izm_elCheckBox=0\n"
                          "LoraPowerComboBox=100\n"
                          "ChannelNumberComboBox=Второй\nChannelSpeedComboBox=9600\nChannelTypeComboBox=PLC модуль\n"
                          "Channel1CoeffIEdit=",
                          0),
              0u)
        << g.out;
    // The calibration record lists per-channel coefficients, channel 2 among them.
    EXPECT_NE(g.out.find("\nChannel2CoeffVEdit="), std::string::npos);

    // Seven set groups in one run, each record written with only the named controls changed.
    auto s = Run({"set", "voltage", "VoltageMinEdit=180", "VoltageMaxEdit=260", "set", "contactor-tariffs",
                  "ComboBox2=Отключать", "set", "internet", "APNEdit=m2m", "PortEdit=80", "EnableGPRSCheckBox=1",
                  "set", "functions", "TimeCorrectionCheckBox=1", "set", "pulses",
                  "total_energy_pulse_thresholdComboBox=15000", "act_onlyCheckBox=1", "set", "lora",
                  "LoraPowerComboBox=10", "set", "speed", "ChannelNumberComboBox=Третий", "ChannelSpeedComboBox=115200"});
    ASSERT_EQ(Finish(s), 0) << s.err;
    EXPECT_EQ(s.out,
              "result: Структура напряжений записана\n"
              "result: Структура управления контактором по тарифам записана\n"
              "result: Параметры Internet подключения записаны\n"
              "result: Параметры дополнительных функций записаны\n"
              "result: Число поверочных импульсов записано\n"
              "result: Мощность LORA установлена\n"
              "result: Скорость интерфейса записана\n");
    emu.withMeter([](sim34::MeterModel& m) {
        const auto& st = m.state();
        // The whole six-byte voltage record is compared after setting 180 and 260 V.
        EXPECT_EQ(AsBytes(st.voltage), (Bytes{0x50, 0x46, 0x90, 0x65, 0xDE, 0xFE}));
        EXPECT_EQ(AsBytes(st.contactorByTariff), (Bytes{0x00, 0x01, 0x00, 0x00, 0x30, 0x37}));
        // The APN "m2m" and its zero overwrite the start of the factory "internet"; the bytes
        // after stay, leaving "rnet" and its zero.
        EXPECT_EQ(Bytes(st.apn.begin(), st.apn.begin() + 9), (Bytes{'m', '2', 'm', 0, 'r', 'n', 'e', 't', 0}));
        // The port text "80" and its zero overwrite the start of the factory "1234", so '4' and
        // its zero remain after it.
        EXPECT_EQ(Bytes(st.tcp.begin() + 16, st.tcp.begin() + 24), (Bytes{'8', '0', 0, '4', 0, 0, 1, 0}));
        EXPECT_EQ(st.functions[0], 1);
        EXPECT_EQ(Bytes(st.pulses.begin(), st.pulses.begin() + 6), (Bytes{0x00, 0x00, 0xDC, 0x05, 1, 0}));
        EXPECT_EQ(st.loraPower, 3);
        // Channel "Третий" is index 2 of speeds; its type stays as read from that channel.
        EXPECT_EQ(st.speeds[2].code, 8);
        EXPECT_EQ(st.speeds[2].type, 2);  // as read from that channel
        EXPECT_FALSE(m.sessionOpen());
    });

    // Each case must be refused before sending: read-only or shown-only controls, out-of-range
    // values, a too-long APN, and a get with a value.
    const std::vector<std::vector<std::string>> refused = {
        {"set", "internet", "IPEdit=1.2.3.4"},                  // shown, never set
        {"set", "pulses", "one_izm_elCheckBox=1"},              // shown, never set
        {"set", "calibration", "Channel1CoeffIEdit=1"},         // read only
        {"set", "voltage", "VoltageMinEdit=79"},                // 80..275
        {"set", "internet", "APNEdit=" + std::string(30, 'a')},  // 29 characters and the zero
        {"set", "internet", "PortEdit=65536"},
        {"set", "speed", "ChannelSpeedComboBox=300"},
        {"get", "voltage", "VoltageMinEdit=180"},               // only the speed's channel selects
    };
    // Clearing the log first lets rawInput show that none of these sent a byte.
    emu.clearLog();
    for (const auto& args : refused) {
        auto c = Run(args);
        EXPECT_EQ(Finish(c), 2) << args[1] << " " << args[2] << ": " << c.err;
        EXPECT_FALSE(c.err.empty());
    }
    EXPECT_TRUE(emu.rawInput().empty());

    // Failures after the line is open: exit code 1 with the whole reason on standard error.
    struct Failed {
        std::vector<std::string> args;
        const char* err;
    } failed[] = {
        {{"set", "speed", "ChannelSpeedComboBox="}, "Ошибка записи скорости интерфейса: не выбрано значение в поле «Скорость (bps)»\n"},
        {{"--key-a", "5", "set", "lora", "LoraPowerComboBox=50"}, "Ошибка открытия доступа: Ошибка доступа\n"},
    };
    for (const auto& f : failed) {
        auto c = Run(f.args);
        EXPECT_EQ(Finish(c), 1) << c.out;
        EXPECT_EQ(c.err, f.err);
    }
    // Neither failed write changed the meter's stored values.
    emu.withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().loraPower, 3);
        EXPECT_EQ(m.state().speeds[0].code, 3);
    });

    // A port the meter holds above 65535 is printed as it stands and goes
    // back as it came when another field is set; typed, it is refused.
    emu.withMeter([](sim34::MeterModel& m) {
        // Writes "70000" and its terminating zero, six bytes, into the port field at offset 16.
        std::memcpy(m.state().tcp.data() + 16, "70000", 6);
        // The check code over the first 24 bytes is written again, so the altered record stays
        // consistent for the reader.
        meter34::PutCrc16Xmodem(m.state().tcp.data(), 24);
    });
    // get shows the port as stored, then set internet with only the APN writes the record back
    // with that port.
    auto port = Run({"get", "internet", "set", "internet", "APNEdit=other"});
    EXPECT_EQ(Finish(port), 0) << port.err;
    EXPECT_NE(port.out.find("\nPortEdit=70000\n"), std::string::npos) << port.out;
    auto typed = Run({"set", "internet", "PortEdit=70000"});
    // Typed by hand, 70000 is outside the port's range and refused as usage.
    EXPECT_EQ(Finish(typed), 2);
    emu.withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.state().apn.data())), "other");
        // The stored port text is still "70000" after the APN write.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.state().tcp.data() + 16)), "70000");
    });
}

namespace {

// A configuration file as a user may have edited it: Windows-1251, CR LF,
// only some of the keys.
std::string WriteConfigFile(const std::string& dir, const char* name, const std::string& utf8) {
    // The file is written atomically in Windows-1251; a failed write is reported and the path
    // still returned.
    const std::string path = dir + "/" + name;
    std::string error;
    EXPECT_TRUE(common::WriteFileAtomically(path, common::Utf8ToCp1251(utf8), error)) << error;
    return path;
}

// Reads a file and converts it from Windows-1251 to UTF-8, so it compares with the UTF-8 literals
// of the tests.
std::string ReadFile(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    return common::Cp1251ToUtf8(bytes);
}

// A whole configuration file as the window saves it (its period "30
// минут"), with lines changed as a user may have edited them.
std::string WriteWholeConfig(const std::string& dir, const char* name,
                             const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    // A default configuration with period index 6 turned into the window's file text, then back to
    // UTF-8 so edits can use UTF-8 literals.
    manager::core::Configuration c;
    c.Additional.PeriodComboBox = 6;
    std::string text = common::Cp1251ToUtf8(manager::core::ConfigurationText(c));
    // Each edit replaces the first occurrence of its text; a text not found is reported and
    // skipped.
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return WriteConfigFile(dir, name, text);
}

}  // namespace

TEST_F(Cli, ConfigurationWrittenIsReadBackAndVerifiedUntilTheMeterChanges) {
    char dirTemplate[] = "/tmp/qcli-config-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    // MaxPowerEdit=2 is matched with its CR LF so that longer values starting with 2 are not
    // touched.
    const std::string prepared = WriteWholeConfig(
        dir, "prepared.m_cfg",
        {{"InfoTimeEdit=3", "InfoTimeEdit=7"},
         {"MaxPowerEdit=2\r\n", "MaxPowerEdit=2500\r\n"},
         {"LCDCheckListBox16=0", "LCDCheckListBox16=1"},
         {"ReinitCheckBox=0", "ReinitCheckBox=1"},
         {"PeriodComboBox=30 минут", "PeriodComboBox=15 минут"},
         {"TimeShiftComboBox=Нет", "TimeShiftComboBox=автоматически"},
         {"SummerDateEdit=01.01", "SummerDateEdit=29.3"},
         {"SummerTimeEdit=2", "SummerTimeEdit=3"},
         {"[Tarifs]\r\n", "[Holidays]\r\nHolidaysListBox0=01.01\r\nHolidaysListBox1=9.05\r\n[Tarifs]\r\n"},
         {"TarifsData 1 52=1", "TarifsData 1 52=3"},
         {"TarifsData11473=1", "TarifsData11473=4"}});
    // write-config sends the prepared file's values to the meter.
    auto w = Run({"write-config", prepared});
    ASSERT_EQ(Finish(w), 0) << w.err;
    EXPECT_EQ(w.out, "result: Запись параметров выполнена\n");
    EXPECT_TRUE(w.err.empty()) << w.err;
    // The write closes its session afterwards.
    emu.withMeter([](sim34::MeterModel& m) { EXPECT_FALSE(m.sessionOpen()); });

    const std::string read = dir + "/read.m_cfg";
    // read-config saves the meter's values to a new file and prints its path.
    auto r = Run({"read-config", read});
    ASSERT_EQ(Finish(r), 0) << r.err;
    EXPECT_EQ(r.out, "file: " + read + "\nresult: Конфигурация сохранена!\n");
    const std::string text = ReadFile(read);
    // Values come back normalized: "автоматически" becomes "Автоматически", "29.3" becomes "29.03"
    // and "9.05" becomes "09.05", and the neighbouring tariff cells keep 1.
    for (const char* line : {"[Parameters]\r\nInfoTimeEdit=7\r\nMaxPowerEdit=2500\r\nMaxPowerTimeEdit=0\r\n",
                             "\r\nLCDCheckListBox15=0\r\nLCDCheckListBox16=1\r\n", "\r\nReinitCheckBox=1\r\n",
                             "\r\nPeriodComboBox=15 минут\r\nTimeShiftComboBox=Автоматически\r\nSummerDateEdit=29.03\r\n"
                             "SummerTimeEdit=3\r\n",
                             "[Holidays]\r\nHolidaysListBox0=01.01\r\nHolidaysListBox1=09.05\r\n[Tarifs]\r\n",
                             "\r\nTarifsData 1 51=1\r\nTarifsData 1 52=3\r\nTarifsData 1 53=1\r\n",
                             "\r\nTarifsData11472=1\r\nTarifsData11473=4\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // The file read back goes into the meter and comes back the same, byte for byte.
    auto w2 = Run({"write-config", read, "read-config", dir + "/again.m_cfg"});
    ASSERT_EQ(Finish(w2), 0) << w2.err;
    // Writing the read file and reading again gives identical text.
    EXPECT_EQ(ReadFile(dir + "/again.m_cfg"), text);

    // Both the edited file and the read file match the meter.
    auto same = Run({"verify-config", prepared, "verify-config", read});
    EXPECT_EQ(Finish(same), 0) << same.err;
    EXPECT_EQ(same.out, "result: Конфигурация совпадает с данными счетчика\n"
                        "result: Конфигурация совпадает с данными счетчика\n");

    auto set = Run({"set", "params", "InfoTimeEdit=9"});
    ASSERT_EQ(Finish(set), 0) << set.err;
    auto differs = Run({"verify-config", read});
    // A difference is exit code 3, not a failure: one line per differing key with the file's and
    // the meter's values.
    EXPECT_EQ(Finish(differs), 3) << differs.err;
    EXPECT_EQ(differs.out, "InfoTimeEdit: файл 7, счетчик 9\n");
    EXPECT_TRUE(differs.err.empty()) << differs.err;
    // Under --json the differences come as [key, file, meter] arrays, still with exit code 3.
    auto json = Run({"--json", "verify-config", read});
    EXPECT_EQ(Finish(json), 3);
    EXPECT_EQ(json.out, "{\"command\":\"verify-config\",\"ok\":true,\"differences\":[[\"InfoTimeEdit\",\"7\",\"9\"]]}\n");

    // A meter that does not answer is a failure, not a difference.
    emu.setSilence(20);
    // One try, 300 ms timeout: the silent meter gives exit code 1 and the read error, not a
    // difference.
    auto silent = Run({"--tries", "1", "--timeout", "300", "verify-config", read});
    EXPECT_EQ(Finish(silent), 1);
    EXPECT_EQ(silent.err, "Ошибка чтения параметров: Устройство не ответило на запрос\n");
    // Removes the temporary directory with every file written into it.
    std::filesystem::remove_all(dir);
}

TEST_F(Cli, ValuesBeyondTheControlsLimitsGoBackAsTheMeterHoldsThem) {
    // Main record: display mask 0x8001, InfoTimeEdit 11, 1234.56 W, 255 s,
    // contactor 301 s, contactor mask 0xFF (bit 6 unused), flags 0xE0 (bits
    // 5-7 unused), restart 5 min.
    const std::array<std::uint8_t, 14> main = {0x01, 0x80, 0x0B, 0x40, 0xE2, 0x01, 0x00,
                                               0xFF, 0x2D, 0x01, 0xFF, 0xE0, 0x05, 0x00};
    // Additional record: correction -128, mode bits 2 with period 30 min,
    // summer a zero word, shift 5, winter 31.12 23 h, shift -128.
    const std::array<std::uint8_t, 8> additional = {0x80, 0xC2, 0x00, 0x00, 0x05, 0xF7, 0x33, 0x80};
    // Both records are put straight into the emulator, bypassing the controls' limits.
    emu.withMeter([&](sim34::MeterModel& m) {
        m.state().main = main;
        m.state().additional = additional;
    });
    auto get = Run({"get", "params", "get", "dop-params"});
    ASSERT_EQ(Finish(get), 0) << get.err;
    // 0x0001E240 is 123456 hundredths of a watt, 1234.56 W, printed rounded as 1235.
    for (const char* line : {"InfoTimeEdit=11\n", "MaxPowerEdit=1235\n", "MaxPowerTimeEdit=255\n",
                             "ContactorOnTimeEdit=301\n", "ReinitTimeEdit=5\n", "SecAutoCorrectTimeEdit=-128\n",
                             "SummerDateEdit=00.00\nSummerTimeEdit=0\nSummerShiftEdit=5\n",
                             "WinterDateEdit=31.12\nWinterTimeEdit=23\nWinterShiftEdit=-128\n"})
        EXPECT_NE(get.out.find(line), std::string::npos) << line << get.out;

    // One field set: every other byte goes back as it was.
    auto set = Run({"set", "params", "ReinitCheckBox=1", "set", "dop-params", "WinterShiftEdit=1"});
    ASSERT_EQ(Finish(set), 0) << set.err;
    emu.withMeter([&](sim34::MeterModel& m) {
        auto expectedMain = main;
        // ReinitCheckBox=1 sets bit 0 of the flags byte: 0xE0 becomes 0xE1.
        expectedMain[11] = 0xE1;
        EXPECT_EQ(m.state().main, expectedMain);
        auto expectedAdditional = additional;
        // WinterShiftEdit=1 puts 0x01 in the shift byte that held 0x80, which is -128.
        expectedAdditional[7] = 0x01;
        EXPECT_EQ(m.state().additional, expectedAdditional);
    });
    // A value typed is held to the control's limits.
    auto typed = Run({"set", "params", "InfoTimeEdit=11"});
    EXPECT_EQ(Finish(typed), 2) << typed.err;

    // A configuration file with InfoTimeEdit=11 and no summer change date
    // goes into the meter as it stands and is verified against it.
    char dirTemplate[] = "/tmp/qcli-beyond-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    // A file with InfoTimeEdit=11, a zero summer date and winter hour 23.
    const std::string file = WriteWholeConfig(dir, "beyond.m_cfg",
                                              {{"InfoTimeEdit=3", "InfoTimeEdit=11"},
                                               {"SummerDateEdit=01.01", "SummerDateEdit=00.00"},
                                               {"WinterTimeEdit=2", "WinterTimeEdit=23"}});
    // Written and then verified in one run; exit code 0 means the meter matched the file.
    auto w = Run({"write-config", file, "verify-config", file});
    ASSERT_EQ(Finish(w), 0) << w.out << w.err;
    emu.withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().main[2], 11);
        // 2 W; summer zero word; winter 1.01 23 h = 23 | 1 << 5 | 1 << 10 = 0x0437.
        EXPECT_EQ(m.state().main[3], 0xC8);
        // The summer change word is zero in both bytes.
        EXPECT_EQ(m.state().additional[2], 0x00);
        EXPECT_EQ(m.state().additional[3], 0x00);
        EXPECT_EQ(m.state().additional[5], 0x37);
        EXPECT_EQ(m.state().additional[6], 0x04);
    });
    std::filesystem::remove_all(dir);
}

TEST_F(Cli, AFileWithFindingsIsRefusedBeforeTheLineIsOpened) {
    char dirTemplate[] = "/tmp/qcli-refused-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    std::string whole;
    {
        std::string error;
        // Reads the whole file as written, still in Windows-1251, to cut and re-encode it below.
        ASSERT_TRUE(common::ReadWholeFile(WriteWholeConfig(dir, "whole.m_cfg"), whole, error)) << error;
    }
    // Four hundred pseudo-random bytes from a fixed seed, so the "not a text file" case is the
    // same each run.
    std::string random(400, '\0');
    std::uint32_t x = 7;
    // A linear congruential step keeps the top byte of each 32-bit state.
    for (char& ch : random) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    // The file cut before the first line of tariff month 6, so every key from there on is missing.
    const std::string cut = whole.substr(0, whole.find("TarifsData 6 00=1\r\n"));
    // Writes bytes as they are, without the Windows-1251 conversion of WriteConfigFile.
    auto raw = [&dir](const char* name, const std::string& bytes) {
        std::string error;
        EXPECT_TRUE(common::WriteFileAtomically(dir + "/" + name, bytes, error)) << error;
        return dir + "/" + name;
    };
    // Each file with the whole standard error expected; only that many leading characters are
    // compared.
    struct Case {
        std::string file;
        std::string err;  // standard error, whole
    } cases[] = {
        {WriteConfigFile(dir, "empty.m_cfg", ""),
         "Файл не принят: 1 замечание\n"
         "не файл конфигурации: нет разделов [Parameters], [DopParameters], [Holidays], [Tarifs]\n"},
        {WriteConfigFile(dir, "note.m_cfg", "Купить молоко\r\n"),
         "Файл не принят: 1 замечание\n"
         "не файл конфигурации: нет разделов [Parameters], [DopParameters], [Holidays], [Tarifs]\n"},
        {raw("random.m_cfg", random), "Файл не принят: 1 замечание\nне текстовый файл\n"},
        {raw("cut.m_cfg", cut),
         "Файл не принят: 1152 замечания\nTarifsData 6 00: нет в файле\n"},
        {raw("bom.m_cfg", "\xEF\xBB\xBF" + common::Cp1251ToUtf8(whole)),
         "Файл не принят: 1 замечание\n"
         "текст в кодировке UTF-8 с меткой BOM прочитан как UTF-8 (программа пишет Windows-1251)\n"},
        {WriteWholeConfig(dir, "bad.m_cfg",
                          {{"MaxPowerEdit=2\r\n", "MaxPowerEdit=abc\r\n"}, {"SummerDateEdit=01.01", "SummerDateEdit=31.02"},
                           {"WinterTimeEdit=2", "WinterTimeEdit=25"}, {"TarifsData 0 00=1", "TarifsData 0 00=5"}}),
         "Файл не принят: 4 замечания\nMaxPowerEdit=abc: не целое число\nSummerDateEdit=31.02: не день и месяц (дд.мм)\n"
         "WinterTimeEdit=25: вне пределов поля счетчика 0..23\nTarifsData 0 00=5: вне пределов поля счетчика 1..4\n"},
        {dir + "/missing.m_cfg",
         "Файл не принят: 1 замечание\nфайл не прочитан: " + dir + "/missing.m_cfg: нет такого файла или устройства\n"},
    };
    for (const Case& k : cases) {
        // Each refused file is checked by all three commands that take a configuration file.
        for (const char* command : {"write-config", "verify-config", "protocol"}) {
            auto c = Run({"--tries", "1", command, k.file});
            EXPECT_EQ(Finish(c), 2) << command << " " << k.file << ": " << c.err;
            // Keeps only as many leading characters of standard error as the expectation holds;
            // with 1152 findings only the first is listed.
            const std::string err = c.err.size() > k.err.size() ? c.err.substr(0, k.err.size()) : c.err;
            EXPECT_EQ(err, k.err) << command;
            // A refused file prints nothing to standard output.
            EXPECT_TRUE(c.out.empty()) << c.out;
        }
    }
    // A file saved while no period was chosen is checked against a meter
    // but cannot go into one.
    const std::string noPeriod = WriteWholeConfig(dir, "no-period.m_cfg", {{"PeriodComboBox=30 минут", "PeriodComboBox="}});
    // The missing period is a finding for write-config only, per the comment above.
    auto n = Run({"write-config", noPeriod});
    EXPECT_EQ(Finish(n), 2);
    EXPECT_EQ(n.err, "Файл не принят: 1 замечание\nPeriodComboBox=: не выбран период интеграции\n");
    // The same as JSON: the findings as an array.
    auto json = Run({"--json", "write-config", WriteWholeConfig(dir, "abc.m_cfg", {{"InfoTimeEdit=3", "InfoTimeEdit=abc"}}),
                     "--json"});
    EXPECT_EQ(Finish(json), 2);
    EXPECT_EQ(json.out, "{\"command\":\"write-config\",\"ok\":false,\"error\":\"Файл не принят: 1 замечание\","
                        "\"findings\":[{\"key\":\"InfoTimeEdit\",\"value\":\"abc\",\"reason\":\"не целое число\"}]}\n");
    EXPECT_EQ(emu.counters().bytesIn, 0u);  // nothing was sent
    // The meter's InfoTimeEdit is still the factory 5, so nothing from any file was written.
    emu.withMeter([](sim34::MeterModel& m) { EXPECT_EQ(m.state().main[2], 5); });
    std::filesystem::remove_all(dir);
}

TEST_F(Cli, AFailedReadLeavesTheFileAndOutputsThatCannotBeReplacedAreRefusedFirst) {
    char dirTemplate[] = "/tmp/qcli-outputs-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    const std::string kept = "an engineer's file, kept byte for byte\r\n";
    // Writes the marker text to a file so each case can check it survived.
    auto keep = [&](const char* name) {
        std::string error;
        EXPECT_TRUE(common::WriteFileAtomically(dir + "/" + name, kept, error)) << error;
        return dir + "/" + name;
    };
    // Errors are ignored; a missing file yields an empty string.
    auto bytesOf = [](const std::string& path) {
        std::string bytes, error;
        common::ReadWholeFile(path, bytes, error);
        return bytes;
    };
    // Reads that fail: the clock and state answer, one energy is refused; a
    // silent meter for the configuration.
    emu.forceResult(0x0C, 0x09);
    const std::string report = keep("report.html");
    auto r = Run({"--tries", "1", "report", report});
    EXPECT_EQ(Finish(r), 1);
    EXPECT_NE(r.err.find("Ошибка: не прочитано показаний: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("!!! ОШИБКА: GetEnergy Тариф №1"), std::string::npos) << r.err;
    // A failed report leaves the earlier file byte for byte.
    EXPECT_EQ(bytesOf(report), kept);
    // The forced energy result is cleared before the configuration case, which uses silence
    // instead.
    emu.clearForcedResults();
    emu.setSilence(50);
    const std::string config = keep("meter.m_cfg");
    auto c = Run({"--tries", "1", "--timeout", "300", "read-config", config});
    EXPECT_EQ(Finish(c), 1);
    // A failed read-config leaves the earlier file unchanged too.
    EXPECT_EQ(bytesOf(config), kept);
    emu.setSilence(0);
    // Bytes sent so far, so the cases below can show they added none.
    const auto sentBefore = emu.counters().bytesIn;

    // Outputs that cannot be replaced: refused before anything is sent, left as they were.
    const std::string fifo = dir + "/fifo", readOnly = keep("readonly.m_cfg");
    // A named pipe is not a regular file and must be refused as an output.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"read-config", fifo}, "Файл не будет записан: " + fifo + ": не обычный файл\n"},
        {{"report", fifo}, "Файл не будет записан: " + fifo + ": не обычный файл\n"},
        {{"read-config", readOnly}, "Файл не будет записан: " + readOnly + ": файл только для чтения\n"},
        {{"report", dir + "/none/r.html"}, "Файл не будет записан: " + dir + "/none/r.html: нет папки " + dir + "/none\n"},
    };
    // Each unwritable output ends with exit code 2 and the whole reason, before any exchange.
    for (const auto& k : cases) {
        auto o = Run(k.args);
        EXPECT_EQ(Finish(o), 2) << k.args.back();
        EXPECT_EQ(o.err, k.err);
    }
    EXPECT_EQ(emu.counters().bytesIn, sentBefore);
    struct stat st {};
    // The pipe is still a pipe: it was not replaced by a regular file.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(bytesOf(readOnly), kept);

    // "-" is standard output: the page there, the command's own lines on standard error.
    auto out = Run({"report", "-"});
    ASSERT_EQ(Finish(out), 0) << out.err;
    EXPECT_EQ(out.out.rfind("<meta charset=\"windows-1251\">\r\n<center>\r\n", 0), 0u) << out.out;
    EXPECT_NE(out.err.find("result: Выполнено!\nfile: -\n"), std::string::npos) << out.err;
    std::filesystem::remove_all(dir);
}

namespace {

// The energy of tariffs 0..3 as quorvane-cli reads them now, in kW*h with
// leading zeros as the protocol writes them when "Нули" is ticked.
std::vector<std::string> EnergyTexts(Cli& cli) {
    // Today's date as yyyy-MM-dd, the first ten characters of the ISO text.
    const std::string today = common::DateTime::now().toIsoString().substr(0, 10);
    std::vector<std::string> args;
    // Four energy commands, tariffs 0 to 3, all with today's date and argument 0.
    for (const char* t : {"0", "1", "2", "3"}) args.insert(args.end(), {"energy", "0", t, today, "0"});
    auto c = cli.Run(args);
    EXPECT_EQ(Cli::Finish(c), 0) << c.err;
    std::vector<std::string> out;
    // Each "value_wh: " is ten characters; the number after it is parsed up to the line end and
    // formatted as the protocol prints it.
    for (std::size_t p = 0; (p = c.out.find("value_wh: ", p)) != std::string::npos; p += 10)
        out.push_back(manager::core::ProtocolEnergyText(std::stoull(c.out.substr(p + 10)), true,
                                                        common::FormatSettings::Russian()));
    // Four texts, one per tariff, are expected.
    EXPECT_EQ(out.size(), 4u) << c.out;
    return out;
}

}  // namespace

TEST_F(Cli, ProtocolFromTheConfigurationTheSettingsAndTheMeter) {
    char dirTemplate[] = "/tmp/qcli-protocol-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    // Summer (April to September) differs in its first half hour of working days.
    std::vector<std::pair<std::string, std::string>> edits = {{"MaxPowerEdit=2\r\n", "MaxPowerEdit=15000\r\n"},
                                                              {"LCDCheckListBox15=0", "LCDCheckListBox15=1"}};
    // Configuration months 3 to 8, six months, get tariff 2 in cell 03 instead of 1.
    for (int m = 3; m <= 8; ++m)
        edits.emplace_back("TarifsData " + std::to_string(m) + " 03=1", "TarifsData " + std::to_string(m) + " 03=2");
    const std::string cfg = WriteWholeConfig(dir, "shop.m_cfg", edits);
    // A settings file with the subscriber's name and meter type; other settings are left to the
    // window's defaults.
    const std::string ini = WriteConfigFile(dir, "Quorvane_v3_4.INI",
                                            "[Connection]\r\nType=0\r\n[Parametrization]\r\n"
                                            "Abonent_FIOEdit=Сидорова Анна Андреевна\r\nMeter_typeEdit=Трёхфазный\r\n");
    // A folder with a Cyrillic name, to be made by the protocol command.
    const std::string out = dir + "/Протоколы";
    // Energies are read before and after because the protocol reads them live between those two
    // reads.
    const auto before = EnergyTexts(*this);
    auto c = Run({"write-config", cfg, "protocol", cfg, "--settings", ini, "--out-dir", out});
    ASSERT_EQ(Finish(c), 0) << c.err;
    const auto after = EnergyTexts(*this);
    const std::string today = common::FormatSettings::Russian().Format(common::DateTime::now(), "dd_MM_yyyy");
    // The document name is the date as day_month_year and the meter number 12345.
    const std::string path = out + "/" + today + "_12345.docx";
    // The protocol's output is the path alone.
    EXPECT_EQ(c.out, "result: Запись параметров выполнена\n" + path + "\n");
    EXPECT_TRUE(c.err.empty()) << c.err;

    std::string bytes, error, text;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    // Extracts the text of the .docx so the checks below can search it.
    ASSERT_TRUE(testdocx::ReadDocumentText(bytes, text, error)) << error;
    // The settings' texts, the window's defaults for those the file lacks,
    // the configuration's values and seasons, the meter's energies.
    for (const char* expected : {"Сидорова Анна Андреевна", "Трёхфазный", "Составитель", "15000", "30 минут",
                                 "Октябрь", "Март", "Апрель", "Сентябрь", "00:30", "12345"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Either reading matches, since energy may change while the protocol runs.
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(text.find(before[t]) != std::string::npos || text.find(after[t]) != std::string::npos)
            << before[t] << " / " << after[t];
    std::string folded = text;
    // Lowers ASCII letters only; bytes of Cyrillic UTF-8 pass std::tolower unchanged in the
    // default locale.
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::string name : manager::core::ProtocolNames()) {
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // No name from ProtocolNames may remain in the document in any ASCII letter case.
        EXPECT_EQ(folded.find(name), std::string::npos) << name;
    }

    // The same meter again the same day: the document is replaced; JSON
    // names the result and the file.
    auto json = Run({"--json", "protocol", cfg, "--out-dir=" + out});
    ASSERT_EQ(Finish(json), 0) << json.err;
    EXPECT_EQ(json.out, "{\"command\":\"protocol\",\"ok\":true,\"result\":\"Протокол сформирован\",\"file\":\"" + path +
                            "\"}\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out)) ++files;
    // One file in the folder shows the second run replaced the document rather than adding
    // another.
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(dir);
}

TEST_F(Cli, ProtocolFailuresAndWrongUsage) {
    char dirTemplate[] = "/tmp/qcli-protocol-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const std::string dir = dirTemplate;
    const std::string cfg = WriteWholeConfig(dir, "c.m_cfg", {{"InfoTimeEdit=3", "InfoTimeEdit=5"}});
    // A file with a .docx name whose content is plain text, not a zip archive.
    const std::string notADocument = WriteConfigFile(dir, "template.docx", "не архив");
    const std::string out = dir + "/out";
    // Each case gives the arguments and the beginning of standard error.
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the beginning of standard error
    } usage[] = {
        {{"protocol"}, "quorvane-cli: protocol needs 1 argument(s)"},
        {{"protocol", dir + "/none.m_cfg"}, "Файл не принят: 1 замечание\nфайл не прочитан: "},
        {{"protocol", cfg, "--settings", dir + "/none.INI"}, "quorvane-cli: --settings: no file "},
        {{"protocol", cfg, "--out-dir"}, "quorvane-cli: --out-dir needs a value"},
        // What the document needs after the exchange is there before it, or nothing is sent.
        {{"protocol", cfg, "--template", dir + "/нет.docx", "--out-dir", out},
         "Ошибка формирования протокола: шаблон не найден: " + dir + "/нет.docx\n"},
        {{"protocol", cfg, "--template", notADocument, "--out-dir", out},
         "Ошибка формирования протокола: не является документом docx (zip): "},
        {{"protocol", cfg, "--out-dir", cfg + "/out"}, "Ошибка формирования протокола: не удалось создать папку " + cfg + "/out"},
    };
    // All end with exit code 2, a reason prefix on standard error and nothing on standard output.
    for (const auto& u : usage) {
        auto c = Run(u.args);
        EXPECT_EQ(Finish(c), 2) << u.args.back();
        EXPECT_EQ(c.err.rfind(u.err, 0), 0u) << c.err;
        EXPECT_TRUE(c.out.empty()) << c.out;
    }
    // Template and folder problems are found before sending, as the zero bytes in show.
    EXPECT_EQ(emu.counters().bytesIn, 0u);  // refused before the line was opened

    // A meter that refuses its energies: the window's text, exit code 1, no
    // document (the folder was made by the check before the exchange).
    emu.forceResult(0x0C, 0x09);
    auto refused = Run({"protocol", cfg, "--out-dir", out});
    EXPECT_EQ(Finish(refused), 1);
    EXPECT_EQ(refused.err, "Ошибка чтения текущих энергий\n");
    // The folder exists but stays empty after the refused energies.
    EXPECT_TRUE(std::filesystem::is_empty(out));
    std::filesystem::remove_all(dir);
}

TEST_F(Cli, ARecordedRunReplaysAndAChangedRequestStopsTheReplay) {
    // Keys and password nobody would guess; the session must not hold them in any form.
    emu.setKeys(0x5A17C3E9, 0x3C2D4B1F);
    emu.setPassword(1, 0x6E1F2A3B);
    // The decimal arguments are the same values: 1511506921 is 0x5A17C3E9, 1009601311 is
    // 0x3C2D4B1F, 1847536187 is 0x6E1F2A3B.
    const std::vector<std::string> access = {"--key-a", "1511506921", "--key-b", "1009601311", "--password", "1847536187"};
    // set-keys writes 324508639 and 610839776, that is 0x13579BDF and 0x2468ACE0.
    const std::vector<std::string> commands = {"datetime", "get", "params", "set-datetime", "set-keys", "324508639", "610839776"};
    // The process id in the name keeps parallel runs from sharing a session file.
    const std::string session = (std::filesystem::path(::testing::TempDir()) / ("site-" + std::to_string(::getpid()) + ".jsonl")).string();
    std::vector<std::string> args = access;
    args.insert(args.end(), {"--record", session});
    args.insert(args.end(), commands.begin(), commands.end());
    auto recorded = Run(args);
    ASSERT_EQ(Finish(recorded), 0) << recorded.err;
    std::string text, error;
    ASSERT_TRUE(common::ReadWholeFile(session, text, error)) << error;
    // Each of the five values as four bytes, low byte first, must appear nowhere in the session
    // file.
    for (const char* secret : {"E9 C3 17 5A", "1F 4B 2D 3C", "3B 2A 1F 6E", "DF 9B 57 13", "E0 AC 68 24"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    // The clock is set to now, different in every run: the line that shows it is left out.
    const auto withoutClock = [](const std::string& out) {
        // Removes the line with the set time that comes just before the set result, since the
        // clock is set from the current time.
        return std::regex_replace(out, std::regex("datetime: [^\n]*\nresult: Время установлено"), "result: Время установлено");
    };

    // Replayed with the same key A (another key B and password do): the same output and exit code.
    {
        // The replaying simulator prints its pseudo-terminal path as its first line; ReadLine
        // waits up to 20 s for it.
        Child sim({METER34_SIM, "--replay", session, "--pty"});
        const std::string pty = sim.ReadLine(20000);
        ASSERT_FALSE(pty.empty()) << sim.err;
        std::vector<std::string> again = {QUORVANE_CLI, "--serial", pty, "--timeout", "800", "--meter", "12345",
                                          "--key-a", "1511506921", "--key-b", "7", "--password", "9"};
        again.insert(again.end(), commands.begin(), commands.end());
        Child cli(again);
        EXPECT_EQ(Finish(cli), 0) << cli.err;
        // Apart from the set-time line, output matches the recorded run's.
        EXPECT_EQ(withoutClock(cli.out), withoutClock(recorded.out));
        // StopReplay returning 0 means the replay ended with no mismatch.
        EXPECT_EQ(sim.StopReplay(), 0) << sim.err;
    }
    // The state where the recording reads the parameters: the replay stops at that entry.
    {
        Child sim({METER34_SIM, "--replay", session, "--pty"});
        const std::string pty = sim.ReadLine(20000);
        ASSERT_FALSE(pty.empty()) << sim.err;
        // Same start as the recording, then state where the recording had get params.
        Child cli({QUORVANE_CLI, "--serial", pty, "--timeout", "800", "--meter", "12345", "datetime", "state"});
        // The client fails once the replay stops answering.
        EXPECT_EQ(Finish(cli), 1) << cli.out;
        // Exit code 3 from the simulator marks a request that differs from the recorded one.
        EXPECT_EQ(sim.Wait(10000), 3) << sim.err;
        EXPECT_NE(sim.err.find("differs from entry 3 (line 4) of " + session +
                               ": byte 10 of the meter frame (unstuffed): recorded 06, received 09"),
                  std::string::npos)
            << sim.err;
    }
    std::filesystem::remove(session);
}

namespace {

// Every month of the emulated meter at tariff 2 in every cell.
void BaseSchedule(sim34::Emulator& emu) {
    // Fills the 48 slot bytes of each month with the base slot byte and writes the check code
    // after them.
    emu.withMeter([](sim34::MeterModel& m) {
        for (auto& month : m.state().tariffs) {
            std::fill(month.begin(), month.begin() + 48, testsupport::kBaseSlotByte);
            meter34::PutCrc16Xmodem(month.data(), 48);
        }
    });
}

// Joins with the separator between parts only: {"1", "2"} with "," gives "1,2"; an empty vector
// gives "".
std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

}  // namespace

TEST_F(Cli, SetTariffsWritesTheSlotsTheZoneEditorFormsAndGetListsThemAgain) {
    // For each prepared zone set the schedule is reset, written and read back.
    for (const testsupport::TariffZoneSet& set : testsupport::TariffZoneSets()) {
        BaseSchedule(emu);
        std::vector<std::string> months;
        for (int m : set.months) months.push_back(std::to_string(m));
        // Twelve months are passed as "all"; fewer as their numbers, e.g. "3,4,5".
        std::vector<std::string> args = {"set", "tariffs", set.months.size() == 12 ? "all" : Joined(months, ","),
                                         Joined(set.dayTypes, ",")};
        // Zones as the tab lists them, and as typed by hand: a Cyrillic "Т", no blanks.
        for (std::size_t i = 0; i < set.zones.size(); ++i) {
            const testsupport::Zone& z = set.zones[i];
            // Even zones use the Cyrillic "Т" with no blanks, odd ones the Latin "T" with " - ",
            // so both typed forms are parsed.
            args.push_back((i % 2 ? "T" : "Т") + std::to_string(z.tariff) + " " + testsupport::ZoneTime(z.start) +
                           (i % 2 ? " - " : "-") + testsupport::ZoneTime(z.end));
        }
        const std::string first = std::to_string(set.months.front());
        args.insert(args.end(), {"get", "tariffs", first});
        auto c = Run(args);
        ASSERT_EQ(Finish(c), 0) << set.name << "\n" << c.err;
        std::string listed;
        // The read-back zones are printed for the first day type of the set.
        for (const std::string& zone : set.listed) listed += set.dayTypes.front() + ": " + zone + "\n";
        // The output starts with the write's result, then the first ticked month.
        EXPECT_EQ(c.out.rfind("result: Тарифное расписание записано\nmonth: " + first + "\n", 0), 0u) << c.out;
        EXPECT_NE(c.out.find(listed), std::string::npos) << set.name << "\n" << c.out;

        const auto expected = testsupport::ExpectedSlots(set);
        emu.withMeter([&](sim34::MeterModel& m) {
            for (int month = 1; month <= 12; ++month) {
                const auto& record = m.state().tariffs[static_cast<std::size_t>(month - 1)];
                // Months not in the set keep the base slot byte in every slot.
                const bool ticked = std::find(set.months.begin(), set.months.end(), month) != set.months.end();
                for (int k = 0; k < 48; ++k)
                    ASSERT_EQ(record[static_cast<std::size_t>(k)],
                              ticked ? expected[static_cast<std::size_t>(k)] : testsupport::kBaseSlotByte)
                        << set.name << ": month " << month << ", slot " << k;
                std::uint8_t check[2];
                // Recomputes the check code over the 48 slots and compares it with bytes 48 and
                // 49, low byte first.
                meter34::PutU16LE(check, meter34::Crc16Xmodem(record.data(), 48));
                EXPECT_EQ(record[48], check[0]) << set.name;
                EXPECT_EQ(record[49], check[1]) << set.name;
            }
        });
    }
    // With --json an object per month, the lists as arrays.
    BaseSchedule(emu);
    // A month is accepted by name as well as by number.
    auto j = Run({"--json", "get", "tariffs", "Январь,2"});
    ASSERT_EQ(Finish(j), 0) << j.err;
    // The base schedule shows one zone per day type, tariff 2 from 00:00 to 00:00.
    const std::string month = "\"Рабочий\":[\"T2 00:00 - 00:00\"],\"Субботний\":[\"T2 00:00 - 00:00\"],"
                              "\"Воскресный\":[\"T2 00:00 - 00:00\"],\"Праздничный\":[\"T2 00:00 - 00:00\"]}\n";
    EXPECT_EQ(j.out, "{\"command\":\"get\",\"ok\":true,\"record\":\"tariffs\",\"month\":1," + month +
                         "{\"command\":\"get\",\"ok\":true,\"record\":\"tariffs\",\"month\":2," + month);
}

TEST_F(Cli, SetHolidaysWritesTheListSortedOnceEach) {
    // 1.1 and 01.01 are the same day; the list is sorted by month then day.
    auto c = Run({"set", "holidays", "09.05", "1.1", "29.02", "01.01", "get", "holidays"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // The repeat is written once and noted on standard error, without failing the run.
    EXPECT_EQ(c.err, "set holidays: 01.01 given more than once, written once\n");
    const std::string list = "holiday: 01.01\nholiday: 29.02\nholiday: 09.05\n";
    EXPECT_EQ(c.out, list + "result: Праздники записаны\n" + list);
    // Day | month << 5, little-endian, then the check of those two bytes.
    const std::vector<std::array<std::uint8_t, 2>> words = {{0x21, 0x00}, {0x5D, 0x00}, {0xA9, 0x00}};
    emu.withMeter([&](sim34::MeterModel& m) {
        // All thirty slots are checked, the ones past the list must be zero.
        for (std::size_t slot = 0; slot < 30; ++slot) {
            const auto& r = m.state().holidays[slot];
            // Worked by the formula: 1 | 1 << 5 = 0x21, 29 | 2 << 5 = 0x5D, 9 | 5 << 5 = 0xA9.
            const std::array<std::uint8_t, 2> word = slot < words.size() ? words[slot] : std::array<std::uint8_t, 2>{0, 0};
            EXPECT_EQ(r[0], word[0]) << slot;
            EXPECT_EQ(r[1], word[1]) << slot;
            std::uint8_t check[2];
            meter34::PutU16LE(check, meter34::Crc16Xmodem(r.data(), 2));
            EXPECT_EQ(r[2], check[0]) << slot;
            EXPECT_EQ(r[3], check[1]) << slot;
        }
    });
    auto j = Run({"--json", "get", "holidays"});
    ASSERT_EQ(Finish(j), 0) << j.err;
    EXPECT_EQ(j.out, "{\"command\":\"get\",\"ok\":true,\"record\":\"holidays\",\"holiday\":[\"01.01\",\"29.02\",\"09.05\"]}\n");
    // No dates: every slot emptied.
    auto none = Run({"set", "holidays", "get", "holidays"});
    ASSERT_EQ(Finish(none), 0) << none.err;
    EXPECT_EQ(none.out, "result: Праздники записаны\n");
    emu.withMeter([](sim34::MeterModel& m) { EXPECT_EQ(m.state().holidays[0][0], 0); });
}

TEST_F(Cli, TariffAndHolidayWordsAreCheckedBeforeThePortOpens) {
    // Thirty-one distinct dates, one more than the thirty slots.
    std::vector<std::string> thirtyOne = {"set", "holidays"};
    for (int d = 1; d <= 31; ++d) thirtyOne.push_back(std::to_string(d) + ".01");
    // Thirty-one dates again, the last replaced by a second 1.01, so thirty distinct days.
    std::vector<std::string> thirtyWithARepeat(thirtyOne.begin(), thirtyOne.end() - 1);
    thirtyWithARepeat.push_back("1.01");
    const std::vector<std::vector<std::string>> cases = {
        thirtyOne,
        {"set", "holidays", "30.02"},
        {"set", "holidays", "01.13"},
        {"set", "holidays", "1 мая"},
        {"get", "holidays", "01.01"},
        {"get", "tariffs", "0"},
        {"get", "tariffs", "13"},
        {"get", "tariffs", "Мартобрь"},
        {"set", "tariffs", "1"},
        {"set", "tariffs", "1", "Рабочий"},  // no zone: the editor's "Не указаны временные зоны"
        {"set", "tariffs", "13", "Рабочий", "T1 00:00-00:00"},
        {"set", "tariffs", "1", "Будний", "T1 00:00-00:00"},
        {"set", "tariffs", "1", "Рабочий", "T5 00:00-01:00"},
        {"set", "tariffs", "1", "Рабочий", "T1 24:00-01:00"},
        {"set", "tariffs", "1", "Рабочий", "23:00=07:00=2"},
        {"get", "calendar"},
        {"set", "params"},
    };
    for (const auto& args : cases) {
        auto c = Run(args);
        EXPECT_EQ(Finish(c), 2) << Joined(args, " ") << "\n" << c.err;
        // Each refusal points the user to --help.
        EXPECT_NE(c.err.find("(see quorvane-cli --help)"), std::string::npos) << c.err;
        EXPECT_TRUE(c.out.empty()) << c.out;
    }
    EXPECT_EQ(emu.counters().bytesIn, 0u);
    // Thirty days, one of them twice, are thirty.
    auto c = Run(thirtyWithARepeat);
    EXPECT_EQ(Finish(c), 0) << c.err;
    // The repeat is noted and the run succeeds with thirty distinct days.
    EXPECT_EQ(c.err, "set holidays: 01.01 given more than once, written once\n");
}

TEST_F(Cli, ExportConfigMakesTheSheetOfAFileWithoutALineOrOfTheMeter) {
    char dir[] = "/tmp/qcli-export-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string d = dir, config = d + "/shop.m_cfg", sheet = d + "/shop.html";
    manager::core::Configuration c;
    // A value and a holiday that the sheet must show.
    c.Main.MaxPowerEdit = 4321;
    c.Holidays = {"09.05"};
    std::string error;
    ASSERT_TRUE(manager::core::SaveConfigurationFile(config, c, error)) << error;
    // Converts the sheet from Windows-1251 to UTF-8 for searching.
    auto Page = [](const std::string& bytes) { return common::Cp1251ToUtf8(bytes); };

    // No line at all: nothing to connect to is given, and none is needed.
    Child file({QUORVANE_CLI, "--meter", "4242", "export-config", config, sheet});
    // The meter number 4242 is taken from --meter without any line being opened.
    ASSERT_EQ(Finish(file), 0) << file.err;
    EXPECT_EQ(file.out, "file: " + sheet + "\nresult: Конфигурация сохранена!\n");
    std::string bytes;
    ASSERT_TRUE(common::ReadWholeFile(sheet, bytes, error)) << error;
    EXPECT_NE(Page(bytes).find("<h1>Конфигурация счетчика № 4242</h1>"), std::string::npos);
    EXPECT_NE(Page(bytes).find("<td class=\"v\">4321</td>"), std::string::npos);
    EXPECT_NE(Page(bytes).find("<td class=\"v\">09.05</td>"), std::string::npos);

    // "-": the sheet on standard output, the command's lines on standard error.
    Child out({QUORVANE_CLI, "--meter", "4242", "--json", "export-config", config, "-"});
    ASSERT_EQ(Finish(out), 0) << out.err;
    // The sheet on standard output has the same size as the file written before.
    EXPECT_EQ(out.out.size(), bytes.size());
    // The JSON result goes to standard error because standard output holds the sheet.
    EXPECT_EQ(out.err, "{\"command\":\"export-config\",\"ok\":true,\"file\":\"-\",\"result\":\"Конфигурация сохранена!\"}\n");

    // What cannot be taken or written is refused before anything else.
    const std::string readOnly = d + "/readonly.html", broken = d + "/broken.m_cfg";
    ASSERT_TRUE(common::WriteFileAtomically(readOnly, "old", error));
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_TRUE(common::WriteFileAtomically(broken, "[Parameters]\r\nMaxPowerEdit=abc\r\n", error));
    // Each case has the beginning of standard error; all must end with exit code 2.
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"export-config", config, readOnly}, "Файл не будет записан: "},
        {{"export-config", broken, sheet}, "Файл не принят: "},
        {{"export-config", config, sheet, "--template", d + "/none.html"}, "Нет шаблона конфигурации: "},
        {{"export-config", config}, "quorvane-cli: export-config CONFIG FILE"},
        {{"export-config", "--from-meter", sheet}, "quorvane-cli: give exactly one of --serial and --tcp"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> argv = {QUORVANE_CLI};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        Child r(argv);
        EXPECT_EQ(Finish(r), 2) << r.err;
        EXPECT_EQ(r.err.rfind(k.err, 0), 0u) << r.err;
    }
    std::string kept;
    ASSERT_TRUE(common::ReadWholeFile(readOnly, kept, error));
    // The read-only file still holds "old".
    EXPECT_EQ(kept, "old");

    // From the meter: rows 0 to 3 as read, the number the meter answered with.
    emu.withMeter([](sim34::MeterModel& m) { m.state().holidays[0][0] = 0x21; });
    // --from-meter reads the configuration over the fixture's line instead of a file.
    auto meter = Run({"--meter", "12345", "export-config", "--from-meter", sheet});
    ASSERT_EQ(Finish(meter), 0) << meter.err;
    ASSERT_TRUE(common::ReadWholeFile(sheet, bytes, error)) << error;
    EXPECT_NE(Page(bytes).find("<h1>Конфигурация счетчика № 12345</h1>"), std::string::npos);
    std::filesystem::remove_all(d);
}

TEST_F(Cli, TableWritesItsCsvToStandardOutputAndChecksTheFileFirst) {
    // "-" puts the CSV on standard output in Windows-1251.
    auto c = Run({"table", "status2", "--csv", "-"});
    ASSERT_EQ(Finish(c), 0) << c.err;
    // The window's file: "Параметр;Значение;" CR LF in Windows-1251.
    EXPECT_EQ(c.out.rfind("\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0;\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5;\r\nLCD mode 2;", 0), 0u)
        << c.out;
    auto j = Run({"--json", "table", "status2", "--csv", "-"});
    ASSERT_EQ(Finish(j), 0) << j.err;
    // --json leaves the CSV bytes on standard output unchanged.
    EXPECT_EQ(j.out, c.out);
    // The JSON object goes to standard error instead.
    EXPECT_EQ(j.err.rfind("{\"command\":\"table\",\"ok\":true,\"file\":\"-\",\"table\":[[\"Параметр\",\"Значение\"],", 0),
              0u)
        << j.err;

    char dir[] = "/tmp/qcli-csv-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string readOnly = std::string(dir) + "/old.csv", fifo = std::string(dir) + "/fifo";
    std::string error;
    ASSERT_TRUE(common::WriteFileAtomically(readOnly, "old", error));
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The bytes counter before the refusals, so the check below shows none were sent.
    const auto before = emu.counters().bytesIn;
    for (const auto& [target, why] : std::vector<std::pair<std::string, std::string>>{
             {readOnly, "файл только для чтения"}, {fifo, "не обычный файл"}, {std::string(dir) + "/no/x.csv", ""}}) {
        auto r = Run({"table", "status2", "--csv", target});
        EXPECT_EQ(Finish(r), 2) << r.err;
        EXPECT_EQ(r.err.rfind("Файл не будет записан: " + target + ": " + why, 0), 0u) << r.err;
    }
    // None of the three refused outputs caused any exchange with the meter.
    EXPECT_EQ(emu.counters().bytesIn, before);
    std::string kept;
    ASSERT_TRUE(common::ReadWholeFile(readOnly, kept, error));
    EXPECT_EQ(kept, "old");
    // The pipe is still a pipe after the refusal.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove_all(dir);
}
