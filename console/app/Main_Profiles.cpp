// Profile files of the two parameter pages.
#include "Main_Profiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "PageHost.h"
#include "ParameterValues.h"
#include "common/ui/UiServices.h"
#include "console/core/Profile.h"

namespace console {

namespace {

// Shown at the end of both the save and the load success boxes.
const QString kNote = QStringLiteral("Обращаем Ваше внимание, что \"Параметры безопасности\" не сохраняются в профиле!");

// Core file functions take a std::string path, so the Qt path is converted to the local 8-bit
// file-name encoding.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// The first entry offers only ".mprof" files and the second offers every file.
const QString TProfiles::kFilter = QStringLiteral("Профиль счетчика (*.mprof);;Все файлы (*)");

TProfiles::TProfiles(TPageHost& host, TParameterValues& values, QObject* parent)
    : QObject(parent), host_(host), values_(values) {
    setObjectName(QStringLiteral("Profiles"));
    LoadProfileAction =
        MakeAction(this, "LoadProfileAction", QStringLiteral("Загрузить профиль"), QKeySequence(QStringLiteral("Ctrl+O")));
    SaveProfileAction =
        MakeAction(this, "SaveProfileAction", QStringLiteral("Сохранить профиль"), QKeySequence(QStringLiteral("Ctrl+S")));
    connect(LoadProfileAction, &QAction::triggered, this, [this] { LoadProfileActionExecute(); });
    connect(SaveProfileAction, &QAction::triggered, this, [this] { SaveProfileActionExecute(); });
}

void TProfiles::PutActionsInto(QMenu* menu) {
    menu->addActions({LoadProfileAction, SaveProfileAction});
    menu->addSeparator();
}

// Unread areas only warn: the save still goes ahead after the box, so a profile can mix meter
// values with values typed in or loaded earlier.
void TProfiles::SaveProfileActionExecute() {
    QWidget* owner = host_.DialogParent();
    // A profile of a meter should hold that meter's values: say which did not come from it.
    if (!values_.NotRead.empty()) {
        // Each NotRead message becomes a Missing finding, so FindingLines formats these messages
        // the same way it formats file findings.
        common::FileFindings unread;
        for (const std::string& message : values_.NotRead)
            unread.push_back({common::FindingKind::Missing, "", std::nullopt, message});
        common::ui::WarningBox(owner, QStringLiteral("Не все области прочитаны из счетчика: в профиль попадут значения, "
                                                     "которые не были из него прочитаны.\n\n") +
                                          QString::fromStdString(common::FindingLines(unread)));
    }
    // An empty path means the dialog was cancelled, and nothing is written.
    QString path = common::ui::Ui().SaveFileName(owner, QStringLiteral("Сохранить профиль"), QString(), kFilter);
    if (path.isEmpty()) return;
    // The default extension, as the save dialogs of the program always gave it.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".mprof");
    // Take gathers the current control contents into Values, so the file holds what the pages show
    // now.
    values_.Take();
    std::string error;
    std::vector<core::ValueProblem> problems;
    if (!core::SaveProfileFile(Local(path), values_.Values, error, problems)) {
        // A list of value problems, when present, explains the failure better than the single
        // error string.
        const std::string text =
            problems.empty() ? "Не удалось сохранить профиль: " + error : core::ProblemsText("Профиль не сохранен", problems);
        common::ui::ErrorBox(owner, QString::fromStdString(text));
        return;
    }
    common::ui::InfoBox(owner, QStringLiteral("Профиль успешно сохранен.\n\n") + kNote);
}

void TProfiles::LoadProfileActionExecute() {
    QWidget* owner = host_.DialogParent();
    const QString path = common::ui::Ui().OpenFileName(owner, QStringLiteral("Загрузить профиль"), QString(), kFilter);
    if (path.isEmpty()) return;
    // The security group stays as the controls hold it; a file that is no
    // profile changes nothing.
    values_.Take();
    common::FileFindings findings;
    std::string error;
    // A file that cannot be read or parsed ends here with the core's error text.
    if (!core::LoadProfileFile(Local(path), values_.Values, common::Formats(), findings, error)) {
        common::ui::ErrorBox(owner, QStringLiteral("Не удалось загрузить профиль: ") + QString::fromStdString(error));
        return;
    }
    // Returning before NotRead is cleared and before ShowLoaded keeps the pages and the unread
    // list as they were.
    if (common::NotOfThisKind(findings)) {
        common::ui::ErrorBox(owner, QStringLiteral("Профиль не загружен: ") +
                                        QString::fromStdString(common::FindingLines(findings)));
        return;
    }
    // The values now come from the file rather than a meter reading, so a later save no longer
    // warns about unread areas.
    values_.NotRead.clear();
    values_.ShowLoaded(findings);
    QString text = QStringLiteral("Профиль успешно загружен.\n\n") + kNote +
                   QStringLiteral("\nСмените их при необходимости перед программированием счетчика");
    // Remarks that did not stop the load are listed under a count heading built from the number of
    // findings.
    if (!findings.empty())
        text += QString::fromStdString("\n\n" + common::RemarkCount(findings.size()) + ":\n" + common::FindingLines(findings));
    common::ui::InfoBox(owner, text);
}

}  // namespace console
