/*
 * Implements what every command shares: argument parsers that report bad input by throwing Usage,
 * an Output that collects fields and an optional table and prints them once as lines or as JSON
 * objects, printers for failures and refusals, a Session that runs the window core's meter
 * operations and turns their failure into Failure, and the command table. A command fills its
 * Output first and Print is called afterwards. The table is built on the first Commands() call,
 * and each feature's Add*Commands contributes its rows.
 */
#include "Cli.h"

#include <cctype>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/core/FileFindingsJson.h"

namespace qcli {

using namespace meter34;

// Every parser below reports bad input through this one throw, so callers only ever catch Usage.
void Bad(const std::string& text) { throw Usage{text}; }

// A failed parse and an out-of-range value give the same message, e.g. Integer("70", "month", 1,
// 12) throws "month: \"70\" is not an integer in 1..12".
long long Integer(const std::string& text, const char* what, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInteger(text, v) || v < lo || v > hi)
        Bad(std::string(what) + ": \"" + text + "\" is not an integer in " + std::to_string(lo) + ".." +
            std::to_string(hi));
    return v;
}

DateTime Date(const std::string& text) {
    auto d = DateTime::fromIsoString(text);
    if (!d) Bad("\"" + text + "\" is not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
    return *d;
}

// Separators are removed before pairing, so "0A:ff" and "0a ff" both give digits "0Aff" and the
// bytes {0x0A, 0xFF}. The byte limit is checked only after every pair has parsed, so bad digits
// are reported before excess length.
std::vector<std::uint8_t> ParseHex(const std::string& text, std::size_t maxBytes) {
    std::string digits;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch)) && ch != ':' && ch != '-') digits += ch;
    if (digits.size() % 2 != 0) Bad("HEX must have an even number of digits");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned v = 0;
        // The isxdigit checks are needed because %2x alone would accept a sign or a single digit,
        // as in "+1" or "AG".
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) || !std::isxdigit(static_cast<unsigned char>(digits[i + 1])) ||
            std::sscanf(digits.c_str() + i, "%2x", &v) != 1)
            Bad("HEX: \"" + text + "\" is not hexadecimal");
        out.push_back(static_cast<std::uint8_t>(v));
    }
    if (out.size() > maxBytes) Bad("HEX: at most " + std::to_string(maxBytes) + " bytes");
    return out;
}

// Bytes are written upper-case with single blanks between them and none in front; b holds " XX"
// plus its terminator. For example, {0x0A, 0xFF} gives "0A FF", and n <= 0 gives "".
std::string Hex(const std::uint8_t* p, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        out += b;
    }
    return out;
}

std::string Text(const DateTime& t) {
    std::string s = t.toIsoString();
    // Replaces the ISO 'T' at index 10 with a blank and cuts everything after the seconds. A
    // string shorter than 19 characters comes back whole, because substr clamps.
    if (s.size() >= 19) s[10] = ' ';
    return s.substr(0, 19);
}

// ---- output ----

void Output::Field(const std::string& key, const std::string& value) { fields_.push_back({key, value, 0, false, false}); }

// Keeps both the text for line mode and the value, so JSON gets a number rather than a string.
void Output::Number(const std::string& key, long long value) {
    fields_.push_back({key, std::to_string(value), value, true, false});
}

// The sixth initializer sets bare: in line mode the value is printed without its key.
void Output::Line(const std::string& key, const std::string& value) {
    fields_.push_back({key, value, 0, false, false, true});
}

void Output::JsonField(const std::string& key, const std::string& value) {
    fields_.push_back({key, value, 0, false, true});
}

void Output::List(const std::string& key, std::vector<std::string> values) {
    Item item{key, "", 0, false};
    item.isList = true;
    item.list = std::move(values);
    fields_.push_back(std::move(item));
}

// There is one table per Output, and a second call replaces the first key and rows.
void Output::Table(const std::string& key, Rows rows) {
    tableKey_ = key;
    table_ = std::move(rows);
}

namespace {
// One JSON object per line; texts from a meter are never trusted to be UTF-8.
void PrintJson(const nlohmann::ordered_json& j, std::ostream& out = std::cout) {
    // The replace handler substitutes invalid UTF-8 instead of throwing, and the flush makes each
    // object appear as soon as it is printed.
    out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    out.flush();
}
}  // namespace

void Output::Print() const {
    if (json_) {
        // One object per part of the fields; the table goes with the last.
        std::vector<std::size_t> starts = {0};
        starts.insert(starts.end(), breaks_.begin(), breaks_.end());
        starts.push_back(fields_.size());
        for (std::size_t part = 0; part + 1 < starts.size(); ++part) {
            nlohmann::ordered_json j;
            j["command"] = command_;
            j["ok"] = true;
            for (std::size_t i = starts[part]; i < starts[part + 1]; ++i) {
                const Item& f = fields_[i];
                // jsonOnly and bare items land in JSON like any other text field, under their key.
                if (f.isNumber) j[f.key] = f.number;
                else if (f.isList) j[f.key] = f.list;
                else j[f.key] = f.text;
            }
            // tableKey_ is empty only while Table was never called.
            if (part + 2 == starts.size() && !tableKey_.empty()) j[tableKey_] = table_;
            PrintJson(j, *stream_);
        }
        return;
    }
    std::ostream& out = *stream_;
    // Line mode ignores breaks_ and skips jsonOnly items. A bare item is tested before a list, and
    // the table rows follow all fields, tab-separated and without their key.
    for (const auto& f : fields_)
        if (f.bare) out << f.text << "\n";
        else if (f.isList)
            for (const std::string& v : f.list) out << f.key << separator_ << v << "\n";
        else if (!f.jsonOnly) out << f.key << separator_ << f.text << "\n";
    for (const auto& r : table_) {
        for (std::size_t k = 0; k < r.size(); ++k) out << (k ? "\t" : "") << r[k];
        out << "\n";
    }
    out.flush();
}

// Writes to std::cout regardless of any ToStandardError on the command's Output.
void Output::PrintFailure(bool json, const std::string& command, const std::string& text, const Rows& table) {
    if (!json) return;
    nlohmann::ordered_json j;
    j["command"] = command;
    j["ok"] = false;
    j["error"] = text;
    if (!table.empty()) j["table"] = table;
    PrintJson(j);
}

void PrintRefusal(const Refusal& r) {
    const bool found = !r.findings.empty();
    // Non-empty findings take precedence over the text, both on stderr and in the JSON "error".
    std::cerr << (found ? common::RefusalText(r.findings) : r.text) << "\n";
    if (!r.json) return;
    nlohmann::ordered_json j;
    j["command"] = r.command;
    j["ok"] = false;
    j["error"] = found ? common::RefusalHeading(r.findings.size()) : r.text;
    if (found) j["findings"] = common::FindingsJson(r.findings);
    PrintJson(j);
}

// ---- the session ----

namespace {
constexpr char kLostLink[] = "Потеряно подключение! Необходимо переподключиться";
}

void Session::Fail(const std::string& prefix) {
    std::uint8_t code = 0;
    std::string text;
    // The meter's reason is fetched first, but a dropped link replaces it with the lost-connection
    // text.
    c_.Meter->GetResultText(code, text);
    if (!c_.Link->Connected) throw Failure{kLostLink};
    throw Failure{prefix + text};
}

// The four values are sent as decimal strings in the order level, password, keyA, keyB.
manager::core::AccessValues Session::Access() const {
    return {std::to_string(options_.level), std::to_string(options_.password), std::to_string(options_.keyA),
            std::to_string(options_.keyB)};
}

std::string Session::Run(const manager::core::MeterOperation& operation, bool withAccess,
                         common::OperationHooks& hooks) {
    // --tries, --timeout and --pause as the exchange values (a command that
    // changes the link's settings for one exchange restores them from here).
    const manager::core::ExchangeValues exchange{options_.conn.TryCount, options_.conn.Timeout,
                                                 options_.conn.RetryPause};
    manager::core::OperationContext ctx(c_, hooks, common::Formats(), exchange);
    // A false result is thrown as Failure, and a lost link wins over the status text.
    const bool ok = withAccess ? manager::core::WithAccess(ctx, Access(), operation) : operation(ctx);
    if (!ok) {
        if (!c_.Link->Connected) throw Failure{kLostLink};
        throw Failure{ctx.StatusText};
    }
    return ctx.StatusText;
}

void Session::WithAccess(const std::function<bool()>& op, const std::string& prefix) {
    // A false op result becomes the value of ctx.Fail(prefix), which Run treats like any operation
    // result.
    Run([&](manager::core::OperationContext& ctx) { return op() || ctx.Fail(prefix); }, true);
}

// ---- the command table ----

CommandRow& CommandRow::Runs(Action action) {
    // The prepare step ignores its arguments and hands back the same action each time.
    prepare = [action = std::move(action)](const Args&) { return action; };
    return *this;
}

const CommandRow* CommandTable::Find(const std::string& name) const {
    // Rows added by AddHelp have no name and so are never found; with duplicate names the earliest
    // row wins.
    for (const auto& r : rows_)
        if (!r.name.empty() && r.name == name) return &r;
    return nullptr;
}

// The row has usage and help only, with no name and no prepare; it exists solely for Help().
void CommandTable::AddHelp(HelpGroup group, std::string usage, std::string help) {
    CommandRow r;
    r.usage = std::move(usage);
    r.help = std::move(help);
    r.group = group;
    rows_.push_back(std::move(r));
}

std::string HelpLine(const std::string& usage, const std::string& help) {
    // The help column starts after 25 characters, or after 37 for long
    // usages, and at least two blanks after the usage.
    const std::size_t width = usage.size() < 24 ? 25 : usage.size() < 36 ? 37 : usage.size() + 2;
    return "  " + usage + std::string(width - usage.size(), ' ') + help + "\n";
}

std::string CommandTable::Help() const {
    struct Heading {
        HelpGroup group;
        const char* text;
    };
    static constexpr Heading kHeadings[] = {
        {HelpGroup::Connection, "Подключение (the window's menu):"},
        {HelpGroup::Parametrization, "Параметризация (the window's menu and page):"},
        {HelpGroup::Admin, "Административные функции (the window's menu):"},
        {HelpGroup::Service, "Сервисные функции (the window's menu):"},
        {HelpGroup::Statistics, "Статистика (the window's page):"},
        {HelpGroup::Structures, "Structures by number (no window):"},
    };
    std::string out = "Commands, grouped as the window's menus and pages; (access): inside an access session.\n";
    // Groups print in kHeadings order and rows in table order. Rows with an empty usage, the
    // aliases, are left out.
    for (const Heading& h : kHeadings) {
        out += std::string("\n") + h.text + "\n";
        for (const auto& r : rows_)
            if (r.group == h.group && !r.usage.empty()) out += HelpLine(r.usage, r.help);
    }
    return out;
}

const CommandTable& Commands() {
    // The static is initialized once, thread-safely, on first use. The order of the adders fixes
    // the order of help within each group and which duplicate Find returns.
    static const CommandTable table = [] {
        CommandTable t;
        AddClockCommands(t);
        AddViewCommands(t);
        AddRecordCommands(t);
        AddTariffCommands(t);
        AddParameterCommands(t);
        AddReadingCommands(t);
        AddStructureCommands(t);
        AddAdminCommands(t);
        AddPlcCommands(t);
        AddConfigCommands(t);
        AddProtocolCommands(t);
        return t;
    }();
    return table;
}

}  // namespace qcli
