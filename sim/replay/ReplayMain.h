#pragma once
// The main loop of an emulator program that replays a session.

#include <signal.h>

#include <ctime>
#include <iostream>
#include <string>

namespace simreplay {

// Runs until the replay stops at a differing request (3), or until one of
// stopSignals: 0 when every recorded request had come, 3 when not. The
// emulator tells replayStopped(), replayComplete() and replayReport().
template <class Emulator>
int WaitForReplay(Emulator& emulator, const sigset_t& stopSignals, const char* program) {
    bool told = false;
    for (;;) {
        const timespec tick{0, 50 * 1000 * 1000};
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
        if (emulator.replayStopped()) {
            std::cerr << program << ": " << emulator.replayReport() << std::endl;
            emulator.stop();
            return 3;
        }
        if (!told && emulator.replayComplete()) {
            told = true;
            std::cerr << program << ": replay complete: " << emulator.replayReport() << std::endl;
        }
    }
    const bool complete = emulator.replayComplete();
    const std::string report = emulator.replayReport();
    emulator.stop();
    if (!complete) {
        std::cerr << program << ": replay incomplete: " << report << std::endl;
        return 3;
    }
    if (!told) std::cerr << program << ": replay complete: " << report << std::endl;
    return 0;
}

}  // namespace simreplay
