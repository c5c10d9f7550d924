#pragma once
// TTariffsPage: the tab "Тарифы и праздники" of the page "Параметризация" —
// the zones of the chosen month for each day type, an overview of that
// month, the forming of a schedule in the zone editor, and the holiday list.
//
// The schedule and the holiday list themselves belong to the main window
// (program-wide state, also used by the configuration file and the
// parametrization protocol); the tab shows and edits them, and brings the
// operations of the jobs' rows 2 and 3.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "manager/core/ParameterJobs.h"
#include "manager/core/Tariffs.h"

namespace Ui {
class TTariffsPage;
}

namespace manager {

class TTariffScheduleView;

class TTariffsPage : public QWidget {
    Q_OBJECT
public:
    TTariffsPage(core::TariffMonthTable& table, std::vector<std::string>& holidays, QWidget* parent = nullptr);
    ~TTariffsPage() override;

    // The zones of the month chosen in TarifMonthComboBox, in the four lists
    // and the overview; after a read, a forming or a configuration load.
    void TarifMonthComboBoxChange();
    // HolidaysListBox from the holiday list.
    void ShowHolidays();

    // "Сформировать расписание": the zone editor, then the schedule formed.
    void Button2Click();
    // "Добавить": the picker's date as "dd.mm" at the end of the list.
    void AddHolidayToListButtonClick();
    // "Удалить": the selected holiday goes.
    void DeleteHolidayFromListButtonClick();

    // Rows 2 ("Тарифное расписание") and 3 ("Праздники") of the parameter
    // jobs; a read shows what it got, also after a failure part-way.
    core::ParameterBlock ScheduleBlock();
    core::ParameterBlock HolidaysBlock();

private:
    std::unique_ptr<Ui::TTariffsPage> ui_;
    core::TariffMonthTable& table_;
    std::vector<std::string>& holidays_;
    TTariffScheduleView* ScheduleView = nullptr;
};

}  // namespace manager
