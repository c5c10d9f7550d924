// The page "Статистика" on the command line: `stats VIEW` prints the lines
// the window appends to its memo for that view, as they come; with --json
// they are the field "lines" of the command's object.
#include "Cli.h"
#include "console/core/Statistics.h"

namespace ostrilon_cli {

namespace {

namespace core = console::core;

// The view's lines go on to the run's hooks (which print them) and are kept.
class KeptLines : public common::OperationHooks {
public:
    KeptLines(common::OperationHooks& run, std::vector<std::string>& lines) : run_(run), lines_(lines) {}
    void SetStep(const std::string& text) override { run_.SetStep(text); }
    void ProcessEvents() override { run_.ProcessEvents(); }
    bool CancelRequested() override { return run_.CancelRequested(); }
    void AddLine(const std::string& line) override {
        lines_.push_back(line);
        run_.AddLine(line);
    }

private:
    common::OperationHooks& run_;
    std::vector<std::string>& lines_;
};

std::vector<std::string> ViewNames() {
    std::vector<std::string> names;
    for (const core::StatisticsView& v : core::StatisticsViews()) names.emplace_back(v.cliName);
    return names;
}

void BindStats(Words& words, Call& call) {
    call.args = words.Take(call.name, 1);
    const core::StatisticsView* view = core::FindStatisticsView(call.args[0]);
    if (!view) throw UsageError{"stats: ожидается " + Alternatives(ViewNames()) + ", получено \"" + call.args[0] + "\""};
    call.run = [view](core::OperationContext& ctx, Result& r) {
        std::vector<std::string> lines;
        KeptLines kept(ctx.Hooks, lines);
        core::OperationContext viewCtx(ctx.Link, kept, ctx.Formats);
        const bool ok = view->run(viewCtx, {});
        r.fields["view"] = view->cliName;
        r.fields["lines"] = lines;
        return ok;
    };
}

std::string StatsHelp() {
    std::string names;
    for (const std::string& n : ViewNames()) names += (names.empty() ? "" : ", ") + n;
    return "a view line by line as the page's memo shows it; VIEW: " + names;
}

}  // namespace

std::span<const CommandEntry> StatisticsCommands() {
    static const std::vector<CommandEntry> all = {{"stats", "VIEW", StatsHelp(), BindStats, {}, {}, HelpGroup::Statistics}};
    return all;
}

}  // namespace ostrilon_cli
