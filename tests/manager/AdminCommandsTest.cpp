// The menus "Административные функции" and "Сервисные функции" of the main
// window against the emulated meter: their order, every item once with its
// runner line, access, box and status text, and the dialogs bound to their
// controls with the read-first rule.
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cstring>

#include "WindowFixture.h"
#include "common/ui/FieldBinding.h"
#include "manager/ServiceDialog.h"
#include "meter34/CRCUtils.h"
#include "sim/meter34/Emulator.h"

namespace {

// Every runner line and every service dialog that came on screen.
struct ShowLog : QObject {
    // Label texts of progress runners, in the order they were shown.
    QStringList runs;
    QStringList dialogs;
    // Installed on the application, so it sees Show events of every widget; returning false lets
    // each event go on unchanged.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(o)) runs << r->Label1->text();
            else if (qobject_cast<manager::TServiceDialog*>(o)) dialogs << QString::fromLatin1(o->metaObject()->className());
        }
        return false;
    }
};

// The emulator is created by Start rather than in SetUp, so a test can pass its own configuration
// before the link is opened.
struct AdminWindow : WindowFixture {
    std::unique_ptr<sim34::Emulator> emu;
    ShowLog shows;

    void SetUp() override {
        WindowFixture::SetUp();
        qApp->installEventFilter(&shows);
    }
    void TearDown() override {
        qApp->removeEventFilter(&shows);
        WindowFixture::TearDown();
        // The emulator is destroyed only after the window fixture has torn down.
        emu.reset();
    }
    void Start(sim34::Config cfg = {}) {
        emu = std::make_unique<sim34::Emulator>(cfg);
        ASSERT_TRUE(emu->startPty());
        // Two tries and a 400 timeout are set before connecting; the end of
        // EveryItemOnceAgainstTheMeter checks that the link holds these values again.
        Find<QSpinBox>("MaxTryCountEdit")->setValue(2);
        Find<QSpinBox>("MaxTimeoutEdit")->setValue(400);
        ASSERT_TRUE(ConnectSerial(emu->slavePath()));
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
    }
    // True as soon as one logged request is longer than 9 bytes, starts with 0x7E and has byte 9
    // equal to 1 once its top bit is masked, so 0x81 there counts as well.
    bool SessionSteps() const {
        for (const auto& r : emu->requests())
            if (r.size() > 9 && r[0] == 0x7E && (r[9] & 0x7F) == 1) return true;
        return false;
    }
};

// Looks a child up by object name; when it is missing it records a non-fatal failure and returns
// nullptr.
template <class T>
T* In(QWidget* d, const char* name) {
    T* c = d->findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no " << name;
    return c;
}

void Click(QWidget* d, const char* button) { In<QPushButton>(d, button)->click(); }

}  // namespace

// "-" stands for a separator; items and separators must match in number and order.
TEST_F(AdminWindow, BothMenusInTheirOrderAndOnlyWhileConnected) {
    EXPECT_EQ(MenuItems("AdminMenu1"),
              (QStringList{"Чтение даты и времени", "Запись даты и времени", "Корректировка времени", "-",
                           "Контактор ВКЛ", "Контактор ОТКЛ", "-", "Управление паролями доступа...",
                           "Управление ключами доступа...", "-", "Управление скоростью обмена...", "-",
                           "Пороги напряжений управления контактором...", "Управление контактором по тарифам...", "-",
                           "Параметры Internet подключения...", "-", "Покинуть PLC-сеть", "-",
                           "Параметры дополнительных функций..."}));
    EXPECT_EQ(MenuItems("ServiceMode1"),
              (QStringList{"Число поверочных импульсов...", "-", "Инициализация памяти", "Калибровка",
                           "Калибровочные коэффициенты...", "-", "Режим проверки времени", "Режим проверки индикатора",
                           "Отмена режимов проверки", "-", "Сброс индикации внешних воздействий", "-",
                           "Прозрачный режим", "Выход из прозрачного режима", "-", "Режим поверки А-", "-",
                           "Настройка мощности LoRa...", "-", "Включить подсветку индикатора",
                           "Отключить подсветку индикатора"}));
    // Only non-separator actions are checked, in both menus.
    auto enabled = [&](bool expected) {
        for (const char* menu : {"AdminMenu1", "ServiceMode1"})
            for (QAction* a : Find<QMenu>(menu)->actions())
                if (!a->isSeparator()) {
                    EXPECT_EQ(a->isEnabled(), expected) << a->text().toStdString();
                }
    };
    enabled(false);
    Start();
    enabled(true);
    // Closing the connection must disable every item again.
    Find<QAction>("CloseCommunication1")->trigger();
    enabled(false);
}

TEST_F(AdminWindow, EveryItemOnceAgainstTheMeter) {
    sim34::Config cfg;
    // A short calibration keeps the Calibration1 case fast.
    cfg.calibrationMs = 50;
    Start(cfg);
    // With an allowance of 3, the single A- command leaves "Осталось 2 команд" and a stored
    // allowance of 2, as checked at the end.
    emu->withMeter([](sim34::MeterModel& m) { m.state().aMinusAllowance = 3; });
    using Dialog = std::function<void(QWidget*)>;
    struct Case {
        const char* action;
        QStringList runs;       // runner lines, in order
        bool access;            // access session steps reached the meter
        QStringList boxes;      // "caption: text" (the start of it)
        QString status;         // the second status-bar panel afterwards
        Dialog inDialog;        // what the user does in the dialog before closing it
    };
    // Each box is compared as caption, ": " and text, by prefix, so texts with variable tails such
    // as the date still match.
    const QString info = QStringLiteral("Информация: ");
    const Case cases[] = {
        {"ReadDateTime1", {"Читаем дату и время..."}, false, {info + "Дата и время счетчика: "}, "Дата и время счетчика: ",
         {}},
        {"WriteDateTime1", {"Записываем дату и время..."}, true, {info + "Время установлено"}, "Время установлено", {}},
        {"CorrectDateTime1", {"Корректируем дату и время..."}, false, {info + "Время установлено"}, "Время установлено", {}},
        {"ContactorOn1", {"Включаем контактор..."}, true, {info + "Контактор включен"}, "Контактор включен", {}},
        {"ContactorOff1", {"Выключаем контактор..."}, true, {info + "Контактор выключен"}, "Контактор выключен", {}},
        {"SetUserPassword1", {"Записываем пароли доступа..."}, true, {info + "Пароль доступа записан"},
         "Пароль доступа записан",
         [](QWidget* d) {
             EXPECT_EQ(d->windowTitle(), "Управление паролями доступа");
             // Two access levels are offered; level 1 with password "2" is what the final state
             // check expects in password[1].
             EXPECT_EQ(In<QComboBox>(d, "PasswordLevelComboBox")->count(), 2);
             In<QComboBox>(d, "PasswordLevelComboBox")->setCurrentIndex(1);
             In<QLineEdit>(d, "PasswordValueEdit")->setText("2");
             Click(d, "OKButton");
         }},
        {"SetKeys1", {"Записываем ключи доступа..."}, true, {info + "Ключи доступа записаны"}, "Ключи доступа записаны",
         [](QWidget* d) {
             // The dialog opens with key A as read from the meter.
             EXPECT_EQ(In<QLineEdit>(d, "KeyAEdit")->text(), "1");
             Click(d, "OKButton");
         }},
        {"SpeedEdit1", {"Читаем скорость интерфейса...", "Читаем скорость интерфейса...", "Записываем скорость интерфейса..."},
         true, {info + "Скорость интерфейса записана"}, "Скорость интерфейса записана",
         [](QWidget* d) {
             // The first runner line is the read on opening; its values fill the controls before
             // the user sees them.
             EXPECT_EQ(In<QComboBox>(d, "ChannelSpeedComboBox")->currentText(), "9600");
             EXPECT_EQ(In<QComboBox>(d, "ChannelTypeComboBox")->currentText(), "Универсальный");
             // The outcome of each read and write shows in the dialog itself.
             auto* result = In<QLabel>(d, "ResultLabel");
             EXPECT_EQ(result->text(), "Скорость интерфейса прочитана");
             // Clearing the label lets the next check prove that the read from GetSpeedButton set
             // it again.
             result->clear();
             In<QComboBox>(d, "ChannelNumberComboBox")->setCurrentIndex(2);
             Click(d, "GetSpeedButton");
             EXPECT_EQ(result->text(), "Скорость интерфейса прочитана");
             EXPECT_EQ(In<QComboBox>(d, "ChannelSpeedComboBox")->currentText(), "19200");
             EXPECT_EQ(In<QComboBox>(d, "ChannelTypeComboBox")->currentText(), "GSM модль");
             // 115200 written to channel 2 must appear in the meter as speeds[2].code == 8,
             // checked after the loop.
             In<QComboBox>(d, "ChannelSpeedComboBox")->setCurrentText("115200");
             Click(d, "SetSpeedButton");
             EXPECT_EQ(result->text(), "Скорость интерфейса записана");
         }},
        {"VoltageStructEdit1", {"Читаем структуру напряжений...", "Записываем структуру напряжений..."}, true,
         {info + "Структура напряжений записана"}, "Структура напряжений записана",
         [](QWidget* d) {
             EXPECT_EQ(In<QSpinBox>(d, "VoltageMinEdit")->value(), 175);
             EXPECT_EQ(In<QSpinBox>(d, "VoltageMaxEdit")->value(), 265);
             // The maximum of 275 comes from the dialog, not from the value read.
             EXPECT_EQ(In<QSpinBox>(d, "VoltageMaxEdit")->maximum(), 275);
             In<QSpinBox>(d, "VoltageMinEdit")->setValue(180);
             // 180 V is stored in hundredths, 18000 = 0x4650, low byte first, hence voltage[0] ==
             // 0x50 at the end.
             In<QSpinBox>(d, "VoltageMaxEdit")->setValue(260);
             Click(d, "WriteButton");
         }},
        {"ContactorByTarifStructEdit1",
         {"Читаем структуру управления контактором по тарифам...",
          "Записываем структуру управления контактором по тарифам..."},
         true, {info + "Структура управления контактором по тарифам записана"},
         "Структура управления контактором по тарифам записана",
         [](QWidget* d) {
             EXPECT_EQ(In<QComboBox>(d, "ComboBox4")->currentText(), "Включать");
             // Index 1 here is checked later as contactorByTariff[1] == 1.
             In<QComboBox>(d, "ComboBox2")->setCurrentIndex(1);
             Click(d, "WriteButton");
         }},
        {"InternetParametersEdit1",
         {"Читаем параметры Internet подключения...", "Пишем параметры Internet подключения..."}, true,
         {info + "Параметры Internet подключения записаны"}, "Параметры Internet подключения записаны",
         [](QWidget* d) {
             EXPECT_EQ(In<QLineEdit>(d, "APNEdit")->text(), "internet");
             // The APN field is limited to 29 characters.
             EXPECT_EQ(In<QLineEdit>(d, "APNEdit")->maxLength(), 29);
             EXPECT_EQ(In<QSpinBox>(d, "PortEdit")->value(), 1234);
             EXPECT_EQ(In<QLineEdit>(d, "IPEdit")->text(), "0.0.0.0");
             // The IP field is disabled, so its read value cannot be edited here.
             EXPECT_FALSE(In<QLineEdit>(d, "IPEdit")->isEnabled());
             In<QLineEdit>(d, "APNEdit")->setText("m2m.example");
             // Enter in a field neither reads over what was typed nor closes the dialog.
             QTest::keyClick(In<QLineEdit>(d, "APNEdit"), Qt::Key_Return);
             EXPECT_TRUE(d->isVisible());
             EXPECT_EQ(In<QLineEdit>(d, "APNEdit")->text(), "m2m.example");
             // The final check expects tcp byte 22 to be 1 after this write.
             In<QCheckBox>(d, "EnableGPRSCheckBox")->setChecked(true);
             Click(d, "WriteButton");
         }},
        {"LeavePLCNetwork1", {"Покинуть PLC сеть..."}, true, {info + "Команда покинуть PLC-сеть выполнена"},
         "Команда покинуть PLC-сеть выполнена", {}},
        {"AdditionalFunctions1",
         {"Читаем параметры дополнительных функций...", "Записываем параметры дополнительных функций..."}, true,
         {info + "Параметры дополнительных функций записаны"}, "Параметры дополнительных функций записаны",
         [](QWidget* d) {
             EXPECT_FALSE(In<QCheckBox>(d, "TimeCorrectionCheckBox")->isChecked());
             // Read as unchecked, checked here; the final check expects bit 0 of functions[0] set.
             In<QCheckBox>(d, "TimeCorrectionCheckBox")->setChecked(true);
             Click(d, "WriteButton");
         }},
        {"CoefficientEdit1", {"Читаем коэффициенты...", "Записываем коэффициенты..."}, true,
         {info + "Число поверочных импульсов записано"}, "Число поверочных импульсов записано",
         [](QWidget* d) {
             EXPECT_EQ(In<QComboBox>(d, "total_energy_pulse_thresholdComboBox")->currentText(), "2000");
             // Eight pulse counts are offered; 6400 written here is what pulses[2] == 0xBB
             // reflects at the end.
             EXPECT_EQ(In<QComboBox>(d, "total_energy_pulse_thresholdComboBox")->count(), 8);
             EXPECT_FALSE(In<QCheckBox>(d, "one_izm_elCheckBox")->isEnabled());
             In<QComboBox>(d, "total_energy_pulse_thresholdComboBox")->setCurrentText("6400");
             Click(d, "WriteButton");
         }},
        {"InitMemory1", {"Инициализация памяти..."}, false, {info + "Инициализация памяти выполнена"},
         "Инициализация памяти выполнена", {}},
        {"Calibration1", {"Калибровка..."}, false, {info + "Калибровка выполнена"}, "Калибровка выполнена", {}},
        {"CalibrationCoeff1", {"Читаем калибровочные коэффициенты..."}, false, {}, "",
         [](QWidget* d) {
             auto* write = In<QPushButton>(d, "WriteButton");
             // Writing is disabled with the reason in the tooltip, and the read must still have
             // filled the coefficients, so the dialog is closed without writing.
             EXPECT_FALSE(write->isEnabled());
             EXPECT_EQ(write->toolTip(), "Запись калибровочных коэффициентов не поддерживается счетчиком");
             EXPECT_NE(In<QSpinBox>(d, "Channel1CoeffIEdit")->value(), 0);
             static_cast<QDialog*>(d)->reject();
         }},
        {"TimeCheckMode1", {"Режим проверки времени..."}, true, {info + "Режим проверки времени активен"},
         "Режим проверки времени активен", {}},
        {"IndicatorCheckMode1", {"Режим проверки индикатора..."}, true, {info + "Режим проверки индикатора активен"},
         "Режим проверки индикатора активен", {}},
        {"CancelCheckModes1", {"Выход из режимов проверки..."}, true, {info + "Выход из режимов проверки выполнен"},
         "Выход из режимов проверки выполнен", {}},
        {"ClearMagnetFlag1", {"Сброс индикации внешних воздействий..."}, true,
         {info + "Сброс индикации внешних воздействий выполнен"}, "Сброс индикации внешних воздействий выполнен", {}},
        {"TransparentMode1", {"Прозрачный режим..."}, true, {info + "Переход в прозрачный режим выполнен"},
         "Переход в прозрачный режим выполнен", {}},
        {"ExitTransparentMode1", {"Выход из прозрачного режима..."}, false,
         {info + "Выход из прозрачного режима выполнен"}, "Выход из прозрачного режима выполнен", {}},
        {"AMinusCheckMode1", {"Установка режима поверки А-..."}, true,
         {info + "Команда установки режима поверки А- выполнена! Длительность сессии 1 час.\r\nОсталось 2 команд"},
         "Команда установки режима поверки А- выполнена! Длительность сессии 1 час.\r\nОсталось 2 команд", {}},
        {"LoraPowerEdit1", {"Читаем мощность LORA...", "Устанавливаем мощность LORA..."}, true, {},
         "Мощность LORA установлена",
         [](QWidget* d) {
             EXPECT_EQ(In<QComboBox>(d, "LoraPowerComboBox")->currentText(), "100");
             In<QComboBox>(d, "LoraPowerComboBox")->setCurrentText("25");
             Click(d, "WriteButton");
         }},
        {"BacklightOn1", {"Включение подсветки индикатора..."}, true, {}, "Смена режима подсветки выполнена", {}},
        {"BacklightOff1", {"Отключение подсветки индикатора..."}, true, {}, "Смена режима подсветки выполнена", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // This case follows TransparentMode1; the meter may not yet be in transparent mode when
        // the action is triggered.
        if (std::string(c.action) == "ExitTransparentMode1") {
            // Wait until the meter has taken its reply off the line before leaving transparent mode.
            for (int i = 0; i < 100 && !emu->transparentMode(); ++i) QTest::qWait(10);
        }
        // Log, boxes and runner lines are cleared so each case is judged only on its own action.
        emu->clearLog();
        ui->Clear();
        shows.runs.clear();
        if (c.inDialog) {
            // The step is copied so the handler owns it whenever the dialog opens.
            const Dialog step = c.inDialog;
            testsupport::WhenDialogOpens("manager::TServiceDialog", [step](QWidget* d) {
                step(d);
                // Rejecting a dialog still on screen ensures the modal dialog closes and the
                // trigger returns.
                if (d->isVisible()) static_cast<QDialog*>(d)->reject();
            });
        }
        // The checks below rely on the whole action, dialog included, being over when trigger
        // returns.
        Find<QAction>(c.action)->trigger();
        EXPECT_EQ(shows.runs, c.runs);
        // Tells actions that open an access session from those that send without one.
        EXPECT_EQ(SessionSteps(), c.access);
        // The number of boxes must match exactly; an empty list means no box at all.
        ASSERT_EQ(ui->boxes.size(), static_cast<std::size_t>(c.boxes.size()));
        for (int i = 0; i < c.boxes.size(); ++i) {
            const QString box = ui->boxes[static_cast<std::size_t>(i)].caption + ": " + ui->boxes[static_cast<std::size_t>(i)].text;
            EXPECT_TRUE(box.startsWith(c.boxes[i])) << box.toStdString();
        }
        EXPECT_TRUE(w->StatusPanelText(1).startsWith(c.status)) << w->StatusPanelText(1).toStdString();
        // Every action must leave the meter with no session open.
        EXPECT_FALSE(emu->sessionOpen());
    }
    // What the dialogs wrote is in the meter.
    emu->withMeter([](sim34::MeterModel& m) {
        const auto& s = m.state();
        EXPECT_EQ(s.password[1], 2u);
        EXPECT_EQ(s.speeds[2].code, 8);
        EXPECT_EQ(s.voltage[0], 0x50);  // 18000
        EXPECT_EQ(s.contactorByTariff[1], 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.apn.data())), "m2m.example");
        EXPECT_EQ(s.tcp[22], 1);
        EXPECT_EQ(s.functions[0] & 1, 1);
        // The count of 6400 chosen in the coefficients dialog, as stored by the meter.
        EXPECT_EQ(s.pulses[2], 0xBB);  // 230400000: 6400 pulses
        EXPECT_EQ(s.loraPower, 2);
        EXPECT_EQ(s.aMinusAllowance, 2);
        EXPECT_EQ(s.backlight, 0);
    });
    // The calibration's single long try is over: the window's values are on the link again.
    EXPECT_EQ(w->Connection.Link->TryCount, 2u);
    // 400 and the try count of 2 above are the values Start typed into the window.
    EXPECT_EQ(w->Connection.Link->Timeout, 400);
}

TEST_F(AdminWindow, AFailedFirstReadShowsOnlyTheErrorBox) {
    Start();
    // The emulator answers with a forced result, which the window reports as an access error on
    // the structure.
    emu->forceResult(0x14, 12);
    // Each of these dialogs reads first; a failed read must show one error box and never open the
    // dialog.
    for (const char* action : {"VoltageStructEdit1", "InternetParametersEdit1", "CoefficientEdit1"}) {
        ui->Clear();
        shows.dialogs.clear();
        Find<QAction>(action)->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << action;
        EXPECT_EQ(ui->Last().caption, "Ошибка");
        EXPECT_TRUE(ui->Last().text.endsWith(": Ошибка доступа к структуре")) << ui->Last().text.toStdString();
        EXPECT_TRUE(shows.dialogs.isEmpty()) << action;
    }
    // Once the meter answers, the dialog comes.
    emu->clearForcedResults();
    ui->Clear();
    testsupport::WhenDialogOpens("manager::TServiceDialog", [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    Find<QAction>("VoltageStructEdit1")->trigger();
    EXPECT_EQ(shows.dialogs, QStringList{"manager::TFrmVoltageStructEdit"});
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(w->StatusPanelText(1), "Структура напряжений прочитана");
}

TEST_F(AdminWindow, AWriteThatCannotBeSentFailsBeforeAccess) {
    Start();
    struct Case {
        const char* action;
        std::function<void(QWidget*)> fill;
        const char* error;
    } cases[] = {
        {"SetUserPassword1", [](QWidget* d) { In<QLineEdit>(d, "PasswordValueEdit")->setText("пароль"); },
         "Ошибка записи пароля доступа: неверное значение в поле «Уровень доступа/пароль»"},
        {"SetKeys1", [](QWidget* d) { In<QLineEdit>(d, "KeyBEdit")->setText("4294967296"); },
         "Ошибка записи ключей доступа: неверное значение в поле «Ключ Б»"},
    };
    for (const auto& c : cases) {
        emu->clearLog();
        ui->Clear();
        const auto fill = c.fill;
        testsupport::WhenDialogOpens("manager::TServiceDialog", [fill](QWidget* d) {
            fill(d);
            Click(d, "OKButton");
        });
        Find<QAction>(c.action)->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << c.action;
        EXPECT_EQ(ui->Last().caption, "Ошибка");
        EXPECT_EQ(ui->Last().text, c.error);
        EXPECT_EQ(w->StatusPanelText(1), c.error);
        // No request at all reached the meter, so validation failed before any access session.
        EXPECT_TRUE(emu->requests().empty()) << c.action;
    }
    // "Отмена" writes nothing.
    emu->clearLog();
    // Cancel must close the dialog without sending anything.
    testsupport::WhenDialogOpens("manager::TServiceDialog", [](QWidget* d) { Click(d, "CancelButton"); });
    Find<QAction>("SetKeys1")->trigger();
    EXPECT_TRUE(emu->requests().empty());
}

TEST_F(AdminWindow, ValuesBeyondTheControlsLimitsAreShownAsReadAndWrittenBackUnchanged) {
    Start();
    // A port text of 70000 and thresholds of 79.99 V (0x1F3F) and 300.00 V (0x7530).
    emu->withMeter([](sim34::MeterModel& m) {
        // Six bytes copy the text with its terminating zero; the check code is then recomputed
        // over the 24 bytes so the meter's data stays valid after the edit.
        std::memcpy(m.state().tcp.data() + 16, "70000", 6);
        meter34::PutCrc16Xmodem(m.state().tcp.data(), 24);
        // 0x1F3F is 7999, that is 79.99 V, and 0x7530 is 30000, that is 300.00 V, both low byte
        // first; the check code is recomputed over these four bytes.
        m.state().voltage = {0x3F, 0x1F, 0x30, 0x75, 0x00, 0x00};
        meter34::PutCrc16Xmodem(m.state().voltage.data(), 4);
    });
    const auto voltage = [this] {
        std::array<std::uint8_t, 6> v{};
        emu->withMeter([&v](sim34::MeterModel& m) { v = m.state().voltage; });
        return v;
    };
    // Snapshot of the thresholds as stored, for the byte-for-byte comparison after the first
    // write.
    const auto before = voltage();
    struct Shown {
        int value = 0;
        QString tip;
        bool marked = false;
    };
    Shown port, low, high;
    // Records what a spin box shows, its tooltip and whether it is marked as out of limits.
    auto take = [](QSpinBox* s) { return Shown{s->value(), s->toolTip(), common::ui::IsOutOfLimits(s)}; };
    testsupport::WhenDialogOpens("manager::TServiceDialog", [&](QWidget* d) {
        port = take(In<QSpinBox>(d, "PortEdit"));
        In<QLineEdit>(d, "APNEdit")->setText("m2m");
        ui->Clear();
        Click(d, "WriteButton");
        static_cast<QDialog*>(d)->reject();
    });
    Find<QAction>("InternetParametersEdit1")->trigger();
    // 70000 is shown as read even though it is beyond the port control's limits, and the box is
    // marked with the standard tip.
    EXPECT_EQ(port.value, 70000);
    EXPECT_TRUE(port.marked);
    EXPECT_EQ(port.tip, common::ui::kOutOfLimitsTip);
    EXPECT_EQ(ui->Last().text, "Параметры Internet подключения записаны");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.state().apn.data())), "m2m");
        // Only the APN changed; the untouched port text went back as it was read.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.state().tcp.data() + 16)), "70000");
    });

    // The thresholds as read, beyond 80..275, written back byte for byte;
    // then one changed by the user: held to the limits, the other kept.
    testsupport::WhenDialogOpens("manager::TServiceDialog", [&](QWidget* d) {
        low = take(In<QSpinBox>(d, "VoltageMinEdit"));
        high = take(In<QSpinBox>(d, "VoltageMaxEdit"));
        ui->Clear();
        Click(d, "WriteButton");
        EXPECT_EQ(ui->Last().text, "Структура напряжений записана");
        // A write with untouched controls must give back the stored bytes exactly, so 79.99 V is
        // not turned into the 79 shown.
        EXPECT_EQ(voltage(), before);
        In<QSpinBox>(d, "VoltageMinEdit")->setValue(100);
        // A value set by the user within the limits clears the out-of-limits mark.
        EXPECT_FALSE(common::ui::IsOutOfLimits(In<QSpinBox>(d, "VoltageMinEdit")));
        Click(d, "WriteButton");
        static_cast<QDialog*>(d)->reject();
    });
    Find<QAction>("VoltageStructEdit1")->trigger();
    // 79.99 V shows as 79 in whole volts.
    EXPECT_EQ(low.value, 79);
    EXPECT_TRUE(low.marked);
    EXPECT_EQ(high.value, 300);
    EXPECT_TRUE(high.marked);
    const auto after = voltage();
    // 100 V = 10000 = 0x2710; 300.00 V as it was.
    EXPECT_EQ(after[0], 0x10);
    EXPECT_EQ(after[1], 0x27);
    EXPECT_EQ(after[2], 0x30);
    EXPECT_EQ(after[3], 0x75);
}
