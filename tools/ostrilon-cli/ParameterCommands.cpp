// The parameter pages on the command line: read-all writes a meter's areas
// into a profile file, write-all writes a profile file into a meter, each
// as the window does it; the step lines go to standard error.
#include <iostream>

#include "Cli.h"
#include "common/core/AtomicFile.h"
#include "console/core/AreaSequences.h"
#include "console/core/Profile.h"
#include "console/link/CounterCommunication.h"

namespace ostrilon_cli {

namespace {

namespace core = console::core;

// The step line of the window, one line each.
class StepsToStandardError : public common::OperationHooks {
public:
    void SetStep(const std::string& text) override { std::cerr << text << std::endl; }
};

// The first ten, and how many more.
std::string Joined(const std::vector<std::string>& lines) {
    constexpr std::size_t kShown = 10;
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) out += (out.empty() ? "" : "; ") + lines[i];
    if (lines.size() > kShown) out += "; … и еще " + std::to_string(lines.size() - kShown);
    return out;
}

void Note(Result& r, const std::string& file, const core::AreaSequenceReport& report) {
    r.fields["file"] = file;
    r.fields["records"] = report.records;
    r.fields["failed"] = report.failed;
}

// As "Сохранить профиль" right after "Прочитать параметры" in a window just
// started: the areas not read keep the window's start values.
void BindReadAll(Words& words, Call& call) {
    call.args = words.Take(call.name, 1);
    const std::string file = call.args[0];
    call.run = [file](core::OperationContext& ctx, Result& r) {
        StepsToStandardError steps;
        core::OperationContext traced(ctx.Link, steps, ctx.Formats);
        core::AreaValues values;
        core::AreaSequenceReport report;
        core::ReadAllAreas(traced, values, report);
        Note(r, file, report);
        std::string error;
        std::vector<core::ValueProblem> problems;
        if (!core::SaveProfileFile(file, values, error, problems)) {
            r.error = "профиль не записан: " + (problems.empty() ? error : core::ProblemsText("не число", problems));
            return false;
        }
        if (!report.failed.empty()) {
            r.error = Joined(report.failed) + " (профиль записан без этих областей)";
            return false;
        }
        r.text = "read-all " + file + ": ok\n";
        return true;
    };
}

std::uint16_t PasswordOption(Words& words, const std::string& name, std::uint16_t fallback) {
    const std::string* text = words.Option(name);
    return text ? static_cast<std::uint16_t>(NumberArg(name, *text, 0, 65535)) : fallback;
}

// As "Прочитать параметры", "Загрузить профиль" and "Записать параметры" in
// the window: of the read only the security group stays (the profile sets
// everything else), so the identification area is the one read.
void BindWriteAll(Words& words, Call& call) {
    call.args = words.Take(call.name, 1);
    const std::string file = call.args[0];
    std::string bytes, error;
    // The window takes a missing file for an empty profile; a script that names one means it.
    if (!common::ReadWholeFile(file, bytes, error)) throw UsageError{"write-all: " + error};
    common::IniFile profile(file);
    profile.Parse(bytes);
    const std::uint16_t password = PasswordOption(words, "--password", 0);
    // Unless asked, the meter keeps the password it has.
    const std::uint16_t newPassword = PasswordOption(words, "--new-password", password);
    call.run = [file, profile, password, newPassword](core::OperationContext& ctx, Result& r) {
        StepsToStandardError steps;
        core::OperationContext traced(ctx.Link, steps, ctx.Formats);
        core::AreaValues values;
        core::AreaSequenceReport report;
        core::ReadAreaRecords(traced, console::Area::Identification, values, report);
        if (!report.failed.empty()) {
            // Written without it, the meter would get another identifier.
            r.error = report.failed.front() + ": запись не выполнялась";
            return false;
        }
        core::LoadProfile(profile, values, ctx.Formats);
        values.Text(core::ControlIndex("passwordEdit")) = std::to_string(newPassword);
        core::AreaSequenceReport written;
        std::vector<core::ValueProblem> problems;
        const bool ok = core::WriteAllAreas(traced, values, password, written, problems);
        Note(r, file, written);
        if (!problems.empty()) {
            r.error = core::ProblemsText("не записано", problems);
            return false;
        }
        if (!ok || !written.failed.empty()) {
            r.error = Joined(written.failed);
            return false;
        }
        r.text = "write-all " + file + ": ok\n";
        return true;
    };
}

const CommandEntry kCommands[] = {
    {"read-all", "FILE",
     "read every parameter area into the profile FILE\n"
     "(.mprof) as the window saves it after reading;\n"
     "exit 1 when an area failed (the file is written\n"
     "all the same, without what failed)",
     BindReadAll},
    {"write-all", "FILE [--password P] [--new-password N]",
     "write the profile FILE into the meter as the\n"
     "window does after reading and loading it: the\n"
     "identifier stays the meter's; P the current\n"
     "password (default 0), N the one to set (default\n"
     "P); nothing is sent when a value cannot be\n"
     "written; exit 1 when an area failed",
     BindWriteAll, {"--password", "--new-password"}},
};

}  // namespace

std::span<const CommandEntry> ParameterCommands() { return kCommands; }

}  // namespace ostrilon_cli
