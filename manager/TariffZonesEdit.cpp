// The zone editor of the tariff schedule.
#include "TariffZonesEdit.h"

#include <QTime>

#include "CheckLists.h"
#include "common/ui/UiServices.h"
#include "ui_TariffZonesEdit.h"

namespace manager {

namespace {

template <std::size_t N>
std::array<bool, N> Ticks(const QListWidget* list) {
    const std::vector<bool> rows = TickedRows(list);
    std::array<bool, N> out{};
    for (std::size_t i = 0; i < N && i < rows.size(); ++i) out[i] = rows[i];
    return out;
}

}  // namespace

TFrmTariffZonesEdit::TFrmTariffZonesEdit(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFrmTariffZonesEdit>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->VZStartTime->setTime(QTime(0, 0));
    ui_->VZEndTime->setTime(QTime(0, 0));
    ui_->WorkDayTarifComboBox->setCurrentIndex(0);
    FillCheckList(ui_->CheckListBox1, RowTexts(core::DayTypeItems()));
    FillCheckList(ui_->TarifMonthCheckListBox, RowTexts(core::MonthItems()));
    CheckListPopupMenu = AddCheckListPopupMenu(this, {ui_->CheckListBox1, ui_->TarifMonthCheckListBox});
    ui_->ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->ListView1->setMinimumWidth(ui_->ListView1->fontMetrics().horizontalAdvance(QStringLiteral("Окончание")) * 4);

    connect(ui_->AddZoneButton, &QPushButton::clicked, this, [this] { AddZoneButtonClick(); });
    connect(ui_->DeleteZoneButton, &QPushButton::clicked, this, [this] { DeleteZoneButtonClick(); });
    connect(ui_->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(ui_->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTariffZonesEdit::~TFrmTariffZonesEdit() = default;

void TFrmTariffZonesEdit::AddZoneButtonClick() {
    const QTime start = ui_->VZStartTime->time(), end = ui_->VZEndTime->time();
    const int tariff = ui_->WorkDayTarifComboBox->currentIndex() + 1;
    // Overlapping rows and rows with equal times are taken as they are.
    zones_.push_back({start.hour() * 60 + start.minute(), end.hour() * 60 + end.minute(), tariff});
    new QTreeWidgetItem(ui_->ListView1, {start.toString(QStringLiteral("HH:mm")), end.toString(QStringLiteral("HH:mm")),
                                         QString::number(tariff)});
}

void TFrmTariffZonesEdit::DeleteZoneButtonClick() {
    QTreeWidgetItem* item = ui_->ListView1->currentItem();
    if (!item || !item->isSelected()) return;
    const int row = ui_->ListView1->indexOfTopLevelItem(item);
    delete item;
    zones_.erase(zones_.begin() + row);
}

void TFrmTariffZonesEdit::OKButtonClick() {
    if (zones_.empty()) {
        common::ui::ErrorBox(this, QStringLiteral("Не указаны временные зоны"));
        return;
    }
    accept();
}

std::array<bool, core::kDayTypes> TFrmTariffZonesEdit::DayTypes() const {
    return Ticks<core::kDayTypes>(ui_->CheckListBox1);
}

std::array<bool, core::kTariffMonths> TFrmTariffZonesEdit::Months() const {
    return Ticks<core::kTariffMonths>(ui_->TarifMonthCheckListBox);
}

}  // namespace manager
