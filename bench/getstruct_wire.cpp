// 100 reads of structure 9 from the emulator pacing its bytes at 9600 bit/s
// over a pseudo-terminal: how much the client adds to the line's own time.
// Run with nobody listening to the exchange log, with the log's store
// collecting, and (in builds with the windows) as the program runs them:
// window events processed during the waits, the log window closed and open.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "common/core/ExchangeLog.h"
#include "meter34/MeterConnection.h"
#include "sim/meter34/Emulator.h"

#ifdef BENCH_LOG_WINDOW
#include <QApplication>
#include <QWidget>

#include "common/ui/ExchangeLogWindow.h"
#include "common/ui/OperationProgress.h"
#endif

namespace {

constexpr int kReads = 100;

// Runs the reads; prints the line of the case and returns the ratio to the replies' wire time (0 on failure).
double Reads(const char* name, sim34::Emulator& emu, meter34::TMeterConnection& conn) {
    emu.clearLog();
    const auto in0 = emu.counters().bytesIn, out0 = emu.counters().bytesOut;
    std::uint8_t data[256];
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        int len = 0;
        if (!conn.Meter->GetStruct(9, static_cast<std::uint16_t>(i % 12), len, data) || len != 50) {
            std::fprintf(stderr, "read %d failed: %s\n", i, meter34::TMeter::ResultText(conn.Meter->ResultCode).c_str());
            return 0;
        }
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto c = emu.counters();
    const double in = static_cast<double>(c.bytesIn - in0), out = static_cast<double>(c.bytesOut - out0);
    const double wireBoth = (in + out) * 10.0 / 9600.0, wireReplies = out * 10.0 / 9600.0;
    std::printf("%s:\n", name);
    std::printf("  %d GetStruct(9) reads: %.0f request bytes, %.0f reply bytes, %.3f s in all\n", kReads, in, out, total);
    std::printf("  wire time of all bytes at 9600 bit/s: %.3f s -> ratio %.3f (goal < 1.10)\n", wireBoth, total / wireBoth);
    std::printf("  wire time of the replies alone (the pseudo-terminal carries requests instantly): %.3f s -> ratio %.3f\n",
                wireReplies, total / wireReplies);
    return total / wireReplies;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Compare(const char* what, double base, double with) {
    if (base > 0 && with > 0) std::printf("%s: ratio %.3f against %.3f, %+.1f %%\n", what, with, base, (with / base - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
    // Rounds of every case in turn; the median of each is compared (the line's pacing varies by some per cent).
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    sim34::Emulator emu;
    std::string error;
    if (!emu.startPty(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return 1;
    }
    emu.setBaud(9600);
    meter34::ConnectionSettings s;
    s.DevicePath = emu.slavePath();
    s.BaudRateText = "9600";
    meter34::TMeterConnection conn;
    std::string status;
    if (!conn.Open(s) || !conn.PrepareAddressing(12345, 4, "", status)) {
        std::fprintf(stderr, "connection: %s%s\n", conn.ErrorText.c_str(), status.c_str());
        return 1;
    }
    common::ExchangeLog store;
    std::vector<double> quiet, collecting;
#ifdef BENCH_LOG_WINDOW
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget program;
    program.show();
    std::vector<double> closed, open;
    common::ui::TFrmExchangeLog* window = nullptr;
#endif
    for (int round = 0; round < rounds; ++round) {
        quiet.push_back(Reads("nobody listening to the exchange log", emu, conn));
        {
            common::ScopedTraceTap tap(&store);
            collecting.push_back(Reads("the exchange log's store collecting", emu, conn));
        }
#ifdef BENCH_LOG_WINDOW
        common::ui::InstallEventHook();
        closed.push_back(Reads("as the program: window events processed, the log window closed", emu, conn));
        window = common::ui::ShowExchangeLog(&program);
        open.push_back(Reads("as the program: the log window open and collecting", emu, conn));
        window->Refresh();
        window->close();
        common::SetProcessEventsHook({});
#endif
    }
    bool ok = true;
    for (const auto* v : {&quiet, &collecting}) ok = ok && *std::min_element(v->begin(), v->end()) > 0;
    std::printf("medians of %d rounds:\n", rounds);
    Compare("store collecting against nobody listening", Median(quiet), Median(collecting));
    if (store.Size() != static_cast<std::size_t>(2 * kReads * rounds)) std::fprintf(stderr, "the store holds %zu entries\n", store.Size());
#ifdef BENCH_LOG_WINDOW
    for (const auto* v : {&closed, &open}) ok = ok && *std::min_element(v->begin(), v->end()) > 0;
    Compare("log window open against closed", Median(closed), Median(open));
    if (window->Model().rowCount() != 2 * kReads * rounds)
        std::fprintf(stderr, "the window shows %d rows\n", window->Model().rowCount());
#endif
    return ok ? 0 : 1;
}
