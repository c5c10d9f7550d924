// Pictures of the windows for a developer to look at: set
// QUORVANE_SCREENSHOT_DIR and run this test; it is skipped otherwise.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "WindowFixture.h"
#include "common/ui/ExchangeLogWindow.h"
#include "manager/TaskList.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/Pty.h"

using Screenshots = WindowFixture;

TEST_F(Screenshots, MainWindowConnectionDialogAndRunner) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    w->show();
    w->grab().save(out + "/quorvane-main.png");

    manager::TFrmOpenCommunication d(w.get());
    d.LoadFrom(w->Settings.Connection);
    d.ConnectionTypeComboBox->setCurrentIndex(5);
    d.PhoneNumberEdit->setText("192.168.0.10");
    d.show();
    d.grab().save(out + "/quorvane-connection-dialog.png");
    d.ConnectionTypeComboBox->setCurrentIndex(0);
    d.grab().save(out + "/quorvane-connection-dialog-serial.png");
    d.hide();

    testsupport::PtyPair pty;
    ASSERT_TRUE(ConnectSerial(pty.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    w->RunMeterOperation("Читаем дату и время...", false, [](manager::core::OperationContext&) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) {
                common::ui::SetStep("Ожидание ответа счетчика");
                r->grab().save(qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR") + "/quorvane-runner.png");
            }
        return true;
    });
    w->grab().save(out + "/quorvane-main-connected.png");
}

TEST_F(Screenshots, ParametrizationPageAfterARead) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    w->show();
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    w->grab().save(out + "/quorvane-parameters-empty.png");
    testsupport::WhenDialogOpens("manager::TFrmTaskList", [out](QWidget* d) {
        auto& list = *static_cast<manager::TFrmTaskList*>(d);
        list.SpeedButton2Click(0);
        list.grab().save(out + "/quorvane-task-list.png");
        list.accept();
    });
    Find<QAction>("ReadMeterParameters1")->trigger();
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    w->grab().save(out + "/quorvane-parameters-main.png");
    auto* tabs = Find<QTabWidget>("ParametrizationPageControl");
    tabs->setCurrentIndex(1);
    w->grab().save(out + "/quorvane-parameters-second.png");
    tabs->setCurrentIndex(0);
    auto* contactor = Find<QListWidget>("ContactorControlCheckListBox");
    Q_EMIT contactor->customContextMenuRequested(QPoint(10, 10));
    auto* menu = Find<QMenu>("CheckListPopupMenu");
    ASSERT_TRUE(menu->isVisible());
    menu->grab().save(out + "/quorvane-parameters-popup.png");
    menu->hide();
}

TEST_F(Screenshots, StatisticsPageAfterEachView) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    auto* pages = Find<QTabWidget>("PageControl1");
    pages->setCurrentWidget(Find<QWidget>("StatisticsPage"));
    w->resize(1000, 620);
    w->show();
    w->grab().save(out + "/quorvane-statistics-empty.png");
    const struct {
        const char* button;
        int journal;
        const char* file;
    } views[] = {
        {"GetCurrentValuesButton", 0, "current-values"}, {"GetStatusButton", 0, "status"},
        {"Button6", 0, "status2"},                       {"Button1", 0, "journal-power"},
        {"Button1", 1, "journal-voltage"},               {"Button1", 6, "journal-access"},
        {"Button4", 0, "time-history"},                  {"Button5", 0, "ratio-history"},
    };
    for (const auto& v : views) {
        Find<QComboBox>("EventTypeComboBox")->setCurrentIndex(v.journal);
        Find<QPushButton>(v.button)->click();
        w->grab().save(out + "/quorvane-statistics-" + v.file + ".png");
    }
}

// The exchange log beside the main window during a parameter read from a
// meter whose replies now and then carry a spoiled check code: the rejected
// frames and the waits after them stand out.
TEST_F(Screenshots, ExchangeLogBesideTheMainWindowWithRejectedFrames) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    Find<QSpinBox>("MaxTimeoutEdit")->setValue(300);  // the link takes it when it connects
    w->show();
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Find<QAction>("ExchangeLog1")->trigger();
    auto* log = w->findChild<common::ui::TFrmExchangeLog*>();
    ASSERT_NE(log, nullptr);
    log->resize(1100, w->height());
    emu.setBadCheck(1);
    emu.setReplyDelayMs(150);  // a meter that takes its time: the picture is taken while the job runs
    // While the job runs: a second spoiled reply later on, then the picture once enough has gone by.
    bool spoiled = false, taken = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        log->Refresh();
        const int rows = log->Model().rowCount();
        int rejected = 0, last = 0;
        for (int r = 0; r < rows; ++r)
            if (log->Model().Direction(r) == common::TraceDirection::Rejected) ++rejected, last = r;
        if (!spoiled && rows >= 4) {
            emu.setBadCheck(1);
            spoiled = true;
        }
        common::ui::TFrmOperationProgress* runner = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) runner = r;
        if (taken || rejected < 2 || rows < last + 3 || runner == nullptr) return;
        taken = true;
        // The main window with the runner over it on the left, the log on the right.
        const QPixmap window = w->grab(), logShot = log->grab(), runnerShot = runner->grab();
        QPixmap shot(window.width() + 12 + logShot.width(), std::max(window.height(), logShot.height()));
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        p.drawPixmap(0, 0, window);
        p.drawPixmap((window.width() - runnerShot.width()) / 2, (window.height() - runnerShot.height()) / 2, runnerShot);
        p.drawPixmap(window.width() + 12, 0, logShot);
        p.end();
        shot.save(out + "/quorvane-exchange-log.png");
    });
    watch.start(50);
    testsupport::WhenDialogOpens("manager::TFrmTaskList", [](QWidget* d) {
        auto& list = *static_cast<manager::TFrmTaskList*>(d);
        list.SpeedButton2Click(0);
        list.accept();
    });
    Find<QAction>("ReadMeterParameters1")->trigger();
    watch.stop();
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    EXPECT_TRUE(taken);
}
