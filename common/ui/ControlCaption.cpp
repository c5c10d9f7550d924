#include "ControlCaption.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

#include "Accelerators.h"

namespace common::ui {

namespace {

QString Clean(const QString& text) {
    QString t = WithoutAccelerator(text).simplified();
    while (t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t;
}

// The layout below w's parent that holds w directly.
QLayout* LayoutHolding(const QWidget* w, QLayout* layout, int& index) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            index = i;
            return layout;
        }
        if (QLayout* inner = LayoutHolding(w, item->layout(), index)) return inner;
    }
    return nullptr;
}

// The label before w: to its left in a grid row (past other fields), its
// form label, or the label before it in a box.
QString LabelBeside(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return Clean(button->text());
    const QWidget* parent = w->parentWidget();
    if (!parent) return {};
    // A label that names w as its buddy says it best.
    for (const QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == w) return Clean(l->text());
    int index = -1;
    QLayout* layout = LayoutHolding(w, parent->layout(), index);
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        for (int c = column - 1; c >= 0; --c) {
            QLayoutItem* item = grid->itemAtPosition(row, c);
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr) return Clean(label->text());
        }
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(w)))) return Clean(label->text());
    } else if (layout) {
        for (int i = index - 1; i >= 0; --i)
            if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) return Clean(label->text());
    }
    return {};
}

// The tab w lies on (the innermost one), or empty.
QString TabOf(const QWidget* w) {
    for (const QWidget* a = w; a && a->parentWidget(); a = a->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(a->parentWidget());
        const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) return Clean(tabs->tabText(tabs->indexOf(const_cast<QWidget*>(a))));
    }
    return {};
}

// The group box w lies in (the innermost one), or empty.
QString GroupOf(const QWidget* w) {
    for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget())
        if (const auto* g = qobject_cast<const QGroupBox*>(a)) return Clean(g->title());
    return {};
}

}  // namespace

QString ControlCaption(const QWidget* root, const QString& name) {
    if (!root) return {};
    if (const auto* w = root->findChild<QWidget*>(name)) return LabelBeside(w);
    // A row of a check list: the list's name and the row number.
    static const QRegularExpression row(QStringLiteral("^(.*\\D)(\\d+)$"));
    const auto m = row.match(name);
    if (!m.hasMatch()) return {};
    const auto* list = root->findChild<QListWidget*>(m.captured(1));
    const int r = m.captured(2).toInt();
    if (!list || r >= list->count()) return {};
    QStringList parts;
    for (const QString& part : {TabOf(list), LabelBeside(list), GroupOf(list)})
        if (!part.isEmpty() && !parts.contains(part)) parts << part;
    // The list's own label names it better than the group around it.
    if (parts.size() == 3) parts.removeAt(2);
    parts << Clean(list->item(r)->text());
    return parts.join(QStringLiteral(", "));
}

}  // namespace common::ui
