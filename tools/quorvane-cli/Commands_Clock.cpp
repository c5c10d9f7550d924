// The meter clock: read, set inside an access session, correct without one.
#include "Cli.h"
#include "manager/core/AdminCommands.h"

namespace qcli {

namespace {

using manager::core::OperationContext;

// Runs without the access flag; the run's result string is not printed, only the clock read.
void ReadClock(Session& s, Output& out) {
    DateTime clock;
    s.Run([&](OperationContext& ctx) { return manager::core::ReadClock(ctx, clock); });
    out.Field("datetime", Text(clock));
}

// A given date is parsed here, so a bad one is refused before the session opens. Without one, the
// time is taken inside the action, at the moment it runs. The write passes true for access.
Action SetClock(const Args& a) {
    const bool given = !a.empty();
    const DateTime when = given ? Date(a[0]) : DateTime{};
    return [given, when](Session& s, Output& out) {
        const DateTime clock = given ? when : DateTime::now();
        const std::string result =
            s.Run([&](OperationContext& ctx) { return manager::core::WriteClock(ctx, clock); }, true);
        out.Field("datetime", Text(clock));
        out.Field("result", result);
    };
}

// The current time is taken just before the run, and the correction is sent without the access
// flag.
void CorrectClock(Session& s, Output& out) {
    const DateTime clock = DateTime::now();
    const std::string result = s.Run([&](OperationContext& ctx) { return manager::core::CorrectClock(ctx, clock); });
    out.Field("datetime", Text(clock));
    out.Field("result", result);
}

}  // namespace

void AddClockCommands(CommandTable& t) {
    t.Add(Row("datetime").Shown("datetime", "read the meter clock").In(HelpGroup::Admin).Runs(ReadClock));
    t.Add(Row("set-datetime").Takes(0, 1)
              .Shown("set-datetime [YYYY-MM-DDTHH:MM:SS]", "set the clock (access; default: now)")
              .In(HelpGroup::Admin)
              .Does(SetClock));
    t.Add(Row("correct-time").Shown("correct-time", "set the clock to now without access").In(HelpGroup::Admin).Runs(CorrectClock));
}

}  // namespace qcli
