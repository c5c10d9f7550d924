/*
 * Turns the data bytes of meter replies into statistics records and runs the views that read those
 * records one by one over the link, printing each as a line through the hooks. Each view makes a
 * ViewRun that holds the context, the progress count and whether the last read succeeded. A view
 * appends an empty line and its heading, then, before each read, asks whether it was cancelled,
 * reads, decodes and appends a line. kViews binds each view to its button, caption, title and
 * command-line name, and StatisticsViews and FindStatisticsView give access to it.
 */
#include "Statistics.h"

#include <algorithm>

#include "common/core/TextCodec.h"
#include "console/core/Debit.h"
#include "console/link/CounterCommunication.h"
#include "console/link/Structures.h"

namespace console::core {

namespace {

using Data = std::span<const std::uint8_t>;

// The data of a record: its size less the seal.
bool Holds(Data d, int size) { return d.size() >= static_cast<std::size_t>(size - 2); }

// The big-endian value is cast to its signed type as two's complement, so bytes FF FE become -2.
std::int16_t Int16At(const std::uint8_t* p) { return static_cast<std::int16_t>(GetUInt16BE(p)); }
std::int32_t Int32At(const std::uint8_t* p) { return static_cast<std::int32_t>(GetUInt32BE(p)); }
// Month and year are taken as stored, with no range check; MonthYearText handles a month outside
// 1..12.
MonthYear MonthYearAt(const std::uint8_t* p) { return {p[0], p[1]}; }

// "%d" of the meter's 32-bit values: as signed 32-bit decimals.
std::string D(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }
// The uint32 overload goes through int32, so 0xFFFFFFFF prints as "-1" and matches the meter's
// signed decimals.
std::string D(std::int32_t v) { return std::to_string(v); }
std::string D(std::int16_t v) { return std::to_string(v); }
std::string D(std::uint16_t v) { return std::to_string(v); }
// uint8_t is promoted to int by std::to_string, so a byte prints as a number (200 as "200"), not
// as a character.
std::string D(std::uint8_t v) { return std::to_string(v); }

// The headings are printed as heading lines and also follow "Ошибка чтения: " in the error lines,
// so changing one changes both.
constexpr char kEnergyHeading[] = "ПОТРЕБЛЕННАЯ ЭНЕРГИЯ ПО ТАРИФАМ";
constexpr char kMoneyHeading[] = "ПОТРАЧЕННЫХ ДЕНЕГ ПО ТАРИФАМ";
constexpr char kPointersHeading[] = "УКАЗАТЕЛИ";
constexpr char kProfileHeading[] = "ГРАФИК НАГРУЗКИ";
constexpr char kDebitHeading[] = "ДЕБЕТ";
constexpr char kCardsHeading[] = "ДАННЫЕ О КАРТАХ ЗАГРУЗКИ";
constexpr char kLoadsHeading[] = "ДАННЫЕ О ЗАГРУЗКАХ С КАРТ";
constexpr char kEventsHeading[] = "СОБЫТИЯ";
constexpr char kPeriodEnergyHeading[] = "ЭНЕРГИЯ НА РАСЧЕТНЫЙ ПЕРИОД";
constexpr char kPeriodMoneyHeading[] = "ОСТАТОК ДЕНЕГ НА РАСЧЕТНЫЙ ПЕРИОД";
constexpr char kCountersHeading[] = "СЧЕТЧИКИ ДАННЫХ";
constexpr char kMaximaHeading[] = "Максимальная мощность за период интеграции";

// Tariff and limit areas have 4 x 3 = 12 records; the period energy area has 13 slices of 12,
// which makes 156 reads.
constexpr int kTariffs = 4, kLimits = 3, kSlices = 13, kEvents = 5, kCards = 8, kLoads = 8, kMaxima = 13;

// Indexed by the event record's index, so the order must follow area 16's records.
constexpr const char* kEventNames[kEvents] = {
    "Дата доступа", "Последнее открытие корпуса", "Принудительное включение контактора",
    "Принудительное отключение контактора", "Освобождение контактора"};

// One run of a view: its lines, its reads and the result of the last read.
// Each read is a step of the progress, of total reads (0: not counted).
class ViewRun {
public:
    // A total of 0 means Read reports no progress.
    ViewRun(OperationContext& ctx, int total) : ctx_(ctx), total_(total) {}

    void Line(const std::string& text) { ctx_.Hooks.AddLine(text); }
    // An empty line and the heading.
    void Heading(const char* heading) {
        // An empty std::string is passed, which appends a blank line before the heading.
        Line({});
        Line(heading);
    }
    // The hooks are polled on each call; the views call it before a read, not during one.
    bool Cancelled() { return ctx_.Hooks.CancelRequested(); }
    // Reads record index of area and decodes its data; none when no reply
    // came or it is too short for the record.
    template <class Decode>
    auto Read(std::uint8_t area, int index, Decode decode) -> decltype(decode(Data{})) {
        // The optional starts empty and stays empty when ReadArea fails, so decode is only called
        // on a reply that arrived.
        decltype(decode(Data{})) record;
        if (ctx_.Link.ReadArea(area, static_cast<std::uint16_t>(index)))
            record = decode(Data(ctx_.Link.AreaData.data(), static_cast<std::size_t>(ctx_.Link.AreaDataLength)));
        // Kept for cancel: several views return it, so a cancel before any read gives false.
        last_ = record.has_value();
        // Every read counts, failed or not; in ReadEnergyByTariff (total 24) the fifth read
        // reports 5 of 24.
        if (total_ > 0) ctx_.Hooks.SetProgress(++done_, total_);
        return record;
    }
    // The count starts again at 0 of total.
    void Count(int total) {
        // The load profile calls this after the uncounted pointers read, so its progress runs from
        // 0 to LASTuk.
        total_ = total;
        done_ = 0;
    }
    bool LastRead() const { return last_; }
    // The 32-bit meter stamp is turned into a DateTime first, then formatted with the context's
    // settings.
    std::string When(std::uint32_t stamp) const { return ctx_.Formats.DateAndTime(Stamp32ToDateTime(stamp)); }
    std::string Date(const MonthYear& d) const { return MonthYearText(d, ctx_.Formats); }

private:
    OperationContext& ctx_;
    int total_;
    int done_ = 0;
    bool last_ = false;
};

// The tariff is 0-based in the loops and printed 1-based, while the limit is printed as is: t=1,
// l=2 gives "тариф-2; лимит-2".
std::string TariffLimit(int t, int l) { return "тариф-" + D(t + 1) + "; лимит-" + D(l); }

}  // namespace

// --- records -------------------------------------------------------------

std::optional<EnergyByTariffRecord> DecodeEnergyByTariff(Data d) {
    // Each decoder checks the length first and then reads fixed big-endian offsets; 14 bytes with
    // the seal leave 12 bytes of data, three 32-bit values.
    if (!Holds(d, StatisticsSize::EnergyByTariff)) return std::nullopt;
    return EnergyByTariffRecord{GetUInt32BE(&d[0]), GetUInt32BE(&d[4]), GetUInt32BE(&d[8])};
}

std::optional<DataCountersRecord> DecodeDataCounters(Data d) {
    if (!Holds(d, StatisticsSize::DataCounters)) return std::nullopt;
    return DataCountersRecord{GetUInt32BE(&d[0]), GetUInt32BE(&d[4])};
}

std::optional<PointersRecord> DecodePointers(Data d) {
    if (!Holds(d, StatisticsSize::Pointers)) return std::nullopt;
    // Two 16-bit pointers at 0 and 2, then two single bytes at 4 and 5.
    return PointersRecord{GetUInt16BE(&d[0]), GetUInt16BE(&d[2]), d[4], d[5]};
}

std::optional<ProfilePointRecord> DecodeProfilePoint(Data d, int version) {
    // Version 54 holds 4 data bytes with a 16-bit power, the other versions 5 with a 24-bit power;
    // bytes 00 01 F4 at offset 2 give 500 W.
    const bool narrow = version == 54;
    if (!Holds(d, narrow ? StatisticsSize::ProfilePoint54 : StatisticsSize::ProfilePoint)) return std::nullopt;
    return ProfilePointRecord{GetUInt16BE(&d[0]), narrow ? GetUInt16BE(&d[2]) : GetUInt24BE(&d[2])};
}

std::optional<DebitRecord> DecodeDebit(Data d) {
    if (!Holds(d, StatisticsSize::Debit)) return std::nullopt;
    // Signed debit at 0, signed 16-bit remainder at 4, card sum at 6 and flag at 13; the currency
    // is left empty and filled below.
    DebitRecord r{Int32At(&d[0]), Int16At(&d[4]), GetUInt32BE(&d[6]), {}, d[13]};
    // The meter's characters are of its code page; a zero byte ends them.
    std::string code = CurrencyOfDebitRecord(d).value_or(std::string());
    // find returns npos when there is no zero byte, and min then keeps the whole code; "AB\0" is
    // cut to "AB".
    code.resize(std::min(code.find('\0'), code.size()));
    // Converted from code page 1251 so that the printed line stays UTF-8.
    r.Currency = common::Cp1251ToUtf8(code);
    return r;
}

std::optional<EventRecord> DecodeEvent(Data d) {
    if (!Holds(d, StatisticsSize::Event)) return std::nullopt;
    return EventRecord{GetUInt32BE(&d[0]), GetUInt32BE(&d[4])};
}

std::optional<LoadCardRecord> DecodeLoadCard(Data d) {
    if (!Holds(d, StatisticsSize::LoadCard)) return std::nullopt;
    // Four 32-bit fields at 0..15, then version and issuer as the bytes at 16 and 17: 18 data
    // bytes.
    return LoadCardRecord{GetUInt32BE(&d[0]), GetUInt32BE(&d[4]), GetUInt32BE(&d[8]), GetUInt32BE(&d[12]), d[16], d[17]};
}

std::optional<CardLoadRecord> DecodeCardLoad(Data d) {
    if (!Holds(d, StatisticsSize::CardLoad)) return std::nullopt;
    return CardLoadRecord{GetUInt32BE(&d[0]), GetUInt32BE(&d[4]), GetUInt32BE(&d[8]), GetUInt32BE(&d[12])};
}

std::optional<EnergyPerPeriodRecord> DecodeEnergyPerPeriod(Data d) {
    if (!Holds(d, StatisticsSize::EnergyPerPeriod)) return std::nullopt;
    // Energy is unsigned, debit and remainder signed, and the month and year are at 10 and 11.
    return EnergyPerPeriodRecord{GetUInt32BE(&d[0]), Int32At(&d[4]), Int16At(&d[8]), MonthYearAt(&d[10])};
}

std::optional<MoneyPerPeriodRecord> DecodeMoneyPerPeriod(Data d) {
    if (!Holds(d, StatisticsSize::MoneyPerPeriod)) return std::nullopt;
    // Debit, remainder and profile point fill bytes 0..7, and the month and year are at 8 and 9.
    return MoneyPerPeriodRecord{Int32At(&d[0]), Int16At(&d[4]), GetUInt16BE(&d[6]), MonthYearAt(&d[8])};
}

std::optional<MoneySpentRecord> DecodeMoneySpent(Data d) {
    if (!Holds(d, StatisticsSize::MoneySpent)) return std::nullopt;
    // All four fields are signed; the two 16-bit remainders follow each 32-bit amount.
    return MoneySpentRecord{Int32At(&d[0]), Int16At(&d[4]), Int32At(&d[6]), Int16At(&d[10])};
}

std::optional<PowerMaxRecord> DecodePowerMax(Data d) {
    if (!Holds(d, StatisticsSize::PowerMaxPerPeriod)) return std::nullopt;
    return PowerMaxRecord{GetUInt32BE(&d[0]), MonthYearAt(&d[4])};
}

// --- texts ------------------------------------------------------------------

std::string MonthYearText(const MonthYear& date, const common::FormatSettings& formats) {
    // Year 25 gives "2025"; the byte cannot go past 255, so the year stays within 2000..2255.
    const std::string year = std::to_string(2000 + date.Year);
    // Month 3 picks LongMonthNames[2].
    if (date.Month >= 1 && date.Month <= 12) return formats.LongMonthNames[date.Month - 1u] + " " + year;
    // A month of 0 or 13 is printed as its number, for example "13 2024".
    return std::to_string(date.Month) + " " + year;
}

namespace {

common::DateTime PointTime(std::uint16_t stamp, const common::DateTime& today) {
    // An empty today lets ProfileStampToDateTime decide the year from the computer's date at each
    // call; otherwise the given date decides it.
    return today.isEmpty() ? ProfileStampToDateTime(stamp) : ProfileStampToDateTime(stamp, today);
}

std::string PointLine(const common::DateTime& when, std::uint32_t power, const common::FormatSettings& formats) {
    // The power is printed unsigned, unlike the meter's other 32-bit values.
    return formats.DateAndTime(when) + ": " + std::to_string(power) + " Вт";
}

}  // namespace

std::string ProfilePointLine(const ProfilePointRecord& point, const common::FormatSettings& formats,
                             const common::DateTime& today) {
    return PointLine(PointTime(point.Stamp, today), point.Power, formats);
}

// --- views ------------------------------------------------------------------

bool ReadEnergyByTariff(OperationContext& ctx) {
    // 12 energy reads plus 12 money-spent reads.
    ViewRun v(ctx, 2 * kTariffs * kLimits);
    v.Heading(kEnergyHeading);
    for (int t = 0; t < kTariffs; ++t)
        for (int l = 0; l < kLimits; ++l) {
            // A cancel before the first read returns false, since last_ starts false.
            if (v.Cancelled()) return v.LastRead();
            const auto r = v.Read(Area::EnergyByTariff, t * kLimits + l, DecodeEnergyByTariff);
            // The lines already appended stay; only the error line is added.
            if (!r) {
                v.Line(std::string("Ошибка чтения: ") + kEnergyHeading);
                return false;
            }
            v.Line(TariffLimit(t, l) + " > Всего: " + D(r->Total) + "\tза текущий месяц: " + D(r->ThisMonth) +
                   "\tза прошедший месяц: " + D(r->LastMonth));
        }
    v.Heading(kMoneyHeading);
    for (int t = 0; t < kTariffs; ++t)
        for (int l = 0; l < kLimits; ++l) {
            if (v.Cancelled()) return v.LastRead();
            const auto r = v.Read(Area::MoneySpent, t * kLimits + l, DecodeMoneySpent);
            if (!r) {
                v.Line(std::string("Ошибка чтения: ") + kMoneyHeading);
                return false;
            }
            v.Line(TariffLimit(t, l) + " > деньги за текущий месяц: " + D(r->ThisMonth) + "\tостаток: " +
                   D(r->ThisRemainder) + "\tденьги за прошедший месяц: " + D(r->LastMonth) + "\tостаток: " +
                   D(r->LastRemainder));
        }
    return true;
}

bool ReadLoadProfile(OperationContext& ctx, const ProfileOptions& options) {
    // Total 0 so that the single pointers read is not counted.
    ViewRun v(ctx, 0);
    v.Heading(kPointersHeading);
    const auto p = v.Read(Area::Pointers, 0, DecodePointers);
    if (!p) {
        v.Line(std::string("Ошибка чтения: ") + kPointersHeading);
        return false;
    }
    v.Line("pointers.LASTnum = " + D(p->LASTnum));
    v.Line("pointers.LASTuk = " + D(p->LASTuk));
    v.Line("pointers.DEFLDAnum = " + D(p->DEFLDAnum));
    v.Line("pointers.DEFLDAuk = " + D(p->DEFLDAuk));

    v.Heading(kProfileHeading);
    // Counted in points: "1500 из 2976".
    v.Count(p->LASTuk);
    // The record of the version the session logged in to.
    const int version = ctx.Link.CounterVersion;
    // The version is captured so the decoder takes a single argument, as Read needs.
    const auto decode = [version](Data d) { return DecodeProfilePoint(d, version); };
    // With LASTuk 0 no point is read and the view returns true.
    for (int k = 0; k < p->LASTuk; ++k) {
        // The previous read, the pointers or a point, succeeded, so a cancel here returns true.
        if (v.Cancelled()) return v.LastRead();
        const auto point = v.Read(Area::LoadProfile, k, decode);
        if (!point) {
            v.Line(std::string("Ошибка чтения: ") + kProfileHeading);
            return false;
        }
        // The same time goes into the line and the sink, so the chart and the text agree.
        const common::DateTime when = PointTime(point->Stamp, options.Today);
        v.Line(PointLine(when, point->Power, ctx.Formats));
        // OnPoint may be empty; it is then skipped.
        if (options.OnPoint) options.OnPoint({when, point->Power});
        // Lets the window process its events between points of a long profile.
        ctx.Hooks.ProcessEvents();
    }
    return true;
}

bool ReadPrepayment(OperationContext& ctx) {
    // One debit read, 8 cards and 8 loads: 17 steps.
    ViewRun v(ctx, 1 + kCards + kLoads);
    // Checked before the first read, where LastRead would also give false.
    if (v.Cancelled()) return false;
    v.Heading(kDebitHeading);
    if (const auto d = v.Read(Area::Debit, 0, DecodeDebit))
        v.Line("Текущий дебет: " + D(d->Debit) + "\tостаток: " + D(d->Remainder) + "\tсумма загрузки из карточки: " +
               D(d->CardSum) + "\tВалюта: " + d->Currency + "\tПризнак: " + D(d->Flag));
    else
        v.Line(std::string("Ошибка чтения: ") + kDebitHeading);

    v.Heading(kCardsHeading);
    for (int i = 0; i < kCards; ++i) {
        // A cancel at the first card returns the debit read's result.
        if (v.Cancelled()) return v.LastRead();
        const auto c = v.Read(Area::LoadCards, i, DecodeLoadCard);
        if (!c) {
            v.Line(std::string("Ошибка чтения: ") + kCardsHeading);
            return false;
        }
        v.Line("Карта №: " + D(c->Number) + "\tдата инициализации: " + v.When(c->Initialised) + "\t срок службы: " +
               v.When(c->EndOfLife) + "\tСчетчик №: " + D(c->Meter) + "\tВерсия: " + D(c->Version) + "\tЭмитент: " +
               D(c->Issuer));
    }
    // Right below the last card, without an empty line.
    v.Line(kLoadsHeading);
    for (int i = 0; i < kLoads; ++i) {
        if (v.Cancelled()) return v.LastRead();
        const auto l = v.Read(Area::LoadsFromCards, i, DecodeCardLoad);
        if (!l) {
            v.Line(std::string("Ошибка чтения: ") + kLoadsHeading);
            return false;
        }
        v.Line("Дата загрузки: " + v.When(l->Loaded) + "\tНомер терминала: " + D(l->Terminal) + "\tСумма загрузки: " +
               D(l->Sum) + "\tДата выгрузки: " + v.When(l->Unloaded));
    }
    return true;
}

bool ReadEvents(OperationContext& ctx) {
    ViewRun v(ctx, kEvents);
    v.Heading(kEventsHeading);
    for (int e = 0; e < kEvents; ++e) {
        if (v.Cancelled()) return v.LastRead();
        const auto r = v.Read(Area::Events, e, DecodeEvent);
        if (!r) {
            v.Line(std::string("Ошибка чтения: ") + kEventsHeading);
            return false;
        }
        // The record index e also picks the event's name.
        v.Line(std::string(kEventNames[e]) + "\tДата: " + v.When(r->Stamp) + "\tКоличество: " + D(r->Count));
    }
    return true;
}

bool ReadEnergyPerPeriod(OperationContext& ctx) {
    ViewRun v(ctx, kSlices * kTariffs * kLimits);
    v.Heading(kPeriodEnergyHeading);
    for (int a = 0; a < kSlices; ++a) {
        // The slice line is printed even when all of its reads fail.
        v.Line("СРЕЗ: " + D(a + 1));
        for (int t = 0; t < kTariffs; ++t)
            for (int l = 0; l < kLimits; ++l) {
                // A cancel returns true, unlike most other views.
                if (v.Cancelled()) return true;
                // Slice 1, tariff 2, limit 0 gives index 12 + 6 + 0 = 18.
                const auto r = v.Read(Area::EnergyPerPeriod, a * kTariffs * kLimits + t * kLimits + l,
                                      DecodeEnergyPerPeriod);
                // A failed read is skipped without a line.
                if (!r) continue;
                v.Line(TariffLimit(t, l) + " >\tЭнергия: " + D(r->Energy) + "\tДебет: " + D(r->Debit) + "\tостаток: " +
                       D(r->Remainder) + "\tДата: " + v.Date(r->Date));
            }
    }
    return true;
}

bool ReadMoneyPerPeriod(OperationContext& ctx) {
    ViewRun v(ctx, kSlices);
    v.Heading(kPeriodMoneyHeading);
    // Cancel is asked in the loop condition, before each slice's line and read.
    for (int i = 0; i < kSlices && !v.Cancelled(); ++i) {
        v.Line("СРЕЗ: " + D(i + 1));
        if (const auto r = v.Read(Area::MoneyPerPeriod, i, DecodeMoneyPerPeriod))
            v.Line("Дебет: " + D(r->Debit) + "\tостаток: " + D(r->Remainder) + "\tТочка ГН: " + D(r->ProfilePoint) +
                   "\tДата: " + v.Date(r->Date));
    }
    return true;
}

bool ReadDataCounters(OperationContext& ctx) {
    // Total 0: progress is not reported for a single read.
    ViewRun v(ctx, 0);  // one read
    v.Heading(kCountersHeading);
    const auto r = v.Read(Area::DataCounters, 0, DecodeDataCounters);
    if (r)
        v.Line("выключений питания: " + D(r->PowerOffs) + "\tчисло часов работы: " + D(r->Hours));
    else
        v.Line(std::string("Ошибка чтения ") + kCountersHeading);
    // The result is the read's success, so a failed read still prints its error line and returns
    // false.
    return r.has_value();
}

bool ReadPowerMaxima(OperationContext& ctx) {
    ViewRun v(ctx, kMaxima);
    v.Heading(kMaximaHeading);
    // No cancel is asked; all 13 reads run, and failed ones add no line.
    for (int i = 0; i < kMaxima; ++i)
        if (const auto r = v.Read(Area::PowerMaxPerPeriod, i, DecodePowerMax))
            v.Line("Максимальная мощность: " + D(r->Power) + "\tдата: " + v.Date(r->Date));
    return true;
}

namespace {

using Ctx = OperationContext;
using Opt = ProfileOptions;

// The order is the order of the page's buttons; each lambda adapts a view to the common run
// signature, and only the load profile uses the options, being the one entry with loadProfile
// true.
constexpr StatisticsView kViews[] = {
    {"EnergyButton", "Энергия по тарифам", "Чтение потребленной энергии по тарифам", "energy", false,
     [](Ctx& c, const Opt&) { return ReadEnergyByTariff(c); }},
    {"LoadProfileButton", "График нагрузки", "Чтение графика нагрузки", "profile", true,
     [](Ctx& c, const Opt& o) { return ReadLoadProfile(c, o); }},
    {"PrepaymentButton", "Информация по предоплате", "Чтение статистики режима предоплаты", "prepay", false,
     [](Ctx& c, const Opt&) { return ReadPrepayment(c); }},
    {"EventsButton", "События", "Чтение событий", "events", false, [](Ctx& c, const Opt&) { return ReadEvents(c); }},
    {"SliceEnergyButton", "Срезы энергия", "Чтение статистики: энергия по срезам", "slices-energy", false,
     [](Ctx& c, const Opt&) { return ReadEnergyPerPeriod(c); }},
    {"SliceMoneyButton", "Срезы деньги", "Чтение статистики: деньги по срезам", "slices-money", false,
     [](Ctx& c, const Opt&) { return ReadMoneyPerPeriod(c); }},
    // "Указатели" reads the data counters.
    {"PointersButton", "Указатели", "Чтение указателей", "counters", false,
     [](Ctx& c, const Opt&) { return ReadDataCounters(c); }},
    {"MaxPowerButton", "Максимальная мощность за ПИ", "Чтение максимальной мощности за период интеграции", "maxima", false,
     [](Ctx& c, const Opt&) { return ReadPowerMaxima(c); }},
};

}  // namespace

// A span over the static table, valid for the whole run of the program.
std::span<const StatisticsView> StatisticsViews() { return kViews; }

// Linear search with an exact, case-sensitive match on cliName; the first match wins, and nullptr
// is returned when none matches.
const StatisticsView* FindStatisticsView(std::string_view cliName) {
    for (const StatisticsView& view : kViews)
        if (cliName == view.cliName) return &view;
    return nullptr;
}

}  // namespace console::core
