#include "DocxTemplate.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <list>
#include <optional>
#include <pugixml.hpp>
#include <set>

#include "common/core/AtomicFile.h"
#include "common/core/SystemError.h"

namespace manager::core {

namespace {

constexpr char kMainPart[] = "word/document.xml";
constexpr char kMainRelationships[] = "word/_rels/document.xml.rels";
// What a template may hold: generous for a form with pictures (a real one
// is well under a megabyte), small enough that a damaged or hostile archive
// cannot exhaust memory: filling a text part takes several times its size
// (its tree, its paragraphs' texts, the changed texts, the saved part), so
// every template stays under 300 MB (bench_docx_template_memory). Sizes are
// checked as the archive declares them before anything is inflated, and
// counted while inflating (an archive may lie); the markup of the parts
// that are parsed is counted before parsing, since every element and
// attribute costs a node. Only the text parts are ever inflated.
constexpr std::uint64_t kMaxArchiveBytes = 64u << 20;
constexpr std::size_t kMaxEntries = 4096;
constexpr std::uint64_t kMaxXmlBytes = 32u << 20;    // all XML parts together
constexpr std::uint64_t kMaxOtherBytes = 32u << 20;  // pictures and the like together
constexpr std::uint64_t kMaxMarkup = 1u << 20;       // '<' and '=' of the parsed parts together

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " МБ"; }


// WordprocessingML as written by word processors (transitional) and in its
// strict form, and the markup-compatibility wrapper of alternative content.
constexpr const char* kWordNamespaces[] = {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                           "http://purl.oclc.org/ooxml/wordprocessingml/main"};
constexpr char kCompatibilityNamespace[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The relationships of the main document whose targets hold text.
constexpr const char* kTextRelationships[] = {"/header", "/footer", "/footnotes", "/endnotes"};

// What ends a piece of text inside a paragraph's search text: no name holds it.
constexpr char kStop = '\0';

constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_declaration |
                                 pugi::parse_doctype | pugi::parse_pi | pugi::parse_comments | pugi::parse_ws_pcdata;

char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldChar(c);
    return out;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsXmlName(std::string_view name) { return EndsWith(Folded(name), ".xml") || EndsWith(Folded(name), ".rels"); }

// The value without what XML 1.0 cannot carry in text.
std::string XmlSafe(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        out += c;
    }
    return out;
}

// libzip's texts are English: the archive's own faults in words of ours,
// system errors through the system's texts, the rest by libzip's number.
std::string ZipErrorText(zip_error_t* e) {
    if (zip_error_system_type(e) == ZIP_ET_SYS) return common::SystemErrorText(zip_error_code_system(e));
    switch (zip_error_code_zip(e)) {
        case ZIP_ER_NOZIP: return "это не архив zip";
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF: return "архив повреждён";
        case ZIP_ER_CRC: return "не сходится контрольная сумма части архива";
        case ZIP_ER_COMPNOTSUPP: return "способ сжатия не поддерживается";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD: return "архив зашифрован";
        case ZIP_ER_MEMORY: return "недостаточно памяти";
        default: return "ошибка архива " + std::to_string(zip_error_code_zip(e));
    }
}

// Element names of one part, resolved through the prefixes its root element
// declares (where word processors declare them all).
struct Names {
    // "w:" for a prefix, "" for the default namespace; none when not declared.
    std::optional<std::string> w, mc;

    explicit Names(const pugi::xml_node& root) {
        for (const pugi::xml_attribute& a : root.attributes()) {
            const std::string_view name = a.name();
            std::string prefix;
            if (name.rfind("xmlns:", 0) == 0) prefix = std::string(name.substr(6)) + ":";
            else if (name != "xmlns") continue;
            const std::string_view uri = a.value();
            for (const char* ns : kWordNamespaces)
                if (uri == ns) w = prefix;
            if (uri == kCompatibilityNamespace) mc = prefix;
        }
    }
    static bool Is(const pugi::xml_node& n, const std::optional<std::string>& prefix, std::string_view local) {
        if (!prefix) return false;
        const std::string_view full = n.name();
        return full.size() == prefix->size() + local.size() && full.compare(0, prefix->size(), *prefix) == 0 &&
               full.compare(prefix->size(), local.size(), local) == 0;
    }
    bool W(const pugi::xml_node& n, std::string_view local) const { return Is(n, w, local); }
    bool InWord(const pugi::xml_node& n) const {
        if (!w) return false;
        const std::string_view full = n.name();
        if (w->empty()) return full.find(':') == std::string_view::npos;
        return full.compare(0, w->size(), *w) == 0;
    }
};

// A piece of a paragraph's text: the text of one w:t element, or a stop (a
// tab, a break, a drawing, a field character) with an empty node. Its text
// stays in the element; a copy is made only while a replacement changes it.
struct Piece {
    pugi::xml_node t;
    std::size_t size = 1;  // of its text
    std::string edited;    // its text while changed, until it goes back into the element
    bool changed = false;

    static Piece Stop() { return {}; }
    static Piece Of(const pugi::xml_node& t) {
        Piece p;
        p.t = t;
        p.size = std::char_traits<char>::length(t.text().get());
        return p;
    }
    std::string_view Text() const {
        if (changed) return edited;
        return t ? std::string_view(t.text().get(), size) : std::string_view(&kStop, 1);
    }
    // Ready to be changed: its text copied out of the element.
    std::string& Edit() {
        if (!changed) edited.assign(Text());
        changed = true;
        return edited;
    }
};

struct Paragraph {
    std::vector<Piece> pieces;
    std::string folded;  // the pieces' texts joined, Latin letters in lower case

    void Fold() {
        folded.clear();
        for (const Piece& p : pieces) folded += p.Text();
        for (char& c : folded) c = FoldChar(c);
    }
};

// The pieces of one paragraph, in document order.
class Collector {
public:
    Collector(const Names& names, std::vector<Piece>& out) : n_(names), out_(out) {}

    void Paragraph(const pugi::xml_node& p) {
        for (const pugi::xml_node& c : p.children()) Inline(c);
    }

private:
    void Stop() {
        if (out_.empty() || out_.back().t) out_.push_back(Piece::Stop());
    }
    // Paragraph content: runs and what wraps them (hyperlinks, inserted and
    // moved-to revisions, content controls, smart tags, simple fields).
    void Inline(const pugi::xml_node& e) {
        if (e.type() != pugi::node_element) return;
        if (n_.W(e, "r")) return Run(e);
        // Properties, deleted text and paragraphs of their own (a text box
        // inside a run is reached from the part, not from here).
        for (const char* skip : {"pPr", "rPr", "sdtPr", "sdtEndPr", "customXmlPr", "smartTagPr", "del", "moveFrom", "p"})
            if (n_.W(e, skip)) return;
        if (!n_.InWord(e)) return Stop();  // math, alternative content: not plain text
        for (const pugi::xml_node& c : e.children()) Inline(c);
    }
    void Run(const pugi::xml_node& r) {
        for (const pugi::xml_node& c : r.children()) {
            if (c.type() != pugi::node_element) continue;
            if (n_.W(c, "t")) {
                out_.push_back(Piece::Of(c));
            } else if (n_.W(c, "rPr") || n_.W(c, "lastRenderedPageBreak") || n_.W(c, "bookmarkStart") ||
                       n_.W(c, "bookmarkEnd") || n_.W(c, "proofErr")) {
                // not characters
            } else {
                Stop();
            }
        }
    }

    const Names& n_;
    std::vector<Piece>& out_;
};

// A part of the archive. Only the text parts are inflated, and parsed in
// place; every other part, and a text part no replacement touched, is copied
// into the document as the template has it, still compressed.
struct Part {
    std::string name;
    zip_uint64_t index = 0;
    std::uint64_t size = 0;  // as the archive declares it
    bool directory = false;
    bool text = false;
    bool changed = false;
    std::string buffer;  // the text part's bytes, which its XML lives in
    std::unique_ptr<pugi::xml_document> xml;
    std::vector<Paragraph> paragraphs;
};

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// A target of the main document's relationships as a name in the archive.
std::string ResolveTarget(std::string_view target) {
    std::vector<std::string> parts;
    std::string path = target.empty() || target[0] != '/' ? "word/" + std::string(target) : std::string(target.substr(1));
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : parts) out += (out.empty() ? "" : "/") + s;
    return out;
}

}  // namespace

struct DocxDocument::Impl {
    std::string archive;      // the template as read
    zip_t* source = nullptr;  // open over it, for inflating and copying parts
    std::vector<Part> parts;
    std::uint64_t markup = 0;  // of the parts parsed so far

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // The parts' XML first, then the archive they may be copied from.
        parts.clear();
        if (source) zip_discard(source);
    }

    Part* Find(const std::string& name) {
        for (Part& p : parts)
            if (p.name == name) return &p;
        return nullptr;
    }

    bool ReadArchive(std::string_view bytes, std::string& error);
    // The part's bytes, no more than the archive declares; false with the reason.
    bool Inflate(const Part& part, std::string& out, std::string& error);
    bool ParseText(Part& part, std::string& error);
    void Collect(Part& part);
    int Replace(Paragraph& p, const std::string& name, const std::string& value);
};

bool DocxDocument::Impl::ReadArchive(std::string_view bytes, std::string& error) {
    archive.assign(bytes);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &ze);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!za) {
        error = "не является документом docx (zip): " + ZipErrorText(&ze);
        if (src) zip_source_free(src);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    auto fail = [&](const std::string& text) {
        error = text;
        zip_discard(za);
        parts.clear();
        return false;
    };
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxEntries)
        return fail("слишком много частей в архиве (" + std::to_string(count) + ")");
    // The sizes the archive declares, all of them before anything is inflated.
    std::uint64_t xml = 0, other = 0;
    std::set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        Part part;
        part.index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(za, part.index, ZIP_FL_ENC_GUESS);
        if (!rawName) return fail("часть " + std::to_string(i) + " архива без имени: " + ZipErrorText(zip_get_error(za)));
        part.name = rawName;
        if (!seen.insert(part.name).second) return fail("часть " + part.name + " повторяется");
        part.directory = !part.name.empty() && part.name.back() == '/';
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, part.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return fail("часть " + part.name + " без размера: " + ZipErrorText(zip_get_error(za)));
        part.size = st.size;
        (IsXmlName(part.name) ? xml : other) += st.size;
        if (xml > kMaxXmlBytes) return fail("части XML вместе больше " + Megabytes(kMaxXmlBytes));
        if (other > kMaxOtherBytes) return fail("рисунки и прочие части вместе больше " + Megabytes(kMaxOtherBytes));
        parts.push_back(std::move(part));
    }
    source = za;
    return true;
}

bool DocxDocument::Impl::Inflate(const Part& part, std::string& out, std::string& error) {
    out.clear();
    zip_file_t* f = zip_fopen_index(source, part.index, 0);
    if (!f) {
        error = "часть " + part.name + " не читается: " + ZipErrorText(zip_get_error(source));
        return false;
    }
    out.reserve(static_cast<std::size_t>(part.size));
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            error = "часть " + part.name + " не читается: " + ZipErrorText(zip_file_get_error(f));
            zip_fclose(f);
            return false;
        }
        if (n == 0) break;
        // More than the archive said: it lies, and nothing else bounds it.
        if (out.size() + static_cast<std::uint64_t>(n) > part.size) {
            error = "часть " + part.name + " больше, чем указано в архиве";
            zip_fclose(f);
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    return true;
}

bool DocxDocument::Impl::ParseText(Part& part, std::string& error) {
    if (!Inflate(part, part.buffer, error)) return false;
    markup += static_cast<std::uint64_t>(std::count(part.buffer.begin(), part.buffer.end(), '<') +
                                         std::count(part.buffer.begin(), part.buffer.end(), '='));
    if (markup > kMaxMarkup) {
        error = "часть " + part.name + ": слишком много разметки (элементов и атрибутов больше " +
                std::to_string(kMaxMarkup) + ")";
        return false;
    }
    part.xml = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result r =
        part.xml->load_buffer_inplace(part.buffer.data(), part.buffer.size(), kParseFlags);
    if (!r) {
        error = "часть " + part.name + " повреждена: " + r.description() + " (байт " + std::to_string(r.offset) + ")";
        return false;
    }
    // Written back as UTF-8 whatever it was read as.
    const pugi::xml_node decl = part.xml->first_child();
    if (decl.type() == pugi::node_declaration && decl.attribute("encoding"))
        decl.attribute("encoding").set_value("UTF-8");
    part.text = true;
    Collect(part);
    return true;
}

void DocxDocument::Impl::Collect(Part& part) {
    const pugi::xml_node root = part.xml->document_element();
    const Names names(root);
    if (!names.w) return;
    // Every paragraph of the part, those of text boxes and table cells too.
    std::vector<pugi::xml_node> found;
    struct Walker : pugi::xml_tree_walker {
        const Names* n;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element && n->W(node, "p")) out->push_back(node);
            return true;
        }
    } walker;
    walker.n = &names;
    walker.out = &found;
    part.xml->traverse(walker);
    part.paragraphs.reserve(found.size());
    for (const pugi::xml_node& p : found) {
        Paragraph para;
        Collector(names, para.pieces).Paragraph(p);
        if (para.pieces.empty()) continue;
        para.Fold();
        part.paragraphs.push_back(std::move(para));
    }
}

int DocxDocument::Impl::Replace(Paragraph& p, const std::string& name, const std::string& value) {
    const std::string foldedValue = Folded(value);
    int count = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = p.folded.find(name, from);
        if (at == std::string::npos) break;
        // The piece where the name begins takes the value; the rest of the
        // name is cut from the pieces after it.
        std::size_t start = 0, i = 0;
        while (i < p.pieces.size() && start + p.pieces[i].size <= at) start += p.pieces[i++].size;
        Piece& first = p.pieces[i];
        const std::size_t offset = at - start;
        const std::size_t here = std::min(name.size(), first.size - offset);
        first.Edit().replace(offset, here, value);
        first.size = first.edited.size();
        std::size_t remaining = name.size() - here;
        for (std::size_t j = i + 1; remaining > 0 && j < p.pieces.size(); ++j) {
            Piece& next = p.pieces[j];
            const std::size_t cut = std::min(remaining, next.size);
            if (cut > 0) {
                next.Edit().erase(0, cut);
                next.size = next.edited.size();
            }
            remaining -= cut;
        }
        // The joined text changed the same way: the name's bytes gave way to
        // the value's (made anew at its size: a document's worth of
        // paragraphs must not each keep twice the room).
        std::string joined;
        joined.reserve(p.folded.size() - name.size() + foldedValue.size());
        joined.append(p.folded, 0, at).append(foldedValue).append(p.folded, at + name.size());
        p.folded.swap(joined);
        from = at + value.size();
        ++count;
    }
    if (count > 0)
        for (Piece& piece : p.pieces) {
            if (!piece.changed) continue;
            piece.t.text().set(piece.edited.c_str(), piece.edited.size());
            // Blanks at either end of a piece are text, not layout.
            if (!piece.t.attribute("xml:space")) piece.t.append_attribute("xml:space") = "preserve";
            piece.changed = false;
            std::string().swap(piece.edited);
        }
    return count;
}

DocxDocument::DocxDocument() : impl_(std::make_unique<Impl>()) {}
DocxDocument::~DocxDocument() = default;

bool DocxDocument::Load(std::string_view bytes, std::string& error) {
    impl_ = std::make_unique<Impl>();
    if (!impl_->ReadArchive(bytes, error)) return false;
    auto fail = [&] {
        impl_ = std::make_unique<Impl>();
        return false;
    };
    Part* main = impl_->Find(kMainPart);
    if (!main) {
        error = std::string("нет части ") + kMainPart;
        return fail();
    }
    if (!impl_->ParseText(*main, error)) return fail();
    const Names mainNames(main->xml->document_element());
    if (!mainNames.W(main->xml->document_element(), "document")) {
        error = std::string("часть ") + kMainPart + " не является текстом документа";
        return fail();
    }
    // Headers, footers, footnotes and endnotes of the main document.
    if (Part* rels = impl_->Find(kMainRelationships)) {
        std::string relations;
        if (!impl_->Inflate(*rels, relations, error)) return fail();
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_buffer(relations.data(), relations.size(), kParseFlags);
        if (!r) {
            error = std::string("часть ") + kMainRelationships + " повреждена: " + r.description();
            return fail();
        }
        for (const pugi::xml_node& rel : doc.document_element().children()) {
            if (rel.type() != pugi::node_element) continue;
            const std::string_view type = rel.attribute("Type").value();
            if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
            if (std::none_of(std::begin(kTextRelationships), std::end(kTextRelationships),
                             [&](const char* end) { return EndsWith(type, end); }))
                continue;
            Part* target = impl_->Find(ResolveTarget(rel.attribute("Target").value()));
            if (!target || target->text || target->directory) continue;
            if (!impl_->ParseText(*target, error)) return fail();
        }
    }
    return true;
}

bool DocxDocument::LoadFile(const std::string& path, std::string& error) {
    impl_ = std::make_unique<Impl>();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT || errno == ENOTDIR ? "шаблон не найден: " + path
                                                    : "шаблон не читается: " + path + ": " + common::SystemErrorText(errno);
        return false;
    }
    // Read whole only when it is a file of a size a template can have.
    if (!S_ISREG(st.st_mode)) {
        error = "шаблон не является файлом: " + path;
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxArchiveBytes) {
        error = "шаблон больше " + Megabytes(kMaxArchiveBytes) + ": " + path;
        return false;
    }
    std::string bytes, why;
    if (!common::ReadWholeFile(path, bytes, why)) {
        error = "шаблон не читается: " + why;
        return false;
    }
    return Load(bytes, error);
}

int DocxDocument::ReplaceAll(std::string_view name, std::string_view value) {
    if (name.empty() || name.find(kStop) != std::string_view::npos) return 0;
    const std::string folded = Folded(name);
    const std::string safe = XmlSafe(value);
    int count = 0;
    for (Part& part : impl_->parts) {
        if (!part.text) continue;
        for (Paragraph& p : part.paragraphs) {
            if (p.folded.find(folded) == std::string::npos) continue;
            const int n = impl_->Replace(p, folded, safe);
            if (n > 0) part.changed = true;
            count += n;
        }
    }
    return count;
}

std::vector<std::string> DocxDocument::Paragraphs() const {
    std::vector<std::string> out;
    auto add = [&](const Part& part) {
        for (const Paragraph& p : part.paragraphs) {
            std::string line;
            for (const Piece& piece : p.pieces) line += piece.t ? piece.Text() : std::string_view("\t");
            out.push_back(std::move(line));
        }
    };
    for (const Part& part : impl_->parts)
        if (part.text && part.name == kMainPart) add(part);
    for (const Part& part : impl_->parts)
        if (part.text && part.name != kMainPart) add(part);
    return out;
}

bool DocxDocument::Save(std::string& bytes, std::string& error) const {
    if (!impl_->Find(kMainPart)) {
        error = "документ не загружен";
        return false;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = out ? zip_open_from_source(out, ZIP_TRUNCATE, &ze) : nullptr;
    if (!za) {
        error = "не удалось создать архив: " + ZipErrorText(&ze);
        if (out) zip_source_free(out);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    zip_source_keep(out);  // the bytes are taken from it after the archive is closed
    auto fail = [&](const std::string& text) {
        error = text;
        zip_discard(za);
        zip_source_free(out);
        return false;
    };
    std::list<std::string> written;  // the changed parts' bytes, alive until the archive is closed
    for (const Part& part : impl_->parts) {
        if (part.directory) {
            if (zip_dir_add(za, part.name.c_str(), ZIP_FL_ENC_GUESS) < 0)
                return fail("часть " + part.name + ": " + ZipErrorText(zip_get_error(za)));
            continue;
        }
        zip_source_t* s = nullptr;
        if (part.changed) {
            StringWriter w;
            w.out.reserve(part.buffer.size() + part.buffer.size() / 8);
            part.xml->save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            written.push_back(std::move(w.out));
            s = zip_source_buffer(za, written.back().data(), written.back().size(), 0);
        } else {
            // As the template has it, compressed data and all.
            s = zip_source_zip(za, impl_->source, part.index, 0, 0, -1);
        }
        if (!s) return fail("часть " + part.name + ": " + ZipErrorText(zip_get_error(za)));
        const zip_int64_t index = zip_file_add(za, part.name.c_str(), s, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(s);
            return fail("часть " + part.name + ": " + ZipErrorText(zip_get_error(za)));
        }
        if (part.changed) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0) return fail(std::string("не удалось собрать архив: ") + ZipErrorText(zip_get_error(za)));
    bool ok = zip_source_open(out) == 0;
    zip_int64_t size = -1;
    if (ok) {
        ok = zip_source_seek(out, 0, SEEK_END) == 0 && (size = zip_source_tell(out)) >= 0 &&
             zip_source_seek(out, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.assign(static_cast<std::size_t>(size), '\0');
            ok = zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
        }
        zip_source_close(out);
    }
    if (!ok) error = std::string("не удалось собрать архив: ") + ZipErrorText(zip_source_error(out));
    zip_source_free(out);
    return ok;
}

}  // namespace manager::core
