#pragma once
// "Сохранить текущие параметры...": the meter's clock, its state record and
// its accumulated energies by tariff as a small HTML page, for keeping what a
// meter showed on a visit.
//
// The page is one text: a centred heading with the meter number and the
// moment of the report, the meter's clock, a table of the state record (the
// rows of the status view without the version) and a table of energies in
// kW*h, one row per energy type 0..11 that the state's mask names, columns
// T1..T4 and the sum (tariff 255). A cell without a reading says "Нет
// данных". Every reading goes to the log as a line; a reading that fails
// for another reason than "no data" logs "!!! ОШИБКА: ..." and the report
// goes on. The file is Windows-1251 with CR LF; its first line declares that
// code page so that browsers show the page right.

#include <array>
#include <cstdint>
#include <string>

#include "manager/core/Operation.h"

namespace manager::core {

// Names of the report's rows, energy types 0..11 (Latin A, R, B, C).
extern const std::array<const char*, 12> kReportEnergyNames;

// "Показания_dd_mm_yyyy_hh_nn_ss_<meter number>": the file name offered, with
// the number the meter answered with (see OutputMeterNumber).
std::string MeterReportFileName(const common::DateTime& now, const std::string& meterNumber);

// The page text (UTF-8, CR LF inside, without the code-page line and the
// final CR LF); false with StatusText "Ошибка: <reason>" when the clock or
// the state cannot be read. unread: the readings that failed for another
// reason than "no data" (their cells say "Нет данных").
bool MeterReportPage(OperationContext& ctx, const common::DateTime& now, std::string& page, int& unread);

// What a reading that fails for another reason than "no data" does to the
// report: the window logs it and goes on; a script's report is written only
// when every reading was taken.
enum class UnreadReadings { GoOn, Refuse };

// The page of a report that may be saved: false (StatusText set) when the
// page cannot be had, when the link was lost on the way (a page of "Нет
// данных" is no report), or when a reading failed and unread says Refuse.
bool MeterReportPageTaken(OperationContext& ctx, const common::DateTime& now, std::string& page,
                          UnreadReadings unread);

// Reads the meter and writes the report to path ("-": standard output),
// whole or not at all; StatusText "Выполнено!". Nothing is written when the
// clock or the state cannot be read, when the link was lost on the way (a
// page of "Нет данных" is no report), or when a reading failed and unread
// says Refuse: "Ошибка: не прочитано показаний: N; файл не записан".
bool BuildMeterReport(OperationContext& ctx, const std::string& path,
                      const common::DateTime& now = common::DateTime::now(),
                      UnreadReadings unread = UnreadReadings::GoOn);

// The bytes of the file for a page.
std::string MeterReportFile(const std::string& page);
// Writes the file of a page whole or not at all; false with errorText
// "Ошибка: не удалось записать файл <reason>".
bool WriteMeterReport(const std::string& path, const std::string& page, std::string& errorText);

}  // namespace manager::core
