// Values struct <-> controls of the same names.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QWidget>

#include "common/ui/FieldBinding.h"

using common::Field;

namespace {

// The bound value is an index into these item texts, so 1 selects "По таблице".
constexpr const char* kShifts[] = {"Нет", "По таблице", "По правилу"};
// The item texts are numbers, so the test can check that the index is stored and not the parsed
// text.
constexpr const char* kLevels[] = {"1", "2"};

// Each member has the name of the control it binds to. Fields() binds the members by reference, so
// TakeFields writes straight into this object, and the object must not be moved once its fields
// exist.
struct Values {
    int InfoTimeEdit = 5;
    long long CurrentRatioEdit = 1;
    bool ReinitCheckBox = false;
    int TimeShiftComboBox = 1;
    std::string APNEdit = "internet";
    int LevelComboBox = 0;  // items that are numbers
    bool LCDCheckListBox[3] = {true, false, true};
    common::Fields Fields() {
        common::Fields f = {Field::Integer("InfoTimeEdit", InfoTimeEdit, 0, 255),
                            Field::Integer("CurrentRatioEdit", CurrentRatioEdit, 1, 65535),
                            Field::Tick("ReinitCheckBox", ReinitCheckBox),
                            Field::Choice("TimeShiftComboBox", TimeShiftComboBox, kShifts),
                            Field::Text("APNEdit", APNEdit, 29), Field::Choice("LevelComboBox", LevelComboBox, kLevels)};
        // AddTicks adds one tick field for each of the three array elements, bound to the rows of
        // the list named LCDCheckListBox.
        common::AddTicks(f, "LCDCheckListBox", LCDCheckListBox, 3);
        return f;
    }
};

// The control becomes a child of the form, which deletes it; the binding finds it by its object
// name.
template <class T>
T* Add(QWidget& form, const char* name) {
    auto* w = new T(&form);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

TEST(FieldBinding, ValuesToControlsAndBack) {
    QWidget form;
    auto* info = Add<QSpinBox>(form, "InfoTimeEdit");
    auto* ratio = Add<QLineEdit>(form, "CurrentRatioEdit");
    auto* reinit = Add<QCheckBox>(form, "ReinitCheckBox");
    auto* shift = Add<QComboBox>(form, "TimeShiftComboBox");
    auto* apn = Add<QLineEdit>(form, "APNEdit");
    auto* level = Add<QComboBox>(form, "LevelComboBox");
    auto* lcd = Add<QListWidget>(form, "LCDCheckListBox");
    // The rows start unchecked so that ShowFields has to set the ticks itself.
    for (const char* row : {"Тариф 1", "Тариф 2", "Тариф 3"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(row), lcd);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    Values v;
    auto fields = v.Fields();
    // PrepareControls applies the limits, fills the combo box items and sets the maximum text
    // length before any values are shown.
    common::ui::PrepareControls(&form, fields);
    EXPECT_EQ(info->maximum(), 255);
    EXPECT_EQ(shift->count(), 3);
    EXPECT_EQ(shift->itemText(2), "По правилу");
    EXPECT_EQ(apn->maxLength(), 29);

    common::ui::ShowFields(&form, fields);
    EXPECT_EQ(info->value(), 5);
    EXPECT_EQ(ratio->text(), "1");
    EXPECT_FALSE(reinit->isChecked());
    EXPECT_EQ(shift->currentText(), "По таблице");
    EXPECT_EQ(apn->text(), "internet");
    EXPECT_EQ(lcd->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(lcd->item(1)->checkState(), Qt::Unchecked);

    info->setValue(200);
    ratio->setText("400");
    reinit->setChecked(true);
    shift->setCurrentIndex(2);
    apn->setText("m2m");
    level->setCurrentIndex(1);
    lcd->item(1)->setCheckState(Qt::Checked);
    QString error;
    // TakeFields checks every control against its field's limits and writes the values back only
    // when it returns true.
    ASSERT_TRUE(common::ui::TakeFields(&form, fields, error)) << error.toStdString();
    EXPECT_EQ(v.InfoTimeEdit, 200);
    EXPECT_EQ(v.CurrentRatioEdit, 400);
    EXPECT_TRUE(v.ReinitCheckBox);
    EXPECT_EQ(v.TimeShiftComboBox, 2);
    EXPECT_EQ(v.APNEdit, "m2m");
    EXPECT_EQ(v.LevelComboBox, 1);  // the item "2", not the item whose text is "1"
    EXPECT_TRUE(v.LCDCheckListBox[1]);

    // "0" is below the lower limit 1, so TakeFields fails and names the control and its range.
    ratio->setText("0");
    EXPECT_FALSE(common::ui::TakeFields(&form, fields, error));
    EXPECT_EQ(error, "«CurrentRatioEdit»: 0 вне диапазона 1..65535");
}

TEST(FieldBinding, DateAndTimePickersHoldTheirTextInTheirDisplayFormat) {
    QWidget form;
    auto* time = Add<QTimeEdit>(form, "ZoneBeginEdit");
    time->setDisplayFormat("HH:mm");
    auto* date = Add<QDateEdit>(form, "SeasonEdit");
    date->setDisplayFormat("dd.MM.yyyy");
    std::string zone = "23:05", season = "01.04.2025";
    // Text fields bound to pickers are read and written in each picker's display format.
    const common::Fields fields = {Field::Text("ZoneBeginEdit", zone), Field::Text("SeasonEdit", season)};
    common::ui::ShowFields(&form, fields);
    EXPECT_EQ(time->time(), QTime(23, 5));
    EXPECT_EQ(date->date(), QDate(2025, 4, 1));
    // A text the picker cannot read leaves it as it was.
    zone = "25:00";
    common::ui::ShowFields(&form, fields);
    EXPECT_EQ(time->time(), QTime(23, 5));

    time->setTime(QTime(7, 0));
    date->setDate(QDate(2013, 2, 12));
    QString error;
    ASSERT_TRUE(common::ui::TakeFields(&form, fields, error));
    // The texts come back zero-padded in the display format.
    EXPECT_EQ(zone, "07:00");
    EXPECT_EQ(season, "12.02.2013");
}

// What a meter holds beyond a control's limits is shown as it is, marked, and
// given back unchanged; once the user changes the control, its limits hold.
TEST(FieldBinding, AMetersValueBeyondTheControlIsShownMarkedAndWrittenBackAsRead) {
    // Each value lies beyond its control: 28 is above the day maximum 27, 7 is past the three
    // choices, and 11 is above 10.
    int billingDay = 28, zoneTariff = 7, info = 11;
    // Holds widens what the stored value may be, so a value inside it but outside the control's
    // limits is shown, marked, and returned unchanged.
    const common::Fields fields = {Field::Integer("BillingDayEdit", billingDay, 1, 27).Holds(0, 255),
                                   Field::Choice("TimeShiftComboBox", zoneTariff, kShifts).Holds(-1, 255),
                                   Field::Integer("InfoTimeEdit", info, 3, 10).Holds(0, 255)};
    QWidget form;
    auto* day = Add<QSpinBox>(form, "BillingDayEdit");
    auto* tariff = Add<QComboBox>(form, "TimeShiftComboBox");
    auto* infoEdit = Add<QLineEdit>(form, "InfoTimeEdit");
    // The control's own tooltip should come back once the mark is removed.
    day->setToolTip("Расчетный день");
    common::ui::PrepareControls(&form, fields);
    common::ui::ShowFields(&form, fields);

    const QString tip = QString::fromUtf8(common::ui::kOutOfLimitsTip);
    EXPECT_EQ(day->value(), 28);
    // No item has index 7, so the combo box shows the number itself as text.
    EXPECT_EQ(tariff->currentText(), "7");
    EXPECT_EQ(infoEdit->text(), "11");
    for (QWidget* w : std::initializer_list<QWidget*>{day, tariff, infoEdit}) {
        EXPECT_TRUE(common::ui::IsOutOfLimits(w)) << w->objectName().toStdString();
        EXPECT_EQ(w->toolTip(), tip) << w->objectName().toStdString();
    }
    // Clearing the variables proves that TakeFields writes the shown values back.
    billingDay = zoneTariff = info = 0;
    QString error;
    ASSERT_TRUE(common::ui::TakeFields(&form, fields, error)) << error.toStdString();
    EXPECT_EQ(billingDay, 28);
    EXPECT_EQ(zoneTariff, 7);
    EXPECT_EQ(info, 11);

    // The user's changes: the limits come back and the marks go.
    day->setValue(26);
    tariff->setCurrentIndex(0);
    infoEdit->setText("12");
    // setText does not emit textEdited, so the signal is sent by hand to stand for the user
    // typing.
    emit infoEdit->textEdited("12");
    for (QWidget* w : std::initializer_list<QWidget*>{day, tariff, infoEdit})
        EXPECT_FALSE(common::ui::IsOutOfLimits(w)) << w->objectName().toStdString();
    EXPECT_EQ(day->maximum(), 27);
    EXPECT_EQ(day->toolTip(), "Расчетный день");
    // Once the user chooses an item, the added "7" item is removed and three items remain.
    EXPECT_EQ(tariff->count(), 3);
    // With the mark gone, 12 is checked against 3..10 again.
    EXPECT_FALSE(common::ui::TakeFields(&form, fields, error));
    EXPECT_EQ(error, "«InfoTimeEdit»: 12 вне диапазона 3..10");
    infoEdit->setText("10");
    ASSERT_TRUE(common::ui::TakeFields(&form, fields, error)) << error.toStdString();
    EXPECT_EQ(billingDay, 26);
    EXPECT_EQ(zoneTariff, 0);
    EXPECT_EQ(info, 10);

    // A value within the limits after one beyond them: the old mark goes.
    billingDay = 255;
    // 255 is within Holds(0, 255), so it is shown past the spin box's maximum of 27.
    common::ui::ShowFields(&form, fields);
    EXPECT_EQ(day->value(), 255);
    billingDay = 5;
    common::ui::ShowFields(&form, fields);
    EXPECT_EQ(day->value(), 5);
    // Showing a value within the limits removes the earlier mark and restores the maximum.
    EXPECT_FALSE(common::ui::IsOutOfLimits(day));
    EXPECT_EQ(day->maximum(), 27);
}
