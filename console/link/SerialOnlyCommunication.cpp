/*
 * Keeps a serial port open for the object's whole life: either constructor opens it and the
 * destructor closes it. Each exchange runs through the shared two-attempt
 * serial_exchange::Exchange.
 */
#include "SerialOnlyCommunication.h"

#include "SerialExchange.h"

namespace console {

TSerialOnlyCommunication::TSerialOnlyCommunication(std::uint8_t portNumber, int baudRate) {
    SerialPort.OpenPort(portNumber, baudRate);
}

TSerialOnlyCommunication::TSerialOnlyCommunication(const std::string& devicePath, int baudRate) {
    SerialPort.OpenPort(devicePath, baudRate);
}

TSerialOnlyCommunication::~TSerialOnlyCommunication() { SerialPort.ClosePort(); }

bool TSerialOnlyCommunication::ExchangeFrame(std::uint8_t code, int length, std::uint8_t* buffer, bool replyWanted) {
    return serial_exchange::Exchange(SerialPort, LastExchangeFault, code, length, buffer, replyWanted);
}

}  // namespace console
