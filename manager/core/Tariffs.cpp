/*
 * Converts the tariff table (months x half-hour slots x day types, tariffs 1 to 4) to and from the
 * meter's records, and to the views the tab shows. A month record packs each slot's four tariffs
 * into one byte and ends with a CRC. A holiday record is a packed day-month word with its CRC.
 * RingRuns treats a day's 48 slots, or the year's 12 month groups, as a ring and cuts it into
 * runs, giving zones and seasons. FormSchedule and ParseZoneText turn editor rows back into cells,
 * and the block operations move records month by month or slot by slot through the
 * OperationContext, updating the step line after each.
 */
#include "Tariffs.h"

#include <algorithm>
#include <cstdio>

#include "common/core/FormatSettings.h"
#include "manager/core/DayMonth.h"
#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"

namespace manager::core {

namespace {

// Indexed by DayTypeColumn, so entry c names column c; DayTypeItems hands this order out
// unchanged.
constexpr const char* kDayTypeItems[kDayTypes] = {"Праздничный", "Воскресный", "Субботний", "Рабочий"};

// The bit pair of a day-type column in the slot byte.
int Shift(int column) { return 6 - 2 * column; }

// "hh:nn" of a slot's start.
std::string SlotTime(int slot) {
    // Eight bytes hold "hh:nn" and its terminator; slot 47 gives 47 / 2 = 23 hours and 47 % 2 * 30
    // = 30 minutes, "23:30".
    char s[8];
    std::snprintf(s, sizeof s, "%02d:%02d", slot / 2 % 24, slot % 2 * 30);
    return s;
}

// Turns a ring of values into runs: the ring is rotated so that a run
// crossing the end comes first (at most size moves of the last element to
// the front while it equals the first one; a ring of one value comes back
// to where it started), then each change of value ends a run. emit(start,
// next, value) gets each run's first position and the first position of the
// next one, the last run ending where the first began.
template <class Value, class Emit>
void RingRuns(const Value* values, int size, Emit emit) {
    // Example with six values 2 2 1 1 2 2: the rotation stops at first = 4, then the change at
    // position 2 emits (4, 2, 2) and the end emits (2, 4, 1), so the run crossing the end comes
    // out first.
    int first = 0;  // the position that comes first after the rotation
    // The moves bound stops the rotation when every value is equal; after size moves first is back
    // at 0 and the single run is emitted as (0, 0, value).
    for (int moves = 0; moves < size && values[(first + size - 1) % size] == values[first]; ++moves)
        first = (first + size - 1) % size;
    int start = first;
    for (int k = 1; k < size; ++k) {
        const int pos = (first + k) % size;
        if (values[pos] != values[start]) {
            emit(start, pos, values[start]);
            start = pos;
        }
    }
    // The last run always ends at first, closing the ring; with no change of value this is the
    // only call.
    emit(start, first, values[start]);
}

}  // namespace

std::span<const char* const> DayTypeItems() { return kDayTypeItems; }

std::span<const std::string> MonthItems() {
    // The texts of the forms, whatever the computer's language.
    static const common::FormatSettings russian = common::FormatSettings::Russian();
    // The static is built once, on the first call, and the span points into it, so it stays valid
    // for the rest of the run.
    return russian.LongMonthNames;
}

// Tariff 1 encodes as bit pair 00, so a fresh table writes all-zero slot bytes.
TariffMonthTable::TariffMonthTable() {
    for (auto& month : Months)
        for (auto& slot : month) slot.fill(1);
}

// ---- the records ----

TariffMonthRecord EncodeTariffMonth(const TariffMonthTable::Month& month) {
    // r{} zeroes the record, so each byte starts with every bit pair clear before the columns are
    // or-ed in.
    TariffMonthRecord r{};
    for (int k = 0; k < kTariffSlots; ++k) {
        unsigned byte = 0;
        for (int c = 0; c < kDayTypes; ++c)
            byte |= ((month[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] - 1u) & 3u) << Shift(c);
        r[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(byte);
    }
    // The check covers the 48 slot bytes only and goes into the record's last two bytes, as the
    // record layout gives it.
    meter34::PutCrc16Xmodem(r.data(), kTariffSlots);
    return r;
}

void DecodeTariffMonth(const std::uint8_t* slots, TariffMonthTable::Month& month) {
    // slots must hold at least 48 bytes. Each pair decodes to 1 to 4 whatever its bits, so any
    // record, even one with a bad check, fills the month with valid tariffs; 0x42 gives back 2, 1,
    // 1, 3.
    for (int k = 0; k < kTariffSlots; ++k)
        for (int c = 0; c < kDayTypes; ++c)
            month[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(((slots[k] >> Shift(c)) & 3) + 1);
}

bool EncodeHoliday(const std::string& text, HolidayRecord& record) {
    int day = 0, month = 0;
    // On a text ParseDayMonth refuses, record is left as it was and false is returned.
    if (!ParseDayMonth(text, day, month)) return false;
    record = {};
    // The year 2000 leaves the year bits of the packed word at zero, as the record layout needs.
    meter34::PutU16LE(record.data(), meter34::PackDate16(*common::DateTime::make(2000, month, day)));
    meter34::PutCrc16Xmodem(record.data(), 2);
    return true;
}

HolidayRecord EmptyHoliday() {
    HolidayRecord r{};
    // The check covers the two zero date bytes; a reader sees word 0 and skips the slot.
    meter34::PutCrc16Xmodem(r.data(), 2);
    return r;
}

std::string DecodeHoliday(std::uint16_t word) {
    // Bits 0-4 hold the day and bits 5-8 the month: 25 March is 25 | 3 << 5 = 121, and 121 & 0x1F
    // = 25, (121 >> 5) & 0x0F = 3.
    if (word == 0) return {};
    return DayMonthText(word & 0x1F, (word >> 5) & 0x0F);
}

// ---- zones and seasons ----

std::vector<TariffZone> ZonesOf(const TariffMonthTable& table, int month, int column) {
    std::uint8_t tariffs[kTariffSlots];
    // The column is copied into a flat array so RingRuns can walk the 48 slots as a ring.
    for (int k = 0; k < kTariffSlots; ++k) tariffs[k] = table.Cell(month, k, column);
    std::vector<TariffZone> zones;
    // Each zone's EndSlot is the start of the next zone: tariff 2 in slots 46-47 and 0-13 with
    // tariff 1 elsewhere gives {46, 14, 2} then {14, 46, 1}.
    RingRuns(tariffs, kTariffSlots,
             [&](int start, int next, std::uint8_t t) { zones.push_back({start, next, t}); });
    return zones;
}

std::vector<std::string> DayTypeZones(const TariffMonthTable& table, int month, int column) {
    std::vector<std::string> texts;
    // The example above reads "23:00=07:00=2" and "07:00=23:00=1", since slot 46 starts at 23:00
    // and slot 14 at 07:00.
    for (const TariffZone& z : ZonesOf(table, month, column))
        texts.push_back(SlotTime(z.StartSlot) + "=" + SlotTime(z.EndSlot) + "=" + std::to_string(z.Tariff));
    return texts;
}

std::string ZoneViewText(const TariffZone& zone) {
    return "T" + std::to_string(zone.Tariff) + " " + SlotTime(zone.StartSlot) + " - " + SlotTime(zone.EndSlot);
}

std::vector<std::string> ZoneViewLines(const TariffMonthTable& table, int month, int column) {
    std::vector<std::string> lines;
    for (const TariffZone& z : ZonesOf(table, month, column)) lines.push_back(ZoneViewText(z));
    return lines;
}

std::vector<std::string> GroupMonthsIntoSeasons(const TariffMonthTable& table, std::array<std::uint8_t, 12>& groups) {
    std::uint8_t g = 1;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Months the caller already numbered keep their values and are neither renumbered nor
        // matched against.
        if (groups[i] != 255) continue;
        groups[i] = g;
        for (std::size_t j = i + 1; j < groups.size(); ++j)
            if (groups[j] == 255 && table.Months[j] == table.Months[i]) groups[j] = g;
        ++g;
    }
    std::vector<std::string> seasons;
    // Example: January, February and December alike and March to November alike give groups 1 1 2
    // ... 2 1; the rotation starts at December, so the seasons read "11=2" then "2=11".
    RingRuns(groups.data(), static_cast<int>(groups.size()), [&](int start, int next, std::uint8_t) {
        seasons.push_back(std::to_string(start) + "=" + std::to_string(next));
    });
    return seasons;
}

// ---- forming ----

bool FormSchedule(TariffMonthTable& table, std::span<const ZoneRow> rows, const std::array<bool, kDayTypes>& columns,
                  const std::array<bool, kTariffMonths>& months) {
    constexpr int kDay = 24 * 60;
    // Every row is checked before any cell is touched, so a false return leaves the table as it
    // was.
    for (const ZoneRow& r : rows)
        if (r.StartMinutes < 0 || r.StartMinutes >= kDay || r.EndMinutes < 0 || r.EndMinutes >= kDay ||
            r.Tariff < 1 || r.Tariff > kTariffs)
            return false;
    // The work table: 0 where no row reached.
    std::uint8_t work[kTariffSlots][kDayTypes] = {};
    // Rows are applied in order, so a later row overwrites the slots it shares with an earlier
    // one.
    for (const ZoneRow& r : rows) {
        const int s = r.StartMinutes, e = r.EndMinutes;
        for (int k = 0; k < kTariffSlots; ++k) {
            const int m = k * 30;
            // A slot belongs to a row by its start minute: 23:00 - 07:00 (s = 1380, e = 420) takes
            // slots 0 to 13 and 46 to 47, 07:15 - 08:15 takes only the slots starting at 07:30 and
            // 08:00, and equal times cover every slot.
            const bool covered = e > s ? (m >= s && m < e) : (m < e || m >= s);
            if (!covered) continue;
            for (int c = 0; c < kDayTypes; ++c)
                if (columns[static_cast<std::size_t>(c)]) work[k][c] = static_cast<std::uint8_t>(r.Tariff);
        }
    }
    for (int month = 0; month < kTariffMonths; ++month) {
        if (!months[static_cast<std::size_t>(month)]) continue;
        for (int k = 0; k < kTariffSlots; ++k)
            for (int c = 0; c < kDayTypes; ++c)
                if (work[k][c] != 0) table.Cell(month, k, c) = work[k][c];
    }
    return true;
}

namespace {

// Takes prefix from text at pos.
bool Take(std::string_view text, std::size_t& pos, std::string_view prefix) {
    // substr clips at the end of text, so a prefix longer than what is left fails the compare;
    // size() counts bytes, so a multi-byte letter is taken whole.
    if (text.substr(pos, prefix.size()) != prefix) return false;
    pos += prefix.size();
    return true;
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

// "hh:nn" (one or two digits of hours) as minutes from midnight.
bool TakeTime(std::string_view text, std::size_t& pos, int& minutes) {
    auto digit = [&](int& out) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        out = out * 10 + (text[pos++] - '0');
        return true;
    };
    int h = 0, m = 0;
    if (!digit(h)) return false;
    // The second hour digit is optional: "7:05" gives 7 * 60 + 5 = 425 minutes.
    digit(h);
    // Minutes need exactly two digits; hours over 23 or minutes over 59 fail, so "24:00" is
    // refused. pos may have moved on failure, and callers then give up.
    if (!Take(text, pos, ":") || !digit(m) || !digit(m) || h > 23 || m > 59) return false;
    minutes = h * 60 + m;
    return true;
}

}  // namespace

bool ParseZoneText(std::string_view text, ZoneRow& row) {
    std::size_t pos = 0;
    SkipBlanks(text, pos);
    // The Latin and Cyrillic letters are accepted in either case.
    if (!Take(text, pos, "T") && !Take(text, pos, "Т") && !Take(text, pos, "t") && !Take(text, pos, "т")) return false;
    // One digit from 1 to kTariffs must follow the letter directly.
    if (pos >= text.size() || text[pos] < '1' || text[pos] > '0' + kTariffs) return false;
    ZoneRow r;
    r.Tariff = text[pos++] - '0';
    SkipBlanks(text, pos);
    if (!TakeTime(text, pos, r.StartMinutes)) return false;
    SkipBlanks(text, pos);
    if (!Take(text, pos, "-")) return false;
    SkipBlanks(text, pos);
    // An end of 00:00 gives EndMinutes 0, not after any start, so FormSchedule runs the row to
    // midnight: "T2 23:00 - 00:00" covers slots 46 and 47.
    if (!TakeTime(text, pos, r.EndMinutes)) return false;
    SkipBlanks(text, pos);
    // Trailing characters other than blanks make the text no zone.
    if (pos != text.size()) return false;
    // row is written only after the whole text has parsed.
    row = r;
    return true;
}

// ---- the block operations ----

namespace {

// "<text>%d из <total>" after a chunk, then pending events run.
void ChunkDone(OperationContext& ctx, const char* text, int done, int total) {
    ctx.Hooks.SetStep(text + std::to_string(done) + " из " + std::to_string(total));
    // Lets the window repaint between chunks of the exchange.
    ctx.Hooks.ProcessEvents();
}

}  // namespace

bool ReadTariffMonths(OperationContext& ctx, TariffMonthTable& table, const std::array<bool, kTariffMonths>& months) {
    for (int month = 0; month < kTariffMonths; ++month) {
        if (!months[static_cast<std::size_t>(month)]) continue;
        TariffMonthRecord r{};
        // On a failed read the function returns false at once, so months read before it keep their
        // new values.
        if (!ctx.ReadStructure(kTariffMonthStructure, static_cast<std::uint16_t>(month), kTariffMonthRecordSize,
                               r.data(), "Ошибка чтения тарифного расписания: "))
            return false;
        DecodeTariffMonth(r.data(), table.Months[static_cast<std::size_t>(month)]);
        // The count is the month number, not the number of ticked months: ticking only March shows
        // "3 из 12".
        ChunkDone(ctx, "Чтение области тарифов за месяц: ", month + 1, kTariffMonths);
    }
    return ctx.Succeed("Тарифное расписание прочитано");
}

bool WriteTariffMonths(OperationContext& ctx, const TariffMonthTable& table,
                       const std::array<bool, kTariffMonths>& months) {
    for (int month = 0; month < kTariffMonths; ++month) {
        if (!months[static_cast<std::size_t>(month)]) continue;
        const TariffMonthRecord r = EncodeTariffMonth(table.Months[static_cast<std::size_t>(month)]);
        // A failed month stops the write; months before it are already in the meter.
        if (!ctx.Meter().SetStruct(kTariffMonthStructure, static_cast<std::uint16_t>(month), r.data(),
                                   kTariffMonthRecordSize))
            return ctx.Fail("Ошибка записи тарифного расписания: ");
        ChunkDone(ctx, "Запись области тарифов за месяц: ", month + 1, kTariffMonths);
    }
    return ctx.Succeed("Тарифное расписание записано");
}

namespace {
constexpr std::array<bool, kTariffMonths> kEveryMonth = {true, true, true, true, true, true,
                                                         true, true, true, true, true, true};
}

bool ReadTariffSchedule(OperationContext& ctx, TariffMonthTable& table) {
    return ReadTariffMonths(ctx, table, kEveryMonth);
}

bool WriteTariffSchedule(OperationContext& ctx, const TariffMonthTable& table) {
    return WriteTariffMonths(ctx, table, kEveryMonth);
}

bool ReadHolidays(OperationContext& ctx, std::vector<std::string>& holidays) {
    // Cleared first, so after a failed read the list holds only the dates read before it.
    holidays.clear();
    for (int slot = 0; slot < kHolidaySlots; ++slot) {
        HolidayRecord r{};
        if (!ctx.ReadStructure(kHolidayStructure, static_cast<std::uint16_t>(slot), kHolidayRecordSize, r.data(),
                               "Ошибка чтения праздников: "))
            return false;
        // Word 0 marks an empty slot and is skipped, so the list holds the dates without gaps and
        // loses their slot positions.
        if (const std::uint16_t word = meter34::GetU16LE(r.data()); word != 0) holidays.push_back(DecodeHoliday(word));
        ChunkDone(ctx, "Чтение области праздников: ", slot + 1, kHolidaySlots);
    }
    return ctx.Succeed("Праздники прочитаны");
}

bool WriteHolidays(OperationContext& ctx, const std::vector<std::string>& holidays) {
    constexpr char kPrefix[] = "Ошибка записи праздников: ";
    // Every record first, so that a bad date sends nothing.
    std::array<HolidayRecord, kHolidaySlots> records;
    // Every slot starts as an empty record, so slots beyond the list are written empty.
    records.fill(EmptyHoliday());
    const std::size_t listed = std::min<std::size_t>(holidays.size(), kHolidaySlots);
    // Only the first kHolidaySlots items are checked; items beyond them are dropped unchecked.
    for (std::size_t i = 0; i < listed; ++i)
        if (!EncodeHoliday(holidays[i], records[i])) {
            // The message is set on the context directly; nothing has been sent yet.
            ctx.StatusText = kPrefix + ("неверная дата «" + holidays[i] + "»");
            return false;
        }
    for (int slot = 0; slot < kHolidaySlots; ++slot) {
        if (!ctx.Meter().SetStruct(kHolidayStructure, static_cast<std::uint16_t>(slot),
                                   records[static_cast<std::size_t>(slot)].data(), kHolidayRecordSize))
            return ctx.Fail(kPrefix);
        ChunkDone(ctx, "Запись области праздников: ", slot + 1, kHolidaySlots);
    }
    if (holidays.size() > kHolidaySlots)
        return ctx.Succeed("Праздники записаны (в счетчик записаны первые 30 из " + std::to_string(holidays.size()) +
                           ")");
    return ctx.Succeed("Праздники записаны");
}

}  // namespace manager::core
