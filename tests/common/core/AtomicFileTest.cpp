// The shared writer of whole files: what it replaces and what it refuses,
// and that whatever it refuses stays as it was and its message names the
// target, never a temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/core/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Uses one folder per process under the system temp folder and empties it first. The destructor
// gives the owner full rights before removing it, so a folder a test made read-only can still be
// deleted.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("atomic-test-" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(path);
    }
    std::string File(const char* name) const { return (path / name).string(); }
};

// The error text is dropped; the tests compare only the bytes.
std::string Read(const std::string& path) {
    std::string bytes, error;
    common::ReadWholeFile(path, bytes, error);
    return bytes;
}

}  // namespace

// Sets up one target of each kind: new, existing, read-only, fifo, folder, a symlink to a file, a
// symlink to a fifo, a device, and a path whose folder is missing.
TEST(AtomicFile, OnlyARegularFileThatMayBeWrittenIsReplaced) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(common::WriteFileAtomically(dir.File("old.txt"), "old", error)) << error;
    ASSERT_TRUE(common::WriteFileAtomically(dir.File("readonly.txt"), "kept", error)) << error;
    ::chmod(dir.File("readonly.txt").c_str(), 0444);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    fs::create_directory(dir.path / "folder");
    fs::create_symlink("old.txt", dir.path / "link-to-file");
    fs::create_symlink("fifo", dir.path / "link-to-fifo");
    struct Case {
        std::string target;
        const char* error;  // after "<target>: "; "" when it is written
    } cases[] = {
        {dir.File("new.txt"), ""},
        {dir.File("old.txt"), ""},
        {dir.File("link-to-file"), ""},
        {dir.File("readonly.txt"), "файл только для чтения"},  // also for root, as an editor refuses it
        {dir.File("fifo"), "не обычный файл"},
        {dir.File("link-to-fifo"), "не обычный файл"},
        {dir.File("folder"), "не обычный файл"},
        {"/dev/null", "не обычный файл"},
        {dir.File("no-folder/x.txt"), "нет папки "},
    };
    for (const auto& c : cases) {
        std::string why;
        const bool written = common::WriteFileAtomically(c.target, "new", why);
        // An empty expected error means the write must succeed.
        EXPECT_EQ(written, !*c.error) << c.target << ": " << why;
        std::string checked;
        // CheckReplaceable must reach the same verdict as the writer and, on refusal, the same
        // message.
        EXPECT_EQ(common::CheckReplaceable(c.target, checked), !*c.error) << c.target;
        if (*c.error) {
            // rfind at position 0 is a prefix test: the message starts with the target and the
            // reason, and may go on after it, as the missing-folder reason does.
            EXPECT_EQ(why.rfind(c.target + ": " + c.error, 0), 0u) << why;
            EXPECT_EQ(checked, why);
        } else {
            EXPECT_EQ(Read(c.target), "new");
        }
    }
    // What was refused is as it was, and no temporary is left anywhere.
    EXPECT_EQ(Read(dir.File("readonly.txt")), "kept");
    EXPECT_EQ(fs::status(dir.File("readonly.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
    // The symlink that was written through is still a symlink, so the write went to the file it
    // points at.
    EXPECT_TRUE(fs::is_symlink(dir.path / "link-to-file"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // No ".tmp-" name may be left in the folder, whether the write succeeded or was refused.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

    std::string why;
    // An empty path is refused. CheckOutput accepts "-" as standard output but still refuses a
    // fifo.
    EXPECT_FALSE(common::CheckReplaceable("", why));
    EXPECT_TRUE(common::CheckOutput("-", why));  // standard output
    EXPECT_FALSE(common::CheckOutput(dir.File("fifo"), why));
}

TEST(AtomicFile, AFolderThatCannotBeWrittenIsNamed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    fs::create_directory(dir.path / "locked");
    // With only read and search rights, the owner cannot create a file in the folder.
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string target = (dir.path / "locked" / "x.txt").string();
    std::string why;
    EXPECT_FALSE(common::WriteFileAtomically(target, "x", why));
    EXPECT_EQ(why, target + ": нет права записи в папку " + (dir.path / "locked").string());
    // The destructor restores rights only on the top folder, so this subfolder needs them back
    // before it can be removed.
    fs::permissions(dir.path / "locked", fs::perms::owner_all);
}
