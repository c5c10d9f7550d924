// Administrative and service commands: the rows of the window's command
// table that have a command-line name (menu items without a dialog), and
// the password and key writes of its two dialogs without a read. Each
// prints the text the window's box would show ("result: ..."), or fails with
// the error text. The records of the other dialogs are records of get and set.
#include <algorithm>

#include "Cli.h"
#include "Records.h"
#include "manager/core/AdminCommands.h"
#include "manager/core/ServiceDialogs.h"

namespace qcli {

namespace {

namespace core = manager::core;

// The returned action keeps a reference to the row, so the row must outlive the action. Here the
// rows come from core::AdminCommandRows(). The result string of the run is printed as "result".
Action RunRow(const core::CommandRow& row) {
    return [&row](Session& s, Output& out) { out.Field("result", s.Run(row.operation, row.access)); };
}

// Joins the parts with the separator between them only. For example, {"on","off"} with "|" gives
// "on|off", and an empty list gives "". While the output is still empty no separator is added, so
// an empty first part leaves no leading separator.
std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// One command of the table: its rows by argument ("" for none).
struct TableCommand {
    std::string name;
    // args and rows run in parallel: args[i] is the argument word that selects rows[i].
    std::vector<std::string> args;
    std::vector<const core::CommandRow*> rows;
};

// Groups the table rows by the first word of their cliName. Rows "x on" and "x off" become one
// command x with args {"on","off"}. Commands keep the order in which their name first appears.
// Rows without a cliName or an operation are dropped. So is any name that the given table already
// has.
std::vector<TableCommand> TableCommands(const CommandTable& existing) {
    std::vector<TableCommand> out;
    for (const core::CommandRow& row : core::AdminCommandRows()) {
        if (!row.cliName || !row.operation) continue;
        const std::string full = row.cliName;
        const auto blank = full.find(' ');
        const std::string name = full.substr(0, blank);
        // The clock commands have rows of their own that also show the time.
        if (existing.Find(name)) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const TableCommand& c) { return c.name == name; });
        // inserting at end() returns an iterator to the new element, so the push_backs below reach
        // it either way.
        if (it == out.end()) it = out.insert(out.end(), TableCommand{name, {}, {}});
        // A cliName without a blank gives the argument "" (the command takes no argument).
        // Otherwise everything after the first blank becomes the argument.
        it->args.push_back(blank == std::string::npos ? "" : full.substr(blank + 1));
        it->rows.push_back(&row);
    }
    return out;
}

// The check runs when the command line is parsed, so a rejected value stops with Bad before any
// session action exists. The values are copied into the action, while the dialog command is held
// by reference.
template <class V>
Action WriteRecord(const core::DialogCommand<V>& command, V values) {
    if (const std::string reason = command.check(values); !reason.empty()) Bad(command.writeError + reason);
    return [&command, values](Session& s, Output& out) {
        out.Field("result",
                  s.Run([&](core::OperationContext& ctx) { return command.write(ctx, values); }, command.writeAccess));
    };
}

Action SetPassword(const Args& a) {
    core::UserPasswordValues v;
    // LEVEL 1 or 2 becomes the combo-box index 0 or 1. For example, "2" gives 1; anything outside
    // 1..2 is refused by Integer.
    v.PasswordLevelComboBox = static_cast<int>(Integer(a[0], "LEVEL", 1, 2)) - 1;
    v.PasswordValueEdit = a[1];
    return WriteRecord(core::kUserPasswordDialog, v);
}

// The first argument becomes key A and the second key B.
Action SetKeys(const Args& a) { return WriteRecord(core::kKeysDialog, core::KeysValues{a[0], a[1]}); }

}  // namespace

// Help text, the "(access)" mark and the help group are all taken from the first row of each
// command.
void AddAdminCommands(CommandTable& t) {
    for (const TableCommand& c : TableCommands(t)) {
        const core::CommandRow& first = *c.rows.front();
        const std::string help = std::string(first.cliHelp ? first.cliHelp : "") + (first.access ? " (access)" : "");
        const HelpGroup group = first.menu == core::CommandMenu::Admin ? HelpGroup::Admin : HelpGroup::Service;
        // A single row with no argument becomes a plain command. Anything else takes exactly one
        // argument, chosen from the row's words.
        if (c.rows.size() == 1 && c.args.front().empty()) {
            t.Add(Row(c.name).Shown(c.name, help).In(group).Runs(RunRow(first)));
            continue;
        }
        // c is copied into the lambda, so the lambda keeps its own args and row pointers after the
        // vector from TableCommands is gone.
        t.Add(Row(c.name).Takes(1).Shown(c.name + " " + Join(c.args, "|"), help).In(group).Does([c](const Args& a) {
            for (std::size_t i = 0; i < c.args.size(); ++i)
                if (a[0] == c.args[i]) return RunRow(*c.rows[i]);
            // Reached only when no word matches. For args {"on","off"} the message reads "x takes
            // on or off".
            Bad(c.name + " takes " + Join(c.args, " or "));
        }));
    }
    t.Add(Row("set-password").Takes(2)
              .Shown("set-password LEVEL PASSWORD", "write the password of access level 1 or 2 (access)")
              .In(HelpGroup::Admin)
              .Does(SetPassword));
    t.Add(Row("set-keys").Takes(2).Shown("set-keys A B", "write the access keys A and B (access)").In(HelpGroup::Admin).Does(SetKeys));
}

// ShownOnly names controls that set refuses. Selects names controls that may be given to get to
// pick what is read. Calibration is given no write function.
void AddServiceRecords(RecordTable& t) {
    using namespace manager::core;
    t.Add(Record<VoltageValues>("voltage", "voltage thresholds of the contactor control, V (structure 23)", ReadVoltage,
                                WriteVoltage));
    t.Add(Record<ContactorTariffValues>("contactor-tariffs", "contactor per tariff: Включать/Отключать (structure 27)",
                                        ReadContactorTariffs, WriteContactorTariffs));
    t.Add(Record<InternetValues>("internet", "APN, server port, GPRS (structures 25, 26)", ReadInternet, WriteInternet)
              .ShownOnly({"IPEdit"}));
    t.Add(Record<FunctionsValues>("functions", "additional functions (structure 28)", ReadFunctions, WriteFunctions));
    t.Add(Record<PulsesValues>("pulses", "verification pulses per kW*h and their flags (structure 18)", ReadPulses,
                               WritePulses)
              .ShownOnly({"one_izm_elCheckBox"}));
    t.Add(Record<LoraPowerValues>("lora", "LoRa power, mW", ReadLoraPower, WriteLoraPower));
    t.Add(Record<SpeedValues>("speed", "speed and type of an interface channel", ReadSpeed, WriteSpeed)
              .Selects({"ChannelNumberComboBox"}));
    t.Add(Record<CalibrationValues>("calibration", "calibration coefficients of both channels", ReadCalibration,
                                    nullptr));
}

}  // namespace qcli
