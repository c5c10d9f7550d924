// The HTML meter report: the page byte for byte for a meter with replies
// written out by hand, the log lines, the tariffs and energy types asked
// for, the file name offered, and no file when the clock or the state
// cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "manager/core/MeterReport.h"
#include "tests/manager/core/StatisticsFixtures.h"

using namespace manager::core;
using stats_test::Bytes;

namespace {

// Collects every log line the report writes, in order, so a test can compare the whole log at
// once.
struct LogHooks : common::OperationHooks {
    std::vector<std::string> lines;
    void AddLine(const std::string& line) override { lines.push_back(line); }
};

// Serves the report's commands from replies written by hand. The clock (0x0B) and the state (0x09)
// come from fixed frames, and every other command goes to the energy callback. Any command equal
// to refused gets a one-byte 0x02 reply.
struct ReportWire : stats_test::WireMeter {
    LogHooks log;
    std::filesystem::path path;
    // State record: subversion 7, contactor on, speeds 05 and 0A, display
    // mode 1234h, tariff index 1, errors 81h, tariffs and energy-type mask.
    Bytes state = {7, 1, 0x05, 0x0A, 0x34, 0x12, 1, 0x81, 0, 2, 0x05, 0x00};
    // Set by each test before Build. It gets the type and tariff from bytes 3 and 4 of an energy
    // command and returns the whole reply, such as Value(500) or a one-byte code like 0x0F or
    // 0x09.
    std::function<Bytes(std::uint8_t type, std::uint8_t tariff)> energy;

    void SetUp() override {
        stats_test::WireMeter::SetUp();
        // The process id keeps concurrent runs of the test binary apart. Removing any leftover
        // file means the later "no file" checks reflect this run only.
        path = std::filesystem::temp_directory_path() / ("report-" + std::to_string(::getpid()) + ".html");
        std::filesystem::remove(path);
        answer = [this](const Bytes& c) -> Bytes {
            // Checked before the switch, so refusing 0x0B or 0x09 overrides their fixed replies.
            // The no-clock test expects this reply to turn into "Команда не поддерживается".
            if (c[0] == refused) return {0x02};
            switch (c[0]) {
                // 9:05:30, Tuesday, 5 March 2024.
                case 0x0B: return {0x00, 0x0B, 9, 5, 30, 2, 5, 3, 24, 20};
                // The state bytes are read when the command arrives, so a test may edit state
                // before Build: index 9 is the tariff count and index 10 the energy-type mask.
                case 0x09: return frames34::Concat({{0x00, 0x09}, state});
                default: return energy(c[3], c[4]);
            }
        };
    }
    void TearDown() override { std::filesystem::remove(path); }
    bool Build() {
        OperationContext ctx(conn, log, russian);
        // The report's own moment, 6 March 2024 10:11:12, fills the "на" heading. It is kept apart
        // from the meter's clock of 5 March, which the 0x0B reply gives.
        const bool ok = BuildMeterReport(ctx, path.string(), *common::DateTime::make(2024, 3, 6, 10, 11, 12));
        // Copied out so the tests can check the text of a success or a failure after ctx is gone.
        status = ctx.StatusText;
        return ok;
    }
    std::string File() {
        std::string bytes, error;
        EXPECT_TRUE(common::ReadWholeFile(path.string(), bytes, error)) << error;
        return bytes;
    }
    // (type, tariff) of the energy requests, in order; all of them for the
    // meter's clock (5 March 2024) and slice 0.
    std::vector<std::pair<int, int>> EnergyRequests() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : commands)
            if (c[0] == 0x0C) {
                EXPECT_EQ(Bytes(c.begin() + 1, c.begin() + 3), (Bytes{0x65, 0x30}));
                EXPECT_EQ(c[5], 0);
                // Tariff 255 is the sum column.
                out.emplace_back(c[3], c[4]);
            }
        return out;
    }
    std::string status;
    std::uint8_t refused = 0;  // a command the meter refuses
};

// Builds an energy reply: the 00 0C header, then v as four little-endian bytes. For example, 12345
// (0x3039) gives 00 0C 39 30 00 00.
Bytes Value(std::uint32_t v) {
    return {0x00, 0x0C, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The page up to the current errors, fixed by the state record. Tariff index 1 shows as tariff 2,
// display-mode bytes 34 12 as 1234, and the speeds as two hex digits. Errors 0x81 show as one "h "
// entry per set bit, 01h then 80h. Every line ends in CR LF.
const std::string kHead =
    "<meta charset=\"windows-1251\">\r\n"
    "<center>\r\n"
    "<h1>Показания по счетчику №12345</h1>\r\n"
    "<h3>на 06.03.2024 10:11:12</h3>\r\n"
    "Дата и время счетчика: 05.03.2024 9:05:30<p>\r\n"
    "<table border=1>\r\n"
    "<caption>Текущее состояние</caption>\r\n"
    "<tr><td>Параметр</td><td>Значение</td></tr>\r\n"
    "<tr><td>Субверсия</td><td>7</td></tr>\r\n"
    "<tr><td>Контактор</td><td>ВКЛ</td></tr>\r\n"
    "<tr><td>Скорость инт1</td><td>05</td></tr>\r\n"
    "<tr><td>Скорость инт2</td><td>0A</td></tr>\r\n"
    "<tr><td>LCD mode</td><td>1234</td></tr>\r\n"
    "<tr><td>Текущий тариф</td><td>2</td></tr>\r\n"
    "<tr><td>Текущие ошибки</td><td>01h 80h </td></tr>\r\n";
// Closes the state table and opens the energy table. Its header always has four tariff columns and
// the sum, whatever the tariff count.
const std::string kEnergyHead =
    "</table>\r\n"
    "<p>\r\n"
    "<table border=1>\r\n"
    "<caption>Показания энергий</caption>\r\n"
    "<tr><td></td><td>T1</td><td>T2</td><td>T3</td><td>T4</td><td>Сумма</td></tr>\r\n";

}  // namespace

// Mask 0x05 selects types 0 and 2, and tariff count 2 gives tariffs 0 and 1, then 255 for the sum.
// Readings are shown divided by 1000 with a comma: 12345 becomes 12,345, and the largest 32-bit
// value becomes 4294967,295.
TEST_F(ReportWire, TwoTariffsAndTwoEnergyTypesBytesForBytes) {
    energy = [](std::uint8_t type, std::uint8_t tariff) -> Bytes {
        if (type == 0 && tariff == 0) return Value(12345);
        if (type == 2 && tariff == 0) return Value(500);
        if (type == 0 && tariff == 1) return {0x0F};  // no data: no log line
        if (type == 2 && tariff == 1) return {0x09};  // a refusal: logged, the report goes on
        if (type == 0 && tariff == 255) return Value(4294967295u);
        return {0x0F};
    };
    // ASSERT stops the test before File() reads a file that a failed build did not write.
    ASSERT_TRUE(Build()) << status;
    EXPECT_EQ(status, "Выполнено!");
    // The page is compared after conversion to Windows-1251, the charset its meta line names.
    // Columns T3 and T4 show "Нет данных" without any request being sent, just like cells answered
    // with an error.
    EXPECT_EQ(File(), common::Utf8ToCp1251(
                          kHead +
                          "<tr><td>Всего тарифов</td><td>2</td></tr>\r\n"
                          "<tr><td>Типы энергий</td><td>05</td></tr>\r\n" +
                          kEnergyHead +
                          "<tr>\r\n"
                          "<td>A+ (фаза A)</td><td>12,345</td><td>Нет данных</td><td>Нет данных</td>"
                          "<td>Нет данных</td><td>4294967,295</td>\r\n"
                          "</tr>\r\n"
                          "<tr>\r\n"
                          "<td>R+ (фаза A)</td><td>0,500</td><td>Нет данных</td><td>Нет данных</td>"
                          "<td>Нет данных</td><td>Нет данных</td>\r\n"
                          "</tr>\r\n"
                          "</table>\r\n"
                          "\r\n"));
    // Tariffs are numbered from 1 in the log and 255 appears as "сумма". A 0x0F reply adds no
    // line; a 0x09 reply adds an error line, and the report still goes on.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Тариф №1, тип энергии: 0, показания: 12345",
                             "Тариф №1, тип энергии: 2, показания: 500",
                             "!!! ОШИБКА: GetEnergy Тариф №2, тип энергии: 2: Неверные параметры",
                             "Тариф сумма, тип энергии: 0, показания: 4294967295",
                         }));
    // Requests run tariff by tariff, with every selected type asked within each tariff.
    EXPECT_EQ(EnergyRequests(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 255}, {2, 255}}));
}

TEST_F(ReportWire, MaskZeroGivesAHeaderOnlyEnergyTable) {
    // A zero mask selects no type, so no energy row and no request follow.
    state[10] = 0;
    energy = [](std::uint8_t, std::uint8_t) { return Value(1); };
    ASSERT_TRUE(Build()) << status;
    EXPECT_EQ(File(), common::Utf8ToCp1251(kHead +
                                           "<tr><td>Всего тарифов</td><td>2</td></tr>\r\n"
                                           "<tr><td>Типы энергий</td><td>00</td></tr>\r\n" +
                                           kEnergyHead + "</table>\r\n\r\n"));
    EXPECT_TRUE(EnergyRequests().empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ReportWire, TariffCountsBeyondTheFourColumnsAndNone) {
    energy = [](std::uint8_t, std::uint8_t) { return Value(1); };
    // Mask 0x01 keeps one type, so each case's requests list the tariffs alone.
    state[10] = 0x01;
    // Six tariffs still ask for the four columns only, 0 to 3. No tariffs at all asks for the sum
    // alone.
    struct Case {
        std::uint8_t tariffs;
        std::vector<std::pair<int, int>> requests;
    } cases[] = {
        {6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 255}}},
        {0, {{0, 255}}},
    };
    for (const auto& c : cases) {
        state[9] = c.tariffs;
        // Cleared so each case checks only the requests of its own build.
        commands.clear();
        ASSERT_TRUE(Build()) << status;
        EXPECT_EQ(EnergyRequests(), c.requests) << int(c.tariffs);
    }
}

TEST_F(ReportWire, NoFileWithoutTheClockOrTheState) {
    energy = [](std::uint8_t, std::uint8_t) { return Value(1); };
    // The clock and the state are both needed before anything is written. Refusing either one
    // fails the build with the meter's reason and leaves no file.
    for (std::uint8_t command : {0x0B, 0x09}) {
        refused = command;
        EXPECT_FALSE(Build());
        EXPECT_EQ(status, "Ошибка: Команда не поддерживается");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    refused = 0;
    // A file that cannot be written fails the report.
    path = path / "missing" / "report.html";
    EXPECT_FALSE(Build());
    // rfind from position 0 is a starts-with check; the rest of the text is not compared.
    EXPECT_EQ(status.rfind("Ошибка: не удалось записать файл ", 0), 0u) << status;
}

// The offered name is "Показания_", then the date and time as zero-padded fields (a four-digit
// year) joined by underscores, then the serial number. For example, 9:05:07 gives 09_05_07.
TEST(MeterReportFile, OfferedName) {
    EXPECT_EQ(MeterReportFileName(*common::DateTime::make(2024, 3, 6, 9, 5, 7), "12345"),
              "Показания_06_03_2024_09_05_07_12345");
}
