// The page "Статистика" of the real window against the emulated meter on a
// pseudo-terminal: its memo and buttons, every view under its runner title
// with its outcome box, cancel, the memo saved as a file, the load profile
// on the chart, and ostrilon-cli printing the memo's very lines.
#include <QDate>
#include <QFile>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <map>
#include <set>
#include <sstream>

#include "Fixture.h"
#include "common/ui/ProfileChart.h"
#include "console/app/Main_Statistics.h"
#include "sim/counter5x/Emulator.h"
#include "tests/support/Child.h"

namespace {

constexpr int kPoints = 12;

sim5x::MeterSettings Small() {
    sim5x::MeterSettings s;
    s.profilePoints = kPoints;
    return s;
}

// Presses "Отмена" of the runner that is open.
void CancelTheRunner() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) r->Button1->click();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Captions of the view buttons and runner titles, in the page's order.
struct ViewRow {
    const char* button;
    const char* caption;
    const char* title;
    const char* heading;  // its second line
    int lines;
};
const ViewRow kViews[] = {
    {"EnergyButton", "Энергия по тарифам", "Чтение потребленной энергии по тарифам", "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ", 28},
    {"LoadProfileButton", "График нагрузки", "Чтение графика нагрузки", "УКАЗАТЕЛИ", 8 + kPoints},
    {"PrepaymentButton", "Информация по предоплате", "Чтение статистики режима предоплаты", "ДЕБЕТ", 22},
    {"EventsButton", "События", "Чтение событий", "СОБЫТИЯ", 7},
    {"SliceEnergyButton", "Срезы энергия", "Чтение статистики: энергия по срезам", "ЭНЕРГИЯ НА РАСЧЕТНЫЙ ПЕРИОД", 171},
    {"SliceMoneyButton", "Срезы деньги", "Чтение статистики: деньги по срезам", "ОСТАТОК ДЕНЕГ НА РАСЧЕТНЫЙ ПЕРИОД", 28},
    {"PointersButton", "Указатели", "Чтение указателей", "СЧЕТЧИКИ ДАННЫХ", 3},
    {"MaxPowerButton", "Максимальная мощность за ПИ", "Чтение максимальной мощности за период интеграции",
     "Максимальная мощность за период интеграции", 15},
};

struct StatisticsWindow : OstrilonFixture {
    console::TStatisticsPage& Page() const { return *Find<console::TStatisticsPage>("StatisticsPage"); }
    QPlainTextEdit* Memo() const { return Find<QPlainTextEdit>("StatisticsMemo"); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    common::ui::TProfileChart* Chart() const { return Find<common::ui::TProfileChart>("ProfileChart"); }
};

// The window connected to the emulator, addressed to its meter.
struct Statistics : StatisticsWindow {
    sim5x::Emulator meter{Small()};
    RunnerTitles titles;
    void SetUp() override {
        StatisticsWindow::SetUp();
        ConnectSerial(meter.startPty());
        ASSERT_NE(w->CurrentLink, nullptr) << BoxTexts(*ui);
        AddressDefaultMeter();
    }
    void TearDown() override {
        StatisticsWindow::TearDown();
        meter.stop();
    }
    // Presses "Отмена" once the memo holds that many lines.
    void CancelAtLine(int lines) {
        QTextDocument* doc = Memo()->document();
        auto* cancel = new QObject(doc);
        QObject::connect(doc, &QTextDocument::contentsChanged, cancel, [this, lines, cancel] {
            if (Page().Lines().size() < lines) return;
            CancelTheRunner();
            cancel->deleteLater();
        });
    }
};

}  // namespace

TEST_F(StatisticsWindow, ThePageHasTheMemoAndItsButtonsInOrder) {
    ASSERT_EQ(PageControl1()->count(), 3);
    EXPECT_EQ(PageControl1()->tabText(2), "Статистика");
    PageControl1()->setCurrentIndex(2);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    QPlainTextEdit* memo = Memo();
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_FALSE(Chart()->isVisible());
    EXPECT_FALSE(Button("SaveMemoButton")->isEnabled());
    EXPECT_EQ(Button("SaveMemoButton")->text(), "Сохранить в файл...");

    // The buttons one below the other, in the order of the page: the views,
    // saving, and apart at the bottom "Очистить окно".
    std::vector<QPushButton*> column;
    for (const ViewRow& v : kViews) {
        column.push_back(Button(v.button));
        EXPECT_EQ(column.back()->text(), v.caption);
    }
    column.push_back(Button("SaveMemoButton"));
    column.push_back(Button("ClearButton"));
    EXPECT_EQ(column.back()->text(), "Очистить окно");
    for (std::size_t i = 1; i < column.size(); ++i) {
        EXPECT_GT(column[i]->y(), column[i - 1]->y()) << column[i]->objectName().toStdString();
        EXPECT_EQ(column[i]->x(), column[0]->x());
    }
    column.pop_back();
    column.pop_back();
    EXPECT_GT(Button("ClearButton")->y(), Button("SaveMemoButton")->y() + 2 * Button("SaveMemoButton")->height());
    // The fields of a line line up in a font of one width.
    EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
    // Not among the actions that wait for a link.
    for (QPushButton* b : column) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(StatisticsWindow, WithoutALinkAViewSaysSoOnceAndPrintsNothing) {
    AddressDefaultMeter();
    RunnerTitles titles;
    Button("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_EQ(ui->Last().text, "Нет подключения к счетчику: выберите тип связи и нажмите «Подключиться»");
    EXPECT_TRUE(titles.titles.isEmpty());  // no runner
    EXPECT_TRUE(Page().Lines().isEmpty());
}

TEST_F(Statistics, EveryButtonRunsItsViewUnderItsTitleAndAddsToTheMemo) {
    int total = 0;
    for (const ViewRow& v : kViews) {
        SCOPED_TRACE(v.button);
        ui->Clear();
        Button(v.button)->click();
        ASSERT_FALSE(titles.titles.isEmpty());
        EXPECT_EQ(titles.titles.last(), v.title);
        ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
        EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
        // Nothing is cleared between views.
        const QStringList lines = Page().Lines();
        ASSERT_EQ(lines.size(), total + v.lines);
        EXPECT_EQ(lines[total], "");
        EXPECT_EQ(lines[total + 1], v.heading);
        total += v.lines;
    }
    EXPECT_EQ(titles.titles.size(), 8);
    EXPECT_TRUE(Button("SaveMemoButton")->isEnabled());
    // The newest line is in sight.
    EXPECT_EQ(Memo()->verticalScrollBar()->value(), Memo()->verticalScrollBar()->maximum());

    // Not saved: "Очистить окно" asks first, and "Нет" keeps everything.
    // (The last end of a session is written, not waited on: the meter takes it first.)
    ASSERT_TRUE(meter.waitUntil([](const sim5x::Counters& n) { return n.sessionsEnded == 2 * 8; }, 10000));
    const auto requests = meter.counters().requests;
    Button("ClearButton")->click();
    ASSERT_EQ(ui->questions.size(), 1u);
    EXPECT_EQ(ui->questions[0].text, "Текст статистики не сохранен в файл. Очистить окно?");
    EXPECT_EQ(ui->questions[0].caption, "Очистить окно");
    EXPECT_EQ(Page().Lines().size(), total);
    ui->questionAnswers.push_back(true);
    Button("ClearButton")->click();
    EXPECT_EQ(ui->questions.size(), 2u);
    EXPECT_TRUE(Page().Lines().isEmpty());
    EXPECT_TRUE(Memo()->toPlainText().isEmpty());
    EXPECT_FALSE(Button("SaveMemoButton")->isEnabled());
    EXPECT_FALSE(Chart()->isVisibleTo(&Page()));
    EXPECT_EQ(titles.titles.size(), 8);  // no runner, no meter
    QThread::msleep(100);
    EXPECT_EQ(meter.counters().requests, requests);
}

TEST_F(Statistics, CancelBeforeTheFirstReadIsCancelledAfterAReadSucceeds) {
    CancelAtLine(2);  // the heading is there, nothing read yet
    Button("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Отменено пользователем!");
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(Page().Lines(), (QStringList{"", "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ"}));

    ui->Clear();
    ui->questionAnswers.push_back(true);
    Button("ClearButton")->click();
    CancelAtLine(3);  // one record read and printed
    Button("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    EXPECT_EQ(Page().Lines().size(), 3);
}

TEST_F(Statistics, AFailedReadEndsInAnErrorAndTheLinesStay) {
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({6, 4, 2, 1}); });
    Button("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Произошла ошибка!");
    const QStringList lines = Page().Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], "Ошибка чтения: ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ");

    // A view that skips what fails still succeeds.
    ui->Clear();
    meter.updateFaults([](sim5x::Faults& f) { f.refusals = {{6, 34, 2, 0}}; });
    Button("MaxPowerButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    EXPECT_EQ(Page().Lines().size(), 4 + 14);
}

TEST_F(Statistics, TheMemoIsSavedAsWindows1251WithCrLf) {
    Button("PointersButton")->click();
    Button("MaxPowerButton")->click();
    const QStringList lines = Page().Lines();
    ASSERT_EQ(lines.size(), 18);

    const QString path = dir.filePath("readout");
    ui->fileAnswers.push_back(path);
    ui->Clear();
    Button("SaveMemoButton")->click();
    EXPECT_EQ(ui->fileDialogs.last(), "Сохранить в файл");
    EXPECT_EQ(ui->fileFilters.last(), "Текстовый файл (*.txt);;Все файлы (*)");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Статистика сохранена в файл");
    const QByteArray bytes = ReadAll(path + ".txt");
    // An empty line, then "СЧЕТЧИКИ ДАННЫХ" in Windows-1251.
    EXPECT_TRUE(bytes.startsWith("\r\n\xD1\xD7\xC5\xD2\xD7\xC8\xCA\xC8 \xC4\xC0\xCD\xCD\xDB\xD5\r\n")) << bytes.left(40).toHex().toStdString();
    EXPECT_TRUE(bytes.contains("\t")) << "the tabs stay";
    QStringEncoder cp1251("windows-1251");
    const QByteArray want = cp1251.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(bytes.count("\r\n"), 18);
    EXPECT_EQ(bytes.count('\n'), 18);

    // A folder that is not there: an error, and the file saved before stays.
    ui->Clear();
    ui->fileAnswers.push_back(dir.filePath("no-such-folder/readout.txt"));
    Button("SaveMemoButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_TRUE(ui->Last().text.startsWith("Не удалось сохранить файл: ")) << ui->Last().text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("no-such-folder/readout.txt")));
    EXPECT_EQ(ReadAll(path + ".txt"), want);

    // Cancelled: nothing written, nothing said.
    ui->Clear();
    Button("SaveMemoButton")->click();
    EXPECT_TRUE(ui->boxes.empty());
    // The name offered says whose statistics they are.
    EXPECT_TRUE(ui->fileOffers.last().endsWith("Статистика 1234567.txt")) << ui->fileOffers.last().toStdString();

    // Saved: "Очистить окно" has nothing to ask.
    Button("ClearButton")->click();
    EXPECT_TRUE(ui->questions.empty());
    EXPECT_TRUE(Page().Lines().isEmpty());
}

TEST_F(Statistics, TheMemoFollowsEveryViewAndItsFieldsLineUp) {
    PageControl1()->setCurrentIndex(2);
    w->resize(1100, 650);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    Button("EnergyButton")->click();
    Button("PrepaymentButton")->click();
    QScrollBar* down = Memo()->verticalScrollBar();
    QScrollBar* across = Memo()->horizontalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    // Scrolled away to the top left, then another view: its lines are in sight.
    down->setValue(0);
    across->setValue(across->maximum());
    Button("EventsButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(down->value(), down->maximum());
    EXPECT_EQ(across->value(), 0);
    const QTextBlock last = Memo()->document()->lastBlock();
    EXPECT_TRUE(last.text().startsWith("Освобождение контактора")) << last.text().toStdString();
    EXPECT_TRUE(Memo()->viewport()->rect().contains(Memo()->cursorRect(QTextCursor(last)).center()));

    // Each field starts at one x in every line, whatever the widths before it.
    auto fieldX = [&](const QTextBlock& b, int field) {
        int at = 0;
        for (int i = 0; i < field; ++i) at = static_cast<int>(b.text().indexOf(QLatin1Char('\t'), at)) + 1;
        QTextCursor c(b);
        c.setPosition(b.position() + at);
        return Memo()->cursorRect(c).left();
    };
    std::map<int, std::set<int>> xs;  // field -> where it starts
    for (QTextBlock b = Memo()->document()->begin(); b.isValid(); b = b.next()) {
        const int fields = static_cast<int>(b.text().count(QLatin1Char('\t'))) + 1;
        for (int f = 1; f < fields; ++f) xs[f].insert(fieldX(b, f));
    }
    ASSERT_EQ(xs.size(), 5u);  // the cards' lines have six fields
    for (const auto& [field, at] : xs) EXPECT_EQ(at.size(), 1u) << field;
}

TEST_F(Statistics, TheLoadProfileIsDrawnBesideTheMemo) {
    PageControl1()->setCurrentIndex(2);
    w->show();
    Button("LoadProfileButton")->click();
    ASSERT_EQ(ui->Last().text, "Выполнено успешно!") << BoxTexts(*ui);
    common::ui::TProfileChart* chart = Chart();
    EXPECT_TRUE(chart->isVisible());
    // The meter and the period: a saved picture says what it shows.
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    EXPECT_TRUE(chart->Title().startsWith("График нагрузки, счетчик № 1234567<br>")) << chart->Title().toStdString();
    EXPECT_TRUE(chart->Title().endsWith(today) || chart->Title().contains(" – ")) << chart->Title().toStdString();
    EXPECT_EQ(chart->ValueCount(), kPoints);
    EXPECT_EQ(chart->GapCount(), 0);
    EXPECT_EQ(chart->SegmentCount(), 1);
    EXPECT_GT(chart->x(), Memo()->x() + Memo()->width() - 1);  // beside the memo
    ASSERT_TRUE(chart->SaveChartButton->isEnabled());

    const QString png = dir.filePath("profile.png");
    ui->fileAnswers.push_back(png);
    chart->SaveChartButton->click();
    EXPECT_TRUE(ReadAll(png).startsWith("\x89PNG")) << BoxTexts(*ui);

    // A second read draws it anew, not twice.
    Button("LoadProfileButton")->click();
    EXPECT_EQ(chart->ValueCount(), kPoints);
    EXPECT_EQ(Page().Lines().size(), 2 * (8 + kPoints));

    // Another view leaves the chart as it is; "Очистить окно" takes it away with the text.
    Button("PointersButton")->click();
    EXPECT_TRUE(chart->isVisible());
    ui->questionAnswers.push_back(true);
    Button("ClearButton")->click();
    EXPECT_FALSE(chart->isVisible());
}

// What the runner's bar showed as the runner closed.
class RunnerBar : public QObject {
public:
    RunnerBar() { qApp->installEventFilter(this); }
    ~RunnerBar() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide)
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(o)) {
                shown = r->ProgressBar1->isVisibleTo(r);
                text = r->ProgressBar1->text();
                roomy = r->height() >= r->sizeHint().height();
            }
        return false;
    }
    bool shown = false;
    bool roomy = false;  // as high as its lines, bar and button need
    QString text;
};

TEST_F(Statistics, TheRunnerCountsWhatALongViewHasRead) {
    RunnerBar bar;
    Button("LoadProfileButton")->click();
    ASSERT_EQ(ui->Last().text, "Выполнено успешно!") << BoxTexts(*ui);
    EXPECT_TRUE(bar.shown);
    EXPECT_TRUE(bar.roomy);
    EXPECT_EQ(bar.text, QStringLiteral("%1 из %1").arg(kPoints));
    Button("SliceEnergyButton")->click();
    EXPECT_EQ(bar.text, "156 из 156");
    // A single read has nothing to count.
    Button("PointersButton")->click();
    EXPECT_FALSE(bar.shown);
}

// ostrilon-cli stats VIEW prints what the window appends for that view.
TEST_F(Statistics, TheCommandLinePrintsTheMemosLines) {
    std::vector<QStringList> window;
    for (const ViewRow& v : kViews) {
        ui->questionAnswers.push_back(true);
        Button("ClearButton")->click();
        Button(v.button)->click();
        window.push_back(Page().Lines());
    }
    // The line is the tool's now.
    const std::string tty = meter.ptyPath();
    DisconnectButton()->click();
    ASSERT_EQ(w->CurrentLink, nullptr);
    const char* names[] = {"energy", "profile", "prepay", "events", "slices-energy", "slices-money", "counters", "maxima"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        testchild::Child cli({OSTRILON_CLI, "--serial", tty, "--baud", "9600", "--meter", "1234567", "--ident", "1",
                              "stats", names[i]});
        ASSERT_EQ(cli.Wait(120000), 0) << cli.err;
        QStringList printed;
        std::istringstream out(cli.out);
        for (std::string line; std::getline(out, line);) printed << QString::fromStdString(line);
        QStringList shown = window[i];
        if (std::string(names[i]) == "events") {
            // The access moment and count are those of each one's own login.
            ASSERT_GE(printed.size(), 3);
            EXPECT_TRUE(printed[2].startsWith("Дата доступа\tДата: ")) << printed[2].toStdString();
            EXPECT_TRUE(shown[2].startsWith("Дата доступа\tДата: ")) << shown[2].toStdString();
            printed.removeAt(2);
            shown.removeAt(2);
        }
        EXPECT_EQ(printed, shown);
    }
}
