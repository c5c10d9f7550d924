#pragma once
// Underlined letters of menus: Alt and the letter opens a menu of the menu
// bar, the letter alone chooses an item of an open menu. The captions stay
// the program's own; each gets an '&' before a letter that no other entry
// of the same menu uses, the first letter of a word where it can.

#include <QStringList>

class QMenuBar;

namespace common::ui {

// The captions with an accelerator each, where a free letter is left
// (captions that already hold one keep it and take its letter).
QStringList WithAccelerators(const QStringList& captions);

// Every menu of the bar, and the visible items of each menu (submenus
// included). Call once the menus are complete.
void AssignAccelerators(QMenuBar* bar);

// A caption without its accelerator mark ("&Выход" -> "Выход").
QString WithoutAccelerator(QString caption);

}  // namespace common::ui
