// quorvane-cli: reads and sets meters of versions 3 and 4 from scripts.
//
// Exit codes: 0 success, 1 a meter or link failure (the Russian reason on
// stderr), 2 bad usage or a file a command cannot take, 3 a meter that
// differs from the configuration it is checked against (verify-config). The commands are rows of the command table
// (Commands_<Feature>.cpp, gathered by Commands() in Cli.cpp).

#include <algorithm>
#include <iostream>
#include <optional>

#include "Cli.h"
#include "common/core/ExchangeLog.h"
#include "common/core/SessionFile.h"

using namespace qcli;

namespace {

// Writes the session of --record (if asked) and gives the exit code: rc,
// or 1 when the file could not be written.
// meterNumber, meterVersion: as the command object knew them at the end (a
// meter may have taught them).
int WriteSession(const Options& o, const common::SessionRecorder& recorder, std::uint32_t meterNumber, int meterVersion,
           int rc) {
    if (o.record.empty()) return rc;
    common::SessionHeader h = meter34::SessionHeaderOf(o.conn, meterNumber, meterVersion);
    h.program = "quorvane-cli";
    std::string error;
    if (!recorder.Write(o.record, h, error)) {
        std::cerr << "quorvane-cli: сеанс не записан: " << error << "\n";
        return std::max(rc, 1);
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    try {
        cl = ParseCommandLine(argc, argv);
    } catch (const Usage& u) {
        std::cerr << "quorvane-cli: " << u.text << "\n(see quorvane-cli --help)\n";
        return 2;
    } catch (const Refusal& r) {
        PrintRefusal(r);
        return 2;
    }
    if (cl.help) {
        std::cout << UsageText();
        return 0;
    }
    const Options& o = cl.options;
    common::TracePrinter printer(std::cerr);
    common::SessionRecorder recorder;
    common::TraceFanOut listeners;
    if (o.trace) {
        listeners.Add(&printer);
        meter34::TraceToStandardError();
    }
    if (!o.record.empty()) listeners.Add(&recorder);
    std::optional<common::ScopedTraceTap> tap;
    if (!listeners.Empty()) tap.emplace(&listeners);
    meter34::TMeterConnection c;
    // Only commands that reach a meter open the line (a file into a file does not).
    const bool meter = std::any_of(cl.commands.begin(), cl.commands.end(),
                                   [](const PlannedCommand& p) { return p.needsMeter; });
    if (meter && !c.Open(o.conn)) {
        std::cerr << "Произошла ошибка! Проверьте параметры подключения";
        if (!c.ErrorText.empty()) std::cerr << " (" << c.ErrorText << ")";
        std::cerr << "\n";
        return WriteSession(o, recorder, o.meter, o.version, 1);
    }
    if (c.ControllerFailed) std::cerr << "Не удалось открыть прозрачный режим!\n";
    if (meter && o.extraTimeout >= 0) c.Link->ExtraTimeout = o.extraTimeout;
    Session session(o, c);
    int rc = 0;
    for (const auto& cmd : cl.commands) {
        try {
            std::string status;
            if (cmd.needsMeter && cmd.row->addressed && !c.PrepareAddressing(o.meter, o.version, o.addr, status)) throw Failure{status};
            Output out(o.json, cmd.row->name);
            cmd.action(session, out);
            out.Print();
            rc = std::max(rc, out.ExitCode());
        } catch (const Failure& f) {
            Output::PrintFailure(o.json, cmd.row->name, f.text, f.table);
            std::cerr << f.text << "\n";
            rc = 1;
            break;
        }
    }
    const std::uint32_t meterNumber = c.Meter ? c.Meter->MeterNumber : o.meter;
    const int meterVersion = c.Meter ? c.Meter->MeterVersion : o.version;
    c.Close();
    return WriteSession(o, recorder, meterNumber, meterVersion, rc);
}
