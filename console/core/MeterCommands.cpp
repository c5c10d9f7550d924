/*
 * Implements the menu "Команда" as a constant table. Each row binds a menu action, its runner
 * title and its ostrilon-cli words to a function that performs one operation through ctx.Link, and
 * the rows that bring something back fill CommandResult. The clock and currency helpers can also
 * be called on their own. Reading the currency fetches the debit record into the link's area
 * buffer and cuts the identifier out of it. The editor's check takes the identifier's length from
 * kCurrencyLength and each character from a fixed range of codes.
 */
#include "MeterCommands.h"

#include "Debit.h"

namespace console::core {

bool ReadClock(OperationContext& ctx, common::DateTime& clock) {
    clock = ctx.Link.ReadDateTime();
    // An empty DateTime stands for a clock that did not come or did not parse, so the result is
    // false even though clock has been assigned.
    return !clock.isEmpty();
}

// The row "Записать дату и время" passes DateTime::now() as its operation runs, so the meter gets
// this machine's clock at that moment.
bool WriteClock(OperationContext& ctx, const common::DateTime& when) { return ctx.Link.WriteDateTime(when); }

bool ReadCurrency(OperationContext& ctx, std::string& currency) {
    // Cleared first, so a failed read leaves no earlier identifier for the caller to show or to
    // write back.
    currency.clear();
    // The debit record at index 0 holds the identifier; a failed read returns false with currency
    // empty.
    if (!ctx.Link.ReadArea(Area::Debit, 0)) return false;
    // The span covers only AreaDataLength bytes of the buffer, so a short reply fails the length
    // check in CurrencyOfDebitRecord instead of yielding bytes beyond it.
    const auto code = CurrencyOfDebitRecord(
        std::span(ctx.Link.AreaData.data(), static_cast<std::size_t>(ctx.Link.AreaDataLength)));
    if (!code) return false;
    currency = *code;
    return true;
}

// The row of "Смена валюты" only reads; this is its write step, run once the user has edited the
// identifier.
bool WriteCurrency(OperationContext& ctx, std::string_view code) { return ctx.Link.SetCurrency(code); }

bool CurrencyCharacterAccepted(char32_t c) { return c >= 65 && c <= 122; }

bool CurrencyAccepted(std::string_view code) {
    if (code.size() != kCurrencyLength) return false;
    // Each byte is checked on its own, so a multi-byte UTF-8 character fails, since its bytes lie
    // at 128 or above.
    for (char c : code)
        if (!CurrencyCharacterAccepted(static_cast<unsigned char>(c))) return false;
    return true;
}

namespace {

using Ctx = OperationContext;
using Res = CommandResult;
using R = CommandReply;

// Listed in the order they first appear among the rows, which name their submenu by this object
// name.
constexpr CommandSubmenu kSubmenus[] = {
    {"ContactorMenu", "Управление контактором"},
    {"RangeModeMenu", "Смена точности"},
    {"DopChannel1Menu", "Управление доп. каналом 1"},
    {"DopChannel2Menu", "Управление доп. каналом 2"},
};

// The four extra-channel commands share one runner title.
constexpr CommandRow kRows[] = {
    {nullptr, "ReadDateTimeAction", "Прочитать дату и время", "Чтение даты и времени счетчика", false, R::Clock,
     "datetime", "", "read the meter clock", [](Ctx& c, Res& r) { return ReadClock(c, r.Clock); }},
    {nullptr, "WriteDateTimeAction", "Записать дату и время", "Запись даты и времени счетчика", false, R::None,
     nullptr, "", nullptr, [](Ctx& c, Res&) { return WriteClock(c, common::DateTime::now()); }},
    {nullptr, "CardModeOnAction", "Перевести в карточный режим", "Установка режима предоплаты", true, R::None,
     "card-mode", "", "switch the meter to card mode", [](Ctx& c, Res&) { return c.Link.SetCardMode(); }},
    {"ContactorMenu", "ContactorOnAction", "Включить контактор", "Включение контактора", false, R::None, "contactor",
     "on", "switch the contactor on or off, or release it",
     [](Ctx& c, Res&) { return c.Link.ContactorCommand(ContactorKind::On); }},
    {"ContactorMenu", "ContactorOffAction", "Выключить контактор", "Выключение контактора", false, R::None,
     "contactor", "off", nullptr, [](Ctx& c, Res&) { return c.Link.ContactorCommand(ContactorKind::Off); }},
    {"ContactorMenu", "ContactorReleaseAction", "Освободить контактор", "Освобождение контактора", false, R::None,
     "contactor", "release", nullptr, [](Ctx& c, Res&) { return c.Link.ContactorCommand(ContactorKind::Release); }},
    {"RangeModeMenu", "RangeMode1Action", "Режим рублей", "Перевод в режим рублей", false, R::None, "range", "rubles",
     "keep money in rubles or in kopecks", [](Ctx& c, Res&) { return c.Link.SetRangeMode(RangeKind::Rubles); }},
    {"RangeModeMenu", "RangeMode100Action", "Режим копеек", "Перевод в режим копеек", false, R::None, "range",
     "kopecks", nullptr, [](Ctx& c, Res&) { return c.Link.SetRangeMode(RangeKind::Kopecks); }},
    {nullptr, "ChangeCurrencyAction", "Смена валюты", "Чтение идентификатора валюты", false, R::Currency, nullptr, "",
     nullptr, [](Ctx& c, Res& r) { return ReadCurrency(c, r.Currency); }},
    {"DopChannel1Menu", "DopChannel1OnAction", "Включить доп. канал 1", "Включение доп. канала", false, R::None,
     "channel", "1 on", "switch an extra output channel",
     [](Ctx& c, Res&) { return c.Link.ExtraChannelCommand(ExtraChannelKind::Channel1On); }},
    {"DopChannel1Menu", "DopChannel1OffAction", "Выключить доп. канал 1", "Включение доп. канала", false, R::None,
     "channel", "1 off", nullptr, [](Ctx& c, Res&) { return c.Link.ExtraChannelCommand(ExtraChannelKind::Channel1Off); }},
    {"DopChannel2Menu", "DopChannel2OnAction", "Включить доп. канал 2", "Включение доп. канала", false, R::None,
     "channel", "2 on", nullptr, [](Ctx& c, Res&) { return c.Link.ExtraChannelCommand(ExtraChannelKind::Channel2On); }},
    {"DopChannel2Menu", "DopChannel2OffAction", "Выключить доп. канал 2", "Включение доп. канала", false, R::None,
     "channel", "2 off", nullptr, [](Ctx& c, Res&) { return c.Link.ExtraChannelCommand(ExtraChannelKind::Channel2Off); }},
};

}  // namespace

// Both accessors return views of the static tables, valid for the whole run; the menu and the
// command line walk them in order.
std::span<const CommandSubmenu> CommandSubmenus() { return kSubmenus; }
std::span<const CommandRow> MeterCommandRows() { return kRows; }

}  // namespace console::core
