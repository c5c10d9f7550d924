#include "DialogFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace common::ui {

namespace {

// Frame buttons (minimise, maximise, close), the window icon and the
// margins of a title bar, as window managers draw them.
constexpr int kTitleBarExtra = 140;

class DialogWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the dialog's own show handler, which centres it by its size.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) FitDialogToTitle(dialog);
        return false;
    }
};

}  // namespace

int TitleWidth(const QString& title) {
    // Title bars draw their text in a bold face of about the program's size.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtra;
}

void FitDialogToTitle(QDialog* dialog) {
    const int need = TitleWidth(dialog->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // A message box sizes itself from its layout when shown: a spacer
        // across the layout's columns makes the layout that wide.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid || box->property("titleStrut").toInt() >= need) return;
        box->setProperty("titleStrut", need);
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(need - m.left() - m.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    // Shown or about to be: the dialog has its size from its controls by now.
    if (dialog->width() >= need) return;
    if (QLayout* layout = dialog->layout()) {
        // A layout that fixes the dialog's size would take the width back;
        // a fixed dialog keeps its height.
        const QLayout::SizeConstraint constraint = layout->sizeConstraint();
        if (constraint == QLayout::SetFixedSize || constraint == QLayout::SetMinimumSize) {
            const int height = dialog->height();
            layout->setSizeConstraint(QLayout::SetDefaultConstraint);
            dialog->setMaximumWidth(QWIDGETSIZE_MAX);
            if (constraint == QLayout::SetFixedSize) dialog->setFixedHeight(height);
        }
    }
    dialog->setMinimumWidth(std::max(need, dialog->minimumSizeHint().width()));
    dialog->resize(need, dialog->height());
}

void FitDialogsWhenShown() {
    static DialogWatcher* watcher = nullptr;
    if (watcher) return;
    watcher = new DialogWatcher(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace common::ui
