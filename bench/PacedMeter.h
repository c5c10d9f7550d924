#pragma once
// The emulated meter of versions 51..54 on a pseudo-terminal whose line it
// paces at a given speed in both directions, and the line time of what
// crossed it: the yardstick of the benchmarks that compare a client's time
// with the line's own.

#include <memory>

#include "sim/counter5x/Emulator.h"

namespace bench {

// A meter with a load profile of points, pacing its line at baud bit/s.
inline std::unique_ptr<sim5x::Emulator> PacedMeter(int points, int baud) {
    sim5x::MeterSettings settings;
    settings.profilePoints = points;
    auto meter = std::make_unique<sim5x::Emulator>(settings);
    sim5x::Faults f;
    f.paceBaud = baud;
    meter->setFaults(f);
    return meter;
}

// What crossed the line since the meter's log was cleared.
struct LineUse {
    double bytes = 0;   // requests and replies
    int exchanges = 0;  // replies
    // Seconds the bytes take at baud bit/s, 10 bits a byte.
    double Seconds(int baud) const { return bytes * 10.0 / baud; }
};

inline LineUse LineUseOf(const sim5x::Emulator& meter) {
    LineUse use;
    for (const auto& e : meter.log()) {
        if (e.kind == sim5x::LogEntry::Kind::BadRequest) continue;
        use.bytes += static_cast<double>(e.bytes.size());
        if (e.kind == sim5x::LogEntry::Kind::Reply) ++use.exchanges;
    }
    return use;
}

}  // namespace bench
