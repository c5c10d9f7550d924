/*
 * Stores the statistics grid as column widths plus a vector of rows, each holding its cells and
 * the moment column 0 shows. Every change is reported to the registered listeners. rows_ may hold
 * more rows than rowCount_: SetCell fills rows ahead of the count without reporting them, and
 * SetRowCount reveals them later. Only changes inside the count are reported as row changes.
 */
#include "StatisticsTable.h"

#include <algorithm>

namespace manager::core {

namespace {
// Cell returns this by reference for positions outside the table, so it must outlive every caller.
const std::string kEmpty;
// The width of a grid column nobody set.
constexpr int kDefaultWidth = 64;
}  // namespace

// Two columns of the default width and eight rows of two empty cells, the form's shape before any
// view.
StatisticsTable::StatisticsTable() : widths_(2, kDefaultWidth), rows_(8, Row{{"", ""}, {}}), rowCount_(8) {}

void StatisticsTable::Reset(std::span<const Column> columns) {
    widths_.clear();
    for (const Column& c : columns) widths_.push_back(c.width);
    // Row 1 stays as the first, empty data row; row 0 then receives the headers.
    rows_.assign(2, Row{std::vector<std::string>(widths_.size()), {}});
    for (std::size_t c = 0; c < columns.size(); ++c) rows_[0].cells[c] = columns[c].header;
    rowCount_ = 2;
    for (Listener* l : listeners_) l->TableReset();
}

int StatisticsTable::ColWidth(int col) const {
    return col >= 0 && col < ColCount() ? widths_[static_cast<std::size_t>(col)] : 0;
}

const std::string& StatisticsTable::Cell(int col, int row) const {
    // Rows stored beyond RowCount() still return their text.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || col < 0 || col >= ColCount()) return kEmpty;
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

const common::DateTime& StatisticsTable::Moment(int row) const {
    static const common::DateTime kNone;
    if (row < 0 || row >= static_cast<int>(rows_.size())) return kNone;
    return rows_[static_cast<std::size_t>(row)].moment;
}

StatisticsTable::Row& StatisticsTable::RowAt(int row) {
    const auto n = static_cast<std::size_t>(row) + 1;
    // Grows storage up to and including row, giving each new row one cell per column, and keeps
    // any rows already stored beyond it.
    if (rows_.size() < n) rows_.resize(n, Row{std::vector<std::string>(widths_.size()), {}});
    return rows_[static_cast<std::size_t>(row)];
}

void StatisticsTable::SetCell(int col, int row, std::string text, const common::DateTime& moment) {
    if (row < 0 || col < 0 || col >= ColCount()) return;
    Row& r = RowAt(row);
    r.cells[static_cast<std::size_t>(col)] = std::move(text);
    // Only column 0 sets the moment, so writing any other column keeps the row's sort key.
    if (col == 0) r.moment = moment;
    // Rows not yet counted raise no event here; they appear through RowCountChanged when the count
    // reaches them.
    if (row < rowCount_)
        for (Listener* l : listeners_) l->RowsChanged(row, row);
}

void StatisticsTable::SetRowCount(int rows) {
    // The clamp to 1 keeps the header row.
    rows = std::max(rows, 1);
    if (rows == rowCount_) return;
    // Shrinking drops the stored rows past the new count. Growing makes storage reach the count
    // without losing rows written ahead.
    if (rows < static_cast<int>(rows_.size()) && rows < rowCount_) rows_.resize(static_cast<std::size_t>(rows));
    else RowAt(rows - 1);
    rowCount_ = rows;
    for (Listener* l : listeners_) l->RowCountChanged();
}

void StatisticsTable::SortRowsByDate(const common::DateTime& now) {
    // Fewer than 3 rows means at most one data row, so there is nothing to order.
    if (rowCount_ < 3) return;
    const common::DateTime tomorrow = now.dateOnly().addDays(1);
    // With now at 14:00 of some day, a row without a moment sorts after every moment before the
    // next midnight, and ties with one at exactly that midnight, keeping its place among equals.
    const auto key = [&](const Row& r) { return r.moment.isEmpty() ? tomorrow : r.moment; };
    // Row 0 and any rows beyond the count stay in place.
    std::stable_sort(rows_.begin() + 1, rows_.begin() + rowCount_,
                     [&](const Row& a, const Row& b) { return key(a) < key(b); });
    for (Listener* l : listeners_) l->RowsChanged(1, rowCount_ - 1);
}

void StatisticsTable::AddListener(Listener* listener) {
    // Each listener is added only once. Pointers are not owned, so a listener must be removed
    // before it is destroyed.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void StatisticsTable::RemoveListener(Listener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace manager::core
