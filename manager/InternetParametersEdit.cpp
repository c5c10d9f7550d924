#include "InternetParametersEdit.h"

#include "ui_InternetParametersEdit.h"

namespace manager {

TFrmInternetParametersEdit::TFrmInternetParametersEdit(TPageHost& host, QWidget* parent)
    : TRecordDialog(host, core::kInternetDialog, parent), ui_(std::make_unique<Ui::TFrmInternetParametersEdit>()) {
    ui_->setupUi(this);
    // A port the meter holds above the field's limit is shown as it stands,
    // marked, and goes back as read (the field holds it: InternetValues).
    Prepare(ui_->ReadButton, ui_->WriteButton);
}

TFrmInternetParametersEdit::~TFrmInternetParametersEdit() = default;

}  // namespace manager
