/*
 * Builds the HTML readings report. MeterReportPage reads the meter's clock, its state record and
 * its energies per tariff and as a sum, logs each reading through the hooks and fills a 12×5 grid
 * of cell texts. MeterReportPageTaken decides whether that page may be saved, WriteMeterReport
 * encodes it and writes it, and BuildMeterReport chains the two. The clock read first is the
 * moment passed to every energy request. The state record supplies both the tariff count and the
 * mask of energy types that get rows.
 */
#include "MeterReport.h"

#include <algorithm>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "meter34/MeterStructures.h"
#include "meter34/Structures.h"

namespace manager::core {

// Indexed by energy type: A+, A-, R+, R- repeated for phases A, B and C.
const std::array<const char*, 12> kReportEnergyNames = {
    "A+ (фаза A)", "A- (фаза A)", "R+ (фаза A)", "R- (фаза A)", "A+ (фаза B)", "A- (фаза B)",
    "R+ (фаза B)", "R- (фаза B)", "A+ (фаза C)", "A- (фаза C)", "R+ (фаза C)", "R- (фаза C)",
};

namespace {

// The result code the report treats as "no data": the cell keeps its text, and nothing is counted
// or logged as an error.
constexpr std::uint8_t kNoData = 15;
// The tariff code that asks the meter for the sum over its tariffs.
constexpr std::uint8_t kAllTariffs = 255;
// Columns 0..3 are T1..T4; index kTariffColumns holds the sum.
constexpr int kTariffColumns = 4;

// W*h as kW*h with three decimals, exactly (500 -> "0,500").
std::string KiloWattHours(std::uint32_t wh, const common::FormatSettings& formats) {
    // wh % 1000 has at most three digits, so the padding count never goes negative. For example,
    // 1234567 gives "1234" + separator + "567", and 5 pads "5" to "005", giving "0,005".
    std::string frac = std::to_string(wh % 1000);
    frac.insert(0, 3 - frac.size(), '0');
    return std::to_string(wh / 1000) + formats.DecimalSeparator + frac;
}

}  // namespace

std::string MeterReportFileName(const common::DateTime& now, const std::string& meterNumber) {
    // Default-constructed settings apply the pattern, so the file name does not follow
    // ctx.Formats.
    return "Показания_" + common::FormatSettings{}.Format(now, "dd_MM_yyyy_HH_mm_ss") + "_" + meterNumber;
}

bool MeterReportPage(OperationContext& ctx, const common::DateTime& now, std::string& page, int& unread) {
    // Reset even when the function fails early.
    unread = 0;
    meter34::TMeter& meter = ctx.Meter();
    // [energy type][column]: T1..T4, the sum.
    std::array<std::array<std::string, kTariffColumns + 1>, 12> cells;
    // Every cell starts as "Нет данных", so a tariff that is not read or not requested keeps that
    // text.
    for (auto& row : cells) row.fill("Нет данных");

    common::DateTime clock;
    // A clock failure leaves page as it was. A later state failure leaves only the heading lines
    // in it.
    if (!meter.GetDateTime(clock)) return ctx.Fail("Ошибка: ");
    page.clear();
    page += "<center>\r\n<h1>Показания по счетчику №" + std::to_string(meter.MeterNumber) + "</h1>\r\n";
    page += "<h3>на " + ctx.Formats.DateAndTime(now) + "</h3>\r\n";
    page += "Дата и время счетчика: " + ctx.Formats.DateAndTime(clock) + "<p>\r\n";

    meter34::MeterState state{};
    if (!meter.GetState(state)) return ctx.Fail("Ошибка: ");
    page += "<table border=1>\r\n<caption>Текущее состояние</caption>\r\n";
    page += "<tr><td>Параметр</td><td>Значение</td></tr>\r\n";
    const meter34::CaptionRows rows = meter34::StateRows(state, meter.MeterVersion);
    // The status view's rows after "Версия".
    for (std::size_t i = 1; i < rows.size(); ++i)
        page += "<tr><td>" + rows[i].first + "</td><td>" + rows[i].second + "</td></tr>\r\n";
    page += "</table>\r\n<p>\r\n";

    // Byte 9 of the state is the tariff count. Bits of the 16-bit word at bytes 10..11 select the
    // energy types; bit e set means type e is read and gets a row.
    const int tariffs = state[9];
    const unsigned mask = meter34::GetU16LE(state.data() + 10);
    const auto masked = [mask](int e) { return (mask >> e) & 1u; };
    // Counts and logs a failure with the meter's reason. For the sum the logged tariff number is
    // one past the claimed count, so a meter with 2 tariffs logs sum failures as "Тариф №3".
    const auto failed = [&](int tariffNumber, int e) {
        ++unread;
        ctx.Hooks.AddLine("!!! ОШИБКА: GetEnergy Тариф №" + std::to_string(tariffNumber) + ", тип энергии: " +
                          std::to_string(e) + ": " + ResultText(meter));
    };
    // The report has columns for four tariffs: a meter claiming more gets those four.
    for (int t = 0; t < std::min(tariffs, kTariffColumns); ++t)
        for (int e = 0; e < 12; ++e) {
            if (!masked(e)) continue;
            std::uint32_t value = 0;
            // The tariff t is zero-based in the request and in cells, and one-based in the log. A
            // meter claiming 6 tariffs is asked for t = 0..3.
            if (meter.GetEnergy(static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(t), clock, 0, value)) {
                ctx.Hooks.AddLine("Тариф №" + std::to_string(t + 1) + ", тип энергии: " + std::to_string(e) +
                                  ", показания: " + std::to_string(value));
                cells[static_cast<std::size_t>(e)][static_cast<std::size_t>(t)] = KiloWattHours(value, ctx.Formats);
            } else if (meter.ResultCode != kNoData) {
                failed(t + 1, e);
            }
            ctx.Hooks.ProcessEvents();
        }
    for (int e = 0; e < 12; ++e) {
        if (!masked(e)) continue;
        std::uint32_t value = 0;
        // Tariff code 255 asks for the sum; its cell is the last column.
        if (meter.GetEnergy(static_cast<std::uint8_t>(e), kAllTariffs, clock, 0, value)) {
            ctx.Hooks.AddLine("Тариф сумма, тип энергии: " + std::to_string(e) + ", показания: " + std::to_string(value));
            cells[static_cast<std::size_t>(e)][kTariffColumns] = KiloWattHours(value, ctx.Formats);
        } else if (meter.ResultCode != kNoData) {
            failed(tariffs + 1, e);
        }
        ctx.Hooks.ProcessEvents();
    }

    page += "<table border=1>\r\n<caption>Показания энергий</caption>\r\n";
    page += "<tr><td></td><td>T1</td><td>T2</td><td>T3</td><td>T4</td><td>Сумма</td></tr>\r\n";
    // Rows appear only for masked types, in type order, and each row prints all five cells.
    for (int e = 0; e < 12; ++e) {
        if (!masked(e)) continue;
        page += "<tr>\r\n<td>" + std::string(kReportEnergyNames[static_cast<std::size_t>(e)]) + "</td>";
        for (const std::string& cell : cells[static_cast<std::size_t>(e)]) page += "<td>" + cell + "</td>";
        page += "\r\n</tr>\r\n";
    }
    page += "</table>\r\n";
    return true;
}

std::string MeterReportFile(const std::string& page) {
    // The charset line and the final CR LF are added before conversion, so the whole file is in
    // one code page.
    return common::Utf8ToCp1251("<meta charset=\"windows-1251\">\r\n" + page + "\r\n");
}

bool WriteMeterReport(const std::string& path, const std::string& page, std::string& errorText) {
    std::string error;
    if (common::WriteOutput(path, MeterReportFile(page), error)) return true;
    // The writer's reason follows the fixed prefix.
    errorText = "Ошибка: не удалось записать файл " + error;
    return false;
}

bool MeterReportPageTaken(OperationContext& ctx, const common::DateTime& now, std::string& page,
                          UnreadReadings unreadReadings) {
    int unread = 0;
    if (!MeterReportPage(ctx, now, page, unread)) return false;
    // A failed reading on a dropped link ends the report with the meter layer's reason, whatever
    // unreadReadings says. With the link up and GoOn, a page with failed cells is accepted.
    if (unread > 0 && !ctx.Link().Connected) return ctx.Fail("Ошибка: ");
    if (unread > 0 && unreadReadings == UnreadReadings::Refuse) {
        ctx.StatusText = "Ошибка: не прочитано показаний: " + std::to_string(unread) + "; файл не записан";
        return false;
    }
    return true;
}

bool BuildMeterReport(OperationContext& ctx, const std::string& path, const common::DateTime& now,
                      UnreadReadings unreadReadings) {
    std::string page;
    if (!MeterReportPageTaken(ctx, now, page, unreadReadings)) return false;
    if (!WriteMeterReport(path, page, ctx.StatusText)) return false;
    return ctx.Succeed("Выполнено!");
}

}  // namespace manager::core
