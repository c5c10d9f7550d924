// The parametrization protocol of "Протокол параметризации...": the page's
// values and the schedule from a configuration file, the six texts of the
// tab "Протокол параметризации" from a settings file, the energies and the
// access date from the meter. With write-config a script parametrizes a
// batch of meters and gives each its protocol.
#include <filesystem>

#include "Cli.h"
#include "common/core/IniFile.h"
#include "manager/core/Configuration.h"
#include "manager/core/Protocol.h"

namespace qcli {

namespace core = manager::core;

namespace {

// The texts of the settings file's section "Parametrization" (the window's
// defaults for what it lacks); a file named but not there is a wrong option.
core::ProtocolHeaderValues HeaderFrom(const std::string& path) {
    core::ProtocolHeaderValues header;
    if (path.empty()) return header;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) Bad("--settings: no file " + path);
    common::IniFile ini(path);
    if (!ini.Load()) Bad("--settings: " + ini.ErrorText);
    core::ReadProtocolHeader(ini, header);
    return header;
}

Action Protocol(const Args& a, const Options& options) {
    std::string settings;
    core::ProtocolFiles files;
    for (std::size_t i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == "--settings") settings = a[i + 1];
        else if (a[i] == "--template") files.Template = a[i + 1];
        else files.OutputFolder = a[i + 1];
        if (a[i + 1].empty()) Bad(a[i] + " needs a value");
    }
    const core::Configuration c = LoadConfigurationOrRefuse(a[0]);
    const core::ProtocolHeaderValues header = HeaderFrom(settings);
    // What the document needs after the exchange is checked before it: the
    // template, the folder, and today's document of this meter when its
    // number is given (over TCP 0 lets the meter tell it).
    const std::uint32_t meter = options.meter;
    std::string error;
    const std::string fileName =
        meter == 0 ? std::string() : core::ProtocolFileName(common::DateTime::now(), std::to_string(meter));
    if (!core::CheckProtocolFiles(files, fileName, error)) throw Refusal::Because("Ошибка формирования протокола: " + error);
    return [c, header, files](Session& s, Output& out) {
        core::ProtocolSource source;
        source.Header = header;
        source.MeterNumEdit = std::to_string(s.options().meter);
        source.Main = c.Main;
        source.Additional = c.Additional;
        source.Tariffs = c.Tariffs;
        std::string path;
        const std::string status = s.Run(
            [&](core::OperationContext& ctx) { return core::BuildParametrizationProtocol(ctx, source, files, path); });
        out.JsonField("result", status);
        out.Line("file", path);
    };
}

}  // namespace

void AddProtocolCommands(CommandTable& t) {
    t.Add(Row("protocol")
              .Takes(1)
              .Shown("protocol CONFIG [--settings INI] [--template FILE] [--out-dir DIR]",
                     "the parametrization protocol (.docx); prints its path")
              .In(HelpGroup::Parametrization)
              .Owns({"--settings", "--template", "--out-dir"})
              .DoesWith(Protocol));
}

}  // namespace qcli
