/*
 * Ui() returns the services installed with SetUi, or else a Qt implementation built on first use.
 * The box helpers below go through Ui(), so an installed replacement receives their calls. QtUi
 * answers each call with a modal QMessageBox, QFileDialog or QInputDialog. SetUi(nullptr) returns
 * to the Qt implementation.
 */
#include "UiServices.h"

#include "ProgramShell.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace common::ui {

namespace {

class QtUi : public UiServices {
public:
    void Message(QWidget* owner, const QString& text, const QString& caption, BoxKind kind) override {
        MessageWithDetail(owner, text, QString(), caption, kind);
    }
    void MessageWithDetail(QWidget* owner, const QString& text, const QString& detail, const QString& caption,
                           BoxKind kind) override {
        // Error, Warning and Information get their icons; any other kind, Plain among them, gets
        // none.
        QMessageBox box(kind == BoxKind::Error         ? QMessageBox::Critical
                        : kind == BoxKind::Warning     ? QMessageBox::Warning
                        : kind == BoxKind::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon,
                        caption, text, QMessageBox::Ok, owner);
        // Texts of boxes can be copied into a report or a chat.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (!detail.isEmpty()) {
            box.setInformativeText(detail);
            // A path reads best on one line.
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                label->setWordWrap(false);
            }
        }
        box.exec();
    }
    QString OpenFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getOpenFileName(owner, caption, dir, filter);
    }
    QString SaveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getSaveFileName(owner, caption, dir, filter);
    }
    bool Question(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        // No is both the default and the escape button, so Enter or Esc answers no; only Yes
        // returns true.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
    bool InputText(QWidget* owner, const QString& caption, const QString& prompt, QString& text) override {
        bool ok = false;
        const QString typed = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, text, &ok);
        // On cancel the caller's text is left as it was.
        if (ok) text = typed;
        return ok;
    }
};

UiServices*& Installed() {
    // Only the pointer is stored; the caller keeps the object alive while it is installed.
    static UiServices* services = nullptr;
    return services;
}

}  // namespace

UiServices& Ui() {
    static QtUi real;
    UiServices* s = Installed();
    return s ? *s : real;
}

void SetUi(UiServices* services) { Installed() = services; }

void FileWrittenBox(QWidget* owner, const QString& text, const QString& path) {
    // The path is the detail, in the system's separators, on one unwrapped line.
    Ui().MessageWithDetail(owner, text, QDir::toNativeSeparators(path), QStringLiteral("Информация"), BoxKind::Information);
}

void PlainBox(QWidget* owner, const QString& text) {
    // Plain boxes take the program title as their caption.
    Ui().Message(owner, text, ProgramTitle(), BoxKind::Plain);
}

}  // namespace common::ui
