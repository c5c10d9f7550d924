// The page "Статистика": the statistics views into the memo, the memo into
// a file, the load profile onto the chart.
#include "Main_Statistics.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "PageHost.h"
#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/ProfileChart.h"
#include "common/ui/UiServices.h"

namespace console {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A view's hooks while it runs: its lines go into the memo, the rest to the runner.
class MemoHooks : public common::OperationHooks {
public:
    MemoHooks(common::OperationHooks& runner, TStatisticsPage& page) : runner_(runner), page_(page) {}
    void SetStep(const std::string& text) override { runner_.SetStep(text); }
    void SetProgress(int done, int total) override { runner_.SetProgress(done, total); }
    void ProcessEvents() override { runner_.ProcessEvents(); }
    bool CancelRequested() override { return runner_.CancelRequested(); }
    void AddLine(const std::string& line) override { page_.AppendLine(QString::fromStdString(line)); }

private:
    common::OperationHooks& runner_;
    TStatisticsPage& page_;
};

}  // namespace

const QString TStatisticsPage::kMemoFilter = QStringLiteral("Текстовый файл (*.txt);;Все файлы (*)");

TStatisticsPage::TStatisticsPage(TPageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("StatisticsPage"));

    StatisticsMemo = new QPlainTextEdit(this);
    StatisticsMemo->setObjectName(QStringLiteral("StatisticsMemo"));
    StatisticsMemo->setReadOnly(true);
    StatisticsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    StatisticsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StatisticsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Thousands of lines are appended one by one: no undo history of them.
    StatisticsMemo->document()->setUndoRedoEnabled(false);
    StatisticsMemo->setMinimumSize(320, 200);
    // Numbers and dates of one column under each other.
    StatisticsMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    Chart = new common::ui::TProfileChart(this);
    Chart->SetPeriodInTitle(true);
    Chart->hide();

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("StatisticsSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(StatisticsMemo);
    splitter_->addWidget(Chart);

    auto* buttons = new QVBoxLayout;
    for (const core::StatisticsView& view : core::StatisticsViews()) {
        auto* b = new QPushButton(U(view.caption), this);
        b->setObjectName(QString::fromLatin1(view.button));
        const core::StatisticsView* v = &view;
        connect(b, &QPushButton::clicked, this, [this, v] { RunView(*v); });
        buttons->addWidget(b);
        ViewButtons.push_back(b);
    }
    // Saving right below the views; clearing apart at the bottom, where it
    // is not hit by mistake.
    buttons->addSpacing(16);
    SaveMemoButton = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    SaveMemoButton->setObjectName(QStringLiteral("SaveMemoButton"));
    SaveMemoButton->setEnabled(false);
    connect(SaveMemoButton, &QPushButton::clicked, this, [this] { SaveMemoButtonClick(); });
    buttons->addWidget(SaveMemoButton);
    buttons->addStretch(1);
    ClearButton = new QPushButton(QStringLiteral("Очистить окно"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    buttons->addWidget(ClearButton);

    auto* page = new QHBoxLayout(this);
    page->addWidget(splitter_, 1);
    page->addLayout(buttons);
}

bool TStatisticsPage::RunView(const core::StatisticsView& view) {
    core::ProfileOptions options;
    if (view.loadProfile) options.OnPoint = [this](const core::LoadProfilePoint& p) { FeedChart(p); };
    const bool result = host_.RunCounterOperation(U(view.title), [this, &view, &options](core::OperationContext& ctx) {
        // Only once the meter is logged in: a refused start leaves the chart as it was.
        if (view.loadProfile) StartChart();
        ShowMemoEnd();
        MemoHooks hooks(ctx.Hooks, *this);
        core::OperationContext memo(ctx.Link, hooks, ctx.Formats);
        return view.run(memo, options);
    });
    if (view.loadProfile) Chart->Flush();
    return result;
}

void TStatisticsPage::AppendLine(const QString& line) {
    // Also the empty line a view starts with is a line of its own (an
    // append to an empty document would swallow it).
    QScrollBar* bar = StatisticsMemo->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(StatisticsMemo->document());
    end.movePosition(QTextCursor::End);
    // One change of the document: only the new block is laid out.
    if (line.contains(QLatin1Char('\t'))) FitColumns(line);
    end.beginEditBlock();
    if (lineCount_ > 0) end.insertBlock();
    end.insertText(line);
    end.endEditBlock();
    ++lineCount_;
    unsaved_ = true;
    // The newest line stays in sight unless the user scrolled away from it.
    if (atEnd) bar->setValue(bar->maximum());
    SaveMemoButton->setEnabled(true);
}

QStringList TStatisticsPage::Lines() const {
    QStringList out;
    if (lineCount_ == 0) return out;
    for (QTextBlock b = StatisticsMemo->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

void TStatisticsPage::FitColumns(const QString& line) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    const QFontMetrics fm(StatisticsMemo->font());
    // The last field ends the line: only those before it make columns.
    bool wider = false;
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        const auto c = static_cast<std::size_t>(i);
        if (columnWidths_.size() <= c) columnWidths_.resize(c + 1, 0);
        const int w = fm.horizontalAdvance(fields[i]);
        if (w > columnWidths_[c]) {
            columnWidths_[c] = w;
            wider = true;
        }
    }
    if (!wider) return;
    // Tab stops for the whole memo (the plain-text layout knows no stops of
    // its own per line); it is laid out anew only when a column widens.
    QList<QTextOption::Tab> tabs;
    const int gap = fm.horizontalAdvance(QStringLiteral("  "));
    qreal at = 0;
    for (const int w : columnWidths_) {
        at += w + gap;
        tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
    }
    QTextOption option = StatisticsMemo->document()->defaultTextOption();
    option.setTabs(tabs);
    StatisticsMemo->document()->setDefaultTextOption(option);
}

void TStatisticsPage::ShowMemoEnd() {
    StatisticsMemo->verticalScrollBar()->setValue(StatisticsMemo->verticalScrollBar()->maximum());
    StatisticsMemo->horizontalScrollBar()->setValue(0);
}

bool TStatisticsPage::SaveMemo(const QString& path, QString& error) {
    std::string text;
    for (const QString& line : Lines()) text += common::Utf8ToCp1251(line.toStdString()) + "\r\n";
    std::string why;
    if (!common::WriteFileAtomically(QFile::encodeName(path).toStdString(), text, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    unsaved_ = false;
    return true;
}

void TStatisticsPage::ClearButtonClick() {
    // A long reading is not thrown away by a slip of the mouse.
    if (unsaved_ && !common::ui::Ui().Question(host_.DialogParent(),
                                                QStringLiteral("Текст статистики не сохранен в файл. Очистить окно?"),
                                                QStringLiteral("Очистить окно")))
        return;
    StatisticsMemo->clear();
    lineCount_ = 0;
    unsaved_ = false;
    columnWidths_.clear();
    SaveMemoButton->setEnabled(false);
    // The chart shows points of the memo: it goes with them.
    Chart->Clear({}, {});
    Chart->hide();
}

void TStatisticsPage::SaveMemoButtonClick() {
    QWidget* owner = host_.DialogParent();
    const QString path = common::ui::ChooseFileToSave(
        owner, QStringLiteral("Сохранить в файл"), QStringLiteral("Статистика %1.txt").arg(host_.CounterNumber()),
        kMemoFilter);
    if (path.isEmpty()) return;
    QString error;
    if (!SaveMemo(path, error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Не удалось сохранить файл: ") + error);
        return;
    }
    common::ui::FileWrittenBox(owner, QStringLiteral("Статистика сохранена в файл"), path);
}

void TStatisticsPage::StartChart() {
    Chart->Clear(QStringLiteral("График нагрузки, счетчик № %1").arg(host_.CounterNumber()),
                 QStringLiteral("Мощность (Вт)"));
    lastPoint_ = {};
    Chart->show();
    if (!chartSized_) {
        // The memo keeps the larger part.
        const int wide = std::max(splitter_->width(), 600);
        splitter_->setSizes({wide * 11 / 20, wide * 9 / 20});
        chartSized_ = true;
    }
}

void TStatisticsPage::FeedChart(const core::LoadProfilePoint& point) {
    if (point.When.isEmpty()) return;  // no date to place it at
    std::vector<common::ui::ProfilePoint> points;
    // A profile that starts again from an earlier time (the meter's memory
    // went round) is a new piece of line, not a stroke back.
    if (!lastPoint_.isEmpty() && point.When <= lastPoint_) points.push_back({point.When, std::nullopt});
    points.push_back({point.When, static_cast<double>(point.Power)});
    lastPoint_ = point.When;
    Chart->Append(points);
}

}  // namespace console
