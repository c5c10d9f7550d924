#pragma once
// TFrmTariffZonesEdit: the zone editor ("Настройка тарифного расписания")
// from which a tariff schedule is formed. The user lists zones (start, end,
// tariff) and ticks the day types and months they apply to; "OK" refuses an
// empty zone list. Created anew for each forming.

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

    // "Добавить": a row of the two pickers' times and the chosen tariff.
    void AddZoneButtonClick();
    // "Удалить": the selected row goes.
    void DeleteZoneButtonClick();
    // "OK": closes unless the zone list is empty.
    void OKButtonClick();

    // The rows in list order, and what they apply to.
    const std::vector<core::ZoneRow>& Zones() const { return zones_; }
    std::array<bool, core::kDayTypes> DayTypes() const;
    std::array<bool, core::kTariffMonths> Months() const;

private:
    std::unique_ptr<Ui::TFrmTariffZonesEdit> ui_;
    QMenu* CheckListPopupMenu = nullptr;
    std::vector<core::ZoneRow> zones_;  // beside the rows of ListView1
};

}  // namespace manager
