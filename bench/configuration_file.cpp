// Saving and loading a full configuration file: the 49 parameter keys, 30
// holidays and the 2304 keys of the tariff schedule, written to disk anew
// and read back, as "Сохранить конфигурацию..." and "Загрузить
// конфигурацию..." do. The figure is the median of a hundred rounds; a
// round is expected to take well under 20 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "manager/core/Configuration.h"
#include "manager/core/DayMonth.h"

using namespace manager::core;
using Clock = std::chrono::steady_clock;

namespace {
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

int main() {
    Configuration c;
    c.Main.InfoTimeEdit = 7;
    c.Additional.PeriodComboBox = 6;
    for (int i = 0; i < 30; ++i) c.Holidays.push_back(DayMonthText(1 + i % 28, 1 + i % 12));
    for (int m = 0; m < kTariffMonths; ++m)
        for (int s = 0; s < kTariffSlots; ++s)
            for (int col = 0; col < kDayTypes; ++col) c.Tariffs.Cell(m, s, col) = static_cast<std::uint8_t>(1 + (m * 7 + s + col) % 4);

    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-configuration-" + std::to_string(::getpid()) + ".m_cfg")).string();
    constexpr int kRounds = 100;
    std::vector<double> save, load;
    for (int round = 0; round < kRounds; ++round) {
        std::string error;
        const auto t0 = Clock::now();
        if (!SaveConfigurationFile(path, c, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const auto t1 = Clock::now();
        Configuration back;
        common::FileFindings findings;
        if (!LoadConfigurationFile(path, back, findings, error) || !findings.empty() || back.Tariffs != c.Tariffs) {
            std::fprintf(stderr, "the file did not load back\n");
            return 1;
        }
        const auto t2 = Clock::now();
        save.push_back(Ms(t1 - t0));
        load.push_back(Ms(t2 - t1));
    }
    std::filesystem::remove(path);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double s = median(save), l = median(load);
    std::printf("configuration file, %d keys: save %.2f ms, load %.2f ms, together %.2f ms (median of %d; goal < 20 ms)\n",
                static_cast<int>(ConfigurationEntries(c).size()), s, l, s + l, kRounds);
    return s + l < 20 ? 0 : 1;
}
