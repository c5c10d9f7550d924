/*
 * Loads, saves, exports, transfers and compares the configuration model of the parametrization
 * page. Loading goes through Sections, which indexes the four INI sections by lower-cased key and
 * records missing sections and keys as findings. LoadFields and the holiday and tariff loops then
 * fill the Configuration. Saving, the export and the comparison walk the key order that
 * ConfigurationEntries and TariffKey define. The meter functions bind four parameter rows to a
 * Configuration's parts through lambdas holding a reference to it, so that object must outlive the
 * returned blocks.
 */
#include "Configuration.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/core/AtomicFile.h"
#include "common/core/FormatSettings.h"
#include "common/core/ProgramFolders.h"
#include "common/core/TextCodec.h"
#include "manager/core/DayMonth.h"
#include "manager/core/Protocol.h"

namespace manager::core {

using common::Field;
using common::FieldKind;

namespace {

// The template has one placeholder per holiday place, HolidaysListBox0 to HolidaysListBox29,
// filled whether or not the list is that long.
constexpr int kExportedHolidays = 30;

// What a missing key gives, where it is not 0.
const char* MissingDefault(const std::string& name) {
    // Used only for Choice and Text fields; Integer and Tick fields derive their defaults in their
    // own cases.
    if (name == "PeriodComboBox") return "30 минут";
    if (name == "TimeShiftComboBox") return "Нет";
    if (name == "SummerDateEdit" || name == "WinterDateEdit") return "1.01";
    return "0";
}

std::string HolidayKey(int index) { return kHolidayKeyPrefix + std::to_string(index); }

constexpr char kNoDayText[] = "не день и месяц (дд.мм)";

// Only ASCII letters are lowered, so Cyrillic bytes in a key must match exactly.
std::string LowerAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// A section's keys for looking thousands of them up: names compare without
// regard to ASCII case, and the first of a repeated key counts, as in
// IniFile::Value.
std::unordered_map<std::string, std::string> KeyIndex(const common::IniFile& ini, const char* section) {
    std::unordered_map<std::string, std::string> index;
    auto pairs = ini.Pairs(section);
    index.reserve(pairs.size());
    // emplace does not overwrite an existing entry, which is how an earlier key with the same
    // lowered name wins.
    for (auto& [key, value] : pairs) index.emplace(LowerAscii(key), std::move(value));
    return index;
}

using common::FileFinding;
using common::FileFindings;
using common::FindingKind;

constexpr const char* kSections[] = {kParametersSection, kDopParametersSection, kHolidaysSection, kTarifsSection};

FileFinding ValueFinding(std::string key, std::string value, std::string reason) {
    return {FindingKind::Value, std::move(key), std::move(value), std::move(reason)};
}

// What the loader makes of the file's sections: each section's keys, or
// none when the file lacks it (a lacking section is said once, not key by key).
class Sections {
public:
    // Only sections present in the file get an entry, and that presence is what Require and Value
    // test.
    Sections(const common::IniFile& ini, FileFindings& findings) : findings_(findings) {
        for (const char* section : kSections)
            if (ini.SectionExists(section)) keys_.emplace(section, KeyIndex(ini, section));
    }
    // Said, in the file's order, when the section the loader comes to is not there.
    void Require(const char* section) {
        if (!keys_.count(section))
            findings_.push_back({FindingKind::Missing, std::string("[") + section + "]", std::nullopt,
                                 common::MissingSection()});
    }
    // The value of key, or none (said when the section is there).
    std::optional<std::string> Value(const char* section, const std::string& key) {
        const auto s = keys_.find(section);
        // A missing section yields none without a finding, because Require has already reported it
        // once.
        if (s == keys_.end()) return std::nullopt;
        const auto it = s->second.find(LowerAscii(key));
        if (it == s->second.end()) {
            findings_.push_back({FindingKind::Missing, key, std::nullopt, common::MissingKey()});
            return std::nullopt;
        }
        return it->second;
    }
    const std::unordered_map<std::string, std::string>* Keys(const char* section) const {
        const auto s = keys_.find(section);
        return s == keys_.end() ? nullptr : &s->second;
    }

private:
    // The string_view keys view the constant section names, which live for the whole program.
    std::unordered_map<std::string_view, std::unordered_map<std::string, std::string>> keys_;
    FileFindings& findings_;
};

// A number of a field: as found within what the meter's field holds (also
// beyond the control's limits); anything else as the window has always
// read it (not a 32-bit whole number: 0), then within the control's limits.
long long IntegerOf(const Field& f, const std::optional<std::string>& text, FileFindings& findings) {
    long long n = 0;
    // A missing key gives 0 clamped into the control's limits, so limits 3..255 give 3.
    if (!text) return std::clamp(0LL, f.lo, f.hi);
    if (!common::ParseDecimal(*text, n)) {
        findings.push_back(ValueFinding(f.name, *text, common::NotANumber()));
        return std::clamp(0LL, f.lo, f.hi);
    }
    // Record range wins over control range: with record 0..255 and control 1..100, "200" is
    // returned as 200, unclamped.
    if (n >= f.recordLo && n <= f.recordHi) return n;
    findings.push_back(ValueFinding(f.name, *text, common::OutOfField(f.recordLo, f.recordHi)));
    // Outside the record, an int32 value is clamped, so "-5" with lo 1 gives 1; "5000000000"
    // exceeds int32 and is treated as 0 before clamping.
    return n >= INT32_MIN && n <= INT32_MAX ? std::clamp(n, f.lo, f.hi) : std::clamp(0LL, f.lo, f.hi);
}

// The fields of one of the two parameter sections, by the load rules.
void LoadFields(Sections& file, const char* section, const common::Fields& fields, FileFindings& findings) {
    for (const Field& f : fields) {
        const std::optional<std::string> text = file.Value(section, f.name);
        switch (f.kind) {
            case FieldKind::Integer: *std::get<int*>(f.target) = static_cast<int>(IntegerOf(f, text, findings)); break;
            case FieldKind::Tick: {
                // Any whole number but 0 ticks.
                long long n = 0;
                // A missing key or a non-number leaves n at 0 and clears the tick; "2" or "-1"
                // ticks.
                if (text && !common::ParseDecimal(*text, n)) findings.push_back(ValueFinding(f.name, *text, common::NotANumber()));
                *std::get<bool*>(f.target) = n != 0;
                break;
            }
            case FieldKind::Choice: {
                const std::string chosenText = text ? *text : MissingDefault(f.name);
                int chosen = -1;
                // The first case-insensitive match wins; no match leaves -1, meaning no item
                // chosen.
                for (std::size_t i = 0; i < f.items.size() && chosen < 0; ++i)
                    if (common::SameTextIgnoringCase(f.items[i], chosenText)) chosen = static_cast<int>(i);
                *std::get<int*>(f.target) = chosen;
                // "" is what a save writes for no item chosen.
                if (chosen < 0 && !chosenText.empty())
                    findings.push_back(ValueFinding(f.name, chosenText, "нет такого пункта в списке"));
                break;
            }
            case FieldKind::Text: {  // the change dates, "dd.mm" or "00.00" for none
                const std::string date = text ? *text : MissingDefault(f.name);
                int day = 0, month = 0;
                // Only a date that parses replaces the target, so a bad one leaves the previous
                // text in place; a missing key tries "1.01".
                if (ParseChangeDate(date, day, month)) *std::get<std::string*>(f.target) = date;
                else findings.push_back(ValueFinding(f.name, date, kNoDayText));
                break;
            }
        }
    }
}

// Equal as days of the year (or both no change date) when both are days,
// else as texts.
bool SameDay(const std::string& a, const std::string& b) {
    int da = 0, ma = 0, db = 0, mb = 0;
    // "1.05" and "01.05" are equal as days; texts that are not dates compare exactly.
    if (ParseChangeDate(a, da, ma) && ParseChangeDate(b, db, mb)) return da == db && ma == mb;
    return a == b;
}

// Only &, <, > and " are replaced, so "a<b" becomes "a&lt;b".
std::string EscapeHtml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

void ReplaceFirst(std::string& text, const std::string& placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    // A placeholder that is absent leaves text unchanged.
    if (at != std::string::npos) text.replace(at, placeholder.size(), EscapeHtml(value));
}

}  // namespace

std::string TariffKey(int month, int slot, int column) {
    char key[32];
    // %2d pads with a space, so month 11, slot 0, column 3 gives "TarifsData11 03"; this differs
    // from the unpadded template placeholders.
    std::snprintf(key, sizeof key, "TarifsData%2d%2d%d", month, slot, column);
    return key;
}

std::vector<ConfigurationEntry> ConfigurationEntries(const Configuration& c) {
    std::vector<ConfigurationEntry> out;
    out.reserve(64 + c.Holidays.size() + kTariffKeys);
    // Fields() hands out writable int* and bool* targets, so it is called on local copies of the
    // const c's parts; the copies outlive every use of those fields.
    MainParameterValues main = c.Main;
    AdditionalParameterValues additional = c.Additional;
    for (const Field& f : main.Fields()) out.push_back({kParametersSection, f.name, common::FieldText(f)});
    for (const Field& f : additional.Fields()) out.push_back({kDopParametersSection, f.name, common::FieldText(f)});
    for (std::size_t i = 0; i < c.Holidays.size(); ++i)
        out.push_back({kHolidaysSection, HolidayKey(static_cast<int>(i)), c.Holidays[i]});
    // Month, slot, column nesting is the file's order; loading, the export and the comparison use
    // the same order.
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col)
                out.push_back({kTarifsSection, TariffKey(m, s, col), std::to_string(c.Tariffs.Cell(m, s, col))});
    return out;
}

// ---- loading ----

FileFindings LoadConfiguration(const common::IniFile& ini, Configuration& c) {
    FileFindings findings;
    if (std::none_of(std::begin(kSections), std::end(kSections), [&ini](const char* s) { return ini.SectionExists(s); })) {
        findings.push_back({FindingKind::NotOfThisKind, "", std::nullopt,
                            "не файл конфигурации: нет разделов [Parameters], [DopParameters], [Holidays], [Tarifs]"});
        return findings;
    }
    // file holds a reference to findings, so Missing findings land in the same list returned
    // below.
    Sections file(ini, findings);
    file.Require(kParametersSection);
    LoadFields(file, kParametersSection, c.Main.Fields(), findings);
    file.Require(kDopParametersSection);
    LoadFields(file, kDopParametersSection, c.Additional.Fields(), findings);
    // The values are the file's now: nothing of a record read before goes
    // back with them.
    c.Main.LastRead.reset();
    c.Additional.LastRead.reset();

    // The list anew, read until the first missing key ("-" is what a missing
    // key reads as); keys after a gap are not taken, and said.
    c.Holidays.clear();
    // No Require here: a file with no holidays has no [Holidays], so this case is not reported;
    // the list then stays empty.
    if (const auto* holidays = file.Keys(kHolidaysSection)) {
        int i = 0;
        for (;; ++i) {
            const auto it = holidays->find(LowerAscii(HolidayKey(i)));
            // After this loop i is the index of the first gap, which the scan below uses.
            if (it == holidays->end() || it->second == "-") break;
            int day = 0, month = 0;
            // A bad holiday is skipped with a finding but does not end the list: with keys 0..2
            // and key 1 bad, two holidays are taken.
            if (!ParseDayMonth(it->second, day, month)) {
                findings.push_back(ValueFinding(HolidayKey(i), it->second, kNoDayText));
                continue;
            }
            c.Holidays.push_back(it->second);
            // Holidays past the meter's places are still kept in the list; only a finding is
            // added.
            if (i >= kHolidaySlots)
                findings.push_back(ValueFinding(HolidayKey(i), it->second,
                                                "в счетчике " + std::to_string(kHolidaySlots) + " мест для праздников"));
        }
        // What stands after the gap, in the order of the numbers.
        std::vector<std::pair<long long, std::string>> after;
        const std::string prefix = LowerAscii(kHolidayKeyPrefix);
        for (const auto& [key, value] : *holidays) {
            long long n = 0;
            // The lower bound i+1 keeps only numbers past the gap, and the round-trip through
            // to_string rejects forms like "07" or "+7". Example: keys 0, 1, 3, 5 give i = 2 and
            // findings for 3 and 5, each naming HolidaysListBox2.
            if (key.rfind(prefix, 0) == 0 && common::ParseDecimal(key.substr(prefix.size()), n, i + 1) &&
                key.substr(prefix.size()) == std::to_string(n))
                after.emplace_back(n, value);
        }
        // Sorting is needed because the unordered_map yields its keys in no fixed order.
        std::sort(after.begin(), after.end());
        for (const auto& [n, value] : after)
            findings.push_back(ValueFinding(HolidayKey(static_cast<int>(n)), value,
                                            "не взят: нет " + HolidayKey(i) + " перед ним"));
    }

    file.Require(kTarifsSection);
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col) {
                std::string key = TariffKey(m, s, col);
                const std::optional<std::string> text = file.Value(kTarifsSection, key);
                if (!text) continue;  // the cell keeps its value
                // Each cell is two bits of the meter's record: tariffs 1..4.
                long long n = 0;
                // A non-number or a tariff outside 1..kTariffs leaves the cell's earlier value
                // with a finding.
                if (!common::ParseDecimal(*text, n)) findings.push_back(ValueFinding(std::move(key), *text, common::NotANumber()));
                else if (n < 1 || n > kTariffs) findings.push_back(ValueFinding(std::move(key), *text, common::OutOfField(1, kTariffs)));
                else c.Tariffs.Cell(m, s, col) = static_cast<std::uint8_t>(n);
            }
    return findings;
}

FileFindings LoadConfigurationText(std::string_view bytes, Configuration& c) {
    FileFindings findings;
    common::IniFile ini;
    // When the bytes do not parse as INI text, only the parse findings return and c is untouched.
    if (!common::ParseIniText(bytes, ini, findings)) return findings;
    FileFindings loaded = LoadConfiguration(ini, c);
    // Parse findings (such as a UTF-8 notice) come before the load's findings.
    findings.insert(findings.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    return findings;
}

bool LoadConfigurationFile(const std::string& path, Configuration& c, FileFindings& findings, std::string& error) {
    std::string bytes;
    // Cleared first, so a failed read leaves no findings from an earlier call.
    findings.clear();
    if (!common::ReadWholeFile(path, bytes, error)) return false;
    findings = LoadConfigurationText(bytes, c);
    return true;
}

std::string LoadedText(const FileFindings& findings) {
    std::string text = "Конфигурация загружена!";
    if (!findings.empty()) text += "\n\n" + common::RemarkCount(findings.size()) + ":\n" + common::FindingLines(findings);
    return text;
}

// ---- saving ----

std::string ConfigurationText(const Configuration& c) {
    common::IniFile ini;
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* section = nullptr;
    for (ConfigurationEntry& e : ConfigurationEntries(c)) {
        // Entries arrive grouped by section and Section points at the same constants, so a pointer
        // change marks the end of a group and flushes it.
        if (section && e.Section != section) {
            ini.AppendSection(section, pairs);
            pairs.clear();
        }
        section = e.Section;
        pairs.emplace_back(std::move(e.Key), std::move(e.Value));
    }
    // An empty holiday list writes no key, and so no section "Holidays".
    if (section) ini.AppendSection(section, pairs);
    return ini.Render();
}

bool SaveConfigurationFile(const std::string& path, const Configuration& c, std::string& error) {
    // ConfigurationText builds the whole text first, so a failure leaves no partial file from
    // here.
    return common::WriteFileAtomically(path, ConfigurationText(c), error);
}

// ---- the HTML export ----

std::string ConfigurationExportFileName(const common::DateTime& now, const std::string& meterNumber) {
    // The pattern yields day, month, year, hour, minute and second joined by underscores.
    return "Конфигурация_" + common::FormatSettings{}.Format(now, "dd_MM_yyyy_HH_mm_ss") + "_" + meterNumber;
}

std::string FillConfigurationTemplate(std::string text, const Configuration& c, const std::string& meterNumber,
                                      const std::string& dateTimeText) {
    ReplaceFirst(text, "ZNUMBER", meterNumber);
    ReplaceFirst(text, "_DATETIME_", dateTimeText);
    MainParameterValues main = c.Main;
    AdditionalParameterValues additional = c.Additional;
    // Main fields are replaced before additional ones, which matters because a placeholder
    // replaces its first occurrence only.
    for (const common::Fields& fields : {main.Fields(), additional.Fields()})
        for (const Field& f : fields)
            ReplaceFirst(text, f.name,
                         f.kind == FieldKind::Tick ? (*std::get<bool*>(f.target) ? "Да" : "Нет") : common::FieldText(f));
    for (int i = 0; i < kExportedHolidays; ++i)
        ReplaceFirst(text, HolidayKey(i), i < static_cast<int>(c.Holidays.size()) ? c.Holidays[static_cast<std::size_t>(i)] : kNoHoliday);
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col)
                ReplaceFirst(text, "TarifsData" + std::to_string(m) + std::to_string(s) + std::to_string(col),
                             std::to_string(c.Tariffs.Cell(m, s, col)));
    return text;
}

std::string ConfigurationTemplatePath() { return common::DataFilePath("template.html", kProgramFolderName); }

std::string ConfigurationHtml(std::string_view templateBytes, const Configuration& c, const std::string& meterNumber,
                              const std::string& dateTimeText) {
    // The template is filled as UTF-8, the encoding of the inserted values, and the result goes
    // back to Windows-1251.
    return common::Utf8ToCp1251(
        FillConfigurationTemplate(common::Cp1251ToUtf8(std::string(templateBytes)), c, meterNumber, dateTimeText));
}

bool ExportConfigurationHtml(const std::string& templatePath, const std::string& target, const Configuration& c,
                             const std::string& meterNumber, const std::string& dateTimeText, std::string& error) {
    std::string bytes;
    // A template that cannot be read stops here, before target is touched.
    if (!common::ReadWholeFile(templatePath, bytes, error)) return false;
    return common::WriteFileAtomically(target, ConfigurationHtml(bytes, c, meterNumber, dateTimeText), error);
}

// ---- the meter ----

ParameterBlocks ConfigurationBlocks(Configuration& c) {
    ParameterBlocks b;
    // Each read lambda fills, and each write lambda sends, the part of c it captured by reference.
    b[MainParametersRow] = {[&c](OperationContext& ctx) { return ReadMainParameters(ctx, c.Main); },
                            [&c](OperationContext& ctx) { return WriteMainParameters(ctx, c.Main); }};
    b[AdditionalParametersRow] = {[&c](OperationContext& ctx) { return ReadAdditionalParameters(ctx, c.Additional); },
                                  [&c](OperationContext& ctx) { return WriteAdditionalParameters(ctx, c.Additional); }};
    b[TariffScheduleRow] = {[&c](OperationContext& ctx) { return ReadTariffSchedule(ctx, c.Tariffs); },
                            [&c](OperationContext& ctx) { return WriteTariffSchedule(ctx, c.Tariffs); }};
    b[HolidaysRow] = {[&c](OperationContext& ctx) { return ReadHolidays(ctx, c.Holidays); },
                      [&c](OperationContext& ctx) { return WriteHolidays(ctx, c.Holidays); }};
    return b;
}

ParameterTicks ConfigurationTicks() {
    // Value-initialised to all false; only the four configuration rows are then ticked.
    ParameterTicks t{};
    for (ParameterRow r : {MainParametersRow, AdditionalParametersRow, TariffScheduleRow, HolidaysRow})
        t[static_cast<std::size_t>(r)] = true;
    return t;
}

bool ReadConfiguration(OperationContext& ctx, Configuration& c) {
    return ReadParametersJob(ctx, ConfigurationBlocks(c), ConfigurationTicks());
}

bool WriteConfiguration(OperationContext& ctx, const Configuration& c) {
    Configuration values = c;  // the blocks are bound to values they may also read into
    return WriteParameterBlocks(ctx, ConfigurationBlocks(values), ConfigurationTicks());
}

// ---- checking a meter against a file ----

std::vector<ConfigurationDifference> CompareConfigurations(const Configuration& file, const Configuration& meter) {
    std::vector<ConfigurationDifference> out;
    // Fields are compared pairwise by their text, up to the shorter list; Text fields (change
    // dates) compare as days.
    auto compareFields = [&out](common::Fields a, common::Fields b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            std::string fa = common::FieldText(a[i]), fb = common::FieldText(b[i]);
            const bool same = a[i].kind == FieldKind::Text ? SameDay(fa, fb) : fa == fb;
            if (!same) out.push_back({a[i].name, std::move(fa), std::move(fb)});
        }
    };
    // Copies give writable Fields() and let the hour override below change only these locals.
    MainParameterValues fileMain = file.Main, meterMain = meter.Main;
    AdditionalParameterValues fileAdditional = file.Additional, meterAdditional = meter.Additional;
    // Without a change date the hour beside it is not kept (the zero word).
    auto noDate = [](const std::string& text) {
        int day = 0, month = 0;
        return ParseChangeDate(text, day, month) && day == 0;
    };
    // Example: both summer dates "00.00" (day 0) make the meter's summer hour equal to the file's,
    // so it never shows as a difference.
    if (noDate(fileAdditional.SummerDateEdit) && noDate(meterAdditional.SummerDateEdit))
        meterAdditional.SummerTimeEdit = fileAdditional.SummerTimeEdit;
    if (noDate(fileAdditional.WinterDateEdit) && noDate(meterAdditional.WinterDateEdit))
        meterAdditional.WinterTimeEdit = fileAdditional.WinterTimeEdit;
    compareFields(fileMain.Fields(), meterMain.Fields());
    compareFields(fileAdditional.Fields(), meterAdditional.Fields());

    // Runs to the longer list: if the file has 3 holidays and the meter 2, index 2 compares the
    // file's "dd.mm" with "Не указан" as texts and is listed.
    const std::size_t holidays = std::max(file.Holidays.size(), meter.Holidays.size());
    for (std::size_t i = 0; i < holidays; ++i) {
        const std::string a = i < file.Holidays.size() ? file.Holidays[i] : kNoHoliday;
        const std::string b = i < meter.Holidays.size() ? meter.Holidays[i] : kNoHoliday;
        if (!SameDay(a, b)) out.push_back({HolidayKey(static_cast<int>(i)), a, b});
    }

    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col)
                if (file.Tariffs.Cell(m, s, col) != meter.Tariffs.Cell(m, s, col))
                    out.push_back({TariffKey(m, s, col), std::to_string(file.Tariffs.Cell(m, s, col)),
                                   std::to_string(meter.Tariffs.Cell(m, s, col))});
    return out;
}

}  // namespace manager::core
