#pragma once
// Binds the named fields of a values struct (common/core/Fields.h) to the
// controls of the same object names below a widget: values -> controls after
// a read or a file load, controls -> values before a write or a save.
//
//   Integer  QSpinBox (its range set from the field), or QLineEdit; a Text
//            that holds a number may have a QSpinBox too (its range set by the page)
//   Tick     QCheckBox, or one row of a check list (a QListWidget named like
//            the field without its row number, with checkable items)
//   Choice   QComboBox (the current index; its items set from the field when empty)
//   Text     QLineEdit (its maximum length set from the field), editable QComboBox,
//            QPlainTextEdit, a date or time picker (QDateTimeEdit, the text in its
//            display format; a text it cannot read leaves it as it is)
// A field without a control is left alone.
//
// A value the meter holds beyond a control's limits or items (a spin box that
// stops below it, a combo box without its code) is shown as it is, marked
// (tinted, with the tooltip kOutOfLimitsTip), and given back unchanged until
// the user changes that control; then the control's own limits hold again and
// the mark goes. So what was read is written back as it was read.

#include <QString>
#include <span>
#include <string>

#include "common/core/Fields.h"

class QComboBox;
class QListWidgetItem;
class QSpinBox;
class QWidget;

namespace common::ui {

inline constexpr char kOutOfLimitsTip[] = "значение счетчика вне пределов поля";

// The control of a field's name below root: a widget of that object name,
// or a row of a check list (row is then the list's item).
struct BoundControl {
    QWidget* widget = nullptr;
    QListWidgetItem* row = nullptr;
};
BoundControl FindBoundControl(QWidget* root, const std::string& name);

// Limits and items of the controls from the fields (once, after building the form).
void PrepareControls(QWidget* root, std::span<const common::Field> fields);
// Values -> controls.
void ShowFields(QWidget* root, std::span<const common::Field> fields);
// Controls -> values; false with the reason when a control holds what its
// field cannot take (the values are then partly taken).
bool TakeFields(QWidget* root, std::span<const common::Field> fields, QString& error);

// The same for controls filled by hand. A spin box's range is widened to
// take a value beyond it; a combo box gets a marked last item with the code.
void ShowSpinValue(QSpinBox* spin, long long value);
void ShowComboIndex(QComboBox* combo, int index);
// The index to write: the code of the marked item, else the current index.
int ComboIndex(const QComboBox* combo);
// The control shows a meter's value beyond its limits and is untouched.
bool IsOutOfLimits(const QWidget* control);

}  // namespace common::ui
