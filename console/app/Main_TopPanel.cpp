// The top panel of the main window.
#include "Main_TopPanel.h"

#include <QStandardItemModel>

#include "ui_Main_TopPanel.h"

namespace console {

// The number and identifier controls take their limits and defaults from core::TopPanelValues, so
// the panel and the core agree on them.
TTopPanel::TTopPanel(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::TTopPanel>()) {
    ui_->setupUi(this);
    using V = core::TopPanelValues;
    const V defaults;
    ui_->CounterNumEdit->setRange(0, static_cast<int>(V::kCounterNumMax));
    ui_->CounterNumEdit->setValue(static_cast<int>(defaults.CounterNumEdit));
    // The identifier is an unsigned 32-bit number: a double holds it exactly.
    ui_->CounterIdentEdit->setRange(0, V::kCounterIdentMax);
    ui_->CounterIdentEdit->setValue(defaults.CounterIdentEdit);
    ui_->CurrentPasswordEdit->setText(QString::fromStdString(defaults.CurrentPasswordEdit));
    // Kept hidden: it only carries the last write password from SetCurrentPassword into Values.
    ui_->CurrentPasswordEdit->setVisible(false);

#ifdef OSTRILON_SERIAL_ONLY
    // Every operation opens the port itself: no selector, no connect buttons.
    for (QWidget* w : {static_cast<QWidget*>(ui_->ConnectionTypeLabel), static_cast<QWidget*>(ui_->ConnectionTypeComboBox),
                       static_cast<QWidget*>(ui_->ConnectButton), static_cast<QWidget*>(ui_->DisconnectButton)})
        delete w;
    // The spacer is not a widget, so it is taken out of the layout before it is deleted; otherwise
    // the layout would keep a pointer to freed memory. The deleted widgets leave their layout by
    // themselves.
    ui_->Panel1Layout->removeItem(ui_->ConnectionSpacer);
    delete ui_->ConnectionSpacer;
#else
    // Dialing is not part of this program: the modem stays listed but cannot be chosen.
    if (auto* model = qobject_cast<QStandardItemModel*>(ui_->ConnectionTypeComboBox->model()))
        model->item(kModem)->setEnabled(false);
    // RS232 is the selection at start.
    ui_->ConnectionTypeComboBox->setCurrentIndex(kRS232);
    connect(ui_->ConnectButton, &QPushButton::clicked, this, [this] { Q_EMIT ConnectButtonClick(); });
    connect(ui_->DisconnectButton, &QPushButton::clicked, this, [this] { Q_EMIT DisconnectButtonClick(); });
#endif
}

TTopPanel::~TTopPanel() = default;

core::TopPanelValues TTopPanel::Values() const {
    core::TopPanelValues v;
    v.CounterNumEdit = static_cast<std::uint32_t>(ui_->CounterNumEdit->value());
    v.CounterIdentEdit = static_cast<std::uint32_t>(ui_->CounterIdentEdit->value());
    v.CurrentPasswordEdit = ui_->CurrentPasswordEdit->text().toStdString();
    return v;
}

void TTopPanel::SetCurrentPassword(const QString& text) { ui_->CurrentPasswordEdit->setText(text); }

// Each value is checked on its own: a number of -1 leaves the shown number as it is, while a valid
// identifier in the same call is still set.
void TTopPanel::SetMeter(long long number, long long identifier) {
    using V = core::TopPanelValues;
    if (number >= 0 && number <= static_cast<long long>(V::kCounterNumMax))
        ui_->CounterNumEdit->setValue(static_cast<int>(number));
    if (identifier >= 0 && identifier <= static_cast<long long>(V::kCounterIdentMax))
        ui_->CounterIdentEdit->setValue(static_cast<double>(identifier));
}

#ifndef OSTRILON_SERIAL_ONLY

int TTopPanel::SelectedConnection() const { return ui_->ConnectionTypeComboBox->currentIndex(); }

bool TTopPanel::SelectConnection(int kind) {
    // Only RS232 and the TCP server pass: kModem (1), or any other index, returns false and leaves
    // the selector unchanged.
    if (kind != kRS232 && kind != kTcpServer) return false;
    ui_->ConnectionTypeComboBox->setCurrentIndex(kind);
    return true;
}

// The selector is disabled together with "Подключиться", so the kind cannot change while a link is
// open.
void TTopPanel::ShowLinkOpen(bool open) {
    ui_->ConnectButton->setEnabled(!open);
    ui_->DisconnectButton->setEnabled(open);
    ui_->ConnectionTypeComboBox->setEnabled(!open);
}

#endif

}  // namespace console
