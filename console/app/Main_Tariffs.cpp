// The page "Тарифы, Временные зоны, Сезоны", built from the areas' tables.
#include "Main_Tariffs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "MoneyLabels.h"
#include "ParameterValues.h"
#include "console/core/Areas.h"
#include "console/link/CounterCommunication.h"

namespace console {

namespace {

// Grid sizes: four tariffs, three price bands per tariff (outside the limits and under each of two
// thresholds), six zones per schedule, four day types, twenty holidays.
constexpr int kTariffs = 4, kPriceBands = 3, kZones = 6, kDayTypes = 4, kHolidays = 20;
// Fields of the zone table: start, end, then the tariff of each day type.
constexpr int kZoneStart = 0, kZoneEnd = 1, kZoneTariff = 2;

// The control of a table's field, made for the grid and sized for it.
QWidget* Control(std::uint8_t area, int index, int field, int j, QWidget* parent) {
    // The widget is built by CreateAreaControl and named after the table control at area, index,
    // field and j, so TParameterValues can find it later by that name.
    QWidget* w = CreateAreaControl(core::ControlName(core::ControlAt(area, index, field, j)), parent);
    // Widths for what they hold: prices and powers of up to ten digits, "dd.mm", "HH:mm", "Т1".
    if (qobject_cast<QComboBox*>(w)) w->setFixedWidth(60);
    else if (qobject_cast<QDateEdit*>(w)) w->setFixedWidth(110);
    else if (qobject_cast<QTimeEdit*>(w)) w->setFixedWidth(66);
    else if (qobject_cast<QSpinBox*>(w)) w->setFixedWidth(80);
    else if (qobject_cast<QLineEdit*>(w)) w->setFixedWidth(area == Area::Holidays ? 60 : 90);
    return w;
}

// Vertical centring is always added to the horizontal alignment the caller chose.
QLabel* Heading(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

}  // namespace

// All three parts are built before values_.AddPage, because AddPage finds the controls by object
// name; a control added after it would get no limits, formats or values.
TTariffsPage::TTariffsPage(TPageHost& host, TParameterValues& values, QWidget* parent)
    : QWidget(parent), values_(values) {
    setObjectName(QStringLiteral("TariffsPage"));
    money_ = new TMoneyLabels(host, this);

    auto* schedules = new QHBoxLayout;
    schedules->addWidget(BuildSchedule(0));
    schedules->addWidget(BuildSchedule(1));
    schedules->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BuildPowerExcess(), 0, Qt::AlignTop);
    bottom->addWidget(BuildHolidays(), 0, Qt::AlignTop);
    bottom->addStretch();

    auto* page = new QVBoxLayout(this);
    page->addLayout(schedules);
    page->addLayout(bottom);
    page->addStretch();

    money_->Apply(true);
    values_.AddPage(this);
}

// s is 0 for the current schedule and 1 for the future one. It picks the title and object names
// and offsets the table indexes: tariff rows use s*4+t and zones use s*6+z, so zone 4 of the
// future schedule is index 1*6+3 = 9.
QWidget* TTariffsPage::BuildSchedule(int s) {
    auto* box = new QGroupBox(s == 0 ? QStringLiteral("Текущие тарифы и временные зоны")
                                     : QStringLiteral("Будущие тарифы и временные зоны"),
                              this);
    box->setObjectName(QStringLiteral("Schedule%1GroupBox").arg(s));
    auto* column = new QVBoxLayout(box);

    auto* from = new QHBoxLayout;
    // Only the future schedule has a date control, the first entry of SeasonChange; the current
    // one shows text instead.
    QWidget* date = s == 0 ? nullptr : Control(Area::SeasonChange, 0, 0, 0, box);
    if (s == 0) {
        from->addWidget(new QLabel(QStringLiteral("Действуют с текущей даты"), box));
        // As high as the other schedule's date line, so that both grids line up.
        from->addStrut(std::max(QDateEdit().sizeHint().height(), QPushButton().sizeHint().height()));
    } else {
#ifndef OSTRILON_SERIAL_ONLY
        // At the left of the future schedule: it points at the current one.
        Button14 = new QPushButton(QStringLiteral("< Перенести в текущие"), box);
        Button14->setObjectName(QStringLiteral("Button14"));
        Button14->setToolTip(QStringLiteral("Пороги, тарифы и временные зоны будущего расписания - в текущее (только на странице)"));
        connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
        from->addWidget(Button14);
        from->addSpacing(12);
#endif
        auto* label = new QLabel(QStringLiteral("Действуют с даты"), box);
        // The buddy lets the label's mnemonic move focus to the date control.
        label->setBuddy(date);
        from->addWidget(label);
        from->addWidget(date);
    }
    from->addStretch();
    column->addLayout(from);

    // Prices: a column outside the limits and one under each threshold.
    auto* prices = new QGridLayout;
    prices->setVerticalSpacing(4);
    prices->addWidget(Heading(QStringLiteral("Пороги лимитов (Вт)"), box, Qt::AlignLeft), 0, 0);
    prices->addWidget(Heading(QStringLiteral("Вне лимитов"), box), 0, 1);
    // Both schedules use LimitThresholds entry 0; field s selects the schedule and j the
    // threshold, shown in columns 2 and 3.
    for (int k = 0; k < 2; ++k) prices->addWidget(Control(Area::LimitThresholds, 0, s, k, box), 0, 2 + k);
    for (int t = 0; t < kTariffs; ++t) {
        auto* label = new QLabel(box);
        label->setObjectName(QStringLiteral("tarif%1value%2Label").arg(t).arg(s));
        // The label's text is left to money_, which holds the label in TariffValueLabels[s][t] and
        // sets it for the money mode.
        money_->TariffValueLabels[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)] = label;
        prices->addWidget(label, 1 + t, 0);
        // Tariff t of schedule s sits in row 1+t, with its three prices in columns 1 to 3 under
        // the headings of row 0. For s=1 and t=2 that is table index 6, in row 3.
        for (int k = 0; k < kPriceBands; ++k) prices->addWidget(Control(Area::Tariffs, s * kTariffs + t, 0, k, box), 1 + t, 1 + k);
    }
    // Column 4, past the last control, takes the spare width, so the grid keeps to the left.
    prices->setColumnStretch(4, 1);
    column->addLayout(prices);

    // Six zones: start and end, and the tariff per day type.
    static const char* const kDays[] = {"Пн-Пт", "Сбт.", "Вскр.", "Праздн."};
    auto* zones = new QGridLayout;
    zones->setVerticalSpacing(4);
    // "Действие зоны" spans columns 1 and 2, over start and end; "Действующий тариф" spans columns
    // 3 to 6, one per day type.
    zones->addWidget(Heading(QStringLiteral("Действие зоны"), box), 0, 1, 1, 2);
    zones->addWidget(Heading(QStringLiteral("Действующий тариф"), box), 0, 3, 1, kDayTypes);
    zones->addWidget(Heading(QStringLiteral("Время"), box, Qt::AlignLeft), 1, 0);
    zones->addWidget(Heading(QStringLiteral("с"), box), 1, 1);
    zones->addWidget(Heading(QStringLiteral("до"), box), 1, 2);
    for (int d = 0; d < kDayTypes; ++d) zones->addWidget(Heading(QString::fromUtf8(kDays[d]), box), 1, 3 + d);
    for (int z = 0; z < kZones; ++z) {
        // Zone z is in row 2+z, below the two heading rows, so the six zones fill rows 2 to 7.
        const int index = s * kZones + z;
        zones->addWidget(new QLabel(QStringLiteral("Временная зона %1").arg(z + 1), box), 2 + z, 0);
        zones->addWidget(Control(Area::TimeZones, index, kZoneStart, 0, box), 2 + z, 1);
        zones->addWidget(Control(Area::TimeZones, index, kZoneEnd, 0, box), 2 + z, 2);
        for (int d = 0; d < kDayTypes; ++d) zones->addWidget(Control(Area::TimeZones, index, kZoneTariff, d, box), 2 + z, 3 + d);
    }
    // Column 7, past the day types, takes the spare width.
    zones->setColumnStretch(3 + kDayTypes, 1);
    column->addSpacing(6);
    column->addLayout(zones);
    column->addStretch();
    return box;
}

QWidget* TTariffsPage::BuildPowerExcess() {
    auto* box = new QGroupBox(QStringLiteral("Превышение мощности по тарифам"), this);
    box->setObjectName(QStringLiteral("PowerExcessGroupBox"));
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    grid->addWidget(Heading(QStringLiteral("Макс. мощность (Вт)"), box), 0, 1);
    grid->addWidget(Heading(QStringLiteral("Время превышения (сек)"), box), 0, 2);
    for (int t = 0; t < kTariffs; ++t) {
        grid->addWidget(new QLabel(QStringLiteral("По тарифу %1").arg(t + 1), box), 1 + t, 0);
        grid->addWidget(Control(Area::PowerMaxByTariff, t, 0, 0, box), 1 + t, 1);
        grid->addWidget(Control(Area::PowerExcessTime, t, 0, 0, box), 1 + t, 2);
    }
    return box;
}

QWidget* TTariffsPage::BuildHolidays() {
    // Twenty holidays in five rows make four column pairs of label and edit. Holiday i sits at row
    // i%5, with its label in column 2*(i/5) and the edit next to it; for i=7 that is row 2,
    // columns 2 and 3.
    constexpr int kRows = 5;
    auto* box = new QGroupBox(QStringLiteral("Праздничные дни"), this);
    box->setObjectName(QStringLiteral("HolidaysGroupBox"));
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < kHolidays; ++i) {
        QWidget* edit = Control(Area::Holidays, i, 0, 0, box);
        edit->setToolTip(QStringLiteral("дд.мм; щелчок открывает выбор даты"));
        auto* label = Heading(QString::number(i + 1), box, Qt::AlignRight);
        label->setBuddy(edit);
        grid->addWidget(label, i % kRows, 2 * (i / kRows));
        grid->addWidget(edit, i % kRows, 2 * (i / kRows) + 1);
    }
    Button10 = new QPushButton(QStringLiteral("Очистить"), box);
    Button10->setObjectName(QStringLiteral("Button10"));
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    // Placed in row 5, below the holidays, in column 2*(20/5)-1 = 7, the last edit column, and
    // aligned right.
    grid->addWidget(Button10, kRows, 2 * (kHolidays / kRows) - 1, Qt::AlignRight);
    return box;
}

#ifndef OSTRILON_SERIAL_ONLY
// Take comes first so the page's edits reach Values before the copy. Without it, Show would put
// the older values back over those edits. Show then redisplays both schedules and clears the marks
// of a load.
void TTariffsPage::Button14Click() {
    values_.Take();
    core::CopyFutureSchedule(values_.Values);
    values_.Show();
}
#endif

// Only the holiday edits on the page are emptied; Values changes at the next Take. An edit not
// found by its name is skipped.
void TTariffsPage::Button10Click() {
    for (int i = 0; i < kHolidays; ++i)
        if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(core::ControlName(core::ControlAt(Area::Holidays, i, 0)))))
            edit->clear();
}

}  // namespace console
