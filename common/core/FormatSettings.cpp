/*
 * Writes and reads dates, times and decimal numbers by Qt-style patterns, under one process-wide
 * set of settings. Format and Parse both split the pattern with Pieces into runs of pattern
 * letters and literal text, then walk the pieces in order. Format writes each field of the
 * DateTime, and Parse reads each one back at a moving position. TwelveHour decides for both
 * whether 'h' is a 1..12 hour. Date, Time and DateAndTime apply the stored patterns, and Fixed
 * puts the locale's decimal separator into printf output.
 */
#include "FormatSettings.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace common {

namespace {

// A function-local static, so it exists with the Russian defaults on first use. SetFormats
// overwrites it whole, so a reference taken from Formats sees later changes.
FormatSettings& Current() {
    static FormatSettings f;
    return f;
}

void Number(std::string& out, int value, int width) {
    char buf[16];
    // The width is a minimum, filled with zeros: day 7 at width 2 gives "07", and a value wider
    // than the width is written in full.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

}  // namespace

const FormatSettings& Formats() { return Current(); }
void SetFormats(const FormatSettings& f) { Current() = f; }

namespace {

// One piece of a pattern: a run of a pattern letter, or literal text.
struct Piece {
    char letter = 0;  // 0: literal; 'A' or 'a': AP / ap
    std::size_t run = 0;
    std::string literal;
};

bool IsPatternLetter(char c) { return std::string_view("dMyHhmsz").find(c) != std::string_view::npos; }

std::vector<Piece> Pieces(const std::string& pattern) {
    std::vector<Piece> out;
    // Adds to the last piece when that piece is literal, so neighbouring literal runs become one
    // piece.
    auto literal = [&out](const std::string& text) {
        if (out.empty() || out.back().letter != 0) out.push_back({});
        out.back().literal += text;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {  // literal text; '' is a quote
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            // Inside quotes a doubled quote is one quote. Text with no closing quote runs to the
            // end of the pattern, and i then passes the end, which stops the loop.
            std::string text;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != '\'') {
                    text += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                    text += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            literal(text);
            i = j + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // 'A' or 'a' followed by 'P' or 'p' is the AM/PM marker; a lone A, or a run such as "AA",
        // falls through to literal text.
        if ((c == 'A' || c == 'a') && run == 1 && i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) {
            out.push_back({c, 2, {}});
            run = 2;
        } else if (IsPatternLetter(c) && !(c == 'd' && run > 2) && !(c == 'y' && (run == 1 || run == 3))) {
            out.push_back({c, run, {}});
        } else {
            literal(pattern.substr(i, run));  // day names are not used by the programs
        }
        i += run;
    }
    return out;
}

bool TwelveHour(const std::string& pattern) {
    return pattern.find_first_of("Aa") != std::string::npos && pattern.find('h') != std::string::npos;
}

}  // namespace

std::string FormatSettings::Format(const DateTime& t, const std::string& pattern) const {
    if (t.isEmpty()) return {};
    std::string out;
    const bool twelveHour = TwelveHour(pattern);
    for (const Piece& p : Pieces(pattern)) {
        const int run = static_cast<int>(p.run);
        switch (p.letter) {
            case 0: out += p.literal; break;
            case 'd': Number(out, t.day(), run); break;
            case 'M':
                if (run >= 3) out += LongMonthNames[static_cast<std::size_t>(t.month() - 1)];
                else Number(out, t.month(), run);
                break;
            case 'y':
                if (run >= 4) Number(out, t.year(), 4);
                else Number(out, t.year() % 100, 2);
                break;
            case 'H': Number(out, t.hour(), run >= 2 ? 2 : 1); break;
            case 'h': {
                int h = t.hour();
                // Hours 0 and 12 show as 12, and hour 13 as 1.
                if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
                Number(out, h, run >= 2 ? 2 : 1);
                break;
            }
            case 'm': Number(out, t.minute(), run >= 2 ? 2 : 1); break;
            case 's': Number(out, t.second(), run >= 2 ? 2 : 1); break;
            // One or two 'z' give tenths of a second in one digit: 456 ms is written "4".
            case 'z': Number(out, run >= 3 ? t.msec() : t.msec() / 100, run >= 3 ? 3 : 1); break;
            case 'A':
            case 'a': {
                const bool pm = t.hour() >= 12;
                out += p.letter == 'A' ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
                break;
            }
        }
    }
    return out;
}

std::optional<DateTime> FormatSettings::Parse(const std::string& text, const std::string& pattern) const {
    // Only spaces are trimmed, not tabs; text of blanks alone becomes empty.
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    const std::string s = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::size_t at = 0;
    // Between min and max digits at the reading position.
    auto digits = [&](std::size_t min, std::size_t max, int& value) {
        std::size_t n = 0;
        value = 0;
        while (n < max && at + n < s.size() && s[at + n] >= '0' && s[at + n] <= '9') value = value * 10 + (s[at + n++] - '0');
        at += n;
        return n >= min;
    };
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    int pm = -1;  // -1: no AM/PM in the text
    for (const Piece& p : Pieces(pattern)) {
        bool ok = true;
        switch (p.letter) {
            case 0:
                // at is never past the end here, because the check after each piece stops the loop
                // once it is. A literal that runs past the end fails that check.
                ok = s.compare(at, p.literal.size(), p.literal) == 0;
                at += p.literal.size();
                break;
            case 'd': ok = digits(1, 2, day); break;
            case 'M':
                if (p.run < 3) {
                    ok = digits(1, 2, month);
                    break;
                }
                ok = false;
                // Names compare byte for byte, so case must match; the first name in month order
                // that matches wins.
                for (std::size_t k = 0; k < LongMonthNames.size() && !ok; ++k)
                    if (s.compare(at, LongMonthNames[k].size(), LongMonthNames[k]) == 0) {
                        month = static_cast<int>(k) + 1;
                        at += LongMonthNames[k].size();
                        ok = true;
                    }
                break;
            case 'y':
                ok = p.run >= 4 ? digits(4, 4, year) : digits(2, 2, year);
                if (p.run < 4) year += 2000;
                break;
            case 'H':
            case 'h': ok = digits(1, 2, hour); break;
            case 'm': ok = digits(1, 2, minute); break;
            case 's': ok = digits(1, 2, second); break;
            case 'z':
                ok = p.run >= 3 ? digits(3, 3, msec) : digits(1, 1, msec);
                if (p.run < 3) msec *= 100;
                break;
            case 'A':
            case 'a': {
                const std::string two = s.substr(at, 2);
                ok = two == "AM" || two == "am" || two == "PM" || two == "pm";
                // pm becomes 0 or 1 from the bool, so pm >= 0 below means a marker was read.
                pm = two == "PM" || two == "pm";
                at += 2;
                break;
            }
        }
        if (!ok || at > s.size()) return std::nullopt;
    }
    // Text left over after the last piece refuses the whole text.
    if (at != s.size()) return std::nullopt;
    if (pm >= 0 && TwelveHour(pattern)) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // Example: 12 AM gives 0, 12 PM gives 12, and 3 PM gives 15. With no marker, or with no
        // 'h' in the pattern, the hour is taken as read.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return DateTime::make(year, month, day, hour, minute, second, msec);
}

std::string FormatSettings::Date(const DateTime& d) const { return Format(d, ShortDateFormat); }

std::string FormatSettings::Time(const DateTime& t) const { return Format(t, LongTimeFormat); }

std::string FormatSettings::DateAndTime(const DateTime& t) const {
    if (t.isEmpty()) return {};
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0) return Date(t);
    return Date(t) + ' ' + Time(t);
}

std::string FormatSettings::Fixed(double value, int decimals) const {
    char buf[64];
    // A dot from printf is expected, and its first dot is replaced by DecimalSeparator, which may
    // be longer than one character. For example, 3.14159 with 2 decimals gives "3,14" under the
    // defaults.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (DecimalSeparator != ".") {
        const auto dot = s.find('.');
        if (dot != std::string::npos) s.replace(dot, 1, DecimalSeparator);
    }
    return s;
}

}  // namespace common
