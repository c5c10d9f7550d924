/*
 * Turns the page's addressing and exchange fields into settings of a meter connection, and picks
 * the meter number that outputs are named by. PrepareAddressing needs an open connection and a
 * readable number before it hands the number, version and extra parameters to the connection.
 * ApplyExchange copies the retry count, timeout and pause into the link.
 */
#include "Addressing.h"

#include "common/core/IniFile.h"

namespace manager::core {

bool PrepareAddressing(meter34::TMeterConnection& connection, const AddressingValues& values,
                       std::string& statusText) {
    if (!connection.IsOpen()) {
        statusText = "Подключение не установлено";
        return false;
    }
    long long number = 0;
    // A field of only spaces and tabs skips the parse and addresses as number 0, like "0".
    const bool blank = values.MeterNumEdit.find_first_not_of(" \t") == std::string::npos;
    if (!blank && !common::ParseDecimal(values.MeterNumEdit, number, 0, 0xFFFFFFFFLL)) {
        statusText = "Не указан номер счетчика";
        return false;
    }
    // The parse bounds keep number within 0..0xFFFFFFFF, so the 32-bit cast loses nothing.
    return connection.PrepareAddressing(static_cast<std::uint32_t>(number),
                                        static_cast<std::uint16_t>(values.MeterVersionEdit),
                                        values.AddrParametersEdit, statusText);
}

std::string OutputMeterNumber(const std::string& meterNumEdit, std::uint32_t answered) {
    long long number = 0;
    const bool isNumber = common::ParseDecimal(meterNumEdit, number, 0, 0xFFFFFFFFLL);
    const bool blank = meterNumEdit.find_first_not_of(" \t") == std::string::npos;
    // Traces: "0" with answered 12345 gives "12345"; "77" gives "77"; "abc" stays "abc"; a blank
    // field with answered 0 gives "".
    if (isNumber && number != 0) return std::to_string(number);
    if ((blank || isNumber) && answered != 0) return std::to_string(answered);
    return isNumber ? std::to_string(number) : blank ? std::string() : meterNumEdit;
}

std::uint32_t AnsweredMeterNumber(const meter34::TMeterConnection& connection) {
    return connection.IsOpen() && connection.Meter ? connection.Meter->MeterNumber : 0;
}

void ApplyExchange(meter34::TMeterConnection& connection, const ExchangeValues& values) {
    // Without a link nothing changes.
    if (!connection.Link) return;
    connection.Link->TryCount = static_cast<std::uint32_t>(values.MaxTryCountEdit);
    connection.Link->Timeout = values.MaxTimeoutEdit;
    connection.Link->RetryPause = static_cast<std::uint32_t>(values.RetryIntervalEdit);
}

}  // namespace manager::core
