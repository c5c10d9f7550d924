// Stored energy: one energy value, the load profile of a day; the HTML
// meter report of the window's "Сохранить текущие параметры...".
#include <cstdint>
#include <iostream>

#include "Cli.h"
#include "common/core/AtomicFile.h"
#include "manager/core/MeterReport.h"
#include "manager/core/Readings.h"
#include "meter34/MeterReadings.h"

namespace qcli {

using namespace meter34;

namespace {

// TYPE must be 0..15, TARIFF 0..255 and SLICE 0..6, and DATE must parse. All are checked before
// the session, then copied into the action.
Action Energy(const Args& a) {
    const auto type = static_cast<std::uint8_t>(Integer(a[0], "TYPE", 0, 15));
    const auto tariff = static_cast<std::uint8_t>(Integer(a[1], "TARIFF", 0, 255));
    const DateTime day = Date(a[2]);
    const auto slice = static_cast<std::uint8_t>(Integer(a[3], "SLICE", 0, 6));
    return [=](Session& s, Output& out) {
        std::uint32_t v = 0;
        // A failed meter call ends through s.Fail; otherwise the value is printed in W*h.
        if (!s.meter().GetEnergy(type, tariff, day, slice, v)) s.Fail("Ошибка: ");
        out.Number("value_wh", v);
    };
}

// Each profile row prints its end time and its value, or "Нет данных" where the row has none. A
// failed read ends through s.Fail. Bad data throws a Failure whose text is built from the day's
// shape.
Action Profile(const Args& a) {
    const auto type = static_cast<std::uint8_t>(Integer(a[0], "TYPE", 0, 15));
    const DateTime day = Date(a[1]);
    return [=](Session& s, Output& out) {
        Output::Rows rows;
        ProfileDayShape shape;
        const auto r = ReadLoadProfileDay(
            s.meter(), type, day,
            [&](const ProfileRow& row) {
                rows.push_back({Text(row.End), row.HasValue ? std::to_string(row.Value) : "Нет данных"});
            },
            &shape);
        if (r == ProfileDayResult::Failed) s.Fail("Ошибка: ");
        if (r == ProfileDayResult::BadData)
            throw Failure{manager::core::BadProfileBlockText(shape, day, common::Formats())};
        // NoData still prints the table with whatever rows were collected.
        out.Field("result", r == ProfileDayResult::NoData ? "Нет данных" : "Выполнено");
        out.Table("rows", rows);
    };
}

// The log lines of the report, as the window puts them into its memo.
struct LogLines : common::OperationHooks {
    // Each log line becomes a one-cell row, which is why the error path below prints line.front().
    Output::Rows lines;
    void AddLine(const std::string& line) override { lines.push_back({line}); }
};

// The path must be non-empty and pass the output check before the line is opened. The report runs
// without access and with the log hooks. UnreadReadings::Refuse makes any unread cell fail the
// run.
Action Report(const Args& a) {
    const std::string path = a[0];
    if (path.empty()) Bad("report needs a file name");
    CheckOutputOrRefuse(path);
    return [path](Session& s, Output& out) {
        LogLines log;
        // A page with cells left unread is no report to keep: every reading or no file.
        std::string status;
        try {
            status = s.Run(
                [&](manager::core::OperationContext& ctx) {
                    return manager::core::BuildMeterReport(ctx, path, common::DateTime::now(),
                                                           manager::core::UnreadReadings::Refuse);
                },
                false, log);
        } catch (const Failure&) {
            // What was read, and what failed, before the reason.
            for (const auto& line : log.lines) std::cerr << line.front() << "\n";
            // Rethrows the same Failure after the collected log lines are on standard error.
            throw;
        }
        // When the page goes to standard output, the fields are sent to standard error so they do
        // not mix with the page.
        if (path == common::kStandardOutput) out.ToStandardError();
        out.Field("result", status);
        out.Field("file", path);
        out.Table("log", log.lines);
    };
}

}  // namespace

void AddReadingCommands(CommandTable& t) {
    t.Add(Row("energy").Takes(4).Shown("energy TYPE TARIFF DATE SLICE", "one energy value (W*h)").In(HelpGroup::Statistics).Does(Energy));
    t.Add(Row("profile").Takes(2).Shown("profile TYPE DATE", "the load profile of one day").In(HelpGroup::Statistics).Does(Profile));
    t.Add(Row("report").Takes(1).Shown("report FILE", "the meter's clock, state and energies as an HTML page (- stdout)")
              .In(HelpGroup::Parametrization)
              .Does(Report));
}

}  // namespace qcli
