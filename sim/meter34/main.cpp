// meter34-sim: a version 3/4 meter on a pseudo-terminal or a TCP port.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "sim/meter34/CommandLine.h"
#include "sim/meter34/Emulator.h"
#include "sim/meter34/SessionReplay.h"
#include "sim/replay/Replay.h"
#include "sim/replay/ReplayMain.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim34::CommandLine cl;
    std::string error;
    // A bad command line exits with 2; a replay that cannot be read or an emulator that fails to
    // start exits with 1.
    if (!sim34::ParseCommandLine(args, cl, error)) {
        std::cerr << "meter34-sim: " << error << "\nTry meter34-sim --help.\n";
        return 2;
    }
    if (cl.help) {
        std::cout << sim34::HelpText();
        return 0;
    }
    if (cl.trace) {
        // A static mutex, reachable from the capture-less lambda, keeps trace lines from different
        // threads apart.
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
    // With SIGPIPE ignored, writing to a client that has gone fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // Kept at function scope, outliving the try block in which the replayer is built from it.
    sim34::ReplayProtocol34 protocol;
    if (!cl.replayFile.empty()) {
        common::Session session;
        try {
            // A failed read takes the same path as an invalid_argument from the Replayer: one
            // message and exit code 1.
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
    // Only the place to connect goes to stdout, so a caller can read it; status lines go to
    // stderr.
    if (cl.pty) std::cout << emulator.slavePath() << std::endl;
    else std::cout << "127.0.0.1:" << emulator.port() << std::endl;
    if (cl.config.replay) {
        std::cerr << "meter34-sim: replaying " << cl.replayFile << " (" << cl.config.replay->RequestCount()
                  << " requests); Ctrl+C stops it" << std::endl;
        return simreplay::WaitForReplay(emulator, stopSignals, "meter34-sim");
    }
    // Indexed by the Front value, whose declaration order is Direct, PLC, RF.
    static const char* kFronts[] = {"direct", "PLC base station", "radio route"};
    std::cerr << "meter34-sim: meter " << cl.config.meterNumber << ", version " << cl.config.version << ", "
              << kFronts[static_cast<int>(cl.config.front)] << (cl.config.modem ? ", behind a modem" : "")
              << (cl.config.controller ? ", behind a controller" : "") << "; Ctrl+C stops it" << std::endl;

    int sig = 0;
    // Returns once SIGINT, SIGTERM or SIGHUP arrives, since they are blocked and delivered only
    // here.
    sigwait(&stopSignals, &sig);
    emulator.stop();
    return 0;
}
