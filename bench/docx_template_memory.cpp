// Peak memory of the protocol's template reader on hostile and on the
// largest acceptable templates: each archive is written to a file (a few
// hundred kilobytes to a few megabytes, however much it unpacks to), then a
// child process loads it, makes the protocol's 305 replacements and saves the
// document, and its peak resident size is taken from the system. Every
// template must stay under 300 MB, refused or not.
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/core/AtomicFile.h"
#include "manager/core/DocxTemplate.h"
#include "manager/core/Protocol.h"
#include "tests/support/Docx.h"

namespace {

constexpr long kLimitMb = 300;

// An entry whose bytes are made as libzip reads them, so that a gigabyte
// entry never stands in memory: piece repeated to size bytes.
struct Generated {
    std::string piece;
    zip_uint64_t size;
    zip_uint64_t done = 0;
};

zip_int64_t Generate(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* g = static_cast<Generated*>(user);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: g->done = 0; return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min(len, g->size - g->done);
            auto* out = static_cast<char*>(data);
            for (zip_uint64_t i = 0; i < n; ++i) out[i] = g->piece[(g->done + i) % g->piece.size()];
            g->done += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = g->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: delete g; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
    }
}

struct Entry {
    std::string name;
    std::string bytes;            // as they are, or
    std::string piece;            // repeated
    zip_uint64_t size = 0;        // to this size
};

bool WriteArchive(const std::string& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (const Entry& e : entries) {
        zip_source_t* s = e.piece.empty()
                              ? zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0)
                              : zip_source_function(za, Generate, new Generated{e.piece, e.size});
        const zip_int64_t i = s ? zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            zip_source_free(s);
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    }
    return zip_close(za) == 0;
}

// The minimal document, with entries added after it.
std::vector<Entry> Document(const std::string& body, std::vector<Entry> more = {}) {
    std::vector<Entry> out;
    for (auto& [name, bytes] : testdocx::MinimalDocument(body)) out.push_back({name, bytes, {}, 0});
    for (auto& e : more) out.push_back(std::move(e));
    return out;
}

// Makes the entry named name claim one byte in both its headers.
bool Lie(const std::string& path, const std::string& name) {
    std::string bytes, error;
    if (!common::ReadWholeFile(path, bytes, error)) return false;
    int patched = 0;
    for (std::size_t at = 0; (at = bytes.find(name, at)) != std::string::npos; at += name.size()) {
        std::size_t field = std::string::npos;
        if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) field = at - 46 + 24;
        else if (at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0) field = at - 30 + 22;
        if (field == std::string::npos) continue;
        std::memcpy(&bytes[field], "\x01\x00\x00\x00", 4);
        ++patched;
    }
    return patched == 2 && common::WriteFileAtomically(path, bytes, error);
}

// The peak resident size of this process image, in MB (from the system's
// own account: rusage would count the parent it was forked from).
long PeakMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb / 1024;
}

// What the child does: the protocol's replacements, then the document
// saved; exit 1 when its peak was over the limit.
int FillInChild(const std::string& path) {
    manager::core::DocxDocument doc;
    std::string error, bytes;
    if (!doc.LoadFile(path, error)) {
        std::printf("    refused: %s\n", error.c_str());
    } else {
        for (const std::string& name : manager::core::ProtocolNames()) doc.ReplaceAll(name, "Значение поля протокола");
        if (doc.Save(bytes, error)) std::printf("    filled: %zu bytes\n", bytes.size());
        else std::printf("    not saved: %s\n", error.c_str());
    }
    const long mb = PeakMb();
    std::printf("    peak %ld MB%s\n", mb, mb < kLimitMb ? "" : "  <-- over the limit");
    return mb < kLimitMb ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The measured child is this program anew, so that it starts with none
    // of the archives' makings in its memory.
    if (argc == 3 && std::string(argv[1]) == "--fill") return FillInChild(argv[2]);
    const std::string dir = (std::filesystem::temp_directory_path() / ("bench-docx-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    // Paragraphs of a placeholder and 350 letters, 395 bytes each: 84000 of
    // them are a document just under the 32 MB that XML parts may have.
    auto paragraphs = [](int n) {
        std::string out;
        const std::string text(350, 'x');
        for (int i = 0; i < n; ++i) out += "<w:p><w:r><w:t>Abonent_FIO " + text + "</w:t></w:r></w:p>";
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* lieAbout = nullptr;
    } cases[] = {
        {"a form of one page", Document("<w:p><w:r><w:t>Abonent_FIO METER_NUMBER</w:t></w:r></w:p>")},
        {"three XML parts of 60 MB each",
         Document("<w:p/>", {{"customXml/item1.xml", {}, "<a/>", 60u << 20},
                             {"customXml/item2.xml", {}, "<a/>", 60u << 20},
                             {"customXml/item3.xml", {}, "<a/>", 60u << 20}})},
        {"a picture of 1 GB", Document("<w:p/>", {{"word/media/image1.png", {}, std::string(1, '\0'), 1u << 30}})},
        {"a part that claims one byte and unpacks to 1 GB",
         Document("<w:p/>", {{"customXml/item1.xml", {}, "<a/>", 1u << 30}}), "customXml/item1.xml"},
        {"the largest text: a document of 31 MB, every paragraph with a name",
         Document(paragraphs(84000))},
        {"the densest markup: a million empty paragraphs", Document([] {
             std::string p;
             for (int i = 0; i < 1040000; ++i) p += "<w:p/>";
             return p;
         }())},
        {"both at once: 31 MB of text in 225000 runs, near a million tags", Document([] {
             std::string p;
             const std::string run = "<w:r><w:t>" + std::string(200, 'y') + "</w:t></w:r>";
             for (int i = 0; i < 45000; ++i) p += "<w:p><w:r><w:t>Abonent_</w:t></w:r><w:r><w:t>FIO</w:t></w:r>" + run + run + run + "</w:p>";
             return p;
         }())},
        {"the largest mix: 31 MB of XML and 31 MB of pictures",
         Document(paragraphs(40000), {{"customXml/item1.xml", {}, "<item>data</item>", 15u << 20},
                                      {"word/media/image1.png", {}, "\x89PNG-noise-", 31u << 20}})},
    };
    bool within = true;
    std::printf("template reader, peak resident memory of a child that loads, fills and saves:\n");
    for (const Case& c : cases) {
        const std::string path = dir + "/template.docx";
        if (!WriteArchive(path, c.entries) || (c.lieAbout && !Lie(path, c.lieAbout))) {
            std::fprintf(stderr, "could not make the archive for %s\n", c.what);
            return 1;
        }
        std::printf("  %s (archive %ju KB)\n", c.what, static_cast<std::uintmax_t>(std::filesystem::file_size(path) >> 10));
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/proc/self/exe", argv[0], "--fill", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        within = within && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::filesystem::remove_all(dir);
    std::printf(within ? "every template under %ld MB\n" : "FAILED: a template over %ld MB\n", kLimitMb);
    return within ? 0 : 1;
}
