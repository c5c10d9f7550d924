/*
 * Marks controls that file findings of kind Missing or Value name by key. A widget gets a tinted
 * palette and the finding as its tooltip; a check-list row gets a tinted background. What each
 * control had before is kept in widgets_ or rows_, keyed by the control or the item. A widget's
 * mark ends when the notify signal of its user property reaches ValueChanged. A row's mark ends
 * when its list reports the row through itemChanged. Clear ends every mark. marking_ makes
 * RowChanged ignore the itemChanged signals that Mark itself causes when it tints a row.
 */
#include "ReplacedMarks.h"

#include <QListWidget>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

#include "FieldBinding.h"

namespace common::ui {

namespace {

const QColor kTint(0xFF, 0xF0, 0xB0);  // a pale yellow that reads on light and dark frames alike

QString ToolTip(const common::FileFinding& f) {
    return QString::fromStdString(common::FindingLine(f)) + QStringLiteral("\n(значение из файла не взято как есть)");
}

}  // namespace

TReplacedMarks::TReplacedMarks(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("ReplacedMarks")); }

void TReplacedMarks::Mark(QWidget* root, const common::FileFindings& findings) {
    // Tinting a row changes its item too: that is no edit.
    marking_ = true;
    for (const common::FileFinding& f : findings) {
        // Findings without a key are skipped, and so are kinds other than Missing and Value.
        if (f.Key.empty() || (f.Kind != common::FindingKind::Missing && f.Kind != common::FindingKind::Value)) continue;
        const BoundControl c = FindBoundControl(root, f.Key);
        if (!c.widget) continue;
        const QString name = QString::fromStdString(f.Key);
        if (c.row) {
            // A control already marked keeps its first mark, so the kept tooltip and palette are
            // the ones it had before any tint.
            if (rows_.contains(c.row)) continue;
            rows_.insert(c.row, {name, c.row->toolTip(), {}, false, c.widget});
            c.row->setBackground(kTint);
            c.row->setToolTip(ToolTip(f));
            auto* list = c.row->listWidget();
            // One connection per list, however many of its rows are marked.
            if (!watched_.contains(list)) {
                watched_.append(list);
                connect(list, &QListWidget::itemChanged, this, &TReplacedMarks::RowChanged);
            }
            continue;
        }
        if (widgets_.contains(c.widget)) continue;
        // ownPalette records whether a palette was set on the widget itself, so Unmark can give
        // back the inherited one instead of a fixed copy.
        widgets_.insert(c.widget, {name, c.widget->toolTip(), c.widget->palette(),
                                   c.widget->testAttribute(Qt::WA_SetPalette), c.widget});
        QPalette tinted = c.widget->palette();
        tinted.setColor(QPalette::Base, kTint);
        tinted.setColor(QPalette::Button, kTint);
        c.widget->setPalette(tinted);
        c.widget->setToolTip(ToolTip(f));
        // Whatever control it is, the change of its value (its user property) ends the mark.
        const QMetaProperty value = c.widget->metaObject()->userProperty();
        // Notify signals differ from control to control, so the slot is found by signature and
        // connected by meta-method. A control whose user property has no notify signal keeps its
        // mark until Clear.
        const int slot = metaObject()->indexOfMethod("ValueChanged()");
        if (value.hasNotifySignal() && slot >= 0)
            connect(c.widget, value.notifySignal(), this, metaObject()->method(slot), Qt::UniqueConnection);
    }
    marking_ = false;
}

void TReplacedMarks::Clear() {
    const auto widgets = widgets_.keys();
    // The keys are copied first because Unmark erases from widgets_.
    for (QObject* w : widgets) Unmark(w);
    const auto rows = rows_.keys();
    // RowChanged erases each row and restores it if its list still holds it.
    for (QListWidgetItem* row : rows) RowChanged(row);
}

QStringList TReplacedMarks::Marked() const {
    QStringList out;
    for (const Kept& k : widgets_) out << k.name;
    for (const Kept& k : rows_) out << k.name;
    out.sort();
    return out;
}

void TReplacedMarks::Unmark(QObject* control) {
    const auto it = widgets_.find(control);
    if (it == widgets_.end()) return;
    const Kept kept = *it;
    widgets_.erase(it);
    // The pointer is null once the control has been destroyed; only the entry is dropped then.
    if (QWidget* w = kept.widget) {
        w->setPalette(kept.ownPalette ? kept.palette : QPalette());
        // Clearing WA_SetPalette after the reset lets the widget follow its parent's palette
        // again.
        if (!kept.ownPalette) w->setAttribute(Qt::WA_SetPalette, false);
        w->setToolTip(kept.toolTip);
        // This drops every connection from the widget to this object, the value's notify signal
        // included.
        disconnect(w, nullptr, this, nullptr);
    }
}

void TReplacedMarks::ValueChanged() { Unmark(sender()); }

void TReplacedMarks::RowChanged(QListWidgetItem* row) {
    if (marking_) return;
    const auto it = rows_.find(row);
    if (it == rows_.end()) return;
    const Kept kept = *it;
    rows_.erase(it);
    // The row may have gone with its list's items.
    auto* list = qobject_cast<QListWidget*>(kept.widget.data());
    if (!list) return;
    // The row is looked for among the list's current items instead of being used directly, since a
    // removed item would no longer exist.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i) == row) {
            row->setBackground(QBrush());
            row->setToolTip(kept.toolTip);
        }
}

}  // namespace common::ui
