// A meter copied through a configuration file leaves the target equal to the
// source, field for field: random memories a version 3/4 meter can hold
// (every field over its whole range, values beyond the window's limits, zero
// change words, 29 February among the holidays, full and empty holiday
// lists) are put into one emulated meter, read into a configuration file,
// loaded from it as quorvane-cli loads it, written into a second emulated
// meter inside an access session, and checked against the file as
// verify-config checks it. Most images go through the same Qt-free
// sequences that read-config, write-config and verify-config run, in this
// process, over two pseudo-terminals; a few go through quorvane-cli itself.
// (What the images hold and leave out: tests/support/MeterImages.h.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <sstream>
#include <tuple>

#include "common/core/FormatSettings.h"
#include "common/core/OperationHooks.h"
#include "manager/core/Access.h"
#include "manager/core/Configuration.h"
#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"
#include "sim/meter34/Emulator.h"
#include "tests/manager/core/MeterSim.h"
#include "tests/support/Child.h"
#include "tests/support/MeterImages.h"

namespace core = manager::core;

namespace {

constexpr std::uint64_t kSeed = 0x28C0FFEE;
constexpr int kImages = 200;
constexpr int kCliImages = 50;

using namespace meterimages;

std::string Where(int image, std::uint64_t seed = kSeed) {
    std::ostringstream s;
    s << "seed 0x" << std::hex << seed << std::dec << ", image " << image;
    return s.str();
}


}  // namespace

TEST(ConfigCopy, RandomMetersCopiedThroughAFileAreEqualFieldForField) {
    MeterLine source, target;
    ASSERT_NO_FATAL_FAILURE(source.Open(1000));
    ASSERT_NO_FATAL_FAILURE(target.Open(1000));
    Random r{kSeed};
    for (int i = 0; i < kImages; ++i) {
        const Image image = RandomImage(r);
        Put(*source.emu, image);
        Put(*target.emu, RandomImage(r));  // what the target held before

        // read-config: the four blocks into a file.
        core::Configuration read;
        core::OperationContext from(source.conn, common::NoHooks(), common::Formats());
        ASSERT_TRUE(core::ReadConfiguration(from, read)) << Where(i) << ": " << from.StatusText;
        const std::string file = core::ConfigurationText(read);

        // write-config: the file as the tool loads it, refused with any finding.
        core::Configuration loaded;
        const common::FileFindings findings = core::LoadConfigurationText(file, loaded);
        ASSERT_TRUE(findings.empty()) << Where(i) << ": " << common::FindingLines(findings);
        core::OperationContext to(target.conn, common::NoHooks(), common::Formats());
        ASSERT_TRUE(core::WithAccess(to, core::AccessValues{},
                                     [&loaded](core::OperationContext& c) { return core::WriteConfiguration(c, loaded); }))
            << Where(i) << ": " << to.StatusText;

        // verify-config: the target read again equals the file.
        core::Configuration back;
        ASSERT_TRUE(core::ReadConfiguration(to, back)) << Where(i) << ": " << to.StatusText;
        const auto differences = core::CompareConfigurations(loaded, back);
        ASSERT_TRUE(differences.empty()) << Where(i) << ": " << differences.front().Key << " файл "
                                         << differences.front().FileValue << ", счетчик " << differences.front().MeterValue;

        const std::string difference = FirstDifference(image, Take(*target.emu));
        ASSERT_EQ(difference, "") << Where(i);
    }
}

TEST(ConfigCopy, QuorvaneCliCopiesRandomMetersThroughAFile) {
    sim34::Emulator source, target;
    ASSERT_TRUE(source.startPty());
    ASSERT_TRUE(target.startPty());
    const auto dir = std::filesystem::temp_directory_path() / ("config-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "meter.m_cfg").string();
    auto cli = [](const sim34::Emulator& emu, std::vector<std::string> args) {
        std::vector<std::string> argv = {QUORVANE_CLI, "--serial", emu.slavePath(), "--baud", "9600",
                                         "--timeout", "1000", "--meter", "12345"};
        argv.insert(argv.end(), args.begin(), args.end());
        testchild::Child c(argv);
        const int rc = c.Wait(60000);
        return std::make_tuple(rc, c.out, c.err);
    };
    // Images of a seed of their own, so that they are not the first of the test above.
    constexpr std::uint64_t kCliSeed = kSeed ^ 0xC11;
    Random r{kCliSeed};
    for (int i = 0; i < kCliImages; ++i) {
        const Image image = RandomImage(r);
        Put(source, image);
        Put(target, RandomImage(r));
        auto [readRc, readOut, readErr] = cli(source, {"read-config", file});
        ASSERT_EQ(readRc, 0) << "quorvane-cli, " << Where(i, kCliSeed) << ": " << readOut << readErr;
        auto [writeRc, writeOut, writeErr] = cli(target, {"write-config", file, "verify-config", file});
        ASSERT_EQ(writeRc, 0) << "quorvane-cli, " << Where(i, kCliSeed) << ": " << writeOut << writeErr;
        ASSERT_EQ(FirstDifference(image, Take(target)), "") << "quorvane-cli, " << Where(i, kCliSeed);
    }
    std::filesystem::remove_all(dir);
}
