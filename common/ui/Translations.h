#pragma once
// Qt's own texts (file dialogs, standard buttons, the calendar, context
// menus of edit fields) in the language of the program.
//
// The programs speak Russian; Qt's texts follow the system's language when
// Qt has a translation for it (Debian: qt6-translations-l10n), and Russian
// otherwise (an English or C locale on a field laptop set up in a hurry),
// in which case dates and numbers of Qt's own widgets (the calendar's month
// and day names) are Russian too.

#include <QDialogButtonBox>
#include <QString>

class QPushButton;

namespace common::ui {

// Loads and installs Qt's translations as above; returns the language
// taken ("ru", "de", ...), empty when no translation could be loaded.
QString InstallTranslations();

// The text of a standard button in the language installed ("Отмена").
QString StandardButtonText(QDialogButtonBox::StandardButton button);
// Gives a button of a form the text of the standard button.
void UseStandardText(QPushButton* button, QDialogButtonBox::StandardButton standard);

}  // namespace common::ui
