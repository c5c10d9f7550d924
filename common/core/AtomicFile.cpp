/*
 * Replaces a file whole: WriteFileAtomically checks the target with CheckReplaceable, follows
 * symbolic links with ResolveLinks and writes into a temporary file created exclusively beside the
 * final target. It then copies the old file's owner and mode, syncs the data, renames the
 * temporary over the target and syncs the folder. WriteOutput and CheckOutput add standard output
 * under the name "-", and ReadWholeFile reads a file back in 64 KiB chunks. The only shared state
 * is the temporary-name counter, and every error names the path as the caller gave it.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "SystemError.h"

namespace common {

namespace {

// Examples: "a/b/c" gives "a/b", "file" gives "." and "/file" gives "/", so the result can always
// be opened as a folder.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "a/b" gives "b"; a path without a slash is returned whole.
std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True only when no write bit is set for owner, group or others (0444 yes, 0644 no), whoever the
// current user is.
bool ReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The file a chain of symbolic links ends at (the path itself when it is not
// a link or does not exist yet). A dangling link resolves to where it points,
// so the write creates that file.
bool ResolveLinks(const std::string& path, std::string& target, std::string& errorText) {
    target = path;
    // After 40 links the chain is given up with ELOOP. A failing lstat, as for a name that does
    // not exist, ends the walk successfully at that name.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        // readlink does not terminate the text, so only its returned length n is used.
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            errorText = path + ": " + SystemErrorText(errno);
            return false;
        }
        const std::string to(buf, static_cast<std::size_t>(n));
        // A relative link is taken from the folder of the link itself: "/etc/x" pointing to "y"
        // continues at "/etc/y".
        target = (!to.empty() && to[0] == '/') ? to : DirectoryOf(target) + "/" + to;
    }
    errorText = path + ": " + SystemErrorText(ELOOP);
    return false;
}

// A temporary file beside target, created exclusively; -1 on failure (the
// error names path, the target as the caller gave it).
int CreateTemporary(const std::string& path, const std::string& target, std::string& tmp, std::string& errorText) {
    // The counter is shared by all threads of the process, and the pid separates processes, so
    // concurrent writers get distinct names such as ".name.tmp-<pid>-<n>".
    static std::atomic<unsigned> counter{0};
    const std::string stem = DirectoryOf(target) + "/." + BaseOf(target) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = stem + std::to_string(counter.fetch_add(1));
        // O_EXCL makes the open fail with EEXIST on an existing name, so a stale file is never
        // reused; the loop then takes the next number, up to 100 tries, while any other error ends
        // it at once.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            errorText = path + ": не удалось создать файл в папке " + DirectoryOf(target) + ": " + SystemErrorText(errno);
            return -1;
        }
    }
    errorText = path + ": не удалось создать файл в папке " + DirectoryOf(target) + ": " + SystemErrorText(EEXIST);
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write only advances done; EINTR retries the same call.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // write returning 0 sets errno to EIO so the caller's SystemErrorText still has a
            // reason to show.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool CheckReplaceable(const std::string& path, std::string& errorText) {
    if (path.empty()) {
        errorText = "не указано имя файла";
        return false;
    }
    auto fail = [&](const std::string& why) {
        errorText = path + ": " + why;
        return false;
    };
    // What the name stands for, through links (also the kernel's own, such
    // as /dev/stdout): only a regular file is replaced.
    struct stat st {};
    // stat follows links, so the checks concern the file finally written. ENOENT is accepted
    // because a missing file is simply created.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail("не обычный файл");
        if (ReadOnly(st)) return fail("файл только для чтения");
        if (::access(path.c_str(), W_OK) != 0) return fail(errno == EROFS ? SystemErrorText(EROFS) : "нет права записи в файл");
    } else if (errno != ENOENT) {
        return fail(SystemErrorText(errno));
    }
    std::string target, why;
    if (!ResolveLinks(path, target, errorText)) return false;
    // The folder checked is the final target's, not the link's. Its reason goes through why so
    // that fail can prefix it with path.
    return CheckWritableFolder(DirectoryOf(target), why) || fail(why);
}

bool CheckWritableFolder(const std::string& folder, std::string& errorText) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        errorText = errno == ENOENT ? "нет папки " + folder : folder + ": " + SystemErrorText(errno);
        return false;
    }
    if (!S_ISDIR(dir.st_mode)) {
        errorText = "не папка: " + folder;
        return false;
    }
    // Creating the temporary and renaming it both need write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        errorText = errno == EROFS ? folder + ": " + SystemErrorText(EROFS) : "нет права записи в папку " + folder;
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& errorText) {
    if (!CheckReplaceable(path, errorText)) return false;
    std::string target;
    // Resolving again is needed because CheckReplaceable does not hand its target back.
    if (!ResolveLinks(path, target, errorText)) return false;
    std::string tmp;
    const int fd = CreateTemporary(path, target, tmp, errorText);
    if (fd < 0) return false;
    // Each failure after the temporary exists removes it, so the target folder is left as it was.
    auto fail = [&](int error) {
        errorText = path + ": " + SystemErrorText(error);
        ::unlink(tmp.c_str());
        return false;
    };
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        // Keep the owner where we may (root editing a user's file) and the mode always.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to give away: keep ours */ }
        // Masking with 07777 copies the permission, setuid, setgid and sticky bits but not the
        // file type.
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            // errno is saved before close, which may overwrite it.
            const int e = errno;
            ::close(fd);
            return fail(e);
        }
    }
    // fsync comes before rename so the name never points at data not yet on disk.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    if (::close(fd) != 0) return fail(errno);
    // rename replaces the final target in one step; a symbolic link in front of it is left in
    // place.
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    // Make the rename itself durable.
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the write, since the data is already
    // in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteOutput(const std::string& path, std::string_view bytes, std::string& errorText) {
    if (path != kStandardOutput) return WriteFileAtomically(path, bytes, errorText);
    std::fflush(stdout);  // what the tool printed before stays before
    // The bytes go straight to descriptor 1 and bypass stdio's buffer.
    if (!WriteAll(STDOUT_FILENO, bytes)) {
        errorText = std::string("стандартный вывод: ") + SystemErrorText(errno);
        return false;
    }
    return true;
}

bool CheckOutput(const std::string& path, std::string& errorText) {
    return path == kStandardOutput || CheckReplaceable(path, errorText);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& errorText) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorText = path + ": " + SystemErrorText(errno);
        return false;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            errorText = path + ": " + SystemErrorText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // bytes is assigned only on success, so a failed read leaves the caller's string unchanged.
    bytes = std::move(out);
    return true;
}

}  // namespace common
