/*
 * Saves and loads the two pages' values as an INI profile and writes a profile into a meter. The
 * file's keys come from a static row table that is expanded once into ProfileKeys, each key tied
 * to a control by name. Storing, loading and checking all walk that one list, so its order is the
 * order in which keys are written. StoreProfile checks every number before it writes anything. It
 * leaves out the controls of records that could not be read and notes those records as marked
 * comments. LoadProfile reads each key back, reports missing or bad values as findings and gives
 * such controls their fallback. WriteProfileIntoMeter reads the identification area, loads the
 * profile over it and then writes all areas.
 */
#include "Profile.h"

#include <stdexcept>

#include "common/core/AtomicFile.h"
#include "console/core/MoneyMode.h"

namespace console::core {

namespace {

// Keys of the file in their order. {a} and {b} run as nested loops over the
// row's counts, {j} over the key's own, from first; each key of a row is
// written for every (a, b) in turn.
struct KeyPattern {
    // A control name with optional {a}, {b} and {j} placeholders, filled in by Fill.
    const char* pattern;
    // {j} runs from first to first + count - 1; for example, first 2 and count 4 give
    // contactorUPRbit2ComboBox to contactorUPRbit5ComboBox.
    int first = 0, count = 1;
    // Becomes the key's fallback, the text that a missing or unusable entry gets on loading.
    const char* fallback = nullptr;  // nullptr: the default of the control's kind
};

// Keys that share one {a}, {b} loop; countA and countB bound it, and stay 1 for keys without those
// parts.
struct Row {
    std::vector<KeyPattern> keys;
    int countA = 1, countB = 1;
};

// Built on the first call and kept. For example, the zone row with countA 2 and countB 6 gives
// timezone00HHMMbegEdit, timezone00HHMMendEdit and timezone00NumTarif0ComboBox to
// timezone00NumTarif3ComboBox, then the same for timezone01, up to timezone15.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {{{"paramFLAGSbit0ComboBox"}, {"paramFLAGSbit1ComboBox"}}},
        {{{"paramSWTIME0MDHEdit"}, {"paramSWTIME0MDH1Edit"}, {"paramSWTIME0sdvigEdit"}}},
        {{{"paramSWTIME1MDHEdit"}, {"paramSWTIME1MDH1Edit"}, {"paramSWTIME1sdvigEdit"}}},
        {{{"paramFLAGSbit2ComboBox"}, {"paramFLAGSbit3ComboBox"}, {"paramFLAGSbit45ComboBox"}}},
        {{{"dopparSecCORREdit"}, {"r_periodDAYEdit"}}},
        {{{"param2MAXSUMMEdit"}, {"param2AlarmValueEdit"}, {"param2OffValueEdit"}, {"param2MaxPowerEdit"}}},
        {{{"contactorUPRbit7ComboBox"}, {"contactorUPRbit0ComboBox"}}},
        {{{"contactorDAYbegEdit"}, {"contactorDAYendEdit"}}},
        {{{"contactorUPRbit1ComboBox"}}},
        {{{"contactorHHMMbegEdit"}, {"contactorHHMMendEdit"}}},
        {{{"contactorUPRbit{j}ComboBox", 2, 4}}},
        {{{"dopchDopChEnbit{j}ComboBox", 0, 4}}},
        {{{"dopchNUMTAR{j}bit0_3ComboBox", 0, 4}, {"dopchNUMTAR{j}bit7ComboBox", 0, 4}}},
        {{{"dopchNUMTAR1{j}bit0_3ComboBox", 0, 4}, {"dopchNUMTAR1{j}bit7ComboBox", 0, 4}}},
        {{{"pwmaxvalue{j}Edit", 0, 4}, {"pwtmaxsec{j}Edit", 0, 4}}},
        {{{"listhappydayMD{j}Edit", 0, 20}}},
        {{{"sezondayMDYEAREdit"}}},
        {{{"limitvalue{a}{b}Edit"}}, 2, 2},
        {{{"timezone{a}{b}HHMMbegEdit"}, {"timezone{a}{b}HHMMendEdit"}, {"timezone{a}{b}NumTarif{j}ComboBox", 0, 4}}, 2, 6},
        {{{"tarif{b}value{a}{j}Edit", 0, 3}}, 2, 4},
        {{{"pictarifTarifComboBox"}}},
        {{{"ktransvalueEdit", 0, 1, "1"}}},
    };
    return rows;
}

// Replaces every occurrence of each placeholder with its decimal number, without padding; each
// placeholder is three characters long, hence the length 3 in the replace.
std::string Fill(std::string pattern, int a, int b, int j) {
    const std::pair<const char*, int> parts[] = {{"{a}", a}, {"{b}", b}, {"{j}", j}};
    for (const auto& [key, value] : parts)
        for (auto at = pattern.find(key); at != std::string::npos; at = pattern.find(key))
            pattern.replace(at, 3, std::to_string(value));
    return pattern;
}

// The text a key gets when its pattern names no fallback: "0" for numbers and item indices,
// midnight for a time, and empty for the others.
std::string KindDefault(ControlKind kind) {
    switch (kind) {
        case ControlKind::Number:
        case ControlKind::Spin:
        case ControlKind::Choice: return "0";
        case ControlKind::Time: return "00:00";
        default: return "";  // texts; a Date's empty default stands for today
    }
}

// k.control was checked when ProfileKeys was built, so it always indexes Controls().
const Control& ControlOf(const ProfileKey& k) { return Controls()[static_cast<std::size_t>(k.control)]; }

// The "HH:mm" of a control as the file's time, and back.
std::string FileTime(const std::string& hourMinute) {
    // "H:m" accepts hours and minutes of one or two digits; a text that does not parse is written
    // as the time of midnight.
    const auto t = common::FormatSettings::Russian().Parse(hourMinute, "H:m");
    return common::FormatSettings::Russian().Format(t ? *t : *common::DateTime::make(2000, 1, 1), kProfileTimeFormat);
}

// A time or date of the file: in the fixed format, or in the system's.
std::optional<common::DateTime> ReadEither(const std::string& text, const char* fixed, const std::string& pattern,
                                           const common::FormatSettings& system) {
    // The fixed Russian format is tried first, so a file reads the same under any locale; the
    // system's pattern also accepts a file written in that format.
    if (auto t = common::FormatSettings::Russian().Parse(text, fixed)) return t;
    return system.Parse(text, pattern);
}

}  // namespace

const std::vector<ProfileKey>& ProfileKeys() {
    // A pattern whose name has no control throws logic_error, so a mismatch between these rows and
    // the areas' tables shows on first use instead of a key being dropped.
    static const std::vector<ProfileKey> keys = [] {
        std::vector<ProfileKey> out;
        for (const Row& row : Rows())
            for (int a = 0; a < row.countA; ++a)
                for (int b = 0; b < row.countB; ++b)
                    for (const KeyPattern& k : row.keys)
                        for (int j = k.first; j < k.first + k.count; ++j) {
                            std::string name = Fill(k.pattern, a, b, j);
                            const int control = ControlIndex(name);
                            if (control < 0) throw std::logic_error("profile key without a control: " + name);
                            const Control& c = Controls()[static_cast<std::size_t>(control)];
                            // A fallback given in the pattern (here only the ratio's "1") takes
                            // the place of the kind's default.
                            out.push_back({std::move(name), control, k.fallback ? k.fallback : KindDefault(c.kind)});
                        }
        return out;
    }();
    return keys;
}

// Pairs each unread (area, index) with the message at the same position; records beyond the end of
// messages get an empty message.
std::vector<UnreadRecord> UnreadRecords(const std::vector<std::pair<std::uint8_t, int>>& records,
                                        const std::vector<std::string>& messages) {
    std::vector<UnreadRecord> out;
    for (std::size_t i = 0; i < records.size(); ++i)
        out.push_back({records[i].first, records[i].second, i < messages.size() ? messages[i] : std::string()});
    return out;
}

bool StoreProfile(const AreaValues& v, common::IniFile& ini, std::vector<ValueProblem>& problems,
                  const std::vector<UnreadRecord>& unread) {
    problems.clear();
    // Marks each control of a record that was not read, so its key is neither checked nor written
    // but erased.
    std::vector<bool> left(Controls().size(), false);
    for (const UnreadRecord& r : unread)
        for (const int control : RecordControls(r.area, r.index)) left[static_cast<std::size_t>(control)] = true;
    // The first pass only validates: nothing in ini changes until every number to be written
    // parses, so a bad value leaves ini as it was.
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        long long n = 0;
        if (!left[static_cast<std::size_t>(k.control)] && (c.kind == ControlKind::Number || c.kind == ControlKind::Spin) &&
            !common::ParseDecimal(v.Text(k.control), n))
            problems.push_back({c.name, c.caption, "не число: «" + v.Text(k.control) + "»"});
    }
    if (!problems.empty()) return false;
    // Unread-record comments of an earlier store are removed before this one adds its own, so they
    // do not pile up.
    ini.EraseComments(kProfileSection, kUnreadMark);
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        if (left[static_cast<std::size_t>(k.control)]) {
            // Erased rather than kept, so a key from an earlier save is not read back as though
            // this meter had given it.
            ini.EraseKey(kProfileSection, k.name);
            continue;
        }
        switch (c.kind) {
            // A Choice is stored as its item index, -1 for none; LoadProfile also maps a tariff
            // byte's fieldHi + 1 back to -1.
            case ControlKind::Choice: ini.WriteInteger(kProfileSection, k.name, v.Index(k.control)); break;
            case ControlKind::Number:
            case ControlKind::Spin: {
                long long n = 0;
                // Cannot fail here, because the first pass refused any text that does not parse.
                common::ParseDecimal(v.Text(k.control), n);
                ini.WriteInteger(kProfileSection, k.name, n);
                break;
            }
            // The time goes through FileTime, so the file holds kProfileTimeFormat rather than the
            // page's "HH:mm".
            case ControlKind::Time: ini.WriteString(kProfileSection, k.name, FileTime(v.Text(k.control))); break;
            default: ini.WriteString(kProfileSection, k.name, v.Text(k.control)); break;
        }
    }
    // The money mode is the meter's, not a control's: written only when known.
    if (v.RublesMode) ini.WriteInteger(kProfileSection, kRublesModeKey, *v.RublesMode ? 1 : 0);
    else ini.EraseKey(kProfileSection, kRublesModeKey);
    // Each unread record becomes a comment that starts with kUnreadMark; LoadProfile reports such
    // comments as Missing findings.
    for (const UnreadRecord& r : unread) ini.AddComment(kProfileSection, kUnreadMark + r.message);
    return true;
}

namespace {

using common::FileFinding;
using common::FindingKind;

// A finding about a key's value: the key, the text found there and why it was refused.
FileFinding ValueFinding(const std::string& key, const std::string& value, std::string reason) {
    return {FindingKind::Value, key, value, std::move(reason)};
}

// A number control's value from the file's text: as found within what the
// record's field holds; else the findings and what the page makes of it.
void LoadNumber(const ProfileKey& k, const Control& c, const std::optional<std::string>& text, AreaValues& v,
                common::FileFindings& findings) {
    long long fallback = 0, n = 0;
    // The fallback is the key's default text: "0" for numbers, unless its pattern names another
    // value.
    common::ParseDecimal(k.fallback, fallback);
    if (!text) {
        v.SetNumber(k.control, fallback);
    } else if (!common::ParseDecimal(*text, n)) {
        findings.push_back(ValueFinding(k.name, *text, common::NotANumber()));
        v.SetNumber(k.control, fallback);
    } else if (n < c.fieldLo || n > c.fieldHi) {
        // The finding names the range that the record's field can hold.
        findings.push_back(ValueFinding(k.name, *text, common::OutOfField(c.fieldLo, c.fieldHi)));
        // A spin edit takes any number into its limits; a line edit has none for it.
        v.SetNumber(k.control, c.kind == ControlKind::Spin ? n : fallback);
    } else {
        // Set directly rather than through SetNumber, so a value within the field but beyond a
        // spin edit's limits stays as read.
        v.Text(k.control) = std::to_string(n);
    }
}

}  // namespace

common::FileFindings LoadProfile(const common::IniFile& ini, AreaValues& v, const common::FormatSettings& system,
                                 const common::DateTime& today) {
    common::FileFindings findings;
    // A file without the section is no profile: one finding is returned and nothing is loaded, so
    // the values keep what they held.
    if (!ini.SectionExists(kProfileSection)) {
        findings.push_back({FindingKind::NotOfThisKind, "", std::nullopt,
                            std::string("не профиль счетчика: нет раздела [") + kProfileSection + "]"});
        return findings;
    }
    // Comments starting with kUnreadMark are the ones StoreProfile wrote for unread records; each
    // comes back as a Missing finding with its message.
    for (const std::string& comment : ini.Comments(kProfileSection))
        if (comment.rfind(kUnreadMark, 0) == 0)
            findings.push_back({FindingKind::Missing, "", std::nullopt, comment});
    const common::FormatSettings& ru = common::FormatSettings::Russian();
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        const std::optional<std::string> text = ini.Value(kProfileSection, k.name);
        // A missing key is reported and still goes on to its kind's branch, which gives the
        // control its fallback.
        if (!text) findings.push_back({FindingKind::Missing, k.name, std::nullopt, common::MissingKey()});
        switch (c.kind) {
            case ControlKind::Choice: {
                long long item = 0;
                // Starts from the fallback, so a missing key, or a text that is not a number, ends
                // with that index.
                common::ParseDecimal(k.fallback, item);
                // A tariff byte holds codes beyond the items, and 255 (as -1) for none.
                const long long last = c.fieldHi;
                if (text && !common::ParseDecimal(*text, item)) {
                    findings.push_back(ValueFinding(k.name, *text, common::NotANumber()));
                } else if (c.fieldLo < 0 && item == last + 1) {
                    item = -1;
                } else if (text && (item < -1 || item > last)) {
                    findings.push_back(ValueFinding(k.name, *text, "нет пункта с таким номером (0.." +
                                                                       std::to_string(last) + ")"));
                }
                // Anything outside -1..fieldHi ends as no selection, -1.
                v.Index(k.control) = item >= -1 && item <= last ? static_cast<int>(item) : -1;
                break;
            }
            case ControlKind::Number:
            case ControlKind::Spin: LoadNumber(k, c, text, v, findings); break;
            case ControlKind::Time: {
                // The file's fixed time format is tried first, then the system's long time format;
                // a missing or unreadable time takes the key's fallback "00:00".
                const auto t = text ? ReadEither(*text, kProfileTimeFormat, system.LongTimeFormat, system) : std::nullopt;
                if (text && !t) findings.push_back(ValueFinding(k.name, *text, "не время (ч:мм:сс)"));
                v.Text(k.control) = t ? ru.Format(*t, "HH:mm") : k.fallback;
                break;
            }
            case ControlKind::Date: {
                const auto d = text ? ReadEither(*text, kProfileDateFormat, system.ShortDateFormat, system) : std::nullopt;
                if (text && !d) findings.push_back(ValueFinding(k.name, *text, "не дата (дд.мм.гггг)"));
                // A missing or unreadable date becomes today, the date given by the caller.
                v.Text(k.control) = ru.Format(d ? *d : today, "dd.MM.yyyy");
                break;
            }
            case ControlKind::DayMonth:
                // Taken as it stands; a day of some year (29.02 too) or empty.
                if (text && !text->empty() && !ParseDayMonth(*text, 2000))
                    findings.push_back(ValueFinding(k.name, *text, "не день и месяц (дд.мм)"));
                v.Text(k.control) = text ? *text : k.fallback;
                break;
            case ControlKind::Decimal: {
                // Empty is no ratio (a meter of version 54 has none); a write
                // into a meter that has one names it.
                std::string reason;
                if (text && !text->empty() && !ReadDecimal6(*text, system, reason))
                    findings.push_back(ValueFinding(k.name, *text, reason));
                v.Text(k.control) = text ? *text : k.fallback;
                break;
            }
            default: v.Text(k.control) = text ? *text : k.fallback; break;
        }
    }
    // Not there in a profile of a window that read no meter.
    v.RublesMode.reset();
    if (const auto mode = ini.Value(kProfileSection, kRublesModeKey)) {
        long long rubles = 0;
        // Only 0 or 1 is taken; any other text is a finding and leaves the mode unknown.
        if (common::ParseDecimal(*mode, rubles, 0, 1)) v.RublesMode = rubles == 1;
        else findings.push_back(ValueFinding(kRublesModeKey, *mode, "ожидается 1 (рубли) или 0 (копейки)"));
    }
    return findings;
}

common::FileFindings LoadProfileText(std::string_view bytes, AreaValues& v, const common::FormatSettings& system,
                                     const common::DateTime& today) {
    common::FileFindings findings;
    common::IniFile ini;
    // Text that does not parse as INI stops here with the parser's findings; otherwise
    // LoadProfile's findings are added after the parser's.
    if (!common::ParseIniText(bytes, ini, findings)) return findings;
    common::FileFindings loaded = LoadProfile(ini, v, system, today);
    findings.insert(findings.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    return findings;
}

bool SaveProfileFile(const std::string& path, const AreaValues& v, std::string& error,
                     std::vector<ValueProblem>& problems, const std::vector<UnreadRecord>& unread) {
    // The existing file is loaded and then saved whole, so whatever StoreProfile does not touch
    // stays in it.
    common::IniFile ini(path);
    if (!ini.Load()) {
        error = ini.ErrorText;
        return false;
    }
    // On a value problem, error stays untouched and the file is not saved; the caller reads
    // problems instead.
    if (!StoreProfile(v, ini, problems, unread)) return false;
    if (!ini.Save()) {
        error = ini.ErrorText;
        return false;
    }
    return true;
}

bool LoadProfileFile(const std::string& path, AreaValues& v, const common::FormatSettings& system,
                     common::FileFindings& findings, std::string& error) {
    findings.clear();
    std::string bytes;
    if (!common::ReadWholeFile(path, bytes, error)) return false;
    // Findings do not make this fail: true means only that the file was read.
    findings = LoadProfileText(bytes, v, system);
    return true;
}

bool WriteProfileIntoMeter(OperationContext& ctx, const common::IniFile& profile, const ProfileWrite& how,
                           AreaSequenceReport& written, std::string& error) {
    error.clear();
    AreaValues values;
    AreaSequenceReport read;
    // The identification record is read first, so the values carry what the meter already keeps
    // there, such as its kept byte; the profile is then loaded over it.
    ReadAreaRecords(ctx, Area::Identification, values, read);
    if (!read.failed.empty()) {
        // Written without it, the meter would get another identifier.
        error = read.failed.front() + ": запись не выполнялась";
        return false;
    }
    // Loaded over what was read; its findings are dropped, and missing keys take their fallbacks.
    LoadProfile(profile, values, ctx.Formats);
    // Only a profile that names its money mode is compared; how.moneyModeOk lets a mismatch
    // through.
    if (values.RublesMode && *values.RublesMode != ctx.Link.RublesMode && !how.moneyModeOk) {
        error = MoneyModeMismatch(*values.RublesMode, ctx.Link.RublesMode) +
                " (запись не выполнялась; --money-mode-ok — записать все равно)";
        return false;
    }
    // The password control gets how.newPassword, because security controls never enter a profile.
    values.Text(ControlIndex("passwordEdit")) = std::to_string(how.newPassword);
    std::vector<ValueProblem> problems;
    // ok is false when the write-all did not complete; problems mean that some control's content
    // could not be encoded.
    const bool ok = WriteAllAreas(ctx, values, how.password, written, problems);
    if (!problems.empty()) {
        error = ProblemsText("не записано", problems);
        return false;
    }
    // Success needs both a completed write and no failed record in the report.
    return ok && written.failed.empty();
}

}  // namespace console::core
