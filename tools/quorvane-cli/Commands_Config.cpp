// The configuration file (".m_cfg") of the page "Параметризация" against a
// meter: a meter's rows 0 to 3 into a file, a file into a meter, and a meter
// checked against a file — so that one prepared configuration can be
// written into many meters from a script, and each proven to hold it.
#include <algorithm>

#include "Cli.h"
#include "common/core/AtomicFile.h"
#include "common/core/FormatSettings.h"
#include "manager/core/Addressing.h"
#include "manager/core/Configuration.h"

namespace qcli {

namespace core = manager::core;

// The file as "Загрузить конфигурацию..." loads it into a window that has
// just started. A file that cannot be read, or with any finding, ends the
// call before the line is opened, so that a batch never spreads a damaged
// configuration.
core::Configuration LoadConfigurationOrRefuse(const std::string& path) {
    core::Configuration c;
    common::FileFindings findings;
    std::string error;
    if (!core::LoadConfigurationFile(path, c, findings, error))
        findings = {{common::FindingKind::NotOfThisKind, "", std::nullopt, "файл не прочитан: " + error}};
    if (!findings.empty()) throw Refusal::Found(std::move(findings));
    return c;
}

void CheckOutputOrRefuse(const std::string& path) {
    std::string error;
    if (!common::CheckOutput(path, error)) throw Refusal::Because("Файл не будет записан: " + error);
}

namespace {

Action ReadConfig(const Args& a) {
    CheckOutputOrRefuse(a[0]);
    return [path = a[0]](Session& s, Output& out) {
        // "Чтение параметров..." with rows 0 to 3 ticked in a window that has
        // just started, then "Сохранить конфигурацию..."; a failed read
        // leaves the file as it was.
        core::Configuration c;
        s.Run([&c](core::OperationContext& ctx) { return core::ReadConfiguration(ctx, c); });
        std::string error;
        if (!common::WriteOutput(path, core::ConfigurationText(c), error))
            throw Failure{"Конфигурация не сохранена: " + error};
        if (path == common::kStandardOutput) out.ToStandardError();
        out.Field("file", path);
        out.Field("result", "Конфигурация сохранена!");
    };
}

Action WriteConfig(const Args& a) {
    const core::Configuration c = LoadConfigurationOrRefuse(a[0]);
    // The meter needs an integration period; a file saved while none was
    // chosen has an empty one, which would stop the write after row 0.
    meter34::AdditionalParameterRecord record{};
    std::string reason;
    if (c.Additional.PeriodComboBox < 0)
        throw Refusal::Found({{common::FindingKind::Value, "PeriodComboBox", "", "не выбран период интеграции"}});
    if (!core::EncodeAdditionalParameters(c.Additional, record, reason))
        throw Refusal::Found({{common::FindingKind::Value, "", std::nullopt, reason}});
    return [c](Session& s, Output& out) {
        // "Запись параметров..." with rows 0 to 3 ticked: one access session.
        out.Field("result", s.Run([&c](core::OperationContext& ctx) { return core::WriteConfiguration(ctx, c); }, true));
    };
}

Action VerifyConfig(const Args& a) {
    const core::Configuration file = LoadConfigurationOrRefuse(a[0]);
    return [file](Session& s, Output& out) {
        core::Configuration meter;
        s.Run([&meter](core::OperationContext& ctx) { return core::ReadConfiguration(ctx, meter); });
        const auto differences = core::CompareConfigurations(file, meter);
        if (s.options().json) {
            Output::Rows rows;
            for (const auto& d : differences) rows.push_back({d.Key, d.FileValue, d.MeterValue});
            out.Table("differences", std::move(rows));
        } else if (differences.empty()) {
            out.Field("result", "Конфигурация совпадает с данными счетчика");
        } else {
            for (const auto& d : differences) out.Field(d.Key, "файл " + d.FileValue + ", счетчик " + d.MeterValue);
        }
        out.ExitCode(differences.empty() ? 0 : 3);
    };
}

constexpr char kFromMeter[] = "--from-meter";

bool FromMeter(const Args& a) { return std::find(a.begin(), a.end(), kFromMeter) != a.end(); }

// "Экспортировать конфигурацию...": the HTML sheet of a configuration file,
// without a meter, or (--from-meter) of what rows 0 to 3 of the meter hold,
// read as "Чтение параметров..." reads them. The sheet names the meter by
// --meter, or by the number the meter answered with where that is 0.
Action ExportConfig(const Args& a, const Options& options) {
    const bool fromMeter = FromMeter(a);
    Args files;
    std::string templatePath = core::ConfigurationTemplatePath();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == kFromMeter) continue;
        if (a[i] == "--template") {
            if (i + 1 >= a.size() || a[i + 1].empty()) Bad("--template needs a file name");
            templatePath = a[++i];
            continue;
        }
        files.push_back(a[i]);
    }
    if (files.size() != (fromMeter ? 1u : 2u)) Bad("export-config CONFIG FILE, or export-config --from-meter FILE");
    const std::string target = files.back();
    if (target.empty()) Bad("export-config needs a file name");
    // The configuration, the template and the target are checked before the line is opened.
    const core::Configuration file = fromMeter ? core::Configuration{} : LoadConfigurationOrRefuse(files.front());
    std::string templateBytes, error;
    if (!common::ReadWholeFile(templatePath, templateBytes, error))
        throw Refusal::Because("Нет шаблона конфигурации: " + error);
    CheckOutputOrRefuse(target);
    const std::uint32_t meterNumber = options.meter;
    return [fromMeter, file, templateBytes, target, meterNumber](Session& s, Output& out) {
        core::Configuration c = file;
        std::uint32_t answered = 0;
        if (fromMeter) {
            s.Run([&c](core::OperationContext& ctx) { return core::ReadConfiguration(ctx, c); });
            answered = core::AnsweredMeterNumber(s.connection());
        }
        const std::string number = core::OutputMeterNumber(std::to_string(meterNumber), answered);
        const std::string page =
            core::ConfigurationHtml(templateBytes, c, number, common::Formats().DateAndTime(common::DateTime::now()));
        std::string why;
        if (!common::WriteOutput(target, page, why)) throw Failure{"Конфигурация не сохранена: " + why};
        if (target == common::kStandardOutput) out.ToStandardError();
        out.Field("file", target);
        out.Field("result", "Конфигурация сохранена!");
    };
}

}  // namespace

void AddConfigCommands(CommandTable& t) {
    t.Add(Row("read-config").Takes(1).Shown("read-config FILE", "rows 0 to 3 into a configuration file (.m_cfg; - stdout)")
              .In(HelpGroup::Parametrization)
              .Does(ReadConfig));
    t.Add(Row("write-config").Takes(1).Shown("write-config FILE", "a configuration file into rows 0 to 3 (access)")
              .In(HelpGroup::Parametrization)
              .Does(WriteConfig));
    t.Add(Row("verify-config").Takes(1).Shown("verify-config FILE", "the meter against a configuration file (3: differs)")
              .In(HelpGroup::Parametrization)
              .Does(VerifyConfig));
    t.Add(Row("export-config").Takes(1, 2)
              .Shown("export-config CONFIG FILE [--template T]",
                     "the HTML sheet of \"Экспортировать конфигурацию...\" of a file, no meter (- stdout)")
              .In(HelpGroup::Parametrization)
              .Owns({"--template"}, {kFromMeter})
              .OfflineWhen([](const Args& a) { return !FromMeter(a); })
              .DoesWith(ExportConfig));
    t.AddHelp(HelpGroup::Parametrization, "export-config --from-meter FILE [--template T]",
              "the same sheet of what rows 0 to 3 of the meter hold");
}

}  // namespace qcli
