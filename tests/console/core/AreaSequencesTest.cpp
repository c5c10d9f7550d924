// "Прочитать параметры" and "Записать параметры" without a window, against
// the emulator on a pseudo-terminal: the order of the areas, their sizes per
// version, the password entries, failures that do not stop the sequence and
// cancel.
#include <algorithm>
#include <functional>

#include "SimMeter.h"
#include "console/core/AreaSequences.h"
#include "console/core/Session.h"
#include "console/link/Structures.h"

namespace {

namespace core = console::core;
using Bytes = std::vector<std::uint8_t>;
using testcore::kIdent;
using testcore::kMeter;

// The step lines, and a cancel the test asks for at a chosen one.
struct Steps : common::OperationHooks {
    // Every step text in the order SetStep received it; the read test indexes into it (lines[13],
    // lines[33]) and expects exactly one line per record.
    std::vector<std::string> lines;
    // One pair per SetProgress call, kept in call order, so position i of a full read must hold (i
    // + 1, total).
    std::vector<std::pair<int, int>> progress;  // done, total as reported
    // Checked against each step text as it arrives; empty means no cancel. Once it matches, cancel
    // stays true until a test clears it, because SetStep never resets the flag.
    std::function<bool(const std::string&)> cancelAt;
    bool cancel = false;
    void SetProgress(int done, int total) override { progress.emplace_back(done, total); }
    void SetStep(const std::string& text) override {
        lines.push_back(text);
        // The line is stored before the match is tested, so the step that asks for the cancel
        // still shows in lines.
        if (cancelAt && cancelAt(text)) cancel = true;
    }
    bool CancelRequested() override { return cancel; }
};

// A write as the meter received it (the session key is zero).
struct Written {
    // area and index come from bytes 3 to 5 of the logged frame and password from bytes 6 and 7,
    // each two-byte value high byte first.
    int area, index, password;
    Bytes record;
};

// steps and ru live for the whole test, and every InSession call hands the same Steps to its
// context, so a test that runs several sequences clears the log, the lines and the progress
// between them.
struct AreaSequences : testcore::SimMeter {
    Steps steps;
    const common::FormatSettings ru = common::FormatSettings::Russian();
    void SetUp() override {
        SimMeter::SetUp();
        meter.setFixedSessionKey(std::array<std::uint8_t, 4>{0, 0, 0, 0});
    }
    // Runs f inside a session of the meter; false unless it ran and returned true.
    bool InSession(const std::function<bool(core::OperationContext&)>& f) {
        // A new context per call, but it refers to the fixture's link, steps and formats, so step
        // lines and the cancel flag carry over from one session to the next.
        core::OperationContext ctx(link, steps, ru);
        // A cancelled or refused sequence must not end as Done: the cancel and check tests expect
        // false from this call.
        return core::WithSession(link, kMeter, kIdent, [&] { return f(ctx); }) == core::SessionOutcome::Done;
    }
    // (area, index) of every request with code.
    std::vector<std::pair<int, int>> Requests(int code) const {
        // Only requests count; the meter's answers are skipped. Byte 2 is the command code that is
        // matched. For example, bytes 3 to 5 of 0x0D, 0x00, 0x07 give (13, 7).
        std::vector<std::pair<int, int>> out;
        for (const auto& e : meter.log())
            if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes[2] == code) out.emplace_back(e.bytes[3], e.bytes[4] << 8 | e.bytes[5]);
        return out;
    }
    std::vector<Written> Writes() const {
        std::vector<Written> out;
        // Code 9 marks a write. The record runs from byte 8 up to, but not including, the frame's
        // last byte, so a password entry arrives as its four sealed bytes.
        for (const auto& e : meter.log())
            if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes[2] == 9)
                out.push_back({e.bytes[3], e.bytes[4] << 8 | e.bytes[5], e.bytes[6] << 8 | e.bytes[7],
                               Bytes(e.bytes.begin() + 8, e.bytes.end() - 1)});
        return out;
    }
};

// Area codes in the order a sequence takes them, each as often as it has records.
std::vector<int> Expand(std::initializer_list<std::pair<int, int>> runs) {
    // Each (area, count) run adds count copies in place, so {13, 8} gives eight 13s in a row. The
    // result is compared element by element with the log, which checks order and counts at once.
    std::vector<int> out;
    for (const auto& [area, count] : runs) out.insert(out.end(), static_cast<std::size_t>(count), area);
    return out;
}

// Drops the index. Sequences are compared by area only, and the count of each run stands in for
// its indexes.
std::vector<int> Areas(const std::vector<std::pair<int, int>>& requests) {
    std::vector<int> out;
    for (const auto& r : requests) out.push_back(r.first);
    return out;
}

std::vector<int> Areas(const std::vector<Written>& writes) {
    std::vector<int> out;
    for (const auto& w : writes) out.push_back(w.area);
    return out;
}

// What a full read or write looks like for one version: the number of password entries written,
// the size of the extra-channels record seal included, and whether areas 36 and 33 come last.
struct VersionCase {
    int version;
    int passwords;
    std::size_t channelRecord;
    bool peakAndRatio;
};
// Versions 51 to 53 share one shape. Version 54 writes 33 password entries instead of 37, has a
// 7-byte channel record instead of 11, and has no peak-tariff or ratio area.
const VersionCase kVersions[] = {{51, 37, 11, true}, {52, 37, 11, true}, {53, 37, 11, true}, {54, 33, 7, false}};

}  // namespace

TEST_F(AreaSequences, ReadAllTakesEveryAreaOfTheVersionInItsOrder) {
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(c.version);
        meter.setVersion(c.version);
        // The emulator and steps persist across the loop, so each version starts from an empty log
        // and empty step records.
        meter.clearLog();
        steps.lines.clear();
        steps.progress.clear();
        // Channel 1 follows tariff 2 inversely: found in the record of either size.
        Bytes channels(c.channelRecord, 0);
        channels[2] = 0x82;
        ASSERT_TRUE(meter.setRecord(26, 0, channels));
        core::AreaValues v;
        core::AreaSequenceReport report;
        ASSERT_TRUE(InSession([&](core::OperationContext& ctx) { return core::ReadAllAreas(ctx, v, report); }));
        // 57 records in all: six single areas, then 8 tariff, 4, 4, 12 zone and 20 holiday
        // records, then 29, 30 and 26. Versions 51 to 53 add 36 and 33 for 59.
        std::vector<int> want =
            Expand({{3, 1}, {5, 1}, {32, 1}, {21, 1}, {6, 1}, {8, 1}, {13, 8}, {19, 4}, {22, 4}, {7, 12}, {23, 20}, {29, 1}, {30, 1}, {26, 1}});
        if (c.peakAndRatio) want.insert(want.end(), {36, 33});
        EXPECT_EQ(Areas(Requests(6)), want);
        EXPECT_EQ(report.records, static_cast<int>(want.size()));
        EXPECT_TRUE(report.failed.empty()) << report.failed.front();
        EXPECT_EQ(core::ValueOf(v, "dopchNUMTAR1bit0_3ComboBox"), "1");
        EXPECT_EQ(core::ValueOf(v, "dopchNUMTAR1bit7ComboBox"), "1");
        // Values of the emulator's factory setup.
        EXPECT_EQ(core::ValueOf(v, "limitvalue10Edit"), "3500");
        EXPECT_EQ(core::ValueOf(v, "timezone01HHMMbegEdit"), "23:00");
        EXPECT_EQ(core::ValueOf(v, "listhappydayMD4Edit"), "08.03");
        EXPECT_EQ(core::ValueOf(v, "pwtmaxsec3Edit"), "60");
        // Messages name the parts of the index from 1.
        ASSERT_EQ(steps.lines.size(), want.size());
        EXPECT_EQ(steps.lines[0], "Прочитали идентификационную область");
        EXPECT_EQ(steps.lines[13], "Прочитали область тарифов сезон: 2 тариф: 4");
        EXPECT_EQ(steps.lines[33], "Прочитали область времнных зон сезон: 2 временная зона: 6");
        EXPECT_EQ(steps.lines.back(), c.peakAndRatio ? "Прочитали область тариф пикового потребления"
                                                     : "Прочитали область управления доп. каналом");
        // "N из M": one step a record, of all the records of the version.
        const int total = static_cast<int>(want.size());
        ASSERT_EQ(steps.progress.size(), want.size());
        // The total is fixed before the first record, so the last pair is (57, 57) on version 54
        // and (59, 59) on the others.
        for (int i = 0; i < total; ++i) EXPECT_EQ(steps.progress[static_cast<std::size_t>(i)], std::make_pair(i + 1, total));
    }
}

TEST_F(AreaSequences, WriteAllSendsEveryAreaWithThePasswordsInTheirPlace) {
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(c.version);
        meter.setVersion(c.version);
        // The meter starts with password 0, so the writes made before the new password is set must
        // carry 0.
        meter.setPassword(0);
        core::AreaValues v;
        core::AreaSequenceReport read, written;
        std::vector<core::ValueProblem> problems;
        ASSERT_TRUE(InSession([&](core::OperationContext& ctx) { return core::ReadAllAreas(ctx, v, read); }));
        // Every password entry will carry 5. The price goes to the future schedule of the third
        // tariff, which the check below reads back as meter record (13, 6).
        v.Text(core::ControlIndex("passwordEdit")) = "5";
        v.Text(core::ControlIndex("tarif2value11Edit")) = "4321";
        meter.clearLog();
        steps.progress.clear();
        ASSERT_TRUE(InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); }));
        EXPECT_TRUE(problems.empty());
        EXPECT_TRUE(written.failed.empty()) << written.failed.front();

        // The write order differs from the read: 32 before 5, 26 before 30, all password entries
        // after the other areas, and 33 before 36, the reverse of the read.
        std::vector<int> want = Expand({{3, 1}, {32, 1}, {5, 1}, {21, 1}, {6, 1}, {8, 1}, {13, 8}, {19, 4}, {22, 4}, {7, 12},
                                        {23, 20}, {29, 1}, {26, 1}, {30, 1}, {0, c.passwords}});
        if (c.peakAndRatio) want.insert(want.end(), {33, 36});
        const auto writes = Writes();
        EXPECT_EQ(Areas(writes), want);
        ASSERT_FALSE(steps.progress.empty());
        EXPECT_EQ(steps.progress.size(), want.size());
        EXPECT_EQ(steps.progress.back(), std::make_pair(static_cast<int>(want.size()), static_cast<int>(want.size())));
        for (const Written& w : writes) {
            // Entry 0 with the current password, everything after it with the new one.
            const bool afterEntry0 = w.area == 0 ? w.index > 0 : (w.area == 33 || w.area == 36);
            EXPECT_EQ(w.password, afterEntry0 ? 5 : 0) << w.area << " " << w.index;
            if (w.area == 0) {
                // Two data bytes hold 5 high byte first, and two seal bytes follow, filled by
                // SealArea. Every entry must match these same four bytes.
                Bytes entry = {0x00, 0x05, 0x00, 0x00};
                console::SealArea(entry.data(), entry.size());
                EXPECT_EQ(w.record, entry) << "entry " << w.index;
            }
            // Written in the version's size, seal included: 11 bytes, or 7 on version 54.
            if (w.area == 26) {
                EXPECT_EQ(w.record.size(), c.channelRecord);
            }
        }
        // After the write the meter holds the new password.
        EXPECT_EQ(meter.password(), 5);
        // 4321 = 0x10E1 in the band of threshold 1 of the future tariff 3.
        const Bytes future3 = meter.record(13, 6);
        EXPECT_EQ(Bytes(future3.begin() + 4, future3.begin() + 8), Bytes({0x00, 0x00, 0x10, 0xE1}));
        // The last step is the last area written: the ratio after 33 and 36, or on version 54 the
        // password entries, counted to the version's total.
        EXPECT_EQ(steps.lines.back(), c.peakAndRatio ? "Записали область коэффициент трансформации"
                                                     : "Записали область паролей: " + std::to_string(c.passwords));
    }
}

TEST_F(AreaSequences, AFailedAreaOnlyShowsItsErrorAndTheSequenceGoesOn) {
    // Refusals for code 6 with area 8 and for code 9 with area 23, the same codes that Requests
    // and Writes filter on.
    meter.updateFaults([](sim5x::Faults& f) {
        f.refusals.push_back({6, 8, 2});   // reads of the limits
        f.refusals.push_back({9, 23, 4});  // writes of the holidays
    });
    core::AreaValues v;
    core::AreaSequenceReport read, written;
    std::vector<core::ValueProblem> problems;
    ASSERT_TRUE(InSession([&](core::OperationContext& ctx) { return core::ReadAllAreas(ctx, v, read); }));
    // One message for the whole limits area, yet records is still the full 59, so a refused record
    // is counted and the read goes on.
    EXPECT_EQ(read.failed, std::vector<std::string>{"Ошибка чтения области лимитов"});
    EXPECT_EQ(read.records, 59);
    // The limits keep what they had.
    EXPECT_EQ(core::ValueOf(v, "limitvalue00Edit"), "0");
    EXPECT_EQ(core::ValueOf(v, "tarif0value00Edit"), "5");

    ASSERT_TRUE(InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); }));
    // Each of the 20 holiday records fails on its own and is named by its number from 1. The 96
    // records are 59 areas plus 37 password entries, refused ones included, and the last step is
    // still the ratio.
    ASSERT_EQ(written.failed.size(), 20u);
    EXPECT_EQ(written.failed.front(), "Ошибка записи области праздников: 1");
    EXPECT_EQ(written.failed.back(), "Ошибка записи области праздников: 20");
    EXPECT_EQ(written.records, 96);
    EXPECT_EQ(steps.lines.back(), "Записали область коэффициент трансформации");
}

TEST_F(AreaSequences, CancelEndsTheSequenceButNotThePasswords) {
    core::AreaValues v;
    core::AreaSequenceReport read, written;
    std::vector<core::ValueProblem> problems;
    // The parameters area is the second read, so the cancel raised at its step ends the read
    // there: only areas 3 and 5 were requested, and the session is not Done.
    steps.cancelAt = [](const std::string& line) { return line == "Прочитали область параметров"; };
    EXPECT_FALSE(InSession([&](core::OperationContext& ctx) { return core::ReadAllAreas(ctx, v, read); }));
    EXPECT_EQ(Areas(Requests(6)), std::vector<int>({3, 5}));

    // Cleared again inside the next session before its full read, so that v holds real values for
    // the writes below.
    ASSERT_TRUE(InSession([&](core::OperationContext& ctx) {
        steps.cancel = false;
        steps.cancelAt = {};
        return core::ReadAllAreas(ctx, v, read);
    }));
    meter.clearLog();
    steps.cancel = false;
    // The cancel comes at the first password entry's step, yet all 37 entries still go out. The
    // sequence stops only after them, so areas 33 and 36 are never sent.
    steps.cancelAt = [](const std::string& line) { return line == "Записали область паролей: 1"; };
    EXPECT_FALSE(InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); }));
    const auto areas = Areas(Writes());
    EXPECT_EQ(std::count(areas.begin(), areas.end(), 0), 37);
    EXPECT_EQ(areas.back(), 0);  // neither the peak tariff nor the ratio

    // Cancelled before the passwords: none of them.
    meter.clearLog();
    steps.cancel = false;
    // Area 30 comes just before the password entries in the write order. Cancelling at its step
    // leaves 30 the last area written, so no entry goes out and the password stays.
    steps.cancelAt = [](const std::string& line) { return line == "Записали область управления контактором"; };
    EXPECT_FALSE(InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); }));
    EXPECT_EQ(Areas(Writes()).back(), 30);
}

TEST_F(AreaSequences, NothingIsSentWhenAControlCannotBeWritten) {
    // Two prices that are no numbers.
    core::AreaValues v;
    // Everything else keeps the start values, which the checks accept, so exactly these two prices
    // are the problems.
    v.Text(core::ControlIndex("tarif0value00Edit")) = "x";
    v.Text(core::ControlIndex("tarif3value12Edit")) = "";
    core::AreaSequenceReport written;
    std::vector<core::ValueProblem> problems;
    meter.clearLog();
    // The check comes before any frame: both problems are named, the log holds no write, and
    // records stays 0.
    EXPECT_FALSE(InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); }));
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(written.records, 0);
}

TEST_F(AreaSequences, TheChecksFollowTheMetersVersion) {
    // No ratio: version 54 has no ratio area and takes the write, version 53 names it and gets nothing.
    // Just started, no zone tariff is chosen: each goes as 255.
    core::AreaValues v;
    v.Text(core::ControlIndex("ktransvalueEdit")) = "";
    v.Text(core::ControlIndex("identIDEdit")) = std::to_string(kIdent);  // the meter's, kept for the next login
    // Version 54 runs first and writes every area, the identification with kIdent included.
    // Version 53 then opens its own session with the same identifier.
    for (const int version : {54, 53}) {
        SCOPED_TRACE(version);
        meter.setVersion(version);
        core::AreaSequenceReport written;
        std::vector<core::ValueProblem> problems;
        meter.clearLog();
        const bool ok = InSession([&](core::OperationContext& ctx) { return core::WriteAllAreas(ctx, v, 0, written, problems); });
        // On 53 the empty ratio is the only problem, and nothing is written.
        if (version == 53) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(core::ProblemsText("Не записано", problems),
                      "Не записано: не число: «» — Дополнительные параметры, Коэффициент трансформации");
            EXPECT_TRUE(Writes().empty());
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_TRUE(problems.empty());
        EXPECT_TRUE(written.failed.empty());
        // Twelve zone records, each with start times of zero and all four tariff bytes at 255. The
        // meter keeps 255 in the first tariff byte of the last record.
        int zones = 0;
        for (const Written& w : Writes()) {
            if (w.area != 7) continue;
            ++zones;
            EXPECT_EQ(Bytes(w.record.begin(), w.record.begin() + 8), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})) << w.index;
        }
        EXPECT_EQ(zones, 12);
        EXPECT_EQ(meter.record(7, 11)[4], 0xFF);
    }
}
