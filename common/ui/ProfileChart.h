#pragma once
// TProfileChart: a load profile as a line over time, for both programs.
//
// It is fed a plain series of points, each the end of an interval and its
// value or nothing (an interval the meter stored nothing for). The line
// breaks at intervals without a value, so a power cut shows as a gap rather
// than as a slope to the next value; a lone value between gaps shows as a
// dot. Points may arrive one by one while a long read runs: they are drawn
// together a moment later, so the cost of drawing does not grow with every
// point appended.
//
//   chart->Clear("График нагрузки: Активная А+(суммарно)", "Значение (Вт/ч)");
//   chart->Append({{end, 125.0}, {end2, std::nullopt}});
//
// "Сохранить график..." (SaveChartButton) writes what is shown as a PNG file.
//
// The time axis is labelled by what fits its width: dates ("dd.MM") at
// midnights every day, every second day, ... for a profile of days, hours
// ("HH:mm") for one of a day or less; it is chosen again whenever the
// chart's width changes.

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>
#include <span>
#include <vector>

#include "common/core/DateTime.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace common::ui {

struct ProfilePoint {
    common::DateTime End;         // the end of the interval
    std::optional<double> Value;  // none: nothing stored for the interval
};

class TProfileChart : public QWidget {
    Q_OBJECT
public:
    explicit TProfileChart(QWidget* parent = nullptr);
    ~TProfileChart() override;

    // Drops every point; the chart's title and the title of its value axis.
    void Clear(const QString& title, const QString& valueTitle);
    // With on, the title has the period of the points on a second line
    // ("01.03.2025 – 31.03.2025"), so a saved picture says what it shows.
    void SetPeriodInTitle(bool on);
    // Points in time order after those appended before; drawn shortly.
    void Append(std::span<const ProfilePoint> points);
    // Draws what was appended now rather than shortly.
    void Flush();

    // Points with a value, intervals without, and the pieces of line.
    int ValueCount() const { return values_; }
    int GapCount() const { return gaps_; }
    int SegmentCount() const { return static_cast<int>(segments_.size()); }
    QString Title() const;

    // The chart as a PNG file, written whole or not at all; false with error.
    bool SavePng(const QString& path, QString& error);

    QPushButton* SaveChartButton = nullptr;

private:
    void SaveChartButtonClick();
    QLineSeries* NewSeries();
    // The time axis over the points appended: whole days when they span more
    // than one, ticks as far apart as their labels need.
    void FitTimeAxis();
    // Pixels along the time axis, and what one tick label needs of them.
    int AxisWidth() const;
    int LabelRoom(const QString& sample) const;
    void UpdateTitle();

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    // Pieces of line between gaps (x: milliseconds of local time), and the
    // series that draw them; segments from dirtyFrom_ on changed since the
    // last flush (only the last one drawn can grow).
    std::vector<QList<QPointF>> segments_;
    std::vector<QLineSeries*> series_;
    std::size_t dirtyFrom_ = 0;
    bool inGap_ = true;
    int values_ = 0;
    int gaps_ = 0;
    qint64 firstTime_ = 0, lastTime_ = 0;
    QString title_;
    bool periodInTitle_ = false;
    int fittedWidth_ = 0;  // the axis width the ticks were chosen for
    double minValue_ = 0, maxValue_ = 0;
};

}  // namespace common::ui
