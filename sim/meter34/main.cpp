// meter34-sim: a version 3/4 meter on a pseudo-terminal or a TCP port.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <iostream>
#include <mutex>

#include "sim/meter34/CommandLine.h"
#include "sim/meter34/Emulator.h"
#include "sim/meter34/SessionReplay.h"
#include "sim/replay/Replay.h"

namespace sim34 {

// Runs a replay until it stops at a differing request (3), or until a stop
// signal: 0 when every recorded request had come, 3 when not.
int WaitForReplay(Emulator& emulator, const sigset_t& stopSignals) {
    bool told = false;
    for (;;) {
        const timespec tick{0, 50 * 1000 * 1000};
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
        if (emulator.replayStopped()) {
            std::cerr << "meter34-sim: " << emulator.replayReport() << std::endl;
            emulator.stop();
            return 3;
        }
        if (!told && emulator.replayComplete()) {
            told = true;
            std::cerr << "meter34-sim: replay complete: " << emulator.replayReport() << std::endl;
        }
    }
    const bool complete = emulator.replayComplete();
    const std::string report = emulator.replayReport();
    emulator.stop();
    if (!complete) {
        std::cerr << "meter34-sim: replay incomplete: " << report << std::endl;
        return 3;
    }
    if (!told) std::cerr << "meter34-sim: replay complete: " << report << std::endl;
    return 0;
}

}  // namespace sim34

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim34::CommandLine cl;
    std::string error;
    if (!sim34::ParseCommandLine(args, cl, error)) {
        std::cerr << "meter34-sim: " << error << "\nTry meter34-sim --help.\n";
        return 2;
    }
    if (cl.help) {
        std::cout << sim34::HelpText();
        return 0;
    }
    if (cl.trace) {
        static std::mutex traceMutex;
        cl.config.trace = [](const sim34::LogEntry& e) {
            std::lock_guard<std::mutex> lock(traceMutex);
            std::cerr << sim34::FormatLogEntry(e) << '\n';
        };
    }

    // The emulator's thread inherits this mask; the signals arrive in sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    sim34::ReplayProtocol34 protocol;
    if (!cl.replayFile.empty()) {
        common::Session session;
        try {
            if (!common::ReadSessionFile(cl.replayFile, session, error)) throw std::invalid_argument(error);
            cl.config.replay = std::make_shared<simreplay::Replayer>(session, protocol, cl.replaySpeed, cl.replayFile);
        } catch (const std::invalid_argument& e) {
            std::cerr << "meter34-sim: " << e.what() << '\n';
            return 1;
        }
    }

    sim34::Emulator emulator(cl.config);
    const bool started = cl.pty ? emulator.startPty(&error) : emulator.startTcp(cl.listenPort, &error);
    if (!started) {
        std::cerr << "meter34-sim: " << error << '\n';
        return 1;
    }
    if (cl.pty) std::cout << emulator.slavePath() << std::endl;
    else std::cout << "127.0.0.1:" << emulator.port() << std::endl;
    if (cl.config.replay) {
        std::cerr << "meter34-sim: replaying " << cl.replayFile << " (" << cl.config.replay->RequestCount()
                  << " requests); Ctrl+C stops it" << std::endl;
        return sim34::WaitForReplay(emulator, stopSignals);
    }
    static const char* kFronts[] = {"direct", "PLC base station", "radio route"};
    std::cerr << "meter34-sim: meter " << cl.config.meterNumber << ", version " << cl.config.version << ", "
              << kFronts[static_cast<int>(cl.config.front)] << (cl.config.modem ? ", behind a modem" : "")
              << (cl.config.controller ? ", behind a controller" : "") << "; Ctrl+C stops it" << std::endl;

    int sig = 0;
    sigwait(&stopSignals, &sig);
    emulator.stop();
    return 0;
}
