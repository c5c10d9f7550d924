#pragma once
// Word-processor documents (".docx") for tests, made and taken apart with
// libzip and pugixml directly, apart from the program's own reader: small
// hand-made documents as zip archives, and what a produced document holds —
// its parts, whether each XML part parses, the text of its paragraphs.

#include <string>
#include <utility>
#include <vector>

namespace testdocx {

// Entries of an archive: name and bytes, in archive order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the parts, in their order, deflated.
std::string Zip(const Parts& parts);
// The entries of an archive; false with the reason when it is not one.
bool Unzip(const std::string& bytes, Parts& parts, std::string& error);
// The bytes of the entry name ("" when there is none).
std::string Part(const Parts& parts, const std::string& name);
// Every ".xml" and ".rels" entry parses; false naming the first that does not.
bool EveryXmlPartParses(const Parts& parts, std::string& error);

// The text of each paragraph (w:p) of an XML part, in document order: the
// texts of its w:t elements joined (deleted text and field codes are not
// w:t); a paragraph nested in another (a text box) is one of its own.
std::vector<std::string> ParagraphTexts(const std::string& xml);
// The paragraphs of the main document, then of every header and footer
// part, one per line.
std::string DocumentText(const Parts& parts);

// The text (as DocumentText) of a produced document's bytes, after checking
// that they are an archive whose XML parts all parse; false with the reason.
bool ReadDocumentText(const std::string& bytes, std::string& text, std::string& error);

// A document with the given WordprocessingML inside w:body, and a header
// and a footer part with the given paragraphs when they are not empty
// (word/header1.xml and word/footer1.xml, related from the main document).
Parts MinimalDocument(const std::string& body, const std::string& header = {}, const std::string& footer = {});
// The namespace declaration of the w: prefix, for hand-written parts.
inline constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

}  // namespace testdocx
