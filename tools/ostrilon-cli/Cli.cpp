/*
 * Turns the command words into a list of calls. ParseCommands looks each name up in the command
 * tables that AllCommands joins. The matching entry's bind then takes its arguments and options
 * through Words, which keeps the read position and which options were asked for. Options no bound
 * command asked for are refused after all words are read. The rest are helpers the commands share:
 * range-checked numbers, help layout, hex dumps, the ok line, and JSON lines for commands and
 * refusals.
 */
#include "Cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/core/FileFindingsJson.h"

namespace ostrilon_cli {

std::vector<std::string> Words::Take(const std::string& command, std::size_t n) {
    // Subtracting instead of adding avoids overflow of next_ + n; with 3 words, next_ 2 and n 2,
    // only 1 is left, so the command is refused.
    if (words_.size() - next_ < n) throw UsageError{command + ": не хватает аргументов"};
    std::vector<std::string> taken(words_.begin() + static_cast<long>(next_), words_.begin() + static_cast<long>(next_ + n));
    next_ += n;
    return taken;
}

const std::string* Words::Option(const std::string& name) {
    const auto it = options_.find(name);
    if (it == options_.end()) return nullptr;
    // Only options a command looks up count as used, so Untaken later reports the rest.
    taken_[name] = true;
    return &it->second;
}

std::vector<std::string> Words::Untaken() const {
    std::vector<std::string> out;
    for (const auto& [name, value] : options_)
        if (!taken_.count(name)) out.push_back(name);
    return out;
}

const std::vector<const CommandEntry*>& AllCommands() {
    // Built once, on the first call, in the order meter, parameter, statistics; within a help
    // group the commands are listed in this order.
    static const std::vector<const CommandEntry*> all = [] {
        std::vector<const CommandEntry*> out;
        for (const auto table : {MeterCommands(), ParameterCommands(), StatisticsCommands()})
            for (const CommandEntry& c : table) out.push_back(&c);
        return out;
    }();
    return all;
}

std::vector<Call> ParseCommands(const std::vector<std::string>& words, const std::map<std::string, std::string>& options) {
    std::vector<Call> calls;
    Words w(words, options);
    while (!w.Done()) {
        Call call;
        call.name = w.Next();
        const CommandEntry* entry = nullptr;
        // The loop does not stop at a match, so if two tables share a name the later entry is
        // used.
        for (const CommandEntry* c : AllCommands())
            if (call.name == c->name) entry = c;
        if (!entry) throw UsageError{"неизвестная команда \"" + call.name + "\""};
        try {
            entry->bind(w, call);
        } catch (FileRefusal& r) {
            r.command = call.name;
            r.args = call.args;
            throw;
        }
        calls.push_back(std::move(call));
    }
    if (calls.empty()) throw UsageError{"не задана команда"};
    // Only the first untaken option is reported. Its owner is the last command listing it among
    // options or flags, and it is empty if none does.
    for (const std::string& option : w.Untaken()) {
        std::string owner;
        for (const CommandEntry* c : AllCommands())
            for (const auto* names : {&c->options, &c->flags})
                for (const std::string& o : *names)
                    if (o == option) owner = c->name;
        throw UsageError{option + " относится к команде " + owner};
    }
    return calls;
}

std::string CommandsHelp() {
    struct Heading {
        HelpGroup group;
        const char* text;
    };
    static constexpr Heading kHeadings[] = {
        {HelpGroup::Command, "Команда (the window's menu):"},
        {HelpGroup::Parameters, "Параметры (the window's page; Файл: its profile):"},
        {HelpGroup::Statistics, "Статистика (the window's page):"},
        {HelpGroup::Areas, "Areas by number (no window):"},
    };
    // Name and arguments in the first 30 columns, the help from column 33
    // (or two blanks after a longer head).
    constexpr std::size_t kHelpColumn = 32;
    std::string out;
    for (const Heading& h : kHeadings) {
        out += std::string(out.empty() ? "" : "\n") + h.text + "\n";
        for (const CommandEntry* c : AllCommands()) {
            if (c->group != h.group) continue;
            std::string head = "  " + c->name;
            if (!c->arguments.empty()) head += " " + c->arguments;
            // Pads the head to the help column, or two blanks past a longer head; a 40-character
            // head becomes 42.
            head.resize(std::max(kHelpColumn, head.size() + 2), ' ');
            out += head + c->help + "\n";
        }
    }
    return out;
}

std::optional<unsigned long long> ParseNumber(const std::string& text, unsigned long long max) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    std::string digits = text;
    // A bare "0x" is too short for hex and falls to the decimal check, which rejects the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    for (char c : digits)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    // errno is cleared so that ERANGE from too large a value is seen. The digit check already kept
    // signs and blanks away from strtoull.
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, base);
    if (errno != 0 || v > max) return std::nullopt;
    return v;
}

unsigned long long NumberArg(const std::string& what, const std::string& text, unsigned long long min,
                             unsigned long long max) {
    const auto v = ParseNumber(text, max);
    if (!v || *v < min)
        throw UsageError{what + ": ожидается число от " + std::to_string(min) + " до " + std::to_string(max) +
                         ", получено \"" + text + "\""};
    return *v;
}

std::string Alternatives(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Three words a, b, c give "a, b или c".
        if (i > 0) out += i + 1 == words.size() ? " или " : ", ";
        out += words[i];
    }
    return out;
}

std::string Hex(const std::uint8_t* data, int count, const char* separator) {
    std::string out;
    // Two hex digits and the terminator.
    char buf[4];
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

bool Confirm(const Call& call, bool ok, Result& result) {
    std::string line = call.name;
    for (const auto& a : call.args) line += " " + a;
    // The text is set whether or not ok holds; the returned flag carries the outcome.
    result.text = line + ": ok\n";
    return ok;
}

Json CommandJson(const std::string& command, const std::vector<std::string>& args) {
    Json line = Json::object();
    line["command"] = command;
    line["args"] = args;
    return line;
}

Json FailureJson(const std::string& command, const std::vector<std::string>& args, const std::string& error) {
    Json line = CommandJson(command, args);
    line["ok"] = false;
    line["error"] = error;
    return line;
}

void PrintRefusal(const FileRefusal& r) {
    const bool found = !r.findings.empty();
    // With findings, their own refusal text is shown; otherwise the message with the tool's
    // prefix.
    std::cerr << (found ? common::RefusalText(r.findings) : "ostrilon-cli: " + r.text) << std::endl;
    if (!r.json) return;
    Json line = FailureJson(r.command, r.args, found ? common::RefusalHeading(r.findings.size()) : r.text);
    if (found) line["findings"] = common::FindingsJson(r.findings);
    // The replace handler puts replacement characters in place of invalid UTF-8 instead of
    // throwing while dumping.
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace ostrilon_cli
