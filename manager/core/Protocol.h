#pragma once
// The parametrization protocol: after parametrizing a meter the engineer
// hands the customer a document made from a template whose placeholder
// names are replaced by values — who made the protocol and for whom (the
// tab "Протокол параметризации"), the parameters as the page holds them,
// the meter's current energies by tariff and the date of the last access
// to it, and the seasons and tariff zones of the schedule.
//
// The values are gathered first into a field list of name=value lines (a
// name looked up gives the value of its first line, or empty text); then
// the template is filled by 305 replacements in a fixed order, each by the
// rules of DocxTemplate.h, whatever the schedule: a name the list lacks is
// replaced by empty text, seasons after the fourth and zones after the
// seventh do not reach the document, and a value that holds a later name is
// changed again by that later replacement.
//
// The document goes into the folder "Протоколы параметризации" beside the
// program (or under the user's data folder when the program's folder is not
// writable) as "dd_mm_yyyy_<meter number>.docx": a second protocol of the
// same meter on the same day replaces the first. It is written whole or not
// at all.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/Fields.h"
#include "common/core/IniFile.h"
#include "manager/core/Operation.h"
#include "manager/core/Parameters.h"
#include "manager/core/Readings.h"
#include "manager/core/Tariffs.h"

namespace manager::core {

// The template below the program's data folder, the output folder beside
// the program, and the name of the program's data folder.
inline constexpr char kProtocolTemplate[] = "Шаблоны протоколов параметризации/3_4.docx";
inline constexpr char kProtocolFolder[] = "Протоколы параметризации";
inline constexpr char kProgramFolderName[] = "Quorvane_v3_4";

// ---- the tab "Протокол параметризации" ----

// The six texts of the protocol's header, with the defaults of a first start.
struct ProtocolHeaderValues {
    std::string Organization_NameEdit = "Составитель";   // "Организация" of the author
    std::string User_PositionEdit = "Должность";         // "Должность"
    std::string User_FIOEdit = "ФИО";                    // "ФИО"
    std::string Abonent_FIOEdit = "Потребитель";         // "ФИО/Организация" of the consumer
    std::string Abonent_AddressEdit = "Место установки"; // "Место установки"
    std::string Meter_typeEdit = "Составитель";          // "Тип счетчика"

    // In the order of the settings file's section.
    common::Fields Fields();
    friend bool operator==(const ProtocolHeaderValues&, const ProtocolHeaderValues&) = default;
};

// The settings file keeps the six texts in this section, under the names of
// their controls; a missing key keeps the value v had.
inline constexpr char kProtocolSettingsSection[] = "Parametrization";
void ReadProtocolHeader(const common::IniFile& ini, ProtocolHeaderValues& v);
void WriteProtocolHeader(common::IniFile& ini, const ProtocolHeaderValues& v);

// ---- the field list ----

class ProtocolFieldList {
public:
    void Add(std::string name, std::string value) { lines_.emplace_back(std::move(name), std::move(value)); }
    // The value of the first line with that name; "" when there is none.
    std::string Value(std::string_view name) const;
    // The lines as name and value, in the order they were added.
    const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

// What the protocol takes from the window: the header, the meter number as
// typed in MeterNumEdit, the parameters as the page holds them, the schedule.
struct ProtocolSource {
    ProtocolHeaderValues Header;
    std::string MeterNumEdit = "0";
    MainParameterValues Main;
    AdditionalParameterValues Additional;
    TariffMonthTable Tariffs;
};

// What the protocol reads from the meter.
struct ProtocolReadings {
    TariffEnergies Energies;      // active energy A+ of tariffs 1..4, accumulated now (Wh)
    std::string AccessDate;       // "dd.mm.yyyy" of the last access, or "Нет данных"
    std::uint32_t MeterNumber = 0;  // the number the meter answered with
};

// The display flags (rows 0..15 of LCDCheckListBox) and the contactor flags
// (rows 0..6 of ContactorControlCheckListBox), in row order.
extern const std::array<const char*, 16> kProtocolDisplayNames;
extern const std::array<const char*, 7> kProtocolContactorNames;

// An energy in Wh as kWh with two decimals and the locale's separator, half
// a hundredth rounded up: "000000,50" for 500 with leading zeros (the
// display row "Нули" ticked), "0,50" without.
std::string ProtocolEnergyText(std::uint64_t wh, bool zeros, const common::FormatSettings& formats);

// METER_NUMBER: MeterNumEdit as typed; when it says 0 (any meter answers),
// the number the meter answered with.
std::string ProtocolMeterNumber(const std::string& meterNumEdit, std::uint32_t answered);

// The whole field list, in its order: the header and the meter number, the
// parameters as the controls show them (combo boxes by their item's text,
// empty with no item chosen; flags "Да"/"Нет"), T01_Value..T04_Value ("Н/Д"
// for a tariff without readings) and E_Value (the sum of the others),
// Param_Date, Stat_Date and GEN_Date (today), then for each season of the
// schedule SEZONss_BEG and SEZONss_END (long month names) and its zones of
// working days, Saturdays and Sundays (SEZONss_VZRzz_BEG, _END: "hh:nn",
// _TAR: the tariff; _VZS, _VZV alike).
ProtocolFieldList ProtocolFields(const ProtocolSource& source, const ProtocolReadings& readings,
                                 const common::FormatSettings& formats, const common::DateTime& today);

// The 305 names in the order they are replaced: the header, parameter and
// reading names, then season by season (SEZON00..SEZON03) its _BEG and _END
// and zone by zone (00..06) the _VZR, _VZS and _VZV names of that zone, each
// _BEG, _END, _TAR.
const std::vector<std::string>& ProtocolNames();
// Each name with its value from the list; GEN_Date takes genDate instead.
std::vector<std::pair<std::string, std::string>> ProtocolReplacements(const ProtocolFieldList& fields,
                                                                      const std::string& genDate);

// "dd_mm_yyyy_<meter number in decimal>.docx".
std::string ProtocolFileName(const common::DateTime& today, const std::string& meterNumber);

// ---- the meter ----

// Energy type 0 ("Активная А+(фаза А)") of tariffs 0..3, accumulated at now
// (a tariff answering "no data" has none), then the access journal's header
// (structure 11, index 6): its byte 2 is the position k of the latest
// record, which is record k - 1 of the access journal (structure 12, in the
// layout of the meter's version); k = 0 is an empty journal. The date of a
// record with time 0 is "Нет данных". Failures: "Ошибка чтения текущих
// энергий", "Ошибка чтения даты доступа к счетчику" (also for a position
// beyond the journal).
bool ReadProtocolReadings(OperationContext& ctx, const common::DateTime& now, ProtocolReadings& readings);

// ---- the document ----

// Where the template is read and the document written. An empty template is
// the program's own (kProtocolTemplate beside the program, else in its
// installed data folder); an empty output folder is the program's own
// ("Протоколы параметризации" beside the program, else under the user's data
// folder); a given one is created with its parents when missing.
struct ProtocolFiles {
    std::string Template;
    std::string OutputFolder;
};

// Fills the template by the replacements and writes the document into the
// folder, whole or not at all; the path written. false with the reason
// ("шаблон не найден: …", "не удалось записать протокол: …"); nothing is
// created when the template cannot be used.
bool WriteProtocolDocument(const ProtocolFiles& files, const std::string& fileName,
                           const std::vector<std::pair<std::string, std::string>>& replacements, std::string& path,
                           std::string& error);

// What the document will need, for a check before the meter is read: the
// template opens as a document (with word/document.xml), the output folder
// is there (a given one is created) and files can be made in it, and the
// document fileName, when it is known already, can be replaced. false with
// the reason, in the words of WriteProtocolDocument.
bool CheckProtocolFiles(const ProtocolFiles& files, const std::string& fileName, std::string& error);

// "Протокол параметризации...": the meter read, the field list made, the
// document written; StatusText "Протокол сформирован" and path the document,
// or the failure of the reads or "Ошибка формирования протокола: <reason>".
bool BuildParametrizationProtocol(OperationContext& ctx, const ProtocolSource& source, const ProtocolFiles& files,
                                  std::string& path, const common::DateTime& now = common::DateTime::now());

}  // namespace manager::core
