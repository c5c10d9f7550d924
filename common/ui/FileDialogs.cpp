/*
 * Remembers, for each kind of file, the folder its last file was chosen in, and starts the open
 * and save dialogs there. The kind is the first extension found in a dialog's filter, and the
 * folders sit in one map for the whole process that LoadFolders and SaveFolders move to and from
 * the settings file. A folder that no longer exists is ignored when a dialog starts.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include "UiServices.h"
#include "common/core/IniFile.h"

namespace common::ui {

namespace {

QMap<QString, QString>& Folders() {
    static QMap<QString, QString> folders;
    return folders;
}

// Where a dialog starts: a path as given, a bare name in the folder of its kind.
QString StartFor(const QString& kind, const QString& name) {
    // A name with '/' is used as it is. Otherwise, with "/data" remembered, an empty name starts
    // in "/data" and "a.csv" starts at "/data/a.csv".
    const QString folder = LastFolder(kind);
    if (folder.isEmpty() || name.contains(QLatin1Char('/'))) return name;
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

}  // namespace

QString FileKind(const QString& filter) {
    // Letters, digits and underscore only, so "*.*" does not count; "(*.CSV)" gives "csv", and a
    // filter with no extension gives an empty kind.
    static const QRegularExpression extension(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const auto m = extension.match(filter);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString LastFolder(const QString& kind) {
    const QString folder = Folders().value(kind);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const QString& kind, const QString& chosenFile) {
    // A filter without an extension and a cancelled dialog are both left unremembered.
    if (kind.isEmpty() || chosenFile.isEmpty()) return;
    Folders()[kind] = QFileInfo(chosenFile).absolutePath();
}

QString ChooseFileToOpen(QWidget* owner, const QString& caption, const QString& filter) {
    const QString kind = FileKind(filter);
    const QString path = Ui().OpenFileName(owner, caption, StartFor(kind, {}), filter);
    RememberFolder(kind, path);
    return path;
}

QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& name, const QString& filter) {
    const QString kind = FileKind(filter);
    QString path = Ui().SaveFileName(owner, caption, StartFor(kind, name), filter);
    if (path.isEmpty()) return path;
    // "report" saved with filter kind "csv" becomes "report.csv"; a typed extension is kept.
    if (QFileInfo(path).suffix().isEmpty() && !kind.isEmpty()) path += QLatin1Char('.') + kind;
    RememberFolder(kind, path);
    return path;
}

void LoadFolders(const common::IniFile& ini) {
    // Folders are loaded without checking they exist; LastFolder checks when a dialog starts.
    Folders().clear();
    for (const auto& [key, value] : ini.Pairs(kFoldersSection))
        if (!value.empty()) Folders()[QString::fromStdString(key)] = QString::fromStdString(value);
}

void SaveFolders(common::IniFile& ini) {
    // Every kind is written, but keys already in the section are not removed, so the section is
    // updated, not replaced.
    for (auto it = Folders().cbegin(); it != Folders().cend(); ++it)
        ini.WriteString(kFoldersSection, it.key().toStdString(), it.value().toStdString());
}

}  // namespace common::ui
