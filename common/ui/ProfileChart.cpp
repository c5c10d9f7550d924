#include "ProfileChart.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "common/core/AtomicFile.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/UiServices.h"

namespace common::ui {

namespace {

// How long appended points wait to be drawn together.
constexpr int kFlushDelayMs = 150;

// The axis shows local time, as the meter's clock gives it.
qint64 LocalMSecs(const common::DateTime& t) {
    return QDateTime(QDate(t.year(), t.month(), t.day()), QTime(t.hour(), t.minute(), t.second(), t.msec()))
        .toMSecsSinceEpoch();
}

}  // namespace

TProfileChart::TProfileChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProfileChart"));
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("dd.MM HH:mm"));
    timeAxis_->setTickCount(8);
    valueAxis_ = new QValueAxis;
    valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);

    view_ = new QChartView(chart_, this);  // owns the chart
    view_->setObjectName(QStringLiteral("ProfileChartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(160);

    SaveChartButton = new QPushButton(QStringLiteral("Сохранить график..."), this);
    SaveChartButton->setObjectName(QStringLiteral("SaveChartButton"));
    SaveChartButton->setEnabled(false);
    connect(SaveChartButton, &QPushButton::clicked, this, [this] { SaveChartButtonClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveChartButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    // A wider or narrower plot may take more or fewer labels.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (values_ + gaps_ > 0 && std::abs(static_cast<int>(area.width()) - fittedWidth_) > 8) FitTimeAxis();
    });

    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kFlushDelayMs);
    connect(flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
    Clear({}, {});
}

TProfileChart::~TProfileChart() = default;

QString TProfileChart::Title() const { return chart_->title(); }

void TProfileChart::SetPeriodInTitle(bool on) {
    periodInTitle_ = on;
    UpdateTitle();
}

void TProfileChart::UpdateTitle() {
    QString title = title_;
    if (periodInTitle_ && values_ + gaps_ > 0) {
        // An interval is stamped with its end: the day's last one ends at the next midnight.
        const auto day = [](qint64 end) {
            return QDateTime::fromMSecsSinceEpoch(end - 1).date().toString(QStringLiteral("dd.MM.yyyy"));
        };
        const QString from = day(firstTime_), to = day(lastTime_);
        // On a line of its own: a narrow chart cuts a long title.
        title += QStringLiteral("<br>") + from;
        if (to != from) title += QStringLiteral(" – ") + to;
    }
    chart_->setTitle(title);
}

void TProfileChart::Clear(const QString& title, const QString& valueTitle) {
    flushTimer_->stop();
    chart_->removeAllSeries();
    series_.clear();
    segments_.clear();
    dirtyFrom_ = 0;
    inGap_ = true;
    values_ = gaps_ = 0;
    firstTime_ = lastTime_ = 0;
    minValue_ = maxValue_ = 0;
    fittedWidth_ = 0;
    title_ = title;
    UpdateTitle();
    valueAxis_->setTitleText(valueTitle);
    const QDateTime now = QDateTime::currentDateTime();
    timeAxis_->setFormat(QStringLiteral("HH:mm"));
    timeAxis_->setTickCount(9);
    timeAxis_->setRange(QDateTime(now.date(), QTime(0, 0)), QDateTime(now.date().addDays(1), QTime(0, 0)));
    valueAxis_->setRange(0, 1);
    SaveChartButton->setEnabled(false);
}

void TProfileChart::Append(std::span<const ProfilePoint> points) {
    if (points.empty()) return;
    for (const ProfilePoint& p : points) {
        if (p.End.isEmpty()) continue;
        const qint64 x = LocalMSecs(p.End);
        if (values_ + gaps_ == 0) firstTime_ = lastTime_ = x;
        firstTime_ = std::min(firstTime_, x);
        lastTime_ = std::max(lastTime_, x);
        if (!p.Value) {
            ++gaps_;
            inGap_ = true;
            continue;
        }
        if (inGap_) {
            segments_.emplace_back();
            inGap_ = false;
        }
        dirtyFrom_ = std::min(dirtyFrom_, segments_.size() - 1);
        segments_.back().append(QPointF(static_cast<qreal>(x), *p.Value));
        minValue_ = values_ == 0 ? *p.Value : std::min(minValue_, *p.Value);
        maxValue_ = values_ == 0 ? *p.Value : std::max(maxValue_, *p.Value);
        ++values_;
    }
    if (!flushTimer_->isActive()) flushTimer_->start();
}

QLineSeries* TProfileChart::NewSeries() {
    auto* s = new QLineSeries;
    QPen pen(QColor(0x1f, 0x5f, 0xa8));
    pen.setWidthF(1.5);
    s->setPen(pen);
    chart_->addSeries(s);
    s->attachAxis(timeAxis_);
    s->attachAxis(valueAxis_);
    return s;
}

void TProfileChart::Flush() {
    flushTimer_->stop();
    // Only the pieces that changed are handed over again: the last one drawn
    // (it may have grown) and the new ones.
    for (std::size_t i = dirtyFrom_; i < segments_.size(); ++i) {
        if (i >= series_.size()) series_.push_back(NewSeries());
        QLineSeries* s = series_[i];
        s->replace(segments_[i]);
        // A lone value between gaps has no line: show it as a dot.
        s->setPointsVisible(segments_[i].size() == 1);
    }
    dirtyFrom_ = segments_.empty() ? 0 : segments_.size() - 1;
    if (values_ + gaps_ > 0) {
        FitTimeAxis();
        UpdateTitle();
    }
    const double low = std::min(0.0, minValue_), high = std::max(maxValue_, low + 1.0);
    valueAxis_->setRange(low, high);
    valueAxis_->applyNiceNumbers();
    SaveChartButton->setEnabled(values_ + gaps_ > 0);
}

int TProfileChart::AxisWidth() const {
    const int plot = static_cast<int>(chart_->plotArea().width());
    if (plot > 20) return plot;
    // Not laid out yet: the view less the value axis and the margins.
    return std::max(120, view_->width() - 90);
}

int TProfileChart::LabelRoom(const QString& sample) const {
    const QFontMetrics fm(timeAxis_->labelsFont());
    // A label is centred on its tick: the next one starts a gap further on.
    return fm.horizontalAdvance(sample) + fm.horizontalAdvance(QStringLiteral("000"));
}

void TProfileChart::FitTimeAxis() {
    constexpr qint64 kMinute = 60 * 1000;
    const int width = AxisWidth();
    fittedWidth_ = width;
    // Whole days from the midnight before the first interval (its end is
    // stamped, so a day's first row lies after midnight) to the midnight
    // after the last one, ticks at midnights.
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(firstTime_ - 1);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(lastTime_);
    const QDateTime from(first.date(), QTime(0, 0));
    QDateTime to(last.date(), QTime(0, 0));
    if (to < last) to = to.addDays(1);
    const qint64 days = from.daysTo(to);
    if (days > 1) {
        const int fits = std::max(1, width / LabelRoom(QStringLiteral("30.09")));
        static constexpr int kDaySteps[] = {1, 2, 3, 4, 5, 7, 10, 14, 15, 20, 30, 61, 91, 122, 183, 366};
        qint64 step = days;
        for (const int s : kDaySteps)
            if ((days + s - 1) / s <= fits) {
                step = s;
                break;
            }
        const qint64 ticks = (days + step - 1) / step;
        timeAxis_->setFormat(QStringLiteral("dd.MM"));
        timeAxis_->setTickCount(static_cast<int>(ticks) + 1);
        timeAxis_->setRange(from, from.addDays(ticks * step));
        return;
    }
    // Within one day: hours and minutes, on round times.
    const int fits = std::max(1, width / LabelRoom(QStringLiteral("00:00")));
    static constexpr int kMinuteSteps[] = {15, 30, 60, 120, 180, 240, 360, 480, 720, 1440};
    qint64 start, end;
    if (lastTime_ - firstTime_ >= 12 * 60 * kMinute) {
        start = from.toMSecsSinceEpoch();  // half a day or more: the whole day
        end = from.addDays(1).toMSecsSinceEpoch();
    } else {
        const qint64 pad = firstTime_ == lastTime_ ? 30 * kMinute : 0;
        start = firstTime_ - pad;
        end = lastTime_ + pad;
    }
    const qint64 midnight = from.toMSecsSinceEpoch();
    for (const int m : kMinuteSteps) {
        const qint64 step = m * kMinute;
        // Ticks on multiples of the step counted from midnight.
        const qint64 off = start - midnight;  // below 0 when the padding reaches into the day before
        const qint64 a = midnight + (off >= 0 ? off / step : -((-off + step - 1) / step)) * step;
        const qint64 ticks = std::max<qint64>(1, (end - a + step - 1) / step);
        if (ticks <= fits || m == kMinuteSteps[std::size(kMinuteSteps) - 1]) {
            timeAxis_->setFormat(QStringLiteral("HH:mm"));
            timeAxis_->setTickCount(static_cast<int>(ticks) + 1);
            timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(a), QDateTime::fromMSecsSinceEpoch(a + ticks * step));
            return;
        }
    }
}

bool TProfileChart::SavePng(const QString& path, QString& error) {
    Flush();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view_->grab().save(&buffer, "PNG")) {
        error = QStringLiteral("не удалось построить изображение");
        return false;
    }
    std::string why;
    if (!common::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void TProfileChart::SaveChartButtonClick() {
    QWidget* owner = window();
    const QString path =
        ChooseFileToSave(owner, QStringLiteral("Сохранить график"), QString(), QStringLiteral("Файл PNG (*.png)"));
    if (path.isEmpty()) return;
    QString error;
    if (!SavePng(path, error)) {
        ErrorBox(owner, QStringLiteral("Не удалось сохранить график: ") + error);
        return;
    }
    FileWrittenBox(owner, QStringLiteral("График сохранен в файл"), path);
}

}  // namespace common::ui
