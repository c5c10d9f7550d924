// The parametrization protocol: the field list from the page, the readings
// and the schedule; the 305 replacements; the meter's energies and access
// date against replies written out by hand; the document written whole into
// its folder, or nothing; and the whole protocol against the emulated meter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>

#include "common/core/AtomicFile.h"
#include "manager/core/Protocol.h"
#include "meter34/Structures.h"
#include "tests/manager/core/StatisticsFixtures.h"
#include "tests/support/Docx.h"

using namespace manager::core;
using stats_test::Bytes;
namespace fs = std::filesystem;

namespace {

// Format settings shared by most tests; the expected texts show they give a comma decimal
// separator ("1,00") and Russian month names.
const common::FormatSettings kRussian = common::FormatSettings::Russian();
// A fixed "today" of 7 March 2025, 09:41:05; Stat_Date, GEN_Date and the "07_03_2025_" file names
// below all come from it.
const common::DateTime kToday = *common::DateTime::make(2025, 3, 7, 9, 41, 5);

// Builds a tariff table by calling the callback for every month, slot and day-type cell and
// narrowing each result to a byte. By the schedule expectations, slots are half hours: slot 14
// starts at 07:00 and slot 46 at 23:00.
TariffMonthTable TableOf(const std::function<int(int month, int slot, int column)>& tariff) {
    TariffMonthTable t;
    for (int m = 0; m < kTariffMonths; ++m)
        for (int k = 0; k < kTariffSlots; ++k)
            for (int c = 0; c < kDayTypes; ++c) t.Cell(m, k, c) = static_cast<std::uint8_t>(tariff(m, k, c));
    return t;
}

// Readings as if the meter answered all four energy requests (Answered = 4). The access date shows
// up as Param_Date, and 12345 stands as the answered meter number.
ProtocolReadings Readings(std::array<std::optional<std::uint32_t>, 4> values, const char* date = "01.03.2025") {
    ProtocolReadings r;
    r.Energies.Value = values;
    r.Energies.Answered = 4;
    r.AccessDate = date;
    r.MeterNumber = 12345;
    return r;
}

// A folder of its own for each test, removed afterwards.
struct TempFolder {
    // The folder's path, which Files reports entries relative to and the destructor removes.
    fs::path path;
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    TempFolder() {
        char name[] = "/tmp/protocol-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    // Takes an error_code so that cleanup in a destructor reports nothing and throws nothing.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Lists every file and folder below the path, relative to it and sorted, so folder contents
    // can be compared regardless of iteration order.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(path)) out.push_back(fs::relative(e.path(), path).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Writes a test input through the same atomic writer the code uses; a failure is recorded as a
// non-fatal expectation with its message, and the path is returned as a string.
std::string Write(const fs::path& path, const std::string& bytes) {
    std::string error;
    EXPECT_TRUE(common::WriteFileAtomically(path.string(), bytes, error)) << error;
    return path.string();
}

// Wraps text in a Word run; xml:space="preserve" keeps its leading and trailing spaces.
std::string TextRun(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

}  // namespace

// ---- the field list ----

TEST(ProtocolFields, TheListInItsOrderFromThePageAndTheReadings) {
    ProtocolSource s;
    // By the expected list, these are in order: the organization, the user's position, the user's
    // name, the subscriber's name, the address and the meter type.
    s.Header = {"ООО «Энергоучёт»", "Инженер", "Сидоров С. С.", "Иванов И. И.", "ул. Садовая, 1", "Меркурий-подобный"};
    s.MeterNumEdit = "0012345";
    s.Main.InfoTimeEdit = 5;
    s.Main.MaxPowerEdit = 15000;
    s.Main.MaxPowerTimeEdit = 30;
    s.Main.ContactorOnTimeEdit = 60;
    // Boxes 0 and 6 come out as Display_power and Display_time "Да". Box 16 has no field in the
    // list, so nothing else turns "Да".
    s.Main.LCDCheckListBox[0] = s.Main.LCDCheckListBox[6] = s.Main.LCDCheckListBox[16] = true;
    // Box 1 gives cPower and box 6 gives cDelayOn; box 9, set below, matches no field and changes
    // nothing.
    s.Main.ContactorControlCheckListBox[1] = s.Main.ContactorControlCheckListBox[6] = true;
    s.Main.ContactorControlCheckListBox[9] = true;
    s.Additional.SecAutoCorrectTimeEdit = -3;
    // By the expectations, combo index 2 shows as "Автоматически" and period index 6 as "30
    // минут".
    s.Additional.TimeShiftComboBox = 2;
    s.Additional.PeriodComboBox = 6;
    // 1000 to 4000 Wh become "1,00" to "4,00" kWh, and E_Value is their sum, 10000 Wh, shown as
    // "10,00".
    const ProtocolFieldList list = ProtocolFields(s, Readings({1000, 2000, 3000, 4000}), kRussian, kToday);
    const std::vector<std::pair<std::string, std::string>> head = {
        {"Abonent_FIO", "Иванов И. И."},
        {"Abonent_Address", "ул. Садовая, 1"},
        {"METER_TYPE", "Меркурий-подобный"},
        {"METER_NUMBER", "0012345"},
        {"ORGANIzATION_Name", "ООО «Энергоучёт»"},
        {"User_Position", "Инженер"},
        {"User_FIO", "Сидоров С. С."},
        {"TimeCorectionValue", "-3"},
        {"WINTER_SUMMER_Type", "Автоматически"},
        {"Period_Integr", "30 минут"},
        {"DisplayRefreshTime", "5"},
        {"MaxPValue", "15000"},
        {"MaxPTime", "30"},
        {"Display_power", "Да"},
        {"Display_voltage", "Нет"},
        {"Display_current", "Нет"},
        {"Display_AMinus", "Нет"},
        {"Display_Frequency", "Нет"},
        {"Display_ZNumber", "Нет"},
        {"Display_time", "Да"},
        {"Display_date", "Нет"},
        {"Display_MonthEnergy", "Нет"},
        {"Display_ActiveTariff", "Нет"},
        {"Display_Version", "Нет"},
        {"Display_T1", "Нет"},
        {"Display_T2", "Нет"},
        {"Display_T3", "Нет"},
        {"Display_T4", "Нет"},
        {"Display_zeros", "Нет"},
        {"cInterface", "Нет"},
        {"cPower", "Да"},
        {"cMagnet", "Нет"},
        {"cRadio", "Нет"},
        {"cVoltage", "Нет"},
        {"cTariff", "Нет"},
        {"cDelayOn", "Да"},
        {"cOnTime", "60"},
        {"T01_Value", "1,00"},
        {"T02_Value", "2,00"},
        {"T03_Value", "3,00"},
        {"T04_Value", "4,00"},
        {"E_Value", "10,00"},
        {"Param_Date", "01.03.2025"},
        {"Stat_Date", "07.03.2025"},
        {"GEN_Date", "07.03.2025"},
        // one schedule all year: one season, one zone of tariff 1 for each day type
        {"SEZON00_BEG", "Январь"},
        {"SEZON00_END", "Декабрь"},
        {"SEZON00_VZR00_BEG", "00:00"},
        {"SEZON00_VZR00_END", "00:00"},
        {"SEZON00_VZR00_TAR", "1"},
        {"SEZON00_VZS00_BEG", "00:00"},
        {"SEZON00_VZS00_END", "00:00"},
        {"SEZON00_VZS00_TAR", "1"},
        {"SEZON00_VZV00_BEG", "00:00"},
        {"SEZON00_VZV00_END", "00:00"},
        {"SEZON00_VZV00_TAR", "1"},
    };
    // Compares the whole ordered list. Here Param_Date comes after E_Value, while the replacement
    // order in ProtocolNames puts it fifth.
    EXPECT_EQ(list.Lines(), head);
    // No period chosen: an empty text, as the empty combo box shows it.
    s.Additional.PeriodComboBox = -1;
    // Index -1 yields an empty text rather than a failure.
    EXPECT_EQ(ProtocolFields(s, Readings({1, 1, 1, 1}), kRussian, kToday).Value("Period_Integr"), "");
}

// Watt-hours are turned into kilowatt-hour text rounded half up to hundredths: 4 Wh gives "0,00",
// 5 Wh gives "0,01", and 1005 Wh gives "1,01". With zeros, the whole part is padded to six digits
// ("000000,50") but never cut, so 1234567891 Wh gives "1234567,89". 17179869180 is four times the
// largest 32-bit reading, which needs the 64-bit input.
TEST(ProtocolFields, EnergiesAsKilowattHours) {
    struct Case {
        std::uint64_t wh;
        bool zeros;
        const char* separator;
        const char* text;
    } cases[] = {
        {500, false, ",", "0,50"},           {500, true, ",", "000000,50"},        {0, true, ",", "000000,00"},
        {0, false, ",", "0,00"},             {4, false, ",", "0,00"},              {5, false, ",", "0,01"},
        {1005, false, ",", "1,01"},          {123456789, true, ",", "123456,79"},  {1234567891, true, ",", "1234567,89"},
        {4294967295u, false, ",", "4294967,30"}, {17179869180ull, true, ",", "17179869,18"}, {500, true, ".", "000000.50"},
    };
    for (const auto& c : cases) {
        // Copied, so that changing the separator leaves kRussian untouched.
        common::FormatSettings f = kRussian;
        f.DecimalSeparator = c.separator;
        EXPECT_EQ(ProtocolEnergyText(c.wh, c.zeros, f), c.text) << c.wh << " " << c.zeros;
    }
}

// A missing tariff reading shows as "Н/Д" and is left out of the sum. For example, 1500 + 500 Wh
// gives "2,00". With every tariff missing, the sum is still a zero value, "000000,00" when zeros
// are on.
TEST(ProtocolFields, NoDataTariffsAndTheSumWithoutThem) {
    ProtocolSource s;
    struct Case {
        bool zeros;
        std::array<std::optional<std::uint32_t>, 4> values;
        std::vector<std::string> texts;  // T01..T04, E_Value
    } cases[] = {
        {false, {1500, std::nullopt, 500, std::nullopt}, {"1,50", "Н/Д", "0,50", "Н/Д", "2,00"}},
        {true, {500, std::nullopt, std::nullopt, std::nullopt}, {"000000,50", "Н/Д", "Н/Д", "Н/Д", "000000,50"}},
        {true, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {"Н/Д", "Н/Д", "Н/Д", "Н/Д", "000000,00"}},
        {false, {4294967295u, 4294967295u, 4294967295u, 4294967295u},
         {"4294967,30", "4294967,30", "4294967,30", "4294967,30", "17179869,18"}},
    };
    // The same source is reused; only box 15 changes between cases, and its state is checked
    // through Display_zeros.
    for (const auto& c : cases) {
        s.Main.LCDCheckListBox[15] = c.zeros;  // "Нули"
        const ProtocolFieldList list = ProtocolFields(s, Readings(c.values), kRussian, kToday);
        std::vector<std::string> texts;
        for (const char* name : {"T01_Value", "T02_Value", "T03_Value", "T04_Value", "E_Value"})
            texts.push_back(list.Value(name));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(list.Value("Display_zeros"), c.zeros ? "Да" : "Нет");
    }
}

TEST(ProtocolFields, SeasonsAndZonesOfTheSchedule) {
    // Winter (October to March): night tariff 2 from 23:00 to 07:00 on every
    // day type, day tariff 1; summer (April to September): tariff 3 from 8:00
    // to 20:00 on working days, tariff 4 on Saturdays all day, 1 otherwise.
    const TariffMonthTable twoSeasons = TableOf([](int m, int k, int c) {
        // Zero-based months 3 to 8 are April to September.
        if (m >= 3 && m <= 8) {
            // Working-day slots 16 to 39 cover 08:00 to 20:00.
            if (c == WorkdayColumn) return k >= 16 && k < 40 ? 3 : 1;
            return c == SaturdayColumn ? 4 : 1;
        }
        // Winter slots 0 to 13 and 46 to 47 carry tariff 2, that is, 23:00 to 07:00.
        return k < 14 || k >= 46 ? 2 : 1;
    });
    ProtocolSource s;
    s.Tariffs = twoSeasons;
    ProtocolFieldList list = ProtocolFields(s, Readings({1, 1, 1, 1}), kRussian, kToday);
    // Seasons that wrap the year end come first, so October to March is season 00. Within a
    // season, a zone that runs over midnight comes first: 23:00 to 07:00 before 07:00 to 23:00.
    // Zones and seasons that do not exist are empty texts.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"SEZON00_BEG", "Октябрь"},        {"SEZON00_END", "Март"},
        {"SEZON00_VZR00_BEG", "23:00"},    {"SEZON00_VZR00_END", "07:00"},   {"SEZON00_VZR00_TAR", "2"},
        {"SEZON00_VZR01_BEG", "07:00"},    {"SEZON00_VZR01_END", "23:00"},   {"SEZON00_VZR01_TAR", "1"},
        {"SEZON00_VZS00_TAR", "2"},        {"SEZON00_VZV01_TAR", "1"},       {"SEZON00_VZR02_BEG", ""},
        {"SEZON01_BEG", "Апрель"},         {"SEZON01_END", "Сентябрь"},
        // the day tariff runs over midnight: it comes first
        {"SEZON01_VZR00_BEG", "20:00"},    {"SEZON01_VZR00_END", "08:00"},   {"SEZON01_VZR00_TAR", "1"},
        {"SEZON01_VZR01_BEG", "08:00"},    {"SEZON01_VZR01_END", "20:00"},   {"SEZON01_VZR01_TAR", "3"},
        {"SEZON01_VZR02_BEG", ""},         {"SEZON01_VZR02_TAR", ""},
        {"SEZON01_VZS00_BEG", "00:00"},    {"SEZON01_VZS00_END", "00:00"},   {"SEZON01_VZS00_TAR", "4"},
        {"SEZON01_VZV00_TAR", "1"},        {"SEZON01_VZS01_BEG", ""},
        {"SEZON02_BEG", ""},               {"SEZON02_END", ""},              {"SEZON03_VZV06_TAR", ""},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(list.Value(name), value) << name;

    // One schedule for the whole year: January to December, nothing for
    // seasons 01 to 03.
    s.Tariffs = TariffMonthTable();
    list = ProtocolFields(s, Readings({1, 1, 1, 1}), kRussian, kToday);
    EXPECT_EQ(list.Value("SEZON00_BEG"), "Январь");
    EXPECT_EQ(list.Value("SEZON00_END"), "Декабрь");
    for (int season = 1; season <= 3; ++season)
        for (const char* field : {"_BEG", "_END", "_VZR00_BEG", "_VZS00_TAR", "_VZV06_END"})
            EXPECT_EQ(list.Value("SEZON0" + std::to_string(season) + field), "") << season << field;

    // December and January together: the season starting in December ends in January.
    s.Tariffs = TableOf([](int m, int, int) { return m == 11 || m == 0 ? 2 : 1; });
    list = ProtocolFields(s, Readings({1, 1, 1, 1}), kRussian, kToday);
    EXPECT_EQ(list.Value("SEZON00_BEG"), "Декабрь");
    EXPECT_EQ(list.Value("SEZON00_END"), "Январь");
    EXPECT_EQ(list.Value("SEZON01_BEG"), "Февраль");
    EXPECT_EQ(list.Value("SEZON01_END"), "Ноябрь");

    // The locale's month names.
    common::FormatSettings english = kRussian;
    // Month names are taken from the format settings, not fixed in the code.
    english.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
    s.Tariffs = twoSeasons;
    EXPECT_EQ(ProtocolFields(s, Readings({1, 1, 1, 1}), english, kToday).Value("SEZON01_END"), "September");
}

TEST(ProtocolFields, SeasonsAndZonesBeyondTheDocumentStayInTheList) {
    // Twelve seasons, and forty-eight zones of every day type.
    ProtocolSource s;
    // A chosen period, so Period_Integr is not the empty text that index -1 gives.
    s.Additional.PeriodComboBox = 0;
    // The tariff changes with every slot, month and day type (values 1 to 4), which gives twelve
    // seasons and forty-eight zones per day type.
    s.Tariffs = TableOf([](int m, int k, int c) { return 1 + (k + m + c) % 4; });
    const ProtocolFieldList list = ProtocolFields(s, Readings({1, 1, 1, 1}), kRussian, kToday);
    EXPECT_EQ(list.Value("SEZON11_BEG"), "Декабрь");
    // The last zone of the day ends at midnight, written "00:00".
    EXPECT_EQ(list.Value("SEZON00_VZR47_END"), "00:00");
    // Counts the replacements that carry text; anything beyond the document's seasons and zones
    // must be dropped there.
    int sent = 0;
    for (const auto& [name, value] : ProtocolReplacements(list, "07.03.2025"))
        if (!value.empty()) ++sent;
    // Four seasons of seven zones of three day types reach the document, and
    // the 45 names before them.
    EXPECT_EQ(sent, 45 + 4 * (2 + 3 * 7 * 3));
}

TEST(ProtocolFields, TheMeterNumberAsTypedOrAsTheMeterAnswered) {
    struct Case {
        const char* typed;
        std::uint32_t answered;
        const char* text;
        const char* file;
    } cases[] = {
        {"12345", 12345, "12345", "07_03_2025_12345.docx"}, {"0012345", 12345, "0012345", "07_03_2025_12345.docx"},
        {"0", 54321, "54321", "07_03_2025_54321.docx"},     {"", 54321, "54321", "07_03_2025_54321.docx"},
        {" 77 ", 77, "77", "07_03_2025_77.docx"},
    };
    // A typed number is kept as typed, leading zeros included ("0012345"), with surrounding spaces
    // trimmed. "0" or an empty text falls back to the number the meter answered.
    for (const auto& c : cases) {
        EXPECT_EQ(ProtocolMeterNumber(c.typed, c.answered), c.text) << c.typed;
    }
    // The same meter on the same day, morning and night: one name.
    EXPECT_EQ(ProtocolFileName(kToday, "12345"), "07_03_2025_12345.docx");
    EXPECT_EQ(ProtocolFileName(*common::DateTime::make(2025, 3, 7, 23, 59, 59), "12345"), "07_03_2025_12345.docx");
    EXPECT_EQ(ProtocolFileName(*common::DateTime::make(2025, 3, 8), "12345"), "08_03_2025_12345.docx");
}

// ---- the replacements ----

TEST(ProtocolReplacements, ThreeHundredFiveNamesInTheirOrder) {
    const std::vector<std::string>& names = ProtocolNames();
    ASSERT_EQ(names.size(), 305u);
    // A set of the same size means no name repeats.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 305u);
    const std::vector<std::string> first = {
        "Abonent_FIO",        "Abonent_Address",    "METER_TYPE",        "METER_NUMBER",      "Param_Date",
        "ORGANIzATION_Name",  "User_Position",      "User_FIO",          "TimeCorectionValue", "WINTER_SUMMER_Type",
        "Period_Integr",      "DisplayRefreshTime", "MaxPValue",         "MaxPTime",          "Display_power",
        "Display_voltage",    "Display_current",    "Display_AMinus",    "Display_Frequency", "Display_ZNumber",
        "Display_time",       "Display_date",       "Display_MonthEnergy", "Display_ActiveTariff", "Display_Version",
        "Display_T1",         "Display_T2",         "Display_T3",        "Display_T4",        "Display_zeros",
        "cInterface",         "cPower",             "cMagnet",           "cRadio",            "cVoltage",
        "cTariff",            "cDelayOn",           "cOnTime",           "T01_Value",         "T02_Value",
        "T03_Value",          "T04_Value",          "E_Value",           "Stat_Date",         "GEN_Date",
        "SEZON00_BEG",        "SEZON00_END",
        // Zone by zone; within a zone working days, Saturdays, then Sundays.
        "SEZON00_VZR00_BEG",  "SEZON00_VZR00_END",  "SEZON00_VZR00_TAR", "SEZON00_VZS00_BEG", "SEZON00_VZS00_END",
        "SEZON00_VZS00_TAR",  "SEZON00_VZV00_BEG",  "SEZON00_VZV00_END", "SEZON00_VZV00_TAR", "SEZON00_VZR01_BEG",
        "SEZON00_VZR01_END",
    };
    // The 45 fixed names come first. Each season then takes 2 + 9 × 7 = 65 names, and zone z of a
    // season starts 2 + 9z into it, with BEG/END/TAR for working days, then Saturdays, then
    // Sundays. For example, 45 + 2 + 54 = 101 is SEZON00_VZR06_BEG.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(first.size())), first);
    EXPECT_EQ(names[45 + 2 + 9 * 6], "SEZON00_VZR06_BEG");
    EXPECT_EQ(names[45 + 2 + 9 * 6 + 5], "SEZON00_VZS06_TAR");
    EXPECT_EQ(names[45 + 2 + 9 * 7 - 1], "SEZON00_VZV06_TAR");
    EXPECT_EQ(names[45 + 65], "SEZON01_BEG");
    // 45 + 65 + 2 + 27 + 6 = 145: the seventh name of zone 03 in season 01, the Sunday BEG.
    EXPECT_EQ(names[45 + 65 + 2 + 9 * 3 + 6], "SEZON01_VZV03_BEG");
    // 45 + 195 + 2 + 54 = 296, season 03's last zone; the final name, at index 304, is its Sunday
    // tariff.
    EXPECT_EQ(names[45 + 65 * 3 + 2 + 9 * 6], "SEZON03_VZR06_BEG");
    EXPECT_EQ(names.back(), "SEZON03_VZV06_TAR");

    // A list with a duplicate name, a GEN_Date of its own and a name the document lacks.
    ProtocolFieldList list;
    list.Add("Abonent_FIO", "первый");
    list.Add("Abonent_FIO", "второй");
    list.Add("GEN_Date", "из списка");
    list.Add("Not_In_The_Document", "x");
    // The result follows ProtocolNames: the first value added under a name wins, names absent from
    // the list get "", the GEN_Date argument replaces the list's value, and unknown names are
    // dropped, so the size stays 305. r[50] is 45 + 2 + 3, the Saturday BEG of zone 00.
    const auto r = ProtocolReplacements(list, "08.03.2025");
    ASSERT_EQ(r.size(), 305u);
    EXPECT_EQ(r[0], (std::pair<std::string, std::string>{"Abonent_FIO", "первый"}));
    EXPECT_EQ(r[1], (std::pair<std::string, std::string>{"Abonent_Address", ""}));
    EXPECT_EQ(r[44], (std::pair<std::string, std::string>{"GEN_Date", "08.03.2025"}));
    EXPECT_EQ(r[50].first, "SEZON00_VZS00_BEG");
}

// Names are replaced one after another in ProtocolNames order, so a value that contains a later
// name is replaced again. Abonent_FIO (0) brings in User_FIO (7), which brings in E_Value (42),
// shown as 1000 Wh, "1,00". METER_TYPE (2) brings in Abonent_FIO, whose turn has already passed,
// so it stays.
TEST(ProtocolDocument, AValueNamingALaterFieldIsChangedAgain) {
    TempFolder dir;
    const std::string tpl = Write(dir.path / "t.docx",
                                  testdocx::Zip(testdocx::MinimalDocument(
                                      "<w:p>" + TextRun("Abonent_FIO | User_FIO | METER_TYPE") + "</w:p>")));
    ProtocolSource s;
    // A chain of later names; an earlier name stays as it is.
    s.Header.Abonent_FIOEdit = "Иванов (исп. User_FIO)";
    s.Header.User_FIOEdit = "Петров, E_Value кВт·ч";
    s.Header.Meter_typeEdit = "Abonent_FIO";
    const ProtocolFieldList list = ProtocolFields(s, Readings({1000, 0, 0, 0}), kRussian, kToday);
    std::string path, error;
    // Takes the template and target folder, the file name and the replacements; on success it sets
    // the written file's path, and on failure it sets the error text.
    ASSERT_TRUE(WriteProtocolDocument({tpl, (dir.path / "out").string()}, "p.docx",
                                      ProtocolReplacements(list, "07.03.2025"), path, error))
        << error;
    std::string bytes;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error));
    testdocx::Parts parts;
    ASSERT_TRUE(testdocx::Unzip(bytes, parts, error)) << error;
    EXPECT_EQ(testdocx::DocumentText(parts),
              "Иванов (исп. Петров, 1,00 кВт·ч) | Петров, 1,00 кВт·ч | Abonent_FIO\n");
}

TEST(ProtocolDocument, TheSameFileTwiceADayAndNothingHalfWritten) {
    TempFolder dir;
    const std::string tpl =
        Write(dir.path / "t.docx", testdocx::Zip(testdocx::MinimalDocument("<w:p>" + TextRun("[E_Value]") + "</w:p>")));
    // A folder two levels deep that does not exist yet; the writer creates both levels.
    const fs::path out = dir.path / "Протоколы параметризации" / "вложенная";
    std::string path, error;
    // A second protocol of the same meter on the same day replaces the first.
    for (const char* value : {"1,00", "2,00"}) {
        ASSERT_TRUE(WriteProtocolDocument({tpl, out.string()}, ProtocolFileName(kToday, "12345"), {{"E_Value", value}},
                                          path, error))
            << error;
        EXPECT_EQ(path, (out / "07_03_2025_12345.docx").string());
    }
    std::string bytes;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error));
    testdocx::Parts parts;
    ASSERT_TRUE(testdocx::Unzip(bytes, parts, error)) << error;
    EXPECT_EQ(testdocx::DocumentText(parts), "[2,00]\n");
    // Only the template, the created folders and the one protocol remain; no temporary file is
    // left behind.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"t.docx", "Протоколы параметризации",
                                                     "Протоколы параметризации/вложенная",
                                                     "Протоколы параметризации/вложенная/07_03_2025_12345.docx"}));

    // What cannot be used or written leaves the folder as it was.
    Write(dir.path / "plain.txt", "не архив");
    // A folder holding the output file's name, so the final write cannot put a file there.
    fs::create_directories(dir.path / "busy" / "07_03_2025_12345.docx");
    struct Case {
        const char* what;
        std::string tpl, folder;
        const char* error;  // its beginning
    } cases[] = {
        {"no template", (dir.path / "нет.docx").string(), (dir.path / "new1").string(),
         "шаблон не найден: "},
        {"not a zip", (dir.path / "plain.txt").string(), (dir.path / "new2").string(),
         "не является документом docx (zip): "},
        {"a file where the folder goes", tpl, (dir.path / "plain.txt" / "sub").string(), "не удалось создать папку "},
        {"a folder where the file goes", tpl, (dir.path / "busy").string(), "не удалось записать протокол: "},
    };
    // Taken after the setup, so each failing case must leave exactly this listing.
    const auto before = dir.Files();
    for (const auto& c : cases) {
        path.clear();
        EXPECT_FALSE(WriteProtocolDocument({c.tpl, c.folder}, "07_03_2025_12345.docx", {{"E_Value", "3,00"}}, path,
                                           error))
            << c.what;
        // rfind at position 0 tests only that the error begins with the expected prefix; the path
        // or reason that follows varies.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        // On failure the output path stays empty as well as the folder unchanged.
        EXPECT_TRUE(path.empty()) << c.what;
        EXPECT_EQ(dir.Files(), before) << c.what;
    }
}

// ---- the meter ----

namespace {

// A scripted meter: each request is answered by the lambda that Serve installs. The inherited
// commands list records the requests, which Indexes and the request counts inspect.
struct ProtocolWire : stats_test::WireMeter {
    // Energies of tariffs 0..3 (nullopt: "no data"), the access journal's
    // header byte 2 and its records by index.
    std::array<std::optional<std::uint32_t>, 4> energies = {1000, 2000, 3000, 4000};
    // Applies only to tariff 1, so a refusal stops the reading after two energy requests.
    std::uint8_t failEnergy = 0;  // result code for tariff 1, 0: none
    // Sent as the third byte of the journal header reply; the reader turns it into a record index.
    std::uint8_t position = 0;
    std::map<int, Bytes> records;
    bool failHeader = false, failRecord = false;

    // The lambda captures this, so each answer uses the fields as they are when the request
    // arrives.
    void Serve() {
        answer = [this](const Bytes& c) -> Bytes {
            if (c[0] == 0x0C) {
                // The reply is the result code alone.
                if (failEnergy != 0 && c[4] == 1) return {failEnergy};
                const auto v = energies[c[4]];
                // A missing reading is answered with the single byte 0x0F, which the reader treats
                // as "no data" and not as a failure.
                if (!v) return {0x0F};
                // The value follows two leading bytes, low byte first.
                return {0x00, 0x0C, static_cast<std::uint8_t>(*v), static_cast<std::uint8_t>(*v >> 8),
                        static_cast<std::uint8_t>(*v >> 16), static_cast<std::uint8_t>(*v >> 24)};
            }
            // Journal requests echo their four command bytes after a zero status; bytes 2 and 3
            // form the index, low byte first.
            Bytes reply = {0x00, c[0], c[1], c[2], c[3]};
            const int index = c[2] | (c[3] << 8);
            // Structure 11 is the header, whose index the tests expect to be 6; the other
            // structure is answered with a record.
            if (c[1] == 11) {
                if (failHeader) return {0x09};
                reply.insert(reply.end(), {0x11, 0x00, position, 0x00, 0x00});
            } else {
                if (failRecord) return {0x09};
                const auto it = records.find(index);
                // An index with no record gets seven zero bytes, which the reader reports as "Нет
                // данных".
                const Bytes rec = it != records.end() ? it->second : Bytes(7, 0);
                reply.insert(reply.end(), rec.begin(), rec.end());
            }
            return reply;
        };
    }
    // The indexes requested for one structure, in the order they were sent, decoded as in Serve.
    std::vector<int> Indexes(std::uint8_t structure) const {
        std::vector<int> out;
        for (const auto& c : commands)
            if (c.size() >= 4 && c[0] == 0x14 && c[1] == structure) out.push_back(c[2] | (c[3] << 8));
        return out;
    }
};

// 2024-03-05 14:07:08 packed, low byte first, as event 1 ("Администратор").
const Bytes kAccessMarch5 = {0x01, 0xE4, 0x70, 0x65, 0x30, 0x00, 0x00};

}  // namespace

// The record read sits at a fixed base plus the header's position. With version 4 the base is 95,
// so position 3 reads 98 and 16 reads 111; with version 100 the base is 299, so position 1 reads
// 300. Position 0 reads no record at all, and a time field that is no date is shown with its hex
// value.
TEST_F(ProtocolWire, EnergiesThenTheLatestAccessRecord) {
    struct Case {
        const char* what;
        std::uint16_t version;
        std::uint8_t position;
        std::map<int, Bytes> records;
        std::vector<int> indexes;  // of structure 12
        const char* date;
    } cases[] = {
        {"record 3 of 16", 4, 3, {{98, kAccessMarch5}}, {98}, "05.03.2024"},
        {"the last of 16", 4, 16, {{111, kAccessMarch5}}, {111}, "05.03.2024"},
        {"record 1 of 50", 100, 1, {{300, kAccessMarch5}}, {300}, "05.03.2024"},
        {"an empty record", 4, 5, {}, {100}, "Нет данных"},
        {"nothing recorded: no record read", 4, 0, {{95, kAccessMarch5}}, {}, "Нет данных"},
        {"a time that is no date", 4, 1, {{96, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}}}, {96},
         "Неверная дата (0xFFFFFFFF)"},
    };
    // The same moment as kAccessMarch5, so the energy requests carry the date bytes that the
    // records also hold.
    const common::DateTime now = *common::DateTime::make(2024, 3, 5, 14, 7, 8);
    for (const auto& c : cases) {
        version = c.version;
        position = c.position;
        records = c.records;
        commands.clear();
        Serve();
        auto ctx = Context();
        ProtocolReadings r;
        ASSERT_TRUE(ReadProtocolReadings(ctx, now, r)) << c.what << ": " << ctx.StatusText;
        EXPECT_EQ(r.AccessDate, c.date) << c.what;
        EXPECT_EQ(Indexes(11), std::vector<int>{6}) << c.what;
        EXPECT_EQ(Indexes(12), c.indexes) << c.what;
        EXPECT_EQ(r.MeterNumber, 12345u);
        // Four energy requests first: type 0, tariff t, today, slice 0.
        ASSERT_GE(commands.size(), 5u);
        for (std::uint8_t t = 0; t < 4; ++t)
            EXPECT_EQ(commands[t], (Bytes{0x0C, 0x65, 0x30, 0x00, t, 0x00})) << c.what;
        EXPECT_EQ(r.Energies.Value[3], 4000u);
    }
}

// The request counts show where the reading stops. A refused energy stops at tariff 1 after 2
// requests. With the 4 energy requests done, a refused header gives 5 and a refused record 6.
// Position 17 lies past a 16-record journal, so no record is requested and the count is 5.
TEST_F(ProtocolWire, FailuresOfTheReads) {
    struct Case {
        const char* what;
        std::function<void(ProtocolWire&)> set;
        bool ok;
        const char* status;
        std::size_t requests;
    } cases[] = {
        {"no data is no failure", [](ProtocolWire& w) { w.energies[2] = std::nullopt; }, true, "", 6},
        {"a refused energy", [](ProtocolWire& w) { w.failEnergy = 0x09; }, false, "Ошибка чтения текущих энергий", 2},
        {"the header refused", [](ProtocolWire& w) { w.failHeader = true; }, false,
         "Ошибка чтения даты доступа к счетчику", 5},
        {"the record refused", [](ProtocolWire& w) { w.failRecord = true; }, false,
         "Ошибка чтения даты доступа к счетчику", 6},
        {"a position beyond the journal", [](ProtocolWire& w) { w.position = 17; }, false,
         "Ошибка чтения даты доступа к счетчику", 5},
    };
    for (const auto& c : cases) {
        // The fixture persists across cases, so every field a case may change is reset before it
        // runs.
        energies = {1000, 2000, 3000, 4000};
        failEnergy = 0;
        failHeader = failRecord = false;
        position = 2;
        commands.clear();
        c.set(*this);
        Serve();
        auto ctx = Context();
        ProtocolReadings r;
        EXPECT_EQ(ReadProtocolReadings(ctx, common::DateTime::now(), r), c.ok) << c.what;
        EXPECT_EQ(ctx.StatusText, c.status) << c.what;
        EXPECT_EQ(commands.size(), c.requests) << c.what;
    }
}

TEST_F(ProtocolWire, NoDocumentWithoutTheReadings) {
    TempFolder dir;
    const std::string tpl =
        Write(dir.path / "t.docx", testdocx::Zip(testdocx::MinimalDocument("<w:p>" + TextRun("E_Value") + "</w:p>")));
    // The reading fails at the energies, before any document work.
    failEnergy = 0x09;
    Serve();
    auto ctx = Context();
    std::string path;
    // No document and no output folder are made; the status is the reading error alone.
    EXPECT_FALSE(BuildParametrizationProtocol(ctx, ProtocolSource(), {tpl, (dir.path / "out").string()}, path));
    EXPECT_EQ(ctx.StatusText, "Ошибка чтения текущих энергий");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"t.docx"});

    // A template that is not there: the reason after the fixed prefix.
    failEnergy = 0;
    // Position 1 makes the reader ask for record 96, which is filled here, so reading succeeds and
    // the failure comes from the template.
    position = 1;
    records = {{96, kAccessMarch5}};
    Serve();
    auto again = Context();
    EXPECT_FALSE(BuildParametrizationProtocol(again, ProtocolSource(), {(dir.path / "нет.docx").string(),
                                                                         (dir.path / "out").string()},
                                              path));
    // A failure in writing is reported as a fixed prefix followed by the writer's own error.
    EXPECT_EQ(again.StatusText, "Ошибка формирования протокола: шаблон не найден: " + (dir.path / "нет.docx").string());
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"t.docx"});
}

// ---- the whole protocol against the emulated meter ----

namespace {
struct ProtocolSim : stats_test::SimMeter {};

// Reads tariff t's current energy straight from the meter and formats it without zeros, as the
// document does by default.
std::string EnergyText(meter34::TMeter& meter, std::uint8_t tariff) {
    std::uint32_t v = 0;
    EXPECT_TRUE(meter.GetEnergy(0, tariff, common::DateTime::now(), 0, v));
    return ProtocolEnergyText(v, false, common::FormatSettings::Russian());
}
}  // namespace

TEST_F(ProtocolSim, TheBuiltTemplateFilledFromTheMeter) {
    TempFolder dir;
    ProtocolSource s;
    s.MeterNumEdit = "12345";
    s.Header.Abonent_FIOEdit = "Иванов Иван Иванович";
    // Winter nights on tariff 2 and summer on tariff 1 all day, so the text must hold both seasons
    // and the 23:00 and 07:00 bounds.
    s.Tariffs = TableOf([](int m, int k, int) { return m >= 3 && m <= 8 ? 1 : (k < 14 || k >= 46 ? 2 : 1); });
    // The meter was accessed: its access journal has a record.
    emu->withMeter([](sim34::MeterModel& m) {
        // Gives journal 6, the one whose header the reader requests, one record, and sets its
        // count so the header reports a position.
        m.state().journals[6] = {{1, sim34::PackDateTime32(*common::DateTime::make(2025, 2, 14, 10, 30))}};
        m.state().journalCounts[6] = 1;
    });
    auto ctx = Context();
    std::string path;
    // Energies read before and after: the document holds one of each pair
    // (the meter counts on while it is read).
    std::array<std::string, 4> before, after;
    // The emulated meter keeps counting, so each tariff's text must match either the reading taken
    // before the build or the one taken after it.
    for (std::uint8_t t = 0; t < 4; ++t) before[t] = EnergyText(ctx.Meter(), t);
    ASSERT_TRUE(BuildParametrizationProtocol(ctx, s, {QUORVANE_PROTOCOL_TEMPLATE, dir.path.string()}, path))
        << ctx.StatusText;
    for (std::uint8_t t = 0; t < 4; ++t) after[t] = EnergyText(ctx.Meter(), t);
    EXPECT_EQ(ctx.StatusText, "Протокол сформирован");
    // The build uses the current date for the file name, so the expected name is formatted from
    // now and not from kToday.
    const std::string today = kRussian.Format(common::DateTime::now(), "dd_MM_yyyy");
    EXPECT_EQ(path, (dir.path / (today + "_12345.docx")).string());

    std::string bytes, error, text;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    ASSERT_TRUE(testdocx::ReadDocumentText(bytes, text, error)) << error;
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(text.find(before[t]) != std::string::npos || text.find(after[t]) != std::string::npos)
            << "tariff " << t + 1 << ": " << before[t] << " / " << after[t];
    for (const char* expected : {"Иванов Иван Иванович", "14.02.2025", "Октябрь", "Март", "Апрель", "Сентябрь",
                                 "23:00", "07:00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // No placeholder is left, in any letter case.
    std::string folded = text;
    // tolower on single bytes in the default locale folds only ASCII letters, so placeholders in
    // any letter case are caught while Cyrillic text is left as it is.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : ProtocolNames()) {
        std::string n = name;
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(folded.find(n), std::string::npos) << name;
    }
    // Fragments common to many names, to catch partly replaced or unknown placeholders as well.
    for (const char* rest : {"sezon", "_value", "_date", "display_"})
        EXPECT_EQ(folded.find(rest), std::string::npos) << rest;
}
