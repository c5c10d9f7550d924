#pragma once
// File dialogs that remember where the user keeps each kind of file: a
// dialog starts in the folder the last file of its kind (the first
// extension of its filter: "csv", "m_cfg", "html") was chosen in, during
// this run or an earlier one (section "Folders" of the settings file).
// They go through the UI services (UiServices.h), so window tests answer
// them as any other dialog.

#include <QString>

class QWidget;

namespace common {
class IniFile;
}

namespace common::ui {

inline constexpr char kFoldersSection[] = "Folders";

// A file to read; empty when cancelled.
QString ChooseFileToOpen(QWidget* owner, const QString& caption, const QString& filter);
// A file to write, proposing name (a file name or a path; a bare name goes
// into the remembered folder). A name typed without an extension gets the
// filter's. Empty when cancelled.
QString ChooseFileToSave(QWidget* owner, const QString& caption, const QString& name, const QString& filter);

// The kind of file of a filter: its first extension ("Файл CSV (*.csv)" -> "csv").
QString FileKind(const QString& filter);
// The folder remembered for a kind (empty when none), and remembering one.
QString LastFolder(const QString& kind);
void RememberFolder(const QString& kind, const QString& chosenFile);

// The remembered folders from / into the settings (replacing / updating
// the section).
void LoadFolders(const common::IniFile& ini);
void SaveFolders(common::IniFile& ini);

}  // namespace common::ui
