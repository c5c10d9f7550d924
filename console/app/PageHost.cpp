#include "PageHost.h"

#include <QAction>
#include <QWidget>

namespace console {

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QKeySequence& shortcut) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    return a;
}

void TPageHost::FollowMeterActions(QAction* action) {
    action->setEnabled(MeterActionsEnabled());
    connect(this, &TPageHost::MeterActionsEnabledChanged, action, &QAction::setEnabled);
}

void TPageHost::FollowMeterActions(QWidget* widget) {
    widget->setEnabled(MeterActionsEnabled());
    connect(this, &TPageHost::MeterActionsEnabledChanged, widget, &QWidget::setEnabled);
}

}  // namespace console
