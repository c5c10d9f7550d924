// The serial-only build of Ostrilon: no connection controls, the port is
// opened for every operation, the port error box, capitals in the currency
// editor. Against the emulator program on a pseudo-terminal.
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "Fixture.h"
#include "common/core/IniFile.h"
#include "common/ui/ProfileChart.h"
#include "console/app/CurrencyEditor.h"
#include "console/app/Main_Statistics.h"
#include "console/app/Parameters.h"
#include "tests/support/Child.h"

#ifndef OSTRILON_SERIAL_ONLY
#error "this test checks the serial-only build"
#endif

using SerialOnly = OstrilonFixture;

// The serial-only window holds no link and has all 15 meter actions enabled from the start,
// because each operation opens the port itself. The test then checks the settings dialog and the
// settings file the window leaves behind.
TEST_F(SerialOnly, NoConnectionControlsAndTheActionsFromTheStart) {
    EXPECT_EQ(w->windowTitle(), "Управление счетчиком версий 51...54");
    EXPECT_EQ(w->findChild<QComboBox*>("ConnectionTypeComboBox"), nullptr);
    EXPECT_EQ(w->findChild<QPushButton*>("ConnectButton"), nullptr);
    EXPECT_EQ(w->findChild<QPushButton*>("DisconnectButton"), nullptr);
    EXPECT_EQ(w->MeterActions().size(), 15u);
    for (QAction* a : w->MeterActions()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(w->CurrentLink, nullptr);
    // The same pages, without "< Перенести в текущие".
    EXPECT_EQ(PageControl1()->count(), 3);
    EXPECT_EQ(PageControl1()->tabText(2), "Статистика");
    EXPECT_EQ(w->findChild<QPushButton*>("Button14"), nullptr);
    EXPECT_NE(w->findChild<QPushButton*>("Button10"), nullptr);
    EXPECT_NE(w->findChild<QLineEdit*>("tarif3value12Edit"), nullptr);
    EXPECT_TRUE(Action("ReadParametersAction")->isEnabled());
    // The port the next operation opens.
    EXPECT_EQ(w->StatusBar().LinkText(), "Порт /dev/ttyS0, 1200 бит/с (открывается на время операции)");
    // The handler edits and accepts the dialog as soon as it opens, so triggering SettingsAction
    // runs without a user. The status bar then names /dev/ttyUSB0 at 9600.
    testsupport::WhenDialogOpens("console::TFrmParameters", [](QWidget* d) {
        auto& dlg = *static_cast<console::TFrmParameters*>(d);
        dlg.ComPortEdit->setText("/dev/ttyUSB0");
        dlg.COMPortSpeedEdit->setEditText("9600");
        dlg.OKButton->click();
    });
    Action("SettingsAction")->trigger();
    EXPECT_EQ(w->StatusBar().LinkText(), "Порт /dev/ttyUSB0, 9600 бит/с (открывается на время операции)");
    // Back to defaults before the close, so the file checked at the end holds NUM 1 and SPEED 1200
    // rather than the values set through the dialog above.
    w->Settings = console::PortSettings{};

    // This dialog has no parent and is built only to inspect its widgets: one group box, the port
    // and speed labels, and no server port or phone number fields.
    console::TFrmParameters d;
    const auto groups = d.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->title(), "Параметры подключения");
    QStringList labels;
    for (auto* l : d.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("COM"));
    EXPECT_TRUE(labels.contains("Скорость"));
    EXPECT_EQ(d.findChild<QLineEdit*>("TCPServerPortEdit"), nullptr);
    EXPECT_EQ(d.findChild<QLineEdit*>("PhoneNumberEdit"), nullptr);

    // The settings have no server port.
    w->close();
    // The settings file is read back after the close; the "?" defaults make a missing key show up
    // as a mismatch.
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("COMPORT", "NUM", "?"), "1");
    EXPECT_EQ(ini.ReadString("COMPORT", "SPEED", "?"), "1200");
    EXPECT_FALSE(ini.KeyExists("COMPORT", "TCPPORT"));
}

TEST_F(SerialOnly, ReadsTheClockThroughAPseudoTerminalAndFreesThePort) {
    common::timings().consolePollMs = 60;  // the emulator is another process: give it time
    testchild::Child sim({COUNTER5X_SIM, "--pty", "--meter", "555", "--ident", "7", "--version", "52"});
    // The emulator child prints its pseudo-terminal path as its first line. An empty result means
    // nothing came within 20 seconds, and the child's stderr is attached to the failure.
    const std::string tty = sim.ReadLine(20000);
    ASSERT_FALSE(tty.empty()) << sim.err;
    w->Settings.ComPortDevice = tty;
    w->Settings.ComPortSpeed = 9600;
    CounterNumEdit()->setValue(555);
    CounterIdentEdit()->setValue(7);
    RunnerTitles titles;
    Action("ReadDateTimeAction")->trigger();
    // One runner title and two boxes: a plain box with the clock reading, then the outcome box.
    EXPECT_EQ(titles.titles, QStringList{"Чтение даты и времени счетчика"});
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui) << sim.err;
    EXPECT_EQ(ui->boxes[0].kind, common::ui::BoxKind::Plain);
    EXPECT_FALSE(ui->boxes[0].text.isEmpty());
    EXPECT_EQ(ui->boxes[1].text, "Выполнено успешно!");
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик № 555, версия 52");
    // The port was closed with the session: anyone may open it now.
    EXPECT_EQ(w->CurrentLink, nullptr);
    // A fresh TComPort opening the same tty proves the window released it when the session ended.
    // ClosePort frees it again for the next command.
    console::TComPort other;
    EXPECT_TRUE(other.OpenPort(tty, 9600)) << other.OpenError();
    other.ClosePort();

    // A second command opens it again.
    ui->Clear();
    // ContactorOffAction reopens the port on its own, with a single outcome box since it prints
    // nothing.
    Action("ContactorOffAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");

    // The parameter pages read through the port of their own session.
    ui->Clear();
    Action("ReadParametersAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    EXPECT_EQ(w->findChild<QLineEdit*>("identIDEdit")->text(), "7");
    EXPECT_EQ(w->findChild<QLineEdit*>("limitvalue10Edit")->text(), "3500");
}

TEST_F(SerialOnly, TheStatisticsPageReadsThroughThePortOfItsSession) {
    common::timings().consolePollMs = 60;
    // Six profile points give a memo of 8 heading lines plus one line per point, 14 in all, and a
    // chart with 6 values.
    testchild::Child sim({COUNTER5X_SIM, "--pty", "--profile-points", "6"});
    const std::string tty = sim.ReadLine(20000);
    ASSERT_FALSE(tty.empty()) << sim.err;
    w->Settings.ComPortDevice = tty;
    w->Settings.ComPortSpeed = 9600;
    AddressDefaultMeter();
    RunnerTitles titles;
    auto& page = *Find<console::TStatisticsPage>("StatisticsPage");
    Find<QPushButton>("LoadProfileButton")->click();
    EXPECT_EQ(titles.titles, QStringList{"Чтение графика нагрузки"});
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui) << sim.err;
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    ASSERT_EQ(page.Lines().size(), 8 + 6);
    EXPECT_EQ(page.Lines()[7], "ГРАФИК НАГРУЗКИ");
    EXPECT_EQ(page.Chart->ValueCount(), 6);
    EXPECT_EQ(w->CurrentLink, nullptr);

    ui->Clear();
    Find<QPushButton>("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    // The energy view appends 28 lines after the 14 already present. Index 14 is its empty opening
    // line and 15 its heading.
    EXPECT_EQ(page.Lines().size(), 14 + 28);
    EXPECT_EQ(page.Lines()[15], "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ");
}

TEST_F(SerialOnly, AMissingDeviceGetsThePortErrorBox) {
    // A path that does not exist yields the error box carrying the system's message, then the
    // generic failure box, and no link is kept.
    w->Settings.ComPortDevice = "/dev/no-such-port-here";
    AddressDefaultMeter();
    Action("ReadDateTimeAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[0].caption, "Ошибка");
    EXPECT_EQ(ui->boxes[0].kind, common::ui::BoxKind::Error);
    EXPECT_EQ(ui->boxes[0].text, "Не удалось открыть Ком-порт: /dev/no-such-port-here\nнет такого файла или устройства");
    EXPECT_EQ(ui->boxes[1].text, "Произошла ошибка!");
    EXPECT_EQ(w->CurrentLink, nullptr);

    // By number: port n is /dev/ttyS<n-1>, 0 is no port at all.
    ui->Clear();
    // With the device cleared, the port number chooses the device. Number 0 is refused with its
    // own message instead of an open attempt.
    w->Settings.ComPortDevice.clear();
    w->Settings.ComPortNumber = 0;
    Action("ReadDateTimeAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[0].text, "Не удалось открыть Ком-порт: порт 0\nномера портов начинаются с 1");
}

TEST_F(SerialOnly, CurrencyEditorTurnsSmallLettersIntoCapitals) {
    console::TFrmInputCurrency d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.CurrencyEdit->setFocus();
    // Typing "k1Zt" drops the digit and turns the letters into capitals, leaving "KZT".
    QTest::keyClicks(d.CurrencyEdit, "k1Zt");
    EXPECT_EQ(d.CurrencyEdit->text(), "KZT");
    d.OKButton->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The programs start and keep running (they end with the test).
TEST(Programs, StartOnTheOffscreenPlatform) {
    // Both programs are started through env on the offscreen platform with an empty temporary
    // config home, so they need no display or earlier settings. Still running after 1.5 seconds
    // counts as a start.
    for (const char* program : {OSTRILON_PROGRAM, OSTRILON_SERIAL_PROGRAM}) {
        QTemporaryDir home;
        testchild::Child p({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                            ("XDG_CONFIG_HOME=" + home.path().toStdString()), program});
        EXPECT_EQ(p.Wait(1500), testchild::Child::kStillRunning) << program << ": " << p.err;
    }
}
