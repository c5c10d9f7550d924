// Pictures of the windows for a developer to look at: set
// QUORVANE_SCREENSHOT_DIR and run this test; it is skipped otherwise.
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QTest>

#include "Fixture.h"
#include "common/ui/ProgramShell.h"
#include "console/app/About.h"
#include "console/app/CalendarEditor.h"
#include "console/app/CurrencyEditor.h"
#include "console/app/Parameters.h"
#include "sim/counter5x/Emulator.h"
#include "tests/support/Loopback.h"

using Screenshots = OstrilonFixture;

TEST_F(Screenshots, MainWindowAndDialogs) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->grab().save(out + "/ostrilon-main.png");
    // The menu "Команда" open, and one of its submenus beside it.
    auto grabMenus = [&](const char* submenu, const QString& menuFile, const QString& submenuFile) {
        Menu("CommandMenu")->popup(w->mapToGlobal(QPoint(60, 20)));
        QTest::qWait(50);
        Menu("CommandMenu")->grab().save(out + menuFile);
        Menu(submenu)->popup(w->mapToGlobal(QPoint(300, 100)));
        QTest::qWait(50);
        Menu(submenu)->grab().save(out + submenuFile);
        Menu(submenu)->hide();
        Menu("CommandMenu")->hide();
    };
    grabMenus("ContactorMenu", "/ostrilon-menu-command.png", "/ostrilon-menu-contactor.png");

    console::TFrmParameters settings(w.get());
    settings.LoadFrom(w->Settings);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.grab().save(out + "/ostrilon-settings.png");
    settings.hide();

    console::TFrmInputCurrency currency(w.get());
    currency.CurrencyEdit->setText("RUB");
    currency.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&currency));
    currency.grab().save(out + "/ostrilon-currency.png");
    currency.hide();

    console::TFrmCalendarEditor picker(w.get());
    picker.ComboBox1->setCurrentIndex(28);
    picker.ComboBox2->setCurrentIndex(1);
    picker.adjustSize();
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.grab().save(out + "/ostrilon-daymonth.png");
    picker.hide();

    console::TFrmAbout about(w.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    about.grab().save(out + "/ostrilon-about.png");
    about.hide();

    sim5x::Emulator meter;
    ConnectSerial(meter.startPty());
    AddressDefaultMeter();
    w->grab().save(out + "/ostrilon-main-connected.png");
    // The menus again, their items now enabled.
    grabMenus("DopChannel2Menu", "/ostrilon-menu-command-connected.png", "/ostrilon-menu-channel2-connected.png");
    // Both parameter pages after a read from the meter.
    Action("ReadParametersAction")->trigger();
    for (int page = 0; page < 2; ++page) {
        PageControl1()->setCurrentIndex(page);
        QTest::qWait(50);
        w->grab().save(out + (page == 0 ? "/ostrilon-parameters.png" : "/ostrilon-tariffs.png"));
    }
    PageControl1()->setCurrentIndex(0);
    w->RunCounterOperation("Чтение даты и времени счетчика", [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible())
                r->grab().save(qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR") + "/ostrilon-runner.png");
        return true;
    });
}

// The whole screen as the user sees it, frames of the window manager included
// (under Xvfb with openbox: QT_QPA_PLATFORM=xcb), else the window alone.
void Shot(QWidget* window, const QString& name) {
    QApplication::processEvents();
    QTest::qWait(150);
    const QString file = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR") + "/" + name + ".png";
    if (QGuiApplication::platformName() == "xcb") QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else window->grab().save(file);
}

// Every page after a read, a month of load profile with the runner counting,
// the TCP server waiting, served and left: at 1366x768 under Xvfb and openbox.
TEST_F(Screenshots, OnTheLaptopScreen) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    // As main() sets the program up: Qt's own texts in Russian.
    common::ui::SetUpProgram(QStringLiteral("Ostrilon"), QStringLiteral("Ostrilon"));
    w.reset();
    w = std::make_unique<console::TFrmMain>(SettingsPath());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    Shot(w.get(), "screen-01-start");

    console::TFrmParameters settings(w.get());
    settings.LoadFrom(w->Settings);
    settings.show();
    Shot(&settings, "screen-02-settings");
    settings.hide();

    sim5x::Emulator meter;  // a month of quarter hours
    w->Settings.ComPortSpeed = 9600;
    ConnectSerial(meter.startPty());
    AddressDefaultMeter();
    Shot(w.get(), "screen-03-connected");
    Action("ReadParametersAction")->trigger();
    for (int page = 0; page < 2; ++page) {
        PageControl1()->setCurrentIndex(page);
        Shot(w.get(), QStringLiteral("screen-%1-%2").arg(4 + page, 2, 10, QLatin1Char('0')).arg(page == 0 ? "parameters" : "tariffs"));
    }
    // Kopecks: the captions change with the command.
    Action("RangeMode100Action")->trigger();
    Shot(w.get(), "screen-06-tariffs-kopecks");
    Action("RangeMode1Action")->trigger();

    PageControl1()->setCurrentIndex(2);
    Find<QPushButton>("EnergyButton")->click();
    Find<QPushButton>("PrepaymentButton")->click();
    Find<QPushButton>("EventsButton")->click();
    Shot(w.get(), "screen-07-statistics-views");
    // The runner half-way through the month.
    auto* memo = Find<QPlainTextEdit>("StatisticsMemo");
    auto* once = new QObject(memo);
    QObject::connect(memo->document(), &QTextDocument::contentsChanged, once, [&, once] {
        if (memo->document()->blockCount() < 1600) return;
        once->deleteLater();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) Shot(r, "screen-08-runner-profile");
    });
    Find<QPushButton>("LoadProfileButton")->click();
    Shot(w.get(), "screen-09-statistics-month");
    w->resize(1024, 700);
    Shot(w.get(), "screen-10-statistics-month-small");
    w->showMaximized();
    DisconnectButton()->click();
    meter.stop();

    // The TCP server: waiting, the meter side connected, gone.
    const int port = testsupport::UnusedLoopbackPort();
    Listen(port);
    PageControl1()->setCurrentIndex(0);
    Shot(w.get(), "screen-11-server-waiting");
    sim5x::Emulator tcpMeter;
    tcpMeter.startTcpClient("127.0.0.1", port);
    WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000);
    Action("ReadDateTimeAction")->trigger();
    Shot(w.get(), "screen-12-server-client");
    tcpMeter.stop();
    WaitFor([&] { return !Action("ReadDateTimeAction")->isEnabled(); }, 10000);
    Shot(w.get(), "screen-13-server-client-gone");
    DisconnectButton()->click();
}
