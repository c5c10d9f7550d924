/*
 * Catalogues the numbered structures a meter stores, decodes a phase-values reply into three
 * per-phase blocks, and turns state and status replies into caption and text pairs for display.
 * FindStructure and StructureCatalogue both read one fixed table. DecodePhaseValues sizes the
 * reply with PhaseValueBytes before it reads any value. StateRows and StatusRows share Hex2,
 * ErrorList and Contactor to format their fields.
 */
#include "MeterStructures.h"

#include <cstdio>
#include <cstring>

#include "Structures.h"

namespace meter34 {

namespace {
// Rows are looked up by number alone and the first match wins, so each number should appear once.
constexpr StructureInfo kStructures[] = {
    {9, 50, true, 12, "тарифное расписание месяца"},
    {11, 5, false, 9, "заголовок журнала событий"},
    {12, 7, false, 0, "запись журнала событий"},
    {16, 4, true, 30, "праздничный день"},
    {17, 50, false, 1, "история коррекций времени"},
    {18, 8, true, 1, "поверочные импульсы"},
    {23, 6, true, 1, "пороги напряжений контактора"},
    {25, 32, true, 1, "имя точки доступа (APN)"},
    {26, 26, true, 1, "адрес TCP-сервера и GPRS"},
    {27, 6, true, 1, "управление контактором по тарифам"},
    {28, 6, true, 1, "дополнительные функции"},
    {30, 10, false, 16, "изменение коэффициентов трансформации"},
    {31, 18, false, 16, "энергии при изменении коэффициентов"},
};

// The text of the last flag of reasons that is set in flags, or "-". A text
// pointer rather than a string assigned in a loop, which GCC 12 at -O3 takes
// for an overlapping copy (-Wrestrict).
template <std::size_t N>
const char* LastReason(unsigned flags, const std::pair<int, const char*> (&reasons)[N]) {
    // Flags are tested in table order and each match overwrites the text, so the last set entry
    // wins: flags 0x0003 with kReasons1 give the text of 0x0002.
    const char* reason = "-";
    for (const auto& [bit, text] : reasons)
        if (flags & static_cast<unsigned>(bit)) reason = text;
    return reason;
}
}  // namespace

// Linear search; a number not in the table, such as 10, gives nullptr.
const StructureInfo* FindStructure(std::uint8_t number) {
    for (const auto& s : kStructures)
        if (s.Number == number) return &s;
    return nullptr;
}

const StructureInfo* StructureCatalogue(int& count) {
    count = static_cast<int>(sizeof kStructures / sizeof kStructures[0]);
    return kStructures;
}

// Bits 0 to 3 (P, Q, U, I) take four bytes each and bits 4 and 5 (F, K) two each; bits 6 and 7 add
// nothing. Mask 0x3F needs 20 bytes and mask 0x11 needs 6.
int PhaseValueBytes(std::uint8_t mask) {
    int n = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (mask & (1 << bit)) n += bit < 4 ? 4 : 2;
    return n;
}

bool DecodePhaseValues(const std::uint8_t* reply, int length, PhaseValues& out) {
    // Cleared first, so a false return leaves every block in its default state rather than half
    // filled.
    out = PhaseValues{};
    // Bytes 2 to 4 hold the masks of the three phases and the values start at 5, so the masks must
    // be present before the total size can be worked out.
    if (length < 5) return false;
    int need = 5;
    for (int ph = 0; ph < 3; ++ph) need += PhaseValueBytes(reply[2 + ph]);
    if (length < need) return false;
    // Values follow phase by phase, and within a phase in bit order. Masks 01, 00, 30 need 13
    // bytes: phase 0's P at 5, phase 2's F at 9 and its K at 11.
    int pos = 5;
    for (int ph = 0; ph < 3; ++ph) {
        PhaseBlock& b = out.Phase[ph];
        b.Mask = reply[2 + ph];
        for (int bit = 0; bit < 6; ++bit) {
            if (!(b.Mask & (1 << bit))) continue;
            const std::uint8_t* p = reply + pos;
            switch (bit) {
                case 0: b.P = static_cast<std::int32_t>(GetU32LE(p)); break;
                case 1: b.Q = static_cast<std::int32_t>(GetU32LE(p)); break;
                case 2: b.U = static_cast<std::int32_t>(GetU32LE(p)); break;
                case 3: b.I = static_cast<std::int32_t>(GetU32LE(p)); break;
                case 4: b.F = GetU16LE(p); break;
                case 5: b.K = static_cast<std::int16_t>(GetU16LE(p)); break;
            }
            pos += bit < 4 ? 4 : 2;
        }
    }
    return true;
}

}  // namespace meter34

namespace meter34 {

// At least two uppercase digits; wider values are not cut (0x1234 gives 1234), which the 16-bit
// fields in StateRows rely on.
std::string Hex2(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", value);
    return buf;
}

// Each set bit is listed as its own value in hex with a trailing space, so 0x05 gives "01h 04h ";
// no set bits give the fixed text for none.
std::string ErrorList(std::uint8_t bits) {
    std::string errors;
    for (int b = 0; b < 8; ++b)
        if (bits & (1 << b)) errors += Hex2(1u << b) + "h ";
    return errors.empty() ? "Отсутствуют" : errors;
}

namespace {
// Values other than 0, 1 and 255 give an empty text rather than a number.
std::string Contactor(std::uint8_t v) {
    switch (v) {
        case 0: return "ВЫКЛ";
        case 1: return "ВКЛ";
        case 255: return "ОТСУТСТВУЕТ";
        default: return "";
    }
}
}  // namespace

// s is read by byte offset and byte 8 is not shown. The tariff at byte 6 counts from 0, so 0 is
// shown as 1.
CaptionRows StateRows(const MeterState& s, std::uint16_t meterVersion) {
    CaptionRows rows;
    rows.emplace_back("Версия", std::to_string(meterVersion));
    rows.emplace_back("Субверсия", std::to_string(s[0]));
    rows.emplace_back("Контактор", Contactor(s[1]));
    rows.emplace_back("Скорость инт1", Hex2(s[2]));
    rows.emplace_back("Скорость инт2", Hex2(s[3]));
    rows.emplace_back("LCD mode", Hex2(GetU16LE(s.data() + 4)));
    rows.emplace_back("Текущий тариф", std::to_string(s[6] + 1));
    rows.emplace_back("Текущие ошибки", ErrorList(s[7]));
    rows.emplace_back("Всего тарифов", std::to_string(s[9]));
    rows.emplace_back("Типы энергий", Hex2(GetU16LE(s.data() + 10)));
    return rows;
}

// Bytes 4-5 form a little-endian reason word. Byte 6 holds two bits of voltage state per phase,
// byte 7 bits 0-2 the current state, and byte 8 bits 0-2 A+ and bits 3-5 A- per phase.
CaptionRows StatusRows(const MeterStatus& s) {
    CaptionRows rows;
    rows.emplace_back("LCD mode 2", Hex2(GetU16LE(s.data())));
    rows.emplace_back("Внеш. контактор", Contactor(s[2]));
    rows.emplace_back("Скорость инт3", Hex2(s[3]));
    static const std::pair<int, const char*> kReasons1[] = {
        {0x0001, "По интерфейсу"},           {0x0002, "По превышению мощности А+"},
        {0x0004, "По воздействию магнит. поля"}, {0x0008, "По воздействию радио поля"},
        {0x0010, "По напряжению"},            {0x0020, "По тарифу"},
        {0x0040, "По оплате"},                {0x1000, "По превышению мощности А-"},
        {0x2000, "По превышению тока"}};
    // Only one reason is shown even when several bits are set.
    rows.emplace_back("Откл контактора", LastReason(s[4] | (s[5] << 8), kReasons1));
    static const char* kPhase[3] = {"A", "B", "C"};
    static const char* kU[4] = {"Ниже лимита", "Норма", "Выше лимита", ""};
    // The fourth code of a phase's two bits has an empty text.
    for (int p = 0; p < 3; ++p) rows.emplace_back(std::string("Сост. фазы ") + kPhase[p] + " по U", kU[(s[6] >> (2 * p)) & 3]);
    for (int p = 0; p < 3; ++p)
        rows.emplace_back(std::string("Сост. фазы ") + kPhase[p] + " по I", (s[7] & (1 << p)) ? "Выше лимита" : "Норма");
    for (int p = 0; p < 3; ++p)
        rows.emplace_back(std::string("Сост. фазы ") + kPhase[p] + " по A+", (s[8] & (1 << p)) ? "Выше лимита A+" : "Норма");
    for (int p = 0; p < 3; ++p)
        rows.emplace_back(std::string("Сост. фазы ") + kPhase[p] + " по A-",
                          (s[8] & (1 << (p + 3))) ? "Выше лимита A-" : "Норма");
    static const std::pair<int, const char*> kReasons2[] = {
        {0x01, "Вкл. по тарифу 1"}, {0x02, "Вкл. по тарифу 2"}, {0x04, "Вкл. по тарифу 3"},
        {0x08, "Вкл. по тарифу 4"}, {0x20, "Вкл. по интерфейсу"}, {0x40, "Откл. по интерфейсу"}};
    rows.emplace_back("Откл внешн.контактора", LastReason(s[9], kReasons2));
    return rows;
}

}  // namespace meter34
