// "График нагрузки" of the page "Статистика" as the program runs it: a load
// profile of 5,000 points read from the emulated meter over a
// pseudo-terminal whose line the emulator paces at 1200 bit/s (the
// program's speed) in both directions, every point appended to the page's
// memo and drawn on its chart. How much the client adds to the line's own
// time (goal: at most 5 %); and, apart from the line, whether appending to
// the memo costs the same at its end as at its start.
//
//   bench_console_load_profile [POINTS [BAUD]]
#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/core/FormatSettings.h"
#include "common/core/Wait.h"
#include "common/ui/OperationProgress.h"
#include "console/app/Main_Statistics.h"
#include "console/app/PageHost.h"
#include "console/core/Session.h"
#include "console/link/RS232Communication.h"
#include "PacedMeter.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The window's host without the runner dialog: the operation in the meter
// session, the window serviced when the view asks.
class BenchHost : public console::TPageHost {
public:
    explicit BenchHost(console::TCounterCommunication& link) : link_(link) {}
    bool RunCounterOperation(const QString&, const console::core::CounterOperation& operation) override {
        struct Hooks : common::OperationHooks {
            void ProcessEvents() override { common::ProcessPendingEvents(); }
        } hooks;
        console::core::OperationContext ctx(link_, hooks, common::Formats());
        return console::core::WithSession(link_, 1234567, 1, [&] { return operation(ctx); }) ==
               console::core::SessionOutcome::Done;
    }
    console::TCounterCommunication* CurrentLink() override { return &link_; }
    void SetStep(const QString&) override {}
    QWidget* DialogParent() override { return nullptr; }
    bool MeterActionsEnabled() const override { return true; }
    void SetCurrentPassword(const QString&) override {}
    std::uint32_t CounterNumber() const override { return 1234567; }

private:
    console::TCounterCommunication& link_;
};

const console::core::StatisticsView& ProfileView() {
    return *console::core::FindStatisticsView("profile");
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int baud = argc > 2 ? std::atoi(argv[2]) : 1200;
    if (points < 1 || points > 65535 || baud < 50) {
        std::fprintf(stderr, "usage: bench_console_load_profile [POINTS 1..65535 [BAUD]]\n");
        return 2;
    }
    common::ui::InstallEventHook();

    // --- the memo alone: 100,000 lines ----------------------------------------------
    {
        constexpr int kLines = 100000, kSlice = 10000;
        console::TRS232Communication unused;
        BenchHost host(unused);
        console::TStatisticsPage page(host);
        page.resize(900, 600);
        page.show();
        QApplication::processEvents();
        const auto t0 = Clock::now();
        auto slice = t0;
        double first = 0, last = 0;
        for (int i = 1; i <= kLines; ++i) {
            page.AppendLine(QStringLiteral("13.12.2026 %1:%2:00: %3 Вт").arg(i % 24).arg(i % 4 * 15, 2, 10, QLatin1Char('0')).arg(i % 3000));
            if (i % 100 == 0) QApplication::processEvents();
            if (i % kSlice == 0) {
                const double s = Seconds(slice);
                if (i == kSlice) first = s;
                last = s;
                slice = Clock::now();
            }
        }
        const double all = Seconds(t0);
        std::printf("memo: %d lines appended in %.3f s (first %d: %.3f s, last %d: %.3f s, ratio %.2f, goal <= 1.5)\n",
                    kLines, all, kSlice, first, kSlice, last, last / first);
        if (last > 1.5 * first) return 1;
    }

    // --- the load profile over the line ------------------------------------------------
    const auto paced = bench::PacedMeter(points, baud);
    sim5x::Emulator& meter = *paced;
    const std::string tty = meter.startPty();
    console::TRS232Communication link;
    if (!link.Connect(tty, baud)) {
        std::fprintf(stderr, "%s: %s\n", tty.c_str(), link.SerialPort.OpenError().c_str());
        return 1;
    }
    BenchHost host(link);
    console::TStatisticsPage page(host);
    page.resize(1100, 600);
    page.show();
    QApplication::processEvents();

    meter.clearLog();
    const auto t0 = Clock::now();
    const bool ok = page.RunView(ProfileView());
    const double total = Seconds(t0);
    const bench::LineUse use = bench::LineUseOf(meter);
    const double bytes = use.bytes;
    const int exchanges = use.exchanges;
    const double wire = use.Seconds(baud);
    const int lines = static_cast<int>(page.Lines().size());
    std::printf("load profile: %d points, %d exchanges, %.0f bytes on the line, %.3f s in all, %d memo lines\n", points,
                exchanges, bytes, total, lines);
    std::printf("line time of all bytes at %d bit/s: %.3f s -> ratio %.3f (goal <= 1.05)\n", baud, wire, total / wire);
    link.Disconnect();
    meter.stop();
    return ok && lines == 8 + points && total / wire <= 1.05 ? 0 : 1;
}
