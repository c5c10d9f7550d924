// Pictures of the windows for a developer to look at: set
// QUORVANE_SCREENSHOT_DIR and run this test; it is skipped otherwise.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>

#include "WindowFixture.h"
#include "common/ui/ExchangeLogWindow.h"
#include "manager/AdditionalFunctions.h"
#include "manager/CalibrationCoeff.h"
#include "manager/CoefficientEdit.h"
#include "manager/ConfigurationVerify.h"
#include "manager/ContactorByTarifStructEdit.h"
#include "manager/InternetParametersEdit.h"
#include "manager/LoraPowerEdit.h"
#include "manager/SetKeys.h"
#include "manager/SetUserPassword.h"
#include "manager/SpeedEdit.h"
#include "manager/Unit1_Config.h"
#include "manager/TaskList.h"
#include "manager/VoltageStructEdit.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/Pty.h"

// Skipped unless QUORVANE_SCREENSHOT_DIR names where the pictures go.
struct Screenshots : WindowFixture {
    QString out;
    sim34::Emulator emu;

    void SetUp() override {
        out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
        if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
        QDir().mkpath(out);
        WindowFixture::SetUp();
    }
    // The window connected to the emulated meter 12345 on a pseudo-terminal.
    void ConnectToEmulator() {
        ASSERT_TRUE(emu.startPty());
        ASSERT_TRUE(ConnectSerial(emu.slavePath()));
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
    }
};

TEST_F(Screenshots, MainWindowConnectionDialogAndRunner) {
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
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    w->grab().save(out + "/quorvane-parameters-empty.png");
    testsupport::WhenDialogOpens("manager::TFrmTaskList", [out = out](QWidget* d) {
        auto& list = *static_cast<manager::TFrmTaskList*>(d);
        list.SpeedButton2Click(0);
        list.grab().save(out + "/quorvane-task-list.png");
        list.accept();
    });
    Find<QAction>("ReadMeterParameters1")->trigger();
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    w->grab().save(out + "/quorvane-parameters-main.png");
    auto* tabs = Find<QTabWidget>("ParametrizationPageControl");
    tabs->setCurrentIndex(2);
    w->grab().save(out + "/quorvane-parameters-protocol.png");
    tabs->setCurrentIndex(3);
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
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    ShowTab("PageControl1", "StatisticsPage");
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
    Find<QSpinBox>("MaxTimeoutEdit")->setValue(300);  // the link takes it when it connects
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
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

// A week of half-hour load profile in the table and the chart, then a year
// of month values.
TEST_F(Screenshots, StatisticsPageWithTheLoadProfileChart) {
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    ShowTab("PageControl1", "StatisticsPage");
    w->resize(1000, 720);
    w->show();
    const QDate today = QDate::currentDate();
    Find<QDateEdit>("StatDateTimePicker")->setDate(today.addDays(-7));
    Find<QDateEdit>("StatDateTimePicker2")->setDate(today.addDays(-1));
    Find<QComboBox>("StatEnergyTypeComboBox")->setCurrentIndex(12);
    Find<QPushButton>("EnergyDataButton")->click();
    w->grab().save(out + "/quorvane-statistics-load-profile.png");
    Find<QRadioButton>("EnergyTypeRadioItem1")->click();
    Find<QComboBox>("StatSrezTypeComboBox")->setCurrentIndex(5);
    Find<QDateEdit>("StatDateTimePicker")->setDate(today.addMonths(-11));
    Find<QDateEdit>("StatDateTimePicker2")->setDate(today);
    Find<QPushButton>("EnergyDataButton")->click();
    w->grab().save(out + "/quorvane-statistics-energies.png");
}

// The dialogs of the administrative and service menus, each after its first
// read from the emulated meter (the password and key dialogs read nothing).
TEST_F(Screenshots, ServiceDialogsAfterTheirFirstRead) {
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    w->show();
    manager::TPageHost& host = w->Host();
    auto shoot = [&](manager::TServiceDialog&& d, const char* file) {
        if (d.findChild<QPushButton*>("OKButton") == nullptr) {
            EXPECT_TRUE(d.ReadFromMeter()) << file;
        }
        d.show();
        d.grab().save(out + "/" + file);
    };
    shoot(manager::TFrmSetUserPassword(host, w.get()), "quorvane-set-user-password.png");
    shoot(manager::TFrmSetKeys(host, w.get()), "quorvane-set-keys.png");
    shoot(manager::TFrmSpeedEdit(host, w.get()), "quorvane-speed-edit.png");
    shoot(manager::TFrmVoltageStructEdit(host, w.get()), "quorvane-voltage-struct-edit.png");
    shoot(manager::TFrmContactorByTarifStructEdit(host, w.get()), "quorvane-contactor-by-tarif.png");
    shoot(manager::TFrmInternetParametersEdit(host, w.get()), "quorvane-internet-parameters.png");
    shoot(manager::TFrmAdditionalFunctions(host, w.get()), "quorvane-additional-functions.png");
    shoot(manager::TFrmCoefficientEdit(host, w.get()), "quorvane-coefficient-edit.png");
    shoot(manager::TFrmCalibrationCoeff(host, w.get()), "quorvane-calibration-coeff.png");
    shoot(manager::TFrmLoraPowerEdit(host, w.get()), "quorvane-lora-power-edit.png");
    // The menus as they open.
    for (const char* menu : {"Meter1", "AdminMenu1", "ServiceMode1"}) {
        auto* m = Find<QMenu>(menu);
        m->popup(w->mapToGlobal(QPoint(0, 0)));
        m->grab().save(out + "/quorvane-" + QString::fromLatin1(menu) + ".png");
        m->hide();
    }
}

TEST_F(Screenshots, TariffsTabAndZoneEditor) {
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Find<QTabWidget>("ParametrizationPageControl")->setCurrentIndex(1);
    w->grab().save(out + "/quorvane-tariffs-empty.png");
    auto job = [this](const char* action) { RunJobWithRows(action, {2, 3}); };
    // The emulated meter's own schedule: night, peaks and the rest.
    job("ReadMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    w->grab().save(out + "/quorvane-tariffs-meter.png");

    // A night tariff and a day tariff for every day type and month, formed
    // in the zone editor, written to the meter and read back.
    testsupport::WhenDialogOpens("manager::TFrmTariffZonesEdit", [out = out](QWidget* d) {
        auto zone = [d](QTime start, QTime end, const char* tariff) {
            d->findChild<QTimeEdit*>("VZStartTime")->setTime(start);
            d->findChild<QTimeEdit*>("VZEndTime")->setTime(end);
            d->findChild<QComboBox*>("WorkDayTarifComboBox")->setCurrentText(tariff);
            d->findChild<QPushButton*>("AddZoneButton")->click();
        };
        zone(QTime(7, 0), QTime(23, 0), "1");
        zone(QTime(23, 0), QTime(7, 0), "2");
        for (const char* name : {"CheckListBox1", "TarifMonthCheckListBox"}) {
            auto* list = d->findChild<QListWidget*>(name);
            for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
        }
        d->grab().save(out + "/quorvane-tariff-zones-edit.png");
        d->findChild<QPushButton*>("OKButton")->click();
    });
    Find<QPushButton>("Button2")->click();
    job("WriteMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Запись параметров выполнена");
    w->TariffMonthTable = manager::core::TariffMonthTable{};
    job("ReadMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    Find<QComboBox>("TarifMonthComboBox")->setCurrentIndex(6);
    w->grab().save(out + "/quorvane-tariffs-read.png");
}

TEST_F(Screenshots, ConfigurationCheckAndExportedSheet) {
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    // The meter's own configuration read, then a few values the file says otherwise.
    RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    Find<QSpinBox>("InfoTimeEdit")->setValue(7);
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(7);
    w->HolidayList.push_back("31.12");
    w->TariffMonthTable.Cell(0, 16, manager::core::WorkdayColumn) = 4;
    w->TariffMonthTable.Cell(0, 17, manager::core::WorkdayColumn) = 4;
    ui->fileAnswers.push_back(out + "/quorvane-configuration.m_cfg");
    Find<QAction>("SaveConfig1")->trigger();
    testsupport::WhenDialogOpens("manager::TFrmConfigurationVerify", [out = out](QWidget* d) {
        d->grab().save(out + "/quorvane-configuration-check.png");
        static_cast<QDialog*>(d)->accept();
    });
    ui->fileAnswers.push_back(out + "/quorvane-configuration.m_cfg");
    Find<QAction>("VerifyConfig1")->trigger();

    auto* commands = w->findChild<manager::TConfigurationCommands*>("ConfigurationCommands");
    commands->SetTemplatePath(QStringLiteral(QUORVANE_TEMPLATE_HTML));
    ui->fileAnswers.push_back(out + "/quorvane-configuration.html");
    Find<QAction>("ExportConfig1")->trigger();
    EXPECT_EQ(ui->Last().text, "Конфигурация сохранена!");
}
