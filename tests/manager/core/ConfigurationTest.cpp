// The configuration file: its keys and their order, the load rules with
// their defaults and refusals, byte-exact saving, the HTML export with its
// first-occurrence placeholders, and reading, writing and checking a meter
// against a configuration on the emulated meter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "tests/support/TextEdits.h"
#include "manager/core/Access.h"
#include "manager/core/Configuration.h"
#include "tests/manager/core/MeterSim.h"

using namespace manager::core;

namespace {

// Parses test text written in UTF-8 after converting it to Windows-1251, the encoding the loader
// gets from files, so Cyrillic values such as "30 минут" can match the list items.
common::IniFile Ini(const std::string& utf8) {
    common::IniFile ini;
    ini.Parse(common::Utf8ToCp1251(utf8));
    return ini;
}

// The number of lines of text that start with prefix.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
    int n = 0;
    // Lines are split on "\r\n" only. The prefix is checked at each line start, including a last
    // line that has no terminator, and the loop ends when no further CRLF follows. Example:
    // "ab\r\nac" with prefix "a" gives 2; empty text gives 0.
    for (std::size_t p = 0; p < text.size();) {
        if (text.compare(p, prefix.size(), prefix) == 0) ++n;
        const auto e = text.find("\r\n", p);
        if (e == std::string::npos) break;
        p = e + 2;
    }
    return n;
}

// A scratch folder named after the process id and the running test, so separate tests and parallel
// runs never share files. It is created on construction and removed with everything in it on
// destruction.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cfg-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

}  // namespace

// Only two tariff cells, (1,5,2) and (11,47,3), are moved off the default of 1, so their lines can
// be picked out among the 2304 written.
TEST(ConfigurationFile, KeysStandInTheFilesOrderWrittenOutByHand) {
    Configuration c;
    c.Main.InfoTimeEdit = 7;
    c.Main.LCDCheckListBox[16] = true;
    c.Main.ContactorControlCheckListBox[9] = true;
    c.Additional.PeriodComboBox = 6;
    c.Holidays = {"01.01", "07.01"};
    c.Tariffs.Cell(1, 5, 2) = 3;
    c.Tariffs.Cell(11, 47, 3) = 4;
    const std::string text = common::Cp1251ToUtf8(ConfigurationText(c));
    const std::string head =
        "[Parameters]\r\nInfoTimeEdit=7\r\nMaxPowerEdit=2\r\nMaxPowerTimeEdit=0\r\n"
        "LCDCheckListBox0=0\r\nLCDCheckListBox1=0\r\nLCDCheckListBox2=0\r\nLCDCheckListBox3=0\r\n"
        "LCDCheckListBox4=0\r\nLCDCheckListBox5=0\r\nLCDCheckListBox6=0\r\nLCDCheckListBox7=0\r\n"
        "LCDCheckListBox8=0\r\nLCDCheckListBox9=0\r\nLCDCheckListBox10=0\r\nLCDCheckListBox11=0\r\n"
        "LCDCheckListBox12=0\r\nLCDCheckListBox13=0\r\nLCDCheckListBox14=0\r\nLCDCheckListBox15=0\r\n"
        "LCDCheckListBox16=1\r\n"
        "ContactorControlCheckListBox0=0\r\nContactorControlCheckListBox1=0\r\nContactorControlCheckListBox2=0\r\n"
        "ContactorControlCheckListBox3=0\r\nContactorControlCheckListBox4=0\r\nContactorControlCheckListBox5=0\r\n"
        "ContactorControlCheckListBox6=0\r\nContactorControlCheckListBox7=0\r\nContactorControlCheckListBox8=0\r\n"
        "ContactorControlCheckListBox9=1\r\n"
        "ContactorOnTimeEdit=15\r\nReinitCheckBox=0\r\nReinitTimeEdit=30\r\n"
        "[DopParameters]\r\nSecAutoCorrectTimeEdit=0\r\nPeriodComboBox=30 минут\r\nTimeShiftComboBox=Нет\r\n"
        "SummerDateEdit=01.01\r\nSummerTimeEdit=2\r\nSummerShiftEdit=0\r\n"
        "WinterDateEdit=01.01\r\nWinterTimeEdit=2\r\nWinterShiftEdit=0\r\n"
        "[Holidays]\r\nHolidaysListBox0=01.01\r\nHolidaysListBox1=07.01\r\n"
        "[Tarifs]\r\nTarifsData 0 00=1\r\nTarifsData 0 01=1\r\nTarifsData 0 02=1\r\nTarifsData 0 03=1\r\n"
        "TarifsData 0 10=1\r\n";
    // The head fixes the order of the keys and the defaults written for untouched fields:
    // MaxPowerEdit 2, ContactorOnTimeEdit 15, ReinitTimeEdit 30, tariff cells 1, and item 6
    // written as its text "30 минут".
    EXPECT_EQ(text.substr(0, head.size()), head);
    // One line per tariff cell: 12 months × 48 slots × 4 columns = 2304, the same grid the export
    // test walks.
    EXPECT_EQ(LinesStartingWith(text, "TarifsData"), 2304);
    EXPECT_NE(text.find("\r\nTarifsData 1 52=3\r\nTarifsData 1 53=1\r\nTarifsData 1 60=1\r\n"), std::string::npos);
    // Month and slot are each padded to two characters with a leading space, and the column is one
    // digit. Month 9, slot 47, column 3 is "TarifsData 9473"; month 10, slot 0, column 0 is
    // "TarifsData10 00".
    EXPECT_NE(text.find("\r\nTarifsData 9473=1\r\nTarifsData10 00=1\r\n"), std::string::npos);
    // Each of the last two lines is 19 bytes ("TarifsData11472=1\r\n"), so the final 38 bytes are
    // exactly these two, with cell (11,47,3) set to 4.
    EXPECT_EQ(text.substr(text.size() - 38), "TarifsData11472=1\r\nTarifsData11473=4\r\n");
    EXPECT_EQ(TariffKey(0, 0, 0), "TarifsData 0 00");
    EXPECT_EQ(TariffKey(1, 5, 2), "TarifsData 1 52");

    // No item chosen is an empty text; an empty holiday list writes no section.
    Configuration fresh;
    // A default-constructed configuration: its period has no list item to write, and its holiday
    // list is empty, so [Tarifs] follows the winter keys directly.
    const std::string freshText = common::Cp1251ToUtf8(ConfigurationText(fresh));
    EXPECT_NE(freshText.find("\r\nPeriodComboBox=\r\n"), std::string::npos);
    EXPECT_EQ(freshText.find("[Holidays]"), std::string::npos);
    EXPECT_NE(freshText.find("WinterShiftEdit=0\r\n[Tarifs]\r\n"), std::string::npos);
}

// LoadConfiguration writes into a configuration that already holds values. Every field away from
// its default shows which fields a sparse file overwrites and which it leaves.
TEST(ConfigurationFile, MissingKeysTakeTheirDefaultsThroughTheControlsLimits) {
    // A window that has been used: every value away from its default.
    Configuration c;
    c.Main.InfoTimeEdit = 9;
    c.Main.MaxPowerEdit = 500;
    c.Main.MaxPowerTimeEdit = 20;
    c.Main.ContactorOnTimeEdit = 100;
    c.Main.ReinitTimeEdit = 600;
    c.Main.ReinitCheckBox = true;
    for (bool& t : c.Main.LCDCheckListBox) t = true;
    for (bool& t : c.Main.ContactorControlCheckListBox) t = true;
    c.Additional.SecAutoCorrectTimeEdit = 4;
    c.Additional.PeriodComboBox = 1;
    c.Additional.TimeShiftComboBox = 2;
    c.Additional.SummerDateEdit = "31.03";
    c.Additional.SummerTimeEdit = 5;
    c.Tariffs.Cell(3, 3, 3) = 4;
    c.Holidays = {"08.03"};

    // A configuration of nothing but an empty holiday list: the sections it
    // lacks are said once each, their keys take the defaults.
    const auto findings = LoadConfiguration(Ini("[Holidays]\r\n"), c);
    EXPECT_EQ(common::FindingLines(findings),
              "[Parameters]: нет раздела в файле\n[DopParameters]: нет раздела в файле\n[Tarifs]: нет раздела в файле");
    // 0 from the missing keys, then the limits of the controls.
    EXPECT_EQ(c.Main.InfoTimeEdit, 3);
    EXPECT_EQ(c.Main.MaxPowerEdit, 2);
    EXPECT_EQ(c.Main.MaxPowerTimeEdit, 0);
    EXPECT_EQ(c.Main.ContactorOnTimeEdit, 15);
    EXPECT_EQ(c.Main.ReinitTimeEdit, 30);
    EXPECT_FALSE(c.Main.ReinitCheckBox);
    for (bool t : c.Main.LCDCheckListBox) EXPECT_FALSE(t);
    for (bool t : c.Main.ContactorControlCheckListBox) EXPECT_FALSE(t);
    EXPECT_EQ(c.Additional.SecAutoCorrectTimeEdit, 0);
    EXPECT_EQ(c.Additional.PeriodComboBox, 6);     // "30 минут"
    EXPECT_EQ(c.Additional.TimeShiftComboBox, 0);  // "Нет"
    EXPECT_EQ(c.Additional.SummerDateEdit, "1.01");
    EXPECT_EQ(c.Additional.SummerTimeEdit, 2);
    // The holiday section is present with no keys, so the earlier list is replaced by an empty one
    // rather than kept.
    EXPECT_TRUE(c.Holidays.empty());
    // Here the whole [Tarifs] section is missing, so no tariff cell is touched.
    EXPECT_EQ(c.Tariffs.Cell(3, 3, 3), 4);  // a missing tariff key leaves its cell
}

// Keys containing "ComboBox" are routed to [DopParameters] and the rest to [Parameters]. Fields a
// case does not name take what an otherwise empty section gives: InfoTimeEdit 3, MaxPowerEdit 2,
// PeriodComboBox 6, TimeShiftComboBox 0, nothing ticked.
TEST(ConfigurationFile, ValuesAreReadByTheRulesOfTheirKind) {
    struct Case {
        const char* lines;  // in [Parameters] or [DopParameters] as the key says
        int infoTime, maxPower, period, timeShift;
        bool tick0, reinit;
    } cases[] = {
        {"InfoTimeEdit=5\r\nMaxPowerEdit=1235", 5, 1235, 6, 0, false, false},
        {"InfoTimeEdit=99\r\nMaxPowerEdit=-4", 99, -4, 6, 0, false, false},          // the meter's fields hold them
        {"InfoTimeEdit=256\r\nMaxPowerEdit=21474837", 10, 25000, 6, 0, false, false},  // beyond: the nearer limit
        {"InfoTimeEdit=5.5\r\nMaxPowerEdit=99999999999", 3, 2, 6, 0, false, false},   // no 32-bit whole numbers: missing
        {"LCDCheckListBox0=7\r\nReinitCheckBox=-1", 3, 2, 6, 0, true, true},          // any non-zero number ticks
        {"LCDCheckListBox0=да\r\nReinitCheckBox=0", 3, 2, 6, 0, false, false},        // not a number: unticked
        {"PeriodComboBox=1 ЧАС\r\nTimeShiftComboBox=по таблице", 3, 2, 7, 1, false, false},
        {"PeriodComboBox=45 минут\r\nTimeShiftComboBox=", 3, 2, -1, -1, false, false},  // no item chosen
    };
    for (const Case& k : cases) {
        std::string parameters, dop;
        // Splits the case text on CRLF. When no CRLF is left, substr(0, npos) takes the whole
        // remainder as the last line and rest becomes empty, which ends the loop.
        for (std::string rest = k.lines; !rest.empty();) {
            const auto e = rest.find("\r\n");
            const std::string line = rest.substr(0, e);
            rest = e == std::string::npos ? "" : rest.substr(e + 2);
            (line.find("ComboBox") != std::string::npos ? dop : parameters) += line + "\r\n";
        }
        // A fresh configuration for each case, so one case's values cannot carry into the next.
        Configuration c;
        LoadConfiguration(Ini("[Parameters]\r\n" + parameters + "[DopParameters]\r\n" + dop), c);
        EXPECT_EQ(c.Main.InfoTimeEdit, k.infoTime) << k.lines;
        EXPECT_EQ(c.Main.MaxPowerEdit, k.maxPower) << k.lines;
        EXPECT_EQ(c.Additional.PeriodComboBox, k.period) << k.lines;
        EXPECT_EQ(c.Additional.TimeShiftComboBox, k.timeShift) << k.lines;
        EXPECT_EQ(c.Main.LCDCheckListBox[0], k.tick0) << k.lines;
        EXPECT_EQ(c.Main.ReinitCheckBox, k.reinit) << k.lines;
    }
}

// Holiday keys are matched regardless of letter case ("holidayslistbox1" is taken).
// HolidaysListBox3 is ignored because HolidaysListBox2 is missing, and the previous "09.05" is
// replaced, not appended to.
TEST(ConfigurationFile, HolidaysAreReadUntilTheFirstMissingKeyAndReplaceTheList) {
    Configuration c;
    c.Holidays = {"09.05"};
    const auto ini = Ini("[Holidays]\r\nHolidaysListBox0=01.01\r\nholidayslistbox1=7.1\r\nHolidaysListBox3=08.03\r\n");
    LoadConfiguration(ini, c);
    EXPECT_EQ(c.Holidays, (std::vector<std::string>{"01.01", "7.1"}));  // taken as written
    // Loading the same file again must give the same two entries: each load replaces the list.
    LoadConfiguration(ini, c);
    EXPECT_EQ(c.Holidays.size(), 2u);  // twice: the same list, not a doubled one
    // A value of "-" ends the list just as a missing key does, so "02.05" after it is not taken.
    LoadConfiguration(Ini("[Holidays]\r\nHolidaysListBox0=01.05\r\nHolidaysListBox1=-\r\nHolidaysListBox2=02.05\r\n"), c);
    EXPECT_EQ(c.Holidays, (std::vector<std::string>{"01.05"}));  // "-" stands for a missing key
}

// Each case loads a damaged variant of a file saved by the program into a copy of a window whose
// values differ from that file's, so any field taken from the file, kept, or reset is visible.
TEST(ConfigurationFile, EveryDamageIsFoundWithItsReasonAndTheWindowStillTakesWhatItCan) {
    // A whole file as the program saves it, and the window it is loaded into.
    Configuration saved;
    saved.Additional.PeriodComboBox = 6;
    saved.Holidays = {"01.01", "07.01", "08.03"};
    const std::string whole = common::Cp1251ToUtf8(ConfigurationText(saved));
    Configuration window;
    window.Main.InfoTimeEdit = 7;
    window.Additional.SummerDateEdit = "15.06";
    window.Tariffs.Cell(0, 0, 0) = 2;
    window.Holidays = {"09.05"};
    auto edit = [&whole](const std::string& from, const std::string& to) { return testsupport::Edited(whole, from, to); };
    auto cutAfter = [&whole](const std::string& line) { return testsupport::CutAfter(whole, line); };
    // Fixed pseudo-random bytes: a linear congruential step modulo 2^32 (unsigned wrap-around),
    // keeping the top byte of each step. The fixed seed makes every run see the same 512 bytes.
    std::string random(512, '\0');
    std::uint32_t x = 12345;
    for (char& ch : random) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const std::string notConfiguration =
        "не файл конфигурации: нет разделов [Parameters], [DopParameters], [Holidays], [Tarifs]";
    const std::string utf8 = "прочитан как UTF-8 (программа пишет Windows-1251)";
    // Expected result of one damaged file: how many findings, the text of the first and last, and
    // an optional check of what was loaded. An empty last skips the last-line check.
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t count;        // findings
        std::string first, last;  // their first and last lines
        std::function<void(const Configuration&)> check = {};
    } cases[] = {
        {"empty", "", 1, notConfiguration, notConfiguration},
        {"a text", common::Utf8ToCp1251("Купить:\r\nмолоко = 2\r\n"), 1, notConfiguration, notConfiguration},
        {"random bytes", random, 1, "не текстовый файл", "не текстовый файл"},
        {"cut after its second line", cutAfter("InfoTimeEdit=3\r\n"), 34, "MaxPowerEdit: нет в файле",
         "[Tarifs]: нет раздела в файле"},
        {"cut inside the holidays", cutAfter("HolidaysListBox1=07.01\r\n"), 1, "[Tarifs]: нет раздела в файле",
         "[Tarifs]: нет раздела в файле",
         [](const Configuration& c) { EXPECT_EQ(c.Holidays, (std::vector<std::string>{"01.01", "07.01"})); }},
        {"cut inside the tariffs", cutAfter("TarifsData 5 00=1\r\n"), 2304 - 5 * 192 - 1,
         "TarifsData 5 01: нет в файле", "TarifsData11473: нет в файле"},
        {"cut before its last line", cutAfter("TarifsData11472=1\r\n"), 1, "TarifsData11473: нет в файле",
         "TarifsData11473: нет в файле"},
        {"a misnamed section", edit("[Tarifs]", "[Tarif]"), 1, "[Tarifs]: нет раздела в файле",
         "[Tarifs]: нет раздела в файле", [](const Configuration& c) { EXPECT_EQ(c.Tariffs.Cell(0, 0, 0), 2); }},
        {"a byte-order mark", "\xEF\xBB\xBF" + whole, 1, "текст в кодировке UTF-8 с меткой BOM " + utf8,
         "текст в кодировке UTF-8 с меткой BOM " + utf8,
         [](const Configuration& c) { EXPECT_EQ(c.Additional.PeriodComboBox, 6); }},
        {"UTF-8 text", whole, 1, "текст в кодировке UTF-8 " + utf8, "текст в кодировке UTF-8 " + utf8,
         [](const Configuration& c) { EXPECT_EQ(c.Additional.TimeShiftComboBox, 0); }},
        {"a non-number", edit("InfoTimeEdit=3", "InfoTimeEdit=abc"), 1, "InfoTimeEdit=abc: не целое число", "",
         [](const Configuration& c) { EXPECT_EQ(c.Main.InfoTimeEdit, 3); }},
        {"a tick that is no number", edit("LCDCheckListBox3=0", "LCDCheckListBox3=да"), 1,
         "LCDCheckListBox3=да: не целое число", ""},
        {"a date that is no day", edit("SummerDateEdit=01.01", "SummerDateEdit=31.02"), 1,
         "SummerDateEdit=31.02: не день и месяц (дд.мм)", "",
         [](const Configuration& c) { EXPECT_EQ(c.Additional.SummerDateEdit, "15.06"); }},
        {"an empty date", edit("WinterDateEdit=01.01", "WinterDateEdit="), 1, "WinterDateEdit=: не день и месяц (дд.мм)", ""},
        {"an hour 25", edit("SummerTimeEdit=2", "SummerTimeEdit=25"), 1,
         "SummerTimeEdit=25: вне пределов поля счетчика 0..23", ""},
        {"an hour the meter holds beyond the control", edit("SummerTimeEdit=2", "SummerTimeEdit=23"), 0, "", "",
         [](const Configuration& c) { EXPECT_EQ(c.Additional.SummerTimeEdit, 23); }},
        {"an item the list lacks", edit("PeriodComboBox=30 минут", "PeriodComboBox=45 минут"), 1,
         "PeriodComboBox=45 минут: нет такого пункта в списке", "",
         [](const Configuration& c) { EXPECT_EQ(c.Additional.PeriodComboBox, -1); }},
        {"an item number for a text", edit("TimeShiftComboBox=Нет", "TimeShiftComboBox=2"), 1,
         "TimeShiftComboBox=2: нет такого пункта в списке", ""},
        {"a number beyond its field", edit("MaxPowerEdit=2", "MaxPowerEdit=99999999999"), 1,
         "MaxPowerEdit=99999999999: вне пределов поля счетчика -21474836..21474836", "",
         [](const Configuration& c) { EXPECT_EQ(c.Main.MaxPowerEdit, 2); }},
        {"a number the field holds beyond the control", edit("MaxPowerEdit=2", "MaxPowerEdit=30000"), 0, "", "",
         [](const Configuration& c) { EXPECT_EQ(c.Main.MaxPowerEdit, 30000); }},
        {"a tariff beyond its two bits", edit("TarifsData 0 00=1", "TarifsData 0 00=5"), 1,
         "TarifsData 0 00=5: вне пределов поля счетчика 1..4", "",
         [](const Configuration& c) { EXPECT_EQ(c.Tariffs.Cell(0, 0, 0), 2); }},
        {"tariff 0", edit("TarifsData 0 00=1", "TarifsData 0 00=0"), 1, "TarifsData 0 00=0: вне пределов поля счетчика 1..4", ""},
        {"a tariff that is no number", edit("TarifsData 0 00=1", "TarifsData 0 00=1.5"), 1,
         "TarifsData 0 00=1.5: не целое число", ""},
        {"a holiday that is no day", edit("HolidaysListBox1=07.01", "HolidaysListBox1=30.02"), 1,
         "HolidaysListBox1=30.02: не день и месяц (дд.мм)", "",
         [](const Configuration& c) { EXPECT_EQ(c.Holidays, (std::vector<std::string>{"01.01", "08.03"})); }},
        {"a holiday with its year", edit("HolidaysListBox1=07.01", "HolidaysListBox1=01.01.2024"), 1,
         "HolidaysListBox1=01.01.2024: не день и месяц (дд.мм)", ""},
        {"29 February", edit("HolidaysListBox1=07.01", "HolidaysListBox1=29.02"), 0, "", ""},  // the year 2000 has it
        {"a holiday after a gap", edit("HolidaysListBox1=07.01\r\n", ""), 1,
         "HolidaysListBox2=08.03: не взят: нет HolidaysListBox1 перед ним", "",
         [](const Configuration& c) { EXPECT_EQ(c.Holidays, std::vector<std::string>{"01.01"}); }},
    };
    // Worked counts: a cut after InfoTimeEdit leaves 2 + 17 + 10 + 3 = 32 [Parameters] keys
    // missing, plus the [DopParameters] and [Tarifs] sections, 34 in all, with no finding for the
    // missing [Holidays]. A cut after "TarifsData 5 00" keeps months 0–4 (5 × 192 keys) and one
    // more, leaving 2304 − 961 = 1343 missing.
    for (const Case& k : cases) {
        // Copied per case so every case starts from the same window values.
        Configuration c = window;
        const auto findings = LoadConfigurationText(k.bytes, c);
        ASSERT_EQ(findings.size(), k.count) << k.what << ":\n" << common::FindingLines(findings);
        if (k.count > 0) {
            EXPECT_EQ(common::FindingLine(findings.front()), k.first) << k.what;
            if (!k.last.empty()) {
                EXPECT_EQ(common::FindingLine(findings.back()), k.last) << k.what;
            }
        }
        if (k.check) k.check(c);
        // A file that is no configuration changes nothing.
        if (common::NotOfThisKind(findings)) {
            // A file judged not to be a configuration must leave both the compared keys and the
            // holiday list exactly as in the window.
            EXPECT_TRUE(CompareConfigurations(window, c).empty()) << k.what;
            EXPECT_EQ(c.Holidays, window.Holidays) << k.what;
        }
    }

    // The box after a load: the first twenty, then how many more.
    Configuration c;
    // Twenty-one bad values, one more than the load box lists, show the cut-off line.
    std::string text = whole;
    // Replaces the tariffs of month 2, column 1, slots 0–20, whose saved value is the default 1.
    // TariffKey(2,0,1) is "TarifsData 2 01" and TariffKey(2,19,1) is "TarifsData 2191", the first
    // and twentieth listed; the 21st is only counted.
    for (int s = 0; s < 21; ++s) {
        const std::string key = TariffKey(2, s, 1) + "=1";
        text.replace(text.find(key), key.size(), TariffKey(2, s, 1) + "=x");
    }
    const auto findings = LoadConfigurationText(common::Utf8ToCp1251(text), c);
    const std::string box = LoadedText(findings);
    // rfind with position 0 only matches at the start, so this is a starts-with test on the box
    // text.
    EXPECT_EQ(box.rfind("Конфигурация загружена!\n\n21 замечание:\nTarifsData 2 01=x: не целое число\n", 0), 0u) << box;
    const std::string tail = "TarifsData 2191=x: не целое число\nи ещё 1";
    EXPECT_EQ(box.substr(box.size() - tail.size()), tail) << box;
    // With no findings the box is the bare success line.
    EXPECT_EQ(LoadedText({}), "Конфигурация загружена!");
}

// Saves, loads, and saves again to a second file; both files must be identical bytes, and the load
// must raise no finding.
TEST(ConfigurationFile, LoadThenSaveGivesTheFileBackByteForByte) {
    TempDir dir;
    Configuration c;
    c.Main.MaxPowerEdit = 15000;
    c.Main.LCDCheckListBox[3] = c.Main.ContactorControlCheckListBox[6] = c.Main.ReinitCheckBox = true;
    c.Additional.PeriodComboBox = 3;
    c.Additional.TimeShiftComboBox = 1;
    c.Additional.SummerDateEdit = "31.03";
    c.Additional.SecAutoCorrectTimeEdit = -5;
    c.Holidays = {"01.01", "07.01", "08.03"};
    // Cell values 1 + (m + s + col) % 4 cycle through 1..4, so every tariff value appears, and
    // neighbouring cells always differ.
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col) c.Tariffs.Cell(m, s, col) = static_cast<std::uint8_t>(1 + (m + s + col) % 4);
    std::string error;
    const std::string first = dir.File("first.m_cfg"), second = dir.File("second.m_cfg");
    ASSERT_TRUE(SaveConfigurationFile(first, c, error)) << error;

    Configuration fresh;
    common::FileFindings findings;
    ASSERT_TRUE(LoadConfigurationFile(first, fresh, findings, error)) << error;
    EXPECT_TRUE(findings.empty()) << common::FindingLines(findings);
    ASSERT_TRUE(SaveConfigurationFile(second, fresh, error)) << error;
    std::string a, b;
    ASSERT_TRUE(common::ReadWholeFile(first, a, error));
    ASSERT_TRUE(common::ReadWholeFile(second, b, error));
    // Byte equality covers key order, line ends, encoding, and how every value is written back.
    EXPECT_EQ(a, b);
    EXPECT_EQ(fresh.Tariffs, c.Tariffs);
    // Windows-1251 on disk: "5 минут" is 35 20 EC E8 ED F3 F2.
    EXPECT_NE(a.find("PeriodComboBox=5 \xEC\xE8\xED\xF3\xF2\r\n"), std::string::npos);

    // Saving anew: the keys of an older, longer file do not survive.
    fresh.Holidays = {"01.01"};
    // Saving over the longer file with one holiday: loading it again yields exactly one holiday,
    // so the save replaces the old file's contents instead of merging with them.
    ASSERT_TRUE(SaveConfigurationFile(first, fresh, error)) << error;
    Configuration again;
    ASSERT_TRUE(LoadConfigurationFile(first, again, findings, error));
    EXPECT_EQ(again.Holidays, std::vector<std::string>{"01.01"});
}

TEST(ConfigurationFile, AFileThatCannotBeReadChangesNothingAndSaysWhy) {
    TempDir dir;
    Configuration c;
    c.Main.InfoTimeEdit = 9;
    c.Holidays = {"01.01"};
    // Findings are pre-filled so the test can show that a failed load clears them.
    common::FileFindings findings{{common::FindingKind::Value, "x", "y", "z"}};
    std::string error;
    // A missing file fails with the path and the reason in error, while the configuration keeps
    // its values.
    EXPECT_FALSE(LoadConfigurationFile(dir.File("missing.m_cfg"), c, findings, error));
    EXPECT_EQ(error, dir.File("missing.m_cfg") + ": нет такого файла или устройства");
    EXPECT_EQ(c.Main.InfoTimeEdit, 9);
    EXPECT_EQ(c.Holidays, std::vector<std::string>{"01.01"});
    EXPECT_TRUE(findings.empty());
    // A folder is no file either.
    EXPECT_FALSE(LoadConfigurationFile(dir.path.string(), c, findings, error));
}

// Holiday 2 exists but 3 and 20 do not; cells (0,1,0), (1,10,0) and (11,0,0) get 4, 2 and 3 to
// check the placeholders whose names overlap.
TEST(ConfigurationExport, PlaceholdersReplaceTheirFirstOccurrenceInTheirOrder) {
    Configuration c;
    c.Main.InfoTimeEdit = 4;
    c.Main.LCDCheckListBox[1] = true;
    c.Main.LCDCheckListBox[10] = false;
    c.Main.ContactorControlCheckListBox[0] = true;
    c.Main.ReinitCheckBox = true;
    c.Additional.PeriodComboBox = 7;
    c.Additional.WinterDateEdit = "27.10";
    c.Holidays = {"01.01", "02.01", "03.01"};
    c.Tariffs.Cell(1, 10, 0) = 2;
    c.Tariffs.Cell(11, 0, 0) = 3;
    c.Tariffs.Cell(0, 1, 0) = 4;
    // Every placeholder once, in replacement order, with the traps of
    // names that begin others.
    std::string tpl = "<h1>ZNUMBER</h1><p>_DATETIME_</p>|InfoTimeEdit|MaxPowerEdit|MaxPowerTimeEdit|";
    // The template lists every placeholder once in replacement order, separated by '|'. Tariff
    // names join month, slot and column with no padding, so "TarifsData1100" could mean month 1
    // slot 10 or month 11 slot 0, and "TarifsData010" is a prefix of "TarifsData0100".
    for (int i = 0; i <= 16; ++i) tpl += "LCDCheckListBox" + std::to_string(i) + "|";
    for (int i = 0; i <= 9; ++i) tpl += "ContactorControlCheckListBox" + std::to_string(i) + "|";
    tpl += "ContactorOnTimeEdit|ReinitCheckBox|ReinitTimeEdit|SecAutoCorrectTimeEdit|PeriodComboBox|TimeShiftComboBox|"
           "SummerDateEdit|SummerTimeEdit|SummerShiftEdit|WinterDateEdit|WinterTimeEdit|WinterShiftEdit|";
    for (int i = 0; i < 30; ++i) tpl += "HolidaysListBox" + std::to_string(i) + "|";
    for (int m = 0; m < 12; ++m)
        for (int s = 0; s < 48; ++s)
            for (int col = 0; col < 4; ++col)
                tpl += "TarifsData" + std::to_string(m) + std::to_string(s) + std::to_string(col) + "|";
    const std::string out = FillConfigurationTemplate(tpl, c, "12345", "04.07.2031 15:42:10");

    std::vector<std::string> cells;
    // Collects the text between successive '|' marks, starting after the first one, so cells[0] is
    // InfoTimeEdit's value and everything before the first bar is the heading.
    for (std::size_t p = out.find('|') + 1, e; (e = out.find('|', p)) != std::string::npos; p = e + 1)
        cells.push_back(out.substr(p, e - p));
    // 3 number fields, 17 LCD ticks, 10 contactor ticks, 12 fields from ContactorOnTimeEdit to
    // WinterShiftEdit, 30 holidays, then 2304 tariff cells. The tariffs therefore start at cell
    // 72, and the holidays at 30 + 12 = 42.
    ASSERT_EQ(cells.size(), 3u + 17 + 10 + 12 + 30 + 2304);
    EXPECT_EQ(out.substr(0, out.find('|')), "<h1>12345</h1><p>04.07.2031 15:42:10</p>");
    EXPECT_EQ(cells[0], "4");
    EXPECT_EQ(cells[1], "2");
    // If "LCDCheckListBox1" hit the start of "LCDCheckListBox10", cell 4 would stay unreplaced and
    // cell 13 would be wrong.
    EXPECT_EQ(cells[3 + 1], "Да");    // LCDCheckListBox1 before LCDCheckListBox10
    EXPECT_EQ(cells[3 + 10], "Нет");
    EXPECT_EQ(cells[3 + 17], "Да");   // ContactorControlCheckListBox0
    EXPECT_EQ(cells[30], "15");       // ContactorOnTimeEdit
    EXPECT_EQ(cells[31], "Да");       // ReinitCheckBox
    // Cell 34 is PeriodComboBox (ContactorOnTimeEdit is 30, then 31, 32, 33). Item 7 is exported
    // as its text "1 час".
    EXPECT_EQ(cells[34], "1 час");
    EXPECT_EQ(cells[35], "Нет");
    EXPECT_EQ(cells[39], "27.10");
    EXPECT_EQ(cells[42 + 2], "03.01");     // HolidaysListBox2 before HolidaysListBox20
    EXPECT_EQ(cells[42 + 3], "Не указан");
    EXPECT_EQ(cells[42 + 20], "Не указан");
    const std::size_t t = 72;
    // The tariff cell index is t + (month × 48 + slot) × 4 + column, matching the template's loop
    // order.
    EXPECT_EQ(cells[t + (0 * 48 + 1) * 4 + 0], "4");    // TarifsData010 before TarifsData0100
    EXPECT_EQ(cells[t + (0 * 48 + 10) * 4 + 0], "1");
    EXPECT_EQ(cells[t + (1 * 48 + 10) * 4 + 0], "2");   // TarifsData1100, month 1 slot 10
    EXPECT_EQ(cells[t + (11 * 48 + 0) * 4 + 0], "3");   // TarifsData1100, month 11 slot 0
    // Any Latin capital letter left in a cell would be a placeholder name that was not replaced.
    for (const std::string& cell : cells) EXPECT_EQ(cell.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << cell;

    // Values are text in the page, not markup.
    EXPECT_EQ(FillConfigurationTemplate("ZNUMBER", c, "<b>&", ""), "&lt;b&gt;&amp;");
    // The export name joins day, month, year, hour, minute and second with underscores, each
    // padded to two digits except the year, then the meter number.
    EXPECT_EQ(ConfigurationExportFileName(*common::DateTime::make(2031, 7, 4, 5, 6, 7), "12345"),
              "Конфигурация_04_07_2031_05_06_07_12345");
}

// Checks the template file shipped with the program against the export's replacement rules.
TEST(ConfigurationExport, TheShippedTemplateHoldsEveryPlaceholderOnceInItsOrder) {
    std::string bytes, error;
    ASSERT_TRUE(common::ReadWholeFile(QUORVANE_TEMPLATE_HTML, bytes, error)) << error;
    // The template must start with this exact meta line, which declares Windows-1251, the encoding
    // of its bytes.
    EXPECT_EQ(bytes.rfind("<meta charset=\"windows-1251\">", 0), 0u);
    const std::string text = common::Cp1251ToUtf8(bytes);
    // Filling with values that show where each went: the cells in order.
    Configuration c;
    // Marker values for the number and date show where they were placed. With every placeholder
    // replaced, none of these names may remain in the page.
    const std::string out = FillConfigurationTemplate(text, c, "NUMBER-HERE", "DATE-HERE");
    for (const char* left : {"ZNUMBER", "_DATETIME_", "InfoTimeEdit", "LCDCheckListBox", "ContactorControlCheckListBox",
                             "ReinitCheckBox", "PeriodComboBox", "SummerDateEdit", "WinterShiftEdit",
                             "HolidaysListBox", "TarifsData"})
        EXPECT_EQ(out.find(left), std::string::npos) << left << " left in the page";
    // Each placeholder stands once and after the one replaced before it.
    std::vector<std::string> order = {"ZNUMBER", "_DATETIME_", "InfoTimeEdit", "MaxPowerEdit", "MaxPowerTimeEdit"};
    for (int i = 0; i <= 16; ++i) order.push_back("LCDCheckListBox" + std::to_string(i));
    for (int i = 0; i <= 9; ++i) order.push_back("ContactorControlCheckListBox" + std::to_string(i));
    for (const char* n : {"ContactorOnTimeEdit", "ReinitCheckBox", "ReinitTimeEdit", "SecAutoCorrectTimeEdit",
                          "PeriodComboBox", "TimeShiftComboBox", "SummerDateEdit", "SummerTimeEdit", "SummerShiftEdit",
                          "WinterDateEdit", "WinterTimeEdit", "WinterShiftEdit"})
        order.push_back(n);
    for (int i = 0; i < 30; ++i) order.push_back("HolidaysListBox" + std::to_string(i));
    for (int m = 0; m < 12; ++m)
        for (int s = 0; s < 48; ++s)
            for (int col = 0; col < 4; ++col)
                order.push_back("TarifsData" + std::to_string(m) + std::to_string(s) + std::to_string(col));
    // Replays the export's rule on the raw template: each name's first occurrence must come no
    // earlier than the previous name's, or the export would fill the wrong spot.
    std::size_t at = 0;
    std::string rest = text;
    for (const std::string& name : order) {
        // As the export does it: the first occurrence, then it is gone.
        const auto p = rest.find(name);
        ASSERT_NE(p, std::string::npos) << name;
        EXPECT_GE(p, at) << name << " stands before the placeholder replaced ahead of it";
        // Masks the name with '#' of the same length, so later searches cannot find it again while
        // positions stay comparable.
        rest.replace(p, name.size(), std::string(name.size(), '#'));
        at = p;
    }
}

// ---- against the emulated meter ----

namespace {

// Runs operations against the emulated meter of MeterSim. The hooks record the progress steps each
// operation reports.
struct ConfigurationSim : MeterSim {
    RecordingHooks hooks;
    // A new context around the fixture's connection and hooks, with default formats, giving each
    // operation its own StatusText.
    OperationContext Context() { return OperationContext(conn, hooks, common::Formats()); }
};

}  // namespace

TEST_F(ConfigurationSim, WrittenThenReadBackGivesTheSameFileAndNoDifference) {
    Configuration c;
    c.Main.InfoTimeEdit = 6;
    c.Main.MaxPowerEdit = 4321;
    c.Main.LCDCheckListBox[0] = c.Main.LCDCheckListBox[16] = true;
    c.Main.ContactorControlCheckListBox[8] = true;
    c.Additional.PeriodComboBox = 5;
    c.Additional.TimeShiftComboBox = 2;
    // A one-digit month as a file may hold it; reading back gives the meter's form, and comparison
    // still treats the two as equal.
    c.Additional.SummerDateEdit = "28.3";  // a day as the file may write it
    c.Additional.SummerTimeEdit = 3;
    c.Holidays = {"01.01", "9.5"};
    c.Tariffs.Cell(0, 14, WorkdayColumn) = 2;
    c.Tariffs.Cell(11, 47, HolidayColumn) = 4;
    auto ctx = Context();
    // The write runs inside an access session with default AccessValues; StatusText says why if it
    // fails.
    ASSERT_TRUE(WithAccess(ctx, AccessValues{}, [&](OperationContext& x) { return WriteConfiguration(x, c); }))
        << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Запись параметров выполнена");

    Configuration read;
    // Steps are cleared so that the first and last recorded belong to the read alone.
    hooks.steps.clear();
    // The read runs without an access session.
    ASSERT_TRUE(ReadConfiguration(ctx, read)) << ctx.StatusText;
    EXPECT_EQ(ctx.StatusText, "Чтение параметров выполнено");
    EXPECT_EQ(hooks.steps.front(), "Чтение области параметров...");
    EXPECT_EQ(hooks.steps.back(), "Прочитали область праздников");
    EXPECT_TRUE(CompareConfigurations(c, read).empty());
    // Holidays come back from the meter padded to two digits: "9.5" is read as "09.05".
    EXPECT_EQ(read.Holidays, (std::vector<std::string>{"01.01", "09.05"}));
    EXPECT_EQ(read.Tariffs, c.Tariffs);

    // One value changed in the meter: one row, in the file's terms.
    auto again = Context();
    // Only InfoTimeEdit is changed, so the comparison with the written configuration must report
    // exactly that one key, with the file's and the meter's values as text.
    MainParameterValues changed = read.Main;
    changed.InfoTimeEdit = 8;
    ASSERT_TRUE(WithAccess(again, AccessValues{}, [&](OperationContext& x) { return WriteMainParameters(x, changed); }));
    Configuration meter;
    ASSERT_TRUE(ReadConfiguration(again, meter));
    EXPECT_EQ(CompareConfigurations(c, meter), (std::vector<ConfigurationDifference>{{"InfoTimeEdit", "6", "8"}}));
}

// Differences come in file key order with values as the file writes them. A missing holiday
// appears as "Не указан", and no list item appears as empty text.
TEST(ConfigurationCompare, DifferencesAreListedKeyByKeyInTheFilesOrder) {
    Configuration file, meter;
    file.Main.ContactorControlCheckListBox[2] = true;
    // -1 means no item chosen; it compares against the meter's item 6 as "" against "30 минут".
    file.Additional.PeriodComboBox = -1;
    meter.Additional.PeriodComboBox = 6;
    file.Additional.WinterDateEdit = "1.01";  // the same day as "01.01"
    file.Holidays = {"01.01", "02.01", "03.01"};
    meter.Holidays = {"01.01", "05.01"};
    meter.Tariffs.Cell(2, 7, 3) = 2;
    // Tariff keys use the file's padded form: month 2, slot 7, column 3 is "TarifsData 2 73".
    EXPECT_EQ(CompareConfigurations(file, meter),
              (std::vector<ConfigurationDifference>{{"ContactorControlCheckListBox2", "1", "0"},
                                                    {"PeriodComboBox", "", "30 минут"},
                                                    {"HolidaysListBox1", "02.01", "05.01"},
                                                    {"HolidaysListBox2", "03.01", "Не указан"},
                                                    {"TarifsData 2 73", "1", "2"}}));
    // A configuration compared with itself yields no rows.
    EXPECT_TRUE(CompareConfigurations(file, file).empty());
}
