// "Подключиться" and "Отключиться": the serial link or the TCP server, and
// the links' connected and disconnected events. What the window shows (the
// buttons, the actions that need a meter, the status bar) follows the real
// state of the link at once.
#include "Main.h"
#include "Main_StatusBar.h"
#include "common/core/SerialPort.h"
#include "common/ui/UiServices.h"

namespace console {

common::SessionHeader TFrmMain::SessionHeader() const {
    common::SessionHeader h;
#ifdef OSTRILON_SERIAL_ONLY
    h.program = "Ostrilon_serial";
    const bool tcp = false;
#else
    h.program = "Ostrilon";
    const bool tcp = topPanel_->SelectedConnection() == kTcpServer;
#endif
    h.protocol = common::kProtocol5x;
    if (tcp) {
#ifndef OSTRILON_SERIAL_ONLY
        h.linkType = "TCP-сервер";
        h.linkAddress = "0.0.0.0:" + std::to_string(Settings.TcpServerPort);
#endif
    } else {
        h.linkType = "COM порт";
        h.linkSpeed = Settings.ComPortSpeed;
        h.linkAddress =
            Settings.ComPortDevice.empty() ? common::SerialDevicePath(Settings.ComPortNumber) : Settings.ComPortDevice;
    }
    h.meterNumber = topPanel_->Values().CounterNumEdit;
    if (CurrentLink != nullptr && CurrentLink->CounterVersion != 0) h.meterVersion = CurrentLink->CounterVersion;
    return h;
}

#ifndef OSTRILON_SERIAL_ONLY

void TFrmMain::ConnectButtonClick() {
    topPanel_->ShowLinkOpen(true);
    auto connected = [this](TCounterCommunication& sender, bool& flag) { IsConnectedToCommunication(sender, flag); };
    auto disconnected = [this](TCounterCommunication& sender) { IsDisConnectedToCommunication(sender); };

    switch (topPanel_->SelectedConnection()) {
        case kRS232: {
            SerialLink = std::make_unique<TRS232Communication>();
            TRS232Communication* link = SerialLink.get();
            link->OnConnected = connected;
            link->OnDisconnected = disconnected;
            const bool ok = OpenConfiguredPort(Settings, [link, this](const auto& target) {
                return link->Connect(target, Settings.ComPortSpeed);
            });
            if (ok) {
                CurrentLink = link;
            } else {
                // Its box has been shown: the window is back where it was
                // before "Подключиться", ready for another try.
                SerialLink.reset();
                topPanel_->ShowLinkOpen(false);
            }
            break;
        }
        case kTcpServer: {
            // The client thread's events are posted to the window's thread,
            // which also runs them while an exchange waits (event hook).
            // Posted, not waited for: the client thread never needs the
            // window's event loop to leave, and a call still queued when the
            // window goes is dropped with it.
            TcpLink = std::make_unique<TTCPIPCommunication>([this](std::function<void()> f) {
                QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
            });
            TcpLink->OnConnected = connected;
            TcpLink->OnDisconnected = disconnected;
            TcpLink->OnClientDisconnected = [this](TCounterCommunication& sender) { IsClientDisconnected(sender); };
            const auto port = static_cast<std::uint16_t>(Settings.TcpServerPort);
            if (TcpLink->StartListening(port)) {
                // Operations become possible once the meter side connects.
                CurrentLink = TcpLink.get();
                statusBar_->ShowServerWaiting(TcpLink->ListeningPort());
            } else {
                const QString reason = QString::fromStdString(TcpLink->LastError());
                TcpLink.reset();
                topPanel_->ShowLinkOpen(false);
                common::ui::ErrorBox(this, QStringLiteral("Не удалось запустить TCP-сервер на порту %1:\n%2")
                                               .arg(Settings.TcpServerPort)
                                               .arg(reason));
            }
            break;
        }
        default:
            // Dialing is not part of this program: no link.
            topPanel_->ShowLinkOpen(false);
            break;
    }
}

void TFrmMain::DisconnectButtonClick() {
    // Either call ends in IsDisConnectedToCommunication, which frees the link.
    if (SerialLink) {
        SerialLink->Disconnect();
    } else if (TcpLink) {
        TcpLink->StopListening();
    } else {
        topPanel_->ShowLinkOpen(false);
        statusBar_->ShowNoLink();
    }
}

void TFrmMain::IsConnectedToCommunication(TCounterCommunication& sender, bool& connected) {
    if (connected) {
        SetMeterActionsEnabled(true);
        if (auto* serial = dynamic_cast<TRS232Communication*>(&sender))
            statusBar_->ShowSerialPort(QString::fromStdString(serial->SerialPort.DevicePath()), Settings.ComPortSpeed);
        else if (auto* server = dynamic_cast<TTCPIPCommunication*>(&sender))
            statusBar_->ShowServerClient(QString::fromStdString(server->ClientAddress()));
        return;
    }
    SetMeterActionsEnabled(false);
    statusBar_->ShowNoLink();
    // The port's own words: which device, and why (in Russian).
    QString text = QStringLiteral("Не удалось открыть Ком-порт");
    if (auto* serial = dynamic_cast<TRS232Communication*>(&sender)) text = LinkText(serial->SerialPort.OpenFailureMessage());
    common::ui::ErrorBox(this, text);
}

void TFrmMain::IsClientDisconnected(TCounterCommunication& sender) {
    auto* server = dynamic_cast<TTCPIPCommunication*>(&sender);
    if (!server || server != TcpLink.get() || !server->IsListening()) return;
    SetMeterActionsEnabled(false);
    statusBar_->ShowClientGone(QString::fromStdString(server->ClientAddress()), server->ListeningPort());
}

void TFrmMain::IsDisConnectedToCommunication(TCounterCommunication& sender) {
    SetMeterActionsEnabled(false);
    if (CurrentLink == &sender) CurrentLink = nullptr;
    // The link fired this as its last act: freeing it here is safe, unless
    // an operation still waits on it further down (the window was closed
    // during an exchange); then it goes once the operation has ended.
    auto release = [this](auto& link) {
        if (operationsRunning_ > 0) retiredLinks_.push_back(std::move(link));
        link.reset();
    };
    if (SerialLink.get() == &sender) release(SerialLink);
    if (TcpLink.get() == &sender) release(TcpLink);
    topPanel_->ShowLinkOpen(false);
    statusBar_->ShowNoLink();
}

#endif

QString TFrmMain::MissingLink() const {
#ifndef OSTRILON_SERIAL_ONLY
    if (!CurrentLink) return QStringLiteral("Нет подключения к счетчику: выберите тип связи и нажмите «Подключиться»");
    if (TcpLink && CurrentLink == TcpLink.get() && !TcpLink->HasClient())
        return QStringLiteral("Счетчик не подключен: сервер ожидает подключения на порту %1")
            .arg(TcpLink->ListeningPort());
#endif
    return {};
}

}  // namespace console
