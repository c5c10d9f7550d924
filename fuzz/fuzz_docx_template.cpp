// The parametrization protocol's template reader over whatever a file may
// hold: an input that is a zip archive is read as the template; any other
// input is the main document's XML inside an archive made here, so that the
// XML walk is reached without first finding a valid archive. Every archive
// that loads is filled (names over runs, every name of the protocol) and
// saved, and what is saved must load again.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manager/core/DocxTemplate.h"
#include "manager/core/Protocol.h"

namespace {

std::string ZipWithMainDocument(std::string_view xml) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    zip_error_fini(&ze);
    if (!za) std::abort();
    zip_source_keep(out);
    static const char kRels[] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"h\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"../word/document.xml\"/></Relationships>";
    zip_file_add(za, "word/document.xml", zip_source_buffer(za, xml.data(), xml.size(), 0), 0);
    zip_file_add(za, "word/_rels/document.xml.rels", zip_source_buffer(za, kRels, sizeof kRels - 1, 0), 0);
    if (zip_close(za) != 0) std::abort();
    std::string bytes;
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string archive = input.substr(0, 2) == "PK" ? std::string(input) : ZipWithMainDocument(input);
    manager::core::DocxDocument doc;
    std::string error;
    if (!doc.Load(archive, error)) return 0;
    doc.ReplaceAll("Abonent_FIO", "Иванов (User_FIO)");
    doc.ReplaceAll("a", "");
    doc.ReplaceAll("w", "ww");
    for (const std::string& name : manager::core::ProtocolNames()) doc.ReplaceAll(name, "1");
    (void)doc.Paragraphs();
    std::string saved;
    if (!doc.Save(saved, error)) return 0;
    manager::core::DocxDocument again;
    if (!again.Load(saved, error)) std::abort();
    return 0;
}
