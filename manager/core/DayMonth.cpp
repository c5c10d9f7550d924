/*
 * Parses and writes "dd.mm" day-of-month texts, checking parsed dates against the calendar.
 */
#include "DayMonth.h"

#include <cctype>
#include <cstdio>

#include "common/core/DateTime.h"

namespace manager::core {

bool ParseDayMonth(const std::string& text, int& day, int& month) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    auto number = [&](int& out) {
        const std::size_t start = i;
        out = 0;
        // At most two digits per field, so "123.04" stops after "12" and fails at the dot check.
        while (i < text.size() && i - start < 2 && std::isdigit(static_cast<unsigned char>(text[i])))
            out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    blanks();
    if (!number(day) || i >= text.size() || text[i++] != '.' || !number(month)) return false;
    blanks();
    // Anything but blanks after the month rejects the text, and "31.04" fails the calendar check.
    return i == text.size() && common::DateTime::isValidDate(2000, month, day);
}

std::string DayMonthText(int day, int month) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d.%02d", day, month);
    return s;
}

}  // namespace manager::core
