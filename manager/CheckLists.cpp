/*
 * Helpers for QListWidget check lists: filling a list with unchecked checkable rows sized to show
 * them all, turning row texts into a QStringList, reading back which rows are ticked, and one
 * popup menu shared by several lists whose actions tick, untick or invert every row of the list it
 * was opened on.
 */
#include "CheckLists.h"

#include <QListWidget>
#include <QMenu>
#include <QVariant>

namespace manager {

namespace {
// The menu's property naming the list it was last opened on.
constexpr char kOpenedOn[] = "checkListOpenedOn";
}  // namespace

void FillCheckList(QListWidget* list, const QStringList& rows) {
    for (const QString& text : rows) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // The height shows every row without scrolling if all rows are as tall as row 0; it counts
    // rows already in the list too.
    list->setFixedHeight(list->sizeHintForRow(0) * list->count() + 2 * list->frameWidth() + 4);
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
}

QStringList RowTexts(std::span<const char* const> rows) {
    QStringList out;
    for (const char* text : rows) out << QString::fromUtf8(text);
    return out;
}

QStringList RowTexts(std::span<const std::string> rows) {
    QStringList out;
    for (const std::string& text : rows) out << QString::fromStdString(text);
    return out;
}

std::vector<bool> TickedRows(const QListWidget* list) {
    std::vector<bool> out;
    // Only Qt::Checked counts; a partially checked row gives false.
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
}

QMenu* AddCheckListPopupMenu(QWidget* owner, std::initializer_list<QListWidget*> lists) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("CheckListPopupMenu"));
    struct Item {
        const char* name;
        const char* caption;
        Qt::CheckState (*state)(Qt::CheckState);
    };
    // Captureless lambdas convert to function pointers, so the table can be constexpr; invert maps
    // a partially checked row to checked.
    static constexpr Item kItems[] = {
        {"SelectAll1", "Выбрать все", [](Qt::CheckState) { return Qt::Checked; }},
        {"UnselectAll1", "Отменить выбранные", [](Qt::CheckState) { return Qt::Unchecked; }},
        {"InvertSelection1", "Инвертировать выбор",
         [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; }},
    };
    for (const Item& item : kItems) {
        QAction* a = menu->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        QObject::connect(a, &QAction::triggered, menu, [menu, state = item.state] {
            // Does nothing until the menu has been opened on a list, since the property is unset
            // before then.
            auto* list = qobject_cast<QListWidget*>(menu->property(kOpenedOn).value<QObject*>());
            if (!list) return;
            for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(state(list->item(i)->checkState()));
        });
    }
    for (QListWidget* list : lists) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QListWidget::customContextMenuRequested, menu, [menu, list](const QPoint& pos) {
            // Recording the list before the popup lets one menu serve every list: the actions read
            // this property back.
            menu->setProperty(kOpenedOn, QVariant::fromValue<QObject*>(list));
            menu->popup(list->viewport()->mapToGlobal(pos));
        });
    }
    return menu;
}

}  // namespace manager
