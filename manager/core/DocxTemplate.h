#pragma once
// A word-processor document (OOXML ".docx") filled in place of the word
// processor itself: placeholder names in its text replaced by values, the
// way "replace all" of a word processor does it.
//
// The document is read whole from its zip archive (libzip); the parts that
// hold text — the main document, its headers and footers, footnotes and
// endnotes, found through the main document's relationships — are parsed
// with pugixml. A replacement finds every occurrence of the name in the
// text of each paragraph (tables, text boxes and the parts above alike),
// ignoring the case of Latin letters, also where the word processor has
// split the name over several runs (formatting, spell-check marks,
// revision ids): the value goes into the run where the name begins and so
// takes its formatting; the pieces of the name in the following runs are
// removed. The search goes on after the value, so a value never meets its
// own name again, but a later replacement finds names that an earlier
// value brought in. Deleted revisions and field codes are not text; tabs,
// breaks, drawings and fields end a piece of text, so no name is found
// across them.
//
// Saving writes a new archive with the same entries in the same order;
// parts that no replacement touched keep their bytes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace manager::core {

class DocxDocument {
public:
    DocxDocument();
    ~DocxDocument();
    DocxDocument(const DocxDocument&) = delete;
    DocxDocument& operator=(const DocxDocument&) = delete;

    // The archive's bytes. false with the reason in Russian ("не является
    // документом docx (zip): …", "нет части word/document.xml", "часть
    // word/header1.xml повреждена: …"); the object is then empty.
    bool Load(std::string_view bytes, std::string& error);
    // The file: "шаблон не найден: <path>" when it is missing, else as Load.
    bool LoadFile(const std::string& path, std::string& error);

    // Replaces every occurrence of name by value (see above); the number of
    // occurrences replaced. An empty name replaces nothing. Characters that
    // XML cannot hold (control characters other than tab, line feed and
    // carriage return) are left out of the value.
    int ReplaceAll(std::string_view name, std::string_view value);

    // The text of every paragraph of the text parts, one line each, in part
    // order (the main document first); runs joined, a tab for what ends a
    // piece of text.
    std::vector<std::string> Paragraphs() const;

    // The archive with the changed parts. false with the reason.
    bool Save(std::string& bytes, std::string& error) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace manager::core
