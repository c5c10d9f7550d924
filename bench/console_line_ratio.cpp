// How close Ostrilon and Ostrilon_serial come to the line's own speed: the
// load profile of a month (2976 quarter hours) and "Прочитать параметры"
// read from the emulated meter over a pseudo-terminal whose line the
// emulator paces at 9600 bit/s in both directions, each inside its meter
// session, through the serial link of each program (TRS232Communication,
// opened once; TSerialOnlyCommunication, opened for the session). The
// window's event hook is installed as in the programs.
//
// Ratio = client time / line time of every byte that crossed the line
// (requests and replies at 10 bits a byte). Goal: at most 1.10 each.
//
//   bench_console_line_ratio [POINTS [BAUD]]
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/core/FormatSettings.h"
#include "common/core/Wait.h"
#include "console/core/AreaSequences.h"
#include "console/core/Session.h"
#include "console/core/Statistics.h"
#include "console/link/RS232Communication.h"
#include "console/link/SerialOnlyCommunication.h"
#include "PacedMeter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMeter = 1234567, kIdent = 1;
constexpr double kGoal = 1.10;

struct Hooks : common::OperationHooks {
    void ProcessEvents() override { common::ProcessPendingEvents(); }
};

struct Result {
    bool ok = false;
    double seconds = 0, lineSeconds = 0;
    int exchanges = 0;
    double Ratio() const { return lineSeconds > 0 ? seconds / lineSeconds : 0; }
};

// One task in one session over link; the emulator's log gives the bytes.
Result Measure(sim5x::Emulator& meter, int baud, console::TCounterCommunication& link,
               const std::function<bool(console::core::OperationContext&)>& task, const Clock::time_point start) {
    Hooks hooks;
    console::core::OperationContext ctx(link, hooks, common::Formats());
    Result r;
    r.ok = console::core::WithSession(link, kMeter, kIdent, [&] { return task(ctx); }) ==
           console::core::SessionOutcome::Done;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bench::LineUse use = bench::LineUseOf(meter);
    r.exchanges = use.exchanges;
    r.lineSeconds = use.Seconds(baud);
    return r;
}

// The task through the full program's link (port open beforehand, as
// after "Подключиться") or the serial-only one (opened for the session).
Result Run(bool serialOnly, sim5x::Emulator& meter, const std::string& tty, int baud,
           const std::function<bool(console::core::OperationContext&)>& task) {
    if (serialOnly) {
        meter.clearLog();
        const auto start = Clock::now();
        console::TSerialOnlyCommunication link(tty, baud);
        if (!link.SerialPort.IsOpen()) {
            std::fprintf(stderr, "%s: %s\n", tty.c_str(), link.SerialPort.OpenError().c_str());
            return {};
        }
        return Measure(meter, baud, link, task, start);
    }
    console::TRS232Communication link;
    if (!link.Connect(tty, baud)) {
        std::fprintf(stderr, "%s: %s\n", tty.c_str(), link.SerialPort.OpenError().c_str());
        return {};
    }
    meter.clearLog();
    Result r = Measure(meter, baud, link, task, Clock::now());
    link.Disconnect();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int points = argc > 1 ? std::atoi(argv[1]) : 2976;
    const int baud = argc > 2 ? std::atoi(argv[2]) : 9600;
    if (points < 1 || points > 65535 || baud < 50) {
        std::fprintf(stderr, "usage: bench_console_line_ratio [POINTS 1..65535 [BAUD]]\n");
        return 2;
    }
    // As in the programs: pending events are processed while the links wait.
    common::SetProcessEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });

    const auto paced = bench::PacedMeter(points, baud);
    sim5x::Emulator& meter = *paced;
    const std::string tty = meter.startPty();

    const auto profile = [](console::core::OperationContext& ctx) { return console::core::ReadLoadProfile(ctx); };
    const auto readAll = [](console::core::OperationContext& ctx) {
        console::core::AreaValues values;
        console::core::AreaSequenceReport report;
        return console::core::ReadAllAreas(ctx, values, report) && report.failed.empty();
    };
    struct Task {
        const char* name;
        std::function<bool(console::core::OperationContext&)> run;
    };
    const Task tasks[] = {{"load profile", profile}, {"read-all", readAll}};

    std::printf("line: %d bit/s over a pseudo-terminal, paced by the emulator; load profile of %d points\n", baud,
                points);
    std::printf("%-14s %-16s %10s %10s %10s %8s\n", "task", "program", "exchanges", "client s", "line s", "ratio");
    bool allOk = true;
    for (const Task& t : tasks) {
        for (const bool serialOnly : {false, true}) {
            const Result r = Run(serialOnly, meter, tty, baud, t.run);
            const bool good = r.ok && r.Ratio() <= kGoal;
            allOk = allOk && good;
            std::printf("%-14s %-16s %10d %10.3f %10.3f %8.3f%s\n", t.name, serialOnly ? "Ostrilon_serial" : "Ostrilon",
                        r.exchanges, r.seconds, r.lineSeconds, r.Ratio(), r.ok ? (good ? "" : "  (over the goal)")
                                                                                   : "  (failed)");
        }
    }
    std::printf("goal: ratio <= %.2f for each\n", kGoal);
    meter.stop();
    return allOk ? 0 : 1;
}
