// The parametrization protocol's template reader over whatever a file may
// hold: an input that is a zip archive is read as the template; any other
// input is the main document's XML inside an archive made here, so that the
// XML walk is reached without first finding a valid archive. Every archive
// that loads is filled (names over runs, every name of the protocol) and
// saved, and what is saved must load again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manager/core/DocxTemplate.h"
#include "manager/core/Protocol.h"
#include "tests/support/Docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string archive = input.substr(0, 2) == "PK" ? std::string(input)
                                                           : testdocx::Zip({{"word/document.xml", std::string(input)}});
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
