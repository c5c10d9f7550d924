#pragma once
// Check lists of the forms (rows with a tick each, QListWidget) and their
// popup menu "Выбрать все" / "Отменить выбранные" / "Инвертировать выбор".

#include <QStringList>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

class QListWidget;
class QMenu;
class QWidget;

namespace manager {

// The rows of a check list, all unticked and all shown without a scroll bar.
void FillCheckList(QListWidget* list, const QStringList& rows);
QStringList RowTexts(std::span<const char* const> rows);
QStringList RowTexts(std::span<const std::string> rows);
// Whether each row is ticked.
std::vector<bool> TickedRows(const QListWidget* list);

// The popup menu ("CheckListPopupMenu", actions "SelectAll1",
// "UnselectAll1", "InvertSelection1") of the given lists, child of owner; it
// acts on the list it was opened on.
QMenu* AddCheckListPopupMenu(QWidget* owner, std::initializer_list<QListWidget*> lists);

}  // namespace manager
