/*
 * Builds the money-unit texts: MoneyCaptions puts "руб." or "коп." into each amount and price
 * caption, and MoneyModeMismatch names both modes and the direction of the 100-fold error.
 */
#include "MoneyMode.h"

namespace console::core {

MoneyCaptionTexts MoneyCaptions(bool rubles) {
    const std::string unit = rubles ? "руб." : "коп.";
    MoneyCaptionTexts t;
    t.MaxSum = "Макс. сумма разовой загрузки (" + unit + ")";
    t.AlarmDebit = "Дебет предупреждения (" + unit + ")";
    t.OffDebit = "Дебет отключения (" + unit + ")";
    for (std::size_t i = 0; i < t.Tariffs.size(); ++i)
        t.Tariffs[i] = "Тариф " + std::to_string(i + 1) + " (" + unit + "/кВт·ч)";
    return t;
}

const char* MoneyModeName(bool rubles) { return rubles ? "рубли" : "копейки"; }

std::string MoneyModeMismatch(bool valuesRubles, bool meterRubles) {
    // For example, 5 rubles read in rubles mode go out as 5 and become 5 kopecks in a kopecks
    // meter, which is 100 times less; the reverse is 100 times more.
    return std::string("параметры прочитаны из счетчика в режиме «") + MoneyModeName(valuesRubles) +
           "», а счетчик для записи в режиме «" + MoneyModeName(meterRubles) +
           "»: цены, лимиты и суммы окажутся в 100 раз " + (valuesRubles ? "меньше" : "больше");
}

}  // namespace console::core
