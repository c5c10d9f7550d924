// counter5x-sim: a prepayment meter of version 51..54 on a pseudo-terminal
// or as a TCP client of the console's server.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

#include "sim/counter5x/Emulator.h"
#include "sim/counter5x/Options.h"
#include "sim/counter5x/SessionReplay.h"
#include "sim/replay/ReplayMain.h"

using namespace sim5x;

namespace {

// Writes each byte as two uppercase hex digits separated by spaces, for example 7E 03 for the
// bytes 0x7E, 0x03.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// Prints the message with the program prefix and returns exit code 2, so callers can return its
// result straight from main.
int Fail(const std::string& text) {
    std::cerr << "counter5x-sim: " << text << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions o;
    try {
        // argv + 1 skips the program name, as ParseProgramOptions expects.
        o = ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionError& e) {
        std::cerr << "counter5x-sim: " << e.what() << "\nTry counter5x-sim --help\n";
        return 2;
    }
    if (o.help) {
        std::cout << HelpText();
        return 0;
    }

    ReplayProtocol5x protocol;
    std::shared_ptr<simreplay::Replayer> replay;
    if (!o.replayFile.empty()) {
        common::Session session;
        std::string error;
        try {
            // An unreadable session file and a session the Replayer constructor refuses with
            // invalid_argument both end the start with exit code 2.
            if (!common::ReadSessionFile(o.replayFile, session, error)) return Fail(error);
            replay = std::make_shared<simreplay::Replayer>(session, protocol, o.replaySpeed, o.replayFile);
        } catch (const std::invalid_argument& e) {
            return Fail(e.what());
        }
    }

    StateData state;
    bool haveState = false;
    struct stat st {};
    // The state file is read only if it already exists; a missing file means a fresh meter, which
    // the first saveNow below then writes out.
    if (!o.stateFile.empty() && ::stat(o.stateFile.c_str(), &st) == 0) {
        try {
            state = ReadStateFile(o.stateFile);
        } catch (const StateError& e) {
            return Fail(e.what());
        }
        haveState = true;
        // The file's version is adopted unless --version was given, so the mismatch check that
        // follows can only fail when --version names a different version.
        if (state.version && !o.versionGiven) o.meter.version = state.version;
        if (state.version && state.version != o.meter.version)
            return Fail(o.stateFile + " keeps a version " + std::to_string(state.version) + " meter; --version " +
                        std::to_string(o.meter.version) + " does not fit it");
        if (state.clockOffsetMs) o.meter.clockOffsetMs = *state.clockOffsetMs;
        if (state.meter && !o.meterGiven) o.meter.meterNumber = *state.meter;
        // The command line wins over the file.
        if (o.meterGiven) state.meter.reset();
        if (o.identGiven) state.ident.reset();
        if (o.passwordGiven) state.password.reset();
        if (o.kopecksGiven) state.kopecks.reset();
    }

    // SIGINT and SIGTERM are taken by sigwait below; the fronts' threads
    // inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGHUP is blocked too, so the sigwait below also returns on it and stops the meter the way
    // SIGINT does.
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    try {
        Emulator meter(o.meter, o.link);
        // The state is applied before faults and autosave are set up; the --password override then
        // runs after applyState so that its value is the one kept.
        if (haveState) meter.applyState(state);
        // A password given here sets every entry of the password area.
        if (haveState && o.passwordGiven) meter.setPassword(o.meter.password);
        meter.setFaults(o.faults);
        if (!o.stateFile.empty()) {
            meter.setAutosave(o.stateFile);
            // Saving once at start writes the merged settings at once, so an unwritable state file
            // stops the program with exit code 2 before any line is opened.
            if (!meter.saveNow()) return Fail(meter.lastSaveError());
        }
        if (o.log)
            meter.setTrace([](const LogEntry& e) {
                // Any entry kind other than a request or a reply is printed as a bad incoming
                // frame.
                const char* what = e.kind == LogEntry::Kind::Request ? "<- " : e.kind == LogEntry::Kind::Reply ? "-> " : "<- bad ";
                const char* where = e.front == Front::Pty ? "pty " : e.front == Front::Tcp ? "tcp " : "";
                std::cerr << where << what << Hex(e.bytes) << std::endl;
            });
        if (replay) {
            meter.setReplay(replay);
            std::cerr << "counter5x-sim: replaying " << o.replayFile << " (" << replay->RequestCount() << " requests)"
                      << std::endl;
        } else {
            std::cerr << "counter5x-sim: meter " << meter.meterNumber() << ", identifier " << meter.ident()
                      << ", version " << meter.version() << ", write password " << meter.password() << ", money in "
                      << (meter.kopecks() ? "kopecks" : "rubles") << std::endl;
        }
        if (o.pty) {
            const std::string path = meter.startPty();
            // The pty path goes to stdout on a line of its own, apart from the status messages on
            // stderr.
            std::cout << path << std::endl;
        }
        if (!o.host.empty()) {
            meter.startTcpClient(o.host, o.port);
            std::cerr << "counter5x-sim: answering the server at " << o.host << ":" << o.port << std::endl;
        }
        // In replay mode WaitForReplay takes over the waiting and supplies the exit code, so the
        // final stop and saveNow below are not reached on that path.
        if (replay) return simreplay::WaitForReplay(meter, stopSignals, "counter5x-sim");
        int sig = 0;
        // Blocks until SIGINT, SIGTERM or SIGHUP arrives; the signals are blocked, so no handler
        // runs.
        sigwait(&stopSignals, &sig);
        meter.stop();
        // The final save comes after stop and can still turn a normal exit into exit code 2.
        if (!o.stateFile.empty() && !meter.saveNow()) return Fail(meter.lastSaveError());
    } catch (const StateError& e) {
        return Fail(e.what());
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return 0;
}
