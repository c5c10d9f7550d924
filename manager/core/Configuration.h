#pragma once
// The configuration file (".m_cfg") of the page "Параметризация": the main
// and additional parameters, the holidays and the whole tariff schedule,
// kept so that one prepared configuration can be written into many meters
// and each of them checked against it. It holds neither the second-group
// parameters nor the transformation ratios, the meter number or any
// connection setting.
//
// The file is INI text in Windows-1251 with CR LF line ends, its keys the
// names of the controls, in four sections:
//   [Parameters]     MainParameterValues::Fields(), in their order
//   [DopParameters]  AdditionalParameterValues::Fields(), in their order
//   [Holidays]       HolidaysListBox0, HolidaysListBox1, ... one per list item
//   [Tarifs]         "TarifsData%2d%2d%d" of month, slot and day-type column,
//                    2304 keys month by month, slot by slot, column 0 to 3
// Numbers are decimal text, ticks 1 or 0, combo boxes their item's text.
//
// Loading checks the file as it takes it and returns its findings
// (common/core/FileFindings.h): the window loads what it can and shows them,
// quorvane-cli refuses a file with any. What is taken where a finding stands
// is what the window has always made of such a file: a missing section or
// key gives its default (numbers 0 within the control's limits, so a
// missing InfoTimeEdit gives 3; ticks 0; "30 минут", "Нет", "1.01"; a
// tariff cell keeps its value), a number that is not one counts as missing,
// a value the control cannot take leaves what the window had. A number the
// meter's field holds is taken as it is, also beyond the control's limits.
// Saving writes the file anew, in one step, so keys of an older, longer
// file never come back at the next load.
//
// Nothing here needs a window or a meter: the window, quorvane-cli and the
// parametrization protocol load and save through the same functions.

#include <string>
#include <string_view>
#include <vector>

#include "common/core/DateTime.h"
#include "common/core/FileFindings.h"
#include "common/core/IniFile.h"
#include "manager/core/Operation.h"
#include "manager/core/ParameterJobs.h"
#include "manager/core/Parameters.h"
#include "manager/core/Tariffs.h"

namespace manager::core {

inline constexpr char kParametersSection[] = "Parameters";
inline constexpr char kDopParametersSection[] = "DopParameters";
inline constexpr char kHolidaysSection[] = "Holidays";
inline constexpr char kTarifsSection[] = "Tarifs";
inline constexpr char kHolidayKeyPrefix[] = "HolidaysListBox";
constexpr int kTariffKeys = kTariffMonths * kTariffSlots * kDayTypes;  // 2304

// What a configuration file holds; a fresh object is what a window that has
// just started holds.
struct Configuration {
    MainParameterValues Main;
    AdditionalParameterValues Additional;
    TariffMonthTable Tariffs;
    std::vector<std::string> Holidays;  // "dd.mm" items in list order
};

// One key of the file with its value text.
struct ConfigurationEntry {
    const char* Section;
    std::string Key;
    std::string Value;
};

// The key of a cell of the schedule: "TarifsData 1 52" (month 1, slot 5, column 2).
std::string TariffKey(int month, int slot, int column);

// Every key the configuration is saved under, in the file's order, with its
// value as the file writes it.
std::vector<ConfigurationEntry> ConfigurationEntries(const Configuration& c);

// ---- loading ----

// Takes the model into c and says what it could not take as the file has it:
//   not a configuration   none of the four sections: c is left as it was;
//   a missing section     [Parameters], [DopParameters] or [Tarifs] (a file
//                         without holidays has no [Holidays]), its keys then
//                         as missing but not listed one by one;
//   a missing key         of [Parameters], [DopParameters], [Tarifs];
//   a value               an integer that is no whole number or beyond what
//                         the meter's field holds; a period or daylight-saving
//                         text that is no item (an empty one is no item chosen);
//                         a change date or holiday that is no day and month of
//                         the year 2000 ("dd.mm"; a change date may also be
//                         "00.00", none kept); a tariff other than 1..4; a
//                         holiday after a gap in the numbering (not taken) or
//                         beyond the 30 the meter holds.
// Holidays are as many as the file has, read until the first missing key.
common::FileFindings LoadConfiguration(const common::IniFile& ini, Configuration& c);
// The bytes of a file: not text (c untouched), or UTF-8 (read as such and
// said once), then as above.
common::FileFindings LoadConfigurationText(std::string_view bytes, Configuration& c);
// The file into c. false with error ("<path>: <reason>") when it cannot be
// read; c is then left as it was.
bool LoadConfigurationFile(const std::string& path, Configuration& c, common::FileFindings& findings,
                           std::string& error);

// The box after a load: "Конфигурация загружена!", then the number of
// findings and their lines (the first 20, "и ещё N").
std::string LoadedText(const common::FileFindings& findings);

// ---- saving ----

// The file's text: Windows-1251 bytes, CR LF line ends.
std::string ConfigurationText(const Configuration& c);
// Writes the file anew, whole or not at all. false with error.
bool SaveConfigurationFile(const std::string& path, const Configuration& c, std::string& error);

// ---- the HTML export ----

// "Конфигурация_dd_mm_yyyy_hh_nn_ss_<meter number>".
std::string ConfigurationExportFileName(const common::DateTime& now, const std::string& meterNumber);

// Fills a template (UTF-8 text): each placeholder, in this order, replaces
// only its first occurrence, with exact case:
//   ZNUMBER, _DATETIME_; InfoTimeEdit, MaxPowerEdit, MaxPowerTimeEdit;
//   LCDCheckListBox0..16, ContactorControlCheckListBox0..9 as "Да"/"Нет";
//   ContactorOnTimeEdit, ReinitCheckBox ("Да"/"Нет"), ReinitTimeEdit,
//   SecAutoCorrectTimeEdit, PeriodComboBox, TimeShiftComboBox, SummerDateEdit,
//   SummerTimeEdit, SummerShiftEdit, WinterDateEdit, WinterTimeEdit,
//   WinterShiftEdit; HolidaysListBox0..29 (the item, or "Не указан");
//   TarifsData<month><slot><column> in plain decimal, month by month, slot
//   by slot, column 0 to 3.
// Some names begin others (LCDCheckListBox1 and LCDCheckListBox10,
// TarifsData1100 is month 1 slot 10 column 0 as well as month 11 slot 0
// column 0), so a template works when each placeholder stands once, in this
// order. Values are escaped for HTML.
std::string FillConfigurationTemplate(std::string text, const Configuration& c, const std::string& meterNumber,
                                      const std::string& dateTimeText);

// "template.html" beside the program, or in its installed data folder.
std::string ConfigurationTemplatePath();

// The bytes of the sheet (Windows-1251) from the bytes of a template
// (Windows-1251), filled as above.
std::string ConfigurationHtml(std::string_view templateBytes, const Configuration& c, const std::string& meterNumber,
                              const std::string& dateTimeText);

// Reads the template (Windows-1251), fills it and writes target (Windows-1251,
// whole or not at all). false with error; nothing is written then.
bool ExportConfigurationHtml(const std::string& templatePath, const std::string& target, const Configuration& c,
                             const std::string& meterNumber, const std::string& dateTimeText, std::string& error);

// ---- the meter ----

// Rows 0 to 3 of the parameter jobs ("Параметры", "Дополнительные
// параметры", "Тарифное расписание", "Праздники") over c.
ParameterBlocks ConfigurationBlocks(Configuration& c);
ParameterTicks ConfigurationTicks();
// Reads rows 0 to 3 into c as "Чтение параметров..." does with them ticked
// (no access). "Чтение параметров выполнено".
bool ReadConfiguration(OperationContext& ctx, Configuration& c);
// Writes rows 0 to 3 from c, for a caller that has opened access around it.
// "Запись параметров выполнена".
bool WriteConfiguration(OperationContext& ctx, const Configuration& c);

// ---- checking a meter against a file ----

struct ConfigurationDifference {
    std::string Key;
    std::string FileValue;
    std::string MeterValue;
    friend bool operator==(const ConfigurationDifference&, const ConfigurationDifference&) = default;
};
// The text of a holiday that one side lacks.
inline constexpr char kNoHoliday[] = "Не указан";

// Key by key, in the file's order, the values that differ. Day-and-month
// texts compare as days ("1.05" equals "01.05"); a holiday only one side has
// shows kNoHoliday on the other; the hour of a change without a date
// ("00.00", the zero word) is not compared.
std::vector<ConfigurationDifference> CompareConfigurations(const Configuration& file, const Configuration& meter);

}  // namespace manager::core
