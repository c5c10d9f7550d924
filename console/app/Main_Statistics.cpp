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
#include <QTextBlockFormat>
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

// The kind of a line of fields: how many, and the label of the second
// ("остаток" of "остаток: 12"); empty for a line without tabs.
QString LineKind(const QStringList& fields) {
    if (fields.size() < 2) return {};
    return QString::number(fields.size()) + QLatin1Char('|') + fields[1].section(QLatin1Char(':'), 0, 0).trimmed();
}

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
    end.beginEditBlock();
    if (lineCount_ > 0) end.insertBlock(QTextBlockFormat());
    end.insertText(line);
    end.endEditBlock();
    if (line.contains(QLatin1Char('\t'))) AlignColumns(lineCount_, line);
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

void TStatisticsPage::AlignColumns(int block, const QString& line) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    Columns& kind = columns_[LineKind(fields)];
    const QFontMetrics fm(StatisticsMemo->font());
    // The last field ends the line: only those before it make columns.
    bool wider = false;
    if (kind.widths.size() < static_cast<std::size_t>(fields.size() - 1)) {
        kind.widths.resize(static_cast<std::size_t>(fields.size() - 1), 0);
        wider = true;
    }
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        const int w = fm.horizontalAdvance(fields[i]);
        if (w > kind.widths[static_cast<std::size_t>(i)]) {
            kind.widths[static_cast<std::size_t>(i)] = w;
            wider = true;
        }
    }
    kind.blocks.push_back(block);
    QList<QTextOption::Tab> tabs;
    const int gap = fm.horizontalAdvance(QStringLiteral("  "));
    qreal at = 0;
    for (const int w : kind.widths) {
        at += w + gap;
        tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
    }
    QTextBlockFormat format;
    format.setTabPositions(tabs);
    // A wider field moves the columns of every line of its kind.
    const std::vector<int> one{block};
    QTextDocument* doc = StatisticsMemo->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const int b : wider ? kind.blocks : one) {
        cursor.setPosition(doc->findBlockByNumber(b).position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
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
    columns_.clear();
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
