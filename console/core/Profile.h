#pragma once
// The meter profile (".mprof"): a saved copy of the two parameter pages
// without the group "Параметры безопасности" (identifier, initialisation
// moment, write password), as an INI file with the section "Profile" whose
// keys are the controls' names, in a fixed order.
//
// Kinds: a combo box is its item index, an edit or spin edit of a number its
// number, a time "H:mm:ss", a date "dd.MM.yyyy", the other texts as they are.
// Times and dates are read in those formats or in the system's own (a
// profile may come from another machine); what cannot be read takes the
// key's default, as does a missing key or a missing file. An item index the
// combo box has no item for leaves it without a selection.

#include <string>
#include <vector>

#include "common/core/DateTime.h"
#include "common/core/FormatSettings.h"
#include "common/core/IniFile.h"
#include "console/core/Areas.h"

namespace console::core {

inline constexpr char kProfileSection[] = "Profile";
inline constexpr char kProfileTimeFormat[] = "H:mm:ss";
inline constexpr char kProfileDateFormat[] = "dd.MM.yyyy";

// One key of the profile.
struct ProfileKey {
    std::string name;     // the control's name
    int control;          // its index in Controls()
    std::string fallback;  // default on loading (a Date's empty text: today)
};

// Every key, in the order they are written.
const std::vector<ProfileKey>& ProfileKeys();

// Writes every key into the section (the other entries of ini stay). false
// with the problems, and nothing written, when a number control holds what
// is no number.
bool StoreProfile(const AreaValues& v, common::IniFile& ini, std::vector<ValueProblem>& problems);
// Reads every key into the values; today is the default of the date.
void LoadProfile(const common::IniFile& ini, AreaValues& v, const common::FormatSettings& system,
                 const common::DateTime& today = common::DateTime::now());

// The file as a whole: the existing file's other entries are kept, and it is
// replaced in one step. false with error (a file that exists but cannot be
// read is not replaced) or with problems.
bool SaveProfileFile(const std::string& path, const AreaValues& v, std::string& error,
                     std::vector<ValueProblem>& problems);
// false with error when the file exists but cannot be read (the values are
// then untouched); a missing file gives every default.
bool LoadProfileFile(const std::string& path, AreaValues& v, const common::FormatSettings& system,
                     std::string& error);

}  // namespace console::core
