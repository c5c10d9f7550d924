// The document filler on small hand-made documents: names split over runs,
// in table cells, headers and footers, in any letter case; the formatting
// of the run where a name begins; what is not text; damaged archives; and
// the produced document unzipped and parsed part by part.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "manager/core/DocxTemplate.h"
#include "tests/support/Docx.h"

using manager::core::DocxDocument;

namespace {

// A run of text, bold when asked, with a revision id as an edit leaves it.
std::string TextRun(const std::string& text, bool bold = false, const char* rsid = nullptr) {
    // Leading and trailing blanks survive only because each w:t carries xml:space="preserve"; the
    // optional w:rsidR imitates the revision ids a word processor leaves when an edit splits a
    // run.
    std::string r = "<w:r";
    if (rsid) r += std::string(" w:rsidR=\"") + rsid + "\"";
    r += ">";
    if (bold) r += "<w:rPr><w:b/></w:rPr>";
    return r + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string Para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string Cell(const std::string& runs) {
    // The cell properties and the single inner paragraph make a minimal cell a reader accepts; the
    // width is arbitrary and only has to match the grid columns in the table case below.
    return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" + Para(runs) + "</w:tc>";
}

// Fills a hand-made document: each replacement in turn, then the saved
// archive taken apart again.
struct Filled {
    // Every part of the saved archive, in archive order, so later checks can compare names, bytes
    // and order with the source.
    testdocx::Parts parts;
    std::string text;  // the paragraphs of the document, its header and footer, a line each
};

// Replacements run in the given order on one loaded document, and each ReplaceAll result is
// appended to counts when counts is given. Failures use EXPECT rather than ASSERT, because gtest's
// ASSERT macros need a void function. The saved bytes are unzipped and every XML part is
// re-parsed, so each test also checks that the output is well-formed.
Filled Fill(const testdocx::Parts& source, std::initializer_list<std::pair<const char*, const char*>> replacements,
            std::vector<int>* counts = nullptr) {
    DocxDocument doc;
    std::string error;
    EXPECT_TRUE(doc.Load(testdocx::Zip(source), error)) << error;
    for (const auto& [name, value] : replacements) {
        const int n = doc.ReplaceAll(name, value);
        if (counts) counts->push_back(n);
    }
    std::string bytes;
    EXPECT_TRUE(doc.Save(bytes, error)) << error;
    Filled f;
    EXPECT_TRUE(testdocx::Unzip(bytes, f.parts, error)) << error;
    EXPECT_TRUE(testdocx::EveryXmlPartParses(f.parts, error)) << error;
    // DocumentText drops tabs and breaks, unlike DocxDocument::Paragraphs, so the tab and break
    // case reads "Abonent_FIO" although nothing matched.
    f.text = testdocx::DocumentText(f.parts);
    return f;
}

}  // namespace

// Each case fills one name, and counts must hold one number: the ReplaceAll total over the body,
// header and footer together. In the first case the name is spread over "Abon", "ent_F" and "IO",
// with proofErr marks between the runs, and still counts once. The final "." run follows the
// value's own period, giving "И..". In the header and footer case the body has no name, so the 2
// comes from one match in each part.
TEST(DocxTemplate, NamesFoundWhereverTheTextIs) {
    struct Case {
        const char* where;
        std::string body, header, footer;
        std::string text;  // of the filled document
        int count;
    } cases[] = {
        {"split over three runs with a spell-check mark",
         Para(TextRun("Потребитель: ") + "<w:proofErr w:type=\"spellStart\"/>" + TextRun("Abon", false, "00A1") +
              TextRun("ent_F", false, "00B2") + "<w:proofErr w:type=\"spellEnd\"/>" + TextRun("IO", false, "00C3") + TextRun(".")),
         "", "", "Потребитель: Иванов И. И..\n", 1},
        {"in table cells",
         "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr>" +
             Cell(TextRun("ФИО")) + Cell(TextRun("Abonent_") + TextRun("FIO")) + "</w:tr></w:tbl>" + Para(""),
         "", "", "ФИО\nИванов И. И.\n\n", 1},
        {"in a header and a footer", Para(TextRun("тело")), Para(TextRun("Шапка Abonent_FIO")),
         Para(TextRun("Подвал ") + TextRun("Abonent_FIO", true)), "тело\nШапка Иванов И. И.\nПодвал Иванов И. И.\n", 2},
        {"in any letter case", Para(TextRun("ABONENT_FIO, abonent_fio, Abonent_Fio")), "", "",
         "Иванов И. И., Иванов И. И., Иванов И. И.\n", 3},
        {"inserted and hyperlinked runs are text",
         Para("<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>Abonent</w:t></w:r></w:ins>"
              "<w:hyperlink r:id=\"x\"><w:r><w:t>_FIO</w:t></w:r></w:hyperlink>"),
         "", "", "Иванов И. И.\n", 1},
        {"deleted text and field codes are not",
         Para("<w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>Abonent_FIO</w:delText></w:r></w:del>"
              "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>Abonent_FIO</w:instrText></w:r>"
              "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
             Para(TextRun("x")),
         "", "", "\nx\n", 0},
        {"a tab or a break ends a piece of text",
         Para("<w:r><w:t>Abonent</w:t><w:tab/><w:t>_FIO</w:t></w:r>") + Para(TextRun("Abonent") + "<w:r><w:br/></w:r>" +
                                                                          TextRun("_FIO")),
         "", "", "Abonent_FIO\nAbonent_FIO\n", 0},
        {"not across paragraphs", Para(TextRun("Abonent")) + Para(TextRun("_FIO")), "", "", "Abonent\n_FIO\n", 0},
        {"every occurrence, also beside others",
         Para(TextRun("Abonent_FIOAbonent_FI") + TextRun("OAbonent_FIO")), "", "",
         "Иванов И. И.Иванов И. И.Иванов И. И.\n", 3},
    };
    // Every case starts from a fresh minimal document, so counts never carry over from one case to
    // the next.
    for (const auto& c : cases) {
        std::vector<int> counts;
        const Filled f = Fill(testdocx::MinimalDocument(c.body, c.header, c.footer), {{"Abonent_FIO", "Иванов И. И."}},
                              &counts);
        EXPECT_EQ(f.text, c.text) << c.where;
        // Comparing with a one-element vector also checks that Fill called ReplaceAll exactly
        // once.
        EXPECT_EQ(counts, std::vector<int>{c.count}) << c.where;
    }
}

// The name starts in the bold run "Param_" and continues in two plain runs. The whole value goes
// into that first run and takes its bold. The two later pieces stay in the document as empty runs,
// so five runs remain, in their original order.
TEST(DocxTemplate, TheValueTakesTheFormattingOfTheRunWhereTheNameBegins) {
    const std::string body = Para(TextRun("Дата: ") + TextRun("Param_", true, "00D4") + TextRun("Da", false, "00F0") +
                                  TextRun("te", false, "00F1") + TextRun(" г."));
    const Filled f = Fill(testdocx::MinimalDocument(body), {{"Param_Date", "07.03.2025"}});
    pugi::xml_document doc;
    const std::string xml = testdocx::Part(f.parts, "word/document.xml");
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::vector<std::pair<bool, std::string>> runs;  // bold, text
    // Bold is read as the presence of w:rPr/w:b, and the text as the run's first w:t. The runs
    // emptied by the replacement therefore read as "".
    for (const pugi::xpath_node& r : doc.select_nodes("//w:r"))
        runs.emplace_back(static_cast<bool>(r.node().child("w:rPr").child("w:b")), r.node().child("w:t").text().get());
    const std::vector<std::pair<bool, std::string>> expected = {
        {false, "Дата: "}, {true, "07.03.2025"}, {false, ""}, {false, ""}, {false, " г."}};
    EXPECT_EQ(runs, expected);
    // The pieces' blanks stay text.
    for (const pugi::xpath_node& t : doc.select_nodes("//w:t"))
        EXPECT_STREQ(t.node().attribute("xml:space").value(), "preserve") << t.node().text().get();
}

// Trace: replacing Abonent_FIO first gives "A: как User_FIO; U: User_FIO". Replacing User_FIO then
// fills both places with the user's value. The Abonent_FIO inside that value is not touched,
// because its name was already processed, and the User_FIO inside it is not touched either,
// because it is the current name.
TEST(DocxTemplate, LaterNamesInEarlierValuesAreReplacedAgainNeverTheSameName) {
    const std::string body = Para(TextRun("A: Abonent_FIO; U: User_FIO"));
    // The consumer's value names the later User_FIO; the user's value names
    // the earlier Abonent_FIO; a value holding its own name is left so.
    const Filled f = Fill(testdocx::MinimalDocument(body), {{"Abonent_FIO", "как User_FIO"},
                                                            {"User_FIO", "Петров (Abonent_FIO, User_FIO)"}});
    EXPECT_EQ(f.text, "A: как Петров (Abonent_FIO, User_FIO); U: Петров (Abonent_FIO, User_FIO)\n");
}

// The quote, the ampersand and the angle brackets come back as literal text, and Fill's parse
// check shows they were escaped. The control characters \x01 and \x1F are absent from the
// resulting text.
TEST(DocxTemplate, ValuesAreTextNotMarkup) {
    const Filled f = Fill(testdocx::MinimalDocument(Para(TextRun("[Abonent_FIO]"))),
                          {{"Abonent_FIO", "ООО \"Рога & копыта\" <ул.>\x01\x1F"}});
    EXPECT_EQ(f.text, "[ООО \"Рога & копыта\" <ул.>]\n");
}

TEST(DocxTemplate, UntouchedPartsKeepTheirBytesAndOrder) {
    // The body has no names and the header has one. Only word/header1.xml may change;
    // word/document.xml is loaded but must be written back byte for byte.
    testdocx::Parts source = testdocx::MinimalDocument(Para(TextRun("без имён")), Para(TextRun("Abonent_FIO")));
    // The explicit length 11 keeps the embedded NUL bytes, which a C-string constructor would cut
    // off.
    source.emplace_back("word/media/image1.png", std::string("\x89PNG\r\n\x1A\n\0\0\0", 11));
    const Filled f = Fill(source, {{"Abonent_FIO", "X"}});
    // Parts are compared by index, so both their order and their count must match the source.
    ASSERT_EQ(f.parts.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(f.parts[i].first, source[i].first);
        if (source[i].first != "word/header1.xml") {
            EXPECT_EQ(f.parts[i].second, source[i].second) << source[i].first;
        }
    }
    EXPECT_NE(testdocx::Part(f.parts, "word/header1.xml"), testdocx::Part(source, "word/header1.xml"));
}

TEST(DocxTemplate, DamagedTemplatesAreRefusedWithTheirReason) {
    // Each variant spoils one part of an otherwise valid minimal document. Index 2 is the main
    // document, and back() is the header part.
    testdocx::Parts noMain = testdocx::MinimalDocument(Para(TextRun("x")));
    noMain.erase(noMain.begin() + 2);  // word/document.xml
    testdocx::Parts badXml = testdocx::MinimalDocument(Para(TextRun("x")));
    badXml[2].second = "<w:document xmlns:w=\"" + std::string(testdocx::kWordNamespace) + "\"><w:body><w:p>";
    testdocx::Parts badHeader = testdocx::MinimalDocument(Para(TextRun("x")), Para(TextRun("y")));
    badHeader.back().second = "<?xml version=\"1.0\"?><w:hdr";
    testdocx::Parts notWord = testdocx::MinimalDocument(Para(TextRun("x")));
    notWord[2].second = "<html><body>Abonent_FIO</body></html>";
    // The archive is cut in half by byte count, so the error comes from the zip layer, not from
    // XML parsing.
    const std::string zip = testdocx::Zip(testdocx::MinimalDocument(Para(TextRun("x"))));
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // the beginning of the error text
    } cases[] = {
        {"not a zip", "это не архив", "не является документом docx (zip): "},
        {"a cut archive", zip.substr(0, zip.size() / 2), "не является документом docx (zip): "},
        {"an empty file", "", "нет части word/document.xml"},
        {"no main document", testdocx::Zip(noMain), "нет части word/document.xml"},
        {"a cut main document", testdocx::Zip(badXml), "часть word/document.xml повреждена: "},
        {"a cut header", testdocx::Zip(badHeader), "часть word/header1.xml повреждена: "},
        {"not a text document", testdocx::Zip(notWord), "часть word/document.xml не является текстом документа"},
    };
    for (const auto& c : cases) {
        DocxDocument doc;
        std::string error;
        EXPECT_FALSE(doc.Load(c.bytes, error)) << c.what;
        // rfind(reason, 0) == 0 means the error text begins with the reason; anything after it,
        // such as the parser's message, is free.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
        std::string out;
        // After a failed Load, Save must refuse too, rather than write a document that was never
        // loaded.
        EXPECT_FALSE(doc.Save(out, error)) << c.what << ": nothing to save";
    }
}

TEST(DocxTemplate, OversizedPartsAreRefusedBeforeTheyAreInflated) {
    // Parts that unpack far beyond any form, from an archive of a few hundred kilobytes.
    testdocx::Parts hugeXml = testdocx::MinimalDocument(Para(TextRun("x")));
    for (const char* name : {"customXml/item1.xml", "customXml/item2.xml", "customXml/item3.xml"})
        hugeXml.emplace_back(name, std::string(11u << 20, ' '));
    testdocx::Parts hugePicture = testdocx::MinimalDocument(Para(TextRun("x")));
    // A single 33 MiB non-XML part exceeds the separate 32 MB limit for pictures and other parts.
    hugePicture.emplace_back("word/media/image1.png", std::string(33u << 20, '\0'));
    std::string markup;
    // 1,100,000 empty paragraphs of 6 bytes each come to about 6.6 MB. That stays under the size
    // limits, so only the markup-count limit can refuse it.
    for (int i = 0; i < 1100000; ++i) markup += "<w:p/>";
    // A part that unpacks to more than its entry says.
    std::string lying = testdocx::Zip(testdocx::MinimalDocument(Para(TextRun("Abonent_FIO"))));
    // The step of 17 is the length of "word/document.xml", so the search continues after each
    // occurrence of the name. Occurrences not preceded by a header signature are left as they are.
    for (std::size_t at = 0; (at = lying.find("word/document.xml", at)) != std::string::npos; at += 17) {
        // The sizes stand 4 bytes (local header) or 6 bytes (central directory) before the name's length.
        const bool central = lying.compare(at - 46, 4, "PK\x01\x02") == 0;
        // In the standard zip layout, the uncompressed size sits at offset 24 of a central
        // directory record and at offset 22 of a local header. Each write sets that size to 1,
        // little-endian, while the stored data still inflates to the full part.
        if (central) lying[at - 46 + 24] = 1, lying[at - 46 + 25] = 0, lying[at - 46 + 26] = 0, lying[at - 46 + 27] = 0;
        else if (lying.compare(at - 30, 4, "PK\x03\x04") == 0)
            lying[at - 30 + 22] = 1, lying[at - 30 + 23] = 0, lying[at - 30 + 24] = 0, lying[at - 30 + 25] = 0;
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"three XML parts of 11 MB", testdocx::Zip(hugeXml), "части XML вместе больше 32 МБ"},
        {"a picture of 33 MB", testdocx::Zip(hugePicture), "рисунки и прочие части вместе больше 32 МБ"},
        {"1100000 paragraphs", testdocx::Zip(testdocx::MinimalDocument(markup)), "часть word/document.xml: слишком много разметки"},
        {"a part larger than said", lying, "часть word/document.xml больше, чем указано в архиве"},
    };
    for (const auto& c : cases) {
        DocxDocument doc;
        std::string error;
        EXPECT_FALSE(doc.Load(c.bytes, error)) << c.what;
        // Only a prefix is checked, as in the damaged-template test.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
    }
}

TEST(DocxTemplate, AMissingFileIsNamed) {
    DocxDocument doc;
    std::string error;
    // Only the missing-file message is tested; the file must not exist, and the path with Cyrillic
    // letters is echoed back unchanged.
    EXPECT_FALSE(doc.LoadFile("/nonexistent/Шаблоны/3_4.docx", error));
    EXPECT_EQ(error, "шаблон не найден: /nonexistent/Шаблоны/3_4.docx");
}

TEST(DocxTemplate, ParagraphsAsTheFillerSeesThem) {
    DocxDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Load(testdocx::Zip(testdocx::MinimalDocument(
                             Para(TextRun("a") + "<w:r><w:tab/></w:r>" + TextRun("b")) + Para(TextRun("c")), "", Para(TextRun("d")))),
                         error))
        << error;
    // The header is empty and adds no paragraph. Body paragraphs come first, then the footer's,
    // and a w:tab run becomes "\t".
    EXPECT_EQ(doc.Paragraphs(), (std::vector<std::string>{"a\tb", "c", "d"}));
}
