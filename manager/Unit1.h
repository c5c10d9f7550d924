#pragma once
// TFrmMain: the main window of the program for meters of versions 3 and 4.
//
// The window keeps the program-wide state (connection settings, the
// connection, StatusText, OperationCompleted, the tariff schedule and the
// holiday list) and composes its pages and
// command groups, each a class of its own that reaches the window only
// through the host interface (PageHost.h):
//   Unit1.cpp             the window, its menus and status bar
//   Unit1_Runner.cpp      the runner around meter and connect operations, the host
//   Unit1_Connection.cpp  connect and disconnect, settings, the connection line
//   Unit1_Addressing.*    TAddressingPage, "Адресация и параметры доступа"
//   Unit1_Access.*        TAccessGroup, "Параметры доступа"
//   Unit1_Parameters.*    TParametersPage, "Параметризация" and its parameter jobs
//   Unit1_Tariffs.*       TTariffsPage, "Тарифы и праздники" (a tab of "Параметризация")
//   Unit1_Config.*        TConfigurationCommands, the configuration file, its HTML export and
//                         the check of a meter against it
//   Unit1_Commands.*      TAdminCommands, the administrative and service menus
//   Unit1_Views.*         TStatisticsPage, "Статистика" (the statistics table)
//   Unit1_Readings.*      TReadingsGroup, the load profile and energy readings of "Статистика"
//   Unit1_Report.*        TMeterReportCommand, the HTML meter report
//   Unit1_Protocol.*      TProtocolPage, "Протокол параметризации" (a tab of "Параметризация") and its menu item

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "PageHost.h"
#include "manager/core/Protocol.h"
#include "manager/core/StatisticsTable.h"
#include "manager/core/Tariffs.h"
#include "meter34/MeterConnection.h"

class QAction;
class QMenu;
class QTabWidget;

namespace common::ui {
class StatusLabel;
}

namespace manager {

class TAddressingPage;
class TAdminCommands;
class TConfigurationCommands;
class TMeterReportCommand;
class TReadingsGroup;
class TParametersPage;
class TProtocolPage;
class TTariffsPage;
class TStatisticsPage;

// Connection settings kept between runs, and the protocol header texts.
struct ProgramSettings {
    meter34::ConnectionSettings Connection;
    core::ProtocolHeaderValues Protocol;
};

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // settingsPath: the settings file (empty: the program's own, see AppPaths).
    explicit TFrmMain(const QString& settingsPath = {}, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // --- runner (Unit1_Runner.cpp) ---
    bool RunConnectOperation(const QString& title, const std::function<bool()>& operation);
    bool RunMeterOperation(const QString& title, bool showResult, bool withAccess, const core::MeterOperation& operation);
    bool RunMeterOperation(const QString& title, bool showResult, const core::MeterOperation& operation) {
        return RunMeterOperation(title, showResult, false, operation);
    }

    QString StatusText;
    bool OperationCompleted = false;

    // --- connection (Unit1_Connection.cpp) ---
    void OpenCOMButtonClick();
    void CloseCOMButtonClick();
    bool OpenConnection();
    bool CloseConnection();
    void ShowConnectionState(bool connected);
    void LoadSettings();
    bool SaveSettings();
    bool IsConnected() const { return Connection.IsOpen(); }

    // The text of a status-bar panel (0: connection, 1: last operation).
    QString StatusPanelText(int panel) const;
    // The interface the pages reach the window through.
    TPageHost& Host() { return *host_; }

    // The main menu in its fixed order; a menu appears once something is put in it.
    QMenu* MenuOf(MainMenu which);
    // See TPageHost::AddMenuItem.
    void AddMenuItem(MainMenu menu, int place, QAction* action);

    meter34::TMeterConnection Connection;
    // The program's copy of the meter's tariff schedule and its holiday list
    // ("dd.mm" items, as many as the user keeps; the first 30 reach the meter).
    core::TariffMonthTable TariffMonthTable;
    std::vector<std::string> HolidayList;
    ProgramSettings Settings;
    QString SettingsPath;
    // StringGrid1 of the page "Статистика": kept until the next view or exit.
    core::StatisticsTable Statistics;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class PageHostImpl;
    std::unique_ptr<TPageHost> MakeHost();
    void BuildWindow();
    void BuildMenus();
    void SetUpKeyboard();

    std::unique_ptr<TPageHost> host_;
    QTabWidget* PageControl1 = nullptr;
    TAddressingPage* addressingPage_ = nullptr;
    TParametersPage* parametersPage_ = nullptr;
    TTariffsPage* tariffsPage_ = nullptr;
    TProtocolPage* protocolPage_ = nullptr;
    TAdminCommands* adminCommands_ = nullptr;
    TConfigurationCommands* configurationCommands_ = nullptr;
    TStatisticsPage* statisticsPage_ = nullptr;
    TReadingsGroup* readingsGroup_ = nullptr;
    TMeterReportCommand* meterReport_ = nullptr;
    QAction* OpenCommunication1 = nullptr;
    QAction* CloseCommunication1 = nullptr;
    common::ui::StatusLabel* statusPanel_[2] = {nullptr, nullptr};
    QMenu* menus_[4] = {nullptr, nullptr, nullptr, nullptr};
    bool closing_ = false;
};

}  // namespace manager
