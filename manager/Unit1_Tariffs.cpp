// The tab "Тарифы и праздники".
#include "Unit1_Tariffs.h"

#include <QDate>
#include <QListWidget>

#include "CheckLists.h"
#include "TariffScheduleView.h"
#include "TariffZonesEdit.h"
#include "common/core/FormatSettings.h"
#include "manager/core/DayMonth.h"
#include "ui_Unit1_Tariffs.h"

namespace manager {

namespace {

// A block over values the tab shows: the read shows what it got, also when
// it stopped part-way (what was read before the failure is kept).
template <class V>
core::ParameterBlock ShowingBlock(V& values, bool (*read)(core::OperationContext&, V&),
                                  bool (*write)(core::OperationContext&, const V&), std::function<void()> show) {
    // The read stores into values and shows them before returning its result, so a failed read
    // still displays what it got; both functions hold values by reference, so the block must not
    // outlive them.
    return {[&values, read, show](core::OperationContext& ctx) {
                const bool ok = read(ctx, values);
                show();
                return ok;
            },
            [&values, write](core::OperationContext& ctx) { return write(ctx, values); }};
}

}  // namespace

// The schedule and the holidays are the caller's objects, held by reference, so every edit here
// changes them directly.
TTariffsPage::TTariffsPage(core::TariffMonthTable& table, std::vector<std::string>& holidays, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TTariffsPage>()), table_(table), holidays_(holidays) {
    ui_->setupUi(this);
    ui_->TarifMonthComboBox->addItems(RowTexts(core::MonthItems()));
    ui_->TarifMonthComboBox->setCurrentIndex(0);
    ScheduleView = new TTariffScheduleView(table_, this);
    ScheduleView->setObjectName(QStringLiteral("TariffScheduleView"));
    ui_->OverviewLayout->addWidget(ScheduleView);
    // Wide enough for "T4 23:30 - 00:00".
    for (QListWidget* list : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3, ui_->ListBox4})
        list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QStringLiteral("T4 00:00 - 00:00")) + 24);
    ui_->DateTimePicker2->setDisplayFormat(QString::fromStdString(common::Formats().ShortDateFormat));
    ui_->DateTimePicker2->setDate(QDate::currentDate());
    ui_->HolidaysListBox->setMaximumWidth(ui_->DateTimePicker2->sizeHint().width() * 2);

    connect(ui_->TarifMonthComboBox, &QComboBox::currentIndexChanged, this, [this] { TarifMonthComboBoxChange(); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ui_->AddHolidayToListButton, &QPushButton::clicked, this, [this] { AddHolidayToListButtonClick(); });
    connect(ui_->DeleteHolidayFromListButton, &QPushButton::clicked, this,
            [this] { DeleteHolidayFromListButtonClick(); });
    // The month index was set before the signal was connected, so the first fill of the lists is
    // called directly.
    TarifMonthComboBoxChange();
    ShowHolidays();
}

TTariffsPage::~TTariffsPage() = default;

void TTariffsPage::TarifMonthComboBoxChange() {
    // An empty combo gives index -1, which is taken as month 0.
    const int month = std::max(0, ui_->TarifMonthComboBox->currentIndex());
    // In the order of core::kTabDayTypes.
    QListWidget* const lists[core::kDayTypes] = {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3, ui_->ListBox4};
    // Each list is cleared and then refilled with the zone lines of the chosen month for its own
    // day type.
    for (int i = 0; i < core::kDayTypes; ++i) {
        lists[i]->clear();
        for (const std::string& line : core::ZoneViewLines(table_, month, core::kTabDayTypes[i]))
            lists[i]->addItem(QString::fromStdString(line));
    }
    ScheduleView->ShowMonth(month);
}

void TTariffsPage::ShowHolidays() {
    ui_->HolidaysListBox->clear();
    for (const std::string& h : holidays_) ui_->HolidaysListBox->addItem(QString::fromStdString(h));
}

void TTariffsPage::Button2Click() {
    // The table changes only when the editor is accepted; a cancelled editor leaves it as it was.
    TFrmTariffZonesEdit editor(this);
    editor.ShowMonth(table_, std::max(0, ui_->TarifMonthComboBox->currentIndex()));
    if (editor.exec() != QDialog::Accepted) return;
    // The editor's rows are always in range, so forming cannot refuse them.
    core::FormSchedule(table_, editor.Zones(), editor.DayTypes(), editor.Months());
    // Refills the lists and the overview so they show the newly formed schedule.
    TarifMonthComboBoxChange();
}

void TTariffsPage::AddHolidayToListButtonClick() {
    const QDate d = ui_->DateTimePicker2->date();
    // Appended without checking for a date already in the list.
    holidays_.push_back(core::DayMonthText(d.day(), d.month()));
    ShowHolidays();
    // The new holiday becomes the current row.
    ui_->HolidaysListBox->setCurrentRow(ui_->HolidaysListBox->count() - 1);
}

void TTariffsPage::DeleteHolidayFromListButtonClick() {
    const int row = ui_->HolidaysListBox->currentRow();
    // Nothing is deleted unless the current row is a listed holiday and is also selected, since a
    // current row can remain without a selection.
    if (row < 0 || row >= static_cast<int>(holidays_.size()) || !ui_->HolidaysListBox->item(row)->isSelected()) return;
    holidays_.erase(holidays_.begin() + row);
    ShowHolidays();
    // The row at the same place stays current, or else the new last one: with three holidays,
    // deleting row 2 leaves two and makes row 1 current; an emptied list gets -1, which means no
    // current row.
    ui_->HolidaysListBox->setCurrentRow(std::min(row, ui_->HolidaysListBox->count() - 1));
}

core::ParameterBlock TTariffsPage::ScheduleBlock() {
    // After a read, the month lists are refilled from the table.
    return ShowingBlock(table_, core::ReadTariffSchedule, core::WriteTariffSchedule, [this] { TarifMonthComboBoxChange(); });
}

core::ParameterBlock TTariffsPage::HolidaysBlock() {
    // After a read, the holiday list box is refilled.
    return ShowingBlock(holidays_, core::ReadHolidays, core::WriteHolidays, [this] { ShowHolidays(); });
}

}  // namespace manager
