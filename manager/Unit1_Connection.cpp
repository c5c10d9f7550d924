// Connecting and disconnecting, the settings file and the connection line
// of the status bar.
#include <QAction>

#include "OpenCommunication.h"
#include "Unit1.h"
#include "Unit1_Addressing.h"
#include "Unit1_Commands.h"
#include "Unit1_Config.h"
#include "Unit1_Parameters.h"
#include "Unit1_Protocol.h"
#include "Unit1_Readings.h"
#include "Unit1_Report.h"
#include "Unit1_Views.h"
#include "common/core/IniFile.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/StatusLabel.h"
#include "common/ui/UiServices.h"
#include "common/ui/WindowGeometry.h"

namespace manager {

namespace {
// The ini file and the core settings hold std::string, so these two helpers convert QString to
// std::string and back; toStdString produces UTF-8.
std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The exchange parameters of the first page, kept between runs under the
// names of their fields.
constexpr char kExchangeSection[] = "Exchange";
}  // namespace

// A failed load shows an error box but does not stop the read. Each key then falls back to the
// default given in its read call: type 0, COM port 1, baud "1200", and empty phone and device
// path.
void TFrmMain::LoadSettings() {
    common::IniFile ini(U8(SettingsPath));
    if (!ini.Load()) common::ui::ErrorBox(this, Q(ini.ErrorText));
    auto& c = Settings.Connection;
    // ReadInteger returns a wider integer, so the result is narrowed to the int fields of the
    // connection settings.
    c.ConnectionType = static_cast<int>(ini.ReadInteger("Connection", "Type", 0));
    c.PortSetting = static_cast<int>(ini.ReadInteger("Connection", "COMPort", 1));
    c.BaudRateText = ini.ReadString("Connection", "BaudRate", "1200");
    c.PhoneOrHost = ini.ReadString("Connection", "PhoneNumber", "");
    c.DevicePath = ini.ReadString("Connection", "COMDevice", "");
    // Controller use is not read from the file, and SaveSettings writes no key for it, so every
    // load resets these two fields.
    c.UseController = false;
    c.ControllerPassword = "580274613";
    // The protocol header is kept only in the controls of the protocol page. SaveSettings takes it
    // back from there with Header().
    core::ReadProtocolHeader(ini, Settings.Protocol);
    protocolPage_->ShowHeader(Settings.Protocol);
    using E = core::ExchangeValues;
    // Each exchange value starts from the ExchangeValues default. Its read is given that default
    // and the range from kMin to kMax that the field allows.
    E e;
    e.MaxTryCountEdit = static_cast<int>(
        ini.ReadInteger(kExchangeSection, "MaxTryCountEdit", e.MaxTryCountEdit, E::kMaxTryCountMin, E::kMaxTryCountMax));
    e.MaxTimeoutEdit = static_cast<int>(
        ini.ReadInteger(kExchangeSection, "MaxTimeoutEdit", e.MaxTimeoutEdit, E::kMaxTimeoutMin, E::kMaxTimeoutMax));
    e.RetryIntervalEdit = static_cast<int>(ini.ReadInteger(kExchangeSection, "RetryIntervalEdit", e.RetryIntervalEdit,
                                                           E::kRetryIntervalMin, E::kRetryIntervalMax));
    // From here on, the exchange values live only in the controls of the addressing page.
    // OpenConnection and SaveSettings both read them back from there.
    addressingPage_->ShowExchange(e);
    common::ui::LoadFolders(ini);
    common::ui::RestoreWindowGeometry(this, ini);
}

// Returns false only when writing the file fails, after showing the reason. The file is loaded
// first so that sections and keys this function does not write are saved back with it.
bool TFrmMain::SaveSettings() {
    common::IniFile ini(U8(SettingsPath));
    ini.Load();  // keep whatever else the file holds
    const auto& c = Settings.Connection;
    ini.WriteInteger("Connection", "Type", c.ConnectionType);
    ini.WriteInteger("Connection", "COMPort", c.PortSetting);
    ini.WriteString("Connection", "BaudRate", c.BaudRateText);
    ini.WriteString("Connection", "PhoneNumber", c.PhoneOrHost);
    ini.WriteString("Connection", "COMDevice", c.DevicePath);
    // The header is taken from the page before it is written, so edits made on the protocol tab
    // are what gets saved and what Settings holds afterwards.
    Settings.Protocol = protocolPage_->Header();
    core::WriteProtocolHeader(ini, Settings.Protocol);
    const core::ExchangeValues e = addressingPage_->Exchange();
    ini.WriteInteger(kExchangeSection, "MaxTryCountEdit", e.MaxTryCountEdit);
    ini.WriteInteger(kExchangeSection, "MaxTimeoutEdit", e.MaxTimeoutEdit);
    ini.WriteInteger(kExchangeSection, "RetryIntervalEdit", e.RetryIntervalEdit);
    common::ui::SaveFolders(ini);
    common::ui::SaveWindowGeometry(this, ini);
    if (!ini.Save()) {
        common::ui::ErrorBox(this, QStringLiteral("Не удалось сохранить настройки: ") + Q(ini.ErrorText));
        return false;
    }
    return true;
}

// Does nothing while connected. The dialog works on its own copy, and Settings.Connection changes
// only on OK; the new settings stay even if the connection then fails.
void TFrmMain::OpenCOMButtonClick() {
    if (IsConnected()) return;
    TFrmOpenCommunication dialog(this);
    dialog.LoadFrom(Settings.Connection);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.StoreTo(Settings.Connection);
    // The addressing page is switched to the chosen connection type before connecting, so its
    // controls match the type that OpenConnection will use.
    addressingPage_->ShowAddressingFor(Settings.Connection.ConnectionType);
    RunConnectOperation(QStringLiteral("Устанавливаем подключение..."), [this] { return OpenConnection(); });
}

void TFrmMain::CloseCOMButtonClick() {
    if (!IsConnected()) return;
    RunConnectOperation(QStringLiteral("Закрываем подключение..."), [this] { return CloseConnection(); });
}

// Works on a copy of the saved settings and overlays the retry count, timeout and retry pause as
// the addressing page shows them now. Edits there therefore take effect on the next open without
// being saved.
bool TFrmMain::OpenConnection() {
    meter34::ConnectionSettings s = Settings.Connection;
    const core::ExchangeValues e = addressingPage_->Exchange();
    s.TryCount = e.MaxTryCountEdit;
    s.Timeout = e.MaxTimeoutEdit;
    s.RetryPause = e.RetryIntervalEdit;
    Connection.OnControllerFailed = [this] { common::ui::ErrorBox(this, QStringLiteral("Не удалось открыть прозрачный режим!")); };
    const bool ok = Connection.Open(s);
    // The state is shown from Open's result either way, so after a failed open the open item is
    // enabled again and the pages stay disabled.
    ShowConnectionState(ok);
    return ok;
}

// Closing always reports success; the window and all pages are then shown as disconnected.
bool TFrmMain::CloseConnection() {
    Connection.Close();
    ShowConnectionState(false);
    return true;
}

// Passes the state to every page and command group. Open and close are always enabled opposite to
// each other.
void TFrmMain::ShowConnectionState(bool connected) {
    const auto& c = Settings.Connection;
    OpenCommunication1->setEnabled(!connected);
    CloseCommunication1->setEnabled(connected);
    addressingPage_->SetConnected(connected, c.ConnectionType);
    adminCommands_->SetConnected(connected);
    configurationCommands_->SetConnected(connected);
    parametersPage_->SetConnected(connected);
    statisticsPage_->SetConnected(connected);
    readingsGroup_->SetConnected(connected);
    meterReport_->SetConnected(connected);
    protocolPage_->SetConnected(connected);
    QString text = QStringLiteral("Подключение не установлено");
    if (connected) {
        // The TCP types show host:port, with PortSetting used as the TCP port. Other types from 1
        // up that have a phone number also show it. Otherwise only the port and baud are shown;
        // for example, port 3 at "9600" gives "Подключены COM3 (9600 bps)".
        if (meter34::IsTcpType(c.ConnectionType))
            text = QStringLiteral("Подключены TCP/IP: %1:%2").arg(Q(c.PhoneOrHost)).arg(c.PortSetting);
        else if (c.ConnectionType >= 1 && !c.PhoneOrHost.empty())
            text = QStringLiteral("Подключены COM%1 (%2 bps), тел. %3").arg(c.PortSetting).arg(Q(c.BaudRateText), Q(c.PhoneOrHost));
        else
            text = QStringLiteral("Подключены COM%1 (%2 bps)").arg(c.PortSetting).arg(Q(c.BaudRateText));
        // For non-TCP connections the device path, when set, is appended after a dash.
        if (!meter34::IsTcpType(c.ConnectionType) && !c.DevicePath.empty()) text += QStringLiteral(" — ") + Q(c.DevicePath);
    }
    statusPanel_[0]->SetFullText(text);
}

}  // namespace manager
