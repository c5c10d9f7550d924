/*
 * Implements the shared behaviour of service dialogs. Prepare is called after setupUi and fills
 * the controls from the record's fields and binds the buttons. Execute runs the whole menu
 * command: read then show, or show then write. ShowResult puts the host's last result text into
 * ResultLabel. The free helpers wrap the runner and the field binding for the TRecordDialog
 * template.
 */
#include "ServiceDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "common/ui/FieldBinding.h"
#include "common/ui/Translations.h"

namespace manager {

TServiceDialog::TServiceDialog(TPageHost& host, QWidget* parent) : QDialog(parent), host_(host) {}

void TServiceDialog::Prepare(QPushButton* read, QPushButton* write, QPushButton* ok, QPushButton* cancel) {
    const common::Fields fields = Fields();
    // Limits and items are set before the values are shown, so ShowFields writes into controls
    // that already accept them.
    common::ui::PrepareControls(this, fields);
    common::ui::ShowFields(this, fields);
    // Enter in a field neither reads over what was typed nor writes it.
    for (QPushButton* b : {read, write})
        if (b) b->setAutoDefault(false);
    if (read) connect(read, &QPushButton::clicked, this, [this] { ReadFromMeter(); });
    // The write button is bound here only when there is no OK button. With OK, writing happens in
    // Execute after the dialog is accepted.
    if (write && Writes() && !ok) connect(write, &QPushButton::clicked, this, [this] { WriteToMeter(); });
    else if (write && !Writes()) write->setEnabled(false);
    if (ok) {
        common::ui::UseStandardText(ok, QDialogButtonBox::Ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (cancel) {
        common::ui::UseStandardText(cancel, QDialogButtonBox::Cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    // Only dialogs without OK that have a read or write button get a result line. It is appended
    // as a new grid row spanning every column.
    if (!ok && (read || write)) {
        ResultLabel = new QLabel(this);
        ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
        ResultLabel->setWordWrap(true);
        ResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(ResultLabel, grid->rowCount(), 0, 1, grid->columnCount());
        else if (layout())
            layout()->addWidget(ResultLabel);
    }
}

void TServiceDialog::ShowResult() {
    if (!ResultLabel) return;
    QString text = host_.LastStatusText();
    // An empty text from an operation that did not complete means it was cancelled, and this
    // message is shown in its place.
    if (text.isEmpty() && !host_.LastOperationCompleted()) text = QStringLiteral("Отменено пользователем!");
    ResultLabel->setText(text);
}

void TServiceDialog::Execute() {
    if (Reads()) {
        // A failed first read returns before exec, so the dialog never appears. After a successful
        // read, exec's result is ignored.
        if (!ReadFromMeter()) return;
        exec();
        return;
    }
    if (exec() == QDialog::Accepted) WriteToMeter();
}

QString RunnerTitle(const char* text) { return QString::fromUtf8(text ? text : ""); }

void RunRefusedWrite(TPageHost& host, const char* title, bool box, const std::string& text) {
    host.RunMeterOperation(RunnerTitle(title), box, false, [text](core::OperationContext& ctx) {
        ctx.StatusText = text;
        // Returning false without touching the meter makes the runner report text as this
        // operation's failure. It runs without an access session.
        return false;
    });
}

bool TakeControls(QWidget* form, const common::Fields& fields, std::string& reason) {
    QString error;
    if (common::ui::TakeFields(form, fields, error)) return true;
    reason = error.toStdString();
    return false;
}

void ShowControls(QWidget* form, const common::Fields& fields) { common::ui::ShowFields(form, fields); }

}  // namespace manager
