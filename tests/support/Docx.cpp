/*
 * Builds and takes apart .docx archives for tests with libzip and pugixml. Zip writes named parts
 * into an in-memory archive, and Unzip reads one back into the same ordered Parts list. Part,
 * EveryXmlPartParses and ParagraphTexts then look into those parts. ReadDocumentText chains the
 * steps: unzip, check that each XML part parses, then let DocumentText join the paragraphs of
 * word/document.xml and of each header and footer part into lines. MinimalDocument goes the other
 * way and produces Parts that Zip can turn into a document with an optional header and footer.
 */
#include "Docx.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

namespace testdocx {

namespace {

// True when s ends with end; a suffix longer than s gives false before compare could go out of
// range.
bool EndsWith(const std::string& s, const char* end) {
    const std::size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Appends the text of each w:t below node, depth first and in document order. A w:p met on the way
// is skipped with everything it holds, because the XPath query in ParagraphTexts returns nested
// paragraphs as entries of their own; without the skip their text would appear twice.
void Collect(const pugi::xml_node& node, const pugi::xml_node& paragraph, std::string& text) {
    for (const pugi::xml_node& c : node.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        if (name == "w:p") continue;  // a paragraph of its own
        // text() is the first text child of the w:t; the recursion that follows finds no elements
        // inside it.
        if (name == "w:t") text += c.text().get();
        Collect(c, paragraph, text);
    }
}

}  // namespace

// Writes into a growable buffer source rather than a file. zip_source_keep adds a reference, so
// the source outlives zip_close, which releases the source the archive was opened on, and the
// finished bytes can be read back from it. Any libzip failure aborts the test process.
std::string Zip(const Parts& parts) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    zip_error_fini(&ze);
    if (!za) std::abort();
    zip_source_keep(out);
    for (const auto& [name, bytes] : parts) {
        // The buffer is not copied and is read only when zip_close writes the archive, so the
        // strings in parts must stay alive until then; freep 0 leaves them owned by the caller.
        zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) std::abort();
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0) std::abort();
    std::string bytes;
    // The source now holds the whole archive: seeking to its end gives its size (say 1234 bytes),
    // which sizes the string before it is read from the start.
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

// ZIP_CHECKCONS makes the open check the archive's consistency, so a damaged archive fails here
// with libzip's reason in error. parts is cleared first, so after a failed entry it holds only the
// entries read before it.
bool Unzip(const std::string& bytes, Parts& parts, std::string& error) {
    parts.clear();
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    if (!za) {
        error = zip_error_strerror(&ze);
        zip_source_free(src);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        std::string name = zip_get_name(za, index, 0), data;
        zip_file_t* f = zip_fopen_index(za, index, 0);
        if (!f) {
            error = name + ": " + zip_strerror(za);
            // zip_discard closes the read-only archive without writing anything back.
            zip_discard(za);
            return false;
        }
        char buf[4096];
        // Reads 4096 bytes at a time until zip_fread returns 0 at the end of the entry.
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) data.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
        parts.emplace_back(std::move(name), std::move(data));
    }
    zip_discard(za);
    return true;
}

// Returns a copy of the first entry with that name, so later duplicates are never seen.
std::string Part(const Parts& parts, const std::string& name) {
    for (const auto& [n, bytes] : parts)
        if (n == name) return bytes;
    return {};
}

bool EveryXmlPartParses(const Parts& parts, std::string& error) {
    for (const auto& [name, bytes] : parts) {
        // Only names ending in .xml or .rels are parsed; any other entry passes unchecked.
        if (!EndsWith(name, ".xml") && !EndsWith(name, ".rels")) continue;
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size());
        // A part that parses but has no root element, such as an empty one, fails as well, with
        // pugixml's description of the result.
        if (!r || !doc.document_element()) {
            error = name + ": " + r.description();
            return false;
        }
    }
    return true;
}

// parse_ws_pcdata keeps whitespace-only text, so a w:t holding a single space adds that space. A
// part that does not parse is not reported and can give no paragraphs at all. Example: a w:p with
// w:t "a" holding a text box whose w:p has w:t "b" gives {"a", "b"}.
std::vector<std::string> ParagraphTexts(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    std::vector<std::string> out;
    for (const pugi::xpath_node& p : doc.select_nodes("//w:p")) {
        std::string text;
        Collect(p.node(), p.node(), text);
        out.push_back(std::move(text));
    }
    return out;
}

// The main document comes first, then headers and footers in archive order, each paragraph ending
// in a newline; a missing document.xml gives an empty string and so no lines.
std::string DocumentText(const Parts& parts) {
    std::string out;
    auto add = [&](const std::string& xml) {
        for (const std::string& line : ParagraphTexts(xml)) out += line + "\n";
    };
    add(Part(parts, "word/document.xml"));
    for (const auto& [name, bytes] : parts)
        if (name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0) add(bytes);
    return out;
}

bool ReadDocumentText(const std::string& bytes, std::string& text, std::string& error) {
    Parts parts;
    // EveryXmlPartParses runs only after Unzip succeeded, and whichever step failed has set error.
    if (!Unzip(bytes, parts, error) || !EveryXmlPartParses(parts, error)) return false;
    text = DocumentText(parts);
    return true;
}

// Each optional part adds three things that must agree: an Override in the content types, a
// Relationship with a fixed id in the main document's .rels, and a reference with that same id
// (rIdH or rIdF) inside w:sectPr.
Parts MinimalDocument(const std::string& body, const std::string& header, const std::string& footer) {
    const std::string ns = std::string(" xmlns:w=\"") + kWordNamespace +
                           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    std::string types = decl +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    std::string rels = decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string refs;
    Parts extra;
    const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    if (!header.empty()) {
        types += "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        rels += std::string("<Relationship Id=\"rIdH\" Type=\"") + kRel + "header\" Target=\"header1.xml\"/>";
        refs += "<w:headerReference w:type=\"default\" r:id=\"rIdH\"/>";
        extra.emplace_back("word/header1.xml", decl + "<w:hdr" + ns + ">" + header + "</w:hdr>");
    }
    if (!footer.empty()) {
        types += "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
        rels += std::string("<Relationship Id=\"rIdF\" Type=\"") + kRel + "footer\" Target=\"footer1.xml\"/>";
        refs += "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/>";
        extra.emplace_back("word/footer1.xml", decl + "<w:ftr" + ns + ">" + footer + "</w:ftr>");
    }
    types += "</Types>";
    rels += "</Relationships>";
    Parts parts = {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
             kRel + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", decl + "<w:document" + ns + "><w:body>" + body + "<w:sectPr>" + refs +
                                  "</w:sectPr></w:body></w:document>"},
        {"word/_rels/document.xml.rels", rels},
    };
    // The header and footer parts come after the four fixed parts, so Zip writes them last.
    parts.insert(parts.end(), extra.begin(), extra.end());
    return parts;
}

}  // namespace testdocx
