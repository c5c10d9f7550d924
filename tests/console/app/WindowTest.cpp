// The window of Ostrilon: start, settings file and dialog, connecting and
// disconnecting over a pseudo-terminal and as a TCP server.
#include <QGroupBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "Fixture.h"
#include "common/core/IniFile.h"
#include "common/core/TextCodec.h"
#include "common/ui/AppPaths.h"
#include "console/app/Parameters.h"
#include "sim/counter5x/Emulator.h"
#include "tests/support/Loopback.h"

// Fixture for the window tests, with one helper that starts the window's TCP server and has an
// emulated meter dial into it, so a test can begin from a server with a connected client.
struct Window : OstrilonFixture {
    // Listens on a free port with meter connected as the meter side; the
    // port once the actions are enabled, 0 when they never were.
    int ServeMeter(sim5x::Emulator& meter) {
        // The port is picked free on the loopback interface first. Listen then opens the window's
        // server on it, and the emulator connects as a client, so the window is the server side
        // and the meter is the client side.
        const int port = testsupport::UnusedLoopbackPort();
        Listen(port);
        meter.startTcpClient("127.0.0.1", port);
        // ReadDateTimeAction stands for the meter actions: they turn on only once a client has
        // connected. Waiting up to 30000 ms for it tells a connection apart from a server that
        // merely listens, and a timeout gives 0, which callers check with port > 0.
        return WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000) ? port : 0;
    }
};

// A fresh window with no settings file offers three connection types, with the modem entry present
// but disabled. Connect is on, Disconnect is off, and every meter action is off until a link
// exists. The defaults reach the file only when the window closes.
TEST_F(Window, StartsWithoutALinkAndKeepsTheSettingsAtExit) {
    EXPECT_EQ(w->windowTitle(), "Управление счетчиком версий 51...54");
    ASSERT_EQ(ConnectionTypeComboBox()->count(), 3);
    EXPECT_EQ(ConnectionTypeComboBox()->itemText(0), "RS-232");
    EXPECT_EQ(ConnectionTypeComboBox()->itemText(1), "Модем");
    EXPECT_EQ(ConnectionTypeComboBox()->itemText(2), "TCP-сервер");
    EXPECT_EQ(ConnectionTypeComboBox()->currentIndex(), 0);
    EXPECT_TRUE(ConnectionTypeComboBox()->isEnabled());
    // The disabled modem entry is checked through the combo's QStandardItemModel. qobject_cast
    // yields null for another model type, so the ASSERT guards the item calls after it.
    auto* model = qobject_cast<QStandardItemModel*>(ConnectionTypeComboBox()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(1)->isEnabled());  // no dialing in this program
    EXPECT_TRUE(model->item(2)->isEnabled());
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_FALSE(DisconnectButton()->isEnabled());
    EXPECT_EQ(ConnectButton()->text(), "Подключиться");
    EXPECT_EQ(DisconnectButton()->text(), "Отключиться");
    EXPECT_EQ(CounterNumEdit()->maximum(), 9999999);
    // Compared as a double because 4294967295, the largest 32-bit unsigned value, does not fit an
    // int.
    EXPECT_EQ(CounterIdentEdit()->maximum(), 4294967295.0);
    // isVisibleTo the window checks that the edit would stay hidden, even though the window itself
    // is never shown.
    EXPECT_FALSE(CurrentPasswordEdit()->isVisibleTo(w.get()));

    const char* names[] = {"ReadParametersAction", "WriteParametersAction", "ReadDateTimeAction",  "WriteDateTimeAction",  "CardModeOnAction",    "ContactorOnAction",
                           "ContactorOffAction",  "ContactorReleaseAction", "RangeMode100Action", "RangeMode1Action",
                           "ChangeCurrencyAction", "DopChannel1OnAction", "DopChannel2OnAction", "DopChannel1OffAction",
                           "DopChannel2OffAction"};
    // The sizes must match, so an action missing from the 15 names cannot slip past the loop
    // unchecked.
    ASSERT_EQ(w->MeterActions().size(), std::size(names));
    for (const char* n : names) {
        auto* a = w->findChild<QAction*>(n);
        ASSERT_NE(a, nullptr) << n;
        EXPECT_FALSE(a->isEnabled()) << n;
    }
    // Settings and About need no link, so they stay on while the meter actions are off.
    EXPECT_TRUE(Action("SettingsAction")->isEnabled());
    EXPECT_TRUE(Action("AboutAction")->isEnabled());

    EXPECT_EQ(w->Settings.ComPortNumber, 1);
    EXPECT_EQ(w->Settings.ComPortSpeed, 1200);
    EXPECT_EQ(w->Settings.ComPortDevice, "");
    EXPECT_EQ(w->Settings.TcpServerPort, 144);
    // The defaults above exist only in memory until close writes them.
    EXPECT_FALSE(QFile::exists(SettingsPath()));
    w->close();
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("COMPORT", "NUM", "?"), "1");
    EXPECT_EQ(ini.ReadString("COMPORT", "SPEED", "?"), "1200");
    EXPECT_EQ(ini.ReadString("COMPORT", "TCPPORT", "?"), "144");
    std::string bytes, err;
    ASSERT_TRUE(common::ReadWholeFile(SettingsPath().toStdString(), bytes, err));
    // rfind at position 0 tests for a prefix: the file must open with the COMPORT section and use
    // CRLF line ends.
    EXPECT_EQ(bytes.rfind("[COMPORT]\r\n", 0), 0u) << bytes;
}

// A hand-written file is read by a new window. NUM 7 is kept, "fast" falls back to 1200, the
// device is kept, and TCPPORT 99999 is past 65535, so it falls back to 144.
TEST_F(Window, SettingsAreReadAndHandEditedValuesFallBack) {
    // The fixture's window is destroyed before the file is written, so the window built afterwards
    // is the one that reads it.
    w.reset();
    common::IniFile ini(SettingsPath().toStdString());
    ini.WriteString("COMPORT", "NUM", "7");
    ini.WriteString("COMPORT", "SPEED", "fast");
    ini.WriteString("COMPORT", "DEVICE", "/dev/ttyUSB0");
    ini.WriteString("COMPORT", "TCPPORT", "99999");
    // An unknown section with Cyrillic names must survive the rewrite on close.
    ini.WriteString("Прочее", "Ключ", "значение");
    ASSERT_TRUE(ini.Save());
    w = std::make_unique<console::TFrmMain>(SettingsPath());
    EXPECT_EQ(w->Settings.ComPortNumber, 7);
    EXPECT_EQ(w->Settings.ComPortSpeed, 1200);
    EXPECT_EQ(w->Settings.ComPortDevice, "/dev/ttyUSB0");
    EXPECT_EQ(w->Settings.TcpServerPort, 144);
    w->close();
    common::IniFile again(SettingsPath().toStdString());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.ReadString("COMPORT", "NUM", ""), "7");
    EXPECT_EQ(again.ReadString("COMPORT", "SPEED", ""), "1200");
    EXPECT_EQ(again.ReadString("Прочее", "Ключ", ""), "значение");
    std::string bytes, err;
    ASSERT_TRUE(common::ReadWholeFile(SettingsPath().toStdString(), bytes, err));
    // The value is searched as CP1251 bytes, the encoding the file is stored in, while IniFile
    // hands it back as the UTF-8 string compared above.
    EXPECT_NE(bytes.find(common::Utf8ToCp1251("значение")), std::string::npos);
}

TEST_F(Window, SettingsFileIsNamedAfterTheProgram) {
    // The settings path is the program path with ".INI" appended, whatever the name:
    // Ostrilon_serial gives Ostrilon_serial.INI.
    EXPECT_EQ(common::ui::SettingsFilePathFor(dir.filePath("Ostrilon")), dir.filePath("Ostrilon.INI"));
    EXPECT_EQ(common::ui::SettingsFilePathFor(dir.filePath("Ostrilon_serial")), dir.filePath("Ostrilon_serial.INI"));
}

TEST_F(Window, SettingsDialogTakesAPortOrDeviceAndOnlySpeedsOfTheList) {
    // Each row is either taken (refused is nullptr), setting the four wanted fields, or refused
    // with an error box whose text starts as given. " /dev/ttyUSB1 " is trimmed and kept as a
    // device, leaving the number at its default of 1. "COM12" gives number 12 with no device. "x"
    // and "0" fail as port numbers, 96 and the empty speed are not in the list, and 70000 is past
    // 65535.
    struct Case {
        const char *port, *speed, *tcp;
        const char* refused;  // the start of the box's text; nullptr: taken
        int wantPort, wantSpeed;
        const char* wantDevice;
        int wantTcp;
    } cases[] = {
        {"3", "9600", "5000", nullptr, 3, 9600, "", 5000},
        {" /dev/ttyUSB1 ", "14400", "1144", nullptr, 1, 14400, "/dev/ttyUSB1", 1144},
        {"COM12", "115200", "144", nullptr, 12, 115200, "", 144},
        {"x", "9600", "144", "Укажите номер порта", 0, 0, "", 0},
        {"0", "9600", "144", "Укажите номер порта", 0, 0, "", 0},
        {"4", "96", "144", "Скорость «96» не поддерживается", 0, 0, "", 0},
        {"4", "", "144", "Скорость «» не поддерживается", 0, 0, "", 0},
        {"4", "9600", "70000", "Укажите порт сервера", 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port + std::string(" ") + c.speed + " " + c.tcp);
        // Each row starts from default settings and an empty box log. That way an earlier row's
        // box is not counted, and the "nothing taken" checks compare with 1 and 1200.
        w->Settings = console::PortSettings{};
        ui->Clear();
        bool seen = false;
        // The dialog runs inside trigger(), so its checks sit in a hook fired when it opens. seen
        // proves the hook ran before trigger returned.
        testsupport::WhenDialogOpens("console::TFrmParameters", [&](QWidget* d) {
            auto& dlg = *static_cast<console::TFrmParameters*>(d);
            seen = true;
            EXPECT_EQ(dlg.windowTitle(), "Параметры");
            // The fields show the defaults reset above: port 1, its device /dev/ttyS0, 1200 and
            // 144. The phone field is disabled because dialing is off.
            EXPECT_EQ(dlg.ComPortEdit->text(), "1");
            EXPECT_EQ(dlg.PortHintLabel->text(), "устройство /dev/ttyS0");
            EXPECT_EQ(dlg.COMPortSpeedEdit->currentText(), "1200");
            EXPECT_EQ(dlg.TCPServerPortEdit->text(), "144");
            EXPECT_EQ(dlg.PhoneNumberEdit->text(), "atd");
            EXPECT_FALSE(dlg.PhoneNumberEdit->isEnabled());
            dlg.ComPortEdit->setText(c.port);
            dlg.COMPortSpeedEdit->setEditText(c.speed);
            dlg.TCPServerPortEdit->setText(c.tcp);
            dlg.OKButton->click();
            // Refused: the box says why and the dialog stays for a correction.
            EXPECT_EQ(dlg.isVisible(), c.refused != nullptr);
            // Cancel closes a refused dialog so the loop can go on to the next row.
            if (dlg.isVisible()) dlg.CancelButton->click();
        });
        Action("SettingsAction")->trigger();
        ASSERT_TRUE(seen);
        if (c.refused) {
            ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
            EXPECT_EQ(ui->Last().caption, "Ошибка");
            EXPECT_TRUE(ui->Last().text.startsWith(QString::fromUtf8(c.refused))) << BoxTexts(*ui);
            // A refused row keeps none of its valid fields either: port 4 in the speed rows leaves
            // the number at 1.
            EXPECT_EQ(w->Settings.ComPortNumber, 1);  // nothing taken
            EXPECT_EQ(w->Settings.ComPortSpeed, 1200);
            continue;
        }
        // A taken row raises no box at all.
        EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
        EXPECT_EQ(w->Settings.ComPortNumber, c.wantPort);
        EXPECT_EQ(w->Settings.ComPortSpeed, c.wantSpeed);
        EXPECT_EQ(w->Settings.ComPortDevice, c.wantDevice);
        EXPECT_EQ(w->Settings.TcpServerPort, c.wantTcp);
    }
}

TEST_F(Window, TheSpeedListHoldsTheSupportedSpeedsAndLettersCannotBeTyped) {
    // The dialog is built on its own rather than through SettingsAction, so its controls can be
    // driven directly.
    console::TFrmParameters d(w.get());
    QStringList speeds;
    for (int i = 0; i < d.COMPortSpeedEdit->count(); ++i) speeds << d.COMPortSpeedEdit->itemText(i);
    // Only these nine speeds are offered, from 1200 to 115200.
    EXPECT_EQ(speeds, (QStringList{"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"}));
    d.show();
    d.COMPortSpeedEdit->setEditText(QString());
    d.COMPortSpeedEdit->setFocus();
    // "96OO" ends in the letter O, not zero. The letters are refused while typing, so only "96"
    // remains.
    QTest::keyClicks(d.COMPortSpeedEdit, "96OO");
    EXPECT_EQ(d.COMPortSpeedEdit->currentText(), "96");
    // A device path is shown as it is, a number as its device.
    d.ComPortEdit->setText("/dev/ttyUSB0");
    EXPECT_EQ(d.PortHintLabel->text(), "устройство /dev/ttyUSB0");
    // Number n maps to /dev/ttyS(n-1): 4 gives ttyS3, just as 1 gave ttyS0 in the dialog above.
    d.ComPortEdit->setText("4");
    EXPECT_EQ(d.PortHintLabel->text(), "устройство /dev/ttyS3");
    EXPECT_FALSE(d.ComPortEdit->toolTip().isEmpty());
    // Cancel keeps what was there.
    d.ComPortEdit->setText("9");
    // Cancel after an edit leaves Settings untouched, so the port stays 1.
    d.CancelButton->click();
    EXPECT_EQ(w->Settings.ComPortNumber, 1);
}

TEST_F(Window, AboutShowsTheProgram) {
    bool seen = false;
    testsupport::WhenDialogOpens("console::TFrmAbout", [&](QWidget* d) {
        seen = true;
        auto* name = d->findChild<QLabel*>("ProductName");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Ostrilon");
        // accept closes the dialog so that trigger returns and seen can be checked.
        static_cast<QDialog*>(d)->accept();
    });
    Action("AboutAction")->trigger();
    EXPECT_TRUE(seen);
}

// A serial link to a pseudo-terminal: while connected, the meter actions and a following button
// are on, the type choice is locked and the tty is held. Disconnect reverses each of these.
TEST_F(Window, ConnectsAndDisconnectsOnTheSerialLink) {
    // A button of a page that needs a meter follows the actions.
    auto* statistics = new QPushButton(QStringLiteral("Статистика"), PageControl1());
    // FollowMeterActions ties the button's enabled state to the meter actions, so it starts off
    // and flips with connect and disconnect.
    w->Host().FollowMeterActions(statistics);
    EXPECT_FALSE(statistics->isEnabled());

    sim5x::Emulator meter;
    // startPty returns the device path of the emulator's pseudo-terminal, which ConnectSerial
    // passes as the port.
    const std::string tty = meter.startPty();
    ConnectSerial(tty);
    EXPECT_TRUE(statistics->isEnabled());
    EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
    ASSERT_NE(w->CurrentLink, nullptr);
    // CurrentLink points at the link in use, here the object SerialLink owns.
    EXPECT_EQ(w->CurrentLink, w->SerialLink.get());
    for (QAction* a : w->MeterActions()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(ConnectButton()->isEnabled());
    EXPECT_TRUE(DisconnectButton()->isEnabled());
    EXPECT_FALSE(ConnectionTypeComboBox()->isEnabled());
    // The port is ours while connected.
    console::TComPort other;
    // A second open of the held tty fails. After Disconnect the same open succeeds, showing that
    // the port was released.
    EXPECT_FALSE(other.OpenPort(tty, 1200));

    EXPECT_EQ(w->StatusBar().LinkText(), QStringLiteral("Порт %1, 1200 бит/с").arg(QString::fromStdString(tty)));
    DisconnectButton()->click();
    EXPECT_EQ(w->StatusBar().LinkText(), "Нет подключения");
    EXPECT_FALSE(statistics->isEnabled());
    EXPECT_EQ(w->CurrentLink, nullptr);
    // Disconnect destroys the serial link object rather than only closing it.
    EXPECT_EQ(w->SerialLink, nullptr);
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_FALSE(DisconnectButton()->isEnabled());
    EXPECT_TRUE(ConnectionTypeComboBox()->isEnabled());
    EXPECT_TRUE(other.OpenPort(tty, 1200)) << other.OpenError();
    EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
}

TEST_F(Window, AFailedSerialOpenSaysWhichPortAndWhyAndLeavesNothingOpen) {
    // A missing device gives one error box naming the path and the system's reason. Both link
    // pointers stay null and the controls return to their state before the connect.
    ConnectSerial("/dev/no-such-port-here");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    const auto box = ui->Last();
    EXPECT_EQ(box.kind, common::ui::BoxKind::Error);
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.text, "Не удалось открыть Ком-порт: /dev/no-such-port-here\nнет такого файла или устройства");
    EXPECT_EQ(w->CurrentLink, nullptr);
    EXPECT_EQ(w->SerialLink, nullptr);
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled());
    // Back where it was before "Подключиться": ready for another try.
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_FALSE(DisconnectButton()->isEnabled());
    EXPECT_TRUE(ConnectionTypeComboBox()->isEnabled());
    EXPECT_EQ(w->StatusBar().LinkText(), "Нет подключения");

    // A port number past the devices there are: the same box names its device.
    ui->Clear();
    // With an empty device the number is used: 300 maps to /dev/ttyS299, which is not there, so
    // the box names that path.
    w->Settings.ComPortNumber = 300;
    ConnectSerial("");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_TRUE(ui->Last().text.startsWith("Не удалось открыть Ком-порт: /dev/ttyS299\n")) << BoxTexts(*ui);
    EXPECT_TRUE(ConnectButton()->isEnabled());
}

// After Listen, Disconnect is on but the meter actions stay off until a client arrives. The status
// changes from waiting on the port to the client's address.
TEST_F(Window, TcpServerEnablesTheActionsOnlyOnceTheMeterSideConnects) {
    const int port = testsupport::UnusedLoopbackPort();
    Listen(port);
    EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
    ASSERT_NE(w->TcpLink, nullptr);
    EXPECT_EQ(w->CurrentLink, w->TcpLink.get());
    // ListeningPort reports the port actually bound, here the one passed in.
    EXPECT_EQ(w->TcpLink->ListeningPort(), port);
    EXPECT_FALSE(ConnectButton()->isEnabled());
    EXPECT_TRUE(DisconnectButton()->isEnabled());
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(w->StatusBar().LinkText(), QStringLiteral("Сервер: ожидание подключения на порту %1").arg(port));

    sim5x::Emulator meter;
    meter.startTcpClient("127.0.0.1", port);
    ASSERT_TRUE(WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000));
    for (QAction* a : w->MeterActions()) EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(w->StatusBar().LinkText(), "Подключен счетчик " + QString::fromStdString(w->TcpLink->ClientAddress()));

    // An operation over the connection.
    AddressDefaultMeter();
    // The emulator clock is set to 29.02.2024 13:05:07. Only hours and minutes are compared, since
    // seconds pass during the exchange.
    meter.setClock(common::DateTime::makeOrEmpty(2024, 2, 29, 13, 5, 7));
    Action("ReadDateTimeAction")->trigger();
    // Two boxes are expected: the date and time read, then the success message.
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    EXPECT_TRUE(ui->boxes[0].text.startsWith("29.02.2024 13:05:")) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[1].text, "Выполнено успешно!");

    // Disconnect destroys the server. Listening again on the same port raises no box, and the same
    // emulator's client gets through again.
    DisconnectButton()->click();
    EXPECT_EQ(w->TcpLink, nullptr);
    EXPECT_EQ(w->CurrentLink, nullptr);
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_FALSE(DisconnectButton()->isEnabled());
    // The server is gone: the port can be taken again at once.
    ui->Clear();
    Listen(port);
    EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
    ASSERT_TRUE(WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000));
    // The emulator stops before the second Disconnect, so Disconnect runs with the client already
    // gone.
    meter.stop();
    DisconnectButton()->click();
}

TEST_F(Window, AServerThatCannotListenSaysWhichPortAndWhy) {
    // The occupant holds the port first, so the window's Listen must fail. The box names the port
    // twice, once in the heading and once in the reason.
    testsupport::LoopbackServer occupant;
    Listen(occupant.port());
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_EQ(ui->Last().text, QStringLiteral("Не удалось запустить TCP-сервер на порту %1:\nпорт %1 уже занят другой программой")
                                   .arg(occupant.port()));
    // A failed Listen leaves no server object behind, and the controls stay ready for another try.
    EXPECT_EQ(w->TcpLink, nullptr);
    EXPECT_EQ(w->CurrentLink, nullptr);
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_FALSE(DisconnectButton()->isEnabled());
    EXPECT_TRUE(ConnectionTypeComboBox()->isEnabled());
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled());
}

TEST_F(Window, ClosingWhileTheServerListensLeavesNothingBehind) {
    // Closing with a connected client must release the port: once the window is destroyed, a fresh
    // listener starts on the same port.
    sim5x::Emulator meter;
    const int port = ServeMeter(meter);
    ASSERT_TRUE(port > 0);
    w->close();
    w.reset();  // joins the server's threads and closes its sockets
    meter.stop();
    console::TTCPIPCommunication again;
    EXPECT_TRUE(again.StartListening(static_cast<std::uint16_t>(port))) << again.LastError();
}

TEST_F(Window, AConnectedServerIsStoppedWithoutRunningEventsInTheDestructor) {
    struct Case {
        const char* what;
        bool closeFirst;
    };
    // Run twice, once closing before destruction and once destroying directly. In both cases the
    // server stops without the destructor running queued events, and it stops within 10 s.
    for (const Case c : {Case{"closed, then destroyed", true}, Case{"destroyed without a close", false}}) {
        // The first run destroys the window, so the second builds a new one.
        if (!w) w = std::make_unique<console::TFrmMain>(SettingsPath());
        sim5x::Emulator meter;
        const int port = ServeMeter(meter);
        ASSERT_TRUE(port > 0) << c.what;
        QElapsedTimer took;
        took.start();
        if (c.closeFirst) {
            w->close();
            // Stopped by the close, while the window was whole: its event found the controls.
            EXPECT_EQ(w->TcpLink, nullptr) << c.what;
            EXPECT_FALSE(Action("ReadDateTimeAction")->isEnabled()) << c.what;
            EXPECT_TRUE(ConnectButton()->isEnabled()) << c.what;
        }
        // Queued now, it runs only if the destructor processes events.
        bool ran = false;
        QTimer::singleShot(0, qApp, [&ran] { ran = true; });
        w.reset();
        // The zero-delay timer was queued before reset and has not run yet, so the destructor
        // processed no events. processEvents then runs it, which proves it really was queued.
        EXPECT_FALSE(ran) << c.what;
        // The whole stop, close included, must take under 10000 ms.
        EXPECT_LT(took.elapsed(), 10000) << c.what;
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran) << c.what;
        meter.stop();
        console::TTCPIPCommunication again;
        // The port is free again in both runs once the emulator has stopped.
        EXPECT_TRUE(again.StartListening(static_cast<std::uint16_t>(port))) << c.what << ": " << again.LastError();
    }
}

TEST_F(Window, ClosingDuringAnExchangeOverTcpEndsTheOperation) {
    sim5x::Emulator meter;
    const int port = ServeMeter(meter);
    ASSERT_TRUE(port > 0);
    // Replies are delayed by 3000 ms while the close comes at 300 ms, so the close lands in the
    // middle of the exchange.
    meter.updateFaults([](sim5x::Faults& f) { f.replyDelayMs = 3000; });
    AddressDefaultMeter();
    // The window is closed (a termination signal, say) while the
    // authorization waits for its reply.
    QTimer::singleShot(300, w.get(), [this] { w->close(); });
    Action("ReadDateTimeAction")->trigger();
    // By the time trigger returns, the close has destroyed both links, and the operation has ended
    // with the general error box.
    EXPECT_EQ(w->TcpLink, nullptr);
    EXPECT_EQ(w->CurrentLink, nullptr);
    ASSERT_FALSE(ui->boxes.empty());
    EXPECT_EQ(ui->Last().text, "Произошла ошибка!") << BoxTexts(*ui);
    meter.stop();
}

// When the client hangs up, the actions go off at once and the status names the old address. The
// server keeps listening, a page button gets one explaining box without a question, and a new
// client brings the actions back.
TEST_F(Window, AMeterSideThatLeavesIsShownAtOnceAndItsCommandsGo) {
    sim5x::Emulator meter;
    const int port = ServeMeter(meter);
    ASSERT_TRUE(port > 0);
    // Read before the hang-up, because the expected status text names the address that left.
    const QString address = QString::fromStdString(w->TcpLink->ClientAddress());
    meter.stop();  // the meter side hangs up
    ASSERT_TRUE(WaitFor([&] { return !Action("ReadDateTimeAction")->isEnabled(); }, 10000));
    for (QAction* a : w->MeterActions()) EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(w->StatusBar().LinkText(),
              QStringLiteral("Сервер: счетчик %1 отключился, ожидание подключения на порту %2").arg(address).arg(port));
    // Still listening: "Отключиться" stops the server.
    EXPECT_NE(w->TcpLink, nullptr);
    EXPECT_TRUE(DisconnectButton()->isEnabled());
    // A view of the page "Статистика" (not among the actions): one box that says why.
    AddressDefaultMeter();
    ui->Clear();
    // EnergyButton is not tied to the meter actions, so it stays clickable with no client and must
    // refuse with a box naming the waiting port.
    Find<QPushButton>("EnergyButton")->click();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, QStringLiteral("Счетчик не подключен: сервер ожидает подключения на порту %1").arg(port));
    EXPECT_TRUE(ui->questions.empty());

    // The meter side comes back.
    sim5x::Emulator again;
    again.startTcpClient("127.0.0.1", port);
    ASSERT_TRUE(WaitFor([&] { return Action("ReadDateTimeAction")->isEnabled(); }, 30000));
    EXPECT_TRUE(w->StatusBar().LinkText().startsWith("Подключен счетчик 127.0.0.1:")) << w->StatusBar().LinkText().toStdString();
    DisconnectButton()->click();
    again.stop();
}

TEST_F(Window, TheStatusBarNamesTheMeterOfTheLastLoginAndItsMoneyMode) {
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик не опрашивался");
    EXPECT_EQ(w->StatusBar().MoneyText(), "Режим денег неизвестен");
    sim5x::Emulator meter;
    // The emulator reports kopeck mode, which the login shows in the money text.
    meter.setKopecks(true);
    ConnectSerial(meter.startPty());
    AddressDefaultMeter();
    Action("ReadDateTimeAction")->trigger();
    // Number and version come from the login done by ReadDateTimeAction.
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик № 1234567, версия 53");
    EXPECT_EQ(w->StatusBar().MoneyText(), "Режим копеек");
    // "Режим рублей": the unit changes with the command, not at the next login.
    Action("RangeMode1Action")->trigger();
    EXPECT_EQ(w->StatusBar().MoneyText(), "Режим рублей");
    // The labels' units switch to rubles along with the mode.
    EXPECT_EQ(Find<QLabel>("param2MAXSUMMLabel")->text(), "Макс. сумма разовой загрузки (руб.)");
    EXPECT_EQ(Find<QLabel>("tarif0value0Label")->text(), "Тариф 1 (руб./кВт·ч)");

    // A wrong identifier: the login failed, and the bar says so.
    CounterIdentEdit()->setValue(2);
    // The poll interval is cut to 10 ms so that the login with identifier 2, which gets no answer,
    // ends sooner.
    common::timings().consolePollMs = 10;
    Action("ReadDateTimeAction")->trigger();
    // The failed login names the identifier it tried alongside the meter number.
    EXPECT_EQ(w->StatusBar().MeterText(), "Счетчик № 1234567 (идентификатор 2) не ответил на вход");
    DisconnectButton()->click();
    meter.stop();
}

TEST_F(Window, TheMeterTheLinkAndTheWindowAreKeptBetweenRuns) {
    // On close, the panel values, link type, server port and window size go to the file, and the
    // next window restores them.
    CounterNumEdit()->setValue(7654321);
    CounterIdentEdit()->setValue(4000000000.0);
    ConnectionTypeComboBox()->setCurrentIndex(console::TFrmMain::kTcpServer);
    w->Settings.TcpServerPort = 1144;
    w->resize(1100, 650);
    w->close();
    w.reset();
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("TopPanel", "CounterNumEdit", ""), "7654321");
    // 4000000000 is written as a plain integer, even though the edit holds a double.
    EXPECT_EQ(ini.ReadString("TopPanel", "CounterIdentEdit", ""), "4000000000");
    // Index 2 is the TCP server entry, matching kTcpServer.
    EXPECT_EQ(ini.ReadString("TopPanel", "ConnectionTypeComboBox", ""), "2");
    EXPECT_EQ(ini.ReadString("COMPORT", "TCPPORT", ""), "1144");
    // The geometry is stored in a form not checked here, so the test only requires it to be
    // non-empty.
    EXPECT_FALSE(ini.ReadString("Window", "Geometry", "").empty());

    w = std::make_unique<console::TFrmMain>(SettingsPath());
    EXPECT_EQ(CounterNumEdit()->value(), 7654321);
    EXPECT_EQ(CounterIdentEdit()->value(), 4000000000.0);
    EXPECT_EQ(ConnectionTypeComboBox()->currentIndex(), console::TFrmMain::kTcpServer);
    EXPECT_EQ(w->Settings.TcpServerPort, 1144);
    EXPECT_EQ(w->size(), QSize(1100, 650));
    // Kept, not acted on: nothing listens until "Подключиться".
    EXPECT_EQ(w->TcpLink, nullptr);

    // A hand-edited file with the modem (which cannot be chosen) or nonsense starts as new.
    w.reset();
    // Index 1 is the disabled modem entry, so restoring it falls back to RS-232. CounterNumEdit
    // "-5" is out of range and comes back as 0.
    ini.WriteString("TopPanel", "ConnectionTypeComboBox", "1");
    ini.WriteString("TopPanel", "CounterNumEdit", "-5");
    ASSERT_TRUE(ini.Save());
    w = std::make_unique<console::TFrmMain>(SettingsPath());
    EXPECT_EQ(ConnectionTypeComboBox()->currentIndex(), console::TFrmMain::kRS232);
    EXPECT_EQ(CounterNumEdit()->value(), 0);
}
