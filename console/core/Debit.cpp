/*
 * Cuts the currency identifier out of a debit record's bytes, and returns none when the record is
 * too short to hold it.
 */
#include "Debit.h"

namespace console::core {

std::optional<std::string> CurrencyOfDebitRecord(std::span<const std::uint8_t> record) {
    if (record.size() < kDebitCurrencyOffset + kDebitCurrencyLength) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(record.data()) + kDebitCurrencyOffset, kDebitCurrencyLength);
}

}  // namespace console::core
