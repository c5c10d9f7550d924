#pragma once
// TTariffScheduleView: the tariff schedule of one month at a glance — a strip
// of 48 half-hour slots per day type, each slot in the colour of its tariff,
// hours along the top and a legend of the four colours below. It shows the
// program's TariffMonthTable and nothing else; it is never edited.

#include <QColor>
#include <QWidget>

#include "manager/core/Tariffs.h"

namespace manager {

class TTariffScheduleView : public QWidget {
    Q_OBJECT
public:
    // The strips, top to bottom, as the lists of the tab: working days,
    // Saturdays, Sundays, holidays.
    static constexpr const auto& kRows = core::kTabDayTypes;
    // The colour of tariff 1 to 4.
    static QColor TariffColor(int tariff);

    TTariffScheduleView(const core::TariffMonthTable& table, QWidget* parent = nullptr);

    // The month shown (0 to 11); the view repaints.
    void ShowMonth(int month);
    int Month() const { return month_; }

    // Where the slot of a strip is drawn (row as in kRows).
    QRect SlotRect(int row, int slot) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LabelWidth() const;
    int StripTop(int row) const;
    int SlotLeft(int slot) const;

    const core::TariffMonthTable& table_;
    int month_ = 0;
};

}  // namespace manager
