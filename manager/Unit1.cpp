/*
 * Builds the main window and ties its parts together. The host is made first because every page
 * and command group is constructed with it; then come the tab pages and status bar, the menus, the
 * shortcuts, the saved settings and the disconnected state. The tariffs, protocol, statistics and
 * configuration parts are handed the window's schedule, holiday list and statistics table, or
 * callbacks that read the parameters page when called. Menu items from all groups are merged into
 * up to four menus that are created on first use, kept in a fixed order and sorted by a numeric
 * place whose hundreds form separated groups. Closing disconnects and saves the settings once.
 */
#include "Unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>

#include "Unit1_Addressing.h"
#include "Unit1_Commands.h"
#include "Unit1_Config.h"
#include "Unit1_Parameters.h"
#include "Unit1_Protocol.h"
#include "Unit1_Readings.h"
#include "Unit1_Report.h"
#include "Unit1_Tariffs.h"
#include "Unit1_Views.h"
#include "common/ui/Accelerators.h"
#include "common/ui/AppPaths.h"
#include "common/ui/ExchangeLogWindow.h"
#include "common/ui/StatusLabel.h"
#include "common/ui/WindowGeometry.h"

namespace manager {

// An empty settingsPath falls back to the program's own file from common::ui::SettingsFilePath().
TFrmMain::TFrmMain(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), SettingsPath(settingsPath.isEmpty() ? common::ui::SettingsFilePath() : settingsPath) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Quorvane"));
    // Must come before BuildWindow and BuildMenus, which pass *host_ to every page and command
    // group.
    host_ = MakeHost();
    BuildWindow();
    BuildMenus();
    // A first size that shows the widest tab whole on a laptop of 1366x768
    // with a taskbar, title bar included, and fits smaller screens; the
    // settings hold the last one.
    common::ui::ResizeToFitScreen(this, QSize(1280, 690));
    // Runs after BuildWindow and BuildMenus because it finds actions by object name. An action
    // created later gets no shortcut.
    SetUpKeyboard();
    // FormCreate: settings, then the connection state.
    LoadSettings();
    ShowConnectionState(false);
}

// The pages go before the state they show (the statistics table).
TFrmMain::~TFrmMain() { delete PageControl1; }

void TFrmMain::BuildWindow() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);

    // Pages that need more room than the window has scroll; the window
    // never grows for them.
    addressingPage_ = new TAddressingPage(*host_);
    // Only this page is wrapped in a scrolling page; the other tabs are added as they are.
    PageControl1->addTab(common::ui::ScrollingPage(addressingPage_), QStringLiteral("Адресация и параметры доступа"));
    parametersPage_ = new TParametersPage(*host_);
    PageControl1->addTab(parametersPage_, QStringLiteral("Параметризация"));
    tariffsPage_ = new TTariffsPage(TariffMonthTable, HolidayList);
    parametersPage_->AddTab(ParametersTab::Tariffs, tariffsPage_, QStringLiteral("Тарифы и праздники"));
    // The schedule and holiday rows of the parameters page work on the blocks that the tariffs
    // page provides.
    parametersPage_->SetBlock(core::TariffScheduleRow, tariffsPage_->ScheduleBlock());
    parametersPage_->SetBlock(core::HolidaysRow, tariffsPage_->HolidaysBlock());
    // The callback reads both parameter sets from the parameters page each time it is called, so
    // the protocol sees the fields as they are at that moment.
    protocolPage_ = new TProtocolPage(*host_, TariffMonthTable,
                                      [this](core::MainParameterValues& main, core::AdditionalParameterValues& additional) {
                                          main = parametersPage_->MainParameters();
                                          additional = parametersPage_->AdditionalParameters();
                                      });
    parametersPage_->AddTab(ParametersTab::Protocol, protocolPage_, QStringLiteral("Протокол параметризации"));
    statisticsPage_ = new TStatisticsPage(*host_, Statistics);
    PageControl1->addTab(statisticsPage_, QStringLiteral("Статистика"));
    readingsGroup_ = new TReadingsGroup(*host_, *statisticsPage_, Statistics);
    statisticsPage_->AddControlGroup(readingsGroup_);

    // Status texts stay on one line, elided, the whole text as tooltip.
    for (int i = 0; i < 2; ++i) {
        statusPanel_[i] = new common::ui::StatusLabel(this);
        statusPanel_[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
    }
    // Panel 0 has a minimum of 320 pixels; panel 1, with stretch factor 1, takes the rest of the
    // width.
    statusPanel_[0]->setMinimumWidth(320);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(statusPanel_[0]);
    statusBar()->addWidget(statusPanel_[1], 1);
}

// Menu i is created on first request and inserted before the first menu of a higher index that
// already exists, so the bar keeps the kMenus order whatever the creation order. For example, if
// menu 2 exists, menu 1 goes in front of it. With no later menu, before stays null and the menu is
// appended.
QMenu* TFrmMain::MenuOf(MainMenu which) {
    struct Def {
        const char* name;
        const char* caption;
    };
    static constexpr Def kMenus[] = {{"ConnectionMenu1", "Подключение"},
                                     {"Meter1", "Параметризация"},
                                     {"AdminMenu1", "Административные функции"},
                                     {"ServiceMode1", "Сервисные функции"}};
    const auto i = static_cast<std::size_t>(which);
    if (!menus_[i]) {
        // Before the first menu of a later place that exists already.
        QAction* before = nullptr;
        for (std::size_t k = i + 1; k < std::size(menus_) && !before; ++k)
            if (menus_[k]) before = menus_[k]->menuAction();
        menus_[i] = new QMenu(QString::fromUtf8(kMenus[i].caption), menuBar());
        menus_[i]->setObjectName(QString::fromLatin1(kMenus[i].name));
        menuBar()->insertMenu(before, menus_[i]);
    }
    return menus_[i];
}

// Existing items plus the new one are stable-sorted by their "menuPlace" property; an action
// without it counts as 0, and equal places keep their previous order. The menu is then cleared and
// refilled, with a separator wherever place / 100 changes. For example, places 101, 102 and 205
// give 101, 102, separator, 205.
void TFrmMain::AddMenuItem(MainMenu which, int place, QAction* action) {
    QMenu* menu = MenuOf(which);
    action->setProperty("menuPlace", place);
    // Rebuild the menu in the order of places; separators between groups.
    QList<QAction*> items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a;
    items << action;
    std::stable_sort(items.begin(), items.end(), [](QAction* a, QAction* b) {
        return a->property("menuPlace").toInt() < b->property("menuPlace").toInt();
    });
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        // Only separators owned by the menu are deleted; other actions are just removed because
        // they belong to their creators.
        if (a->isSeparator() && a->parent() == menu) a->deleteLater();
    }
    int group = -1;
    for (QAction* a : items) {
        const int g = a->property("menuPlace").toInt() / 100;
        if (group >= 0 && g != group) menu->addSeparator();
        group = g;
        menu->addAction(a);
    }
}

// The connection menu is filled directly with addAction, so its items carry no place; the other
// menus are filled by the command groups through the host.
void TFrmMain::BuildMenus() {
    QMenu* connection = MenuOf(MainMenu::Connection);
    OpenCommunication1 = connection->addAction(QStringLiteral("Подключиться..."));
    OpenCommunication1->setObjectName(QStringLiteral("OpenCommunication1"));
    CloseCommunication1 = connection->addAction(QStringLiteral("Отключиться"));
    CloseCommunication1->setObjectName(QStringLiteral("CloseCommunication1"));
    connection->addSeparator();
    QAction* exchangeLog = connection->addAction(QStringLiteral("Журнал обмена"));
    exchangeLog->setObjectName(QStringLiteral("ExchangeLog1"));
    connect(exchangeLog, &QAction::triggered, this, [this] { common::ui::ShowExchangeLog(this); });
    // Until a meter answers, the session header carries meter number 0 and version -1.
    common::ui::InstallExchangeLog(this, [this] {
        const meter34::TMeter* meter = Connection.Meter.get();
        common::SessionHeader h = meter34::SessionHeaderOf(Settings.Connection, meter ? meter->MeterNumber : 0,
                                                           meter ? meter->MeterVersion : -1);
        h.program = "Quorvane_v3_4";
        return h;
    });
    connection->addSeparator();
    QAction* exit = connection->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(OpenCommunication1, &QAction::triggered, this, [this] { OpenCOMButtonClick(); });
    connect(CloseCommunication1, &QAction::triggered, this, [this] { CloseCOMButtonClick(); });
    connect(exit, &QAction::triggered, this, [this] { close(); });

    adminCommands_ = new TAdminCommands(*host_, this);
    // The configuration file takes the page's values, the schedule and the
    // holidays, and shows them again after a load.
    TConfigurationCommands::Values values;
    // Take snapshots the parameter fields together with the window's schedule and holiday list.
    values.Take = [this] {
        return core::Configuration{parametersPage_->MainParameters(), parametersPage_->AdditionalParameters(),
                                   TariffMonthTable, HolidayList};
    };
    // Show replaces the window's schedule and holidays, then calls the tariffs page's month
    // handler and ShowHolidays so the page displays the replaced data.
    values.Show = [this](const core::Configuration& c) {
        parametersPage_->ShowParameters(c.Main, c.Additional);
        TariffMonthTable = c.Tariffs;
        HolidayList = c.Holidays;
        tariffsPage_->TarifMonthComboBoxChange();
        tariffsPage_->ShowHolidays();
    };
    configurationCommands_ = new TConfigurationCommands(*host_, std::move(values), this);
    meterReport_ = new TMeterReportCommand(*host_, this);
}

// Shortcuts are matched by object name among the window's descendants; a name with no action is
// skipped.
void TFrmMain::SetUpKeyboard() {
    // Shortcuts of the frequent items, in one place so that none is taken
    // twice; none is a key an edit field keeps for itself. The menus show them.
    const struct {
        const char* action;
        QKeySequence keys;
    } shortcuts[] = {
        {"OpenCommunication1", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"CloseCommunication1", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"ReadMeterParameters1", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"WriteMeterParameters1", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"LoadConfig1", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"SaveConfig1", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"ExchangeLog1", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& s : shortcuts)
        if (auto* a = findChild<QAction*>(QString::fromLatin1(s.action))) a->setShortcut(s.keys);
    // Underlined letters of the menus and their items.
    common::ui::AssignAccelerators(menuBar());
}

// closing_ makes the disconnect and the save run only on the first close, however often close is
// requested. The event is always accepted.
void TFrmMain::closeEvent(QCloseEvent* event) {
    // FormClose: disconnect through the runner, then keep the settings.
    if (!closing_) {
        closing_ = true;
        CloseCOMButtonClick();
        SaveSettings();
    }
    event->accept();
}

// Any panel outside 0 and 1 gives an empty string.
QString TFrmMain::StatusPanelText(int panel) const {
    return panel >= 0 && panel < 2 ? statusPanel_[panel]->FullText() : QString();
}

}  // namespace manager
