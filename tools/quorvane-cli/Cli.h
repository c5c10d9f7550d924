#pragma once
// What every command of quorvane-cli shares: the two kinds of failure and
// their exit codes, argument parsing, output as lines or JSON, the session
// a command runs in, and the command table that features add their rows to
// (one Commands_<Feature>.cpp per feature, listed in Commands()).

#include <cstdint>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "common/core/DateTime.h"
#include "common/core/FileFindings.h"
#include "manager/core/Access.h"
#include "meter34/MeterConnection.h"

namespace manager::core {
struct Configuration;
}

namespace qcli {

using common::DateTime;
using Args = std::vector<std::string>;

// Wrong options or arguments: exit code 2, found before the line is touched.
struct Usage {
    std::string text;
};
// A meter or link failure: exit code 1, the Russian reason on stderr.
struct Failure {
    std::string text;
    // What the command had read before it failed, for its JSON object
    // (`table`: the rows of a view that stopped part way).
    std::vector<std::vector<std::string>> table = {};
};
// A file a command cannot take or use, found before the line is touched:
// exit code 2 like wrong usage. A file taken in (a configuration) with
// findings: "Файл не принят: N замечаний" and a line each on stderr, an
// array "findings" with --json. An output or template that cannot be used:
// the text alone.
using Refusal = common::FileRefusal;
[[noreturn]] void Bad(const std::string& text);
// Prints a refusal: the findings or the text on stderr, the JSON line too.
void PrintRefusal(const Refusal& r);

// ---- arguments ----

// A whole decimal number in lo..hi, or Usage naming what.
long long Integer(const std::string& text, const char* what, long long lo, long long hi);
// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, or Usage.
DateTime Date(const std::string& text);
// Hexadecimal bytes (blanks, ':' and '-' between them allowed), at most maxBytes.
std::vector<std::uint8_t> ParseHex(const std::string& text, std::size_t maxBytes);

// ---- output ----

std::string Hex(const std::uint8_t* p, int n);
// "YYYY-MM-DD HH:MM:SS".
std::string Text(const DateTime& t);

// One command's output: ordered fields and an optional table, printed as
// "key: value" lines and tab-separated rows, or as one JSON object.
class Output {
public:
    using Rows = std::vector<std::vector<std::string>>;
    Output(bool json, std::string command) : json_(json), command_(std::move(command)) {}
    void Field(const std::string& key, const std::string& value);
    void Number(const std::string& key, long long value);
    void Table(const std::string& key, Rows rows);
    // In the JSON object only (records: which record the NAME=VALUE lines are).
    void JsonField(const std::string& key, const std::string& value);
    // The value alone on its line (a path a script takes as it is); under key in JSON.
    void Line(const std::string& key, const std::string& value);
    // One "key: value" line per value; in JSON an array under key.
    void List(const std::string& key, std::vector<std::string> values);
    // What follows is another JSON object of the same command (a month of
    // the schedule each); the text lines simply go on.
    void NextObject() { breaks_.push_back(fields_.size()); }
    // Lines as NAME=VALUE instead of "key: value".
    void Assignments() { separator_ = "="; }
    // Everything printed on standard error instead (a command whose file
    // went to standard output: "report -").
    void ToStandardError() { stream_ = &std::cerr; }
    // The exit code of a command that ran but found what a script must hear
    // of (verify-config: 3 when the meter differs); 0 by default.
    void ExitCode(int code) { exitCode_ = code; }
    int ExitCode() const { return exitCode_; }
    void Print() const;
    // The JSON line of a failed command (nothing in line mode: the reason goes
    // to stderr), with the rows read before the failure when there are any.
    static void PrintFailure(bool json, const std::string& command, const std::string& text, const Rows& table = {});

private:
    struct Item {
        std::string key, text;
        long long number;
        bool isNumber;
        bool jsonOnly = false;
        bool bare = false;
        bool isList = false;
        std::vector<std::string> list = {};
    };
    bool json_;
    std::string command_;
    std::string separator_ = ": ";
    std::vector<Item> fields_;
    std::vector<std::size_t> breaks_;  // where each JSON object after the first begins in fields_
    std::string tableKey_;
    Rows table_;
    int exitCode_ = 0;
    std::ostream* stream_ = &std::cout;
};

// ---- options and the session ----

struct Options {
    meter34::ConnectionSettings conn;
    std::uint32_t meter = 0;
    std::uint16_t version = 0;
    std::string addr;  // PLC modem ID or route
    bool haveAddr = false;
    int level = 1;
    std::int32_t password = 1, keyA = 1, keyB = 1;
    int extraTimeout = -1;  // -1: the link's own (20000 over TCP and dial-up)
    bool json = false;
    bool trace = false;  // --trace (or QUORVANE_TRACE=1): the exchange log on stderr
    std::string record;  // --record FILE: the session file, empty when not asked
};

// The open connection a command runs against.
class Session {
public:
    Session(const Options& options, meter34::TMeterConnection& connection) : options_(options), c_(connection) {}
    const Options& options() const { return options_; }
    meter34::TMeterConnection& connection() { return c_; }
    meter34::TMeter& meter() { return *c_.Meter; }

    // Throws the failure of the last request: prefix and the meter layer's
    // reason, or the lost-connection text when the link is gone.
    [[noreturn]] void Fail(const std::string& prefix);
    // Runs an operation of the window's core, inside an access session
    // (opened with --level --password --key-a --key-b, always closed again)
    // when withAccess; returns its result text, throws its failure. hooks
    // hear what the operation reports (none by default).
    std::string Run(const manager::core::MeterOperation& operation, bool withAccess = false,
                    common::OperationHooks& hooks = common::NoHooks());
    // Runs a changing command inside an access session that is always closed
    // again; a failure throws with prefix.
    void WithAccess(const std::function<bool()>& op, const std::string& prefix);
    // The access fields the options give.
    manager::core::AccessValues Access() const;

private:
    const Options& options_;
    meter34::TMeterConnection& c_;
};

// ---- the command table ----

// What a command does against the meter, its arguments already checked.
using Action = std::function<void(Session&, Output&)>;

// The groups of --help, as the window's menus and pages hold the same work.
enum class HelpGroup { Connection, Parametrization, Admin, Service, Statistics, Structures };

struct CommandRow {
    std::string name;
    int minArgs = 0;
    int maxArgs = 0;
    // Left column of --help ("energy TYPE TARIFF DATE SLICE"); empty when
    // another row's usage names this command too ("state | status").
    std::string usage;
    std::string help;
    // Checks the arguments (Usage on bad ones) and returns what runs later;
    // prepareWith also sees the options (the meter number, --json).
    std::function<Action(const Args&)> prepare;
    std::function<Action(const Args&, const Options&)> prepareWith;
    // Applies the meter's addressing (number, PLC modem or route) first.
    bool addressed = true;
    // Refuses a connection the command cannot run on (the usage error text), or "".
    std::function<std::string(const Options&)> refuse;
    // Options of this command alone, each with a value ("--csv FILE" or
    // "--csv=FILE"), taken after its arguments and handed to prepare as the
    // two words "--csv", "FILE" behind them.
    std::vector<std::string> ownOptions;
    // Flags of this command alone ("--partial"), taken among its own options
    // and handed to prepare as the one word.
    std::vector<std::string> ownFlags;
    HelpGroup group = HelpGroup::Structures;
    // Whether the command, with these arguments, does without a meter (a
    // file into a file): the line is then not opened for it. Empty: never.
    std::function<bool(const Args&)> offline;

    // A row reads as one line of the table:
    //   Row("energy").Takes(4).Shown("energy TYPE TARIFF DATE SLICE", "one energy value (W*h)").Does(Energy)
    CommandRow& Takes(int min, int max = -1) {
        minArgs = min;
        maxArgs = max < 0 ? min : max;
        return *this;
    }
    CommandRow& Shown(std::string usageText, std::string helpText) {
        usage = std::move(usageText);
        help = std::move(helpText);
        return *this;
    }
    CommandRow& Does(std::function<Action(const Args&)> prepareStep) {
        prepare = std::move(prepareStep);
        return *this;
    }
    CommandRow& DoesWith(std::function<Action(const Args&, const Options&)> prepareStep) {
        prepareWith = std::move(prepareStep);
        return *this;
    }
    // A command without arguments: always the same action.
    CommandRow& Runs(Action action);
    CommandRow& Unaddressed() {
        addressed = false;
        return *this;
    }
    CommandRow& Refuses(std::function<std::string(const Options&)> check) {
        refuse = std::move(check);
        return *this;
    }
    CommandRow& Owns(std::vector<std::string> options, std::vector<std::string> flags = {}) {
        ownOptions = std::move(options);
        ownFlags = std::move(flags);
        return *this;
    }
    CommandRow& In(HelpGroup g) {
        group = g;
        return *this;
    }
    CommandRow& OfflineWhen(std::function<bool(const Args&)> check) {
        offline = std::move(check);
        return *this;
    }
};

inline CommandRow Row(std::string name) {
    CommandRow r;
    r.name = std::move(name);
    return r;
}


class CommandTable {
public:
    void Add(CommandRow row) { rows_.push_back(std::move(row)); }
    // A line of --help for a form of a command listed elsewhere ("get
    // tariffs [MONTH]" of get).
    void AddHelp(HelpGroup group, std::string usage, std::string help);
    const CommandRow* Find(const std::string& name) const;
    const std::vector<CommandRow>& rows() const { return rows_; }
    // The "Commands" lines of --help, by group, one line each.
    std::string Help() const;

private:
    std::vector<CommandRow> rows_;
};

// Every command, in the order of --help.
const CommandTable& Commands();
// A line of --help: the usage, the help in its column.
std::string HelpLine(const std::string& usage, const std::string& help);
// The "Views of table" lines of --help (Commands_Views.cpp).
std::string TableViewsHelp();

// The rows of each feature (Commands_<Feature>.cpp).
void AddClockCommands(CommandTable& t);
void AddViewCommands(CommandTable& t);
void AddRecordCommands(CommandTable& t);
void AddTariffCommands(CommandTable& t);
void AddParameterCommands(CommandTable& t);
void AddReadingCommands(CommandTable& t);
void AddStructureCommands(CommandTable& t);
void AddAdminCommands(CommandTable& t);
void AddPlcCommands(CommandTable& t);
void AddConfigCommands(CommandTable& t);
void AddProtocolCommands(CommandTable& t);

// A configuration file (".m_cfg") as "Загрузить конфигурацию..." loads it
// into a window that has just started; a file that cannot be read, or with
// any finding, is a Refusal (Commands_Config.cpp).
manager::core::Configuration LoadConfigurationOrRefuse(const std::string& path);
// An output file a command will write after its exchange: Refusal when it
// cannot be replaced ("-" is standard output and always can).
void CheckOutputOrRefuse(const std::string& path);

// `get RECORD` of a record of the record table (Records.h), for commands
// that are older names of it.
Action GetRecord(const std::string& record);

// Records of get and set whose words are not NAME=VALUE: the tab "Тарифы и
// праздники" (Commands_Tariffs.cpp). get and set take the words after the
// record's name.
struct OwnRecord {
    const char* name;
    Action (*get)(const Args& words);
    Action (*set)(const Args& words);
};
std::span<const OwnRecord> OwnRecords();
const OwnRecord* FindOwnRecord(const std::string& name);

// ---- the command line ----

struct PlannedCommand {
    const CommandRow* row;
    Args args;
    Action action;
    bool needsMeter = true;
};

struct CommandLine {
    Options options;
    std::vector<PlannedCommand> commands;
    bool help = false;  // --help: print Usage() and nothing else
};

// Parses everything (Usage on any error); nothing is opened.
CommandLine ParseCommandLine(int argc, char** argv);
// The text of --help.
std::string UsageText();

}  // namespace qcli
