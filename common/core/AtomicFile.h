#pragma once
// Files written whole or not at all.
//
// Every file the programs and the emulators write (settings, configurations,
// profiles, exports, emulator state) goes through WriteFileAtomically: the
// bytes go to a temporary file beside the target, are flushed to disk, and the
// temporary is renamed over the target in one step, so a crash or a full disk
// leaves either the old file or the new one, never half of one. On failure
// the temporary is removed and the old file is untouched.
//
// A target that is a symbolic link is followed: the file it points to is
// replaced and the link stays. An existing file keeps its permission bits
// (and, where the user may, its owner); a new file gets 0666 less the umask.
//
// Only a regular file is replaced: a device, a FIFO, a socket or a folder is
// refused ("не обычный файл"), and so is an existing file without write
// permission ("файл только для чтения", as an editor refuses it, also for
// root). Errors name the target as given, never the temporary file.

#include <string>
#include <string_view>

namespace common {

// false with errorText ("<path>: <reason>") on failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& errorText);

// What WriteFileAtomically would refuse before writing anything: the
// target is not a regular file or is read-only, its folder is missing or
// cannot be written. For checks made before a long exchange. false with
// errorText ("<path>: <reason>").
bool CheckReplaceable(const std::string& path, std::string& errorText);
// A folder that exists and in which files can be created; false with the
// reason ("нет папки <folder>", "нет права записи в папку <folder>").
bool CheckWritableFolder(const std::string& folder, std::string& errorText);

// The name of standard output among the tools' output files.
inline constexpr char kStandardOutput[] = "-";
// Writes a whole output of a command-line tool: "-" to standard output,
// any other path with WriteFileAtomically.
bool WriteOutput(const std::string& path, std::string_view bytes, std::string& errorText);
// CheckReplaceable, and true for "-".
bool CheckOutput(const std::string& path, std::string& errorText);

// Reads a whole file; false with errorText.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& errorText);

}  // namespace common
