#pragma once
// Dialogs whose titles can be read: a window manager cuts a title that is
// wider than its window ("Управ... ступа"), and Qt sizes a dialog by its
// controls alone. Once installed, every dialog of the program (message
// boxes, file and input dialogs included) is made at least as wide as its
// title needs when it is shown.
//
// Closing: every dialog closes by Escape and by its frame's close button
// (QDialog turns both into reject()); a dialog that sets its own window
// flags keeps Qt::WindowCloseButtonHint among them.

class QDialog;
class QString;

namespace common::ui {

// The width a window needs to show title whole in its frame, with the
// frame's buttons and icon beside it.
int TitleWidth(const QString& title);

// Widens dialog (not shown yet, or being shown) to TitleWidth of its title
// when it is narrower.
void FitDialogToTitle(QDialog* dialog);

// From now on every dialog is fitted when it is shown. Call once, after the
// application object exists.
void FitDialogsWhenShown();

}  // namespace common::ui
