/*
 * Checks that FormatSettings writes a DateTime through pattern strings, gives the Russian
 * date-time and fixed-point forms, and reads texts back through the same patterns. Each test walks
 * a table of cases and streams the case's pattern or text after each expectation, so a failure
 * names its row. The parse test also sends each text it reads through Format and then Parse again,
 * so the two methods must agree on each pattern whose text was read.
 */
#include <gtest/gtest.h>

#include "common/core/FormatSettings.h"

using common::DateTime;
using common::FormatSettings;

TEST(FormatSettings, PatternsOfTheLocales) {
    // The fields are chosen so each pattern letter shows something: hour 17 tells 24-hour from
    // 12-hour output, and 40 ms shows the padding to "040".
    const auto t = *DateTime::make(2024, 2, 9, 17, 5, 3, 40);
    // A default-constructed FormatSettings already writes Russian month names, as the "d MMMM
    // yyyy" row expects.
    const FormatSettings ru;
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"dd.MM.yyyy", "09.02.2024"},
        {"d.M.yy", "9.2.24"},
        {"H:mm:ss", "17:05:03"},
        {"HH:mm:ss.zzz", "17:05:03.040"},
        {"M/d/yy", "2/9/24"},
        {"h:mm:ss AP", "5:05:03 PM"},
        {"hh 'h' mm", "17 h 05"},  // 12-hour only beside AP
        {"d MMMM yyyy", "9 Февраль 2024"},
        {"'It''s' yyyy", "It's 2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(ru.Format(t, c.pattern), c.expected) << c.pattern;
    // A default DateTime holds no moment, and Format gives empty text for it instead of a date.
    EXPECT_EQ(ru.Format(DateTime{}, "dd.MM.yyyy"), "");
}

TEST(FormatSettings, RussianDateTimeDropsMidnightAndNumbersUseTheSeparator) {
    const FormatSettings ru = FormatSettings::Russian();
    // The hour has no leading zero, so 7 o'clock is written "7:05:03".
    EXPECT_EQ(ru.DateAndTime(*DateTime::make(2024, 2, 9, 7, 5, 3)), "09.02.2024 7:05:03");
    EXPECT_EQ(ru.DateAndTime(*DateTime::make(2024, 2, 9)), "09.02.2024");
    // One millisecond past midnight is not midnight, so the time is kept, and the milliseconds are
    // not printed.
    EXPECT_EQ(ru.DateAndTime(*DateTime::make(2024, 2, 9, 0, 0, 0, 1)), "09.02.2024 0:00:00");
    EXPECT_EQ(ru.Fixed(-2.5, 2), "-2,50");
    // With no decimals, 1234.567 rounds up to 1235.
    EXPECT_EQ(ru.Fixed(1234.567, 0), "1235");
    // The copy is independent: changing its separator leaves ru writing commas.
    FormatSettings en = ru;
    en.DecimalSeparator = ".";
    EXPECT_EQ(en.Fixed(0.125, 3), "0.125");
}

TEST(FormatSettings, TextsReadBackInTheirPattern) {
    FormatSettings ru;
    struct Case {
        const char* text;
        const char* pattern;
        const char* iso;  // nullptr: not read
    } cases[] = {
        {"09.02.2024", "dd.MM.yyyy", "2024-02-09T00:00:00"},
        {" 9.2.2024 ", "dd.MM.yyyy", "2024-02-09T00:00:00"},
        {"7:05:03", "H:mm:ss", "2000-01-01T07:05:03"},
        {"17:05", "HH:mm", "2000-01-01T17:05:00"},
        {"2/9/24", "M/d/yy", "2024-02-09T00:00:00"},
        {"5:05:03 PM", "h:mm:ss AP", "2000-01-01T17:05:03"},
        {"12:00:00 AM", "h:mm:ss AP", "2000-01-01T00:00:00"},
        {"9 Февраль 2024", "d MMMM yyyy", "2024-02-09T00:00:00"},
        {"It's 2024", "'It''s' yyyy", "2024-01-01T00:00:00"},
        {"17:05:03.040", "HH:mm:ss.zzz", "2000-01-01T17:05:03.040"},
        {"30.02.2024", "dd.MM.yyyy", nullptr},
        {"24:00:00", "H:mm:ss", nullptr},
        {"2024-02-09", "dd.MM.yyyy", nullptr},
        {"09.02.2024 x", "dd.MM.yyyy", nullptr},
        {"09.02.24", "dd.MM.yyyy", nullptr},
        {"", "H:mm:ss", nullptr},
        {"13:00:00 PM", "h:mm:ss AP", nullptr},
    };
    for (const auto& c : cases) {
        const auto t = ru.Parse(c.text, c.pattern);
        // A null iso marks the rows that must be refused, such as 30 February, hour 24, a
        // two-digit year under yyyy, or trailing text.
        if (!c.iso) {
            EXPECT_FALSE(t.has_value()) << c.text << " / " << c.pattern;
            continue;
        }
        ASSERT_TRUE(t.has_value()) << c.text << " / " << c.pattern;
        // Time-only patterns fill the date as 2000-01-01, date-only patterns fill 00:00:00, and a
        // lone yyyy gives 1 January.
        EXPECT_EQ(t->toIsoString(), c.iso) << c.text;
        // What Format writes reads back the same.
        EXPECT_EQ(ru.Parse(ru.Format(*t, c.pattern), c.pattern), t) << c.text;
    }
}
