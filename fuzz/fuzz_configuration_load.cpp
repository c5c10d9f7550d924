// The INI reader and the configuration loader over whatever a file holds:
// malformed bytes, huge lines, lines without "=", repeated and odd keys. The
// load must end with every value within what the page and the meter can
// hold, and what it then saves must load again to the same configuration.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/core/IniFile.h"
#include "manager/core/Configuration.h"
#include "manager/core/DayMonth.h"

using namespace manager::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    common::IniFile ini;
    ini.Parse(std::string(bytes));
    (void)ini.Render();

    Configuration c;
    const auto findings = LoadConfigurationText(bytes, c);
    (void)common::RefusalText(findings);
    (void)LoadedText(findings);

    // Whatever came in, the values stay within their controls and the meter's cells.
    for (const auto& month : c.Tariffs.Months)
        for (const auto& slot : month)
            for (std::uint8_t t : slot)
                if (t < 1 || t > 4) std::abort();
    int day = 0, month = 0;
    for (const std::string& h : c.Holidays)
        if (!ParseDayMonth(h, day, month)) std::abort();
    if (!ParseDayMonth(c.Additional.SummerDateEdit, day, month) || !ParseDayMonth(c.Additional.WinterDateEdit, day, month))
        std::abort();
    for (const common::Field& f : c.Main.Fields())
        if (f.kind == common::FieldKind::Integer &&
            (*std::get<int*>(f.target) < f.recordLo || *std::get<int*>(f.target) > f.recordHi))
            std::abort();

    // Saved and loaded again: the same configuration, nothing found but
    // holidays beyond the meter's 30. A
    // save writes thousands of keys, so only one input in sixteen (chosen by
    // its bytes, so that a crash reproduces) pays for it; the others keep
    // the reader fast.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if (hash % 16 != 0) return 0;
    common::IniFile again;
    again.Parse(ConfigurationText(c));
    Configuration back;
    for (const common::FileFinding& f : LoadConfiguration(again, back))
        if (f.Key.rfind(kHolidayKeyPrefix, 0) != 0 || std::stoi(f.Key.substr(sizeof kHolidayKeyPrefix - 1)) < kHolidaySlots) std::abort();
    if (!CompareConfigurations(c, back).empty()) std::abort();
    return 0;
}
