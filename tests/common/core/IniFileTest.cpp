/*
 * Checks the Windows-1251 text codec and IniFile. IniFile parses text into sections, reads keys
 * case-insensitively with defaults and integer limits, and writes values in place while keeping
 * the lines, comments and bytes it does not change. Render and Save emit Windows-1251 with CR LF
 * endings, and Save writes through an atomic replace. The tests that touch disk make a folder
 * under the temp directory named with the process id and remove it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>

#include "common/core/IniFile.h"
#include "common/core/TextCodec.h"

using common::IniFile;

TEST(TextCodec, Cp1251RoundTrip) {
    const std::string utf8 = "Составитель Ёё №5 «кв» —";
    // Each Cyrillic letter and each of the listed punctuation marks becomes a single byte.
    const std::string cp = common::Utf8ToCp1251(utf8);
    EXPECT_EQ(cp, std::string("\xD1\xEE\xF1\xF2\xE0\xE2\xE8\xF2\xE5\xEB\xFC \xA8\xB8 \xB9" "5 \xAB\xEA\xE2\xBB \x97"));
    EXPECT_EQ(common::Cp1251ToUtf8(cp), utf8);
    EXPECT_EQ(common::Utf8ToCp1251("日本"), "??");
    std::string all;
    // Builds the 127 bytes from 0x80 to 0xFF without 0x98 and checks that decoding and encoding
    // again returns them unchanged.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    EXPECT_EQ(common::Utf8ToCp1251(common::Cp1251ToUtf8(all)), all);
}

TEST(IniFile, ReadsWithDefaultsAndUpdatesInPlace) {
    IniFile ini;
    // The input mixes a comment, CR LF endings, spaces around a key and its value, and a value
    // that is not a number.
    ini.Parse("; comment\r\n[Connection]\r\nType=3\r\ncomport = 7 \r\nBaudRate=abc\r\n\r\n[Other]\r\nX=1\r\n");
    // Section and key names match regardless of case.
    EXPECT_EQ(ini.ReadInteger("connection", "TYPE", 0), 3);
    // The spaces around " 7 " are trimmed before the number is read.
    EXPECT_EQ(ini.ReadInteger("Connection", "COMPort", 1), 7);
    EXPECT_EQ(ini.ReadInteger("Connection", "BaudRate", 1200), 1200);  // not a number
    // ReadString returns the raw text even where ReadInteger falls back to its default.
    EXPECT_EQ(ini.ReadString("Connection", "BaudRate", "1200"), "abc");
    EXPECT_EQ(ini.ReadString("Connection", "PhoneNumber", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("Missing", "Type", 5), 5);

    // The existing "Type=3" line is replaced in place, and neighbouring lines such as "comport = 7
    // " keep their exact spacing.
    ini.WriteInteger("Connection", "Type", 4);
    // A new key is added after the section's last key, ahead of the blank line that ends the
    // section.
    ini.WriteString("Connection", "PhoneNumber", "10.0.0.1");
    // A missing section is appended at the end, and the CR LF inside the value becomes two spaces
    // so the value stays on one line.
    ini.WriteString("Parametrization", "User_FIOEdit", "ФИО\r\nвторая строка");
    // Render returns Windows-1251 bytes, so the expected UTF-8 text is encoded before comparing.
    EXPECT_EQ(ini.Render(), common::Utf8ToCp1251(
        "; comment\r\n[Connection]\r\nType=4\r\ncomport = 7 \r\nBaudRate=abc\r\nPhoneNumber=10.0.0.1\r\n\r\n"
        "[Other]\r\nX=1\r\n[Parametrization]\r\nUser_FIOEdit=ФИО  вторая строка\r\n"));
}

TEST(IniFile, PairsListASectionInFileOrderAndAppendedSectionsRenderAsWritten) {
    IniFile ini;
    ini.Parse("[A]\r\nx=1\r\n; note\r\nY = 2\r\nx=3\r\n[B]\r\nz=4\r\n");
    using P = std::vector<std::pair<std::string, std::string>>;
    // Pairs finds the section regardless of case, skips comments, trims spaces, and keeps the
    // key's own case "Y".
    EXPECT_EQ(ini.Pairs("a"), (P{{"x", "1"}, {"Y", "2"}, {"x", "3"}}));  // the second x is listed too
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");                         // but reading takes the first
    EXPECT_TRUE(ini.Pairs("C").empty());

    IniFile fresh;
    // On an empty file, AppendSection writes the header and then the pairs in the order given.
    fresh.AppendSection("Раздел", {{"Ключ", "Значение"}, {"k", "two\r\nlines"}});
    // An empty pair list still writes the section header.
    fresh.AppendSection("Next", {});
    EXPECT_EQ(fresh.Render(), common::Utf8ToCp1251("[Раздел]\r\nКлюч=Значение\r\nk=two  lines\r\n[Next]\r\n"));
    // The value is stored already flattened, so reads see the two spaces too.
    EXPECT_EQ(fresh.ReadString("Раздел", "k", ""), "two  lines");
}

TEST(IniFile, SavesAtomicallyInWindows1251) {
    // The process id in the folder name keeps concurrent runs of the test apart.
    const auto dir = std::filesystem::temp_directory_path() / ("ini-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Quorvane_v3_4.INI").string();
    IniFile missing(path);
    // Loading a file that does not exist succeeds and leaves the contents empty.
    EXPECT_TRUE(missing.Load());  // no file yet: empty
    missing.WriteString("Parametrization", "Organization_NameEdit", "Составитель");
    ASSERT_TRUE(missing.Save()) << missing.ErrorText;
    std::string bytes, err;
    ASSERT_TRUE(common::ReadWholeFile(path, bytes, err));
    // The saved file holds the Windows-1251 bytes with a CR LF ending.
    EXPECT_EQ(bytes, "[Parametrization]\r\nOrganization_NameEdit=\xD1\xEE\xF1\xF2\xE0\xE2\xE8\xF2\xE5\xEB\xFC\r\n");
    IniFile again(path);
    ASSERT_TRUE(again.Load());
    // Load decodes the bytes back to UTF-8.
    EXPECT_EQ(again.ReadString("Parametrization", "Organization_NameEdit", ""), "Составитель");
    // A single entry in the folder shows that Save's temporary file was renamed or removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left

    // The parent folder is missing, so Save fails and fills ErrorText.
    IniFile nowhere((dir / "no-such-dir" / "x.INI").string());
    EXPECT_FALSE(nowhere.Save());
    EXPECT_FALSE(nowhere.ErrorText.empty());
    std::filesystem::remove_all(dir);
}

TEST(IniFile, IntegersOutsideTheirFieldAreNotNumbers) {
    struct Case {
        const char* value;
        long long expected;  // the default 1 when the value is not a number
    } cases[] = {
        {"2147483647", 2147483647LL},    // the largest 32-bit value
        {"-2147483648", -2147483648LL},  // the smallest
        {"-7", -7},
        {"+12", 12},
        {" 42 ", 42},
        {"2147483648", 1},                // one past the field
        {"4294967297", 1},                // would wrap to 1 when narrowed
        {"9999999999999999999", 1},       // more digits than any integer holds
        {"-99999999999999999999999", 1},
        {"12a", 1},
        {"-", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        IniFile ini;
        // Each value gets its own one-key file, so a bad value cannot affect the next case.
        ini.Parse(std::string("[S]\r\nK=") + c.value + "\r\n");
        // By default ReadInteger accepts only the 32-bit signed range, and trailing characters or
        // an overflow give the default 1.
        EXPECT_EQ(ini.ReadInteger("S", "K", 1), c.expected) << c.value;
    }
    IniFile wide;
    wide.Parse("[S]\r\nK=4294967295\r\n");
    // Explicit bounds from 0 to 4294967295 let a value beyond 32-bit signed range be read.
    EXPECT_EQ(wide.ReadInteger("S", "K", 1, 0, 4294967295LL), 4294967295LL);
}

TEST(IniFile, SettingsFilesOfEveryShapeKeepWhatTheProgramDoesNotOwn) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("ini-shapes-" + std::to_string(::getpid()));
    // Leftovers from an earlier run are removed first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A foreign section with a comment and the byte 0x98, which has no
    // Windows-1251 character: all of it must come back byte for byte.
    const std::string foreign = "[Foreign]\r\n; \x98 comment \xC0\r\nkey = \x98value\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool behindLink;
    } cases[] = {
        {"CR LF", "[COMPORT]\r\nNUM=3\r\n" + foreign, false},
        {"CR only", "[COMPORT]\rNUM=3\r[Foreign]\r; \x98 comment \xC0\rkey = \x98value\r", false},
        {"LF only", "[COMPORT]\nNUM=3\n[Foreign]\n; \x98 comment \xC0\nkey = \x98value\n", false},
        {"out of range", "[COMPORT]\r\nNUM=2147483648\r\n" + foreign, false},
        {"behind a symbolic link", "[COMPORT]\r\nNUM=3\r\n" + foreign, true},
    };
    // Each case recreates the same two names, so they are removed first.
    for (const auto& c : cases) {
        const fs::path real = dir / "real.INI";
        const fs::path link = dir / "Ostrilon.INI";
        fs::remove(real);
        fs::remove(link);
        std::string err;
        ASSERT_TRUE(common::WriteFileAtomically(real.string(), c.bytes, err)) << err;
        // Owner read/write plus group read (0640) is not a usual default mode, so the later check
        // can see that Save kept the file's mode.
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const fs::path path = c.behindLink ? link : real;
        // The link target is relative and resolves inside the same folder.
        if (c.behindLink) fs::create_symlink("real.INI", link);

        IniFile ini(path.string());
        ASSERT_TRUE(ini.Load()) << c.name;
        const long long num = ini.ReadInteger("COMPORT", "NUM", 1);
        // The out-of-range value falls back to 1, and that 1 is what gets written back.
        EXPECT_EQ(num, std::string(c.name) == "out of range" ? 1 : 3) << c.name;
        // Either spelling of the foreign section and key finds the same value, even with the byte
        // 0x98 in it.
        EXPECT_EQ(ini.ReadString("Foreign", "key", ""), ini.ReadString("foreign", "KEY", "x")) << c.name;
        ini.WriteInteger("COMPORT", "NUM", num);
        ini.WriteInteger("COMPORT", "SPEED", 1200);
        ASSERT_TRUE(ini.Save()) << c.name << ": " << ini.ErrorText;

        std::string bytes;
        ASSERT_TRUE(common::ReadWholeFile(path.string(), bytes, err));
        // Whatever endings the input used, the saved file uses CR LF, gets SPEED after NUM, and
        // carries the foreign section through byte for byte.
        EXPECT_EQ(bytes, "[COMPORT]\r\nNUM=" + std::to_string(num) + "\r\nSPEED=1200\r\n" + foreign) << c.name;
        // The mode is checked on the real file, which the link points to.
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << c.name;
        if (c.behindLink) {
            // Save wrote through the link to its target and left the link in place.
            EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        }
        // Only the file itself (and the link) are left: no temporary.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), c.behindLink ? 2 : 1) << c.name;
    }
    fs::remove_all(dir);
}

TEST(IniFile, CommentsOfASectionAreReadAddedAndErased) {
    IniFile ini;
    // Comments appear with "; " and with ";" alone, and Comments strips either prefix.
    ini.Parse("[A]\r\n; first\r\nk=1\r\n;second\r\n[B]\r\n; other\r\n");
    EXPECT_EQ(ini.Comments("a"), (std::vector<std::string>{"first", "second"}));
    // Added comments are written with "; " in front and end up before the remaining ";second".
    ini.AddComment("A", "не прочитано: x");
    ini.AddComment("A", "не прочитано: y");
    // Adding a comment to a missing section creates that section at the end.
    ini.AddComment("C", "new");
    ini.EraseComments("A", "first");
    // The key is erased regardless of case, since "K" removes "k=1".
    ini.EraseKey("A", "K");
    EXPECT_EQ(ini.Render(), common::Utf8ToCp1251("[A]\r\n; не прочитано: x\r\n; не прочитано: y\r\n;second\r\n"
                                                 "[B]\r\n; other\r\n[C]\r\n; new\r\n"));
    IniFile again;
    again.Parse(ini.Render());
    EXPECT_EQ(again.Comments("A"), (std::vector<std::string>{"не прочитано: x", "не прочитано: y", "second"}));
    // Parsing the rendered text again shows the erased key is really gone.
    EXPECT_FALSE(again.KeyExists("A", "k"));
}
