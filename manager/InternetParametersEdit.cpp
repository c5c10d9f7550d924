#include "InternetParametersEdit.h"

#include "ui_InternetParametersEdit.h"

namespace manager {

TFrmInternetParametersEdit::TFrmInternetParametersEdit(TPageHost& host, QWidget* parent)
    : TRecordDialog(host, core::kInternetDialog, parent), ui_(std::make_unique<Ui::TFrmInternetParametersEdit>()) {
    ui_->setupUi(this);
    Prepare(ui_->ReadButton, ui_->WriteButton);
    // A port the meter holds above the field's limit is shown as it stands
    // (the write refuses it) rather than cut to the limit.
    ui_->PortEdit->setMaximum(core::InternetValues::kMaxPortText);
}

TFrmInternetParametersEdit::~TFrmInternetParametersEdit() = default;

}  // namespace manager
