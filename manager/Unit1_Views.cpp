// The page "Статистика": the statistics table and the views of the meter's
// present state, its journals and histories, and the table saved as CSV.
#include "Unit1_Views.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "PageHost.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/WindowGeometry.h"
#include "common/ui/UiServices.h"
#include "manager/core/Export.h"
#include "manager/core/Journals.h"
#include "ui_Unit1_Views.h"

namespace manager {

// ---- the model ----

TStatisticsModel::TStatisticsModel(core::StatisticsTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rows_(std::max(table.RowCount() - 1, 0)), cols_(table.ColCount()) {
    // Row 0 of the table is the header, so the model starts with one row fewer than the table,
    // never below zero; registering as a listener turns table changes into model signals.
    table_.AddListener(this);
}

// Unregisters here, so the table must outlive the model.
TStatisticsModel::~TStatisticsModel() { table_.RemoveListener(this); }

// A flat table: only the invisible root has rows and columns.
int TStatisticsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TStatisticsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TStatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Model row r shows table row r+1, so model row 0 is table row 1; Cell takes the
            // column first.
            return QString::fromStdString(table_.Cell(index.column(), index.row() + 1));
        case Qt::BackgroundRole:
            // Column 0 holds the row captions, fixed like the header.
            if (index.column() == 0) return QApplication::palette().brush(QPalette::Button);
            return {};
        default:
            return {};
    }
}

QVariant TStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Columns are captioned from table row 0, and rows are numbered from 1.
    if (orientation == Qt::Horizontal) return QString::fromStdString(table_.Cell(section, 0));
    return section + 1;
}

// A reset takes the table's new shape, and views reload all of their data.
void TStatisticsModel::TableReset() {
    beginResetModel();
    rows_ = std::max(table_.RowCount() - 1, 0);
    cols_ = table_.ColCount();
    endResetModel();
}

// Only the difference is announced: with 5 model rows and a table of 9, model rows 5 to 7 are
// inserted; with a table of 3, model rows 2 to 4 are removed.
void TStatisticsModel::RowCountChanged() {
    const int rows = std::max(table_.RowCount() - 1, 0);
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

// first and last are table rows: a range that touches row 0 refreshes the header, and the rest
// maps down by one, clipped to the rows already announced. For example, first 0 and last 3 with 10
// rows give the header and then model rows 0 to 2; rows not yet announced give no dataChanged.
void TStatisticsModel::RowsChanged(int first, int last) {
    // With no columns there is no valid index to signal.
    if (cols_ == 0) return;
    if (first == 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
    const int a = std::max(first, 1) - 1, b = std::min(last - 1, rows_ - 1);
    if (a <= b) Q_EMIT dataChanged(index(a, 0), index(b, cols_ - 1), {Qt::DisplayRole});
}

// ---- the page ----

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TStatisticsPage::TStatisticsPage(TPageHost& host, core::StatisticsTable& table, QWidget* parent)
    : QWidget(parent),
      host_(host),
      table_(table),
      ui_(std::make_unique<Ui::TStatisticsPage>()),
      model_(new TStatisticsModel(table, this)) {
    ui_->setupUi(this);
    // The column of buttons scrolls when the window is low; the table and
    // the chart beside it keep the page's height.
    ui_->StatisticsLayout->removeItem(ui_->ControlsLayout);
    // The layout is taken out of the page's layout and detached, since setLayout refuses a layout
    // that already has a parent.
    ui_->ControlsLayout->setParent(nullptr);
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("ControlsPanel"));
    controls->setLayout(ui_->ControlsLayout);
    ui_->ControlsLayout->setContentsMargins(0, 0, 0, 0);
    // Horizontal scrolling is off because FitControlsColumn fixes the column's width to fit its
    // contents.
    controlsScroll_ = common::ui::ScrollingPage(controls);
    controlsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Index 0 puts the controls to the left of the table.
    ui_->StatisticsLayout->insertWidget(0, controlsScroll_);
    // Sized once for the page's own controls; each AddControlGroup sizes it again.
    FitControlsColumn();
    QTableView* grid = ui_->StringGrid1;
    grid->setModel(model_);
    // Rows of one height and no row numbers: appending stays cheap however
    // long the table grows.
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setHighlightSections(false);
    // Widths are set now and again after each reset, when the column count and the table's widths
    // can change.
    ApplyColumnWidths();
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyColumnWidths(); });

    // The combo's index is the journal number that Button1Click passes to ReadEventJournal.
    for (const char* name : core::kJournalNames) ui_->EventTypeComboBox->addItem(QString::fromUtf8(name));
    ui_->EventTypeComboBox->setCurrentIndex(0);

    connect(ui_->GetCurrentValuesButton, &QPushButton::clicked, this, [this] { GetCurrentValuesButtonClick(); });
    connect(ui_->GetStatusButton, &QPushButton::clicked, this, [this] { GetStatusButtonClick(); });
    connect(ui_->Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui_->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(ui_->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(ui_->SaveResultsButton, &QPushButton::clicked, this, [this] { SaveResultsButtonClick(); });

    // The views start disabled until a connection is reported.
    SetConnected(false);
}

TStatisticsPage::~TStatisticsPage() = default;

void TStatisticsPage::SetConnected(bool connected) {
    // SaveResultsButton is not in this list, so saving stays enabled without a connection.
    for (QWidget* w : {static_cast<QWidget*>(ui_->GetCurrentValuesButton), static_cast<QWidget*>(ui_->GetStatusButton),
                       static_cast<QWidget*>(ui_->Button6), static_cast<QWidget*>(ui_->Button1),
                       static_cast<QWidget*>(ui_->Button4), static_cast<QWidget*>(ui_->Button5)})
        w->setEnabled(connected);
}

void TStatisticsPage::AddControlGroup(QWidget* group) {
    // Inserted just above the spacer, so groups stack in the order they are added.
    ui_->ControlsLayout->insertWidget(ui_->ControlsLayout->indexOf(ui_->ControlsSpacer), group);
    FitControlsColumn();
}

void TStatisticsPage::FitControlsColumn() {
    // As wide as its widest control, with room for the scroll bar.
    const QWidget* panel = controlsScroll_->widget();
    // Uses the panel's minimum width plus the vertical scroll bar's width, so the bar, when it
    // appears, covers no control.
    controlsScroll_->setFixedWidth(panel->minimumSizeHint().width() +
                                   controlsScroll_->verticalScrollBar()->sizeHint().width());
}

QSplitter* TStatisticsPage::ResultsSplitter() const { return ui_->ResultsSplitter; }

bool TStatisticsPage::RunView(const QString& title, const core::MeterOperation& view) {
    // There is no box on success and no access session; columns are refitted whatever the outcome,
    // so rows read before a failure fit too.
    const bool ok = host_.RunMeterOperation(title, false, false, view);
    FitColumns();
    return ok;
}

void TStatisticsPage::RunLiveView(const QString& title, LiveView view) {
    // The view reads the tick through repeat and may clear it; the run finishes inside RunView, so
    // the reference stays valid, and the tick is written back afterwards.
    core::RepeatValues repeat;
    repeat.RepeatRequestCheckBox = ui_->RepeatRequestCheckBox->isChecked();
    RunView(title, [this, view, &repeat](core::OperationContext& ctx) { return view(ctx, table_, repeat); });
    ui_->RepeatRequestCheckBox->setChecked(repeat.RepeatRequestCheckBox);
}

void TStatisticsPage::GetCurrentValuesButtonClick() {
    RunLiveView(QStringLiteral("Чтение текущих измерений..."), core::ReadCurrentValues);
}

void TStatisticsPage::GetStatusButtonClick() { RunLiveView(QStringLiteral("Чтение текущего состояния..."), core::ReadStatus); }

void TStatisticsPage::Button6Click() { RunLiveView(QStringLiteral("Чтение текущего состояния 2..."), core::ReadStatus2); }

void TStatisticsPage::Button1Click() {
    const int journal = ui_->EventTypeComboBox->currentIndex();
    RunView(QStringLiteral("Чтение журнала событий счетчика..."),
            [this, journal](core::OperationContext& ctx) { return core::ReadEventJournal(ctx, table_, journal); });
}

void TStatisticsPage::Button4Click() {
    RunView(QStringLiteral("Чтение истории изменения времени..."),
            [this](core::OperationContext& ctx) { return core::ReadTimeChangeHistory(ctx, table_); });
}

void TStatisticsPage::Button5Click() {
    RunView(QStringLiteral("Чтение истории изменения коэф. трансформации..."),
            [this](core::OperationContext& ctx) { return core::ReadRatioChangeHistory(ctx, table_); });
}

void TStatisticsPage::SaveResultsButtonClick() {
    QWidget* owner = host_.DialogParent();
    const QString path =
        common::ui::ChooseFileToSave(owner, QStringLiteral("Сохранить как"), QString(), QStringLiteral("Файл CSV (*.csv)"));
    if (path.isEmpty()) return;
    std::string error;
    // The path is converted to the local file-name encoding; on failure, the core's error text
    // follows the message.
    if (!core::SaveTableCsv(table_, QFile::encodeName(path).toStdString(), error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Не удалось сохранить результаты: ") + Q(error));
        return;
    }
    common::ui::FileWrittenBox(owner, QStringLiteral("Результаты сохранены в файл"), path);
}

void TStatisticsPage::ApplyColumnWidths() {
    QHeaderView* header = ui_->StringGrid1->horizontalHeader();
    // Each column gets at least the table's own width and the width of its header caption.
    for (int c = 0; c < table_.ColCount(); ++c) header->resizeSection(c, std::max(table_.ColWidth(c), header->sectionSizeHint(c)));
}

void TStatisticsPage::FitColumns() {
    const QAbstractItemView* grid = ui_->StringGrid1;
    QHeaderView* header = ui_->StringGrid1->horizontalHeader();
    for (int c = 0; c < table_.ColCount(); ++c)
        header->resizeSection(c, std::max({table_.ColWidth(c), header->sectionSizeHint(c), grid->sizeHintForColumn(c)}));
}

}  // namespace manager
