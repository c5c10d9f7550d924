// The tab "Тарифы и праздники" in the real window: the month view and its
// overview bound to the window's TariffMonthTable, the zone editor forming a
// schedule, the holiday list, and rows 2 and 3 of the jobs against the
// emulated meter.
#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <tuple>

#include "WindowFixture.h"
#include "manager/TariffScheduleView.h"
#include "manager/TariffZonesEdit.h"
#include "manager/TaskList.h"
#include "meter34/Structures.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/TariffZoneSets.h"

namespace {

using manager::TTariffScheduleView;

// Fixture with helpers that read the tab's lists, sample the colours the overview actually
// renders, pick a month and drive the modal zone editor.
struct TariffsPage : WindowFixture {
    // Texts of every item of the named list widget in display order, compared with zone lines such
    // as "T1 00:00 - 00:00".
    QStringList Lines(const char* list) const {
        QStringList out;
        auto* l = Find<QListWidget>(list);
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // The colour the overview paints a slot of a strip in.
    QColor Painted(int row, int slot) const {
        // Grabs a fresh image of the widget and samples the pixel at the centre of the slot's
        // rectangle, so the colour checked is what was rendered. In the tests, row 1 is Saturdays
        // and row 3 holidays, and slot 47 is 23:30.
        auto* view = Find<TTariffScheduleView>("TariffScheduleView");
        return view->grab().toImage().pixelColor(view->SlotRect(row, slot).center());
    }
    // Zero-based month index: 0 is January, 11 December.
    void ChooseMonth(int month) { Find<QComboBox>("TarifMonthComboBox")->setCurrentIndex(month); }

    // Opens the zone editor with "Сформировать расписание"; fill works in
    // it and closes it (or leaves it open, then it is cancelled).
    void FormWith(std::function<void(manager::TFrmTariffZonesEdit&)> fill) {
        // The hook is registered before the click because the editor is modal: the click returns
        // only once the dialog closes, and fill runs while it is open.
        testsupport::WhenDialogOpens("manager::TFrmTariffZonesEdit", [fill](QWidget* d) {
            auto& editor = *static_cast<manager::TFrmTariffZonesEdit*>(d);
            fill(editor);
            // If fill left the editor open, for instance after "OK" was refused, rejecting it ends
            // the modal loop so the click on Button2 can return.
            if (editor.isVisible()) editor.reject();
        });
        Find<QPushButton>("Button2")->click();
    }
};

// The tariff is chosen by its text, so it must match an item of the combo ("1" to "4"); the zone
// exists only after "AddZoneButton" is clicked.
void AddZone(manager::TFrmTariffZonesEdit& d, QTime start, QTime end, int tariff) {
    d.findChild<QTimeEdit*>("VZStartTime")->setTime(start);
    d.findChild<QTimeEdit*>("VZEndTime")->setTime(end);
    d.findChild<QComboBox*>("WorkDayTarifComboBox")->setCurrentText(QString::number(tariff));
    d.findChild<QPushButton*>("AddZoneButton")->click();
}

// Only ticks; rows not listed keep whatever state they had.
void Tick(QListWidget* list, std::initializer_list<int> rows) {
    for (int r : rows) list->item(r)->setCheckState(Qt::Checked);
}

// What a list shows for a day type whose 48 slots all hold tariff 1: one zone from midnight to
// midnight.
const QStringList kWholeDay = {"T1 00:00 - 00:00"};

}  // namespace

TEST_F(TariffsPage, TheTabShowsTheWindowsScheduleAndHolidays) {
    auto* tabs = Find<QTabWidget>("ParametrizationPageControl");
    EXPECT_EQ(tabs->tabText(1), "Тарифы и праздники");
    auto* months = Find<QComboBox>("TarifMonthComboBox");
    ASSERT_EQ(months->count(), 12);
    EXPECT_EQ(months->currentText(), "Январь");
    EXPECT_EQ(months->itemText(11), "Декабрь");
    const std::pair<const char*, const char*> labels[] = {{"WorkdaysLabel", "Рабочие дни"},
                                                          {"SaturdaysLabel", "Субботние дни"},
                                                          {"SundaysLabel", "Воскресные дни"},
                                                          {"HolidayDaysLabel", "Праздничные дни"}};
    for (const auto& [name, text] : labels) EXPECT_EQ(Find<QLabel>(name)->text(), text);
    for (const char* list : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) EXPECT_EQ(Lines(list), kWholeDay) << list;
    EXPECT_EQ(Find<QPushButton>("Button2")->text(), "Сформировать расписание");
    EXPECT_EQ(Find<QDateEdit>("DateTimePicker2")->date(), QDate::currentDate());
    EXPECT_EQ(Find<QListWidget>("HolidaysListBox")->count(), 0);

    // The lists show each its own column, the overview its own strip.
    w->TariffMonthTable.Cell(3, 0, manager::core::SaturdayColumn) = 2;
    // Slot 47 covers 23:30 to midnight, giving the holiday line "T4 23:30 - 00:00".
    w->TariffMonthTable.Cell(3, 47, manager::core::HolidayColumn) = 4;
    // The month is chosen after the cells change, and the lists and overview are read only
    // afterwards.
    ChooseMonth(3);
    EXPECT_EQ(Lines("ListBox1"), kWholeDay);
    EXPECT_EQ(Lines("ListBox2"), (QStringList{"T2 00:00 - 00:30", "T1 00:30 - 00:00"}));
    EXPECT_EQ(Lines("ListBox3"), kWholeDay);
    EXPECT_EQ(Lines("ListBox4"), (QStringList{"T1 00:00 - 23:30", "T4 23:30 - 00:00"}));
    EXPECT_EQ(Painted(1, 0), TTariffScheduleView::TariffColor(2));
    EXPECT_EQ(Painted(3, 47), TTariffScheduleView::TariffColor(4));
    // The untouched neighbours keep tariff 1, so only the written slot changed.
    EXPECT_EQ(Painted(0, 0), TTariffScheduleView::TariffColor(1));
    EXPECT_EQ(Painted(3, 46), TTariffScheduleView::TariffColor(1));
    // March was not touched, so the change is per month.
    ChooseMonth(2);
    EXPECT_EQ(Painted(1, 0), TTariffScheduleView::TariffColor(1));
    // Four colours apart.
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b) EXPECT_NE(TTariffScheduleView::TariffColor(a), TTariffScheduleView::TariffColor(b));
}

TEST_F(TariffsPage, HolidaysAddedAndDeleted) {
    auto* picker = Find<QDateEdit>("DateTimePicker2");
    auto* list = Find<QListWidget>("HolidaysListBox");
    // Only day and month are kept: the year 2024 does not appear in "01.05".
    picker->setDate(QDate(2024, 5, 1));
    Find<QPushButton>("AddHolidayToListButton")->click();
    picker->setDate(QDate(2023, 3, 8));
    Find<QPushButton>("AddHolidayToListButton")->click();
    // The same date added again is appended, not merged.
    Find<QPushButton>("AddHolidayToListButton")->click();  // repeats are kept
    EXPECT_EQ(Lines("HolidaysListBox"), (QStringList{"01.05", "08.03", "08.03"}));
    // The window's HolidayList holds the same strings in the same order as the list widget.
    EXPECT_EQ(w->HolidayList, (std::vector<std::string>{"01.05", "08.03", "08.03"}));
    list->setCurrentRow(0);
    Find<QPushButton>("DeleteHolidayFromListButton")->click();
    EXPECT_EQ(w->HolidayList, (std::vector<std::string>{"08.03", "08.03"}));
    list->clearSelection();
    // With no selection the delete changes neither the list nor HolidayList.
    Find<QPushButton>("DeleteHolidayFromListButton")->click();  // nothing selected
    EXPECT_EQ(Lines("HolidaysListBox"), (QStringList{"08.03", "08.03"}));
}

TEST_F(TariffsPage, TheZoneEditorFormsASchedule) {
    QString caption;
    FormWith([&](manager::TFrmTariffZonesEdit& d) {
        caption = d.windowTitle();
        EXPECT_EQ(d.findChild<QTimeEdit*>("VZStartTime")->time(), QTime(0, 0));
        EXPECT_EQ(d.findChild<QTimeEdit*>("VZEndTime")->displayFormat(), "HH:mm");
        EXPECT_EQ(d.findChild<QComboBox*>("WorkDayTarifComboBox")->currentText(), "1");
        auto* days = d.findChild<QListWidget*>("CheckListBox1");
        auto* months = d.findChild<QListWidget*>("TarifMonthCheckListBox");
        // The day types in the order of the tab.
        ASSERT_EQ(days->count(), 4);
        EXPECT_EQ(days->item(0)->text(), "Рабочий");
        EXPECT_EQ(days->item(1)->text(), "Субботний");
        EXPECT_EQ(days->item(2)->text(), "Воскресный");
        EXPECT_EQ(days->item(3)->text(), "Праздничный");
        ASSERT_EQ(months->count(), 12);
        EXPECT_EQ(months->item(0)->text(), "Январь");
        // It opens with January's zone, which every day type has.
        auto* zones = d.findChild<QTreeWidget*>("ListView1");
        // The editor is loaded from January's whole-day tariff 1 zone.
        ASSERT_EQ(zones->topLevelItemCount(), 1);
        EXPECT_EQ(zones->topLevelItem(0)->text(0), "00:00");
        EXPECT_EQ(zones->topLevelItem(0)->text(1), "00:00");
        EXPECT_EQ(zones->topLevelItem(0)->text(2), "1");
        EXPECT_EQ(d.DayTypes(), (std::array<bool, 4>{true, true, true, true}));
        EXPECT_TRUE(d.Months()[0]);
        EXPECT_FALSE(d.Months()[1]);
        // Deleting the only zone and unticking every day type leaves the editor with nothing to
        // form.
        zones->setCurrentItem(zones->topLevelItem(0));
        d.findChild<QPushButton*>("DeleteZoneButton")->click();
        for (int i = 0; i < days->count(); ++i) days->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(d.DayTypes(), (std::array<bool, 4>{false, false, false, false}));

        // "OK" without zones: the box, and the editor stays open.
        d.findChild<QPushButton*>("OKButton")->click();
        EXPECT_EQ(ui->Last().text, "Не указаны временные зоны");
        EXPECT_EQ(ui->Last().caption, "Ошибка");
        EXPECT_TRUE(d.isVisible());

        // A zone may cross midnight: 23:00 to 07:00.
        AddZone(d, QTime(23, 0), QTime(7, 0), 2);
        AddZone(d, QTime(7, 0), QTime(23, 0), 1);
        // A third zone is added only to show that deleting the selected row removes that zone from
        // both the tree and Zones().
        AddZone(d, QTime(12, 0), QTime(13, 0), 4);
        ASSERT_EQ(zones->topLevelItemCount(), 3);
        EXPECT_EQ(zones->headerItem()->text(1), "Окончание");
        EXPECT_EQ(zones->topLevelItem(0)->text(0), "23:00");
        EXPECT_EQ(zones->topLevelItem(0)->text(1), "07:00");
        EXPECT_EQ(zones->topLevelItem(0)->text(2), "2");
        zones->setCurrentItem(zones->topLevelItem(2));
        d.findChild<QPushButton*>("DeleteZoneButton")->click();
        EXPECT_EQ(zones->topLevelItemCount(), 2);
        EXPECT_EQ(d.Zones().size(), 2u);

        // Every day type through the popup menu; January and February.
        Q_EMIT days->customContextMenuRequested(QPoint(5, 5));
        auto* menu = d.findChild<QMenu*>("CheckListPopupMenu");
        ASSERT_TRUE(menu && menu->isVisible());
        menu->findChild<QAction*>("SelectAll1")->trigger();
        menu->hide();
        // January and February, by zero-based item index.
        Tick(months, {0, 1});
        EXPECT_EQ(d.DayTypes(), (std::array<bool, 4>{true, true, true, true}));
        EXPECT_FALSE(d.Months()[2]);
        d.findChild<QPushButton*>("OKButton")->click();
    });
    EXPECT_EQ(caption, "Настройка тарифного расписания");
    // All four lists of January show the two zones, since every day type was ticked.
    const QStringList twoZones = {"T2 23:00 - 07:00", "T1 07:00 - 23:00"};
    for (const char* list : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) EXPECT_EQ(Lines(list), twoZones) << list;
    // Slot 0 (00:00) lies in the 23:00-07:00 zone, slot 20 (10:00) in the 07:00-23:00 zone.
    EXPECT_EQ(Painted(0, 0), TTariffScheduleView::TariffColor(2));
    EXPECT_EQ(Painted(0, 20), TTariffScheduleView::TariffColor(1));
    ChooseMonth(1);
    EXPECT_EQ(Lines("ListBox3"), twoZones);
    // March was not ticked, so it still equals a default-constructed table's March.
    ChooseMonth(2);
    EXPECT_EQ(Lines("ListBox1"), kWholeDay);
    EXPECT_EQ(w->TariffMonthTable.Months[2], manager::core::TariffMonthTable{}.Months[2]);
    // February's holiday slot 46 starts at 23:00, inside the tariff 2 zone.
    EXPECT_EQ(w->TariffMonthTable.Cell(1, 46, manager::core::HolidayColumn), 2);

    // "Отмена" forms nothing, whatever the editor held.
    const auto before = w->TariffMonthTable;
    FormWith([](manager::TFrmTariffZonesEdit& d) {
        AddZone(d, QTime(0, 0), QTime(0, 0), 4);
        Tick(d.findChild<QListWidget*>("CheckListBox1"), {0, 1, 2, 3});
        Tick(d.findChild<QListWidget*>("TarifMonthCheckListBox"), {0});
        d.findChild<QPushButton*>("CancelButton")->click();
    });
    EXPECT_EQ(w->TariffMonthTable, before);
}

// Each zone set of the table that quorvane-cli's set tariffs is held to,
// formed in the editor from nothing: the same slot bytes.
TEST_F(TariffsPage, TheZoneEditorFormsTheSlotBytesOfEachZoneSet) {
    // Which list shows each day type, by the item texts of the editor's day list.
    const std::map<std::string, const char*> lists = {
        {"Рабочий", "ListBox1"}, {"Субботний", "ListBox2"}, {"Воскресный", "ListBox3"}, {"Праздничный", "ListBox4"}};
    for (const testsupport::TariffZoneSet& set : testsupport::TariffZoneSets()) {
        // Every slot of every month set to tariff 2 before each set; months the set leaves
        // unticked must still encode to kBaseSlotByte below.
        for (auto& month : w->TariffMonthTable.Months)
            for (auto& slot : month) slot.fill(2);
        FormWith([&](manager::TFrmTariffZonesEdit& d) {
            auto* zones = d.findChild<QTreeWidget*>("ListView1");
            // Whatever zones the editor opened with are removed, so the formed schedule holds only
            // the set's zones.
            while (zones->topLevelItemCount() > 0) {
                zones->setCurrentItem(zones->topLevelItem(0));
                d.findChild<QPushButton*>("DeleteZoneButton")->click();
            }
            // Zone times are minutes since midnight: 1380 becomes 23:00, 420 becomes 07:00.
            for (const testsupport::Zone& z : set.zones)
                AddZone(d, QTime(z.start / 60, z.start % 60), QTime(z.end / 60, z.end % 60), z.tariff);
            auto* days = d.findChild<QListWidget*>("CheckListBox1");
            // Day types are ticked by matching the item's text against the set's names.
            for (int i = 0; i < days->count(); ++i) {
                const std::string name = days->item(i)->text().toStdString();
                const bool ticked = std::find(set.dayTypes.begin(), set.dayTypes.end(), name) != set.dayTypes.end();
                days->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            }
            auto* months = d.findChild<QListWidget*>("TarifMonthCheckListBox");
            for (int i = 0; i < months->count(); ++i) months->item(i)->setCheckState(Qt::Unchecked);
            // The set's months are 1-based, the list items 0-based.
            for (int m : set.months) months->item(m - 1)->setCheckState(Qt::Checked);
            d.findChild<QPushButton*>("OKButton")->click();
        });
        const auto expected = testsupport::ExpectedSlots(set);
        for (int m = 1; m <= 12; ++m) {
            // Each month is encoded to its record; its first 48 bytes, one per half-hour slot, are
            // compared.
            const auto record = manager::core::EncodeTariffMonth(w->TariffMonthTable.Months[static_cast<std::size_t>(m - 1)]);
            const bool ticked = std::find(set.months.begin(), set.months.end(), m) != set.months.end();
            for (int k = 0; k < 48; ++k)
                ASSERT_EQ(record[static_cast<std::size_t>(k)],
                          ticked ? expected[static_cast<std::size_t>(k)] : testsupport::kBaseSlotByte)
                    << set.name << ": month " << m << ", slot " << k;
        }
        // The set's first month is shown, and the list of its first day type must give the set's
        // listed zones.
        ChooseMonth(set.months.front() - 1);
        QStringList listed;
        for (const std::string& line : set.listed) listed << QString::fromStdString(line);
        EXPECT_EQ(Lines(lists.at(set.dayTypes.front())), listed) << set.name;
    }
}

// The editor starts from what the month holds: "OK" forms it again
// unchanged; the time fields take typed digits.
TEST_F(TariffsPage, TheZoneEditorOpensWithTheMonthsZones) {
    auto& t = w->TariffMonthTable;
    // March's working days and Saturdays: slots 14 to 45 (07:00 to 23:00) tariff 1, the rest
    // tariff 2.
    for (int slot = 0; slot < 48; ++slot)
        for (auto column : {manager::core::WorkdayColumn, manager::core::SaturdayColumn})
            t.Cell(2, slot, column) = slot >= 14 && slot < 46 ? 1 : 2;
    // Slot 20 (10:00) of March's holidays is set to tariff 3.
    t.Cell(2, 20, manager::core::HolidayColumn) = 3;
    ChooseMonth(2);
    const auto before = t;
    QStringList rows;
    FormWith([&](manager::TFrmTariffZonesEdit& d) {
        auto* zones = d.findChild<QTreeWidget*>("ListView1");
        // Each zone row is rendered as "start-end=tariff" so the editor's opening zones can be
        // compared in one list.
        for (int i = 0; i < zones->topLevelItemCount(); ++i)
            rows << zones->topLevelItem(i)->text(0) + "-" + zones->topLevelItem(i)->text(1) + "=" +
                        zones->topLevelItem(i)->text(2);
        // Working days and Saturdays share the zones; Sundays and holidays differ.
        EXPECT_EQ(d.DayTypes(), (std::array<bool, 4>{false, false, true, true}));
        // The unnamed elements are false, so only March is ticked.
        EXPECT_EQ(d.Months(), (std::array<bool, 12>{false, false, true}));
        // "0730" typed into the start field, "2215" into the end field.
        for (const auto& [name, digits, time] : {std::tuple{"VZStartTime", "0730", QTime(7, 30)},
                                                 std::tuple{"VZEndTime", "2215", QTime(22, 15)}}) {
            auto* edit = d.findChild<QTimeEdit*>(name);
            // Focus and an event pass before typing, so the keys reach the time edit; the four
            // digits fill hours then minutes.
            edit->setFocus();
            QApplication::processEvents();
            QTest::keyClicks(edit, digits);
            EXPECT_EQ(edit->time(), time) << name;
        }
        // The typed times were never added as a zone, so "OK" forms the zones the editor opened
        // with and the table must match the copy.
        d.findChild<QPushButton*>("OKButton")->click();
    });
    EXPECT_EQ(rows, (QStringList{"23:00-07:00=2", "07:00-23:00=1"}));
    EXPECT_EQ(t, before);
}

TEST_F(TariffsPage, RowsTwoAndThreeOfTheJobs) {
    // An emulated meter on a pseudo-terminal, connected over serial, with the meter number
    // entered.
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    // Each job runs with rows 2 and 3 only.
    auto job = [&](const char* action) { RunJobWithRows(action, {2, 3}); };
    job("ReadMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Чтение параметров выполнено");
    // The emulated meter's schedule and holidays.
    EXPECT_EQ(Lines("ListBox3"), (QStringList{"T2 00:00 - 00:00"}));
    EXPECT_EQ(Lines("ListBox2"), (QStringList{"T2 23:00 - 07:00", "T3 07:00 - 23:00"}));
    EXPECT_EQ(Painted(0, 0), TTariffScheduleView::TariffColor(2));
    EXPECT_EQ(Lines("HolidaysListBox").size(), 8);
    EXPECT_EQ(Lines("HolidaysListBox").front(), "01.01");

    // A two-zone schedule for all of the year, one holiday; written, then
    // something else in the window, then read back.
    FormWith([](manager::TFrmTariffZonesEdit& d) {
        AddZone(d, QTime(0, 0), QTime(0, 0), 1);
        AddZone(d, QTime(22, 0), QTime(6, 0), 2);
        Tick(d.findChild<QListWidget*>("CheckListBox1"), {0, 1, 2, 3});
        Tick(d.findChild<QListWidget*>("TarifMonthCheckListBox"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        d.findChild<QPushButton*>("OKButton")->click();
    });
    // The formed table is kept to compare after the meter round trip.
    const auto formed = w->TariffMonthTable;
    auto* list = Find<QListWidget>("HolidaysListBox");
    // Deleting row 1 repeatedly leaves only the first holiday, "01.01".
    while (list->count() > 1) {
        list->setCurrentRow(1);
        Find<QPushButton>("DeleteHolidayFromListButton")->click();
    }
    job("WriteMeterParameters1");
    EXPECT_EQ(ui->Last().text, "Запись параметров выполнена");
    emu.withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().tariffs[8][0], 0x55);   // 00:00, every day type tariff 2
        EXPECT_EQ(m.state().tariffs[8][12], 0x00);  // 06:00, tariff 1
        EXPECT_EQ(meter34::GetU16LE(m.state().holidays[1].data()), 0);
    });
    // The window's table and holidays are replaced, so only the read can bring back the written
    // values.
    w->TariffMonthTable = manager::core::TariffMonthTable{};
    w->HolidayList = {"31.12", "30.12"};
    job("ReadMeterParameters1");
    EXPECT_EQ(w->TariffMonthTable, formed);
    EXPECT_EQ(Lines("ListBox1"), (QStringList{"T2 22:00 - 06:00", "T1 06:00 - 22:00"}));
    EXPECT_EQ(Lines("HolidaysListBox"), (QStringList{"01.01"}));
}

TEST_F(TariffsPage, AFailedReadShowsWhatWasRead) {
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    // The emulator is set to answer one request with too short a reply.
    sim34::Faults f = emu.faults();
    f.shortReply = 1;
    emu.setFaults(f);
    // A holiday present before the read makes the emptying of the list observable.
    w->HolidayList = {"07.01"};
    RunJobWithRows("ReadMeterParameters1", {3});
    // The error names the holiday step and the reply length, 3 bytes where 4 are expected.
    EXPECT_EQ(ui->Last().text, "Ошибка чтения праздников: неверная длина ответа (3 байт вместо 4)");
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_EQ(Find<QListWidget>("HolidaysListBox")->count(), 0);  // emptied before the first slot
}
