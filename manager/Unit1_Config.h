#pragma once
// TConfigurationCommands: the configuration file items of the menu
// "Параметризация" — "Загрузить конфигурацию...", "Сохранить
// конфигурацию...", "Сверить конфигурацию со счетчиком..." and
// "Экспортировать конфигурацию..." (manager/core/Configuration.h).
//
// Loading, saving and exporting need no connection and run without the
// runner. Checking reads rows 0 to 3 from the meter under the runner (no
// access) and shows what differs from the file; it changes nothing in the
// window.
//
// The values belong to others (the page "Параметризация", the window's
// tariff schedule and holiday list): the window hands this group a way to
// take them from the controls and to show them again.

#include <QObject>
#include <QString>
#include <functional>

#include "manager/core/Configuration.h"

class QAction;
class QWidget;

namespace common::ui {
class TReplacedMarks;
}

namespace manager {

class TPageHost;

class TConfigurationCommands : public QObject {
    Q_OBJECT
public:
    struct Values {
        // The controls, the tariff schedule and the holiday list as they stand.
        std::function<core::Configuration()> Take;
        // The same back, the month view and the holiday list refreshed.
        std::function<void(const core::Configuration&)> Show;
    };

    TConfigurationCommands(TPageHost& host, Values values, QObject* parent);

    // Only the check needs a connection.
    void SetConnected(bool connected);

    void LoadConfigButtonClick();
    void SaveConfigButtonClick();
    void VerifyConfigButtonClick();
    void ExportConfigurationButtonClick();

    // Where the export takes its template from: by default "template.html"
    // beside the program, then in its installed data folder.
    QString TemplatePath() const;
    void SetTemplatePath(const QString& path) { templatePath_ = path; }

    QAction* LoadConfig1 = nullptr;
    QAction* SaveConfig1 = nullptr;
    QAction* VerifyConfig1 = nullptr;
    QAction* ExportConfig1 = nullptr;

private:
    // A ".m_cfg" to read; empty when the dialog was cancelled.
    QString ChooseFileToRead(const QString& caption);

    TPageHost& host_;
    Values values_;
    QString templatePath_;
    // The controls a load could not fill from the file as it stands.
    common::ui::TReplacedMarks* marks_ = nullptr;
};

}  // namespace manager
