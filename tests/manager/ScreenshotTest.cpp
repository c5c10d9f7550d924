// Pictures of the windows for a developer to look at: set
// QUORVANE_SCREENSHOT_DIR and run this test; it is skipped otherwise.
//
// On the offscreen platform each picture is the window itself. Run on X11
// (QT_QPA_PLATFORM=xcb) under a virtual screen of a field laptop with a
// window manager, and each picture is the whole screen as the user sees it,
// frames and titles included:
//   Xvfb :230 -screen 0 1366x768x24 & DISPLAY=:230 openbox &
//   DISPLAY=:230 QT_QPA_PLATFORM=xcb QUORVANE_SCREENSHOT_DIR=shots manager_tests --gtest_filter='Screenshots.*'
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <functional>

#include "WindowFixture.h"
#include "common/ui/ExchangeLogWindow.h"
#include "common/ui/ProgramShell.h"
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
#include "manager/TaskList.h"
#include "manager/Unit1_Config.h"
#include "manager/VoltageStructEdit.h"
#include "sim/meter34/Emulator.h"

// Skipped unless QUORVANE_SCREENSHOT_DIR names where the pictures go.
struct Screenshots : WindowFixture {
    QString out;
    sim34::Emulator emu;
    bool screen = false;  // whole-screen pictures (X11)

    void SetUp() override {
        out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
        if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
        QDir().mkpath(out);
        // As main() sets the program up: Qt's texts, dialogs fitted to titles.
        common::ui::SetUpProgram(QStringLiteral("Quorvane_v3_4"), QStringLiteral("Quorvane (v3-4)"));
        screen = QGuiApplication::platformName() == QLatin1String("xcb");
        WindowFixture::SetUp();
        common::ui::SetFormats(common::ui::FormatSettings::Russian());
    }
    // The window connected to the emulated meter 12345 on a pseudo-terminal.
    void ConnectToEmulator() {
        ASSERT_TRUE(emu.startPty());
        ASSERT_TRUE(ConnectSerial(emu.slavePath()));
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
    }
    // A picture of widget, or of the whole screen on X11 once the window
    // manager has drawn it.
    void Shot(QWidget* widget, const QString& name) {
        const QString file = out + "/quorvane-" + name + ".png";
        if (!screen) {
            widget->grab().save(file);
            return;
        }
        QTest::qWait(350);
        QProcess::execute(QStringLiteral("import"), {"-window", "root", file});
    }
    // Runs show while a real message box (not the tests' double) is shown;
    // the box is pictured and closed.
    void RealBox(const QString& name, const std::function<void()>& show) {
        testsupport::WhenDialogOpens("QMessageBox", [this, name](QWidget* d) {
            Shot(d, name);
            static_cast<QDialog*>(d)->accept();
        });
        common::ui::SetUi(nullptr);
        show();
        common::ui::SetUi(ui.get());
    }
    void ShowPage(int page, int tab = -1) {
        Find<QTabWidget>("PageControl1")->setCurrentIndex(page);
        if (tab >= 0) Find<QTabWidget>("ParametrizationPageControl")->setCurrentIndex(tab);
        QApplication::processEvents();
    }
};

TEST_F(Screenshots, MainWindowPagesMenusAndTheConnectionDialog) {
    w->show();
    Shot(w.get(), "main");
    manager::TFrmOpenCommunication d(w.get());
    d.LoadFrom(w->Settings.Connection);
    d.ConnectionTypeComboBox->setCurrentIndex(5);
    d.PhoneNumberEdit->setText("192.168.0.10");
    d.show();
    Shot(&d, "connection-dialog");
    d.ConnectionTypeComboBox->setCurrentIndex(0);
    Shot(&d, "connection-dialog-serial");
    d.hide();

    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    w->RunMeterOperation("Читаем дату и время...", false, [this](manager::core::OperationContext&) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) {
                common::ui::SetStep("Ожидание ответа счетчика");
                Shot(r, "runner");
            }
        return true;
    });
    testsupport::WhenDialogOpens("manager::TFrmTaskList", [this](QWidget* dialog) {
        auto& list = *static_cast<manager::TFrmTaskList*>(dialog);
        list.SpeedButton2Click(0);
        Shot(dialog, "task-list");
        list.accept();
    });
    Find<QAction>("ReadMeterParameters1")->trigger();
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    ShowPage(0);
    Shot(w.get(), "main-connected");
    for (int tab = 0; tab < 4; ++tab) {
        ShowPage(1, tab);
        Shot(w.get(), QStringLiteral("parameters-%1").arg(tab));
    }
    ShowPage(2);
    Shot(w.get(), "statistics-empty");
    // The menus as they open, their letters underlined.
    for (QAction* m : w->menuBar()->actions()) {
        QMenu* menu = m->menu();
        menu->popup(w->mapToGlobal(w->menuBar()->actionGeometry(m).bottomLeft() + w->menuBar()->pos()));
        QApplication::processEvents();
        Shot(menu, "menu-" + menu->objectName());
        menu->hide();
    }
    // The window made small: the pages scroll.
    w->resize(1024, 700);
    ShowPage(1, 0);
    Shot(w.get(), "parameters-small");
}

TEST_F(Screenshots, StatisticsPageAfterEachView) {
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    w->show();
    ShowTab("PageControl1", "StatisticsPage");
    const struct {
        const char* button;
        int journal;
        const char* file;
    } views[] = {
        {"GetCurrentValuesButton", 0, "current-values"}, {"GetStatusButton", 0, "status"},
        {"Button6", 0, "status2"},                       {"Button1", 0, "journal-power"},
        {"Button1", 6, "journal-access"},                {"Button4", 0, "time-history"},
        {"Button5", 0, "ratio-history"},
    };
    for (const auto& v : views) {
        Find<QComboBox>("EventTypeComboBox")->setCurrentIndex(v.journal);
        Find<QPushButton>(v.button)->click();
        Shot(w.get(), QStringLiteral("statistics-") + v.file);
    }
    // Repeated requests: the runner counts them, the status line keeps one line.
    Find<QCheckBox>("RepeatRequestCheckBox")->setChecked(true);
    testsupport::WhenDialogOpens("common::ui::TFrmOperationProgress", [this](QWidget* d) {
        auto* runner = static_cast<common::ui::TFrmOperationProgress*>(d);
        auto* poll = new QTimer(runner);
        QObject::connect(poll, &QTimer::timeout, runner, [this, runner, poll] {
            // "Запрос N, успешных M": a few requests made.
            if (runner->Label2->text().section(' ', 1, 1).remove(',').toInt() < 4) return;
            poll->stop();
            Shot(runner, "statistics-repeat-runner");
            runner->Button1->click();
        });
        poll->start(20);
    });
    Find<QPushButton>("GetCurrentValuesButton")->click();
    Shot(w.get(), "statistics-repeat-cancelled");
    Find<QCheckBox>("RepeatRequestCheckBox")->setChecked(false);
}

// A week of half-hour load profile in the table and the chart, then a year
// of month values.
TEST_F(Screenshots, StatisticsPageWithTheLoadProfileChart) {
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    w->show();
    ShowTab("PageControl1", "StatisticsPage");
    const QDate today = QDate::currentDate();
    Find<QDateEdit>("StatDateTimePicker")->setDate(today.addDays(-7));
    Find<QDateEdit>("StatDateTimePicker2")->setDate(today.addDays(-1));
    Find<QComboBox>("StatEnergyTypeComboBox")->setCurrentIndex(12);
    Find<QPushButton>("EnergyDataButton")->click();
    Shot(w.get(), "statistics-load-profile");
    Find<QRadioButton>("EnergyTypeRadioItem1")->click();
    Find<QComboBox>("StatSrezTypeComboBox")->setCurrentIndex(5);
    Find<QDateEdit>("StatDateTimePicker")->setDate(today.addMonths(-11));
    Find<QDateEdit>("StatDateTimePicker2")->setDate(today);
    Find<QPushButton>("EnergyDataButton")->click();
    Shot(w.get(), "statistics-energies");
    // The calendar of a date field.
    auto* picker = Find<QDateEdit>("StatDateTimePicker");
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 8, picker->height() / 2));
    QApplication::processEvents();
    Shot(picker->calendarWidget(), "calendar");
    picker->calendarWidget()->window()->hide();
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
        Shot(&d, file);
    };
    shoot(manager::TFrmSetUserPassword(host, w.get()), "set-user-password");
    shoot(manager::TFrmSetKeys(host, w.get()), "set-keys");
    shoot(manager::TFrmSpeedEdit(host, w.get()), "speed-edit");
    shoot(manager::TFrmVoltageStructEdit(host, w.get()), "voltage-struct-edit");
    shoot(manager::TFrmContactorByTarifStructEdit(host, w.get()), "contactor-by-tarif");
    shoot(manager::TFrmInternetParametersEdit(host, w.get()), "internet-parameters");
    shoot(manager::TFrmAdditionalFunctions(host, w.get()), "additional-functions");
    shoot(manager::TFrmCoefficientEdit(host, w.get()), "coefficient-edit");
    shoot(manager::TFrmCalibrationCoeff(host, w.get()), "calibration-coeff");
    shoot(manager::TFrmLoraPowerEdit(host, w.get()), "lora-power-edit");
    // Boxes as the program shows them.
    RealBox("box-information", [this] { common::ui::InfoBox(w.get(), "Контактор включен"); });
    RealBox("box-file-written", [this] {
        common::ui::FileWrittenBox(w.get(), "Конфигурация сохранена!", QDir::homePath() + "/конфигурации/дом 12.m_cfg");
    });
    RealBox("box-error", [this] {
        common::ui::ErrorBox(w.get(), "Ошибка чтения даты и времени: Устройство не ответило на запрос");
    });
    // Qt's own file dialog.
    QFileDialog files(w.get(), QStringLiteral("Загрузить конфигурацию"), QDir::homePath(),
                      QStringLiteral("Файл конфигурации счетчиков (*.m_cfg)"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    Shot(&files, "file-dialog");
    files.hide();
    // The exchange log beside the window.
    Find<QAction>("ExchangeLog1")->trigger();
    Shot(w->findChild<common::ui::TFrmExchangeLog*>(), "exchange-log");
}

TEST_F(Screenshots, TariffsTabAndZoneEditor) {
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    ShowPage(1, 1);
    auto job = [this](const char* action) { RunJobWithRows(action, {2, 3}); };
    // The emulated meter's own schedule: night, peaks and the rest.
    job("ReadMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    Shot(w.get(), "tariffs-meter");
    // The zone editor opens with the month's zones.
    testsupport::WhenDialogOpens("manager::TFrmTariffZonesEdit", [this](QWidget* d) {
        Shot(d, "tariff-zones-edit");
        static_cast<QDialog*>(d)->reject();
    });
    Find<QPushButton>("Button2")->click();
}

TEST_F(Screenshots, ConfigurationCheck) {
    w->show();
    ASSERT_NO_FATAL_FAILURE(ConnectToEmulator());
    // The meter's own configuration read, then a few values the file says otherwise.
    RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    Find<QSpinBox>("InfoTimeEdit")->setValue(7);
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(7);
    Find<QListWidget>("LCDCheckListBox")->item(3)->setCheckState(Qt::Checked);
    w->HolidayList.push_back("31.12");
    w->TariffMonthTable.Cell(0, 16, manager::core::WorkdayColumn) = 4;
    w->TariffMonthTable.Cell(0, 17, manager::core::WorkdayColumn) = 4;
    const QString file = QDir(out).filePath("quorvane-configuration.m_cfg");
    ui->fileAnswers.push_back(file);
    Find<QAction>("SaveConfig1")->trigger();
    testsupport::WhenDialogOpens("manager::TFrmConfigurationVerify", [this](QWidget* d) {
        Shot(d, "configuration-check");
        static_cast<QDialog*>(d)->accept();
    });
    ui->fileAnswers.push_back(file);
    Find<QAction>("VerifyConfig1")->trigger();
}
