#pragma once
// TParameterValues: the values of the two parameter pages ("Параметры" and
// "Тарифы, Временные зоны, Сезоны", console/core/Areas.h) and their binding
// to the controls of the same object names on the pages that register.
// The read-all, the write-all and the profile file work on these values;
// no page reaches into the other.

#include <QObject>
#include <QPointer>
#include <string_view>
#include <vector>

#include "console/core/Areas.h"

class QWidget;

namespace console {

class TParameterValues : public QObject {
    Q_OBJECT
public:
    explicit TParameterValues(QObject* parent = nullptr);

    core::AreaValues Values;

    // Prepares the controls of page from the tables (items, limits, formats,
    // the day-month picker) and shows the values on them.
    void AddPage(QWidget* page);
    // Values -> the controls of every page.
    void Show();
    // The controls of every page -> values.
    void Take();

private:
    std::vector<QPointer<QWidget>> pages_;
};

// A control of the tables built in code (the regular grids): the widget its
// kind wants, named after it.
QWidget* CreateAreaControl(std::string_view name, QWidget* parent);

}  // namespace console
