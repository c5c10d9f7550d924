// The INI reader and the configuration loader over whatever a file holds:
// malformed bytes, huge lines, lines without "=", repeated and odd keys. The
// load must end with every value within what the page and the meter can
// hold, and what it then saves must load again to the same configuration.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/core/IniFile.h"
#include "manager/core/Configuration.h"
#include "manager/core/DayMonth.h"

using namespace manager::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    common::IniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    (void)ini.Render();

    Configuration c;
    const auto refused = LoadConfiguration(ini, c);
    for (const auto& r : refused) (void)RefusedText(r);
    (void)LoadedText(refused);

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
    if (c.Main.InfoTimeEdit < 3 || c.Main.InfoTimeEdit > 10 || c.Main.ReinitTimeEdit < 30) std::abort();

    // Saved and loaded again: the same configuration, nothing refused. A
    // save writes thousands of keys, so only one input in sixteen (chosen by
    // its bytes, so that a crash reproduces) pays for it; the others keep
    // the reader fast.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if (hash % 16 != 0) return 0;
    common::IniFile again;
    again.Parse(ConfigurationText(c));
    Configuration back;
    if (!LoadConfiguration(again, back).empty()) std::abort();
    if (!CompareConfigurations(c, back).empty()) std::abort();
    return 0;
}
