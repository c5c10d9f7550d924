/*
 * Looks up record rows by name and builds their help lines; Records() fills the one shared table
 * from the parameter and service records on its first call.
 */
#include "Records.h"

#include "Cli.h"

namespace qcli {

const RecordRow* RecordTable::Find(const std::string& name) const {
    for (const auto& r : rows_)
        if (r.name == name) return &r;
    return nullptr;
}

std::string RecordTable::Help() const {
    std::string out =
        "\nRecords of get and set (names and values are the window's controls: numbers,\n"
        "item texts of combo boxes, 0 or 1 per check-list row as LISTNAME<row>):\n";
    for (const auto& r : rows_) {
        std::string selects;
        // Selectors {a, b} give "; get selects by a, b"; none give nothing.
        for (const auto& n : r.selectors) selects += (selects.empty() ? "; get selects by " : ", ") + n;
        out += HelpLine(r.name, r.help + (r.writable ? "" : " (read only)") + selects);
    }
    return out;
}

const RecordTable& Records() {
    static const RecordTable table = [] {
        RecordTable t;
        AddParameterRecords(t);
        AddServiceRecords(t);
        return t;
    }();
    return table;
}

}  // namespace qcli
