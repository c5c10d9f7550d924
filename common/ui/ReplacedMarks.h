#pragma once
// TReplacedMarks: after a file load, the controls whose value the file did
// not give as it stands (a finding of the loader names them by key) are
// marked: a tinted background and a tooltip with the file's text and the
// reason. A mark goes when the control's value changes (the user edits it,
// a read from the meter fills it) or at the next load.

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/core/FileFindings.h"

class QListWidgetItem;
class QWidget;

namespace common::ui {

class TReplacedMarks : public QObject {
    Q_OBJECT
public:
    explicit TReplacedMarks(QObject* parent = nullptr);

    // Marks the controls below root that the findings name (call Clear
    // first for a new load; a window with several pages marks each).
    void Mark(QWidget* root, const common::FileFindings& findings);
    void Clear();
    // The names of the marked controls (check-list rows as "ListName<row>").
    QStringList Marked() const;

private Q_SLOTS:
    void ValueChanged();

private:
    struct Kept {
        QString name;
        QString toolTip;
        QPalette palette;
        bool ownPalette = false;
        QPointer<QWidget> widget;  // the control, or the check list of a row
    };
    void Unmark(QObject* control);
    void RowChanged(QListWidgetItem* row);

    QHash<QObject*, Kept> widgets_;
    QHash<QListWidgetItem*, Kept> rows_;
    QList<QPointer<QObject>> watched_;
    bool marking_ = false;
};

}  // namespace common::ui
