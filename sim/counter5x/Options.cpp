/*
 * Turns the program's argument list into a ProgramOptions value and throws OptionError, with a
 * message naming the option, on any bad value. ParseProgramOptions walks the arguments once. It
 * splits "--name=value" forms and otherwise takes a value from the next argument. It then hands
 * each value to a small validator: Number for bounded decimal integers, CountOrAlways for fault
 * counts, Hex for byte strings and ParseRefusal for refusal rules. After the loop it checks how
 * options combine: meter and fault options against --replay, --replay-speed without --replay, and
 * that some line is given unless help is asked. HelpText returns the usage text printed for
 * --help.
 */
#include "sim/counter5x/Options.h"

#include <cstdint>
#include <cstdlib>

namespace sim5x {

namespace {

// Accepts text only when std::stoll consumed all of it as a base-10 number and the value lies in
// lo..hi inclusive, so "12x" (stops at position 2 of 3) and "-5" against lo 0 are both rejected
// with the option named.
long long Number(const std::string& option, const std::string& text, long long lo, long long hi) {
    std::size_t pos = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &pos, 10);
    } catch (...) {
        // stoll throws for text with no digits and for values beyond long long; forcing pos to 0
        // makes the test below reject both cases as well.
        pos = 0;
    }
    if (text.empty() || pos != text.size() || v < lo || v > hi)
        throw OptionError(option + ": \"" + text + "\" is not a number in " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// Fault counts take the word "always", mapped to the kAlways sentinel, or a plain count
// 0..1000000.
int CountOrAlways(const std::string& option, const std::string& text) {
    if (text == "always") return kAlways;
    return static_cast<int>(Number(option, text, 0, 1000000));
}

// Spaces and colons are dropped before parsing, so "00FF", "00 FF" and "00:FF" all give the two
// bytes 0x00, 0xFF; an empty or odd-length digit string is rejected.
std::vector<std::uint8_t> Hex(const std::string& option, const std::string& text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits += c;
    if (digits.empty() || digits.size() % 2) throw OptionError(option + ": \"" + text + "\" is not a byte string in hex");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const std::string b = digits.substr(i, 2);
        std::size_t pos = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(b, &pos, 16);
        } catch (...) {
            pos = 0;
        }
        // Each pair must be consumed whole by stoul: "G0" throws (pos reset to 0) and "0G" stops
        // at 1, so both fail here.
        if (pos != 2) throw OptionError(option + ": \"" + text + "\" is not a byte string in hex");
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// CODE[:SELECTOR[:INDEX]][=REASON]; the selector of commands 14 and 17 is a
// letter, an index only follows the area of commands 6 and 9.
Refusal ParseRefusal(const std::string& option, const std::string& text) {
    // The text is peeled from the right in three steps: the reason after the first '=', then the
    // selector after the first ':', then an index after a second ':' inside the selector. For
    // example, "6:11:100" gives command 6, selector 11 and index 100, and "14:D=3" gives command
    // 14, selector 'D' and reason 3.
    Refusal r;
    std::string rule = text;
    const auto eq = rule.find('=');
    if (eq != std::string::npos) {
        // The reason is cut off before the colons are searched, so its digits never reach the
        // selector.
        r.reason = static_cast<std::uint8_t>(Number(option, rule.substr(eq + 1), 0, 255));
        rule.resize(eq);
    }
    const auto colon = rule.find(':');
    // With no colon the selector stays empty and is never parsed; with a colon but nothing after
    // it, as in "6:", Number below rejects the empty text.
    std::string sel = colon == std::string::npos ? std::string() : rule.substr(colon + 1);
    if (colon != std::string::npos) rule.resize(colon);
    r.command = static_cast<int>(Number(option, rule, 0, 255));
    // The index is split off and checked before the selector is read, so a rule such as "14:D:1"
    // fails on the command, not on the letter.
    if (const auto second = sel.find(':'); second != std::string::npos) {
        if (r.command != kReadArea && r.command != kWriteArea)
            throw OptionError(option + ": only the area of commands 6 and 9 is followed by an index");
        r.index = static_cast<int>(Number(option, sel.substr(second + 1), 0, 65535));
        sel.resize(second);
    }
    if (colon != std::string::npos) {
        // Commands 14 and 17 take a single character, stored as its unsigned character code; every
        // other command takes a numeric selector 0..255.
        if (r.command == kOneByte || r.command == kRangeMode) {
            if (sel.size() != 1) throw OptionError(option + ": the selector of command " + rule + " is one letter");
            r.selector = static_cast<unsigned char>(sel[0]);
        } else {
            r.selector = static_cast<int>(Number(option, sel, 0, 255));
        }
    }
    return r;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptions o;
    std::string meterOption;  // the last option about the meter or its faults
    // Remembered so that --replay-speed can be checked against --replay only after every argument
    // has been seen, whatever their order.
    bool speedGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        std::string value;
        bool hasValue = false;
        // Only long options may carry "=value": "-h=1" is not split and ends as an unknown option.
        if (opt.rfind("--", 0) == 0) {
            const auto eq = opt.find('=');
            // The split is at the first '=', so a value may itself contain '='.
            if (eq != std::string::npos) {
                value = opt.substr(eq + 1);
                opt.resize(eq);
                hasValue = true;
            }
        }
        // Returns the inline value, or consumes the next argument by advancing i so the loop skips
        // it; "--state --log" therefore takes "--log" as the file name.
        auto arg = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw OptionError(opt + " needs a value");
            return args[++i];
        };
        // Flags reject an inline value, so "--pty=1" is an error rather than being read as --pty.
        auto noValue = [&]() {
            if (hasValue) throw OptionError(opt + " takes no value");
        };
        // In each comma expression noValue runs first, so a flag given a value throws before
        // anything is set.
        if (opt == "--help" || opt == "-h") noValue(), o.help = true;
        else if (opt == "--pty") noValue(), o.pty = true;
        else if (opt == "--log") noValue(), o.log = true;
        else if (opt == "--kopecks") noValue(), o.meter.kopecks = true, o.kopecksGiven = true;
        else if (opt == "--connect") {
            const std::string v = arg();
            // Splitting at the last colon lets the host contain colons ("::1:144" gives host
            // "::1", port 144); a colon at position 0 means an empty host and is refused.
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) throw OptionError("--connect: give HOST:PORT, not \"" + v + "\"");
            o.host = v.substr(0, colon);
            o.port = static_cast<int>(Number("--connect", v.substr(colon + 1), 1, 65535));
        } else if (opt == "--version") {
            // The version is kept within 51..54, the versions the emulated meter covers.
            o.meter.version = static_cast<int>(Number(opt, arg(), 51, 54));
            o.versionGiven = true;
        } else if (opt == "--meter") {
            // The meter number and identifier are range-checked as full unsigned 32-bit values
            // before the narrowing cast, so the cast never wraps.
            o.meter.meterNumber = static_cast<std::uint32_t>(Number(opt, arg(), 0, 0xFFFFFFFFll));
            o.meterGiven = true;
        } else if (opt == "--ident") {
            o.meter.ident = static_cast<std::uint32_t>(Number(opt, arg(), 0, 0xFFFFFFFFll));
            o.identGiven = true;
        } else if (opt == "--password") {
            o.meter.password = static_cast<std::uint16_t>(Number(opt, arg(), 0, 0xFFFF));
            o.passwordGiven = true;
        } else if (opt == "--state") {
            // "--state=" yields an empty value, which the checks in main would treat as no state
            // file; it is refused here instead.
            o.stateFile = arg();
            if (o.stateFile.empty()) throw OptionError("--state needs a file name");
        } else if (opt == "--profile-points") o.meter.profilePoints = static_cast<int>(Number(opt, arg(), 0, 65535));
        else if (opt == "--fault-silent") o.faults.silence = CountOrAlways(opt, arg());
        else if (opt == "--fault-bad-crc") o.faults.corruptCheck = CountOrAlways(opt, arg());
        else if (opt == "--fault-split") {
            const std::string v = arg();
            // "16:50" gives chunks of 16 bytes sent 50 ms apart; "16" alone has no colon,
            // substr(0, npos) takes the whole text, and the gap is 0.
            const auto colon = v.find(':');
            o.faults.splitChunk = static_cast<int>(Number(opt, v.substr(0, colon), 1, 255));
            o.faults.splitGapMs = colon == std::string::npos ? 0 : static_cast<int>(Number(opt, v.substr(colon + 1), 0, 600000));
        } else if (opt == "--fault-trailing") o.faults.trailing = Hex(opt, arg());
        else if (opt == "--fault-refuse") o.faults.refusals.push_back(ParseRefusal(opt, arg()));
        else if (opt == "--fault-slow-baud") o.faults.paceBaud = static_cast<int>(Number(opt, arg(), 1, 10000000));
        else if (opt == "--fault-slow-gap") o.faults.byteGapMs = static_cast<int>(Number(opt, arg(), 0, 600000));
        else if (opt == "--fault-delay") o.faults.replyDelayMs = static_cast<int>(Number(opt, arg(), 0, 600000));
        else if (opt == "--fault-version") o.faults.reportVersion = static_cast<int>(Number(opt, arg(), 0, 255));
        else if (opt == "--fault-hangup-after") o.faults.hangUpAfter = static_cast<int>(Number(opt, arg(), 0, 1000000));
        else if (opt == "--replay") {
            o.replayFile = arg();
            if (o.replayFile.empty()) throw OptionError("--replay needs a session file");
        } else if (opt == "--replay-speed") {
            const std::string v = arg();
            char* end = nullptr;
            // strtod must consume the whole text; the negated range test also rejects NaN, which
            // fails every comparison.
            const double x = std::strtod(v.c_str(), &end);
            if (v.empty() || end != v.c_str() + v.size() || !(x >= 0.001 && x <= 1000))
                throw OptionError("--replay-speed: \"" + v + "\" is not a factor 0.001..1000 (e.g. 10 or 0.5)");
            o.replaySpeed = x;
            speedGiven = true;
        } else throw OptionError("unknown option \"" + args[i] + "\"");
        // Every option other than those naming the line, logging, help or replay counts as a meter
        // option, --state included; the last one seen is kept so that the error below names it.
        if (opt != "--pty" && opt != "--connect" && opt != "--log" && opt != "--help" && opt != "-h" &&
            opt != "--replay" && opt != "--replay-speed")
            meterOption = opt;
    }
    // A replay answers from the recording, so any meter or fault option given together with
    // --replay is refused.
    if (!o.replayFile.empty() && !meterOption.empty())
        throw OptionError(meterOption + " does not go with --replay: the session holds the meter");
    if (speedGiven && o.replayFile.empty()) throw OptionError("--replay-speed needs --replay FILE");
    // Help alone needs no line; otherwise at least one of --pty or --connect must be given, replay
    // included.
    if (!o.help && !o.pty && o.host.empty()) throw OptionError("nothing to answer on: give --pty and/or --connect HOST:PORT");
    return o;
}

std::string HelpText() {
    return R"(Usage: counter5x-sim [--pty] [--connect HOST:PORT] [options]

Emulates a prepayment electricity meter of version 51..54: authorization,
scrambled session, every memory area (reads, writes with the write
password), clock, one-byte commands and realistic statistics. It speaks only
when spoken to. Stop it with Ctrl+C (SIGINT) or SIGTERM.

Lines (at least one):
  --pty                 open a pseudo-terminal and print its path on a line of
                        its own; open that path like a serial port
  --connect HOST:PORT   connect as the meter side to the console's TCP server
                        (port 144 in the console), reconnecting whenever it
                        is not there

Meter:
  --version N           meter version 51..54 (default 53)
  --meter N             serial number asked by the authorization (default 1234567)
  --ident I             identifier asked by the authorization (default 1)
  --password P          write password 0..65535 (default 0)
  --kopecks             keep money in kopecks (default: rubles)
  --profile-points N    load-profile points recorded, 0..65535 (default 2976,
                        31 days of quarter hours)
  --state FILE          keep the configuration areas, passwords, identity,
                        money mode, clock offset and switches in FILE: read
                        at start (a damaged file stops the start with an
                        error), written after every change (whole or not at
                        all). Options given here win over the file.
  --log                 print every request and reply in hex on stderr

Faults (for testing clients):
  --fault-silent N|always   drop the next N requests unheard (or all)
  --fault-bad-crc N|always  spoil the check code of the next N replies (or all)
  --fault-split SIZE:MS     send replies in chunks of SIZE bytes, MS apart
  --fault-trailing HEX      send these bytes right after every reply (e.g. 00FF)
  --fault-refuse CODE[:SEL[:INDEX]][=REASON]
                            refuse (reply code 1) requests with code CODE
                            instead of acting; SEL narrows it to an area (codes
                            6, 9) or a letter (codes 14, 17), INDEX to one
                            record of that area; REASON defaults to 2; may be
                            repeated. Examples: 6:13=2, 6:11:100
  --fault-slow-baud BAUD    be a line of BAUD bit/s: a request is taken once
                            its bytes could have arrived at that speed, reply
                            bytes leave at its pace
  --fault-slow-gap MS       pause MS after every reply byte
  --fault-delay MS          wait MS before every reply
  --fault-version N         report version N in the authorization reply
  --fault-hangup-after N    TCP: after N more replies, close the connection
                            instead of sending the next one (once); the
                            emulator then connects again

Replay (instead of the meter and fault options):
  --replay FILE             act as the meter of a recorded session (the file of
                            ostrilon-cli --record, or of "Сохранить сеанс..."
                            in the exchange log): each request that arrives is
                            matched to the next recorded one and answered with
                            what the meter sent, after the recorded delay. The
                            identifier, passwords, clock values and the check
                            codes over them match by rule, the rest byte for
                            byte; the first request that differs stops the
                            replay, naming the entry and the first differing
                            byte (exit code 3)
  --replay-speed X          divide the recorded delays by X (default 1)

Exit codes: 0 after Ctrl+C or SIGTERM, 2 for bad options or a state or
session file that cannot be used, 3 when a replay stopped at a request that
differs from the recording, or was stopped before every recorded request
had come.

Refusal reasons the meter gives itself: 1 wrong write password, 2 no such
command, area, index or letter, 3 already in that money mode, 4 statistics
are read-only and passwords write-only, 5 malformed request (length, seal of
the record, impossible clock, currency characters).
)";
}

}  // namespace sim5x
