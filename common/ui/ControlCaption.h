#pragma once
// What the user sees of a control that is known by its name (a key of a
// configuration or profile file): the label beside it, or the text of a
// check box; for a row of a check list (the list's name and the row
// number, "LCDCheckListBox3") the tab, the list's label or group and the
// row's text ("Основные параметры, Отображать на дисплее, A-").

#include <QString>

class QWidget;

namespace common::ui {

// Empty when root holds no control of that name, or nothing names it.
QString ControlCaption(const QWidget* root, const QString& name);

}  // namespace common::ui
