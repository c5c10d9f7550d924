// A week of one-minute load profile (7 x 1440 = 10,080 rows) read into the
// statistics table from the emulator pacing its bytes at 57600 bit/s over a
// pseudo-terminal: how much the client adds to the line's own time.
#include <chrono>
#include <cstdio>

#include "common/core/FormatSettings.h"
#include "common/core/OperationHooks.h"
#include "manager/core/Readings.h"
#include "meter34/MeterConnection.h"
#include "sim/meter34/Emulator.h"

int main() {
    // Ten thousand and eighty rows at one minute each need all seven days below, so the meter's
    // history is set to start 30 days back, well before the requested week.
    constexpr int kBaud = 57600;
    sim34::Emulator emu;
    std::string error;
    if (!emu.startPty(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return 1;
    }
    emu.setVersion(100);
    const common::DateTime today = common::DateTime::now().dateOnly();
    emu.withMeter([&](sim34::MeterModel& m) {
        m.state().additional[1] = static_cast<std::uint8_t>(m.state().additional[1] & ~0xE0);  // one-minute intervals
        m.state().historyStart = today.addDays(-30);
    });
    emu.setBaud(kBaud);
    meter34::ConnectionSettings s;
    s.DevicePath = emu.slavePath();
    s.BaudRateText = std::to_string(kBaud);
    meter34::TMeterConnection conn;
    std::string status;
    // Open runs first and PrepareAddressing only when it succeeds; the message joins the
    // connection's error text and the addressing status, whichever of the two is filled.
    if (!conn.Open(s) || !conn.PrepareAddressing(12345, 100, "", status)) {
        std::fprintf(stderr, "connection: %s%s\n", conn.ErrorText.c_str(), status.c_str());
        return 1;
    }
    manager::core::StatisticsTable table;
    manager::core::ReadingValues v;
    v.StatEnergyTypeComboBox = 12;
    // The range runs from seven days ago to yesterday, seven whole days of 1440 one-minute rows
    // each.
    v.StatDateTimePicker = today.addDays(-7);
    v.StatDateTimePicker2 = today.addDays(-1);
    const common::FormatSettings formats = common::FormatSettings::Russian();
    manager::core::OperationContext ctx(conn, common::NoHooks(), formats);
    // The baseline is taken after the connection is prepared, so the bytes of Open and
    // PrepareAddressing are not counted and only those of ReadLoadProfile enter the ratio.
    emu.clearLog();
    const auto in0 = emu.counters().bytesIn, out0 = emu.counters().bytesOut;
    const auto t0 = std::chrono::steady_clock::now();
    if (!manager::core::ReadLoadProfile(ctx, table, v)) {
        std::fprintf(stderr, "read failed: %s\n", ctx.StatusText.c_str());
        return 1;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto c = emu.counters();
    const double in = static_cast<double>(c.bytesIn - in0), out = static_cast<double>(c.bytesOut - out0);
    // Ten bit times per byte: for example 100,000 bytes in all give 1,000,000 / 57600 ≈ 17.361 s,
    // and the elapsed time divided by this is the printed ratio.
    const double wire = (in + out) * 10.0 / kBaud;
    std::printf("load profile: %d rows, %.0f request bytes, %.0f reply bytes, %.3f s in all\n", table.RowCount() - 1,
                in, out, total);
    std::printf("wire time of all bytes at %d bit/s: %.3f s -> ratio %.3f (goal <= 1.05)\n", kBaud, wire,
                total / wire);
    // The exit status is 0 only for exactly 7 × 1440 rows after one row is subtracted from the
    // table's count.
    return table.RowCount() - 1 == 7 * 1440 ? 0 : 1;
}
