// The commands of the menu "Команда" that fit the command line (from the
// core's table), and the tool's own: the clock set to a given time, any
// area record, the currency identifier read or set.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "Cli.h"
#include "console/core/MeterCommands.h"

namespace ostrilon_cli {

namespace {

namespace core = console::core;
using core::OperationContext;

// --- the commands of the window's menu that fit the command line -------------------

std::vector<std::string> SplitWords(const char* text) {
    // Words are split on any run of whitespace, so an empty or blank text gives an empty vector.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// One command of the tool over the rows of the core's table that share its
// name; the words after it choose the row ("contactor off", "channel 2 on").
struct TableCommand {
    // The name shared by every row in rows, taken from the core table's cliName.
    std::string name;
    std::vector<const core::CommandRow*> rows;
    // Set from the word count of the first row added under this name (see TableCommands);
    // Arguments and Bind expect each row to have this many words.
    std::size_t wordCount = 0;

    // "on|off|release", "1|2 on|off": the choices of each word in turn.
    std::string Arguments() const {
        // Each word position lists its distinct choices in row order; for rows "1 on", "1 off", "2
        // on" and "2 off", position 0 gives "1|2" and position 1 gives "on|off", so the result is
        // "1|2 on|off".
        std::string out;
        for (std::size_t i = 0; i < wordCount; ++i) {
            std::vector<std::string> seen;
            for (const core::CommandRow* r : rows) {
                const std::string w = SplitWords(r->cliWords)[i];
                if (std::find(seen.begin(), seen.end(), w) == seen.end()) seen.push_back(w);
            }
            if (i > 0) out += " ";
            for (std::size_t k = 0; k < seen.size(); ++k) out += (k > 0 ? "|" : "") + seen[k];
        }
        return out;
    }

    void Bind(Words& words, Call& call) const {
        // Take throws UsageError when fewer than wordCount words remain, so args always has
        // wordCount entries from here on.
        call.args = words.Take(call.name, wordCount);
        std::string typed;
        // The typed words are joined with single spaces and compared exactly with each row's
        // cliWords; "channel 2 on" gives args "2", "on" and typed "2 on".
        for (const auto& a : call.args) typed += (typed.empty() ? "" : " ") + a;
        const core::CommandRow* row = nullptr;
        for (const core::CommandRow* r : rows)
            if (typed == r->cliWords) row = r;
        if (!row) {
            std::vector<std::string> choices;
            for (const core::CommandRow* r : rows) choices.emplace_back(r->cliWords);
            // With one word the message lists whole rows ("on, off или release"); with more it
            // shows the choices of each word in turn from Arguments().
            const std::string wanted = wordCount == 1 ? Alternatives(choices) : Arguments();
            throw UsageError{call.name + ": ожидается " + wanted + ", получено \"" + typed + "\""};
        }
        // This copies call before run is set, so the copy has only its name and args; Confirm uses
        // them for the "name args: ok" line.
        call.run = [row, call](OperationContext& ctx, Result& r) {
            core::CommandResult result;
            const bool ok = row->operation(ctx, result);
            // Only a row whose reply is Clock prints a value; every other row only has to succeed.
            if (row->reply != core::CommandReply::Clock) return Confirm(call, ok, r);
            if (!ok) return false;
            r.text = call.name + ": " + result.Clock.toIsoString() + "\n";
            r.fields["datetime"] = result.Clock.toIsoString();
            return true;
        };
    }
};

std::vector<TableCommand> TableCommands() {
    std::vector<TableCommand> out;
    for (const core::CommandRow& row : core::MeterCommandRows()) {
        // Rows without a cliName stay out of the tool.
        if (!row.cliName) continue;
        // Rows are grouped by cliName in the order the name first appears, so --help follows the
        // core table's order.
        auto it = std::find_if(out.begin(), out.end(), [&](const TableCommand& c) { return c.name == row.cliName; });
        if (it == out.end()) {
            out.push_back({row.cliName, {}, SplitWords(row.cliWords).size()});
            it = out.end() - 1;
        }
        it->rows.push_back(&row);
    }
    return out;
}

// --- the tool's own commands ------------------------------------------------------------

void BindSetDateTime(Words& words, Call& call) {
    // The time is left empty here and replaced by the computer's time only when the command runs,
    // not when the line is parsed.
    common::DateTime when;  // empty: this computer's time when it runs
    // The time is optional: a following word that looks like a date is it.
    if (const std::string* next = words.Peek(); next && !next->empty() && std::isdigit(static_cast<unsigned char>((*next)[0]))) {
        const auto t = common::DateTime::fromIsoString(*next);
        if (!t) throw UsageError{"set-datetime: неверная дата и время \"" + *next + "\" (нужно YYYY-MM-DDTHH:MM:SS)"};
        if (t->year() < 2000 || t->year() > 2099) throw UsageError{"set-datetime: часы счетчика хранят годы 2000..2099"};
        when = *t;
        call.args.push_back(words.Next());
    }
    call.run = [when](OperationContext& ctx, Result& r) {
        const auto t = when.isEmpty() ? common::DateTime::now() : when;
        // The time is rebuilt from its date and time fields only, so it is whole seconds and the
        // text and JSON show the value that was written.
        const auto whole = common::DateTime::makeOrEmpty(t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second());
        if (!core::WriteClock(ctx, whole)) return false;
        r.text = "set-datetime: " + whole.toIsoString() + "\n";
        r.fields["datetime"] = whole.toIsoString();
        return true;
    };
}

void BindReadArea(Words& words, Call& call) {
    call.args = words.Take(call.name, 2);
    // NumberArg takes decimal or 0x hexadecimal and throws UsageError outside the range, so the
    // casts cannot truncate.
    const auto area = static_cast<std::uint8_t>(NumberArg("read-area CODE", call.args[0], 0, 255));
    const auto index = static_cast<std::uint16_t>(NumberArg("read-area INDEX", call.args[1], 0, 65535));
    call.run = [area, index](OperationContext& ctx, Result& r) {
        console::TCounterCommunication& meter = ctx.Link;
        if (!meter.ReadArea(area, index)) return false;
        const int n = meter.AreaDataLength;
        const std::uint8_t* d = meter.AreaData.data();
        std::ostringstream dump;
        dump << "read-area " << static_cast<int>(area) << " " << index << ": " << n << " bytes\n";
        // Each line shows 16 bytes after a four-digit hex offset; with n = 20 you get "0000:" with
        // 16 bytes and then "0010:" with 4.
        for (int off = 0; off < n; off += 16) {
            char addr[16];
            std::snprintf(addr, sizeof addr, "%04X:", off);
            dump << addr << ' ' << Hex(d + off, std::min(16, n - off), " ") << "\n";
        }
        r.text = dump.str();
        r.fields["area"] = area;
        r.fields["index"] = index;
        r.fields["length"] = n;
        // The JSON "data" field is the whole record as one unbroken hex string, unlike the text
        // dump.
        r.fields["data"] = Hex(d, n, "");
        return true;
    };
}

bool IsCommand(const std::string& word) {
    const auto& all = AllCommands();
    return std::any_of(all.begin(), all.end(), [&](const CommandEntry* c) { return c->name == word; });
}

// "currency" reads the identifier as "Смена валюты" does first; "currency
// ABC" writes one that the window's editor would take, and nothing else.
void BindCurrency(Words& words, Call& call) {
    // With no word left, or when the next word names a command ("currency read-all x"), currency
    // reads the code instead of taking that word as one.
    if (const std::string* next = words.Peek(); !next || IsCommand(*next)) {
        call.run = [](OperationContext& ctx, Result& r) {
            std::string code;
            if (!core::ReadCurrency(ctx, code)) return false;
            r.text = "currency: " + code + "\n";
            r.fields["currency"] = code;
            return true;
        };
        return;
    }
    call.args.push_back(words.Next());
    const std::string code = call.args[0];
    // The code is checked while parsing, so an unacceptable one stops the run before any line is
    // opened.
    if (!core::CurrencyAccepted(code))
        throw UsageError{"currency: нужны ровно три символа с кодами 65..122 (A..Z, [\\]^_`, a..z), получено \"" +
                         code + "\""};
    call.run = [code, call](OperationContext& ctx, Result& r) { return Confirm(call, core::WriteCurrency(ctx, code), r); };
}

// Each after the command it follows in --help.
struct OwnCommand {
    // The name of the command this entry follows in --help.
    const char* after;
    CommandEntry entry;
};

// The entries are inserted in this order, so read-area finds set-datetime because set-datetime was
// inserted just before it.
const OwnCommand kOwnCommands[] = {
    {"datetime",
     {"set-datetime", "[YYYY-MM-DDTHH:MM:SS]", "set the meter clock (default: this computer's time)", BindSetDateTime}},
    {"set-datetime",
     {"read-area", "CODE INDEX", "one area record as hex (CODE 0..255, INDEX 0..65535; decimal or 0x...)",
      BindReadArea, {}, {}, HelpGroup::Areas}},
    {"range", {"currency", "[ABC]", "read the currency identifier, or set it (three characters A..z)", BindCurrency}},
};

}  // namespace

std::span<const CommandEntry> MeterCommands() {
    // Built once on the first call; the span returned points into this static vector.
    static const std::vector<CommandEntry> all = [] {
        std::vector<CommandEntry> out;
        for (const TableCommand& c : TableCommands()) {
            // The help line of a grouped command comes from its first row.
            out.push_back({c.name, c.Arguments(), c.rows.front()->cliHelp,
                           [c](Words& words, Call& call) { c.Bind(words, call); }});
        }
        for (const OwnCommand& own : kOwnCommands) {
            auto at = std::find_if(out.begin(), out.end(), [&](const CommandEntry& e) { return e.name == own.after; });
            // An entry whose "after" is not found goes at the end.
            out.insert(at == out.end() ? at : at + 1, own.entry);
        }
        return out;
    }();
    return all;
}

}  // namespace ostrilon_cli
