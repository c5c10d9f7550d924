#pragma once
// TTariffsPage: the page "Тарифы, Временные зоны, Сезоны": the current and
// the future schedule (limit thresholds, prices of four tariffs, six time
// zones with the tariff per day type), the date the future one applies
// from, power maxima and excess times per tariff and twenty holidays. Its
// grids are built from the areas' tables; the read and the write are those
// of "Параметры".

#include <QWidget>

class QPushButton;

namespace console {

class TPageHost;
class TParameterValues;
class TMoneyLabels;

class TTariffsPage : public QWidget {
    Q_OBJECT
public:
    TTariffsPage(TPageHost& host, TParameterValues& values, QWidget* parent = nullptr);

#ifndef OSTRILON_SERIAL_ONLY
    QPushButton* Button14;  // "< Перенести в текущие"
#endif
    QPushButton* Button10;  // "Очистить": the holidays

private:
    QWidget* BuildSchedule(int s);
    QWidget* BuildPowerExcess();
    QWidget* BuildHolidays();
#ifndef OSTRILON_SERIAL_ONLY
    void Button14Click();
#endif
    void Button10Click();

    TParameterValues& values_;
    TMoneyLabels* money_;
};

}  // namespace console
