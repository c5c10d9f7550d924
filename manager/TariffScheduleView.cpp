/*
 * Paints one month of the tariff schedule: hour labels with ticks along the top, then one coloured
 * strip of half-hour slots per day type, then a legend. Every position comes from LabelWidth,
 * StripTop and SlotLeft, which recompute from the current font and width on each call, so the
 * drawing follows resizes and font changes. table_ is a reference to the caller's table and must
 * outlive the view. ShowMonth only changes month_ and schedules a repaint.
 */
#include "TariffScheduleView.h"

#include <QPainter>

namespace manager {

namespace {

// The labels of the strips, as above the lists of the tab.
const char* const kRowLabels[core::kDayTypes] = {"Рабочие", "Субботние", "Воскресные", "Праздничные"};

constexpr int kStripHeight = 18;
constexpr int kStripGap = 4;
constexpr int kMinSlotWidth = 6;

}  // namespace

QColor TTariffScheduleView::TariffColor(int tariff) {
    // Four colours that stay apart also for colour-blind eyes; the second
    // tariff, most often the night one, is the dark one.
    static const QColor kColors[core::kTariffs] = {QColor(0xE6, 0x9F, 0x00), QColor(0x1F, 0x3A, 0x93),
                                                   QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7)};
    // Tariff numbers outside 1 to kTariffs, such as an empty cell, paint white.
    return tariff >= 1 && tariff <= core::kTariffs ? kColors[tariff - 1] : QColor(Qt::white);
}

TTariffScheduleView::TTariffScheduleView(const core::TariffMonthTable& table, QWidget* parent)
    : QWidget(parent), table_(table) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TTariffScheduleView::ShowMonth(int month) {
    // An out-of-range month falls back to month 0 rather than being rejected.
    month_ = month >= 0 && month < core::kTariffMonths ? month : 0;
    update();
}

int TTariffScheduleView::LabelWidth() const {
    int w = 0;
    for (const char* label : kRowLabels) w = std::max(w, fontMetrics().horizontalAdvance(QString::fromUtf8(label)));
    return w + 8;
}

// Hours above the strips, the legend below them.
int TTariffScheduleView::StripTop(int row) const {
    // Strips start below one text line plus 4 pixels, and each following row is kStripHeight +
    // kStripGap = 22 pixels lower.
    return fontMetrics().height() + 4 + row * (kStripHeight + kStripGap);
}

int TTariffScheduleView::SlotLeft(int slot) const {
    // The right edge keeps half the width of "24" free, so the last hour label is not clipped.
    const int left = LabelWidth(), right = width() - fontMetrics().horizontalAdvance(QStringLiteral("24")) / 2 - 2;
    // Multiplying before dividing spreads the rounding over the slots. With left 80 and right 560,
    // slot 24 starts at 80 + 480 * 24 / 48 = 320.
    return left + (right - left) * slot / core::kTariffSlots;
}

QRect TTariffScheduleView::SlotRect(int row, int slot) const {
    // Each slot ends one pixel before the next slot's left edge, so neighbouring slots never
    // overlap.
    return QRect(QPoint(SlotLeft(slot), StripTop(row)), QPoint(SlotLeft(slot + 1) - 1, StripTop(row) + kStripHeight - 1));
}

QSize TTariffScheduleView::sizeHint() const {
    const int h = StripTop(core::kDayTypes) + fontMetrics().height() + 8;
    // The preferred size allows 10 pixels per slot; minimumSizeHint allows kMinSlotWidth (6) at
    // the same height.
    return QSize(LabelWidth() + core::kTariffSlots * 10 + 16, h);
}

QSize TTariffScheduleView::minimumSizeHint() const {
    return QSize(LabelWidth() + core::kTariffSlots * kMinSlotWidth + 16, sizeHint().height());
}

void TTariffScheduleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const QColor text = palette().color(QPalette::WindowText);
    // Hours every three, with a tick down to the strips.
    for (int hour = 0; hour <= 24; hour += 3) {
        const int x = SlotLeft(hour * 2);
        const QString label = QString::number(hour);
        p.setPen(text);
        p.drawText(x - fm.horizontalAdvance(label) / 2, fm.ascent() + 1, label);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(x, fm.height() + 1, x, StripTop(0) - 1);
    }
    for (int row = 0; row < core::kDayTypes; ++row) {
        const int top = StripTop(row);
        p.setPen(text);
        p.drawText(QRect(0, top, LabelWidth() - 6, kStripHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8(kRowLabels[row]));
        for (int k = 0; k < core::kTariffSlots; ++k)
            p.fillRect(SlotRect(row, k), TariffColor(table_.Cell(month_, k, kRows[row])));
        // Hour lines over the strip, light enough to leave the colours readable.
        p.setPen(QColor(255, 255, 255, 110));
        for (int hour = 1; hour < 24; ++hour) p.drawLine(SlotLeft(hour * 2), top, SlotLeft(hour * 2), top + kStripHeight - 1);
        p.setPen(palette().color(QPalette::Dark));
        // The frame spans from slot 0 to the left edge of the slot past the last one, enclosing
        // the whole strip.
        p.drawRect(QRect(QPoint(SlotLeft(0), top), QPoint(SlotLeft(core::kTariffSlots) - 1, top + kStripHeight - 1)));
    }
    // Legend: a box of each colour with its tariff.
    int x = LabelWidth();
    const int y = StripTop(core::kDayTypes) + 2;
    for (int t = 1; t <= core::kTariffs; ++t) {
        const QRect box(x, y + (fm.height() - 12) / 2, 12, 12);
        p.fillRect(box, TariffColor(t));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        const QString label = QStringLiteral("T%1").arg(t);
        p.setPen(text);
        p.drawText(x + 16, y + fm.ascent(), label);
        // Each legend entry advances by its 12-pixel box plus padding, the label width and a
        // 16-pixel gap.
        x += 16 + fm.horizontalAdvance(label) + 16;
    }
}

}  // namespace manager
