#pragma once
// The meter profile (".mprof"): a saved copy of the two parameter pages
// without the group "Параметры безопасности" (identifier, initialisation
// moment, write password), as an INI file with the section "Profile" whose
// keys are the controls' names, in a fixed order.
//
// Kinds: a combo box is its item index, an edit or spin edit of a number its
// number, a time "H:mm:ss", a date "dd.MM.yyyy", the other texts as they are.
//
// Loading checks the file as it takes it and returns its findings
// (common/core/FileFindings.h): the window loads what it can and shows them,
// ostrilon-cli refuses a file with any. Where a finding stands the window
// takes what the page has always made of such a file: a missing key, a
// number that is not one, a time or date that cannot be read take the key's
// default (the date: today); an item index the combo box has no item for
// leaves it without a selection (-1 is no selection, no finding; a tariff
// choice also keeps every code its byte holds, 255 being none); a number
// beyond what the record's field holds is as missing (a spin edit takes it
// into its limits). A number the field holds is taken as it is, also beyond
// a spin edit's limits. Times and dates are read in the fixed formats or in
// the system's own (a profile may come from another machine).
//
// A read-all that could not read every record may still keep what it read
// (ostrilon-cli read-all --partial): the records not read are left out of
// the file and marked by a comment line each, "; не прочитано из счетчика:
// <message>"; loading such a file finds each mark and the keys it lacks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/DateTime.h"
#include "common/core/FileFindings.h"
#include "common/core/FormatSettings.h"
#include "common/core/IniFile.h"
#include "console/core/AreaSequences.h"
#include "console/core/Areas.h"
#include "console/core/Operation.h"

namespace console::core {

inline constexpr char kProfileSection[] = "Profile";
inline constexpr char kProfileTimeFormat[] = "H:mm:ss";
inline constexpr char kProfileDateFormat[] = "dd.MM.yyyy";
// The money mode of the meter the values were read from: 1 rubles, 0
// kopecks; left out when not known. Its prices and amounts are in that unit.
// Readers that do not know the key pass it by (they read the controls' keys only).
inline constexpr char kRublesModeKey[] = "RublesMode";

// One key of the profile.
struct ProfileKey {
    std::string name;     // the control's name
    int control;          // its index in Controls()
    std::string fallback;  // default on loading (a Date's empty text: today)
};

// Every key, in the order they are written.
const std::vector<ProfileKey>& ProfileKeys();

// A record a read-all could not read, with its message on the step line.
struct UnreadRecord {
    std::uint8_t area;
    int index;
    std::string message;
};
// The records of a read-all's report that failed.
std::vector<UnreadRecord> UnreadRecords(const std::vector<std::pair<std::uint8_t, int>>& records,
                                        const std::vector<std::string>& messages);
inline constexpr char kUnreadMark[] = "не прочитано из счетчика: ";

// Writes every key into the section (the other entries of ini stay), the
// keys of unread records left out and marked (marks of an earlier save are
// removed). false with the problems, and nothing written, when a number
// control holds what is no number.
bool StoreProfile(const AreaValues& v, common::IniFile& ini, std::vector<ValueProblem>& problems,
                  const std::vector<UnreadRecord>& unread = {});
// Reads every key into the values; today is the default of the date. A file
// without the section "Profile" changes nothing.
common::FileFindings LoadProfile(const common::IniFile& ini, AreaValues& v, const common::FormatSettings& system,
                                 const common::DateTime& today = common::DateTime::now());
// The bytes of a file: not text (nothing changes), or UTF-8 (read as such
// and said once), then as above.
common::FileFindings LoadProfileText(std::string_view bytes, AreaValues& v, const common::FormatSettings& system,
                                     const common::DateTime& today = common::DateTime::now());

// The file as a whole: the existing file's other entries are kept, and it is
// replaced in one step. false with error (a file that exists but cannot be
// read is not replaced) or with problems.
bool SaveProfileFile(const std::string& path, const AreaValues& v, std::string& error,
                     std::vector<ValueProblem>& problems, const std::vector<UnreadRecord>& unread = {});
// false with error when the file cannot be read (a missing one neither): the
// values are then untouched.
bool LoadProfileFile(const std::string& path, AreaValues& v, const common::FormatSettings& system,
                     common::FileFindings& findings, std::string& error);

// How a profile goes into a meter.
struct ProfileWrite {
    std::uint16_t password = 0;     // the meter's write password now
    std::uint16_t newPassword = 0;  // the one every password entry gets
    // Written also when the profile was read from a meter in the other money mode.
    bool moneyModeOk = false;
};

// A profile into a meter, as a window does it with "Прочитать параметры",
// "Загрузить профиль" and "Записать параметры" in turn (ostrilon-cli
// write-all): the identification area is read first (of the security group,
// which a profile never holds, the meter keeps its identifier and byte 8),
// then the profile's values are written with every area of the meter's
// version. false with error, and nothing written, when the identification area
// could not be read, when the profile was read from a meter in the other
// money mode (unless how.moneyModeOk) or when a value cannot go into this
// meter's records; false with error empty and the failed records in
// written otherwise. The profile is one LoadProfile found nothing in.
bool WriteProfileIntoMeter(OperationContext& ctx, const common::IniFile& profile, const ProfileWrite& how,
                           AreaSequenceReport& written, std::string& error);

}  // namespace console::core
