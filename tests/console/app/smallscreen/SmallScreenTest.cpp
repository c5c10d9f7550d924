// The window of Ostrilon on a field laptop's screen of 1366x768 (the
// offscreen platform with that screen): it fits with its frame and a taskbar
// and shrinks to 1024x700 on every page; its dialogs fit their titles and
// speak Russian; its status bar says what the link is in every state; the
// statistics memo follows every view; the load-profile chart's time labels
// fit whatever the range and the width.
#include <QApplication>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "common/ui/DialogFit.h"
#include "common/ui/ProfileChart.h"
#include "common/ui/ProgramShell.h"
#include "common/ui/StatusLabel.h"
#include "console/app/About.h"
#include "console/app/CurrencyEditor.h"
#include "console/app/Main_Statistics.h"
#include "console/app/Parameters.h"
#include "tests/console/app/Fixture.h"
#include "tests/support/Loopback.h"
#include "tests/support/qt/LaptopScreen.h"

namespace {

using testsupport::EnglishTexts;

struct SmallScreen : OstrilonFixture {
    void SetUp() override {
        // What main() does before the window exists.
        common::ui::SetUpProgram(QStringLiteral("Ostrilon"), QStringLiteral("Ostrilon"));
        common::ui::SetFormats(common::ui::FormatSettings::Russian());
        OstrilonFixture::SetUp();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void Look(QWidget* d) { testsupport::ExpectDialogFitsAndSpeaksRussian(d); }
    // The link's panel says text, whole (not cut) at this width.
    void ExpectLink(const QString& text) {
        QApplication::processEvents();
        auto* label = Find<common::ui::StatusLabel>("LinkStatusLabel");
        EXPECT_EQ(label->FullText(), text);
        EXPECT_EQ(label->text(), text) << "cut to " << label->text().toStdString();
    }
};

}  // namespace

TEST_F(SmallScreen, TheWindowFitsAndShrinksOnEveryPage) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    EXPECT_EQ(EnglishTexts(w.get()).join(" / ").toStdString(), "");
    testsupport::ExpectFitsTheLaptopScreen(w.get());
    // A long status text stays on one line and grows nothing.
    const int bar = w->statusBar()->height();
    w->StatusBar().ShowClientGone(QStringLiteral("255.255.255.255:65535"), 65535);
    w->StatusBar().ShowLogin(console::core::SessionOutcome::AuthorizationFailed, 9999999, 4294967295u, 0);
    QApplication::processEvents();
    EXPECT_EQ(w->statusBar()->height(), bar);
    EXPECT_EQ(w->size(), QSize(1024, 700));
}

TEST_F(SmallScreen, EveryDialogFitsItsTitleAndSpeaksRussian) {
    console::TFrmParameters settings(w.get());
    settings.LoadFrom(w->Settings);
    Look(&settings);
    console::TFrmInputCurrency currency(w.get());
    Look(&currency);
    console::TFrmAbout about(w.get());
    Look(&about);
    common::ui::TFrmOperationProgress runner(w.get(), QStringLiteral("Процесс обработки. Ждите..."));
    runner.Label1->setText(QStringLiteral("Чтение графика нагрузки"));
    common::ui::SetProgress(1500, 2976);  // no runner open: nothing happens
    Look(&runner);
    for (const auto& [icon, caption] : {std::pair{QMessageBox::Information, "Информация"}, std::pair{QMessageBox::Critical, "Ошибка"},
                                        std::pair{QMessageBox::Question, "Очистить окно"}}) {
        QMessageBox box(icon, QString::fromUtf8(caption), QStringLiteral("Выполнено успешно!"), QMessageBox::Ok, w.get());
        Look(&box);
    }
}

TEST_F(SmallScreen, TheStatusBarSaysWhatTheLinkIsInEveryState) {
    ExpectLink("Нет подключения");
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик не опрашивался");
    EXPECT_EQ(w->StatusBar().MoneyText(), "Режим денег неизвестен");

    // A port that is not there: the box, and no link.
    ConnectSerial("/dev/no-such-port-here");
    ASSERT_EQ(ui->boxes.size(), 1u);
    ExpectLink("Нет подключения");

    // The serial port with its speed.
    sim5x::Emulator serialMeter;
    const std::string tty = serialMeter.startPty();
    w->Settings.ComPortSpeed = 9600;
    ConnectSerial(tty);
    ExpectLink(QStringLiteral("Порт %1, 9600 бит/с").arg(QString::fromStdString(tty)));
    DisconnectButton()->click();
    ExpectLink("Нет подключения");
    serialMeter.stop();

    // The server: waiting, the meter side connected, gone, back.
    const int port = testsupport::UnusedLoopbackPort();
    Listen(port);
    ExpectLink(QStringLiteral("Сервер: ожидание подключения на порту %1").arg(port));
    auto meter = std::make_unique<sim5x::Emulator>();
    meter->startTcpClient("127.0.0.1", port);
    ASSERT_TRUE(WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000));
    const QString address = QString::fromStdString(w->TcpLink->ClientAddress());
    EXPECT_TRUE(address.startsWith("127.0.0.1:")) << address.toStdString();
    ExpectLink("Подключен счетчик " + address);
    AddressDefaultMeter();
    Action("ReadDateTimeAction")->trigger();
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик № 1234567, версия 53");
    EXPECT_EQ(w->StatusBar().MoneyText(), "Режим рублей");
    meter->stop();
    ASSERT_TRUE(WaitFor([&] { return !Action("ReadDateTimeAction")->isEnabled(); }, 10000));
    ExpectLink(QStringLiteral("Сервер: счетчик %1 отключился, ожидание подключения на порту %2").arg(address).arg(port));
    DisconnectButton()->click();
    ExpectLink("Нет подключения");
}

TEST_F(SmallScreen, TheMemoFollowsEveryView) {
    sim5x::Emulator meter;
    ConnectSerial(meter.startPty());
    AddressDefaultMeter();
    PageControl1()->setCurrentIndex(2);
    QApplication::processEvents();
    auto* memo = Find<QPlainTextEdit>("StatisticsMemo");
    Find<QPushButton>("EnergyButton")->click();
    Find<QPushButton>("PrepaymentButton")->click();
    QScrollBar* down = memo->verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    for (const char* view : {"EventsButton", "MaxPowerButton", "PointersButton"}) {
        SCOPED_TRACE(view);
        // Scrolled away to the top and right, then a view: its last line is in sight.
        down->setValue(0);
        memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum());
        Find<QPushButton>(view)->click();
        QApplication::processEvents();
        EXPECT_EQ(down->value(), down->maximum());
        EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
        const QTextBlock last = memo->document()->lastBlock();
        EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(last)).center()));
    }
    DisconnectButton()->click();
    meter.stop();
}

TEST_F(SmallScreen, TheChartsTimeLabelsFitAtAnyRangeAndWidth) {
    const common::DateTime start = common::DateTime::makeOrEmpty(2025, 3, 1, 0, 15, 0);
    struct Range {
        const char* what;
        int quarters;  // points a quarter of an hour apart
        const char* format;
    } ranges[] = {{"one point", 1, "HH:mm"},  {"six hours", 24, "HH:mm"},  {"a day", 96, "HH:mm"},
                  {"three days", 288, "dd.MM"}, {"a week", 672, "dd.MM"}, {"a month", 2976, "dd.MM"},
                  {"a quarter", 8832, "dd.MM"}};
    for (const int width : {320, 560, 900, 1300}) {
        common::ui::TProfileChart chart;
        chart.resize(width, 360);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        auto* axis = qobject_cast<QDateTimeAxis*>(
            chart.findChild<QChartView*>("ProfileChartView")->chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr);
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(width));
            chart.Clear(QStringLiteral("График нагрузки"), QStringLiteral("Мощность (Вт)"));
            std::vector<common::ui::ProfilePoint> points;
            for (int i = 0; i < r.quarters; ++i) points.push_back({start.addSecs(i * 900LL), 100.0 + i % 7});
            chart.Append(points);
            chart.Flush();
            QApplication::processEvents();
            EXPECT_EQ(axis->format(), r.format);
            ASSERT_GE(axis->tickCount(), 2);
            // Each tick's label against the room between two ticks.
            const qreal room = chart.findChild<QChartView*>("ProfileChartView")->chart()->plotArea().width() /
                               (axis->tickCount() - 1);
            const QFontMetrics fm(axis->labelsFont());
            const qint64 from = axis->min().toMSecsSinceEpoch(), to = axis->max().toMSecsSinceEpoch();
            for (int t = 0; t < axis->tickCount(); ++t) {
                const QString label =
                    QDateTime::fromMSecsSinceEpoch(from + (to - from) * t / (axis->tickCount() - 1)).toString(axis->format());
                EXPECT_LT(fm.horizontalAdvance(label), room) << label.toStdString() << " of " << axis->tickCount();
            }
            // Ticks on round times: midnights for days, whole quarters of an hour within one.
            const QDateTime first = axis->min();
            EXPECT_EQ(first.time().minute() % 15, 0) << first.toString().toStdString();
            if (QString(r.format) == "dd.MM") {
                EXPECT_EQ(first.time(), QTime(0, 0));
            }
            // The points are all inside.
            EXPECT_LE(from, QDateTime(QDate(2025, 3, 1), QTime(0, 15)).toMSecsSinceEpoch());
        }
    }
}

TEST_F(SmallScreen, TheSavedChartNamesTheMeterAndThePeriod) {
    auto* page = Find<console::TStatisticsPage>("StatisticsPage");
    common::ui::TProfileChart* chart = page->Chart;
    chart->Clear(QStringLiteral("График нагрузки, счетчик № 1234567"), QStringLiteral("Мощность (Вт)"));
    std::vector<common::ui::ProfilePoint> points;
    const common::DateTime start = common::DateTime::makeOrEmpty(2025, 3, 1, 0, 15, 0);
    for (int i = 0; i < 2976; ++i) points.push_back({start.addSecs(i * 900LL), 1000.0});
    chart->Append(points);
    chart->Flush();
    // The last quarter ends at midnight of 1 April: it is still March's.
    EXPECT_EQ(chart->Title(), "График нагрузки, счетчик № 1234567<br>01.03.2025 – 31.03.2025");
}
