#pragma once
// TParameterValues: the values of the two parameter pages ("Параметры" and
// "Тарифы, Временные зоны, Сезоны", console/core/Areas.h) and their binding
// to the controls of the same object names on the pages that register.
// The read-all, the write-all and the profile file work on these values;
// no page reaches into the other.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/FileFindings.h"
#include "console/core/Areas.h"

namespace common::ui {
class TReplacedMarks;
}

class QWidget;

namespace console {

class TParameterValues : public QObject {
    Q_OBJECT
public:
    explicit TParameterValues(QObject* parent = nullptr);

    core::AreaValues Values;
    // The messages of the records the last "Прочитать параметры" did not
    // read: their controls hold values that did not come from that meter.
    // Empty after a read of every record and after a profile load.
    std::vector<std::string> NotRead;

    // Prepares the controls of page from the tables (items, limits, formats,
    // the day-month picker) and shows the values on them.
    void AddPage(QWidget* page);
    // Values -> the controls of every page; the marks of a load go. A value
    // beyond a control's limits or items (a billing day 28, a tariff code
    // without an item) is shown as it is, marked "значение счетчика вне
    // пределов поля".
    void Show();
    // Values of a profile load -> the controls, those the findings name marked.
    void ShowLoaded(const common::FileFindings& findings);
    // The controls of every page -> values; a marked value the user did not
    // change goes back as it was shown.
    void Take();
    // The controls marked by the last load (tests).
    QStringList Marked() const;

private:
    std::vector<QPointer<QWidget>> pages_;
    common::ui::TReplacedMarks* marks_;
};

// A control of the tables built in code (the regular grids): the widget its
// kind wants, named after it.
QWidget* CreateAreaControl(std::string_view name, QWidget* parent);

}  // namespace console
