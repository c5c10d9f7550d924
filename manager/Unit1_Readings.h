#pragma once
// TReadingsGroup: the group of the page "Статистика" that reads stored energy
// data for a range of dates into the statistics table — the load profile
// ("График нагрузки") or energy readings per tariff by slice ("Значение
// энергии") — and shows a load profile also as a chart below the table,
// drawn from the same table while its rows arrive (manager/core/Readings.h).

#include <QGroupBox>
#include <memory>

#include "manager/core/Readings.h"
#include "manager/core/StatisticsTable.h"

namespace Ui {
class TReadingsGroup;
}

namespace common::ui {
class TProfileChart;
}

class QButtonGroup;

namespace manager {

class TPageHost;
class TStatisticsPage;

class TReadingsGroup : public QGroupBox {
    Q_OBJECT
public:
    // Joins the page's controls and puts its chart below the page's table.
    TReadingsGroup(TPageHost& host, TStatisticsPage& page, core::StatisticsTable& table, QWidget* parent = nullptr);
    ~TReadingsGroup() override;

    // "Получить" needs a connection.
    void SetConnected(bool connected);
    // The controls as the reads take them.
    core::ReadingValues Values();

    common::ui::TProfileChart* Chart() const { return chart_; }

private:
    void EnergyTypeRadioGroupClick();
    void StatSrezTypeComboBoxChange();
    void EnergyDataButtonClick();
    // The chart follows the table while it holds a load profile.
    void TableReset();
    void FeedChart();

    TPageHost& host_;
    TStatisticsPage& page_;
    core::StatisticsTable& table_;
    std::unique_ptr<Ui::TReadingsGroup> ui_;
    QButtonGroup* kinds_ = nullptr;
    common::ui::TProfileChart* chart_ = nullptr;
    // The title of the profile a read is about to write; empty otherwise.
    QString pendingTitle_;
    bool chartFollows_ = false;
    int chartRow_ = 1;  // the next table row for the chart
    bool chartSized_ = false;
};

}  // namespace manager
