// What the loaders say about a file: the Russian count of remarks, the lines
// with their limit, and how the text of a file is told apart from bytes and
// from UTF-8.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/core/FileFindings.h"
#include "common/core/IniFile.h"
#include "common/core/TextCodec.h"

using common::FileFinding;
using common::FileFindings;
using common::FindingKind;

// The table fixes the form by the last digits: 1, 21 and 101 take one form; 2, 4, 22 and 2304
// another; 5, 11–14, 25, 111, 112 and 1536 the third.
TEST(FileFindings, TheCountTakesTheRussianFormOfItsNumber) {
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "1 замечание"},    {2, "2 замечания"},    {4, "4 замечания"},      {5, "5 замечаний"},
        {11, "11 замечаний"},  {12, "12 замечаний"},  {14, "14 замечаний"},    {21, "21 замечание"},
        {22, "22 замечания"},  {25, "25 замечаний"},  {101, "101 замечание"},  {111, "111 замечаний"},
        {112, "112 замечаний"}, {1536, "1536 замечаний"}, {2304, "2304 замечания"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(common::RemarkCount(n), text);
    EXPECT_EQ(common::RefusalHeading(3), "Файл не принят: 3 замечания");
}

TEST(FileFindings, LinesNameKeyValueAndReasonTwentyAtMost) {
    // A line reads "key=value: reason" when a value is present, even an empty one; "key: reason"
    // without a value; and the reason alone when the key is empty.
    FileFindings f = {
        {FindingKind::Value, "InfoTimeEdit", "abc", "не целое число"},
        {FindingKind::Value, "PeriodComboBox", "", "не выбран период интеграции"},
        {FindingKind::Missing, "ReinitTimeEdit", std::nullopt, "нет в файле"},
        {FindingKind::Encoding, "", std::nullopt, "текст в кодировке UTF-8"},
    };
    EXPECT_EQ(common::RefusalText(f), "Файл не принят: 4 замечания\nInfoTimeEdit=abc: не целое число\n"
                                      "PeriodComboBox=: не выбран период интеграции\nReinitTimeEdit: нет в файле\n"
                                      "текст в кодировке UTF-8");
    // 23 equal findings print as 20 newlines: 20 finding lines, then a last line counting the 3
    // left out.
    FileFindings many(23, {FindingKind::Value, "K", "v", "r"});
    const std::string lines = common::FindingLines(many);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 20);
    const std::string tail = "K=v: r\nи ещё 3";
    EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail);
    // True only once a finding of the NotOfThisKind kind is in the list.
    EXPECT_FALSE(common::NotOfThisKind(many));
    many.push_back({FindingKind::NotOfThisKind, "", std::nullopt, "не текстовый файл"});
    EXPECT_TRUE(common::NotOfThisKind(many));
}

TEST(FileFindings, TextIsToldFromBytesAndUtf8FromWindows1251) {
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
        const char* finding;  // "" for none
        const char* value;    // of key K in section S, as read
    } cases[] = {
        {"Windows-1251", "[S]\r\nK=\xEC\xE8\xED\xF3\xF2\r\n", true, "", "минут"},
        {"ASCII", "[S]\r\nK=30\r\n", true, "", "30"},
        {"UTF-8", "[S]\r\nK=минут\r\n", true, "текст в кодировке UTF-8 прочитан как UTF-8 (программа пишет Windows-1251)", "минут"},
        {"a byte-order mark", "\xEF\xBB\xBF[S]\r\nK=30\r\n", true,
         "текст в кодировке UTF-8 с меткой BOM прочитан как UTF-8 (программа пишет Windows-1251)", "30"},
        {"a NUL", std::string("[S]\r\nK=3\0", 9), false, "не текстовый файл", ""},
        {"an escape", "[S]\r\nK=\x1B[0m\r\n", false, "не текстовый файл", ""},
        {"a cut UTF-8 character", "[S]\r\nK=\xD0", true, "", "\xD0\xA0"},  // Р in Windows-1251
        {"tabs and lone line ends", "[S]\rK=\t1\n", true, "", "1"},
    };
    for (const auto& c : cases) {
        common::IniFile ini;
        FileFindings f;
        // The result says whether the bytes count as text at all: a NUL or an escape byte makes
        // them not text, while UTF-8, with or without a mark, is still read but noted.
        EXPECT_EQ(common::ParseIniText(c.bytes, ini, f), c.text) << c.what;
        // An empty expected finding means the list must stay empty.
        if (*c.finding) {
            ASSERT_EQ(f.size(), 1u) << c.what;
            EXPECT_EQ(common::FindingLine(f[0]), c.finding) << c.what;
        } else {
            EXPECT_TRUE(f.empty()) << c.what;
        }
        // The value is read only when the bytes were taken as text; the default "-" would show the
        // key was not found.
        if (c.text) {
            EXPECT_EQ(ini.ReadString("S", "K", "-"), c.value) << c.what;
        }
    }
}
