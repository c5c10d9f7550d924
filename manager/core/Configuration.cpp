#include "Configuration.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "common/core/AtomicFile.h"
#include "common/core/FormatSettings.h"
#include "common/core/TextCodec.h"
#include "manager/core/DayMonth.h"

namespace manager::core {

using common::Field;
using common::FieldKind;

namespace {

constexpr int kListedRefusals = 10;  // the box lists this many, then "и ещё N"
constexpr int kExportedHolidays = 30;

// What a missing key gives, where it is not 0.
const char* MissingDefault(const std::string& name) {
    if (name == "PeriodComboBox") return "30 минут";
    if (name == "TimeShiftComboBox") return "Нет";
    if (name == "SummerDateEdit" || name == "WinterDateEdit") return "1.01";
    return "0";
}

std::string HolidayKey(int index) { return kHolidayKeyPrefix + std::to_string(index); }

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
    for (auto& [key, value] : pairs) index.emplace(LowerAscii(key), std::move(value));
    return index;
}

// The fields of one of the two parameter sections, by the load rules.
void LoadFields(const common::IniFile& ini, const char* section, const common::Fields& fields,
                std::vector<RefusedValue>& refused) {
    for (const Field& f : fields) {
        switch (f.kind) {
            case FieldKind::Integer: {
                // Not a whole number: as if missing (0); then the control's limits.
                const long long v = std::clamp(ini.ReadInteger(section, f.name, 0), f.lo, f.hi);
                *std::get<int*>(f.target) = static_cast<int>(v);
                break;
            }
            case FieldKind::Tick:
                *std::get<bool*>(f.target) = ini.ReadInteger(section, f.name, 0) != 0;
                break;
            case FieldKind::Choice: {
                const std::string text = ini.ReadString(section, f.name, MissingDefault(f.name));
                int chosen = -1;
                for (std::size_t i = 0; i < f.items.size() && chosen < 0; ++i)
                    if (common::SameTextIgnoringCase(f.items[i], text)) chosen = static_cast<int>(i);
                *std::get<int*>(f.target) = chosen;
                // "" is what a save writes for no item chosen: nothing refused.
                if (chosen < 0 && !text.empty()) refused.push_back({f.name, text});
                break;
            }
            case FieldKind::Text: {  // the change dates, "dd.mm"
                const std::string text = ini.ReadString(section, f.name, MissingDefault(f.name));
                int day = 0, month = 0;
                if (ParseDayMonth(text, day, month)) *std::get<std::string*>(f.target) = text;
                else refused.push_back({f.name, text});
                break;
            }
        }
    }
}

bool IsTariffText(const std::string& text) { return text.size() == 1 && text[0] >= '1' && text[0] <= '4'; }

// Equal as days of the year when both are days, else as texts.
bool SameDay(const std::string& a, const std::string& b) {
    int da = 0, ma = 0, db = 0, mb = 0;
    if (ParseDayMonth(a, da, ma) && ParseDayMonth(b, db, mb)) return da == db && ma == mb;
    return a == b;
}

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
    if (at != std::string::npos) text.replace(at, placeholder.size(), EscapeHtml(value));
}

}  // namespace

std::string TariffKey(int month, int slot, int column) {
    char key[32];
    std::snprintf(key, sizeof key, "TarifsData%2d%2d%d", month, slot, column);
    return key;
}

std::vector<ConfigurationEntry> ConfigurationEntries(const Configuration& c) {
    std::vector<ConfigurationEntry> out;
    out.reserve(64 + c.Holidays.size() + kTariffKeys);
    MainParameterValues main = c.Main;
    AdditionalParameterValues additional = c.Additional;
    for (const Field& f : main.Fields()) out.push_back({kParametersSection, f.name, common::FieldText(f)});
    for (const Field& f : additional.Fields()) out.push_back({kDopParametersSection, f.name, common::FieldText(f)});
    for (std::size_t i = 0; i < c.Holidays.size(); ++i)
        out.push_back({kHolidaysSection, HolidayKey(static_cast<int>(i)), c.Holidays[i]});
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col)
                out.push_back({kTarifsSection, TariffKey(m, s, col), std::to_string(c.Tariffs.Cell(m, s, col))});
    return out;
}

// ---- loading ----

std::string RefusedText(const RefusedValue& r) { return r.Key + "=" + r.Value; }

std::vector<RefusedValue> LoadConfiguration(const common::IniFile& ini, Configuration& c) {
    std::vector<RefusedValue> refused;
    LoadFields(ini, kParametersSection, c.Main.Fields(), refused);
    LoadFields(ini, kDopParametersSection, c.Additional.Fields(), refused);

    // The list anew, read until the first missing key ("-" is what a missing
    // key reads as).
    c.Holidays.clear();
    const auto holidays = KeyIndex(ini, kHolidaysSection);
    for (int i = 0;; ++i) {
        const auto it = holidays.find(LowerAscii(HolidayKey(i)));
        if (it == holidays.end() || it->second == "-") break;
        int day = 0, month = 0;
        if (ParseDayMonth(it->second, day, month)) c.Holidays.push_back(it->second);
        else refused.push_back({HolidayKey(i), it->second});
    }

    const auto tariffs = KeyIndex(ini, kTarifsSection);
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col) {
                std::string key = TariffKey(m, s, col);
                const auto it = tariffs.find(LowerAscii(key));
                if (it == tariffs.end()) continue;  // the cell keeps its value
                if (IsTariffText(it->second)) c.Tariffs.Cell(m, s, col) = static_cast<std::uint8_t>(it->second[0] - '0');
                else refused.push_back({std::move(key), it->second});
            }
    return refused;
}

bool LoadConfigurationFile(const std::string& path, Configuration& c, std::vector<RefusedValue>& refused,
                           std::string& error) {
    std::string bytes;
    common::IniFile ini(path);
    const bool read = common::ReadWholeFile(path, bytes, error);
    if (read) ini.Parse(bytes);
    refused = LoadConfiguration(ini, c);
    return read;
}

std::string RefusedValuesText(const std::string& firstLine, const std::vector<RefusedValue>& refused) {
    std::string text = firstLine;
    if (refused.empty()) return text;
    text += "\nНе приняты значения:";
    const std::size_t listed = std::min<std::size_t>(refused.size(), kListedRefusals);
    for (std::size_t i = 0; i < listed; ++i) text += "\n" + RefusedText(refused[i]);
    if (refused.size() > listed) text += "\nи ещё " + std::to_string(refused.size() - listed);
    return text;
}

std::string LoadedText(const std::vector<RefusedValue>& refused) {
    return RefusedValuesText("Конфигурация загружена!", refused);
}

// ---- saving ----

std::string ConfigurationText(const Configuration& c) {
    common::IniFile ini;
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* section = nullptr;
    for (ConfigurationEntry& e : ConfigurationEntries(c)) {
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
    return common::WriteFileAtomically(path, ConfigurationText(c), error);
}

// ---- the HTML export ----

std::string ConfigurationExportFileName(const common::DateTime& now, const std::string& meterNumber) {
    return "Конфигурация_" + common::FormatSettings{}.Format(now, "dd_MM_yyyy_HH_mm_ss") + "_" + meterNumber;
}

std::string FillConfigurationTemplate(std::string text, const Configuration& c, const std::string& meterNumber,
                                      const std::string& dateTimeText) {
    ReplaceFirst(text, "ZNUMBER", meterNumber);
    ReplaceFirst(text, "_DATETIME_", dateTimeText);
    MainParameterValues main = c.Main;
    AdditionalParameterValues additional = c.Additional;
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

bool ExportConfigurationHtml(const std::string& templatePath, const std::string& target, const Configuration& c,
                             const std::string& meterNumber, const std::string& dateTimeText, std::string& error) {
    std::string bytes;
    if (!common::ReadWholeFile(templatePath, bytes, error)) return false;
    const std::string page =
        FillConfigurationTemplate(common::Cp1251ToUtf8(bytes), c, meterNumber, dateTimeText);
    return common::WriteFileAtomically(target, common::Utf8ToCp1251(page), error);
}

// ---- the meter ----

ParameterBlocks ConfigurationBlocks(Configuration& c) {
    ParameterBlocks b;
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
    auto compareFields = [&out](common::Fields a, common::Fields b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            std::string fa = common::FieldText(a[i]), fb = common::FieldText(b[i]);
            const bool same = a[i].kind == FieldKind::Text ? SameDay(fa, fb) : fa == fb;
            if (!same) out.push_back({a[i].name, std::move(fa), std::move(fb)});
        }
    };
    MainParameterValues fileMain = file.Main, meterMain = meter.Main;
    AdditionalParameterValues fileAdditional = file.Additional, meterAdditional = meter.Additional;
    compareFields(fileMain.Fields(), meterMain.Fields());
    compareFields(fileAdditional.Fields(), meterAdditional.Fields());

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
