#pragma once
// Days of the year without a year, as the meter keeps its clock-change dates
// and its holidays: written "dd.mm" in the window and the files, checked
// against the calendar of the year 2000 (a leap year, so 29.02 exists).

#include <string>

namespace manager::core {

// "dd.mm" with one or two digits each (blanks around allowed) of a day that
// exists in the year 2000; false otherwise.
bool ParseDayMonth(const std::string& text, int& day, int& month);
// Two digits each: "01.05"; fields are written as given, also when they make
// no day.
std::string DayMonthText(int day, int month);

}  // namespace manager::core
