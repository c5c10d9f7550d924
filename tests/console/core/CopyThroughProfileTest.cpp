// Copying a meter through a profile leaves the copy equal to the source:
// random configurations a meter can hold (RandomMemory.h) are set into one
// emulator, read as "read-all" reads them into a profile, the profile's text
// parsed back and written as "write-all" writes it into a second emulator,
// and the two memories compared field by field, for versions 51..54.
//
// The sequences are those ostrilon-cli runs (ReadAllAreas and StoreProfile,
// the file's checks, WriteProfileIntoMeter), in-process against two
// emulators on pseudo-terminals, so that a few hundred copies per version
// stay fast; the command-line tool's own runs are in its tests. The seed is
// fixed and printed with the first field that differs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "RandomMemory.h"
#include "SimMeter.h"
#include "common/core/FileFindings.h"
#include "console/core/AreaSequences.h"
#include "console/core/Profile.h"
#include "console/core/Session.h"
#include "console/link/RS232Communication.h"
#include "sim/counter5x/Emulator.h"

namespace {

namespace core = console::core;
using randommemory::Bytes;
using testcore::kIdent;
using testcore::kMeter;

constexpr std::uint32_t kSeed = 20240229;
constexpr int kImagesPerVersion = 200;
const common::FormatSettings kRu = common::FormatSettings::Russian();

// A meter on a pseudo-terminal with the serial link to it.
struct Line {
    explicit Line(int version, bool kopecks) : meter(sim5x::MeterSettings{.version = version, .kopecks = kopecks}) {
        path = meter.startPty();
        EXPECT_TRUE(link.Connect(path, 9600)) << link.SerialPort.OpenError();
        meter.setLogLimit(0);
    }
    ~Line() {
        link.Disconnect();
        meter.stop();
    }
    void Set(const randommemory::Memory& memory) {
        for (const auto& r : memory) ASSERT_TRUE(meter.setRecord(r.code, static_cast<std::uint16_t>(r.index), r.data));
    }
    bool InSession(const std::function<bool(core::OperationContext&)>& f) {
        core::OperationContext ctx(link, common::NoHooks(), kRu);
        return core::WithSession(link, kMeter, kIdent, [&] { return f(ctx); }) == core::SessionOutcome::Done;
    }
    sim5x::Emulator meter;
    console::TRS232Communication link;
    std::string path;
};

struct CopyThroughProfile : ::testing::TestWithParam<int> {
    void SetUp() override {
        common::ResetTimings();
        common::timings().consolePollMs = 40;
    }
    void TearDown() override { common::ResetTimings(); }
};

// The profile ostrilon-cli read-all writes of the meter on line, as text.
std::string ReadAll(Line& line, std::string& error) {
    core::AreaValues values;
    core::AreaSequenceReport report;
    if (!line.InSession([&](core::OperationContext& ctx) { return core::ReadAllAreas(ctx, values, report); }) ||
        !report.failed.empty()) {
        error = "чтение: " + (report.failed.empty() ? line.link.LastFailureText() : report.failed.front());
        return {};
    }
    common::IniFile ini;
    std::vector<core::ValueProblem> problems;
    if (!core::StoreProfile(values, ini, problems)) error = core::ProblemsText("профиль", problems);
    return ini.Render();
}

// ostrilon-cli write-all of that text into the meter on line: the file's
// checks before the line is used, then the write.
void WriteAll(Line& line, const std::string& text, std::string& error) {
    common::IniFile profile;
    common::FileFindings findings;
    if (common::ParseIniText(text, profile, findings)) {
        core::AreaValues scratch;
        const auto loaded = core::LoadProfile(profile, scratch, kRu);
        findings.insert(findings.end(), loaded.begin(), loaded.end());
        for (const auto& p : core::CheckAreaValues(scratch, 54, kRu))
            findings.push_back({common::FindingKind::Value, p.control, std::nullopt, p.reason});
    }
    if (!findings.empty()) {
        error = "файл не принят: " + common::FindingLines(findings);
        return;
    }
    core::AreaSequenceReport written;
    std::string why;
    const bool ok = line.InSession([&](core::OperationContext& ctx) {
        return core::WriteProfileIntoMeter(ctx, profile, {}, written, why);
    });
    if (!ok) error = "запись: " + (why.empty() ? (written.failed.empty() ? line.link.LastFailureText() : written.failed.front()) : why);
}

}  // namespace

TEST_P(CopyThroughProfile, TheCopyHoldsWhatTheSourceHeld) {
    const int version = GetParam();
    randommemory::Generator random(kSeed + static_cast<std::uint32_t>(version));
    Line source(version, false), target(version, false);
    std::mt19937 rng(kSeed);
    for (int image = 0; image < kImagesPerVersion; ++image) {
        const std::string trace = "seed " + std::to_string(kSeed + static_cast<std::uint32_t>(version)) +
                                  ", version " + std::to_string(version) + ", image " + std::to_string(image);
        // Both meters in the same money mode; the target holds another configuration.
        const bool kopecks = image % 3 == 1;
        source.meter.setKopecks(kopecks);
        target.meter.setKopecks(kopecks);
        const randommemory::Memory memory = random.Make(version);
        source.Set(memory);
        target.Set(random.Make(version));
        // The target's identification: its identifier, a moment, byte 8.
        const Bytes identBefore = {0, 0, 0, static_cast<std::uint8_t>(kIdent), 0x30, 0x5D, 0x68, 0xA4,
                                   static_cast<std::uint8_t>(rng())};
        ASSERT_TRUE(target.meter.setRecord(3, 0, identBefore));

        std::string error;
        const std::string profile = ReadAll(source, error);
        ASSERT_TRUE(error.empty()) << trace << ": " << error;
        WriteAll(target, profile, error);
        ASSERT_TRUE(error.empty()) << trace << ": " << error << "\n" << profile;

        for (const auto& r : memory) {
            const std::string diff = randommemory::FirstDifference(r.code, r.index, version, r.data,
                                                                   target.meter.record(r.code, static_cast<std::uint16_t>(r.index)));
            ASSERT_TRUE(diff.empty()) << trace << ": " << diff;
        }
        // The security group is not copied: the identifier and byte 8 stay
        // the target's, and the write password stays the one it had.
        const Bytes identAfter = target.meter.record(3, 0);
        EXPECT_EQ(Bytes(identAfter.begin(), identAfter.begin() + 4), Bytes(identBefore.begin(), identBefore.begin() + 4)) << trace;
        EXPECT_EQ(identAfter[8], identBefore[8]) << trace;
        EXPECT_EQ(target.meter.password(), 0) << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CopyThroughProfile, ::testing::Values(51, 52, 53, 54));
