// The group "График нагрузки и энергии" of the page "Статистика": the load
// profile and the energy readings into the statistics table, and the load
// profile as a chart.
#include "Unit1_Readings.h"

#include <QButtonGroup>
#include <QSplitter>
#include <charconv>

#include "PageHost.h"
#include "Unit1_Views.h"
#include "common/ui/FieldBinding.h"
#include "common/ui/ProfileChart.h"
#include "ui_Unit1_Readings.h"

namespace manager {

namespace {

// makeOrEmpty gives an empty DateTime instead of an invalid one when the date cannot be formed.
QDate ToQDate(const common::DateTime& d) { return QDate(d.year(), d.month(), d.day()); }
common::DateTime FromQDate(const QDate& d) { return common::DateTime::makeOrEmpty(d.year(), d.month(), d.day()); }

}  // namespace

TReadingsGroup::TReadingsGroup(TPageHost& host, TStatisticsPage& page, core::StatisticsTable& table, QWidget* parent)
    : QGroupBox(parent), host_(host), page_(page), table_(table), ui_(std::make_unique<Ui::TReadingsGroup>()) {
    ui_->setupUi(this);
    // The radio buttons get ids 0 and 1. Values() reads checkedId, so when no button is checked,
    // -1 becomes kind 0.
    kinds_ = new QButtonGroup(this);
    kinds_->addButton(ui_->EnergyTypeRadioItem0, 0);
    kinds_->addButton(ui_->EnergyTypeRadioItem1, 1);
    core::ReadingValues defaults;
    common::ui::PrepareControls(this, defaults.Fields());
    common::ui::ShowFields(this, defaults.Fields());
    // Both dates start at today.
    ui_->StatDateTimePicker->setDate(ToQDate(defaults.StatDateTimePicker));
    ui_->StatDateTimePicker2->setDate(ToQDate(defaults.StatDateTimePicker2));
    const QString dateFormat = QString::fromStdString(common::Formats().ShortDateFormat);
    ui_->StatDateTimePicker->setDisplayFormat(dateFormat);
    ui_->StatDateTimePicker2->setDisplayFormat(dateFormat);

    connect(kinds_, &QButtonGroup::idClicked, this, [this] { EnergyTypeRadioGroupClick(); });
    connect(ui_->StatSrezTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { StatSrezTypeComboBoxChange(); });
    connect(ui_->EnergyDataButton, &QPushButton::clicked, this, [this] { EnergyDataButtonClick(); });
    // This call sets the visibility of the slice controls and the enabled state of the second date
    // once, to match the defaults just shown.
    EnergyTypeRadioGroupClick();

    // The chart starts hidden in the results splitter. TableReset shows it only for a load profile
    // read.
    chart_ = new common::ui::TProfileChart;
    chart_->hide();
    page_.ResultsSplitter()->addWidget(chart_);
    TStatisticsModel& model = page_.Model();
    // The table model drives the chart: a reset decides whether the chart follows this read, and
    // inserted or changed rows feed it points.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { TableReset(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { FeedChart(); });
    connect(&model, &QAbstractItemModel::dataChanged, this, [this] { FeedChart(); });
    SetConnected(false);
}

TReadingsGroup::~TReadingsGroup() = default;

void TReadingsGroup::SetConnected(bool connected) { ui_->EnergyDataButton->setEnabled(connected); }

core::ReadingValues TReadingsGroup::Values() {
    core::ReadingValues v;
    v.EnergyTypeRadioGroup = std::max(kinds_->checkedId(), 0);
    v.StatDateTimePicker = FromQDate(ui_->StatDateTimePicker->date());
    v.StatDateTimePicker2 = FromQDate(ui_->StatDateTimePicker2->date());
    QString unused;
    // The radio kind and the two dates are set by hand above; TakeFields fills the remaining
    // fields from their controls.
    common::ui::TakeFields(this, v.Fields(), unused);  // lists always hold one of their items
    return v;
}

void TReadingsGroup::EnergyTypeRadioGroupClick() {
    const bool slices = Values().SliceShown();
    ui_->Label32->setVisible(slices);
    ui_->StatSrezTypeComboBox->setVisible(slices);
    StatSrezTypeComboBoxChange();
}

void TReadingsGroup::StatSrezTypeComboBoxChange() { ui_->StatDateTimePicker2->setEnabled(Values().LastDateUsed()); }

void TReadingsGroup::EnergyDataButtonClick() {
    const core::ReadingValues v = Values();
    // Any kind other than 0 reads energies. No title is pending then, so the table reset during
    // that read hides the chart.
    if (v.EnergyTypeRadioGroup != 0) {
        page_.RunView(QStringLiteral("Чтение накопленных энергий..."),
                      [this, v](core::OperationContext& ctx) { return core::ReadEnergies(ctx, table_, v); });
        return;
    }
    // The title must be set before RunView, because the model reset inside the read checks it. It
    // is cleared afterwards in case no reset happened. The chart is flushed only if it followed
    // this read.
    pendingTitle_ = QStringLiteral("График нагрузки: ") +
                    QString::fromUtf8(core::kEnergyTypeNames[static_cast<std::size_t>(v.StatEnergyTypeComboBox)]);
    page_.RunView(QStringLiteral("Чтение графика нагрузки..."),
                  [this, v](core::OperationContext& ctx) { return core::ReadLoadProfile(ctx, table_, v); });
    pendingTitle_.clear();
    if (chartFollows_) chart_->Flush();
}

// The chart follows only a reset that happens while a profile title is pending. Row 0, column 1 of
// the table gives the chart its second label, and points are read from row 1 onwards.
void TReadingsGroup::TableReset() {
    chartFollows_ = !pendingTitle_.isEmpty();
    chartRow_ = 1;
    if (!chartFollows_) {
        chart_->hide();
        return;
    }
    chart_->Clear(pendingTitle_, QString::fromStdString(table_.Cell(1, 0)));
    pendingTitle_.clear();
    chart_->show();
    if (!chartSized_) {
        // The table keeps the larger part.
        QSplitter* s = page_.ResultsSplitter();
        // On the first showing only, the height (at least 300) is split 11:9 between table and
        // chart. For example, h = 300 gives 165 and 135.
        const int h = std::max(s->height(), 300);
        s->setSizes({h * 11 / 20, h * 9 / 20});
        chartSized_ = true;
    }
}

// Reading resumes at chartRow_ and stops at the first row that has no moment or no text yet,
// leaving chartRow_ there. The next rowsInserted or dataChanged signal therefore picks up that row
// again.
void TReadingsGroup::FeedChart() {
    if (!chartFollows_) return;
    // A row is complete once it has its time and its value (row 1 exists
    // from the reset on and is filled in place; later rows arrive whole).
    std::vector<common::ui::ProfilePoint> points;
    for (; chartRow_ < table_.RowCount(); ++chartRow_) {
        const std::string& text = table_.Cell(1, chartRow_);
        const common::DateTime& end = table_.Moment(chartRow_);
        if (end.isEmpty() || text.empty()) break;
        common::ui::ProfilePoint p{end, std::nullopt};
        long value = 0;
        // A value is taken only when the whole text parses as an integer. "125" gives 125.0;
        // "12.5" or an empty tail leaves the point without a value.
        const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && last == text.data() + text.size()) p.Value = static_cast<double>(value);
        points.push_back(p);
    }
    // Append is called even when no new complete row was found, so points may be empty.
    chart_->Append(points);
}

}  // namespace manager
