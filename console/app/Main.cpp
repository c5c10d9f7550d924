/*
 * Builds the main window (top panel, three scrolling tab pages, status bar, menus) and keeps the
 * settings file. The pages, profiles and commands get the host, and the enabled state of the meter
 * actions reaches them through the host's MeterActionsEnabledChanged signal. BuildWindow must come
 * before BuildMenus, which uses the parameters page, the parameter values and the host;
 * LoadSettings comes last because it fills the top panel and the status bar. The settings are
 * written once, in closeEvent or else in the destructor.
 */
#include "Main.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "About.h"
#include "Main_Commands.h"
#include "Main_Parameters.h"
#include "Main_Profiles.h"
#include "Main_StatusBar.h"
#include "Main_Statistics.h"
#include "Main_Tariffs.h"
#include "Main_TopPanel.h"
#include "ParameterValues.h"
#include "Parameters.h"
#include "common/core/IniFile.h"
#include "common/ui/AppPaths.h"
#include "common/ui/ExchangeLogWindow.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/UiServices.h"
#include "common/ui/WindowGeometry.h"

namespace console {

namespace {
// The section of the port settings: NUM, SPEED, DEVICE and, in the full build, TCPPORT.
constexpr char kSection[] = "COMPORT";
// The meter the operations log in to and the kind of link, kept between
// runs under the names of their controls.
constexpr char kTopPanelSection[] = "TopPanel";
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TFrmMain::TFrmMain(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent),
      SettingsPath(settingsPath.isEmpty() ? common::ui::SettingsFilePath() : settingsPath),
      host_(MakeHost()) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Управление счетчиком версий 51...54"));
    BuildWindow();
    BuildMenus();
    // FormCreate: the meter actions wait for a link, then the settings.
#ifdef OSTRILON_SERIAL_ONLY
    // Every operation opens the port itself: the actions are there from the start.
    SetMeterActionsEnabled(true);
#else
    // In the full build the actions stay disabled until a link reports that it is connected.
    SetMeterActionsEnabled(false);
#endif
    LoadSettings();
}

TFrmMain::~TFrmMain() {
    // A window destroyed without ever being closed still writes its settings.
    if (!settingsSaved_) SaveSettings();
#ifndef OSTRILON_SERIAL_ONLY
    // Freed without their events: nothing of the window is touched any more.
    CurrentLink = nullptr;
    TcpLink.reset();
    SerialLink.reset();
#endif
}

void TFrmMain::BuildWindow() {
    topPanel_ = new TTopPanel(this);
#ifndef OSTRILON_SERIAL_ONLY
    connect(topPanel_, &TTopPanel::ConnectButtonClick, this, [this] { ConnectButtonClick(); });
    connect(topPanel_, &TTopPanel::DisconnectButtonClick, this, [this] { DisconnectButtonClick(); });
#endif

    // The pages "Параметры", "Тарифы, Временные зоны, Сезоны", "Статистика";
    // each scrolls on a screen too small for it.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // ScrollingPage reparents each page into a scroll area named "<page>Scroll", and the tab
    // widget takes the area; the pages are created without a parent for this reason.
    auto addPage = [this](QWidget* page, const QString& caption) {
        PageControl1->addTab(common::ui::ScrollingPage(page), caption);
    };
    parameterValues_ = new TParameterValues(this);
    parametersPage_ = new TParametersPage(*host_, *parameterValues_);
    addPage(parametersPage_, QStringLiteral("Параметры"));
    tariffsPage_ = new TTariffsPage(*host_, *parameterValues_);
    addPage(tariffsPage_, QStringLiteral("Тарифы, Временные зоны, Сезоны"));
    statisticsPage_ = new TStatisticsPage(*host_);
    addPage(statisticsPage_, QStringLiteral("Статистика"));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(topPanel_);
    v->addWidget(PageControl1, 1);
    setCentralWidget(central);

    statusBar_ = new TMainStatusBar(statusBar());
    // The status bar follows the money mode each meter session reports through the host.
    connect(host_.get(), &TPageHost::MoneyModeChanged, statusBar_, [this](bool rubles) { statusBar_->ShowMoneyMode(rubles); });
    // A field laptop's screen: the window fits it with its frame (a title bar
    // of some 25 pixels) above a taskbar of 48.
    common::ui::ResizeToFitScreen(this, QSize(1280, 690));
}

void TFrmMain::BuildMenus() {
    // Each action gets an object name so it can be found by name; the handler is a member-function
    // pointer called on this window.
    auto addAction = [this](QMenu* menu, const char* name, const QString& caption, void (TFrmMain::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    auto addMenu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    FileMenu = addMenu("FileMenu", QStringLiteral("Файл"));
    // The profiles need the parameter values created in BuildWindow; their actions go into "Файл"
    // before "Выход".
    profiles_ = new TProfiles(*host_, *parameterValues_, this);
    profiles_->PutActionsInto(FileMenu);
    ExitAction = FileMenu->addAction(QStringLiteral("Выход"));
    ExitAction->setObjectName(QStringLiteral("ExitAction"));
    connect(ExitAction, &QAction::triggered, this, [this] { close(); });

    CommandMenu = addMenu("CommandMenu", QStringLiteral("Команда"));
    parametersPage_->PutActionsInto(CommandMenu);
    commands_ = new TMeterCommands(*host_, CommandMenu, this);

    SettingsMenu = addMenu("SettingsMenu", QStringLiteral("Настройки"));
    SettingsAction = addAction(SettingsMenu, "SettingsAction", QStringLiteral("Настройки"),
                               &TFrmMain::SettingsActionExecute);
    QAction* exchangeLog = SettingsMenu->addAction(QStringLiteral("Журнал обмена"));
    exchangeLog->setObjectName(QStringLiteral("ExchangeLogAction"));
    connect(exchangeLog, &QAction::triggered, this, [this] { common::ui::ShowExchangeLog(this); });
    // The exchange log gets a callback, so a saved log's header shows the link and meter chosen at
    // the time of saving.
    common::ui::InstallExchangeLog(this, [this] { return SessionHeader(); });
    HelpMenu = addMenu("HelpMenu", QStringLiteral("Справка"));
    AboutAction = addAction(HelpMenu, "AboutAction", QStringLiteral("О программе..."), &TFrmMain::AboutActionExecute);
}

// The parameter page's actions come first, then the commands' actions.
std::vector<QAction*> TFrmMain::MeterActions() const {
    std::vector<QAction*> actions = parametersPage_->Actions();
    const auto& commands = commands_->Actions();
    actions.insert(actions.end(), commands.begin(), commands.end());
    return actions;
}

void TFrmMain::SetMeterActionsEnabled(bool enabled) {
    meterActionsEnabled_ = enabled;
    Q_EMIT host_->MeterActionsEnabledChanged(enabled);
}

void TFrmMain::LoadSettings() {
    common::IniFile ini(SettingsPath.toStdString());
    // A file that fails to load is reported, and every value below then falls back to its default.
    if (!ini.Load()) common::ui::ErrorBox(this, Q(ini.ErrorText));
    Settings.ComPortNumber = static_cast<int>(ini.ReadInteger(kSection, "NUM", PortSettings::kDefaultPortNumber));
    Settings.ComPortSpeed = static_cast<int>(ini.ReadInteger(kSection, "SPEED", PortSettings::kDefaultSpeed));
    Settings.ComPortDevice = ini.ReadString(kSection, "DEVICE", "");
#ifndef OSTRILON_SERIAL_ONLY
    const long long port = ini.ReadInteger(kSection, "TCPPORT", TTCPIPCommunication::kDefaultPort);
    // A port outside 1..65535, such as 70000 from a hand-edited file, falls back to the default
    // port.
    Settings.TcpServerPort = port >= 1 && port <= 65535 ? static_cast<int>(port) : TTCPIPCommunication::kDefaultPort;
    topPanel_->SelectConnection(static_cast<int>(ini.ReadInteger(kTopPanelSection, "ConnectionTypeComboBox", kRS232)));
#endif
    const core::TopPanelValues defaults;
    // Out of range (a hand-edited file): the control keeps its default.
    topPanel_->SetMeter(
        ini.ReadInteger(kTopPanelSection, "CounterNumEdit", defaults.CounterNumEdit, 0, core::TopPanelValues::kCounterNumMax),
        ini.ReadInteger(kTopPanelSection, "CounterIdentEdit", defaults.CounterIdentEdit, 0,
                        core::TopPanelValues::kCounterIdentMax));
    common::ui::LoadFolders(ini);
    // The result is ignored: without saved geometry the window keeps the size ResizeToFitScreen
    // gave it in BuildWindow.
    common::ui::RestoreWindowGeometry(this, ini);
    ShowConfiguredPort();
}

bool TFrmMain::SaveSettings() {
    common::IniFile ini(SettingsPath.toStdString());
    ini.Load();  // keep whatever else the file holds
    ini.WriteInteger(kSection, "NUM", Settings.ComPortNumber);
    ini.WriteInteger(kSection, "SPEED", Settings.ComPortSpeed);
    ini.WriteString(kSection, "DEVICE", Settings.ComPortDevice);
#ifndef OSTRILON_SERIAL_ONLY
    ini.WriteInteger(kSection, "TCPPORT", Settings.TcpServerPort);
    ini.WriteInteger(kTopPanelSection, "ConnectionTypeComboBox", topPanel_->SelectedConnection());
#endif
    const core::TopPanelValues meter = topPanel_->Values();
    ini.WriteInteger(kTopPanelSection, "CounterNumEdit", meter.CounterNumEdit);
    ini.WriteInteger(kTopPanelSection, "CounterIdentEdit", meter.CounterIdentEdit);
    common::ui::SaveFolders(ini);
    common::ui::SaveWindowGeometry(this, ini);
    // A failed save is reported and returns false; closeEvent and the destructor go on regardless.
    if (!ini.Save()) {
        common::ui::ErrorBox(this, QStringLiteral("Не удалось сохранить настройки: ") + Q(ini.ErrorText));
        return false;
    }
    return true;
}

void TFrmMain::SettingsActionExecute() {
    TFrmParameters dialog(this);
    dialog.LoadFrom(Settings);
    // Cancel leaves Settings untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    QString error;  // the dialog accepts only what can be stored
    dialog.StoreTo(Settings, error);
    ShowConfiguredPort();
}

void TFrmMain::ShowConfiguredPort() {
#ifdef OSTRILON_SERIAL_ONLY
    // The full build shows nothing here; its status bar follows the link's events instead.
    statusBar_->ShowSerialPort(ConfiguredDevice(Settings), Settings.ComPortSpeed, true);
#endif
}

void TFrmMain::AboutActionExecute() {
    TFrmAbout dialog(this);
    dialog.exec();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // The settings are kept when the window goes; a second close does not write again.
    if (!settingsSaved_) {
        // The flag is set before saving, so a save that fails is not tried again by the
        // destructor.
        settingsSaved_ = true;
        SaveSettings();
    }
#ifndef OSTRILON_SERIAL_ONLY
    // The server stops while the window is whole: its threads are joined here,
    // not in the destructor, and its disconnected event finds the controls.
    if (TcpLink) TcpLink->StopListening();
#endif
    // Closing is never refused.
    event->accept();
}

}  // namespace console
