// The parameter pages on the command line: read-all writes a meter's areas
// into a profile file, write-all writes a profile file into a meter, each
// as the window does it; the step lines go to standard error. set-ident
// gives the meter another identifier, as the page's identifier field and a
// write of its parameters do.
#include <algorithm>
#include <iostream>

#include "Cli.h"
#include "common/core/AtomicFile.h"
#include "common/core/FormatSettings.h"
#include "console/core/AreaSequences.h"
#include "console/core/MoneyMode.h"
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

// The profile written, to its file or standard output ("-"), the records
// not read left out and marked; false with why.
bool WriteProfile(const std::string& file, const core::AreaValues& values,
                  const std::vector<core::UnreadRecord>& unread, std::string& error) {
    std::vector<core::ValueProblem> problems;
    bool ok = false;
    if (file == common::kStandardOutput) {
        common::IniFile ini;
        ok = core::StoreProfile(values, ini, problems, unread) && common::WriteOutput(file, ini.Render(), error);
    } else {
        ok = core::SaveProfileFile(file, values, error, problems, unread);
    }
    if (!problems.empty()) error = core::ProblemsText("не число", problems);
    return ok;
}

// What the page shows beside the profile, which never holds it: the
// identifier and the moment of initialisation (when their area was read)
// and the money mode the meter logged in with. On standard error, and as
// fields of the JSON object.
void NoteIdentity(const core::AreaValues& values, const core::AreaSequenceReport& report,
                  const console::TCounterCommunication& link, Result& r) {
    const bool read = std::find(report.failedRecords.begin(), report.failedRecords.end(),
                                std::pair<std::uint8_t, int>{console::Area::Identification, 0}) ==
                      report.failedRecords.end();
    if (read) {
        const std::string ident = core::ValueOf(values, "identIDEdit"), date = core::ValueOf(values, "identDATEEdit");
        std::cerr << "ident: " << ident << "\ninit_date: " << date << "\n";
        if (const auto number = ParseNumber(ident, 0xFFFFFFFFull)) r.fields["ident"] = *number;
        else r.fields["ident"] = ident;
        r.fields["init_date"] = date;
    }
    const char* money = link.RublesMode ? "rubles" : "kopecks";
    std::cerr << "money: " << money << std::endl;
    r.fields["money"] = money;
}

// As "Сохранить профиль" right after "Прочитать параметры" in a window just
// started, but only when every area was read: a failed read leaves the file
// as it was. With --partial what was read is written, the areas not read
// left out and marked in the file (write-all refuses such a profile).
void BindReadAll(Words& words, Call& call) {
    call.args = words.Take(call.name, 1);
    const std::string file = call.args[0];
    const bool partial = words.Option("--partial") != nullptr;
    std::string error;
    if (!common::CheckOutput(file, error)) throw FileRefusal::Because("read-all: профиль не будет записан: " + error);
    call.run = [file, partial](core::OperationContext& ctx, Result& r) {
        StepsToStandardError steps;
        core::OperationContext traced(ctx.Link, steps, ctx.Formats);
        core::AreaValues values;
        core::AreaSequenceReport report;
        core::ReadAllAreas(traced, values, report);
        Note(r, file, report);
        NoteIdentity(values, report, ctx.Link, r);
        r.fileOnStandardOutput = file == common::kStandardOutput;
        const bool complete = report.failed.empty();
        if (!complete && !partial) {
            r.error = Joined(report.failed) + " (профиль не записан)";
            return false;
        }
        std::string why;
        if (!WriteProfile(file, values, complete ? std::vector<core::UnreadRecord>{}
                                                 : core::UnreadRecords(report.failedRecords, report.failed), why)) {
            r.error = "профиль не записан: " + why;
            return false;
        }
        if (!complete) {
            r.error = Joined(report.failed) + " (профиль записан без этих областей, они помечены в нем)";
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
    const std::uint16_t password = PasswordOption(words, "--password", 0);
    // Unless asked, the meter keeps the password it has.
    const std::uint16_t newPassword = PasswordOption(words, "--new-password", password);
    // A profile of a meter in the other money mode is refused unless asked.
    const bool moneyModeOk = words.Option("--money-mode-ok") != nullptr;
    std::string bytes, error;
    // Nothing reaches the meter from a file that is not wholly a profile,
    // nor from one with a value no meter could take (the areas of version
    // 54 are those every version has).
    common::FileFindings findings;
    common::IniFile profile(file);
    if (!common::ReadWholeFile(file, bytes, error))
        findings.push_back({common::FindingKind::NotOfThisKind, "", std::nullopt, "файл не прочитан: " + error});
    else if (common::ParseIniText(bytes, profile, findings)) {
        core::AreaValues scratch;
        const common::FileFindings loaded = core::LoadProfile(profile, scratch, common::Formats());
        findings.insert(findings.end(), loaded.begin(), loaded.end());
        if (findings.empty())
            for (const core::ValueProblem& p : core::CheckAreaValues(scratch, 54, common::Formats()))
                findings.push_back({common::FindingKind::Value, p.control, profile.Value(core::kProfileSection, p.control),
                                    p.reason + " — " + p.caption});
    }
    if (!findings.empty()) throw FileRefusal::Found(findings);
    call.run = [file, profile, password, newPassword, moneyModeOk](core::OperationContext& ctx, Result& r) {
        StepsToStandardError steps;
        core::OperationContext traced(ctx.Link, steps, ctx.Formats);
        core::AreaSequenceReport written;
        std::string why;
        const bool ok = core::WriteProfileIntoMeter(traced, profile, {password, newPassword, moneyModeOk}, written, why);
        Note(r, file, written);
        if (!ok) {
            r.error = why.empty() ? Joined(written.failed) : why;
            return false;
        }
        r.text = "write-all " + file + ": ok\n";
        return true;
    };
}

// As the page's identifier field and "Записать параметры" give it: the
// identification area with the new identifier, the meter's byte 8 and the
// moment of writing. The commands after it log in with the new identifier.
void BindSetIdent(Words& words, Call& call) {
    call.args = words.Take(call.name, 1);
    const auto ident = static_cast<std::uint32_t>(NumberArg("set-ident N", call.args[0], 0, 0xFFFFFFFFull));
    const std::uint16_t password = PasswordOption(words, "--password", 0);
    call.run = [ident, password](core::OperationContext& ctx, Result& r) {
        const common::DateTime now = common::DateTime::now();
        if (!core::WriteIdentifier(ctx, ident, password, now)) return false;
        const std::string date = ctx.Formats.DateAndTime(now);
        r.text = "ident: " + std::to_string(ident) + "\ninit_date: " + date + "\n";
        r.fields["ident"] = ident;
        r.fields["init_date"] = date;
        r.newIdentifier = ident;
        return true;
    };
}

const CommandEntry kCommands[] = {
    {"read-all", "FILE [--partial]",
     "every parameter area into the profile FILE (.mprof; - stdout); an area failed: exit 1, FILE kept",
     BindReadAll, {}, {"--partial"}, HelpGroup::Parameters},
    {"write-all", "FILE [--password P] [--new-password N] [--money-mode-ok]",
     "the profile FILE into the meter, its identifier kept (findings: exit 2, nothing sent); a profile of a meter "
     "in the other money mode (rubles/kopecks): exit 1, nothing sent, unless --money-mode-ok",
     BindWriteAll, {"--password", "--new-password"}, {"--money-mode-ok"}, HelpGroup::Parameters},
    {"set-ident", "N [--password P]", "the meter's identifier N (0..4294967295), byte 8 of its area kept",
     BindSetIdent, {"--password"}, {}, HelpGroup::Parameters},
};

}  // namespace

std::span<const CommandEntry> ParameterCommands() { return kCommands; }

}  // namespace ostrilon_cli
