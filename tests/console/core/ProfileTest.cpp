// The profile file: its keys and their order, what it keeps and what it
// leaves out, the formats of its times and dates, and its defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "console/core/Profile.h"

namespace {

namespace core = console::core;
using common::DateTime;
using core::ControlKind;

const DateTime kToday = *DateTime::make(2025, 6, 15);
const common::FormatSettings kRu = common::FormatSettings::Russian();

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

std::string FileBytes(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(common::ReadWholeFile(path, bytes, error)) << error;
    return bytes;
}

}  // namespace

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
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(head.size())), head);
    // After the twenty holidays: the season date, the thresholds, the zones and the prices.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("listhappydayMD19Edit") + 1, at("sezondayMDYEAREdit"));
    const std::vector<std::string> limits(names.begin() + at("limitvalue00Edit"), names.begin() + at("limitvalue00Edit") + 4);
    EXPECT_EQ(limits, std::vector<std::string>({"limitvalue00Edit", "limitvalue01Edit", "limitvalue10Edit", "limitvalue11Edit"}));
    const std::vector<std::string> zone(names.begin() + at("timezone00HHMMbegEdit"), names.begin() + at("timezone00HHMMbegEdit") + 7);
    EXPECT_EQ(zone, std::vector<std::string>({"timezone00HHMMbegEdit", "timezone00HHMMendEdit", "timezone00NumTarif0ComboBox",
                                              "timezone00NumTarif1ComboBox", "timezone00NumTarif2ComboBox",
                                              "timezone00NumTarif3ComboBox", "timezone01HHMMbegEdit"}));
    EXPECT_EQ(at("timezone05NumTarif3ComboBox") + 1, at("timezone10HHMMbegEdit"));
    EXPECT_EQ(at("timezone15NumTarif3ComboBox") + 1, at("tarif0value00Edit"));
    const std::vector<std::string> prices(names.begin() + at("tarif0value00Edit"), names.begin() + at("tarif0value00Edit") + 4);
    EXPECT_EQ(prices, std::vector<std::string>({"tarif0value00Edit", "tarif0value01Edit", "tarif0value02Edit", "tarif1value00Edit"}));
    EXPECT_EQ(at("tarif3value02Edit") + 1, at("tarif0value10Edit"));
    EXPECT_EQ(names[names.size() - 3], "tarif3value12Edit");
    EXPECT_EQ(names[names.size() - 2], "pictarifTarifComboBox");
    EXPECT_EQ(names.back(), "ktransvalueEdit");

    std::set<std::string> wanted;
    for (const core::Control& c : core::Controls())
        if (!c.security) wanted.insert(c.name);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), wanted);
    EXPECT_EQ(names.size(), wanted.size());  // each once
    for (const char* security : {"identIDEdit", "identDATEEdit", "passwordEdit"}) EXPECT_EQ(at(security), static_cast<long>(names.size()));
}

TEST(Profile, SavedAndLoadedEveryControlButTheSecurityGroupComesBack) {
    TempDir dir;
    core::AreaValues saved(kToday);
    for (std::size_t i = 0; i < core::Controls().size(); ++i) Distinct(saved, static_cast<int>(i));
    std::string error;
    std::vector<core::ValueProblem> problems;
    ASSERT_TRUE(core::SaveProfileFile(dir.File("a.mprof"), saved, error, problems)) << error;

    core::AreaValues loaded(kToday);
    ASSERT_TRUE(core::LoadProfileFile(dir.File("a.mprof"), loaded, kRu, error)) << error;
    const core::AreaValues fresh(kToday);
    for (const core::Control& c : core::Controls()) {
        const std::string want = core::ValueOf(c.security ? fresh : saved, c.name);
        EXPECT_EQ(core::ValueOf(loaded, c.name), want) << c.name;
    }
}

TEST(Profile, TheFileIsWindows1251WithFixedTimeAndDateFormatsAndKeepsForeignEntries) {
    TempDir dir;
    const std::string path = dir.File("b.mprof");
    std::string error;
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
    EXPECT_EQ(bytes.rfind(common::Utf8ToCp1251("; заметка\r\n[Profile]\r\nparam2MaxPowerEdit=2500\r\n"), 0), 0u) << bytes;
    for (const char* line : {"\r\ncontactorHHMMbegEdit=7:05:00\r\n", "\r\ncontactorHHMMendEdit=0:00:00\r\n",
                             "\r\nsezondayMDYEAREdit=01.04.2025\r\n", "\r\nlisthappydayMD0Edit=08.03\r\n",
                             "\r\nlisthappydayMD1Edit=\r\n", "\r\ntimezone00NumTarif0ComboBox=-1\r\n",
                             "\r\nparamFLAGSbit1ComboBox=1\r\n", "\r\nktransvalueEdit=1\r\n", "\r\nx=1\r\n"})
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    EXPECT_NE(bytes.find(common::Utf8ToCp1251("\r\nчужой=ключ\r\n")), std::string::npos);
    EXPECT_EQ(bytes.find("identIDEdit"), std::string::npos);
    EXPECT_EQ(bytes.find("passwordEdit"), std::string::npos);

    // A number control that holds no number: nothing written, the control named.
    v.Text(core::ControlIndex("pwmaxvalue2Edit")) = "7k";
    EXPECT_FALSE(core::SaveProfileFile(path, v, error, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].control, "pwmaxvalue2Edit");
    EXPECT_EQ(FileBytes(path), bytes);
}

TEST(Profile, MissingAndUnreadableEntriesTakeTheirDefaults) {
    struct Case {
        const char* what;
        const char* file;  // the section's lines
        common::FormatSettings system;
        std::vector<std::pair<const char*, const char*>> want;
    };
    common::FormatSettings us = kRu;
    us.ShortDateFormat = "M/d/yyyy";
    us.LongTimeFormat = "h:mm:ss AP";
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
        {"what is no number takes the default; a number beyond the field too",
         "tarif0value00Edit=abc\r\nlimitvalue00Edit=4294967296\r\nlimitvalue01Edit=4294967295\r\nr_periodDAYEdit=40\r\n"
         "dopparSecCORREdit=-99\r\nparam2AlarmValueEdit=-7\r\n",
         kRu,
         {{"tarif0value00Edit", "0"}, {"limitvalue00Edit", "0"}, {"limitvalue01Edit", "4294967295"}, {"r_periodDAYEdit", "27"},
          {"dopparSecCORREdit", "-10"}, {"param2AlarmValueEdit", "-7"}}},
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
    // A file that is not there is an empty profile.
    TempDir dir;
    core::AreaValues v(kToday);
    std::string error;
    v.Text(core::ControlIndex("ktransvalueEdit")) = "5";
    EXPECT_TRUE(core::LoadProfileFile(dir.File("none.mprof"), v, kRu, error));
    EXPECT_EQ(core::ValueOf(v, "ktransvalueEdit"), "1");
}
