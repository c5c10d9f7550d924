#pragma once
// Settings and configuration files in the Windows INI format, as the
// programs have always kept them: sections of key=value lines, Windows-1251
// text, CR LF line ends (CR-only and LF-only files read the same). Section
// and key names compare without regard to case (ASCII). Writing a key
// updates it in place; every line the program did not write (other
// sections, keys, comments) is written back byte for byte, whatever bytes it
// holds. Saving replaces the file in one step (AtomicFile.h).

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AtomicFile.h"

namespace common {

class IniFile {
public:
    // An empty model bound to path (nothing is read).
    explicit IniFile(std::string path = {});

    // Reads the file; a missing file is an empty model (true). false with
    // ErrorText when the file exists but cannot be read.
    bool Load();
    // Writes the whole model, whole or not at all. false with ErrorText.
    bool Save() const;

    // Parses / renders Windows-1251 bytes; strings in the API are UTF-8.
    void Parse(const std::string& cp1251Bytes);
    std::string Render() const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The default when the key is missing or its value is not a whole
    // decimal number within lo..hi (by default the range of a 32-bit
    // integer, as the settings have always been read): a value too large for
    // its field is not a number, never a wrapped one.
    long long ReadInteger(const std::string& section, const std::string& key, long long def,
                          long long lo = INT32_MIN, long long hi = INT32_MAX) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    bool SectionExists(const std::string& section) const;
    bool KeyExists(const std::string& section, const std::string& key) const { return Value(section, key).has_value(); }

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, long long value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void EraseSection(const std::string& section);
    void EraseKey(const std::string& section, const std::string& key);

    // Comment lines (";" first) of a section, without the ";" and the blanks
    // after it, in file order.
    std::vector<std::string> Comments(const std::string& section) const;
    // A comment line right under the section's header (the section is
    // created when missing); comments added in turn keep their order.
    void AddComment(const std::string& section, const std::string& text);
    // Removes the comment lines of a section whose text begins with prefix.
    void EraseComments(const std::string& section, const std::string& prefix);

    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;
    // The keys of a section with their values, in file order (a key written
    // twice is listed twice; reading by key takes the first). For readers
    // of thousands of keys, which would otherwise look each one up anew.
    std::vector<std::pair<std::string, std::string>> Pairs(const std::string& section) const;
    // A new section with its pairs in the given order at the end of the
    // model, for a file written anew; the caller makes sure the model has
    // no section of that name yet.
    void AppendSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& pairs);

    const std::string& Path() const { return path_; }
    mutable std::string ErrorText;

private:
    struct Line {
        std::string raw;      // the line's bytes as read, without its line end
        bool written = false; // changed by the program: rendered from section/key/value
        std::string section;  // for a section header (UTF-8)
        std::string key, value;  // for a pair (UTF-8)
        enum Kind { Other, Section, Pair } kind = Other;
    };
    int FindSection(const std::string& section) const;
    // The section's header line, a new one at the end when there is none.
    int SectionLine(const std::string& section);
    int FindKey(int sectionLine, const std::string& key) const;
    std::string path_;
    std::vector<Line> lines_;
};

// Strict decimal integer (optional sign, digits only, blanks around allowed)
// within lo..hi; no overflow whatever the digits. false otherwise.
bool ParseDecimal(const std::string& text, long long& value, long long lo = LLONG_MIN, long long hi = LLONG_MAX);

}  // namespace common
