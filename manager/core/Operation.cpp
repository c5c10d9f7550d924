/*
 * Implements OperationContext's result helpers. Fail and Succeed set StatusText and return the
 * operation's result, so callers can return them directly. ReadStructure wraps the meter's
 * GetStruct with a length check and copies the first size bytes.
 */
#include "Operation.h"

#include <cstring>

namespace manager::core {

std::string ResultText(const meter34::TMeter& meter) {
    std::uint8_t code = 0;
    std::string text;
    // The code is discarded; only the text is returned.
    meter.GetResultText(code, text);
    return text;
}

bool OperationContext::Fail(const std::string& prefix) {
    StatusText = prefix + ResultText(Meter());
    return false;
}

bool OperationContext::Succeed(std::string text) {
    StatusText = std::move(text);
    return true;
}

bool OperationContext::ReadStructure(std::uint8_t number, std::uint16_t index, int size, std::uint8_t* data,
                                     const std::string& prefix) {
    std::uint8_t reply[256];
    int length = 0;
    if (!Meter().GetStruct(number, index, length, reply)) return Fail(prefix);
    // A shorter reply fails without copying, so data keeps its previous bytes.
    if (length < size) {
        StatusText = prefix + "неверная длина ответа (" + std::to_string(length) + " байт вместо " +
                     std::to_string(size) + ")";
        return false;
    }
    std::memcpy(data, reply, static_cast<std::size_t>(size));
    return true;
}

}  // namespace manager::core
