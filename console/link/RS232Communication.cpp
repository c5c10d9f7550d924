/*
 * Opens, closes and exchanges frames over a serial port, firing OnConnected after each Connect and
 * OnDisconnected after each Disconnect. Exchanges go through the shared two-attempt
 * serial_exchange::Exchange, which records failures in LastExchangeFault.
 */
#include "RS232Communication.h"

#include "SerialExchange.h"

namespace console {

// The handler gets a local; the return stays the port's own result.
bool TRS232Communication::FireConnected(bool result) {
    bool connected = result;
    if (OnConnected) OnConnected(*this, connected);
    return result;
}

bool TRS232Communication::Connect(std::uint8_t portNumber, int baudRate) {
    return FireConnected(SerialPort.OpenPort(portNumber, baudRate));
}

bool TRS232Communication::Connect(const std::string& devicePath, int baudRate) {
    return FireConnected(SerialPort.OpenPort(devicePath, baudRate));
}

bool TRS232Communication::Disconnect() {
    SerialPort.ClosePort();
    // The handler may free this link: nothing of it is touched afterwards.
    if (auto handler = OnDisconnected) handler(*this);
    return true;
}

bool TRS232Communication::HangUpAndDisconnect() {
    // Hangs up before Disconnect closes the port.
    SerialPort.HangUp();
    return Disconnect();
}

bool TRS232Communication::ExchangeFrame(std::uint8_t code, int length, std::uint8_t* buffer, bool replyWanted) {
    return serial_exchange::Exchange(SerialPort, LastExchangeFault, code, length, buffer, replyWanted);
}

}  // namespace console
