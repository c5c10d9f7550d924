#pragma once
// "Журнал обмена": the window both programs open beside their main window to
// see what goes over the meter's line while operations run. It shows the
// entries of an ExchangeLog (common/core/ExchangeLog.h) as a table (time,
// gap to the previous entry, direction, bytes, decoding); rejected frames
// and time-outs stand out, a long decoding reads whole in its tooltip.
// Pause, clear, a text filter, copy of the selected rows, "Сохранить..." as
// a UTF-8 text file and "Сохранить сеанс..." as a session file
// (common/core/SessionFile.h) for the emulators to replay.
//
// The window's store listens from the program's start (InstallExchangeLog,
// called as the main window is built) to its end, bounded as the store is,
// so opening the window shows what happened before; while the window is
// hidden nothing but the store's bounded append runs.

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/core/ExchangeLog.h"
#include "common/core/SessionFile.h"

class QSortFilterProxyModel;
class QTimer;

namespace Ui {
class TFrmExchangeLog;
}

namespace common::ui {

// The store's entries as table rows; Refresh takes in what came since.
class ExchangeLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, GapColumn, DirectionColumn, BytesColumn, TextColumn, ColumnCount };
    explicit ExchangeLogModel(const common::ExchangeLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Drops the rows the store let go, appends the new ones.
    void Refresh();
    // The row as one line of text (common::EntryLine).
    QString Line(int row) const;
    // The direction of a row.
    common::TraceDirection Direction(int row) const;

private:
    // The entry of a row and the time of the one before it (cached: a row's
    // cells are asked for one after another).
    bool Fetch(int row) const;

    const common::ExchangeLog& log_;
    std::uint64_t first_ = 0, end_ = 0;  // sequences shown: [first_, end_)
    mutable std::uint64_t cachedSeq_ = ~0ull;
    mutable common::TraceEntry cached_;
    mutable common::Clock::time_point cachedPrevious_{};
};

class TFrmExchangeLog : public QWidget {
    Q_OBJECT
public:
    explicit TFrmExchangeLog(QWidget* parent = nullptr);
    ~TFrmExchangeLog() override;

    common::ExchangeLog& Log() { return log_; }
    ExchangeLogModel& Model() { return *model_; }
    // The rows as shown (filter applied), as the table view sees them.
    QSortFilterProxyModel& Shown() { return *proxy_; }
    // Takes in the entries that came since the last look (a timer does it while open).
    void Refresh();

    void PauseButtonClick(bool paused);
    void ClearButtonClick();
    void CopyButtonClick();
    void SaveButtonClick();
    void SaveSessionButtonClick();
    // What the header of a saved session says (program, link, meter); asked
    // at the moment of saving.
    void SetSessionHeader(std::function<common::SessionHeader()> header) { sessionHeader_ = std::move(header); }
    // The lines of the rows shown (filter applied), each with its line end.
    QString ShownText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Listen(bool on);
    void UpdateStatus();

    std::unique_ptr<Ui::TFrmExchangeLog> ui_;
    common::ExchangeLog log_;
    ExchangeLogModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTimer* timer_ = nullptr;
    bool placed_ = false;
    std::function<common::SessionHeader()> sessionHeader_;
};

// Makes the log window of owner (hidden, a window of its own that stays
// beside owner) so that its store listens from now on; header: what a saved
// session's header says. Called once, as owner is built.
TFrmExchangeLog* InstallExchangeLog(QWidget* owner, std::function<common::SessionHeader()> header);

// Opens the log window of owner (made now when it was not installed) and
// brings it to the front.
TFrmExchangeLog* ShowExchangeLog(QWidget* owner);

}  // namespace common::ui
