#pragma once
// The debit record (area 14, index 0, 16 bytes): current debit, remainder,
// the sum loaded from a card, the currency identifier and a flag, sealed.
// The menu "Команда" needs the currency identifier; the statistics decode the
// whole record on top of it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace console::core {

constexpr std::size_t kDebitCurrencyOffset = 10;  // three characters
constexpr std::size_t kDebitCurrencyLength = 3;

// The three characters of the currency identifier, as the meter keeps them
// (bytes, not checked for letters); none when the record is too short to
// hold them - then it is no debit record.
std::optional<std::string> CurrencyOfDebitRecord(std::span<const std::uint8_t> record);

}  // namespace console::core
