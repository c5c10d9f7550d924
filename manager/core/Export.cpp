/*
 * Turns a statistics table into the semicolon-separated export. TableCsvText builds the UTF-8 text
 * row by row, TableCsvFile converts it to Windows-1251, and SaveTableCsv hands those bytes to the
 * atomic file writer.
 */
#include "Export.h"

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"

namespace manager::core {

std::string TableCsvText(const StatisticsTable& table) {
    std::string out;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            // Cell takes the column first and the row second.
            out += table.Cell(c, r);
            out += ';';
        }
        out += "\r\n";
    }
    return out;
}

std::string TableCsvFile(const StatisticsTable& table) { return common::Utf8ToCp1251(TableCsvText(table)); }

bool SaveTableCsv(const StatisticsTable& table, const std::string& path, std::string& errorText) {
    return common::WriteFileAtomically(path, TableCsvFile(table), errorText);
}

}  // namespace manager::core
