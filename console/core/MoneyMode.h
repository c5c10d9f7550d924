#pragma once
// The money unit of the labels that name amounts and prices. Prepayment
// amounts and tariff prices are kept by the meter in rubles or in kopecks
// (the money mode it reports at login, TCounterCommunication::RublesMode);
// the labels say which. Prices are per kilowatt-hour ("руб./кВт·ч").

#include <array>
#include <string>

namespace console::core {

struct MoneyCaptionTexts {
    std::string MaxSum;      // maximum single load sum
    std::string AlarmDebit;  // warning debit
    std::string OffDebit;    // disconnection debit
    std::array<std::string, 4> Tariffs;  // "Тариф 1 (...)" .. "Тариф 4 (...)", the rows of both tariff groups
};

MoneyCaptionTexts MoneyCaptions(bool rubles);

// The mode as the messages name it: "рубли" or "копейки".
const char* MoneyModeName(bool rubles);
// Why values read from a meter in one money mode should not go into a meter
// in the other (every price and amount would be 100 times off), naming both.
std::string MoneyModeMismatch(bool valuesRubles, bool meterRubles);

}  // namespace console::core
