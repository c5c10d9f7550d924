// The tab "Тарифы и праздники" from a script: the zones of each day type as
// the tab lists them, a month's schedule formed from zones as the zone
// editor forms it, and the holiday list.
//
//   get tariffs [MONTH]                         month: 1, then "Рабочий: T2 23:00 - 07:00" ...
//   set tariffs MONTH DAYTYPE ZONE ...          the months' slots formed and written (access)
//   get holidays                                holiday: 01.01 ...
//   set holidays [DD.MM ...]                    the list written sorted, repeats dropped (access)
#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <set>

#include "Cli.h"
#include "common/core/Fields.h"
#include "manager/core/DayMonth.h"
#include "manager/core/Tariffs.h"

namespace qcli {

namespace {

namespace core = manager::core;
using core::OperationContext;
using Months = std::array<bool, core::kTariffMonths>;
using DayTypes = std::array<bool, core::kDayTypes>;

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The ticks of a check list of the zone editor: "all", or items joined by
// ",", each found by index (-1: none; Usage "what: ...").
template <std::size_t N>
std::array<bool, N> Ticks(const std::string& text, const std::function<int(const std::string&)>& index,
                          const std::string& what) {
    std::array<bool, N> ticks{};
    if (text == "all") {
        ticks.fill(true);
        return ticks;
    }
    for (const std::string& part : Split(text)) {
        const int i = index(part);
        if (i < 0 || i >= static_cast<int>(N)) Bad(what + ": \"" + part + "\" is none of them");
        ticks[static_cast<std::size_t>(i)] = true;
    }
    return ticks;
}

// The months: a number 1..12 or a name ("Январь", any case).
Months MonthsOf(const std::string& text) {
    return Ticks<core::kTariffMonths>(
        text,
        [](const std::string& part) {
            long long n = 0;
            if (meter34::ParseInteger(part, n) && n >= 1 && n <= core::kTariffMonths) return static_cast<int>(n - 1);
            const auto names = core::MonthItems();
            for (std::size_t i = 0; i < names.size(); ++i)
                if (common::SameTextIgnoringCase(names[i], part)) return static_cast<int>(i);
            return -1;
        },
        "MONTH (1..12, Январь..Декабрь, all)");
}

// The name of a day type as the zone editor lists it.
std::string DayTypeName(int column) { return core::DayTypeItems()[static_cast<std::size_t>(column)]; }

// The day types as the zone editor names them.
DayTypes DayTypesOf(const std::string& text) {
    std::string names;
    for (core::DayTypeColumn c : core::kTabDayTypes) names += DayTypeName(c) + ", ";
    return Ticks<core::kDayTypes>(
        text,
        [](const std::string& part) {
            for (int c = 0; c < core::kDayTypes; ++c)
                if (common::SameTextIgnoringCase(DayTypeName(c), part)) return c;
            return -1;
        },
        "DAYTYPE (" + names + "all)");
}

Action GetTariffs(const Args& words) {
    if (words.size() > 1) Bad("get tariffs takes one MONTH at most");
    Months months{};
    if (words.empty()) months.fill(true);
    else months = MonthsOf(words[0]);
    return [months](Session& s, Output& out) {
        core::TariffMonthTable table;
        s.Run([&](OperationContext& ctx) { return core::ReadTariffMonths(ctx, table, months); });
        // A JSON object per month; its lists as the tab shows them.
        bool first = true;
        for (int m = 0; m < core::kTariffMonths; ++m) {
            if (!months[static_cast<std::size_t>(m)]) continue;
            if (!first) out.NextObject();
            first = false;
            out.JsonField("record", "tariffs");
            out.Number("month", m + 1);
            for (core::DayTypeColumn c : core::kTabDayTypes) out.List(DayTypeName(c), core::ZoneViewLines(table, m, c));
        }
    };
}

Action SetTariffs(const Args& words) {
    if (words.size() < 2) Bad("set tariffs MONTH DAYTYPE ZONE ... (ZONE as \"T2 23:00-07:00\")");
    const Months months = MonthsOf(words[0]);
    const DayTypes columns = DayTypesOf(words[1]);
    std::vector<core::ZoneRow> rows;
    for (std::size_t i = 2; i < words.size(); ++i) {
        core::ZoneRow row;
        if (!core::ParseZoneText(words[i], row))
            Bad("ZONE: \"" + words[i] + "\" is no zone (tariff and times as \"T2 23:00-07:00\")");
        rows.push_back(row);
    }
    // As the zone editor refuses "OK".
    if (rows.empty()) Bad("set tariffs: Не указаны временные зоны (give at least one ZONE as \"T2 23:00-07:00\")");
    return [months, columns, rows](Session& s, Output& out) {
        // What the months hold now: slots no zone covers keep it, as in the window.
        core::TariffMonthTable table;
        s.Run([&](OperationContext& ctx) { return core::ReadTariffMonths(ctx, table, months); });
        core::FormSchedule(table, rows, columns, months);  // the rows are in range
        const std::string result =
            s.Run([&](OperationContext& ctx) { return core::WriteTariffMonths(ctx, table, months); }, true);
        out.JsonField("record", "tariffs");
        out.Field("result", result);
    };
}

Action GetHolidays(const Args& words) {
    if (!words.empty()) Bad("get holidays takes no more words");
    return [](Session& s, Output& out) {
        std::vector<std::string> holidays;
        s.Run([&](OperationContext& ctx) { return core::ReadHolidays(ctx, holidays); });
        out.JsonField("record", "holidays");
        out.List("holiday", std::move(holidays));
    };
}

Action SetHolidays(const Args& words) {
    // Sorted through the year, each day once: the meter checks one date
    // after another, and 30 slots are all it has.
    std::set<std::pair<int, int>> days;  // month, day
    for (const std::string& w : words) {
        int day = 0, month = 0;
        if (!core::ParseDayMonth(w, day, month)) Bad("set holidays: \"" + w + "\" is no day of the year (DD.MM)");
        if (!days.insert({month, day}).second)
            std::cerr << "set holidays: " << core::DayMonthText(day, month) << " given more than once, written once\n";
    }
    if (days.size() > static_cast<std::size_t>(core::kHolidaySlots))
        Bad("set holidays: " + std::to_string(days.size()) + " dates, a meter keeps " +
            std::to_string(core::kHolidaySlots) + " at most");
    std::vector<std::string> holidays;
    for (const auto& [month, day] : days) holidays.push_back(core::DayMonthText(day, month));
    return [holidays](Session& s, Output& out) {
        const std::string result =
            s.Run([&](OperationContext& ctx) { return core::WriteHolidays(ctx, holidays); }, true);
        out.JsonField("record", "holidays");
        out.List("holiday", holidays);
        out.Field("result", result);
    };
}

constexpr OwnRecord kOwnRecords[] = {
    {"tariffs", GetTariffs, SetTariffs},
    {"holidays", GetHolidays, SetHolidays},
};

}  // namespace

std::span<const OwnRecord> OwnRecords() { return kOwnRecords; }

const OwnRecord* FindOwnRecord(const std::string& name) {
    for (const OwnRecord& r : kOwnRecords)
        if (name == r.name) return &r;
    return nullptr;
}

void AddTariffCommands(CommandTable& t) {
    const HelpGroup g = HelpGroup::Parametrization;
    t.AddHelp(g, "get tariffs [MONTH]", "the zones of each day type as the tab lists them (MONTH 1..12; all)");
    t.AddHelp(g, "set tariffs MONTH DAYTYPE ZONE ...",
              "form the months' slots from zones as the zone editor does, write them (access)");
    t.AddHelp(g, "get holidays", "the holiday list, one DD.MM a line");
    t.AddHelp(g, "set holidays [DD.MM ...]", "write the holiday list, sorted, each day once, 30 at most (access)");
}

}  // namespace qcli
