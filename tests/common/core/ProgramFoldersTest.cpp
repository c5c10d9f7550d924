#include "common/core/ProgramFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A prefix laid out as an installation: <root>/bin/program and
// <root>/share/Program/..., and a home for the XDG folders.
struct Prefix : ::testing::Test {
    fs::path root;
    std::string exe;
    void SetUp() override {
        char pattern[] = "/tmp/program-folders-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "share" / "Program" / "Шаблоны");
        exe = (root / "bin" / "program").string();
        ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    }
    void TearDown() override {
        ::chmod((root / "bin").c_str(), 0755);
        fs::remove_all(root);
        ::unsetenv("XDG_DATA_HOME");
    }
    static void Touch(const fs::path& file) { std::ofstream(file) << "x"; }
};

TEST_F(Prefix, DataFilesBesideTheProgramComeBeforeTheInstalledOnes) {
    const std::string relative = "Шаблоны/3_4.docx";
    // Nowhere: the place beside the program, for the error message.
    EXPECT_EQ(common::DataFilePath(relative, "Program", exe), (root / "bin" / relative).string());
    Touch(root / "share" / "Program" / relative);
    EXPECT_EQ(common::DataFilePath(relative, "Program", exe), (root / "share" / "Program" / relative).string());
    fs::create_directories(root / "bin" / "Шаблоны");
    Touch(root / "bin" / relative);
    EXPECT_EQ(common::DataFilePath(relative, "Program", exe), (root / "bin" / relative).string());
    // Another program's data folder is not looked into.
    EXPECT_EQ(common::DataFilePath("template.html", "Other", exe), (root / "bin" / "template.html").string());
}

TEST_F(Prefix, OutputsGoBesideAWritableProgramElseUnderTheXdgDataFolder) {
    EXPECT_EQ(common::OutputFolder("Протоколы", "Program", exe), (root / "bin" / "Протоколы").string());
    EXPECT_TRUE(fs::is_directory(root / "bin" / "Протоколы"));
    const fs::path xdg = root / "xdg" / "Program" / "Протоколы";
    // A file where the folder should be: the folder cannot be made there.
    fs::remove(root / "bin" / "Протоколы");
    Touch(root / "bin" / "Протоколы");
    EXPECT_EQ(common::OutputFolder("Протоколы", "Program", exe), xdg.string());
    EXPECT_TRUE(fs::is_directory(xdg));
    fs::remove(root / "bin" / "Протоколы");
    if (::geteuid() == 0) return;  // root may write into a read-only folder
    ::chmod((root / "bin").c_str(), 0555);
    EXPECT_EQ(common::OutputFolder("Протоколы", "Program", exe), xdg.string());
    EXPECT_FALSE(fs::exists(root / "bin" / "Протоколы"));
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
    EXPECT_EQ(fs::path(common::ExecutablePath()).filename(), "common_core_tests");
}

}  // namespace
