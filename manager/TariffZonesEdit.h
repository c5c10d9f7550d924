#pragma once
// TFrmTariffZonesEdit: the zone editor ("Настройка тарифного расписания")
// from which a tariff schedule is formed. The user lists zones (start, end,
// tariff) and ticks the day types and months they apply to; "OK" refuses an
// empty zone list. Created anew for each forming, it opens with the zones
// the schedule holds for a month (ShowMonth), so that a change starts from
// what is there. The day types are listed in the order of the tab
// ("Рабочий" first); the time fields take typed digits ("0730").

#include <QDialog>
#include <array>
#include <memory>
#include <vector>

#include "manager/core/Tariffs.h"

class QMenu;

namespace Ui {
class TFrmTariffZonesEdit;
}

namespace manager {

class TFrmTariffZonesEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTariffZonesEdit(QWidget* parent = nullptr);
    ~TFrmTariffZonesEdit() override;

    // The zones of month's working days as rows, every day type whose zones
    // are the same ticked, and the month ticked: "OK" then forms the same
    // schedule again.
    void ShowMonth(const core::TariffMonthTable& table, int month);

    // "Добавить": a row of the two pickers' times and the chosen tariff.
    void AddZoneButtonClick();
    // "Удалить": the selected row goes.
    void DeleteZoneButtonClick();
    // "OK": closes unless the zone list is empty.
    void OKButtonClick();

    // The rows in list order, and what they apply to.
    const std::vector<core::ZoneRow>& Zones() const { return zones_; }
    // By day-type column of the schedule (core::DayTypeColumn).
    std::array<bool, core::kDayTypes> DayTypes() const;
    std::array<bool, core::kTariffMonths> Months() const;

private:
    void AddRow(const core::ZoneRow& row);

    std::unique_ptr<Ui::TFrmTariffZonesEdit> ui_;
    QMenu* CheckListPopupMenu = nullptr;
    std::vector<core::ZoneRow> zones_;  // beside the rows of ListView1
};

}  // namespace manager
