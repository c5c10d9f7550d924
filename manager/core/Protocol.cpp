/*
 * Builds the parametrization protocol, a document made from a template. The values of the page,
 * the protocol header and the tariff table are gathered into a list of name and value pairs,
 * together with the energies and the access date read from the meter. ProtocolReplacements then
 * picks one value for each name of ProtocolNames, and WriteProtocolDocument replaces every
 * occurrence of each name in the template and writes the result atomically.
 * BuildParametrizationProtocol runs the whole path: it reads the meter first, then builds the
 * fields, then writes the document.
 */
#include "Protocol.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/core/AtomicFile.h"
#include "common/core/ProgramFolders.h"
#include "common/core/SystemError.h"
#include "manager/core/DocxTemplate.h"
#include "manager/core/Journals.h"
#include "meter34/Structures.h"

namespace manager::core {

// Indexed like the rows 0 to 15 of LCDCheckListBox; ProtocolFields gives each name "Да" or "Нет"
// from the row with the same index.
const std::array<const char*, 16> kProtocolDisplayNames = {
    "Display_power",       "Display_voltage",      "Display_current", "Display_AMinus",
    "Display_Frequency",   "Display_ZNumber",      "Display_time",    "Display_date",
    "Display_MonthEnergy", "Display_ActiveTariff", "Display_Version", "Display_T1",
    "Display_T2",          "Display_T3",           "Display_T4",      "Display_zeros",
};
// Indexed like the first seven rows of ContactorControlCheckListBox; the remaining rows have no
// field in the document.
const std::array<const char*, 7> kProtocolContactorNames = {"cInterface", "cPower",   "cMagnet", "cRadio",
                                                            "cVoltage",   "cTariff", "cDelayOn"};

namespace {

// Used for Param_Date, Stat_Date and GEN_Date alike.
constexpr char kDateFormat[] = "dd.MM.yyyy";
// Written when the access journal holds no record, and passed to PackedTimeText as the text for a
// time it cannot turn into a moment.
constexpr char kNoDate[] = "Нет данных";
constexpr int kZerosRow = 15;        // "Нули" of LCDCheckListBox
constexpr int kAccessJournal = 6;    // "Журнал доступа к счётчику"
constexpr int kDocumentSeasons = 4;  // SEZON00 .. SEZON03
constexpr int kDocumentZones = 7;    // _VZR00 .. _VZR06

// Day types of the zones, in their order: working days, Saturdays, Sundays
// (holidays have no fields).
constexpr struct {
    // Passed to DayTypeZones to choose the day type's zones; the part goes into the field name, as
    // in SEZON01_VZS02_BEG.
    int column;
    const char* part;
} kZoneDayTypes[] = {{WorkdayColumn, "_VZR"}, {SaturdayColumn, "_VZS"}, {SundayColumn, "_VZV"}};

// Pads to at least two digits: 3 gives "03", while 12 and 123 stay as they are.
std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string Season(int s) { return "SEZON" + TwoDigits(s); }

const char* YesNo(bool ticked) { return ticked ? "Да" : "Нет"; }

// An index out of range, including the -1 of a combo box with no item chosen, gives empty text
// rather than failing.
std::string ItemText(std::span<const char* const> items, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)] : "";
}

// Keeps empty pieces and always returns at least one, so bounds[0] below always exists: "a==b"
// gives "a", "", "b", and text with no separator comes back whole.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// Text that does not start with a digit or a minus sign, such as one with leading blanks, leaves n
// at 0; trailing characters are ignored, so "7x" gives 7.
int Number(const std::string& text) {
    int n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Strips only spaces and tabs; text that is all blanks gives an empty string.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void AddSeasons(ProtocolFieldList& list, const TariffMonthTable& table, const common::FormatSettings& formats) {
    std::array<std::uint8_t, 12> groups;
    // Every month starts at 255 before the table is grouped.
    groups.fill(255);
    const std::vector<std::string> seasons = GroupMonthsIntoSeasons(table, groups);
    for (std::size_t s = 0; s < seasons.size(); ++s) {
        const std::vector<std::string> bounds = Split(seasons[s], '=');
        const int first = Number(bounds[0]);
        // A season text without '=' ends where it begins; otherwise the second number is the month
        // after the season.
        const int next = bounds.size() > 1 ? Number(bounds[1]) : first;
        const std::string ss = Season(static_cast<int>(s));
        list.Add(ss + "_BEG", formats.LongMonthNames[static_cast<std::size_t>(first)]);
        // The month before the next one: a next of 3 gives index 2, and a next of 0 wraps to 11.
        list.Add(ss + "_END", formats.LongMonthNames[static_cast<std::size_t>((next + 11) % 12)]);
        for (const auto& day : kZoneDayTypes) {
            const std::vector<std::string> zones = DayTypeZones(table, first, day.column);
            for (std::size_t z = 0; z < zones.size(); ++z) {
                std::vector<std::string> parts = Split(zones[z], '=');
                // Missing parts become empty text and extra parts are dropped, so every zone
                // always yields its three fields.
                parts.resize(3);
                const std::string zz = ss + day.part + TwoDigits(static_cast<int>(z));
                list.Add(zz + "_BEG", parts[0]);
                list.Add(zz + "_END", parts[1]);
                list.Add(zz + "_TAR", parts[2]);
            }
        }
    }
}

}  // namespace

// ---- the tab ----

common::Fields ProtocolHeaderValues::Fields() {
    // These names are also the keys of kProtocolSettingsSection in the configuration file.
    return {common::Field::Text("Organization_NameEdit", Organization_NameEdit),
            common::Field::Text("User_PositionEdit", User_PositionEdit),
            common::Field::Text("User_FIOEdit", User_FIOEdit),
            common::Field::Text("Abonent_FIOEdit", Abonent_FIOEdit),
            common::Field::Text("Abonent_AddressEdit", Abonent_AddressEdit),
            common::Field::Text("Meter_typeEdit", Meter_typeEdit)};
}

void ReadProtocolHeader(const common::IniFile& ini, ProtocolHeaderValues& v) {
    std::string ignored;
    // Each key falls back to the field's current text, so a missing key keeps the value; parse
    // errors from SetFieldText are discarded.
    for (const common::Field& f : v.Fields())
        common::SetFieldText(f, ini.ReadString(kProtocolSettingsSection, f.name, common::FieldText(f)), ignored);
}

void WriteProtocolHeader(common::IniFile& ini, const ProtocolHeaderValues& v) {
    // Fields() is not a const member, so it cannot be called on the const v; the copy supplies the
    // field texts.
    ProtocolHeaderValues copy = v;
    for (const common::Field& f : copy.Fields()) ini.WriteString(kProtocolSettingsSection, f.name, common::FieldText(f));
}

// ---- the field list ----

std::string ProtocolFieldList::Value(std::string_view name) const {
    // A linear search in which the first entry with the name wins; an unknown name gives empty
    // text.
    for (const auto& [n, v] : lines_)
        if (n == name) return v;
    return {};
}

std::string ProtocolEnergyText(std::uint64_t wh, bool zeros, const common::FormatSettings& formats) {
    // Rounds half up to hundredths of a thousand of the unit: 12345 gives 1235, which prints as
    // "12" + separator + "35", or "000012" + separator + "35" with zeros.
    const std::uint64_t hundredths = wh / 10 + (wh % 10 >= 5 ? 1 : 0);
    char whole[32];
    std::snprintf(whole, sizeof whole, zeros ? "%06llu" : "%llu", static_cast<unsigned long long>(hundredths / 100));
    return whole + formats.DecimalSeparator + TwoDigits(static_cast<int>(hundredths % 100));
}

std::string ProtocolMeterNumber(const std::string& meterNumEdit, std::uint32_t answered) {
    long long n = 0;
    const std::string typed = Trimmed(meterNumEdit);
    // The meter's own number is used when nothing is typed or the typed text reads as zero ("0", "
    // 000 "); any other text, including text that is not a number or is out of range, is kept as
    // typed after trimming.
    if (typed.empty() || (common::ParseDecimal(typed, n, 0, 0xFFFFFFFFLL) && n == 0)) return std::to_string(answered);
    return typed;
}

ProtocolFieldList ProtocolFields(const ProtocolSource& source, const ProtocolReadings& readings,
                                 const common::FormatSettings& formats, const common::DateTime& today) {
    ProtocolFieldList list;
    const ProtocolHeaderValues& h = source.Header;
    const MainParameterValues& m = source.Main;
    const AdditionalParameterValues& a = source.Additional;
    list.Add("Abonent_FIO", h.Abonent_FIOEdit);
    list.Add("Abonent_Address", h.Abonent_AddressEdit);
    list.Add("METER_TYPE", h.Meter_typeEdit);
    list.Add("METER_NUMBER", ProtocolMeterNumber(source.MeterNumEdit, readings.MeterNumber));
    // The mixed case must match the name listed in ProtocolNames, otherwise the value never
    // reaches the document.
    list.Add("ORGANIzATION_Name", h.Organization_NameEdit);
    list.Add("User_Position", h.User_PositionEdit);
    list.Add("User_FIO", h.User_FIOEdit);
    list.Add("TimeCorectionValue", std::to_string(a.SecAutoCorrectTimeEdit));
    list.Add("WINTER_SUMMER_Type", ItemText(TimeShiftItems(), a.TimeShiftComboBox));
    list.Add("Period_Integr", ItemText(PeriodItems(), a.PeriodComboBox));
    list.Add("DisplayRefreshTime", std::to_string(m.InfoTimeEdit));
    list.Add("MaxPValue", std::to_string(m.MaxPowerEdit));
    list.Add("MaxPTime", std::to_string(m.MaxPowerTimeEdit));
    for (std::size_t i = 0; i < kProtocolDisplayNames.size(); ++i)
        list.Add(kProtocolDisplayNames[i], YesNo(m.LCDCheckListBox[i]));
    for (std::size_t i = 0; i < kProtocolContactorNames.size(); ++i)
        list.Add(kProtocolContactorNames[i], YesNo(m.ContactorControlCheckListBox[i]));
    list.Add("cOnTime", std::to_string(m.ContactorOnTimeEdit));

    // The "Нули" row pads the whole part of every energy to six digits, the sum included.
    const bool zeros = m.LCDCheckListBox[kZerosRow];
    const TariffEnergies& e = readings.Energies;
    // Only tariffs the meter answered get a field, and one without a value reads "Н/Д".
    // ProtocolNames lists T01 to T04 only, so a tariff field beyond those never reaches the
    // document, and an unanswered one is replaced with empty text.
    for (int t = 0; t < e.Answered; ++t) {
        const auto& v = e.Value[static_cast<std::size_t>(t)];
        list.Add("T" + TwoDigits(t + 1) + "_Value", v ? ProtocolEnergyText(*v, zeros, formats) : "Н/Д");
    }
    list.Add("E_Value", ProtocolEnergyText(e.Sum(), zeros, formats));
    list.Add("Param_Date", readings.AccessDate);
    const std::string date = formats.Format(today, kDateFormat);
    list.Add("Stat_Date", date);
    // ProtocolReplacements takes GEN_Date from its own argument instead of this entry.
    list.Add("GEN_Date", date);
    AddSeasons(list, source.Tariffs, formats);
    return list;
}

const std::vector<std::string>& ProtocolNames() {
    // Built once on first use: 45 fixed names, then 65 per season (two bounds plus 7 zones × 3 day
    // types × 3 ends), 305 in all.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"Abonent_FIO",        "Abonent_Address",    "METER_TYPE",    "METER_NUMBER",
                                      "Param_Date",         "ORGANIzATION_Name",  "User_Position", "User_FIO",
                                      "TimeCorectionValue", "WINTER_SUMMER_Type", "Period_Integr", "DisplayRefreshTime",
                                      "MaxPValue",          "MaxPTime"};
        n.insert(n.end(), kProtocolDisplayNames.begin(), kProtocolDisplayNames.end());
        n.insert(n.end(), kProtocolContactorNames.begin(), kProtocolContactorNames.end());
        n.insert(n.end(), {"cOnTime", "T01_Value", "T02_Value", "T03_Value", "T04_Value", "E_Value", "Stat_Date",
                           "GEN_Date"});
        for (int s = 0; s < kDocumentSeasons; ++s) {
            const std::string ss = Season(s);
            n.push_back(ss + "_BEG");
            n.push_back(ss + "_END");
            // Zone by zone, and within a zone working days, Saturdays, Sundays.
            for (int z = 0; z < kDocumentZones; ++z)
                for (const auto& day : kZoneDayTypes)
                    for (const char* end : {"_BEG", "_END", "_TAR"}) n.push_back(ss + day.part + TwoDigits(z) + end);
        }
        return n;
    }();
    return names;
}

std::vector<std::pair<std::string, std::string>> ProtocolReplacements(const ProtocolFieldList& fields,
                                                                      const std::string& genDate) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(ProtocolNames().size());
    for (const std::string& name : ProtocolNames())
        out.emplace_back(name, name == "GEN_Date" ? genDate : fields.Value(name));
    return out;
}

std::string ProtocolFileName(const common::DateTime& today, const std::string& meterNumber) {
    // Always in the Russian format, whatever the user's settings: "dd_MM_yyyy_<number>.docx".
    return common::FormatSettings::Russian().Format(today, "dd_MM_yyyy") + "_" + meterNumber + ".docx";
}

// ---- the meter ----

bool ReadProtocolReadings(OperationContext& ctx, const common::DateTime& now, ProtocolReadings& readings) {
    readings.Energies = ReadTariffEnergies(ctx.Meter(), ctx.Hooks, 0, now, 0);
    // On failure nothing after the energies is read, and readings keeps the failed energies.
    if (readings.Energies.Failed) {
        ctx.StatusText = "Ошибка чтения текущих энергий";
        return false;
    }
    const auto accessFailed = [&] {
        ctx.StatusText = "Ошибка чтения даты доступа к счетчику";
        return false;
    };
    std::uint8_t data[256];
    // Byte 2 of the answer is the latest record's position; 0 means the journal is empty.
    if (!ctx.ReadStructure(11, kAccessJournal, 5, data, "")) return accessFailed();
    const int k = data[2];
    if (k == 0) {
        readings.AccessDate = kNoDate;
    } else {
        // The meter names the latest record by its position 1..R; one beyond
        // the journal would read a record of the next one.
        const int records = JournalRecords(ctx.Meter().MeterVersion);
        if (k > records) return accessFailed();
        // With R records per journal, the journals lie one after another: journal 6, position k
        // maps to 6·R + k − 1.
        const auto index = static_cast<std::uint16_t>(kAccessJournal * records + k - 1);
        if (!ctx.ReadStructure(12, index, 7, data, "")) return accessFailed();
        // The record's moment is the packed little-endian word at bytes 1 to 4.
        const std::uint32_t packed = meter34::GetU32LE(data + 1);
        common::DateTime moment;
        readings.AccessDate = PackedTimeText(packed, kNoDate, ctx.Formats, moment);
        // A moment that decodes is shown as a date only; otherwise the text from PackedTimeText
        // stays.
        if (!moment.isEmpty()) readings.AccessDate = ctx.Formats.Format(moment, kDateFormat);
    }
    readings.MeterNumber = ctx.Meter().MeterNumber;
    return true;
}

// ---- the document ----

namespace {

std::string TemplatePathOf(const ProtocolFiles& files) {
    // An empty template path means the default template among the program's data files.
    return files.Template.empty() ? common::DataFilePath(kProtocolTemplate, kProgramFolderName) : files.Template;
}

// The output folder, created when missing. false with the reason.
bool OutputFolderOf(const ProtocolFiles& files, std::string& folder, std::string& error) {
    // An empty folder means the program's default output folder, whose helper returns empty text
    // when it cannot be made. A given folder is created when missing, and it counts as usable
    // whenever it exists afterwards, whatever the error code says.
    folder = files.OutputFolder;
    if (folder.empty()) {
        folder = common::OutputFolder(kProtocolFolder, kProgramFolderName);
        if (folder.empty()) {
            error = std::string("не удалось создать папку «") + kProtocolFolder + "»";
            return false;
        }
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) {
        error = "не удалось создать папку " + folder + (ec ? ": " + common::SystemErrorText(ec.value()) : std::string());
        return false;
    }
    return true;
}

}  // namespace

bool CheckProtocolFiles(const ProtocolFiles& files, const std::string& fileName, std::string& error) {
    DocxDocument doc;
    // The template is loaded only to prove it opens; the folder is checked after it and may be
    // created as a side effect.
    if (!doc.LoadFile(TemplatePathOf(files), error)) return false;
    std::string folder, why;
    if (!OutputFolderOf(files, folder, error)) return false;
    // Without a file name only the folder must be writable; with one, the file at that path must
    // be replaceable.
    const bool writable = fileName.empty() ? common::CheckWritableFolder(folder, why)
                                           : common::CheckReplaceable((std::filesystem::path(folder) / fileName).string(), why);
    if (!writable) error = "не удалось записать протокол: " + why;
    return writable;
}

bool WriteProtocolDocument(const ProtocolFiles& files, const std::string& fileName,
                           const std::vector<std::pair<std::string, std::string>>& replacements, std::string& path,
                           std::string& error) {
    DocxDocument doc;
    // The template is loaded fresh on each call, and the replacements run in the given order.
    if (!doc.LoadFile(TemplatePathOf(files), error)) return false;
    for (const auto& [name, value] : replacements) doc.ReplaceAll(name, value);
    std::string bytes;
    if (!doc.Save(bytes, error)) return false;
    std::string folder;
    // The document is saved to memory before the folder is touched, so a template that fails
    // leaves no new folder.
    if (!OutputFolderOf(files, folder, error)) return false;
    const std::string target = (std::filesystem::path(folder) / fileName).string();
    std::string why;
    if (!common::WriteFileAtomically(target, bytes, why)) {
        error = "не удалось записать протокол: " + why;
        return false;
    }
    // path is set only once the file is written.
    path = target;
    return true;
}

bool BuildParametrizationProtocol(OperationContext& ctx, const ProtocolSource& source, const ProtocolFiles& files,
                                  std::string& path, const common::DateTime& now) {
    ProtocolReadings readings;
    // A failed read leaves its own status text and writes no document.
    if (!ReadProtocolReadings(ctx, now, readings)) return false;
    const ProtocolFieldList fields = ProtocolFields(source, readings, ctx.Formats, now);
    // The same now names the file and fills Stat_Date and GEN_Date.
    const std::string number = OutputMeterNumber(source.MeterNumEdit, readings.MeterNumber);
    std::string error;
    if (!WriteProtocolDocument(files, ProtocolFileName(now, number),
                               ProtocolReplacements(fields, ctx.Formats.Format(now, kDateFormat)), path, error)) {
        ctx.StatusText = "Ошибка формирования протокола: " + error;
        return false;
    }
    return ctx.Succeed("Протокол сформирован");
}

}  // namespace manager::core
