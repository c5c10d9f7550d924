#pragma once
// Where a program finds its data files and puts what it writes.
//
// Data files (templates) are looked for beside the executable first, so that
// an unpacked or freshly built program uses its own copies, then in the
// installed data folder share/<program>/ next to the bin/ folder the
// executable was started from, then in the data folder of the configured
// install prefix. Outputs go into a folder beside the executable when that
// folder is writable, otherwise under $XDG_DATA_HOME/<program>/ (usually
// ~/.local/share/<program>/), the way settings go under $XDG_CONFIG_HOME.

#include <string>

namespace common {

// The absolute path of the running executable ("" when it cannot be found).
std::string ExecutablePath();

// The first existing file among the candidates for `relative` (a path below
// the data folder, e.g. "template.html"); when none exists, the path beside
// the executable, so that an error message names where the file belongs.
// `program` names the data folder (e.g. "Quorvane_v3_4").
std::string DataFilePath(const std::string& relative, const std::string& program,
                         const std::string& executable = ExecutablePath());

// The folder `name` for outputs, created when missing: beside the executable
// when its folder is writable, otherwise $XDG_DATA_HOME/<program>/<name>.
// Returns "" when neither can be created.
std::string OutputFolder(const std::string& name, const std::string& program,
                         const std::string& executable = ExecutablePath());

// True when the current user may create files in `folder`.
bool IsWritableFolder(const std::string& folder);

}  // namespace common
