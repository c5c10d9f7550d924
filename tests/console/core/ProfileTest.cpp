// The profile file: its keys and their order, what it keeps and what it
// leaves out, the formats of its times and dates, and its defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "tests/support/TextEdits.h"
#include "console/core/Profile.h"

namespace {

namespace core = console::core;
using common::DateTime;
using core::ControlKind;

// The fixed day every AreaValues here starts from; the default season date expected below,
// 15.06.2025, equals it, so changing it changes those expected strings.
const DateTime kToday = *DateTime::make(2025, 6, 15);
const common::FormatSettings kRu = common::FormatSettings::Russian();

// A directory per process and per test, named by pid and test name so parallel runs do not share
// files; it is created on construction and removed with its contents on destruction.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("profile-test-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

// A value of control i that differs from every start value and from control i - 1's.
void Distinct(core::AreaValues& v, int i) {
    // n = i % 7 differs between neighbours, so control i - 1 gets another value. With i = 9, n =
    // 2: a number gets lo + 4, a time "12:42", a date "03.04.2025", a day-month "12.03", a decimal
    // "2,3". n stays in 0..6, so hours stay in 10..16, minutes in 40..46 and days in 01..07. A
    // choice takes the last item or the one before it, by the parity of n.
    const core::Control& c = core::Controls()[static_cast<std::size_t>(i)];
    const int n = i % 7;
    switch (c.kind) {
        case ControlKind::Choice: v.Index(i) = static_cast<int>(c.items.size()) - 1 - n % 2; break;
        case ControlKind::Number:
        case ControlKind::Spin: v.SetNumber(i, c.lo + 2 + n); break;
        case ControlKind::Time: v.Text(i) = "1" + std::to_string(n) + ":4" + std::to_string(n); break;
        case ControlKind::Date: v.Text(i) = "0" + std::to_string(n + 1) + ".04.2025"; break;
        case ControlKind::DayMonth: v.Text(i) = "1" + std::to_string(n) + ".0" + std::to_string(n + 1); break;
        case ControlKind::Decimal: v.Text(i) = "2," + std::to_string(n + 1); break;
        case ControlKind::ReadOnly: v.Text(i) = "01.01.2020"; break;
    }
}

// Returns the raw bytes with no decoding, so tests compare the Windows-1251 encoding as written. A
// failed read fails the test through EXPECT and the test goes on with the returned string.
std::string FileBytes(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    return bytes;
}

}  // namespace

// Checks the order of the head keys, the relative positions of the later groups, the last three
// keys, and that the keys are exactly the non-security controls, each once.
TEST(Profile, KeysInTheirOrderAreEveryControlButTheSecurityGroup) {
    const auto& keys = core::ProfileKeys();
    std::vector<std::string> names;
    for (const auto& k : keys) names.push_back(k.name);
    const std::vector<std::string> head = {
        "paramFLAGSbit0ComboBox", "paramFLAGSbit1ComboBox", "paramSWTIME0MDHEdit", "paramSWTIME0MDH1Edit",
        "paramSWTIME0sdvigEdit",  "paramSWTIME1MDHEdit",    "paramSWTIME1MDH1Edit", "paramSWTIME1sdvigEdit",
        "paramFLAGSbit2ComboBox", "paramFLAGSbit3ComboBox", "paramFLAGSbit45ComboBox", "dopparSecCORREdit",
        "r_periodDAYEdit",        "param2MAXSUMMEdit",      "param2AlarmValueEdit", "param2OffValueEdit",
        "param2MaxPowerEdit",     "contactorUPRbit7ComboBox", "contactorUPRbit0ComboBox", "contactorDAYbegEdit",
        "contactorDAYendEdit",    "contactorUPRbit1ComboBox", "contactorHHMMbegEdit", "contactorHHMMendEdit",
        "contactorUPRbit2ComboBox", "contactorUPRbit3ComboBox", "contactorUPRbit4ComboBox", "contactorUPRbit5ComboBox",
        "dopchDopChEnbit0ComboBox", "dopchDopChEnbit1ComboBox", "dopchDopChEnbit2ComboBox", "dopchDopChEnbit3ComboBox",
        "dopchNUMTAR0bit0_3ComboBox", "dopchNUMTAR1bit0_3ComboBox", "dopchNUMTAR2bit0_3ComboBox", "dopchNUMTAR3bit0_3ComboBox",
        "dopchNUMTAR0bit7ComboBox", "dopchNUMTAR1bit7ComboBox", "dopchNUMTAR2bit7ComboBox", "dopchNUMTAR3bit7ComboBox",
        "dopchNUMTAR10bit0_3ComboBox", "dopchNUMTAR11bit0_3ComboBox", "dopchNUMTAR12bit0_3ComboBox", "dopchNUMTAR13bit0_3ComboBox",
        "dopchNUMTAR10bit7ComboBox", "dopchNUMTAR11bit7ComboBox", "dopchNUMTAR12bit7ComboBox", "dopchNUMTAR13bit7ComboBox",
        "pwmaxvalue0Edit", "pwmaxvalue1Edit", "pwmaxvalue2Edit", "pwmaxvalue3Edit",
        "pwtmaxsec0Edit", "pwtmaxsec1Edit", "pwtmaxsec2Edit", "pwtmaxsec3Edit", "listhappydayMD0Edit",
    };
    ASSERT_GE(names.size(), head.size());
    // The cast gives the iterator a signed offset. Only the first head.size() names are compared
    // here; the later groups are checked by position below.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(head.size())), head);
    // After the twenty holidays: the season date, the thresholds, the zones and the prices.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("listhappydayMD19Edit") + 1, at("sezondayMDYEAREdit"));
    // The four limit keys run 00, 01, 10, 11, so the second digit changes first.
    const std::vector<std::string> limits(names.begin() + at("limitvalue00Edit"), names.begin() + at("limitvalue00Edit") + 4);
    EXPECT_EQ(limits, std::vector<std::string>({"limitvalue00Edit", "limitvalue01Edit", "limitvalue10Edit", "limitvalue11Edit"}));
    // A zone is seven keys long: begin, end, four tariff choices, and then the next zone's begin.
    const std::vector<std::string> zone(names.begin() + at("timezone00HHMMbegEdit"), names.begin() + at("timezone00HHMMbegEdit") + 7);
    EXPECT_EQ(zone, std::vector<std::string>({"timezone00HHMMbegEdit", "timezone00HHMMendEdit", "timezone00NumTarif0ComboBox",
                                              "timezone00NumTarif1ComboBox", "timezone00NumTarif2ComboBox",
                                              "timezone00NumTarif3ComboBox", "timezone01HHMMbegEdit"}));
    // Zone 05 is followed directly by zone 10, so the zone numbers run 00..05 and then 10..15.
    EXPECT_EQ(at("timezone05NumTarif3ComboBox") + 1, at("timezone10HHMMbegEdit"));
    EXPECT_EQ(at("timezone15NumTarif3ComboBox") + 1, at("tarif0value00Edit"));
    const std::vector<std::string> prices(names.begin() + at("tarif0value00Edit"), names.begin() + at("tarif0value00Edit") + 4);
    // The price keys vary the last digit 00..02 first, then the tariff number 0..3.
    EXPECT_EQ(prices, std::vector<std::string>({"tarif0value00Edit", "tarif0value01Edit", "tarif0value02Edit", "tarif1value00Edit"}));
    // After tarif3value02 comes tarif0value10, so the middle digit moves only after all four
    // tariffs.
    EXPECT_EQ(at("tarif3value02Edit") + 1, at("tarif0value10Edit"));
    EXPECT_EQ(names[names.size() - 3], "tarif3value12Edit");
    EXPECT_EQ(names[names.size() - 2], "pictarifTarifComboBox");
    EXPECT_EQ(names.back(), "ktransvalueEdit");

    std::set<std::string> wanted;
    for (const core::Control& c : core::Controls())
        if (!c.security) wanted.insert(c.name);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), wanted);
    // The set comparison alone would accept a duplicated key; the size comparison rules that out.
    EXPECT_EQ(names.size(), wanted.size());  // each once
    // Equality with names.size() is at's answer for a name not in the list.
    for (const char* security : {"identIDEdit", "identDATEEdit", "passwordEdit"}) EXPECT_EQ(at(security), static_cast<long>(names.size()));
}

// Every control gets a Distinct value and is saved and loaded into fresh values with no findings.
// Non-security controls come back as saved; security controls keep a fresh window's start values.
TEST(Profile, SavedAndLoadedEveryControlButTheSecurityGroupComesBack) {
    TempDir dir;
    core::AreaValues saved(kToday);
    for (std::size_t i = 0; i < core::Controls().size(); ++i) Distinct(saved, static_cast<int>(i));
    std::string error;
    std::vector<core::ValueProblem> problems;
    ASSERT_TRUE(core::SaveProfileFile(dir.File("a.mprof"), saved, error, problems)) << error;

    core::AreaValues loaded(kToday);
    common::FileFindings findings;
    ASSERT_TRUE(core::LoadProfileFile(dir.File("a.mprof"), loaded, kRu, findings, error)) << error;
    EXPECT_TRUE(findings.empty()) << common::FindingLines(findings);
    const core::AreaValues fresh(kToday);
    for (const core::Control& c : core::Controls()) {
        // The expected value of a security control comes from a fresh AreaValues, because the
        // profile neither writes nor reads these controls.
        const std::string want = core::ValueOf(c.security ? fresh : saved, c.name);
        EXPECT_EQ(core::ValueOf(loaded, c.name), want) << c.name;
    }
}

TEST(Profile, TheFileIsWindows1251WithFixedTimeAndDateFormatsAndKeepsForeignEntries) {
    TempDir dir;
    const std::string path = dir.File("b.mprof");
    std::string error;
    // The starting file is written as Windows-1251 with CRLF line ends and has a comment, a
    // foreign key and a foreign section, so the save has to merge into it.
    ASSERT_TRUE(common::WriteFileAtomically(
        path, common::Utf8ToCp1251("; заметка\r\n[Profile]\r\nparam2MaxPowerEdit=1\r\nчужой=ключ\r\n[Другое]\r\nx=1\r\n"), error));
    core::AreaValues v(kToday);
    v.Text(core::ControlIndex("contactorHHMMbegEdit")) = "07:05";
    v.Text(core::ControlIndex("sezondayMDYEAREdit")) = "01.04.2025";
    v.Text(core::ControlIndex("listhappydayMD0Edit")) = "08.03";
    v.Text(core::ControlIndex("param2MaxPowerEdit")) = "2500";
    std::vector<core::ValueProblem> problems;
    ASSERT_TRUE(core::SaveProfileFile(path, v, error, problems)) << error;
    const std::string bytes = FileBytes(path);
    // rfind at position 0 is a starts-with test: the comment and section header stay first, and
    // param2MaxPowerEdit keeps its place with the new value 2500.
    EXPECT_EQ(bytes.rfind(common::Utf8ToCp1251("; заметка\r\n[Profile]\r\nparam2MaxPowerEdit=2500\r\n"), 0), 0u) << bytes;
    // Times are written as h:mm:ss with no leading zero on the hour ("07:05" becomes "7:05:00").
    // Dates are dd.mm.yyyy, an unset holiday has an empty value, and a choice with nothing
    // selected is -1. The foreign section's x=1 survives.
    for (const char* line : {"\r\ncontactorHHMMbegEdit=7:05:00\r\n", "\r\ncontactorHHMMendEdit=0:00:00\r\n",
                             "\r\nsezondayMDYEAREdit=01.04.2025\r\n", "\r\nlisthappydayMD0Edit=08.03\r\n",
                             "\r\nlisthappydayMD1Edit=\r\n", "\r\ntimezone00NumTarif0ComboBox=-1\r\n",
                             "\r\nparamFLAGSbit1ComboBox=1\r\n", "\r\nktransvalueEdit=1\r\n", "\r\nx=1\r\n"})
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    EXPECT_NE(bytes.find(common::Utf8ToCp1251("\r\nчужой=ключ\r\n")), std::string::npos);
    // The security group is never written, not even as an empty value.
    EXPECT_EQ(bytes.find("identIDEdit"), std::string::npos);
    EXPECT_EQ(bytes.find("passwordEdit"), std::string::npos);

    // A number control that holds no number: nothing written, the control named.
    v.Text(core::ControlIndex("pwmaxvalue2Edit")) = "7k";
    EXPECT_FALSE(core::SaveProfileFile(path, v, error, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].control, "pwmaxvalue2Edit");
    // The file is byte for byte as after the first save, so the failed save touched nothing on
    // disk.
    EXPECT_EQ(FileBytes(path), bytes);
}

// Each case parses its lines inside [Profile], followed by a [Security] section naming
// identIDEdit, loads them with the given system formats and compares the listed controls. The
// identifier and password set beforehand must survive.
TEST(Profile, MissingAndUnreadableEntriesTakeTheirDefaults) {
    struct Case {
        const char* what;
        const char* file;  // the section's lines
        common::FormatSettings system;
        std::vector<std::pair<const char*, const char*>> want;
    };
    // A copy of the Russian settings with a month-first date and a 12-hour time, to show that
    // loading accepts both the system's formats and the fixed ones.
    common::FormatSettings us = kRu;
    us.ShortDateFormat = "M/d/yyyy";
    us.LongTimeFormat = "h:mm:ss AP";
    // 4294967296 is one past the largest unsigned 32-bit value and falls back to 0, while
    // 4294967295 is kept. The out-of-field 256 and -129 become 27 and -10, the ends of those spin
    // edits' limits. The next case keeps 40 and -99 because they fit their fields, even though
    // they lie outside the spin limits.
    const std::vector<Case> cases = {
        {"no keys at all", "", kRu,
         {{"sezondayMDYEAREdit", "15.06.2025"}, {"ktransvalueEdit", "1"}, {"paramFLAGSbit0ComboBox", "0"},
          {"paramSWTIME0MDHEdit", ""}, {"paramSWTIME0MDH1Edit", "00:00"}, {"listhappydayMD3Edit", ""},
          {"timezone12NumTarif1ComboBox", "0"}, {"tarif1value02Edit", "0"},
          // a spin edit takes 0 into its limits
          {"r_periodDAYEdit", "1"}, {"contactorDAYbegEdit", "1"}}},
        {"an item index beyond the items leaves no selection",
         "paramFLAGSbit45ComboBox=3\r\npictarifTarifComboBox=-1\r\ntimezone00NumTarif0ComboBox=3\r\n", kRu,
         {{"paramFLAGSbit45ComboBox", "-1"}, {"pictarifTarifComboBox", "-1"}, {"timezone00NumTarif0ComboBox", "3"}}},
        {"what is no number takes the default; a number beyond the field too, into a spin edit's limits",
         "tarif0value00Edit=abc\r\nlimitvalue00Edit=4294967296\r\nlimitvalue01Edit=4294967295\r\nr_periodDAYEdit=256\r\n"
         "dopparSecCORREdit=-129\r\nparam2AlarmValueEdit=-7\r\n",
         kRu,
         {{"tarif0value00Edit", "0"}, {"limitvalue00Edit", "0"}, {"limitvalue01Edit", "4294967295"}, {"r_periodDAYEdit", "27"},
          {"dopparSecCORREdit", "-10"}, {"param2AlarmValueEdit", "-7"}}},
        {"a number the field holds is taken as it is, beyond a spin edit's limits too",
         "r_periodDAYEdit=40\r\ndopparSecCORREdit=-99\r\nparam2MaxPowerEdit=200000\r\n", kRu,
         {{"r_periodDAYEdit", "40"}, {"dopparSecCORREdit", "-99"}, {"param2MaxPowerEdit", "200000"}}},
        {"a foreign date and time format falls back to the defaults",
         "sezondayMDYEAREdit=2025-04-01\r\ncontactorHHMMbegEdit=7:05 PM\r\ntimezone00HHMMbegEdit=07.05\r\n", kRu,
         {{"sezondayMDYEAREdit", "15.06.2025"}, {"contactorHHMMbegEdit", "00:00"}, {"timezone00HHMMbegEdit", "00:00"}}},
        {"the system's own formats are read too", "sezondayMDYEAREdit=4/1/2025\r\ncontactorHHMMbegEdit=7:05:00 PM\r\n", us,
         {{"sezondayMDYEAREdit", "01.04.2025"}, {"contactorHHMMbegEdit", "19:05"}}},
        {"the fixed formats whatever the system's", "sezondayMDYEAREdit=01.04.2025\r\ncontactorHHMMbegEdit=19:05:00\r\n", us,
         {{"sezondayMDYEAREdit", "01.04.2025"}, {"contactorHHMMbegEdit", "19:05"}}},
        {"texts as they are", "listhappydayMD0Edit=8.3\r\nktransvalueEdit=2,5\r\nparamSWTIME1MDHEdit=29.10\r\n", kRu,
         {{"listhappydayMD0Edit", "8.3"}, {"ktransvalueEdit", "2,5"}, {"paramSWTIME1MDHEdit", "29.10"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        common::IniFile ini;
        // The [Security] section carries a key load knows (identIDEdit=99); the checks after each
        // case show that it is ignored.
        ini.Parse(std::string("[Profile]\r\n") + c.file + "[Security]\r\nidentIDEdit=99\r\n");
        core::AreaValues v(kToday);
        v.Text(core::ControlIndex("identIDEdit")) = "7";
        v.Text(core::ControlIndex("passwordEdit")) = "3";
        core::LoadProfile(ini, v, c.system, kToday);
        for (const auto& [name, value] : c.want) EXPECT_EQ(core::ValueOf(v, name), value) << name;
        // Never the security group.
        EXPECT_EQ(core::ValueOf(v, "identIDEdit"), "7");
        EXPECT_EQ(core::ValueOf(v, "passwordEdit"), "3");
    }
    // A file that is not there is no profile: nothing changes.
    TempDir dir;
    core::AreaValues v(kToday);
    std::string error;
    common::FileFindings findings;
    v.Text(core::ControlIndex("ktransvalueEdit")) = "5";
    // A missing file returns false, puts the path and the system's message in error, and leaves v
    // untouched.
    EXPECT_FALSE(core::LoadProfileFile(dir.File("none.mprof"), v, kRu, findings, error));
    EXPECT_EQ(error, dir.File("none.mprof") + ": нет такого файла или устройства");
    EXPECT_EQ(core::ValueOf(v, "ktransvalueEdit"), "5");
}

// Each case loads damaged bytes into a copy of a window with two changed values. It checks the
// number of findings, the first and last finding lines, and the listed values afterwards.
TEST(Profile, EveryDamageIsFoundWithItsReasonAndTheWindowStillTakesWhatItCan) {
    // A whole profile as the window saves it, and the window it is loaded into.
    core::AreaValues saved(kToday);
    common::IniFile ini;
    std::vector<core::ValueProblem> problems;
    ASSERT_TRUE(core::StoreProfile(saved, ini, problems));
    // A complete profile of start values, converted to UTF-8 so the cases can edit it and append
    // Russian text; the UTF-8 text case depends on those appended bytes.
    const std::string whole = common::Cp1251ToUtf8(ini.Render());
    core::AreaValues window(kToday);
    window.Text(core::ControlIndex("tarif0value00Edit")) = "77";
    window.Index(core::ControlIndex("paramFLAGSbit45ComboBox")) = 2;
    auto edit = [&whole](const std::string& from, const std::string& to) { return testsupport::Edited(whole, from, to); };
    auto cutAfter = [&whole](const std::string& line) { return testsupport::CutAfter(whole, line); };
    // 512 pseudo-random bytes from a linear congruential step, each keeping bits 24..31 of the
    // state. The fixed start value gives the same bytes on every run.
    std::string random(512, '\0');
    std::uint32_t x = 54321;
    for (char& ch : random) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    // keysThrough gives the 1-based position of a key, so keys - keysThrough(name) is the number
    // of keys after it. Cutting after paramFLAGSbit0ComboBox, the first key, leaves keys - 1 keys
    // missing.
    const std::size_t keys = core::ProfileKeys().size();
    auto keysThrough = [](const char* name) {
        const auto& all = core::ProfileKeys();
        return static_cast<std::size_t>(
            std::find_if(all.begin(), all.end(), [name](const core::ProfileKey& k) { return k.name == name; }) - all.begin() + 1);
    };
    const std::string notProfile = "не профиль счетчика: нет раздела [Profile]";
    const std::string utf8 = "прочитан как UTF-8 (программа пишет Windows-1251)";
    // A file that is no profile leaves the window as it was (77 and 2 stay), while a profile with
    // missing keys resets them to defaults (tarif0value00Edit becomes 0). A zone tariff of 255
    // loads as no selection, and 256 is a finding against the range 0..254. A not-read mark is a
    // finding of its own, beside the missing key whose line it replaced.
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t count;        // findings
        std::string first, last;  // their first and last lines ("" last: not looked at)
        std::vector<std::pair<const char*, const char*>> want = {};
    } cases[] = {
        {"empty", "", 1, notProfile, notProfile, {{"tarif0value00Edit", "77"}}},
        {"a text", common::Utf8ToCp1251("Счетчик 1234567: настроить тарифы\r\n"), 1, notProfile, notProfile},
        {"random bytes", random, 1, "не текстовый файл", "", {{"paramFLAGSbit45ComboBox", "2"}}},
        {"a misnamed section", edit("[Profile]", "[Profil]"), 1, notProfile, "", {{"tarif0value00Edit", "77"}}},
        {"cut after its second line", cutAfter("paramFLAGSbit0ComboBox=1\r\n"), keys - 1,
         "paramFLAGSbit1ComboBox: нет в файле", "ktransvalueEdit: нет в файле", {{"tarif0value00Edit", "0"}}},
        {"cut inside the holidays", cutAfter("listhappydayMD9Edit=\r\n"), keys - keysThrough("listhappydayMD9Edit"),
         "listhappydayMD10Edit: нет в файле", "ktransvalueEdit: нет в файле"},
        {"cut before its last line", cutAfter("pictarifTarifComboBox=0\r\n"), 1, "ktransvalueEdit: нет в файле", "",
         {{"ktransvalueEdit", "1"}}},
        {"a byte-order mark", "\xEF\xBB\xBF" + whole, 1, "текст в кодировке UTF-8 с меткой BOM " + utf8, ""},
        {"UTF-8 text", whole + "[Заметки]\r\nавтор=Иванов\r\n", 1, "текст в кодировке UTF-8 " + utf8, ""},
        {"a non-number", edit("tarif0value00Edit=0", "tarif0value00Edit=abc"), 1, "tarif0value00Edit=abc: не целое число",
         "", {{"tarif0value00Edit", "0"}}},
        {"a date that is no day", edit("sezondayMDYEAREdit=12.02.2013", "sezondayMDYEAREdit=31.02.2027"), 1,
         "sezondayMDYEAREdit=31.02.2027: не дата (дд.мм.гггг)", "", {{"sezondayMDYEAREdit", "15.06.2025"}}},
        {"an hour 25", edit("contactorHHMMbegEdit=0:00:00", "contactorHHMMbegEdit=25:00:00"), 1,
         "contactorHHMMbegEdit=25:00:00: не время (ч:мм:сс)", "", {{"contactorHHMMbegEdit", "00:00"}}},
        {"an item index the list lacks", edit("paramFLAGSbit45ComboBox=0", "paramFLAGSbit45ComboBox=3"), 1,
         "paramFLAGSbit45ComboBox=3: нет пункта с таким номером (0..2)", "", {{"paramFLAGSbit45ComboBox", "-1"}}},
        {"no item chosen", edit("pictarifTarifComboBox=0", "pictarifTarifComboBox=-1"), 0, "", "",
         {{"pictarifTarifComboBox", "-1"}}},
        {"a number beyond its field", edit("param2MAXSUMMEdit=0", "param2MAXSUMMEdit=99999999999"), 1,
         "param2MAXSUMMEdit=99999999999: вне пределов поля счетчика -2147483648..2147483647", "",
         {{"param2MAXSUMMEdit", "0"}}},
        {"a holiday that is no day", edit("listhappydayMD4Edit=", "listhappydayMD4Edit=31.02"), 1,
         "listhappydayMD4Edit=31.02: не день и месяц (дд.мм)", "", {{"listhappydayMD4Edit", "31.02"}}},
        {"a ratio that is no number", edit("ktransvalueEdit=1", "ktransvalueEdit=1.2.3"), 1,
         "ktransvalueEdit=1.2.3: не число", ""},
        // What a meter holds is taken as it is.
        {"no ratio (a meter of version 54 has none)", edit("ktransvalueEdit=1", "ktransvalueEdit="), 0, "", "",
         {{"ktransvalueEdit", ""}}},
        {"a zone tariff code the list has no item for", edit("timezone00NumTarif0ComboBox=-1", "timezone00NumTarif0ComboBox=7"),
         0, "", "", {{"timezone00NumTarif0ComboBox", "7"}}},
        {"a zone tariff as its byte 255", edit("timezone00NumTarif0ComboBox=-1", "timezone00NumTarif0ComboBox=255"), 0, "",
         "", {{"timezone00NumTarif0ComboBox", "-1"}}},
        {"a zone tariff beyond its byte", edit("timezone00NumTarif0ComboBox=-1", "timezone00NumTarif0ComboBox=256"), 1,
         "timezone00NumTarif0ComboBox=256: нет пункта с таким номером (0..254)", "", {{"timezone00NumTarif0ComboBox", "-1"}}},
        {"a billing day beyond its spin edit", edit("r_periodDAYEdit=1", "r_periodDAYEdit=28"), 0, "", "",
         {{"r_periodDAYEdit", "28"}}},
        {"a money mode that is neither", whole + "RublesMode=2\r\n", 1,
         "RublesMode=2: ожидается 1 (рубли) или 0 (копейки)", ""},
        {"a record marked as not read", edit("listhappydayMD4Edit=\r\n", "; не прочитано из счетчика: Ошибка чтения области праздников: 5\r\n"),
         2, "не прочитано из счетчика: Ошибка чтения области праздников: 5", "listhappydayMD4Edit: нет в файле"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so one case's loaded values never carry into the next.
        core::AreaValues v = window;
        const auto findings = core::LoadProfileText(c.bytes, v, kRu, kToday);
        // ASSERT on the count keeps the front and back reads below from running on an empty list.
        ASSERT_EQ(findings.size(), c.count) << c.what << ":\n" << common::FindingLines(findings);
        if (c.count > 0) {
            EXPECT_EQ(common::FindingLine(findings.front()), c.first) << c.what;
            // An empty last skips the check of the final finding line.
            if (!c.last.empty()) {
                EXPECT_EQ(common::FindingLine(findings.back()), c.last) << c.what;
            }
        }
        for (const auto& [name, value] : c.want) EXPECT_EQ(core::ValueOf(v, name), value) << c.what << ": " << name;
    }
}

// For each mode, RublesMode is written as 1 or 0 after ktransvalueEdit and loads back as that
// value, with no findings.
TEST(Profile, TheMoneyModeOfTheMeterReadIsAKeyOfItsOwn) {
    TempDir dir;
    const std::string path = dir.File("m.mprof");
    std::string error;
    std::vector<core::ValueProblem> problems;
    for (const bool rubles : {false, true}) {
        core::AreaValues read(kToday);
        read.RublesMode = rubles;
        ASSERT_TRUE(core::SaveProfileFile(path, read, error, problems)) << error;
        const std::string bytes = FileBytes(path);
        // The last key, after the controls' keys.
        const std::string tail = std::string("\r\nktransvalueEdit=1\r\nRublesMode=") + (rubles ? "1" : "0") + "\r\n";
        // Comparing the file's tail shows that RublesMode is the very last line.
        EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << rubles;
        core::AreaValues loaded(kToday);
        common::FileFindings findings;
        ASSERT_TRUE(core::LoadProfileFile(path, loaded, kRu, findings, error)) << error;
        EXPECT_TRUE(findings.empty()) << common::FindingLines(findings);
        EXPECT_EQ(loaded.RublesMode, std::optional<bool>(rubles));
    }
    // Values of no meter (a window just started) leave it out, also from a file that had it,
    // and a file without it loads as values of no known mode.
    core::AreaValues fresh(kToday);
    ASSERT_TRUE(core::SaveProfileFile(path, fresh, error, problems)) << error;
    // The path still held RublesMode=1 from the loop, so this shows that saving over it removes
    // the key.
    EXPECT_EQ(FileBytes(path).find("RublesMode"), std::string::npos);
    core::AreaValues loaded(kToday);
    // Starting from true shows that loading a file without the key clears the mode to no value,
    // rather than leaving the old one.
    loaded.RublesMode = true;
    common::FileFindings findings;
    ASSERT_TRUE(core::LoadProfileFile(path, loaded, kRu, findings, error)) << error;
    EXPECT_TRUE(findings.empty()) << common::FindingLines(findings);
    EXPECT_FALSE(loaded.RublesMode.has_value());
    // The reader passes by keys it does not know, as readers before this key did with it.
    const std::string later = FileBytes(path) + "MoneyUnitOfLaterMeters=7\r\n";
    // An unknown key gives no finding at all.
    EXPECT_TRUE(core::LoadProfileText(later, loaded, kRu, kToday).empty());
}

// An unread record puts a comment with its text right after [Profile] and leaves out that record's
// keys. Area 13, index 1 covers tarif1value00..02, so tarif0value02Edit is followed directly by
// tarif2value00Edit.
TEST(Profile, ARecordNotReadIsLeftOutAndMarkedAndAWholeSaveTakesTheMarkAway) {
    TempDir dir;
    const std::string path = dir.File("partial.mprof");
    core::AreaValues v(kToday);
    v.Text(core::ControlIndex("tarif1value00Edit")) = "250";
    std::string error;
    std::vector<core::ValueProblem> problems;
    // Tariff 2 of the current schedule (area 13, index 1) was not read.
    const std::vector<core::UnreadRecord> unread = {{13, 1, "Ошибка чтения области тарифов сезон: 1 тариф: 2"}};
    ASSERT_TRUE(core::SaveProfileFile(path, v, error, problems, unread)) << error;
    const std::string text = common::Cp1251ToUtf8(FileBytes(path));
    // A starts-with test: the mark comes before the first key.
    EXPECT_EQ(text.rfind("[Profile]\r\n; не прочитано из счетчика: Ошибка чтения области тарифов сезон: 1 тариф: 2\r\n"
                         "paramFLAGSbit0ComboBox=1\r\n", 0), 0u) << text;
    for (const char* left : {"tarif1value00Edit", "tarif1value01Edit", "tarif1value02Edit"})
        EXPECT_EQ(text.find(left), std::string::npos) << left;
    EXPECT_NE(text.find("\r\ntarif0value02Edit=0\r\ntarif2value00Edit=0\r\n"), std::string::npos);

    // Saved again whole, over the partial file: every key, no mark.
    ASSERT_TRUE(core::SaveProfileFile(path, v, error, problems)) << error;
    core::AreaValues back(kToday);
    common::FileFindings findings;
    // No findings means the whole save left no mark, where a marked file gives one finding per
    // mark; the left-out tariff key now comes back as 250.
    ASSERT_TRUE(core::LoadProfileFile(path, back, kRu, findings, error)) << error;
    EXPECT_TRUE(findings.empty()) << common::FindingLines(findings);
    EXPECT_EQ(core::ValueOf(back, "tarif1value00Edit"), "250");
}
