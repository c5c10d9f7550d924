/*
 * Shows the exchange log in a live table window and saves it as text or as a session file.
 * ExchangeLogModel maps each table row to a sequence number of the log (row r is first_ + r) and
 * keeps one fetched entry cached. On Refresh it removes the rows of entries the log dropped and
 * appends rows for new ones. TFrmExchangeLog makes its own log the trace tap for as long as it
 * exists, and polls the model every kRefreshMs while shown. A proxy filters its rows over all
 * columns; copying and saving as text take what the filter leaves, while the session file takes
 * the whole log.
 */
#include "ExchangeLogWindow.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHideEvent>
#include <QKeyEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <algorithm>

#include "UiServices.h"
#include "common/core/AtomicFile.h"
#include "ui_ExchangeLogWindow.h"

namespace common::ui {

namespace {

// How often an open window takes in new entries (also while an operation
// runs: the protocol layers let the window process its events).
constexpr int kRefreshMs = 100;

const QString kSaveCaption = QStringLiteral("Сохранить журнал обмена");
const QString kSaveSessionCaption = QStringLiteral("Сохранить сеанс обмена");

// fromStdString reads the bytes as UTF-8, which keeps the Russian texts of the core intact.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The text in lines of at most kTipLine characters, broken at blanks (a
// tooltip shows a plain text on one line however long it is).
constexpr int kTipLine = 100;
// Example: a 90-character line followed by a 15-character word would reach 106 characters, so the
// line ends and the word starts the next one. A single word longer than kTipLine is never cut; it
// stands on a line of its own.
QString Wrapped(const QString& text) {
    QString out, line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > kTipLine) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        if (!line.isEmpty()) line += QLatin1Char(' ');
        line += word;
    }
    return out + line;
}

// The name with the extension added when it has none.
QString WithSuffix(const QString& path, const QString& suffix) {
    // "журнал" becomes "журнал.txt"; "журнал.log" stays as it is, whatever its extension.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

// Asks where to save (the extension added to a name without one) and
// writes the bytes there whole: the path written, empty when the user
// cancelled or the writing failed (said in a box starting with failure).
QString SaveAs(QWidget* parent, const QString& caption, const QString& name, const QString& filter, const QString& suffix,
               const QString& failure, const std::function<std::string()>& bytes) {
    // The bytes callback runs only after a path is chosen. Whatever it builds, such as a session
    // header or a snapshot, is therefore taken at that moment, and not at all when the user
    // cancels.
    const QString chosen = Ui().SaveFileName(parent, caption, name, filter);
    if (chosen.isEmpty()) return {};
    const QString path = WithSuffix(chosen, suffix);
    std::string error;
    if (!common::WriteFileAtomically(path.toStdString(), bytes(), error)) {
        ErrorBox(parent, failure + Q(error));
        return {};
    }
    return path;
}

bool IsLine(common::TraceDirection d) {
    return d == common::TraceDirection::LineSent || d == common::TraceDirection::LineReceived;
}

}  // namespace

// ---- the model ----

ExchangeLogModel::ExchangeLogModel(const common::ExchangeLog& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log) {
    // The model starts empty at the log's current first sequence number; rows for entries already
    // stored come with the first Refresh.
    first_ = end_ = log_.First();
}

int ExchangeLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(end_ - first_);
}

int ExchangeLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Looks an entry up by its sequence number and caches it, together with the time of the entry
// before it, so the columns and roles of one row read the log once. It returns false and empties
// the cache (~0ull) when the log no longer holds that entry.
bool ExchangeLogModel::Fetch(int row) const {
    const std::uint64_t seq = first_ + static_cast<std::uint64_t>(row);
    if (seq == cachedSeq_) return true;
    bool found = false;
    log_.ForEach(seq, seq + 1, [&](std::uint64_t, const common::TraceEntry& e, common::Clock::time_point previous) {
        cached_ = e;
        cachedPrevious_ = previous;
        found = true;
    });
    cachedSeq_ = found ? seq : ~0ull;
    return found;
}

QVariant ExchangeLogModel::data(const QModelIndex& index, int role) const {
    // A row can name an entry the log has dropped since the last Refresh. Fetch then fails, and
    // the cell stays empty until that row is removed.
    if (!index.isValid() || index.row() >= rowCount() || !Fetch(index.row())) return {};
    const common::TraceEntry& e = cached_;
    using common::TraceDirection;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case TimeColumn: return Q(common::ClockText(e.time));
                case GapColumn: return QVariant::fromValue(common::GapMs(cachedPrevious_, e.time));
                case DirectionColumn: return QString::fromUtf8(common::DirectionText(e.direction));
                case BytesColumn: return Q(common::HexText(e.bytes.data(), e.bytes.size()));
                case TextColumn: return Q(e.text);
            }
            return {};
        // In lines, so that a long decoding stays within the screen instead of running off it.
        case Qt::ToolTipRole:
            if (index.column() == BytesColumn)
                return Wrapped(QStringLiteral("%1 байт: %2").arg(e.bytes.size()).arg(Q(common::HexText(e.bytes.data(), e.bytes.size()))));
            if (index.column() == TextColumn) return Wrapped(Q(e.text));
            return {};
        case Qt::TextAlignmentRole:
            return index.column() == GapColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        // What went wrong stands out: rejected bytes in red, waits without a reply in amber.
        case Qt::BackgroundRole:
            if (e.direction == TraceDirection::Rejected) return QColor(255, 200, 200);
            if (e.direction == TraceDirection::TimedOut) return QColor(255, 232, 170);
            return {};
        case Qt::ForegroundRole:
            if (e.direction == TraceDirection::Rejected) return QColor(150, 0, 0);
            if (IsLine(e.direction)) return QColor(0, 70, 140);
            if (e.direction == TraceDirection::Received) return QColor(0, 90, 0);
            return {};
        case Qt::FontRole:
            if (e.direction == TraceDirection::Rejected || e.direction == TraceDirection::TimedOut) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default: return {};
    }
}

QVariant ExchangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case TimeColumn: return QStringLiteral("Время");
        case GapColumn: return QStringLiteral("Интервал, мс");
        case DirectionColumn: return QStringLiteral("Направление");
        case BytesColumn: return QStringLiteral("Байты");
        case TextColumn: return QStringLiteral("Расшифровка");
    }
    return {};
}

void ExchangeLogModel::Refresh() {
    const std::uint64_t first = log_.First(), end = log_.End();
    // Example: rows show 10..20 and the log now holds 15..25. gone is 5, so rows 0..4 go and
    // first_ becomes 15; then rows 5..9 are appended and end_ becomes 25. After a clear to 30..30,
    // all 10 rows go, first_ and end_ jump to 30, and nothing is inserted.
    if (first > first_) {
        // The oldest entries went (the bound, or a clear).
        const std::uint64_t gone = std::min(first, end_) - first_;
        if (gone > 0) {
            beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
            first_ += gone;
            cachedSeq_ = ~0ull;
            endRemoveRows();
        }
        if (first_ < first) first_ = end_ = first;  // everything shown went
    }
    if (end > end_) {
        // end_ changes between the begin and end calls, so the row count the view sees rises only
        // while the model announces the insert.
        beginInsertRows({}, static_cast<int>(end_ - first_), static_cast<int>(end - first_) - 1);
        end_ = end;
        endInsertRows();
    }
}

QString ExchangeLogModel::Line(int row) const {
    if (!Fetch(row)) return {};
    return Q(common::EntryLine(cached_, cachedPrevious_));
}

// An entry no longer in the log reads as Sent.
common::TraceDirection ExchangeLogModel::Direction(int row) const {
    return Fetch(row) ? cached_.direction : common::TraceDirection::Sent;
}

// ---- the window ----

TFrmExchangeLog::TFrmExchangeLog(QWidget* parent) : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TFrmExchangeLog>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("FrmExchangeLog"));
    model_ = new ExchangeLogModel(log_, this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    // Column -1 makes a row match the filter when any of its columns holds the text.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    QTableView* view = ui_->LogTableView;
    view->setModel(proxy_);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setColumnWidth(ExchangeLogModel::TimeColumn, 100);
    view->setColumnWidth(ExchangeLogModel::GapColumn, 90);
    view->setColumnWidth(ExchangeLogModel::DirectionColumn, 100);
    view->setColumnWidth(ExchangeLogModel::BytesColumn, 300);

    connect(ui_->PauseButton, &QPushButton::toggled, this, [this](bool on) { PauseButtonClick(on); });
    connect(ui_->ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    connect(ui_->CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
    connect(ui_->SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(ui_->SaveSessionButton, &QPushButton::clicked, this, [this] { SaveSessionButtonClick(); });
    connect(ui_->FilterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_->setFilterFixedString(text);
        UpdateStatus();
    });
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // Scoped to the table and its children, so the Copy key copies rows only while focus is in the
    // table.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] { CopyButtonClick(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    // The window's log starts collecting at once, whether the window is shown or hidden; the timer
    // starts only when the window is shown.
    Listen(true);
    UpdateStatus();
}

TFrmExchangeLog::~TFrmExchangeLog() { Listen(false); }

// Clears the tap only while it is still this log, so a tap that another log has since taken is
// left alone.
void TFrmExchangeLog::Listen(bool on) {
    if (on) common::SetTraceTap(&log_);
    else if (common::TraceTap() == &log_) common::SetTraceTap(nullptr);
}

void TFrmExchangeLog::showEvent(QShowEvent* event) {
    if (!placed_ && parentWidget() != nullptr) {
        // First shown: to the right of the main window, as far as the screen allows.
        placed_ = true;
        const QRect owner = parentWidget()->window()->frameGeometry();
        QPoint at(owner.right() + 8, owner.top());
        if (const QScreen* screen = parentWidget()->screen()) {
            const QRect area = screen->availableGeometry();
            // The position is clamped into the screen's free area. With a right edge of 1919, a
            // width of 600 and the owner ending at 1500, x becomes min(1508, 1319) = 1319.
            at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height())));
        }
        move(at);
    }
    timer_->start();
    Refresh();
    QWidget::showEvent(event);
}

// Escape closes the window as it closes a dialog (the table and the filter let it pass).
void TFrmExchangeLog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFrmExchangeLog::hideEvent(QHideEvent* event) {
    // The store goes on listening; the table catches up when shown again.
    timer_->stop();
    QWidget::hideEvent(event);
}

void TFrmExchangeLog::Refresh() {
    QScrollBar* bar = ui_->LogTableView->verticalScrollBar();
    // This is read before the model grows, because new rows raise the maximum and the view would
    // then no longer read as at the end.
    const bool atEnd = bar->value() >= bar->maximum();
    const int before = model_->rowCount();
    model_->Refresh();
    if (model_->rowCount() != before) {
        UpdateStatus();
        if (atEnd) ui_->LogTableView->scrollToBottom();  // follows the newest entry unless scrolled back
    }
}

void TFrmExchangeLog::UpdateStatus() {
    QString text = QStringLiteral("Записей: %1").arg(model_->rowCount());
    if (!ui_->FilterEdit->text().isEmpty()) text += QStringLiteral(", показано: %1").arg(proxy_->rowCount());
    // The log keeps at most kMaxEntries entries; older ones drop off, and Refresh removes their
    // rows.
    text += QStringLiteral(" (хранятся последние %1)").arg(common::ExchangeLog::kMaxEntries);
    if (log_.Paused()) text += QStringLiteral(". Пауза: новые записи не сохраняются");
    ui_->StatusLabel->setText(text);
}

void TFrmExchangeLog::PauseButtonClick(bool paused) {
    // Takes in what the log already holds before it stops storing, so the table shows every entry
    // up to the pause.
    Refresh();
    log_.SetPaused(paused);
    ui_->PauseButton->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    UpdateStatus();
}

void TFrmExchangeLog::ClearButtonClick() {
    log_.Clear();
    // After a clear, the log's first sequence number passes every shown row, and Refresh removes
    // them all.
    Refresh();
    UpdateStatus();
}

void TFrmExchangeLog::CopyButtonClick() {
    QList<int> rows;
    for (const QModelIndex& i : ui_->LogTableView->selectionModel()->selectedRows()) rows << proxy_->mapToSource(i).row();
    // The source rows are sorted so the clipboard lists entries oldest first, whatever order they
    // were selected in. Nothing is copied when no row is selected.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int r : rows) text += model_->Line(r) + QLatin1Char('\n');
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

QString TFrmExchangeLog::ShownText() const {
    QString text;
    // Only the rows the filter leaves, in the view's order, each written as one EntryLine.
    for (int r = 0; r < proxy_->rowCount(); ++r) text += model_->Line(proxy_->mapToSource(proxy_->index(r, 0)).row()) + QLatin1Char('\n');
    return text;
}

void TFrmExchangeLog::SaveButtonClick() {
    // Refreshes first so that the file and the count in the status take in the newest entries.
    Refresh();
    const QString path = SaveAs(this, kSaveCaption, QStringLiteral("Журнал обмена.txt"),
                                QStringLiteral("Текстовые файлы (*.txt *.log);;Все файлы (*)"), QStringLiteral("txt"),
                                QStringLiteral("Не удалось сохранить журнал обмена: "), [this] { return ShownText().toStdString(); });
    if (!path.isEmpty()) ui_->StatusLabel->setText(QStringLiteral("Сохранено строк: %1 в %2").arg(proxy_->rowCount()).arg(path));
}

void TFrmExchangeLog::SaveSessionButtonClick() {
    Refresh();
    // SaveAs calls the callback before it returns, so count holds the number of entries written by
    // the time the status is set.
    std::size_t count = 0;
    const QString path = SaveAs(this, kSaveSessionCaption, QStringLiteral("Сеанс обмена.jsonl"),
                                QStringLiteral("Сеансы обмена (*.jsonl);;Все файлы (*)"), QStringLiteral("jsonl"),
                                QStringLiteral("Не удалось сохранить сеанс обмена: "), [this, &count] {
                                    common::SessionHeader header;
                                    if (sessionHeader_) header = sessionHeader_();
                                    if (header.program.empty()) header.program = QCoreApplication::applicationName().toStdString();
                                    // The session takes every entry the log holds, not only those
                                    // the filter shows.
                                    const std::vector<common::TraceEntry> entries = log_.Snapshot();
                                    count = entries.size();
                                    return common::SessionText(header, entries);
                                });
    if (!path.isEmpty()) ui_->StatusLabel->setText(QStringLiteral("Сеанс сохранен, записей: %1, в %2").arg(count).arg(path));
}

TFrmExchangeLog* InstallExchangeLog(QWidget* owner, std::function<common::SessionHeader()> header) {
    // An existing window that is a direct child of owner is reused, so repeated calls keep one
    // window; only its header callback is replaced.
    auto* w = owner->findChild<TFrmExchangeLog*>(QString(), Qt::FindDirectChildrenOnly);
    if (w == nullptr) w = new TFrmExchangeLog(owner);
    w->SetSessionHeader(std::move(header));
    return w;
}

TFrmExchangeLog* ShowExchangeLog(QWidget* owner) {
    auto* w = owner->findChild<TFrmExchangeLog*>(QString(), Qt::FindDirectChildrenOnly);
    if (w == nullptr) w = new TFrmExchangeLog(owner);
    // raise and activateWindow bring a window that is already open to the front.
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace common::ui
