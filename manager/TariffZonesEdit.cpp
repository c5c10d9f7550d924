// The zone editor of the tariff schedule.
#include "TariffZonesEdit.h"

#include <QEvent>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>

#include "CheckLists.h"
#include "common/ui/UiServices.h"
#include "common/ui/Translations.h"
#include "ui_TariffZonesEdit.h"

namespace manager {

namespace {

// The rows of "К типам дней" in the order of the tab: working days first.
constexpr const auto& kDayTypeRows = core::kTabDayTypes;

// Turns minutes since midnight into "HH:mm". For example, 450 gives QTime(7, 30), which prints as
// "07:30".
QString TimeText(int minutes) { return QTime(minutes / 60, minutes % 60).toString(QStringLiteral("HH:mm")); }

// Typing into a time field starts at the hours, whatever was clicked: the
// digits of "0730" fill the hours, then the minutes.
class HoursFirst : public QObject {
public:
    using QObject::QObject;

protected:
    // Only the two time edits get this filter (see the constructor), which is why the cast to
    // QTimeEdit holds. The hour section is chosen through a zero-delay timer, so it runs after the
    // focus event has been delivered and the edit's own focus handling has run. Returning false
    // lets the edit still receive the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto* edit = static_cast<QTimeEdit*>(watched);
            QTimer::singleShot(0, edit, [edit] { edit->setSelectedSection(QDateTimeEdit::HourSection); });
        }
        return false;
    }
};

}  // namespace

TFrmTariffZonesEdit::TFrmTariffZonesEdit(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFrmTariffZonesEdit>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->VZStartTime->setTime(QTime(0, 0));
    ui_->VZEndTime->setTime(QTime(0, 0));
    ui_->WorkDayTarifComboBox->setCurrentIndex(0);
    QStringList dayTypes;
    // Row r of CheckListBox1 gets the caption of schedule column kDayTypeRows[r]. ShowMonth and
    // DayTypes rely on this same row-to-column mapping.
    for (core::DayTypeColumn column : kDayTypeRows)
        dayTypes << QString::fromUtf8(core::DayTypeItems()[static_cast<std::size_t>(column)]);
    FillCheckList(ui_->CheckListBox1, dayTypes);
    FillCheckList(ui_->TarifMonthCheckListBox, RowTexts(core::MonthItems()));
    CheckListPopupMenu = AddCheckListPopupMenu(this, {ui_->CheckListBox1, ui_->TarifMonthCheckListBox});
    ui_->ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is kept at least four widths of the word "Окончание" wide, so the minimum follows
    // the font rather than a fixed pixel count.
    ui_->ListView1->setMinimumWidth(ui_->ListView1->fontMetrics().horizontalAdvance(QStringLiteral("Окончание")) * 4);
    // One filter object, owned by the dialog, serves both time edits.
    auto* hoursFirst = new HoursFirst(this);
    for (QTimeEdit* edit : {ui_->VZStartTime, ui_->VZEndTime}) {
        edit->setCurrentSection(QDateTimeEdit::HourSection);
        edit->installEventFilter(hoursFirst);
    }

    connect(ui_->AddZoneButton, &QPushButton::clicked, this, [this] { AddZoneButtonClick(); });
    connect(ui_->DeleteZoneButton, &QPushButton::clicked, this, [this] { DeleteZoneButtonClick(); });
    common::ui::UseStandardText(ui_->OKButton, QDialogButtonBox::Ok);
    common::ui::UseStandardText(ui_->CancelButton, QDialogButtonBox::Cancel);
    connect(ui_->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(ui_->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTariffZonesEdit::~TFrmTariffZonesEdit() = default;

// Meant for a freshly created dialog: rows are appended to whatever zones_ already holds. Slots
// are half-hours, so slot 15 becomes 450 minutes, shown as "07:30". A day type is ticked only when
// its zone list equals the working-day list exactly, order and tariffs included.
void TFrmTariffZonesEdit::ShowMonth(const core::TariffMonthTable& table, int month) {
    const auto zones = core::ZonesOf(table, month, core::WorkdayColumn);
    for (const core::TariffZone& z : zones) AddRow({z.StartSlot * 30, z.EndSlot * 30, z.Tariff});
    for (int row = 0; row < core::kDayTypes; ++row) {
        const bool same = core::ZonesOf(table, month, kDayTypeRows[row]) == zones;
        ui_->CheckListBox1->item(row)->setCheckState(same ? Qt::Checked : Qt::Unchecked);
    }
    // QListWidget::item returns null for an index outside the list, so a month with no row ticks
    // nothing.
    if (QListWidgetItem* item = ui_->TarifMonthCheckListBox->item(month)) item->setCheckState(Qt::Checked);
}

// zones_ and the tree's top-level items are appended together and stay in the same order. Deleting
// a row depends on that matching index.
void TFrmTariffZonesEdit::AddRow(const core::ZoneRow& row) {
    zones_.push_back(row);
    new QTreeWidgetItem(ui_->ListView1,
                        {TimeText(row.StartMinutes), TimeText(row.EndMinutes), QString::number(row.Tariff)});
}

// The time is stored as hour × 60 + minute, so 07:30 gives 450. The tariff is the combo index plus
// one, so the first entry means tariff 1.
void TFrmTariffZonesEdit::AddZoneButtonClick() {
    const QTime start = ui_->VZStartTime->time(), end = ui_->VZEndTime->time();
    // Overlapping rows and rows with equal times are taken as they are.
    AddRow({start.hour() * 60 + start.minute(), end.hour() * 60 + end.minute(),
            ui_->WorkDayTarifComboBox->currentIndex() + 1});
}

// An item can be current without being selected; nothing is removed in that case. The index is
// read before the item is deleted, then the same index is erased from zones_ so both lists stay
// aligned.
void TFrmTariffZonesEdit::DeleteZoneButtonClick() {
    QTreeWidgetItem* item = ui_->ListView1->currentItem();
    if (!item || !item->isSelected()) return;
    const int row = ui_->ListView1->indexOfTopLevelItem(item);
    delete item;
    zones_.erase(zones_.begin() + row);
}

// With no rows, the error box is shown and the dialog stays open.
void TFrmTariffZonesEdit::OKButtonClick() {
    if (zones_.empty()) {
        common::ui::ErrorBox(this, QStringLiteral("Не указаны временные зоны"));
        return;
    }
    accept();
}

// Maps ticked rows back to schedule columns: row r sets out[kDayTypeRows[r]]. Columns with no row
// stay false, and the loop stops at the shorter of the two sizes.
std::array<bool, core::kDayTypes> TFrmTariffZonesEdit::DayTypes() const {
    const std::vector<bool> rows = TickedRows(ui_->CheckListBox1);
    std::array<bool, core::kDayTypes> out{};
    for (std::size_t row = 0; row < rows.size() && row < out.size(); ++row)
        out[static_cast<std::size_t>(kDayTypeRows[row])] = rows[row];
    return out;
}

// Months are matched by position. Extra list rows are ignored, and missing ones stay false.
std::array<bool, core::kTariffMonths> TFrmTariffZonesEdit::Months() const {
    const std::vector<bool> rows = TickedRows(ui_->TarifMonthCheckListBox);
    std::array<bool, core::kTariffMonths> out{};
    for (std::size_t i = 0; i < out.size() && i < rows.size(); ++i) out[i] = rows[i];
    return out;
}

}  // namespace manager
