// The page "Параметризация" in the real window against the emulated meter:
// controls bound to the core's values (limits, defaults, rows), the task
// list, the two menu items and the popup menu of the check lists.
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include "WindowFixture.h"
#include "common/ui/FieldBinding.h"
#include "manager/TaskList.h"
#include "sim/meter34/Emulator.h"

namespace {

// Adds to the window fixture an emulator on a pty, started for each test; Connect opens it as a
// serial link and sets the meter number.
struct ParametersPage : WindowFixture {
    std::unique_ptr<sim34::Emulator> emu;

    void SetUp() override {
        WindowFixture::SetUp();
        emu = std::make_unique<sim34::Emulator>();
        // The ASSERT in SetUp stops the test before its body if the pty cannot start.
        ASSERT_TRUE(emu->startPty());
    }
    void TearDown() override {
        // The window is torn down before the emulator, so the window and its connection go before
        // the device they use.
        WindowFixture::TearDown();
        emu.reset();
    }
    bool Connect() {
        if (!ConnectSerial(emu->slavePath())) return false;
        // A meter number of 0 is refused by the commands, so 12345 is set right after connecting.
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
        return true;
    }
    // Runs a menu item of the jobs: the task list opens, gets the given rows
    // ticked (all others cleared) and is closed with "OK" or "Отмена".
    void RunJob(const char* action, std::vector<int> rows, bool ok = true) {
        testsupport::WhenDialogOpens("manager::TFrmTaskList", [this, rows, ok](QWidget* d) {
            auto& list = *static_cast<manager::TFrmTaskList*>(d);
            // The caption is captured inside the hook because the tests check it after the dialog
            // closes.
            caption = list.windowTitle();
            // SpeedButton2Click(1) clears every tick first, so only the listed rows end up
            // checked.
            list.SpeedButton2Click(1);
            auto* box = list.findChild<QListWidget*>("CheckListBox1");
            for (int r : rows) box->item(r)->setCheckState(Qt::Checked);
            // Accepting starts the job; rejecting starts nothing.
            ok ? list.accept() : list.reject();
        });
        // The hook is registered before the trigger because the dialog opens inside the trigger
        // call.
        Find<QAction>(action)->trigger();
    }
    QListWidget* List(const char* name) const { return Find<QListWidget>(name); }
    static bool Ticked(QListWidget* l, int row) { return l->item(row)->checkState() == Qt::Checked; }

    QString caption;
};

}  // namespace

// Checks the two top pages, the four parameter tabs, each spin box's range and initial value, the
// combo boxes and labels, and the four check lists with their last item.
TEST_F(ParametersPage, TabsControlsLimitsAndDefaults) {
    auto* pages = Find<QTabWidget>("PageControl1");
    ASSERT_GE(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "Адресация и параметры доступа");
    EXPECT_EQ(pages->tabText(1), "Параметризация");
    auto* tabs = Find<QTabWidget>("ParametrizationPageControl");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Основные параметры");
    EXPECT_EQ(tabs->tabText(1), "Тарифы и праздники");
    EXPECT_EQ(tabs->tabText(2), "Протокол параметризации");
    EXPECT_EQ(tabs->tabText(3), "Параметры второй группы");

    // Initial values are not always the minimum: SecAutoCorrectTimeEdit starts at 0 in -5..5, and
    // CurrentRatioEdit at 1 above its minimum of 0.
    struct Spin { const char* name; int lo, hi, value; } spins[] = {
        {"InfoTimeEdit", 3, 10, 3},          {"MaxPowerEdit", 2, 25000, 2},
        {"MaxPowerTimeEdit", 0, 60, 0},      {"ContactorOnTimeEdit", 15, 300, 15},
        {"ReinitTimeEdit", 30, 10000, 30},   {"SecAutoCorrectTimeEdit", -5, 5, 0},
        {"SummerTimeEdit", 2, 22, 2},        {"WinterShiftEdit", -1, 1, 0},
        {"CurrentRatioEdit", 0, 65535, 1},   {"Max_AminusTimeEdit", 0, 255, 0},
        {"Max_IOnTimeEdit", 0, 65535, 0},    {"Max_IEdit", -2147483, 2147483, 2},
    };
    for (const auto& s : spins) {
        auto* spin = Find<QSpinBox>(s.name);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), s.lo) << s.name;
        EXPECT_EQ(spin->maximum(), s.hi) << s.name;
        EXPECT_EQ(spin->value(), s.value) << s.name;
    }
    // The list has eight periods, with none selected.
    EXPECT_EQ(Find<QComboBox>("PeriodComboBox")->count(), 8);
    EXPECT_EQ(Find<QComboBox>("PeriodComboBox")->currentIndex(), -1);  // nothing until a read or a load
    EXPECT_EQ(Find<QComboBox>("TimeShiftComboBox")->currentText(), "Нет");
    EXPECT_EQ(Find<QLineEdit>("SummerDateEdit")->text(), "01.01");
    EXPECT_FALSE(Find<QCheckBox>("ReinitCheckBox")->isChecked());
    EXPECT_EQ(Find<QLabel>("CurrentVoltageRatioChangesCountLabel")->text(), "Изменений");
    EXPECT_EQ(Find<QLabel>("CurrentVoltageRatioLastDateLabel")->text(), "Дата изменения");
    struct Rows { const char* name; int count; const char* last; } lists[] = {
        {"LCDCheckListBox", 17, "Состояние контактора"},
        {"ContactorControlCheckListBox", 10, "По превышению тока"},
        {"LCD2CheckListBox", 3, "Статус GPRS-соединения"},
        {"ExternalContactorModeCheckListBox", 6, "Управлять по интерфейсу"},
    };
    for (const auto& l : lists) {
        auto* list = List(l.name);
        ASSERT_EQ(list->count(), l.count) << l.name;
        EXPECT_EQ(list->item(l.count - 1)->text(), l.last) << l.name;
        // Every row of every list starts unticked.
        for (int i = 0; i < l.count; ++i) EXPECT_FALSE(Ticked(list, i)) << l.name << i;
    }
}

// Read and write are the first two items of Meter1 and are enabled only while connected.
TEST_F(ParametersPage, MenuItemsFollowTheConnection) {
    auto* read = Find<QAction>("ReadMeterParameters1");
    auto* write = Find<QAction>("WriteMeterParameters1");
    auto* menu = Find<QMenu>("Meter1");
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0], read);
    EXPECT_EQ(menu->actions()[1], write);
    // ShownText gives the action's text as shown; both items end in "..." because they open the
    // task list.
    EXPECT_EQ(ShownText(read), "Чтение параметров...");
    EXPECT_EQ(ShownText(write), "Запись параметров...");
    EXPECT_FALSE(read->isEnabled());
    EXPECT_FALSE(write->isEnabled());
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
    Find<QAction>("CloseCommunication1")->trigger();
    EXPECT_FALSE(read->isEnabled());
}

// Reads rows 0, 1, 4 and 5 and writes changed controls back, checking them in the emulator. A
// final read then brings the meter's values back over edits made in the window.
TEST_F(ParametersPage, ReadChangeWriteAndReadAgain) {
    ASSERT_TRUE(Connect());
    RunJob("ReadMeterParameters1", {0, 1, 4, 5});
    EXPECT_EQ(caption, "Файл задания - Чтение");
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    EXPECT_EQ(ui->Last().caption, "Информация");
    // These values come from the emulator's initial state.
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 5);
    EXPECT_EQ(Find<QSpinBox>("MaxPowerEdit")->value(), 15000);
    EXPECT_TRUE(Ticked(List("LCDCheckListBox"), 0));
    EXPECT_TRUE(Ticked(List("ContactorControlCheckListBox"), 1));
    EXPECT_EQ(Find<QComboBox>("PeriodComboBox")->currentText(), "30 минут");
    EXPECT_EQ(Find<QComboBox>("TimeShiftComboBox")->currentText(), "По таблице");
    EXPECT_EQ(Find<QLineEdit>("WinterDateEdit")->text(), "27.10");
    EXPECT_EQ(Find<QSpinBox>("WinterShiftEdit")->value(), -1);
    // The counter reads 1 after the first read and 2 after the write that changes the voltage
    // ratio.
    EXPECT_EQ(Find<QLabel>("CurrentVoltageRatioChangesCountLabel")->text(), "Изменений: 1");
    EXPECT_TRUE(Find<QLabel>("CurrentVoltageRatioLastDateLabel")->text().startsWith("Последнее: "));
    EXPECT_EQ(Find<QSpinBox>("Max_IEdit")->value(), 60);
    EXPECT_TRUE(Ticked(List("LCD2CheckListBox"), 0));

    Find<QSpinBox>("InfoTimeEdit")->setValue(8);
    List("LCDCheckListBox")->item(16)->setCheckState(Qt::Checked);
    Find<QComboBox>("PeriodComboBox")->setCurrentText("1 час");
    // 29.02 is accepted as a transition date, unlike 31.04 in the test of refused writes.
    Find<QLineEdit>("SummerDateEdit")->setText("29.02");
    Find<QSpinBox>("SummerTimeEdit")->setValue(3);
    Find<QSpinBox>("VoltageRatioEdit")->setValue(20);
    Find<QSpinBox>("Max_ITimeEdit")->setValue(45);
    List("ExternalContactorModeCheckListBox")->item(2)->setCheckState(Qt::Checked);
    RunJob("WriteMeterParameters1", {0, 1, 4, 5});
    EXPECT_EQ(caption, "Файл задания - Запись");
    EXPECT_EQ(ui->Last().text, "Запись параметров выполнена");
    // withMeter gives the model's state once the job has finished; the session must be closed by
    // then.
    emu->withMeter([](sim34::MeterModel& m) {
        const auto& s = m.state();
        EXPECT_EQ(s.main[2], 8);
        EXPECT_EQ(s.main[11], 0x02);                  // display row 16
        EXPECT_EQ(s.additional[1], 0xE1);             // 1 hour, by table
        EXPECT_EQ(s.additional[2], 0xA3);             // 29.02 3 h
        EXPECT_EQ(s.additional[3], 0x0B);
        EXPECT_EQ(s.ratioU, 20);
        EXPECT_EQ(s.second[13], 45);
        EXPECT_EQ(s.second[19], 0x04);
        EXPECT_FALSE(m.sessionOpen());
    });

    // Another value in the window, then a read: the meter's values come back.
    Find<QSpinBox>("InfoTimeEdit")->setValue(3);
    Find<QSpinBox>("VoltageRatioEdit")->setValue(1);
    // Only rows 0 and 4 are read, and they hold both fields changed just above.
    RunJob("ReadMeterParameters1", {0, 4});
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 8);
    EXPECT_EQ(Find<QSpinBox>("VoltageRatioEdit")->value(), 20);
    EXPECT_EQ(Find<QLabel>("CurrentVoltageRatioChangesCountLabel")->text(), "Изменений: 2");
}

// A cancelled task list sends no request and raises no box, and the same dialog keeps its ticks
// for next time.
TEST_F(ParametersPage, TheTaskListKeepsItsTicksAndCancelStartsNothing) {
    ASSERT_TRUE(Connect());
    // The log is cleared after Connect so requests() holds only traffic from the job.
    emu->clearLog();
    RunJob("ReadMeterParameters1", {1, 3}, false);
    EXPECT_TRUE(emu->requests().empty());
    EXPECT_TRUE(ui->boxes.empty());
    // The same dialog, its ticks as left.
    auto* list = w->findChild<manager::TFrmTaskList*>();
    ASSERT_NE(list, nullptr);
    const auto ticks = list->Ticks();
    // Rows 1 and 3 are ticked, as RunJob left them, out of six.
    EXPECT_EQ(ticks, (manager::core::ParameterTicks{false, true, false, true, false, false}));
    // Argument 0 ticks all rows and 1 clears them all.
    list->SpeedButton2Click(0);
    EXPECT_EQ(list->Ticks(), (manager::core::ParameterTicks{true, true, true, true, true, true}));
    list->SpeedButton2Click(1);
    EXPECT_EQ(list->Ticks(), manager::core::ParameterTicks{});
    auto* rows = list->findChild<QListWidget*>("CheckListBox1");
    ASSERT_EQ(rows->count(), 6);
    EXPECT_EQ(rows->item(5)->text(), "Параметры вторая группа");
}

// Invalid window values stop the additional block before it is sent, the cause is shown in an
// error box, and the meter keeps its block.
TEST_F(ParametersPage, AWriteThatCannotBeBuiltShowsWhyAndSendsNoBlock) {
    ASSERT_TRUE(Connect());
    // No integration period chosen yet (nothing read): the block is refused.
    emu->clearLog();
    RunJob("WriteMeterParameters1", {1});
    EXPECT_EQ(ui->Last().text, "Ошибка записи дополнительных параметров: не выбран период интеграции");
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    // Choosing the first period removes the first cause, so the date is refused next: 31.04 is not
    // a valid day.
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(0);
    Find<QLineEdit>("WinterDateEdit")->setText("31.04");
    RunJob("WriteMeterParameters1", {1});
    EXPECT_EQ(ui->Last().text, "Ошибка записи дополнительных параметров: неверная дата перехода «31.04»");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().additional[1], 0xC1);  // as it was
        EXPECT_FALSE(m.sessionOpen());
    });
}

// One popup menu serves all check lists; each action applies to the list whose context-menu
// request opened it.
TEST_F(ParametersPage, ThePopupMenuActsOnTheListItWasOpenedOn) {
    auto* display = List("LCDCheckListBox");
    auto* contactor = List("ContactorControlCheckListBox");
    display->item(0)->setCheckState(Qt::Checked);
    contactor->item(3)->setCheckState(Qt::Checked);
    auto* menu = Find<QMenu>("CheckListPopupMenu");
    auto item = [&](const char* name) { return menu->findChild<QAction*>(name); };
    ASSERT_NE(item("InvertSelection1"), nullptr);
    EXPECT_EQ(item("SelectAll1")->text(), "Выбрать все");
    EXPECT_EQ(item("UnselectAll1")->text(), "Отменить выбранные");
    EXPECT_EQ(item("InvertSelection1")->text(), "Инвертировать выбор");

    // Emitting the signal directly has the same effect as a right click at (5, 5) in the contactor
    // list.
    Q_EMIT contactor->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(menu->isVisible());
    item("InvertSelection1")->trigger();
    menu->hide();
    // Inverting the contactor list leaves every row but 3 ticked, and the display list is
    // untouched.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Ticked(contactor, i), i != 3) << i;
    EXPECT_TRUE(Ticked(display, 0));
    for (int i = 1; i < 17; ++i) EXPECT_FALSE(Ticked(display, i)) << i;

    Q_EMIT display->customContextMenuRequested(QPoint(5, 5));
    item("SelectAll1")->trigger();
    menu->hide();
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(Ticked(display, i)) << i;
    // Select all on the display list leaves the contactor list alone, where row 3 is still clear
    // from the inversion.
    EXPECT_FALSE(Ticked(contactor, 3));
    Q_EMIT display->customContextMenuRequested(QPoint(5, 5));
    item("UnselectAll1")->trigger();
    menu->hide();
    for (int i = 0; i < 17; ++i) EXPECT_FALSE(Ticked(display, i)) << i;
    EXPECT_TRUE(Ticked(contactor, 0));
}

// What the meter holds beyond the controls' limits is shown as read,
// marked, and written back byte for byte; a control the user changes is held
// to its limits again and written by the layout.
TEST_F(ParametersPage, ValuesBeyondTheLimitsAreShownAsReadAndWrittenBackUnchanged) {
    // Main: InfoTimeEdit 11, 1234.56 W, 255 s, contactor 301 s, contactor
    // mask 0xFF (bit 6 unused), flags 0xE0 (bits 5-7 unused), restart 5 min.
    const std::array<std::uint8_t, 14> main = {0x01, 0x80, 0x0B, 0x40, 0xE2, 0x01, 0x00,
                                               0xFF, 0x2D, 0x01, 0xFF, 0xE0, 0x05, 0x00};
    // Additional: correction -128, mode bits 2 and 30 minutes, no summer
    // change (zero word), shift 5, winter 31.12 23 h, shift -128.
    const std::array<std::uint8_t, 8> additional = {0x80, 0xC2, 0x00, 0x00, 0x05, 0xF7, 0x33, 0x80};
    // The meter's blocks are replaced before connecting, so the first read sees them.
    emu->withMeter([&](sim34::MeterModel& m) {
        m.state().main = main;
        m.state().additional = additional;
    });
    ASSERT_TRUE(Connect());
    // Rows 0 and 1 read the main and additional blocks.
    RunJob("ReadMeterParameters1", {0, 1});
    ASSERT_EQ(ui->Last().text, "Чтение параметров выполнено");
    // Each entry gives a control, its shown value and whether it is marked out of limits.
    // MaxPowerEdit shows 1235 unmarked: 1234.56 rounded, within its range 2..25000.
    struct Shown {
        const char* name;
        int value;
        bool marked;
    } shown[] = {
        {"InfoTimeEdit", 11, true},          {"MaxPowerEdit", 1235, false},    {"MaxPowerTimeEdit", 255, true},
        {"ContactorOnTimeEdit", 301, true},  {"ReinitTimeEdit", 5, true},       {"SecAutoCorrectTimeEdit", -128, true},
        {"SummerTimeEdit", 0, true},         {"SummerShiftEdit", 5, true},      {"WinterTimeEdit", 23, true},
        {"WinterShiftEdit", -128, true},
    };
    for (const auto& s : shown) {
        QSpinBox* spin = Find<QSpinBox>(s.name);
        EXPECT_EQ(spin->value(), s.value) << s.name;
        // IsOutOfLimits and the tooltip mark each control whose value lies outside its range.
        EXPECT_EQ(common::ui::IsOutOfLimits(spin), s.marked) << s.name;
        if (s.marked) {
            EXPECT_EQ(spin->toolTip(), common::ui::kOutOfLimitsTip) << s.name;
        }
    }
    // The zero date word shows as "00.00", and the shift mode as "Нет".
    EXPECT_EQ(Find<QLineEdit>("SummerDateEdit")->text(), "00.00");
    EXPECT_EQ(Find<QComboBox>("TimeShiftComboBox")->currentText(), "Нет");

    // Written back without edits, both blocks must equal the bytes that were read.
    RunJob("WriteMeterParameters1", {0, 1});
    ASSERT_EQ(ui->Last().text, "Запись параметров выполнена");
    emu->withMeter([&](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().main, main);
        EXPECT_EQ(m.state().additional, additional);
    });

    // The user changes two: they follow the controls' limits, the rest stays.
    Find<QSpinBox>("InfoTimeEdit")->setValue(4);
    // A value set inside the range clears the mark.
    EXPECT_FALSE(common::ui::IsOutOfLimits(Find<QSpinBox>("InfoTimeEdit")));
    // 1 is the top of WinterShiftEdit's range of -1..1.
    Find<QSpinBox>("WinterShiftEdit")->setValue(1);
    RunJob("WriteMeterParameters1", {0, 1});
    ASSERT_EQ(ui->Last().text, "Запись параметров выполнена");
    emu->withMeter([&](sim34::MeterModel& m) {
        // Only the two edited fields differ from what was read: main byte 2 becomes 4 and
        // additional byte 7 becomes 1, while the other out-of-range bytes stay as they were.
        auto expectedMain = main;
        expectedMain[2] = 4;
        EXPECT_EQ(m.state().main, expectedMain);
        auto expectedAdditional = additional;
        expectedAdditional[7] = 0x01;
        EXPECT_EQ(m.state().additional, expectedAdditional);
    });
}
