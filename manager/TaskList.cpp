// The task list of the parameter jobs.
#include "TaskList.h"

#include <QStyle>

#include "common/ui/Translations.h"
#include "ui_TaskList.h"

namespace manager {

// Each entry of core::ParameterRows() becomes one checkable row, unticked at first. Ticks reads
// the rows back by position.
TFrmTaskList::TFrmTaskList(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFrmTaskList>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: not resized
    for (const core::ParameterRowTexts& row : core::ParameterRows()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(row.task), ui_->CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // Six rows without a scroll bar.
    const int rowHeight = ui_->CheckListBox1->sizeHintForRow(0);
    // Height is the row height times core::kParameterRows, plus both frame edges, plus 4 pixels.
    // For example, six rows of 20 pixels with a 1-pixel frame give 120 + 2 + 4 = 126.
    ui_->CheckListBox1->setFixedHeight(rowHeight * core::kParameterRows + 2 * ui_->CheckListBox1->frameWidth() + 4);
    ui_->CheckListBox1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The widest text plus 24 pixels of room beside it.
    ui_->CheckListBox1->setMinimumWidth(ui_->CheckListBox1->sizeHintForColumn(0) + 24);
    ui_->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    ui_->SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    // Both buttons share one handler: tag 0 ticks every row and tag 1 clears every row.
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton2Click(0); });
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(1); });
    common::ui::UseStandardText(ui_->OKButton, QDialogButtonBox::Ok);
    common::ui::UseStandardText(ui_->CancelButton, QDialogButtonBox::Cancel);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTaskList::~TFrmTaskList() = default;

// Reads the first core::kParameterRows rows by position into the matching slots of the result.
core::ParameterTicks TFrmTaskList::Ticks() const {
    core::ParameterTicks t{};
    for (int i = 0; i < core::kParameterRows; ++i)
        t[static_cast<std::size_t>(i)] = ui_->CheckListBox1->item(i)->checkState() == Qt::Checked;
    return t;
}

// Tag 0 checks every row; any other tag unchecks every row.
void TFrmTaskList::SpeedButton2Click(int tag) {
    for (int i = 0; i < ui_->CheckListBox1->count(); ++i)
        ui_->CheckListBox1->item(i)->setCheckState(tag == 0 ? Qt::Checked : Qt::Unchecked);
}

}  // namespace manager
