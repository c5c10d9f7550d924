// The configuration file items of the menu "Параметризация".
#include "Unit1_Config.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ConfigurationVerify.h"
#include "PageHost.h"
#include "common/core/FormatSettings.h"
#include "common/ui/ReplacedMarks.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/UiServices.h"

namespace manager {

namespace {

const QString kFilter = QStringLiteral("Файл конфигурации счетчиков (*.m_cfg)");
const QString kExtension = QStringLiteral(".m_cfg");

// The core file functions take std::string paths, so paths are converted with Qt's file-name
// encoding.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Actions are owned by the given parent (the main window), not by this object, so the window's
// findChild can give them shortcuts by name.
QAction* MakeAction(QObject* parent, const char* name, const QString& caption) {
    auto* a = new QAction(caption, parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

// The four actions go into the "Параметризация" menu at their own places. Verification starts
// disabled until SetConnected(true).
TConfigurationCommands::TConfigurationCommands(TPageHost& host, Values values, QObject* parent)
    : QObject(parent), host_(host), values_(std::move(values)) {
    setObjectName(QStringLiteral("ConfigurationCommands"));
    LoadConfig1 = MakeAction(parent, "LoadConfig1", QStringLiteral("Загрузить конфигурацию..."));
    SaveConfig1 = MakeAction(parent, "SaveConfig1", QStringLiteral("Сохранить конфигурацию..."));
    VerifyConfig1 = MakeAction(parent, "VerifyConfig1", QStringLiteral("Сверить конфигурацию со счетчиком..."));
    ExportConfig1 = MakeAction(parent, "ExportConfig1", QStringLiteral("Экспортировать конфигурацию..."));
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::LoadConfiguration, LoadConfig1);
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::SaveConfiguration, SaveConfig1);
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::VerifyConfiguration, VerifyConfig1);
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::ExportConfiguration, ExportConfig1);
    connect(LoadConfig1, &QAction::triggered, this, [this] { LoadConfigButtonClick(); });
    connect(SaveConfig1, &QAction::triggered, this, [this] { SaveConfigButtonClick(); });
    connect(VerifyConfig1, &QAction::triggered, this, [this] { VerifyConfigButtonClick(); });
    connect(ExportConfig1, &QAction::triggered, this, [this] { ExportConfigurationButtonClick(); });
    marks_ = new common::ui::TReplacedMarks(this);
    SetConnected(false);
}

void TConfigurationCommands::SetConnected(bool connected) { VerifyConfig1->setEnabled(connected); }

// ".m_cfg" is appended only when the name has no suffix, does not exist as given, and exists with
// the extension. For example, a missing "meter" beside an existing "meter.m_cfg" becomes
// "meter.m_cfg"; any other name is returned unchanged.
QString TConfigurationCommands::ChooseFileToRead(const QString& caption) {
    QString path = common::ui::ChooseFileToOpen(host_.DialogParent(), caption, kFilter);
    // The default extension, for a name typed without it.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path) &&
        QFileInfo::exists(path + kExtension))
        path += kExtension;
    return path;
}

void TConfigurationCommands::LoadConfigButtonClick() {
    const QString path = ChooseFileToRead(QStringLiteral("Загрузить конфигурацию"));
    if (path.isEmpty()) return;
    QWidget* owner = host_.DialogParent();
    // Values the file does not give as they stand take what the load makes
    // of them, and are marked; a file that is no configuration changes nothing.
    core::Configuration c = values_.Take();
    common::FileFindings findings;
    std::string error;
    // A read error shows the reason and leaves the window's values untouched.
    if (!core::LoadConfigurationFile(Local(path), c, findings, error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Файл не прочитан: ") + Q(error));
        return;
    }
    if (common::NotOfThisKind(findings)) {
        common::ui::ErrorBox(owner, QStringLiteral("Конфигурация не загружена: ") + Q(common::FindingLines(findings)));
        return;
    }
    // Old marks are cleared before the new values are shown, so marks from an earlier load do not
    // stay on fields they no longer describe.
    marks_->Clear();
    values_.Show(c);
    marks_->Mark(owner, findings);
    common::ui::InfoBox(owner, Q(core::LoadedText(findings)));
}

// Saves a snapshot taken through Take. On failure the reason is shown; on success the written path
// is reported.
void TConfigurationCommands::SaveConfigButtonClick() {
    QWidget* owner = host_.DialogParent();
    const QString path = common::ui::ChooseFileToSave(owner, QStringLiteral("Сохранить конфигурацию"), QString(), kFilter);
    if (path.isEmpty()) return;
    std::string error;
    if (!core::SaveConfigurationFile(Local(path), values_.Take(), error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Конфигурация не сохранена: ") + Q(error));
        return;
    }
    common::ui::FileWrittenBox(owner, QStringLiteral("Конфигурация сохранена!"), path);
}

void TConfigurationCommands::VerifyConfigButtonClick() {
    if (!host_.IsConnected()) return;
    const QString path = ChooseFileToRead(QStringLiteral("Сверить конфигурацию со счетчиком"));
    if (path.isEmpty()) return;
    QWidget* owner = host_.DialogParent();
    // The file as a window that has just started would load it.
    core::Configuration file;
    common::FileFindings findings;
    std::string error;
    if (!core::LoadConfigurationFile(Local(path), file, findings, error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Файл не прочитан: ") + Q(error));
        return;
    }
    // Unlike loading, verification refuses a file with any finding at all.
    if (!findings.empty()) {
        common::ui::ErrorBox(owner, QStringLiteral("Конфигурация не сверена.\n") + Q(common::RefusalText(findings)));
        return;
    }
    core::Configuration meter;
    host_.RunMeterOperation(QStringLiteral("Сверка конфигурации со счетчиком"), false, false,
                            [&meter](core::OperationContext& ctx) { return core::ReadConfiguration(ctx, meter); });
    // Differences are looked for only after the meter read has completed.
    if (!host_.LastOperationCompleted()) return;  // the runner has shown the failure or the cancel
    const auto differences = core::CompareConfigurations(file, meter);
    if (differences.empty()) {
        common::ui::InfoBox(owner, QStringLiteral("Конфигурация совпадает с данными счетчика"));
        return;
    }
    TFrmConfigurationVerify dialog(owner);
    // The path is shown with native separators.
    dialog.ShowDifferences(QDir::toNativeSeparators(path), differences);
    dialog.exec();
}

// A path stored in templatePath_ wins; otherwise the core's default template path is used.
QString TConfigurationCommands::TemplatePath() const {
    if (!templatePath_.isEmpty()) return templatePath_;
    return Q(core::ConfigurationTemplatePath());
}

void TConfigurationCommands::ExportConfigurationButtonClick() {
    QWidget* owner = host_.DialogParent();
    // The meter number as typed, or the one the connected meter answered
    // with when the field says 0.
    const std::string number = core::OutputMeterNumber(host_.MeterNumberText().trimmed().toStdString(),
                                                       core::AnsweredMeterNumber(host_.Connection()));
    // One timestamp feeds both the suggested file name and the date written into the export, so
    // the two agree.
    const common::DateTime now = common::DateTime::now();
    const QString name = Q(core::ConfigurationExportFileName(now, number));
    const QString path =
        common::ui::ChooseFileToSave(owner, QStringLiteral("Сохранить как"), name, QStringLiteral("Файл HTML (*.html)"));
    if (path.isEmpty()) return;
    std::string error;
    // The template is filled with a fresh snapshot of the values and the chosen meter number; on
    // failure only the core's error text is shown.
    if (!core::ExportConfigurationHtml(Local(TemplatePath()), Local(path), values_.Take(), number,
                                       common::Formats().DateAndTime(now), error)) {
        common::ui::ErrorBox(owner, Q(error));
        return;
    }
    common::ui::FileWrittenBox(owner, QStringLiteral("Конфигурация сохранена!"), path);
}

}  // namespace manager
