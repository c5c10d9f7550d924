/*
 * Works out where the running program lives, where it reads data files from and where it writes
 * outputs, on Linux through /proc and the XDG variables. DataFilePath and OutputFolder both start
 * from the executable's folder, passed as a path and by default taken from ExecutablePath(). They
 * fall back to shared or per-user folders only when the nearby choice is missing or not writable.
 * Filesystem calls take an error_code, so failures show as an empty or fallback result rather than
 * an exception.
 */
#include "ProgramFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace common {

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The variable counts only when it holds an absolute path; otherwise HOME plus fallback is used,
// e.g. HOME=/home/u gives "/home/u/.local/share". The result is empty when HOME is unset as well.
std::string XdgFolder(const char* variable, const char* fallback) {
    std::string base = Environment(variable);
    if (base.empty() || base[0] != '/') {
        const std::string home = Environment("HOME");
        if (home.empty()) return {};
        base = home + fallback;
    }
    return base;
}

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    // /proc/self/exe is a symbolic link to the running program; on failure ec is set and the
    // result is "".
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

bool IsWritableFolder(const std::string& folder) {
    // Creating a file in a folder needs both write and search permission on it.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string DataFilePath(const std::string& relative, const std::string& program, const std::string& executable) {
    const fs::path own = fs::path(executable).parent_path();
    const fs::path candidates[] = {
        own / relative,
        own.parent_path() / "share" / program / relative,
#ifdef QUORVANE_INSTALL_DATADIR
        fs::path(QUORVANE_INSTALL_DATADIR) / program / relative,
#endif
    };
    std::error_code ec;
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    // When no candidate exists, the path beside the executable is returned.
    return candidates[0].string();
}

std::string OutputFolder(const std::string& name, const std::string& program, const std::string& executable) {
    std::error_code ec;
    const fs::path own = fs::path(executable).parent_path();
    const fs::path beside = own / name;
    // An existing folder must itself be writable; a missing one needs a writable parent so that it
    // can be created.
    if (fs::is_directory(beside, ec) ? IsWritableFolder(beside.string()) : IsWritableFolder(own.string())) {
        fs::create_directories(beside, ec);
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    const std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
    if (data.empty()) return {};
    const fs::path folder = fs::path(data) / program / name;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) && IsWritableFolder(folder.string()) ? folder.string() : std::string();
}

}  // namespace common
