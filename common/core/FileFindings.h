#pragma once
// What a loader found in a file that carries values into a meter (a
// configuration, a profile): every key it could not take as the file has it,
// with the value as found and why. The command-line tools refuse a file with
// any finding before the line is opened; the windows load what they can, by
// the rules of the file, and show the findings.
//
// Shown as a heading "Файл не принят: N замечаний" (the windows put their
// own first line instead) and one line per finding:
//   KEY=VALUE: reason   a value the file has
//   KEY: reason         a key or section the file lacks
//   reason              the file as a whole (not text, not of this kind, UTF-8)
// at most kShownFindings of them, then "и ещё N".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class IniFile;

enum class FindingKind {
    NotOfThisKind,  // not text, or none of the file's sections: nothing can be taken
    Encoding,       // UTF-8 text (with or without a byte-order mark), read as UTF-8
    Missing,        // a section or key the program always writes is not there
    Value,          // a value that is not what its key can hold
};

struct FileFinding {
    FindingKind Kind = FindingKind::Value;
    std::string Key;                   // as the program writes it; "" for the file as a whole
    std::optional<std::string> Value;  // as found (UTF-8); none when the key is missing
    std::string Reason;
    friend bool operator==(const FileFinding&, const FileFinding&) = default;
};
using FileFindings = std::vector<FileFinding>;

inline constexpr std::size_t kShownFindings = 20;

// true when the findings say the file is not of the kind asked for at all.
bool NotOfThisKind(const FileFindings& findings);

// One line (see above).
std::string FindingLine(const FileFinding& f);
// "N замечание", "N замечания", "N замечаний".
std::string RemarkCount(std::size_t n);
// "Файл не принят: N замечаний".
std::string RefusalHeading(std::size_t n);
// The first shown lines, one each, then "и ещё N" for the rest; '\n' between.
std::string FindingLines(const FileFindings& findings, std::size_t shown = kShownFindings);
// The heading and the lines.
std::string RefusalText(const FileFindings& findings);

// The reasons, in the words the loaders use for them.
std::string NotANumber();
std::string OutOfField(long long lo, long long hi);
std::string MissingKey();
std::string MissingSection();

// What a command-line tool throws when a file it takes has findings, or an
// output it will write cannot be: found before the line is opened, exit
// code 2. The tool fills in the command, its arguments and whether --json
// was asked for as the refusal passes its parser.
struct FileRefusal {
    FileFindings findings;
    std::string text;  // when there are no findings: why
    std::string command;
    std::vector<std::string> args;
    bool json = false;

    static FileRefusal Found(FileFindings f) {
        FileRefusal r;
        r.findings = std::move(f);
        return r;
    }
    static FileRefusal Because(std::string why) {
        FileRefusal r;
        r.text = std::move(why);
        return r;
    }
};

// Reads the bytes of a file of the program's own INI kind into ini. Text in
// Windows-1251 is the program's own; UTF-8 text (a byte-order mark, or
// bytes that only make sense as UTF-8) is read as UTF-8 and said once. false
// with a NotOfThisKind finding when the bytes are not text at all.
bool ParseIniText(std::string_view bytes, IniFile& ini, FileFindings& findings);

}  // namespace common
