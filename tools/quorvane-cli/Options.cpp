// The command line of quorvane-cli: options anywhere (CLI11), then the
// commands with their arguments in the order given, from the command table.

#include <CLI/CLI.hpp>
#include <algorithm>

#include "Cli.h"
#include "common/core/AtomicFile.h"
#include "Records.h"

namespace qcli {

using namespace meter34;

namespace {

// The fixed head of the help; UsageText appends the help of the command table, the table views and
// the records after it. The defaults it names (9600, 4000, 2, 500, level and keys 1, direct) are
// the initial values in Raw, so a changed default must change in both places.
const char kOptionsHelp[] = R"(Usage: quorvane-cli CONNECTION [OPTIONS] COMMAND [ARGS] [COMMAND [ARGS] ...]

Connection (one of; export-config of a file needs none):
  --serial DEVICE|NUMBER   serial port: a device path (/dev/ttyUSB0, a pty) or a
                           port number n (= /dev/ttyS<n-1>)
  --baud N                 line speed, bit/s (default 9600)
  --phone NUMBER           dial NUMBER through a Hayes modem on the serial port
  --tcp A.B.C.D:PORT       TCP client connection to a meter-side device
  --via direct|plc|rf      how the frame travels (default direct)
  --controller PASSWORD    log in to the network controller first (plc, rf)

Addressing:
  --meter N                meter number (default 0); required (not 0) on a
                           direct serial line and on radio routes (--via rf);
                           elsewhere 0 lets the first meter that answers
                           teach its number
  --version V              meter version byte (default 0)
  --plc-id ID              PLC modem ID of the meter (--via plc)
  --route "a;b"            retransmitting meters before it (--via rf); the
                           meter number is appended

Exchange:
  --timeout MS             reply time-out (default 4000)
  --tries N                tries per request, 1..255 (default 2)
  --pause MS               pause between tries (default 500)
  --extra-timeout MS       added to every reply wait (default 20000 over --tcp
                           and --phone, 0 otherwise)
  Every received byte restarts the reply wait, but a try ends after twice its
  reply wait plus the line time of the longest frame, whatever arrives.

Access (for changing commands; a session is opened and closed around each):
  --level L --password P --key-a A --key-b B     (defaults 1, 1, 1, 1)

Output:
  --json                   one JSON object per command
  --trace                  every frame and modem line on the line, timed and
                           decoded, on stderr (QUORVANE_TRACE=1 does the same)
  --record FILE            keep the session in FILE (JSON Lines: every frame
                           and line with its time), for meter34-sim --replay;
                           passwords and keys are written as zeros. Written at
                           the end of the call, also when it failed

)";

// A whole decimal number in lo..hi, checked while CLI11 reads the option.
CLI::Validator Decimal(long long lo, long long hi) {
    // CLI11 takes an empty string from the check as a pass and any other string as the error text,
    // which the parse throws as a ParseError; for example --tries 0 fails with "0" is not an
    // integer in 1..255.
    return CLI::Validator(
        [lo, hi](std::string& text) {
            long long v = 0;
            if (ParseInteger(text, v) && v >= lo && v <= hi) return std::string();
            return "\"" + text + "\" is not an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
        },
        "INTEGER");
}

// Options as CLI11 reads them; their meaning is worked out afterwards.
struct Raw {
    // --plc-id and --route both write addr; whether either was given is read from their own
    // counts, not from this text.
    std::string serial, tcp, phone, via = "direct", controller, addr;
    bool help = false;
    // extraTimeout stays -1 when the option is absent, and main sets the link's ExtraTimeout only
    // for values of 0 or more, so otherwise the link keeps its own wait.
    long long baud = 9600, meter = 0, version = 0, timeout = 4000, tries = 2, pause = 500, extraTimeout = -1;
    long long level = 1, password = 1, keyA = 1, keyB = 1;
    bool json = false;
    bool trace = false;
    std::string record;
};

// Commands and their arguments from what the options left, in order.
std::vector<PlannedCommand> PlanCommands(const std::vector<std::string>& words, const Options& options) {
    const CommandTable& table = Commands();
    std::vector<PlannedCommand> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A word starting with "-" that reaches here was taken neither by CLI11 nor as an argument
        // or own option of the command before it.
        if (w.rfind("-", 0) == 0) Bad("unknown option " + w);
        const CommandRow* row = table.Find(w);
        if (row == nullptr) Bad("unknown command " + w);
        PlannedCommand c{row, {}, {}};
        // The first minArgs arguments are taken whatever they are, even a command name; later ones
        // up to maxArgs stop at a command name or an option. With "table journal 3 --csv out.csv",
        // table takes journal and 3, stops at --csv, and the loop below adds --csv and out.csv,
        // giving four args.
        for (int k = 0; k < row->maxArgs; ++k) {
            const bool more = i + 1 < words.size();
            // Optional arguments stop at the next command or option ("-" alone
            // is standard output, an argument).
            if (k >= row->minArgs && (!more || table.Find(words[i + 1]) != nullptr ||
                                      (words[i + 1].rfind("-", 0) == 0 && words[i + 1] != common::kStandardOutput)))
                break;
            // Reached only for a required argument when the words have run out.
            if (!more) Bad(w + " needs " + std::to_string(row->minArgs) + " argument(s)");
            c.args.push_back(words[++i]);
        }
        // Then the command's own options, each with its value, and its flags.
        while (i + 1 < words.size()) {
            const std::string& o = words[i + 1];
            // The name before any "=", so "--csv=out.csv" and "--csv out.csv" both give the args
            // --csv, out.csv.
            const std::string name = o.substr(0, o.find('='));
            // A flag is pushed as its own word and takes no value, so "--partial=1" is refused.
            if (std::find(row->ownFlags.begin(), row->ownFlags.end(), name) != row->ownFlags.end()) {
                if (name.size() < o.size()) Bad(name + " takes no value");
                c.args.push_back(words[++i]);
                continue;
            }
            // A word that is neither an own option nor an own flag ends this command and is read
            // next as the following command.
            if (std::find(row->ownOptions.begin(), row->ownOptions.end(), name) == row->ownOptions.end()) break;
            ++i;
            c.args.push_back(name);
            if (name.size() < o.size()) {
                c.args.push_back(o.substr(name.size() + 1));
            } else {
                if (i + 1 >= words.size()) Bad(name + " needs a value");
                c.args.push_back(words[++i]);
            }
        }
        // The command checks its arguments and builds its action now, before any line is opened,
        // so a wrong argument stops the run with nothing sent; prepareWith is used when the row
        // also needs the options.
        try {
            c.action = row->prepareWith ? row->prepareWith(c.args, options) : row->prepare(c.args);
        } catch (Refusal& r) {
            r.command = w;
            throw;
        }
        // A command needs the meter unless its row has an offline test that holds for these
        // arguments.
        c.needsMeter = !(row->offline && row->offline(c.args));
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

// The whole help: the option text followed by the help of commands, table views and records.
std::string UsageText() { return kOptionsHelp + Commands().Help() + TableViewsHelp() + Records().Help(); }

CommandLine ParseCommandLine(int argc, char** argv) {
    Raw r;
    CLI::App app{"quorvane-cli"};
    // Called without arguments, this drops CLI11's own help flag, so -h and --help are an ordinary
    // flag below and main prints UsageText.
    app.set_help_flag();  // the help is ours: see UsageText
    // Words CLI11 does not know stay in remaining(), in their order, for PlanCommands.
    app.allow_extras();   // the commands, in order
    // An option given twice keeps its last value instead of failing.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-h,--help", r.help);
    app.add_option("--serial", r.serial);
    app.add_option("--baud", r.baud)->check(Decimal(50, 4000000));
    app.add_option("--phone", r.phone);
    app.add_option("--tcp", r.tcp);
    app.add_option("--via", r.via)->check(CLI::IsMember({"direct", "plc", "rf"}));
    app.add_option("--controller", r.controller);
    app.add_option("--meter", r.meter)->check(Decimal(0, 4294967295LL));
    app.add_option("--version", r.version)->check(Decimal(0, 65535));
    auto* plcId = app.add_option("--plc-id", r.addr);
    auto* route = app.add_option("--route", r.addr);
    app.add_option("--timeout", r.timeout)->check(Decimal(1, 600000));
    // No tries would send nothing at all and report nothing useful.
    app.add_option("--tries", r.tries)->check(Decimal(1, 255));
    app.add_option("--pause", r.pause)->check(Decimal(0, 600000));
    app.add_option("--extra-timeout", r.extraTimeout)->check(Decimal(0, 600000));
    app.add_option("--level", r.level)->check(Decimal(0, 255));
    // Any value that fits in 32 bits, signed or unsigned; the cast to int32_t below keeps the
    // bits, so 4294967295 becomes -1.
    app.add_option("--password", r.password)->check(Decimal(-2147483648LL, 4294967295LL));
    app.add_option("--key-a", r.keyA)->check(Decimal(-2147483648LL, 4294967295LL));
    app.add_option("--key-b", r.keyB)->check(Decimal(-2147483648LL, 4294967295LL));
    app.add_flag("--json", r.json);
    app.add_flag("--trace", r.trace);
    app.add_option("--record", r.record)->check([](const std::string& v) { return v.empty() ? "needs a file name" : ""; });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 parse errors, failed checks among them, leave as usage errors through Bad.
        Bad(e.what());
    }
    CommandLine cl;
    // A request for help wins over every later check, such as a missing connection or command.
    if (r.help) {
        cl.help = true;
        return cl;
    }
    Options& o = cl.options;
    o.conn.BaudRateText = std::to_string(r.baud);
    // count() tells whether an option was given at all, since its text may be any string.
    const bool serial = app.count("--serial") > 0, tcp = app.count("--tcp") > 0;
    if (serial) {
        long long n = 0;
        // A whole number is a port number ("3" gives PortSetting 3, limited to 1..65534); any
        // other text is a device path.
        if (ParseInteger(r.serial, n)) {
            if (n < 1 || n > 65534) Bad("--serial: port number out of range");
            o.conn.PortSetting = static_cast<int>(n);
        } else {
            o.conn.DevicePath = r.serial;
        }
    }
    if (tcp) {
        const auto colon = r.tcp.rfind(':');
        if (colon == std::string::npos) Bad("--tcp needs A.B.C.D:PORT");
        o.conn.PhoneOrHost = r.tcp.substr(0, colon);
        o.conn.PortSetting = static_cast<int>(Integer(r.tcp.substr(colon + 1), "--tcp port", 1, 65535));
    }
    // The Decimal checks keep meter within uint32 and version within uint16, so these casts lose
    // nothing.
    o.meter = static_cast<std::uint32_t>(r.meter);
    o.version = static_cast<std::uint16_t>(r.version);
    o.addr = r.addr;
    o.haveAddr = plcId->count() + route->count() > 0;
    o.conn.Timeout = static_cast<int>(r.timeout);
    o.conn.TryCount = static_cast<int>(r.tries);
    o.conn.RetryPause = static_cast<int>(r.pause);
    o.extraTimeout = static_cast<int>(r.extraTimeout);
    o.level = static_cast<int>(r.level);
    o.password = static_cast<std::int32_t>(r.password);
    o.keyA = static_cast<std::int32_t>(r.keyA);
    o.keyB = static_cast<std::int32_t>(r.keyB);
    o.json = r.json;
    // Tracing is on for --trace or when TraceAskedInEnvironment says so.
    o.trace = r.trace || TraceAskedInEnvironment();
    o.record = r.record;
    try {
        // Commands are planned before the connection checks below, since those depend on which
        // commands need a meter.
        cl.commands = PlanCommands(app.remaining(), o);
    } catch (Refusal& refusal) {
        refusal.json = r.json;
        throw;
    }

    // Commands that take a file into a file need no line, and none is opened for them.
    const bool meter = std::any_of(cl.commands.begin(), cl.commands.end(),
                                   [](const PlannedCommand& c) { return c.needsMeter; });
    // Both --serial and --tcp together are always refused; neither of them is refused only when
    // some command needs a meter.
    if ((serial && tcp) || (meter && !serial && !tcp)) Bad("give exactly one of --serial and --tcp");
    if (cl.commands.empty()) Bad("no command given");
    // base is 0 for direct and otherwise the plc or rf type. Over TCP each maps to its TCP
    // variant; on serial a direct route with --phone becomes a modem call (kGsmCsd), while plc and
    // rf keep base as the type.
    const int base = r.via == "direct" ? 0 : r.via == "plc" ? kPlc : kRfRoute;
    if (tcp) {
        if (app.count("--phone") > 0) Bad("--phone is for serial connections");
        o.conn.ConnectionType = base == 0 ? kTcpClient : base == kPlc ? kTcpPlc : kTcpRfRoute;
    } else {
        o.conn.ConnectionType = base == 0 ? (r.phone.empty() ? kSerial : kGsmCsd) : base;
        // PhoneOrHost takes the phone only on this branch; over TCP it keeps the host set above.
        o.conn.PhoneOrHost = r.phone;
    }
    const bool controller = app.count("--controller") > 0;
    if (controller) o.conn.ControllerPassword = r.controller;
    if (controller && !ControllerPossible(o.conn.ConnectionType)) Bad("--controller needs --via plc or rf");
    o.conn.UseController = controller;
    if (o.haveAddr && !ControllerPossible(o.conn.ConnectionType)) Bad("--plc-id and --route need --via plc or rf");
    // The per-command checks cover only commands that reach a meter: a row's refuse test gives a
    // non-empty reason to stop, and an addressed command needs a non-zero --meter where
    // NeedsMeterNumber holds for the connection type.
    for (const auto& c : cl.commands) {
        if (!c.needsMeter) continue;
        if (c.row->refuse) {
            const std::string why = c.row->refuse(o);
            if (!why.empty()) Bad(why);
        }
        if (c.row->addressed && o.meter == 0 && NeedsMeterNumber(o.conn.ConnectionType))
            Bad(std::string("Не указан номер счетчика: --meter must not be 0 on a \"") +
                ConnectionTypeCaption(o.conn.ConnectionType) + "\" connection");
    }
    return cl;
}

}  // namespace qcli
