#pragma once
// TFrmParameters: the settings dialog "Параметры" - the serial port, by its
// number or any device by its path, its speed from the list of speeds the
// port can take, and the port the TCP server listens on. OK takes only
// what can be used: anything else is named in a box and the dialog stays.

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/SerialPort.h"
#include "console/link/TCPIPCommunication.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

// Port settings kept in section "COMPORT" of the settings file.
struct PortSettings {
    static constexpr int kDefaultPortNumber = 1;
    static constexpr int kDefaultSpeed = 1200;

    int ComPortNumber = kDefaultPortNumber;  // "NUM": port n is the device common::SerialDevicePath(n)
    int ComPortSpeed = kDefaultSpeed;        // "SPEED", bit/s
    std::string ComPortDevice;               // "DEVICE": any device path; empty = by number
#ifndef OSTRILON_SERIAL_ONLY
    int TcpServerPort = TTCPIPCommunication::kDefaultPort;  // "TCPPORT", 1..65535
#endif
};

// Opens the port of the settings with open(number) or open(device path):
// the device when one is given, else the port number.
template <typename Open>
bool OpenConfiguredPort(const PortSettings& s, Open&& open) {
    if (!s.ComPortDevice.empty()) return open(s.ComPortDevice);
    // Numbers past 255 still follow the one rule for device names; 0 and
    // below are refused by the port with its own reason.
    if (s.ComPortNumber > 255) return open(common::SerialDevicePath(s.ComPortNumber));
    return open(static_cast<std::uint8_t>(s.ComPortNumber < 0 ? 0 : s.ComPortNumber));
}

// The device the settings open ("/dev/ttyS0", "/dev/ttyUSB0").
QString ConfiguredDevice(const PortSettings& s);

// What the port field holds: a port number 1..255 (also as "COM3") or a
// device path (beginning with "/"); none for anything else.
struct PortChoice {
    int number = 0;      // 0 when a device is given
    std::string device;  // empty when a number is given
};
std::optional<PortChoice> ParsePortText(const QString& text);

class TFrmParameters : public QDialog {
    Q_OBJECT
public:
    explicit TFrmParameters(QWidget* parent = nullptr);

    // Fills the fields from the settings.
    void LoadFrom(const PortSettings& s);
    // Stores the fields into s; false, with s untouched and the reason in
    // error, when a field holds what cannot be used.
    bool StoreTo(PortSettings& s, QString& error) const;

    // OK: only with fields that can be used (else a box says which).
    void accept() override;

    QGroupBox* ConnectionGroupBox;  // "Параметры подключения"
    QLineEdit* ComPortEdit;         // a port number or a device path
    QLabel* PortHintLabel;          // the device the port field means
    QComboBox* COMPortSpeedEdit;    // the speeds of the list; a typed one must be among them
#ifndef OSTRILON_SERIAL_ONLY
    QGroupBox* ModemGroupBox;
    QLineEdit* PhoneNumberEdit;  // dialing is not part of this program: shown disabled
    QGroupBox* ServerGroupBox;
    QLineEdit* TCPServerPortEdit;
#endif
    QPushButton* OKButton;
    QPushButton* CancelButton;

private:
    void ShowPortHint();
};

}  // namespace console
