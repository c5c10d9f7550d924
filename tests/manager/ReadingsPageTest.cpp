// The load profile and energy readings of the page "Статистика" in the real
// window against the emulated meter: the group's controls and their rules,
// the chart drawn from the table while the rows arrive, with gaps where the
// meter stored nothing, "Сохранить график...", quorvane-cli giving the
// window's tables, and "Сохранить текущие параметры..." writing the report.
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "StatsWindow.h"
#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "common/ui/ProfileChart.h"
#include "sim/meter34/Emulator.h"

namespace {

// The fixture's helpers drive the statistics group through its own widgets, so each test reads and
// saves the way a user would, by clicking.
struct ReadingsWindow : StatsWindow {
    common::ui::TProfileChart* Chart() const { return Find<common::ui::TProfileChart>("ProfileChart"); }
    // Points the chart's series hold (what is drawn).
    int Drawn() const {
        // The total is summed over every series, so it counts what is drawn however the line is
        // split; the cast requires every series on the chart to be a QLineSeries.
        int n = 0;
        for (QAbstractSeries* s : Find<QChartView>("ProfileChartView")->chart()->series())
            n += static_cast<QLineSeries*>(s)->count();
        return n;
    }
    void Range(const QDate& from, const QDate& to) {
        Find<QDateEdit>("StatDateTimePicker")->setDate(from);
        Find<QDateEdit>("StatDateTimePicker2")->setDate(to);
    }
    // A kind of 0 picks the load profile and any other value picks the energy values. The radio is
    // clicked before the combos are set because the radio decides which combos are shown.
    void Read(int kind, int type, int slice = 0) {
        QTest::mouseClick(Find<QRadioButton>(kind == 0 ? "EnergyTypeRadioItem0" : "EnergyTypeRadioItem1"),
                          Qt::LeftButton);
        Find<QComboBox>("StatEnergyTypeComboBox")->setCurrentIndex(type);
        Find<QComboBox>("StatSrezTypeComboBox")->setCurrentIndex(slice);
        Click("EnergyDataButton");
    }
    std::string SaveCsv(const QString& path) {
        // The path is queued as the test double's answer to the next file dialog, so the click
        // writes there with no dialog shown; the returned bytes are compared exactly.
        ui->fileAnswers = {path};
        Click("SaveResultsButton");
        return ReadFile(path);
    }
};

}  // namespace

TEST_F(ReadingsWindow, TheGroupsControlsAndTheirRules) {
    EXPECT_EQ(Find<QRadioButton>("EnergyTypeRadioItem0")->text(), "График нагрузки");
    EXPECT_EQ(Find<QRadioButton>("EnergyTypeRadioItem1")->text(), "Значение энергии");
    EXPECT_TRUE(Find<QRadioButton>("EnergyTypeRadioItem0")->isChecked());
    EXPECT_EQ(Find<QDateEdit>("StatDateTimePicker")->date(), QDate::currentDate());
    EXPECT_EQ(Find<QDateEdit>("StatDateTimePicker2")->date(), QDate::currentDate());
    auto* types = Find<QComboBox>("StatEnergyTypeComboBox");
    ASSERT_EQ(types->count(), 16);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(types->itemText(0), "Активная А+(фаза А)");
    EXPECT_EQ(types->itemText(15), "Реактивная R-(суммарно)");
    auto* slices = Find<QComboBox>("StatSrezTypeComboBox");
    ASSERT_EQ(slices->count(), 7);
    EXPECT_EQ(slices->itemText(0), "Накопительно");
    EXPECT_EQ(slices->itemText(6), "Потреблено за год");
    EXPECT_EQ(Find<QLabel>("Label32")->text(), "Тип среза");
    auto* button = Find<QPushButton>("EnergyDataButton");
    EXPECT_EQ(button->text(), "Получить");
    EXPECT_FALSE(button->isEnabled()) << "without a connection";
    EXPECT_TRUE(Chart()->isHidden()) << "no chart before a load profile";

    // Which controls the radio group and the slice show and enable.
    auto* picker2 = Find<QDateEdit>("StatDateTimePicker2");
    // The cases run in order on the same widgets, so going back is checked as well. For example,
    // slice 6 followed by slice 0 must disable the last date again, and a return to the load
    // profile must hide the slice controls again. With kind 1, only slice 0 disables the last
    // date.
    const struct {
        int kind, slice;
        bool sliceShown, lastDate;
    } cases[] = {{0, 0, false, true}, {1, 0, true, false}, {1, 1, true, true},
                 {1, 6, true, true},  {1, 0, true, false}, {0, 0, false, true}};
    for (const auto& c : cases) {
        QTest::mouseClick(Find<QRadioButton>(c.kind == 0 ? "EnergyTypeRadioItem0" : "EnergyTypeRadioItem1"),
                          Qt::LeftButton);
        slices->setCurrentIndex(c.slice);
        EXPECT_EQ(!Find<QLabel>("Label32")->isHidden(), c.sliceShown) << c.kind << c.slice;
        EXPECT_EQ(!slices->isHidden(), c.sliceShown) << c.kind << c.slice;
        EXPECT_EQ(picker2->isEnabled(), c.lastDate) << c.kind << c.slice;
    }

    // The read button follows the connection: it is enabled after StartMeter and disabled again
    // after the connection is closed.
    StartMeter();
    EXPECT_TRUE(button->isEnabled());
    Find<QAction>("CloseCommunication1")->trigger();
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ReadingsWindow, AProfileIsDrawnFromTheTableWhileItArrivesAndSavedAsPng) {
    StartMeter();
    const QDate today = QDate::currentDate();
    // Today's intervals still to come have no value: gaps at the end.
    Range(today.addDays(-3), today);
    // At the line's pace the read lasts long enough for the chart to draw between rows.
    emu->setBaud(9600);
    std::vector<int> drawnWhileRunning;
    // A sample is taken only while the progress runner is the active modal widget, which means
    // only while the read is still going.
    QObject::connect(Model(), &QAbstractItemModel::rowsInserted, Chart(), [&] {
        if (qobject_cast<common::ui::TFrmOperationProgress*>(QApplication::activeModalWidget()))
            drawnWhileRunning.push_back(Drawn());
    });
    Read(0, 12);
    EXPECT_TRUE(ui->boxes.empty()) << ui->Last().text.toStdString();
    EXPECT_EQ(w->StatusPanelText(1), "Выполнено");

    common::ui::TProfileChart* chart = Chart();
    EXPECT_FALSE(chart->isHidden());
    EXPECT_EQ(chart->Title(), "График нагрузки: Активная А+(суммарно)");
    // The chart holds every row of the grid: a value as a point, "Нет данных" as a gap.
    const int rows = Model()->rowCount();
    // The range runs from three days back through today, so at least three whole days of 48
    // half-hour rows arrive.
    ASSERT_GE(rows, 3 * 48);
    int gaps = 0, segments = 0;
    // inGap starts true, so a value row at the very start opens a segment. In column 1, the rows
    // v, v, "Нет данных", v give 1 gap and 2 segments.
    bool inGap = true;
    for (int r = 0; r < rows; ++r) {
        const bool gap = Model()->index(r, 1).data().toString() == "Нет данных";
        gaps += gap;
        if (!gap && inGap) ++segments;
        inGap = gap;
    }
    EXPECT_EQ(chart->ValueCount(), rows - gaps);
    EXPECT_EQ(chart->GapCount(), gaps);
    EXPECT_EQ(chart->SegmentCount(), segments);
    EXPECT_EQ(Drawn(), rows - gaps);
    // Drawn while the rows arrived, not only at the end.
    ASSERT_FALSE(drawnWhileRunning.empty());
    EXPECT_GT(*std::max_element(drawnWhileRunning.begin(), drawnWhileRunning.end()), 0);
    // The first sample is below the final count, so drawing began before the last row arrived.
    EXPECT_LT(drawnWhileRunning.front(), rows - gaps);

    // "Сохранить график...": a PNG file, the extension added.
    auto* save = chart->findChild<QPushButton*>("SaveChartButton");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Сохранить график...");
    EXPECT_TRUE(save->isEnabled());
    ui->Clear();
    // The answer has no extension, and the check on chart.png shows that .png is appended. The
    // first eight bytes must be the PNG signature.
    ui->fileAnswers = {dir.filePath("chart")};
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(ui->fileFilters.value(0), "Файл PNG (*.png)");
    EXPECT_EQ(ui->Last().text, "График сохранен в файл");
    EXPECT_EQ(ReadFile(dir.filePath("chart.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Cancelled: nothing; a file that cannot be written: an error box.
    ui->Clear();
    // Clear left no queued answer, so the dialog returns no path; the save counts as cancelled and
    // no box is shown.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(ui->boxes.empty());
    // The folder does not exist, so the write fails and an error box appears with the reason after
    // the prefix.
    ui->fileAnswers = {dir.filePath("missing/chart.png")};
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_TRUE(ui->Last().text.startsWith("Не удалось сохранить график: ")) << ui->Last().text.toStdString();

    // Another view of the table takes the chart away.
    Read(1, 12, 1);
    EXPECT_TRUE(chart->isHidden());
    EXPECT_EQ(Model()->columnCount(), 6);
}

// Three views are saved from the window as CSV, and then quorvane-cli is run with matching
// arguments. Its output must equal the window's file byte for byte. The energies view takes the
// type, the slice and two ISO dates; load-profile takes no slice.
TEST_F(ReadingsWindow, TheCliGivesTheWindowsTables) {
    StartMeter();
    const QDate today = QDate::currentDate();
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    const QDate from = today.addDays(-40), to = today.addDays(-1);
    const struct {
        int kind, type, slice;
        QDate first, last;
        std::vector<std::string> view;
    } cases[] = {
        {1, 12, 2, from, today, {"energies", "12", "2", iso(from), iso(today)}},
        {1, 0, 4, today.addDays(-5), to, {"energies", "0", "4", iso(today.addDays(-5)), iso(to)}},
        {0, 14, 0, today.addDays(-2), to, {"load-profile", "14", iso(today.addDays(-2)), iso(to)}},
    };
    std::vector<std::string> windowFiles;
    for (const auto& c : cases) {
        Range(c.first, c.last);
        Read(c.kind, c.type, c.slice);
        EXPECT_EQ(w->StatusPanelText(1), "Выполнено") << c.view[0];
        windowFiles.push_back(SaveCsv(dir.filePath(QString("window-%1.csv").arg(windowFiles.size()))));
    }
    Find<QAction>("CloseCommunication1")->trigger();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(CliCsv(cases[k].view, dir.filePath(QString("cli-%1.csv").arg(k))), windowFiles[k]) << cases[k].view[0];
    }
    // The load profile CSV is CP1251 text with ';' separators and CRLF line ends.
    EXPECT_NE(windowFiles[2].find(common::Utf8ToCp1251(";Значение (Вт/ч);\r\n")), std::string::npos);
}

TEST_F(ReadingsWindow, TheReportMenuItemWritesThePage) {
    auto* item = Find<QAction>("SaveCurrentValues1");
    EXPECT_EQ(ShownText(item), "Сохранить текущие параметры...");
    EXPECT_TRUE(item->isVisible());
    EXPECT_FALSE(item->isEnabled());
    StartMeter();
    EXPECT_TRUE(item->isEnabled());

    // Cancelling the dialog reads nothing.
    emu->clearLog();
    item->trigger();
    EXPECT_TRUE(emu->requests().empty());
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_EQ(ui->fileOffers.size(), 1);
    EXPECT_TRUE(ui->fileOffers[0].startsWith("Показания_")) << ui->fileOffers[0].toStdString();
    EXPECT_TRUE(ui->fileOffers[0].endsWith("_12345")) << ui->fileOffers[0].toStdString();
    // The name has the length of the pattern with two-digit fields and a four-digit year: the
    // moment's date and time, then the meter number.
    EXPECT_EQ(ui->fileOffers[0].size(), QString("Показания_dd_mm_yyyy_hh_nn_ss_12345").size());
    EXPECT_EQ(ui->fileFilters[0], "Файл HTML (*.html)");

    ui->Clear();
    // "report" has no extension, and the detail shows that .html is added.
    ui->fileAnswers = {dir.filePath("report")};
    item->trigger();
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(ui->Last().text, "Выполнено!");
    EXPECT_EQ(ui->Last().detail, dir.filePath("report.html"));
    const std::string page = ReadFile(dir.filePath("report.html"));
    // rfind with position 0 returning 0 means the page begins with this CP1251-encoded header.
    EXPECT_EQ(page.rfind(common::Utf8ToCp1251("<meta charset=\"windows-1251\">\r\n<center>\r\n"
                                              "<h1>Показания по счетчику №12345</h1>\r\n"),
                         0),
              0u)
        << page;
    // The page ends with the closing table tag followed by a blank line.
    EXPECT_EQ(page.substr(page.size() - 12), "</table>\r\n\r\n");
    const QString memo = Find<QPlainTextEdit>("Memo1")->toPlainText();
    EXPECT_TRUE(memo.contains("Тариф №1, тип энергии: 0, показания: ")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Тариф сумма, тип энергии: 0, показания: ")) << memo.toStdString();
}

// The chart alone: lines break at intervals without a value.
TEST(ProfileChart, GapsBreakTheLine) {
    // Each character of a pattern becomes one point, spaced 1800 seconds apart and starting half
    // an hour after t0.
    const common::DateTime t0 = *common::DateTime::make(2024, 3, 5);
    const struct {
        const char* pattern;  // v: a value, -: nothing stored
        int segments;
    } cases[] = {{"vvvv", 1}, {"-vv-vv", 2}, {"v-v-v", 3}, {"----", 0}, {"vv--", 1}};
    for (const auto& c : cases) {
        common::ui::TProfileChart chart;
        chart.Clear("t", "v");
        std::vector<common::ui::ProfilePoint> points;
        int values = 0, i = 0;
        for (const char* p = c.pattern; *p; ++p, ++i) {
            // A 'v' stores its index as the value, and a '-' stores nullopt, which becomes a gap.
            points.push_back({t0.addSecs(1800 * (i + 1)), *p == 'v' ? std::optional<double>(i) : std::nullopt});
            values += *p == 'v';
        }
        // Split into two appends: a segment may grow across them.
        const std::size_t half = points.size() / 2;
        chart.Append(std::span(points).first(half));
        chart.Flush();
        chart.Append(std::span(points).subspan(half));
        chart.Flush();
        EXPECT_EQ(chart.SegmentCount(), c.segments) << c.pattern;
        EXPECT_EQ(chart.ValueCount(), values) << c.pattern;
        EXPECT_EQ(chart.GapCount(), static_cast<int>(points.size()) - values) << c.pattern;
        int drawn = 0;
        for (QAbstractSeries* s : chart.findChild<QChartView*>("ProfileChartView")->chart()->series())
            drawn += static_cast<QLineSeries*>(s)->count();
        EXPECT_EQ(drawn, values) << c.pattern;
        // The button follows the points and not the values: "----" has no values yet keeps it
        // enabled. Every case has points, so the button is enabled in each case.
        EXPECT_EQ(chart.findChild<QPushButton*>("SaveChartButton")->isEnabled(), !points.empty());
    }
}
