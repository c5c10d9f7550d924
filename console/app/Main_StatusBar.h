#pragma once
// TMainStatusBar: the status bar of the main window, always the real state:
// the link (the serial port and its speed, the TCP server waiting or the
// meter side connected to it, or no link), the meter logged in last (or why
// the login failed), and the meter's money mode. Each text stays on one
// line (elided, the whole text as tooltip).

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "console/core/Session.h"

class QStatusBar;

namespace common::ui {
class StatusLabel;
}

namespace console {

class TMainStatusBar : public QObject {
    Q_OBJECT
public:
    // Adds its three panels to bar.
    explicit TMainStatusBar(QStatusBar* bar);

    // --- the link ---
    void ShowNoLink();
    // A serial port open (or, perOperation, opened for each operation).
    void ShowSerialPort(const QString& device, int speed, bool perOperation = false);
    void ShowServerWaiting(int port);
    void ShowServerClient(const QString& address);
    // The meter side at address has gone; the server waits on port.
    void ShowClientGone(const QString& address, int port);

    // --- the meter ---
    // The outcome of a login to meter number with identifier; version as
    // the meter reported it.
    void ShowLogin(core::SessionOutcome outcome, std::uint32_t number, std::uint32_t identifier, int version);

    // --- the money mode: true rubles, false kopecks, none unknown ---
    void ShowMoneyMode(std::optional<bool> rubles);

    QString LinkText() const;
    QString MeterText() const;
    QString MoneyText() const;

    common::ui::StatusLabel* LinkStatusLabel;
    common::ui::StatusLabel* MeterStatusLabel;
    common::ui::StatusLabel* MoneyStatusLabel;
};

}  // namespace console
