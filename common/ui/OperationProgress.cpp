/*
 * Runs one operation inside a modal dialog that stays responsive through the event hook installed
 * by InstallEventHook. RunOperation builds the dialog and enters exec; showEvent starts a one-shot
 * timer, and its handler calls the operation inside exec's event loop, then ends the dialog with
 * the result code. The cancel flag and the pointer to the open dialog are file-wide, so SetStep,
 * SetProgress and CancelRequested work from anywhere during the operation; nested runs put the
 * outer dialog back when they end.
 */
#include "OperationProgress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "UiServices.h"
#include "common/core/Timings.h"
#include "common/core/Wait.h"

namespace common::ui {

namespace {
bool gCancelRequested = false;
// QPointer turns null when its dialog is destroyed, so SetStep and SetProgress do nothing once no
// runner is open.
QPointer<TFrmOperationProgress> gCurrent;
}  // namespace

bool CancelRequested() { return gCancelRequested; }
void SetCancelRequested(bool value) { gCancelRequested = value; }

TFrmOperationProgress::TFrmOperationProgress(QWidget* owner, const QString& caption) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmOperationProgress"));
    setWindowTitle(caption);
    // Above other windows. Its frame's close button and Escape do what
    // "Отмена" does: the dialog closes when the operation has stopped.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFormat(QStringLiteral("%v из %m"));
    ProgressBar1->setTextVisible(true);
    ProgressBar1->hide();
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Without auto-default, Enter does not press "Отмена".
    Button1->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // The timer can fire only inside the event loop that exec runs, after this delay from the
    // timings.
    Timer1->setInterval(common::timings().runnerStartMs);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    layout->addLayout(buttons);
    setMinimumSize(393, 85);
    resize(393, 85);

    // Creation clears both lines and the cancel request.
    Label1->clear();
    Label2->clear();
    // Every new dialog clears the flag, a nested one included.
    gCancelRequested = false;

    // Pressing the button only raises the flag; the dialog stays until the operation returns.
    connect(Button1, &QPushButton::clicked, this, [] { gCancelRequested = true; });
    connect(Timer1, &QTimer::timeout, this, &TFrmOperationProgress::Timer1Timer);
}

void TFrmOperationProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first activation starts the timer; later ones (after a message
    // box, say) must never start the operation a second time.
    if (!activated_ && (TheOperation || Wrapper)) {
        activated_ = true;
        Timer1->start();
    }
}

void TFrmOperationProgress::Timer1Timer() {
    Timer1->stop();
    if (!TheOperation) return;
    bool ok = false;
    try {
        ok = Wrapper ? Wrapper(TheOperation) : TheOperation();
    } catch (const std::exception& e) {
        ErrorText = QString::fromUtf8(e.what());
        ErrorBox(this, ErrorText);
        ok = false;
    }
    // False with cancel raised gives 2, false without it 3; an exception counts as false.
    done(ok ? kResultOk : gCancelRequested ? kResultCancelled : kResultFailed);
}

int RunOperation(QWidget* owner, const QString& caption, const QString& title, const Operation& operation,
                 const std::function<bool(const Operation&)>& wrapper) {
    TFrmOperationProgress dialog(owner, caption);
    dialog.Label1->setText(title);
    dialog.TheOperation = operation;
    dialog.Wrapper = wrapper;
    if (owner) {
        const QPoint centre = owner->window()->frameGeometry().center();
        dialog.move(centre - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    QPointer<TFrmOperationProgress> previous = gCurrent;
    // Saved and put back so that a runner opened inside an operation returns SetStep and
    // SetProgress to the outer dialog when it ends.
    gCurrent = &dialog;
    const int result = dialog.exec();
    gCurrent = previous;
    return result;
}

void SetStep(const QString& text) {
    if (gCurrent) gCurrent->Label2->setText(text);
}

void SetProgress(int done, int total) {
    // A total of zero or less is ignored. Done is clamped: 12 of 10 shows 10 of 10.
    if (!gCurrent || total <= 0) return;
    QProgressBar* bar = gCurrent->ProgressBar1;
    if (bar->maximum() != total) bar->setRange(0, total);
    bar->setValue(std::clamp(done, 0, total));
    // Only the first report makes the bar appear, and the dialog grows at most to its size hint,
    // never shrinking.
    if (!bar->isVisibleTo(gCurrent)) {
        bar->setVisible(true);
        // Room for the bar: the dialog grows by it once.
        TFrmOperationProgress* d = gCurrent;
        d->resize(d->width(), std::max(d->height(), d->sizeHint().height()));
    }
}

void InstallEventHook() {
    // All pending events are processed on each call of the hook, which is what lets a click on
    // "Отмена" reach the dialog during an operation.
    common::SetProcessEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

}  // namespace common::ui
