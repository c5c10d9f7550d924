#include "Profile.h"

#include <climits>
#include <stdexcept>

namespace console::core {

namespace {

// Keys of the file in their order. {a} and {b} run as nested loops over the
// row's counts, {j} over the key's own, from first; each key of a row is
// written for every (a, b) in turn.
struct KeyPattern {
    const char* pattern;
    int first = 0, count = 1;
    const char* fallback = nullptr;  // nullptr: the default of the control's kind
};

struct Row {
    std::vector<KeyPattern> keys;
    int countA = 1, countB = 1;
};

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

std::string Fill(std::string pattern, int a, int b, int j) {
    const std::pair<const char*, int> parts[] = {{"{a}", a}, {"{b}", b}, {"{j}", j}};
    for (const auto& [key, value] : parts)
        for (auto at = pattern.find(key); at != std::string::npos; at = pattern.find(key))
            pattern.replace(at, 3, std::to_string(value));
    return pattern;
}

std::string KindDefault(ControlKind kind) {
    switch (kind) {
        case ControlKind::Number:
        case ControlKind::Spin:
        case ControlKind::Choice: return "0";
        case ControlKind::Time: return "00:00";
        default: return "";  // texts; a Date's empty default stands for today
    }
}

const Control& ControlOf(const ProfileKey& k) { return Controls()[static_cast<std::size_t>(k.control)]; }

// The "HH:mm" of a control as the file's time, and back.
std::string FileTime(const std::string& hourMinute) {
    const auto t = common::FormatSettings::Russian().Parse(hourMinute, "H:m");
    return common::FormatSettings::Russian().Format(t ? *t : *common::DateTime::make(2000, 1, 1), kProfileTimeFormat);
}

// A time or date of the file: in the fixed format, or in the system's.
std::optional<common::DateTime> ReadEither(const std::string& text, const char* fixed, const std::string& pattern,
                                           const common::FormatSettings& system) {
    if (auto t = common::FormatSettings::Russian().Parse(text, fixed)) return t;
    return system.Parse(text, pattern);
}

}  // namespace

const std::vector<ProfileKey>& ProfileKeys() {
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
                            out.push_back({std::move(name), control, k.fallback ? k.fallback : KindDefault(c.kind)});
                        }
        return out;
    }();
    return keys;
}

bool StoreProfile(const AreaValues& v, common::IniFile& ini, std::vector<ValueProblem>& problems) {
    problems.clear();
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        long long n = 0;
        if ((c.kind == ControlKind::Number || c.kind == ControlKind::Spin) && !common::ParseDecimal(v.Text(k.control), n))
            problems.push_back({c.name, c.caption, "не число: «" + v.Text(k.control) + "»"});
    }
    if (!problems.empty()) return false;
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        switch (c.kind) {
            case ControlKind::Choice: ini.WriteInteger(kProfileSection, k.name, v.Index(k.control)); break;
            case ControlKind::Number:
            case ControlKind::Spin: {
                long long n = 0;
                common::ParseDecimal(v.Text(k.control), n);
                ini.WriteInteger(kProfileSection, k.name, n);
                break;
            }
            case ControlKind::Time: ini.WriteString(kProfileSection, k.name, FileTime(v.Text(k.control))); break;
            default: ini.WriteString(kProfileSection, k.name, v.Text(k.control)); break;
        }
    }
    return true;
}

void LoadProfile(const common::IniFile& ini, AreaValues& v, const common::FormatSettings& system,
                 const common::DateTime& today) {
    const common::FormatSettings& ru = common::FormatSettings::Russian();
    for (const ProfileKey& k : ProfileKeys()) {
        const Control& c = ControlOf(k);
        const std::optional<std::string> text = ini.Value(kProfileSection, k.name);
        switch (c.kind) {
            case ControlKind::Choice: {
                long long fallback = 0;
                common::ParseDecimal(k.fallback, fallback);
                const long long item = ini.ReadInteger(kProfileSection, k.name, fallback);
                v.Index(k.control) = item >= 0 && item < static_cast<long long>(c.items.size()) ? static_cast<int>(item) : -1;
                break;
            }
            case ControlKind::Number:
            case ControlKind::Spin: {
                long long fallback = 0;
                common::ParseDecimal(k.fallback, fallback);
                // A number the field cannot hold is no number for it; a spin edit
                // takes any number into its limits.
                const bool spin = c.kind == ControlKind::Spin;
                v.SetNumber(k.control, ini.ReadInteger(kProfileSection, k.name, fallback, spin ? LLONG_MIN : c.lo,
                                                       spin ? LLONG_MAX : c.hi));
                break;
            }
            case ControlKind::Time: {
                const auto t = text ? ReadEither(*text, kProfileTimeFormat, system.LongTimeFormat, system) : std::nullopt;
                v.Text(k.control) = t ? ru.Format(*t, "HH:mm") : k.fallback;
                break;
            }
            case ControlKind::Date: {
                const auto d = text ? ReadEither(*text, kProfileDateFormat, system.ShortDateFormat, system) : std::nullopt;
                const common::DateTime day = d ? *d : today;
                v.Text(k.control) = ru.Format(day, "dd.MM.yyyy");
                break;
            }
            default: v.Text(k.control) = text ? *text : k.fallback; break;
        }
    }
}

bool SaveProfileFile(const std::string& path, const AreaValues& v, std::string& error,
                     std::vector<ValueProblem>& problems) {
    common::IniFile ini(path);
    if (!ini.Load()) {
        error = ini.ErrorText;
        return false;
    }
    if (!StoreProfile(v, ini, problems)) return false;
    if (!ini.Save()) {
        error = ini.ErrorText;
        return false;
    }
    return true;
}

bool LoadProfileFile(const std::string& path, AreaValues& v, const common::FormatSettings& system, std::string& error) {
    common::IniFile ini(path);
    if (!ini.Load()) {
        error = ini.ErrorText;
        return false;
    }
    LoadProfile(ini, v, system);
    return true;
}

}  // namespace console::core
