/*
 * Builds the Russian texts that show a loader's findings, and decides how the bytes of an INI file
 * are read. FindingLine formats one finding. FindingLines and RefusalText join the findings under
 * a heading whose count noun follows Russian plural rules. The small reason functions give the
 * words the loaders put into findings. ParseIniText strips a byte-order mark, refuses bytes that
 * are not text, and converts UTF-8 to Windows-1251 before handing the text to IniFile::Parse.
 */
#include "FileFindings.h"

#include <algorithm>

#include "IniFile.h"
#include "TextCodec.h"

namespace common {

namespace {

// The UTF-8 byte-order mark; ParseIniText strips it before the text check, so it never counts
// against the file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Control characters other than tab and line ends do not stand in text.
bool IsText(std::string_view bytes) {
    // Empty input counts as text, since none_of over no bytes is true; DEL (7F) is refused along
    // with the C0 controls.
    return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
    });
}

// Well-formed UTF-8 with at least one character beyond ASCII: Windows-1251
// letters almost never make such sequences (a lead byte of that range is
// followed by letters, not by bytes 80..BF).
bool IsUtf8BeyondAscii(std::string_view s) {
    bool beyond = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow: C2..DF one, E0..EF two, F0..F4
        // three. Any other byte of 80 or above cannot lead, and neither can a sequence cut off by
        // the end of the text.
        const int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
        beyond = true;
        i += static_cast<std::size_t>(extra) + 1;
    }
    // Pure ASCII gives false: it reads the same in both encodings and needs no conversion.
    return beyond;
}

}  // namespace

bool NotOfThisKind(const FileFindings& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const FileFinding& f) { return f.Kind == FindingKind::NotOfThisKind; });
}

std::string FindingLine(const FileFinding& f) {
    if (f.Key.empty()) return f.Reason;
    return f.Key + (f.Value ? "=" + *f.Value : std::string()) + ": " + f.Reason;
}

std::string RemarkCount(std::size_t n) {
    // The noun goes by the last two digits: 11..14 always take "замечаний"; otherwise a last 1
    // takes "замечание" and a last 2..4 takes "замечания". So 21 gives "замечание", 12 and 25 give
    // "замечаний", 3 gives "замечания".
    const std::size_t last = n % 10, lastTwo = n % 100;
    const char* word = lastTwo >= 11 && lastTwo <= 14 ? "замечаний"
                       : last == 1                    ? "замечание"
                       : last >= 2 && last <= 4       ? "замечания"
                                                      : "замечаний";
    return std::to_string(n) + " " + word;
}

std::string RefusalHeading(std::size_t n) { return "Файл не принят: " + RemarkCount(n); }

std::string FindingLines(const FileFindings& findings, std::size_t shown) {
    std::string out;
    const std::size_t listed = std::min(shown, findings.size());
    for (std::size_t i = 0; i < listed; ++i) out += (i ? "\n" : "") + FindingLine(findings[i]);
    if (findings.size() > listed) out += "\nи ещё " + std::to_string(findings.size() - listed);
    return out;
}

std::string RefusalText(const FileFindings& findings) {
    return RefusalHeading(findings.size()) + "\n" + FindingLines(findings);
}

std::string NotANumber() { return "не целое число"; }
std::string OutOfField(long long lo, long long hi) {
    return "вне пределов поля счетчика " + std::to_string(lo) + ".." + std::to_string(hi);
}
std::string MissingKey() { return "нет в файле"; }
std::string MissingSection() { return "нет раздела в файле"; }

bool ParseIniText(std::string_view bytes, IniFile& ini, FileFindings& findings) {
    const bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (bom) bytes.remove_prefix(kByteOrderMark.size());
    if (!IsText(bytes)) {
        findings.push_back({FindingKind::NotOfThisKind, "", std::nullopt, "не текстовый файл"});
        return false;
    }
    // IniFile::Parse reads its input as Windows-1251, so UTF-8 is converted first. The Encoding
    // finding is only reported: the text is still parsed and true is returned.
    if (bom || IsUtf8BeyondAscii(bytes)) {
        findings.push_back({FindingKind::Encoding, "", std::nullopt,
                            std::string("текст в кодировке UTF-8") + (bom ? " с меткой BOM" : "") +
                                " прочитан как UTF-8 (программа пишет Windows-1251)"});
        ini.Parse(Utf8ToCp1251(std::string(bytes)));
    } else {
        ini.Parse(std::string(bytes));
    }
    return true;
}

}  // namespace common
