// The main window without a meter: start, settings, the connection dialog,
// status line, menu enabling and addressing.
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>

#include "WindowFixture.h"
#include "common/core/IniFile.h"
#include "common/core/TextCodec.h"
#include "tests/support/Loopback.h"
#include "tests/support/Pty.h"

using Window = WindowFixture;

// The fixture's window starts with no settings file. The test checks the built-in connection
// defaults and the disconnected menu state, then checks that the file appears only when the window
// closes and holds those defaults and the protocol texts.
TEST_F(Window, FirstStartWithoutSettingsThenTheFileAtExit) {
    EXPECT_EQ(w->windowTitle(), "Quorvane");
    // This is a reference, so the checks read the settings the window built at start.
    const auto& c = w->Settings.Connection;
    EXPECT_EQ(c.ConnectionType, 0);
    EXPECT_EQ(c.PortSetting, 1);
    EXPECT_EQ(c.BaudRateText, "1200");
    EXPECT_EQ(c.PhoneOrHost, "");
    EXPECT_EQ(w->StatusPanelText(0), "Подключение не установлено");
    EXPECT_TRUE(Find<QAction>("OpenCommunication1")->isEnabled());
    // Each meter command stays disabled until a connection is open; the streamed action text names
    // the one that fails.
    for (QAction* a : {Find<QAction>("CloseCommunication1"), Find<QAction>("ReadDateTime1"), Find<QAction>("WriteDateTime1"), Find<QAction>("CorrectDateTime1")})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(Find<QLineEdit>("MeterNumEdit")->isEnabled());
    // Nothing is written at start, so this check must come before w->close().
    EXPECT_FALSE(QFile::exists(SettingsPath()));
    w->close();
    ASSERT_TRUE(QFile::exists(SettingsPath()));
    // The file is read back with the same IniFile class; the default "?" makes a missing key show
    // as a mismatch rather than an empty string.
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("Connection", "Type", "?"), "0");
    EXPECT_EQ(ini.ReadString("Connection", "COMPort", "?"), "1");
    EXPECT_EQ(ini.ReadString("Connection", "BaudRate", "?"), "1200");
    EXPECT_EQ(ini.ReadString("Connection", "PhoneNumber", "?"), "");
    // The Parametrization section holds the default texts of the protocol fields, written even
    // though no one typed them.
    EXPECT_EQ(ini.ReadString("Parametrization", "Organization_NameEdit", "?"), "Составитель");
    EXPECT_EQ(ini.ReadString("Parametrization", "User_PositionEdit", "?"), "Должность");
    EXPECT_EQ(ini.ReadString("Parametrization", "User_FIOEdit", "?"), "ФИО");
    EXPECT_EQ(ini.ReadString("Parametrization", "Abonent_FIOEdit", "?"), "Потребитель");
    EXPECT_EQ(ini.ReadString("Parametrization", "Abonent_AddressEdit", "?"), "Место установки");
    EXPECT_EQ(ini.ReadString("Parametrization", "Meter_typeEdit", "?"), "Составитель");
    // Windows-1251 on disk.
    std::string bytes, err;
    // Raw bytes are searched rather than parsed text: the Cyrillic value must appear in its
    // Windows-1251 form and lines must end in CR LF.
    ASSERT_TRUE(common::ReadWholeFile(SettingsPath().toStdString(), bytes, err));
    EXPECT_NE(bytes.find(common::Utf8ToCp1251("Место установки")), std::string::npos);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
}

// Settings written before the window exists end up in both the settings struct and the bound
// controls. A section the window does not use ("Other") must survive the save at close.
TEST_F(Window, SettingsAreReadAtStartAndKeptWithForeignKeys) {
    // The fixture's window is dropped first so a fresh one can be built from the file written
    // below.
    w.reset();
    common::IniFile ini(SettingsPath().toStdString());
    ini.WriteInteger("Connection", "Type", 5);
    // Type 5 with port 5000 and an address in PhoneNumber is a network setup; each value must load
    // exactly as written.
    ini.WriteInteger("Connection", "COMPort", 5000);
    ini.WriteString("Connection", "BaudRate", "9600");
    ini.WriteString("Connection", "PhoneNumber", "10.1.2.3");
    ini.WriteString("Parametrization", "User_FIOEdit", "Иванов И. И.");
    ini.WriteString("Other", "Keep", "me");
    ASSERT_TRUE(ini.Save());
    // The new window reads the file in its constructor, so the checks below need no user action.
    w = std::make_unique<manager::TFrmMain>(SettingsPath());
    EXPECT_EQ(w->Settings.Connection.ConnectionType, 5);
    EXPECT_EQ(w->Settings.Connection.PortSetting, 5000);
    EXPECT_EQ(w->Settings.Protocol.User_FIOEdit, "Иванов И. И.");
    EXPECT_EQ(Find<QLineEdit>("User_FIOEdit")->text(), "Иванов И. И.");
    // Keys absent from the file fall back to defaults: the controller flag stays off and the
    // password takes its built-in value.
    EXPECT_FALSE(w->Settings.Connection.UseController);
    EXPECT_EQ(w->Settings.Connection.ControllerPassword, "580274613");
    w->close();
    // A separate IniFile reads what the window saved at close, so the checks see the disk rather
    // than the window's memory.
    common::IniFile again(SettingsPath().toStdString());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.ReadString("Other", "Keep", ""), "me");
    EXPECT_EQ(again.ReadString("Connection", "PhoneNumber", ""), "10.1.2.3");
}

// For each of the seven connection types the dialog shows only the controls that type needs. Each
// row gives whether the speed list, the address field with its label and the controller box with
// its password are visible, plus both label texts.
TEST_F(Window, DialogShowsTheControlsOfEachType) {
    manager::TFrmOpenCommunication d;
    struct Row { int type; bool baud, phone, controller; const char* label1; const char* label16; } rows[] = {
        {0, true, false, false, "Номер и скорость COM", ""},
        {1, true, true, false, "Номер и скорость COM", "Номер телефона"},
        {2, true, true, true, "Номер и скорость COM", "Номер телефона"},
        {3, true, true, true, "Номер и скорость COM", "Номер телефона"},
        {4, false, true, false, "Номер порта", "IP адрес"},
        {5, false, true, true, "Номер порта", "IP адрес"},
        {6, false, true, true, "Номер порта", "IP адрес"},
    };
    EXPECT_EQ(d.windowTitle(), "Подключение к счетчику");
    for (const auto& r : rows) {
        d.ConnectionTypeComboBox->setCurrentIndex(r.type);
        // isVisibleTo(&d) is used because the dialog is never shown, and plain isVisible would be
        // false for every child.
        EXPECT_EQ(d.BaudRateComboBox->isVisibleTo(&d), r.baud) << r.type;
        EXPECT_EQ(d.PhoneNumberEdit->isVisibleTo(&d), r.phone) << r.type;
        EXPECT_EQ(d.Label16->isVisibleTo(&d), r.phone) << r.type;
        EXPECT_EQ(d.ControllerGSMCheckBox->isVisibleTo(&d), r.controller) << r.type;
        EXPECT_EQ(d.ControllerPasswordEdit->isVisibleTo(&d), r.controller) << r.type;
        EXPECT_EQ(d.Label1->text(), r.label1) << r.type;
        // Label16 is hidden whenever the address field is, so its text is only compared when
        // r.phone is set.
        if (r.phone) {
            EXPECT_EQ(d.Label16->text(), r.label16) << r.type;
        }
    }
    // The loop left type 6 selected, where both controller controls are visible; the password
    // starts disabled until the box is ticked.
    EXPECT_FALSE(d.ControllerPasswordEdit->isEnabled());
    d.ControllerGSMCheckBox->click();
    EXPECT_TRUE(d.ControllerPasswordEdit->isEnabled());
}

TEST_F(Window, DialogValidation) {
    // Each case fills a fresh dialog and expects Validate to fail with the given text, or to pass
    // when text is null. Port 0 on a serial type and 65535 on a TCP type both draw the same
    // refusal.
    struct Case { int type; QString phone; int port; bool controller; QString password; const char* text; } cases[] = {
        {-1, "", 1, false, "", "Укажите тип подключения"},
        {1, "", 1, false, "", "Укажите номер телефона"},
        {2, "", 1, true, "x", "Укажите номер телефона"},
        {4, "", 1, false, "", "Укажите IP-адрес"},
        {6, "", 1, false, "", "Укажите IP-адрес"},
        {0, "", 0, false, "", "Укажите номер порта"},
        {4, "10.0.0.1", 65535, false, "", "Укажите номер порта"},
        {5, "10.0.0.1", 144, true, "", "Укажите пароль доступа к контроллеру"},
        {2, "", 3, false, "", nullptr},  // PLC without phone and controller: a direct line
    };
    for (const auto& c : cases) {
        manager::TFrmOpenCommunication d;
        d.ConnectionTypeComboBox->setCurrentIndex(c.type);
        d.PhoneNumberEdit->setText(c.phone);
        d.COMPortEdit->setValue(c.port);
        d.ControllerGSMCheckBox->setChecked(c.controller);
        d.ControllerPasswordEdit->setText(c.password);
        // The recorded boxes are cleared per case so Last() can only be a box raised by this
        // Validate call.
        ui->Clear();
        // The streamed type tells the cases apart in a failure message, though several share a
        // type.
        EXPECT_EQ(d.Validate(), c.text == nullptr) << c.type;
        if (c.text) {
            EXPECT_EQ(ui->Last().text, c.text);
            EXPECT_EQ(ui->Last().caption, "Ошибка");
        }
    }
}

// The slave end of a pseudo-terminal is opened as the serial device. Opening it changes the status
// line and enables the meter commands, and a refused read sends nothing to the device.
TEST_F(Window, ConnectsOverAPseudoTerminalAndShowsTheState) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(ConnectSerial(pty.slavePath()));
    // A successful open raises no message box.
    EXPECT_TRUE(ui->boxes.empty());
    // The status names port number, speed and device path; the comparison is done in std::string
    // because slavePath() returns one.
    EXPECT_EQ(w->StatusPanelText(0).toStdString(), "Подключены COM1 (9600 bps) — " + pty.slavePath());
    EXPECT_FALSE(Find<QAction>("OpenCommunication1")->isEnabled());
    for (QAction* a : {Find<QAction>("CloseCommunication1"), Find<QAction>("ReadDateTime1"), Find<QAction>("WriteDateTime1"), Find<QAction>("CorrectDateTime1")})
        EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>("MeterNumEdit")->isEnabled());
    // Type 0 has no addressing parameters and no base-station button, so both stay hidden.
    EXPECT_FALSE(Find<QLineEdit>("AddrParametersEdit")->isVisibleTo(w.get()));
    EXPECT_FALSE(Find<QPushButton>("GetPLCBaseInfoButton")->isVisibleTo(w.get()));

    // Meter number 0 on "RS485/ОПТО/RF": refused before any dialog or traffic.
    Find<QLineEdit>("MeterNumEdit")->setText("0");
    // The boxes are cleared so the single-box check below counts only what the read command
    // raised.
    ui->Clear();
    Find<QAction>("ReadDateTime1")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->Last().text, "Не указан номер счетчика");
    EXPECT_EQ(w->StatusPanelText(1), "Не указан номер счетчика");
    // The pty side yields nothing, so the meter number was checked before any byte went out.
    EXPECT_TRUE(pty.read(100).empty());

    // Closing puts the status text and the open command back to their state at a fresh start.
    Find<QAction>("CloseCommunication1")->trigger();
    EXPECT_FALSE(w->IsConnected());
    EXPECT_EQ(w->StatusPanelText(0), "Подключение не установлено");
    EXPECT_TRUE(Find<QAction>("OpenCommunication1")->isEnabled());
}

// For types 2 and 3 the addressing field appears, and the base-station button only for type 2.
// Each case fills meter number and addressing text, triggers a read, expects exactly one refusal,
// then disconnects so the next case can reconnect.
TEST_F(Window, AddressingOfPlcAndRouteTypes) {
    testsupport::PtyPair pty;
    struct Case { int type; QString addr; QString number; const char* text; } cases[] = {
        {2, "", "0", "Укажите ID модема, к которому подключен прибор учета"},
        {2, "modem", "5", "Укажите ID модема, к которому подключен прибор учета"},
        {3, "12;;34", "5", "Укажите маршрут из адресов счетчиков-ретрансляторов через разделитель ;"},
        {3, "", "0", "Не указан номер счетчика"},
    };
    for (const auto& c : cases) {
        // The second argument of ConnectSerial is the connection type; the same pty pair is
        // reopened for every case.
        ASSERT_TRUE(ConnectSerial(pty.slavePath(), c.type));
        EXPECT_TRUE(Find<QLineEdit>("AddrParametersEdit")->isVisibleTo(w.get()));
        // The expected texts show which check comes first. For type 2 the modem ID is refused even
        // when the number is 0, while for type 3 an empty route falls through to the meter-number
        // check.
        EXPECT_EQ(Find<QPushButton>("GetPLCBaseInfoButton")->isVisibleTo(w.get()), c.type == 2);
        Find<QLineEdit>("MeterNumEdit")->setText(c.number);
        Find<QLineEdit>("AddrParametersEdit")->setText(c.addr);
        ui->Clear();
        Find<QAction>("ReadDateTime1")->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << c.type;
        EXPECT_EQ(ui->Last().text, c.text);
        Find<QAction>("CloseCommunication1")->trigger();
    }
    // The pty is read once after all cases: none of the four refusals wrote to the device.
    EXPECT_TRUE(pty.read(100).empty());
}

// Each of three failures is reported in a box and leaves the window disconnected with the open
// command enabled.
TEST_F(Window, FailedConnectionsAreReported) {
    // A hand-edited speed, a missing device, a refused TCP port.
    w->Settings.Connection.BaudRateText = "fast";
    // The hook runs when the dialog opens, points it at /dev/null and clicks Button1, which
    // submits it without a user.
    testsupport::WhenDialogOpens("manager::TFrmOpenCommunication", [](QWidget* d) {
        auto& dlg = *static_cast<manager::TFrmOpenCommunication*>(d);
        dlg.COMDeviceEdit->setText("/dev/null");
        dlg.Button1->click();
    });
    Find<QAction>("OpenCommunication1")->trigger();
    EXPECT_FALSE(w->IsConnected());
    // The box text starts with the common prefix and then carries the reason.
    EXPECT_TRUE(ui->Last().text.startsWith("Произошла ошибка! Проверьте параметры подключения"));
    // The list cannot show "fast": no speed is selected, and none is sent.
    EXPECT_TRUE(ui->Last().text.contains("Не указана скорость обмена")) << ui->Last().text.toStdString();

    // A path that does not exist fails the open, and the box text names the path.
    EXPECT_FALSE(ConnectSerial("/dev/no-such-port-here"));
    EXPECT_TRUE(ui->Last().text.contains("/dev/no-such-port-here"));
    EXPECT_EQ(w->StatusPanelText(0), "Подключение не установлено");
    EXPECT_TRUE(Find<QAction>("OpenCommunication1")->isEnabled());

    // ConnectWith fills the dialog through the lambda. Type 4 to "localhost" on port 5000 is
    // expected to fail with the common prefix, whatever the system's reason.
    EXPECT_FALSE(ConnectWith([](manager::TFrmOpenCommunication& d) {
        d.ConnectionTypeComboBox->setCurrentIndex(4);
        d.PhoneNumberEdit->setText("localhost");
        d.COMPortEdit->setValue(5000);
    }));
    EXPECT_TRUE(ui->Last().text.startsWith("Произошла ошибка! Проверьте параметры подключения"));
    // The system's reason in Russian.
    EXPECT_FALSE(ConnectWith([](manager::TFrmOpenCommunication& d) {
        d.ConnectionTypeComboBox->setCurrentIndex(4);
        d.PhoneNumberEdit->setText("127.0.0.1");
        // The connection goes to a loopback port with no listener, so it is refused and the
        // message ends with the translated reason.
        d.COMPortEdit->setValue(testsupport::UnusedLoopbackPort());
    }));
    EXPECT_TRUE(ui->Last().text.endsWith("в подключении отказано")) << ui->Last().text.toStdString();
    EXPECT_EQ(w->StatusPanelText(0), "Подключение не установлено");
}

// What the user set up is there again at the next start: the exchange
// parameters, the folder of each kind of file, the window's size and place.
TEST_F(Window, ExchangeParametersFoldersAndGeometryAreKept) {
    // The values are far from the defaults, so a reload that fell back to defaults would fail the
    // checks below.
    Find<QSpinBox>("MaxTryCountEdit")->setValue(5);
    Find<QSpinBox>("MaxTimeoutEdit")->setValue(9000);
    Find<QSpinBox>("RetryIntervalEdit")->setValue(250);
    // The Cyrillic folder name checks that non-ASCII paths survive the round trip through the
    // settings file.
    QDir(dir.path()).mkdir("протоколы");
    // The queued answer is returned by the save dialog the next trigger opens; the folder of that
    // answer is stored under m_cfg.
    ui->fileAnswers.push_back(dir.filePath("протоколы/итог"));
    Find<QAction>("SaveConfig1")->trigger();
    // The window is resized and shown before closing so a real geometry gets saved under
    // Window/Geometry.
    w->resize(900, 600);
    w->show();
    w->close();
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("Exchange", "MaxTryCountEdit", ""), "5");
    EXPECT_EQ(ini.ReadString("Exchange", "MaxTimeoutEdit", ""), "9000");
    EXPECT_EQ(ini.ReadString("Exchange", "RetryIntervalEdit", ""), "250");
    EXPECT_EQ(ini.ReadString("Folders", "m_cfg", ""), dir.filePath("протоколы").toStdString());
    EXPECT_TRUE(ini.KeyExists("Window", "Geometry"));

    // Rebuilding from the same path replays the load done at start.
    w = std::make_unique<manager::TFrmMain>(SettingsPath());
    EXPECT_EQ(Find<QSpinBox>("MaxTryCountEdit")->value(), 5);
    EXPECT_EQ(Find<QSpinBox>("MaxTimeoutEdit")->value(), 9000);
    EXPECT_EQ(Find<QSpinBox>("RetryIntervalEdit")->value(), 250);
    // An empty answer cancels the save dialog; only the folder it offered matters, and it must be
    // the one remembered.
    ui->fileAnswers.push_back({});
    Find<QAction>("SaveConfig1")->trigger();
    EXPECT_EQ(ui->fileOffers.last(), dir.filePath("протоколы"));
    w->show();
    EXPECT_EQ(w->size(), QSize(900, 600));  // where it stands is the window manager's to say
}

// Underlined letters in every menu, none taken twice in a menu; shortcuts
// of the frequent items, none taken twice in the window.
TEST_F(Window, MenusHaveLettersAndTheFrequentItemsShortcuts) {
    // The menu titles are collected so the menu bar's own letters can be checked after the loop.
    QStringList menus;
    for (QAction* m : w->menuBar()->actions()) {
        menus << m->text();
        QStringList items;
        // Separators and hidden items are skipped, so only what the user can see must carry a
        // distinct letter.
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator() && a->isVisible()) items << a->text();
        // WithAccelerators decides the outcome: any text it would change counts as unmarked or
        // doubled.
        EXPECT_EQ(common::ui::WithAccelerators(items), items) << m->text().toStdString();  // all marked, none twice
    }
    EXPECT_EQ(common::ui::WithAccelerators(menus), menus);
    const std::pair<const char*, const char*> shortcuts[] = {
        {"OpenCommunication1", "Ctrl+E"}, {"CloseCommunication1", "Ctrl+D"}, {"ReadMeterParameters1", "Ctrl+R"},
        {"WriteMeterParameters1", "Ctrl+W"}, {"LoadConfig1", "Ctrl+O"}, {"SaveConfig1", "Ctrl+S"},
        {"ExchangeLog1", "Ctrl+L"}, {"Exit1", "Ctrl+Q"}};
    // Each shortcut's toString form must match the table exactly.
    for (const auto& [name, keys] : shortcuts) EXPECT_EQ(Find<QAction>(name)->shortcut().toString(), keys) << name;
    QSet<QString> seen;
    // Every QAction in the window is scanned, not just the menu items, so a shortcut on an action
    // outside the menus counts too.
    for (QAction* a : w->findChildren<QAction*>()) {
        if (a->shortcut().isEmpty()) continue;
        EXPECT_FALSE(seen.contains(a->shortcut().toString())) << a->objectName().toStdString();
        seen.insert(a->shortcut().toString());
    }
    // A shortcut works from the window: the connection dialog opens.
    bool opened = false;
    // The hook notes the opening and rejects the dialog at once, so the test goes on without a
    // user.
    testsupport::WhenDialogOpens("manager::TFrmOpenCommunication", [&opened](QWidget* d) {
        opened = true;
        static_cast<QDialog*>(d)->reject();
    });
    w->show();
    w->activateWindow();
    // Key events reach the shortcut only in an active window, so the test stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Ctrl+E is the shortcut of OpenCommunication1 in the table above.
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(opened);
}
