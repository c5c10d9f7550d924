// The records of the parameter areas, byte by byte as the meter keeps them:
// values -> record and record -> values against bytes written out from the
// areas' layouts (the seal is the published CRC-16/XMODEM of the data).
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "console/core/Areas.h"
#include "console/link/CounterCommunication.h"
#include "console/link/Structures.h"

namespace {

namespace core = console::core;
using Bytes = std::vector<std::uint8_t>;
using common::DateTime;
namespace Area = console::Area;

// The date the start values are taken from, e.g. both switch dates start as 15.06.
const DateTime kToday = *DateTime::make(2025, 6, 15);
// The moment of writing handed to every encode. Its 29 February also checks the leap-day holiday
// in a leap year.
const DateTime kNow = *DateTime::make(2024, 2, 29, 13, 5, 8);
const common::FormatSettings kRu = common::FormatSettings::Russian();

void Set(core::AreaValues& v, const char* name, const std::string& value) {
    // A name the tables lack fails at the ASSERT, which returns from Set only; the test itself
    // goes on.
    const int i = core::ControlIndex(name);
    ASSERT_GE(i, 0) << name;
    // A choice takes the text as an item index, so "-1" means no selection and "256" an index past
    // the items. Any other control keeps the text as typed.
    if (core::Controls()[static_cast<std::size_t>(i)].kind == core::ControlKind::Choice) v.Index(i) = std::stoi(value);
    else v.Text(i) = value;
}

// Every zone tariff chosen, so that the values can be written.
core::AreaValues Writable() {
    // Start values of kToday, with item 0 put into every choice that starts at -1, e.g.
    // timezone00NumTarif0ComboBox, so that cases that test other fields write without a problem.
    core::AreaValues v(kToday);
    for (std::size_t i = 0; i < core::Controls().size(); ++i)
        if (v.Index(static_cast<int>(i)) < 0 && core::Controls()[i].kind == core::ControlKind::Choice) v.Index(static_cast<int>(i)) = 0;
    return v;
}

// The record's data; its seal checked against the data.
Bytes Encode(std::uint8_t area, int index, int version, const core::AreaValues& v) {
    const core::AreaTable& table = *core::FindArea(area);
    // The size includes the two seal bytes: 9 data bytes plus 2 gives the 11 of the extra-channels
    // record on version 53, and 5 plus 2 gives 7 on version 54.
    Bytes record(static_cast<std::size_t>(table.Size(version)));
    std::vector<core::ValueProblem> problems;
    // On failure, the first problem's control and reason say why.
    EXPECT_TRUE(core::EncodeRecord(table, index, version, v, record.data(), kNow, kRu, problems))
        << (problems.empty() ? "" : problems.front().control + ": " + problems.front().reason);
    // The seal covers all but the last two bytes and is stored high byte first.
    const std::uint16_t seal = console::AreaCRC16(record.data(), record.size() - 2);
    EXPECT_EQ(record[record.size() - 2], seal >> 8);
    EXPECT_EQ(record[record.size() - 1], seal & 0xFF);
    // The seal is dropped, so cases list data only.
    record.resize(record.size() - 2);
    return record;
}

// A record as the meter sends it: the data and its seal.
Bytes Sealed(Bytes data) {
    // Two bytes are added for SealArea, which is given the whole size and seals the data before
    // them, the layout DecodeRecord expects.
    data.resize(data.size() + 2);
    console::SealArea(data.data(), data.size());
    return data;
}

}  // namespace

TEST(Areas, ValuesAreWrittenAsTheMeterKeepsThem) {
    struct Case {
        const char* what;
        std::uint8_t area;
        int index, version;
        std::function<void(core::AreaValues&)> set;
        Bytes data;  // without the seal
    };
    const Case cases[] = {
        {"parameters: flags 11 with period 60 (code 3), switch moments with the hour only", Area::Parameters, 0, 53,
         [](core::AreaValues& v) {
             // Item 2 of the period is written as code 3, the byte 0x3B. A read of code 2 also
             // shows item 2, so a read-then-write turns 0x2B into 0x3B.
             Set(v, "paramFLAGSbit45ComboBox", "2");
             Set(v, "paramSWTIME0MDHEdit", "26.03");
             Set(v, "paramSWTIME0MDH1Edit", "02:40");
             // One signed byte each: 1 as 0x01, -1 as 0xFF.
             Set(v, "paramSWTIME0sdvigEdit", "1");
             Set(v, "paramSWTIME1MDHEdit", "29.10");
             Set(v, "paramSWTIME1MDH1Edit", "03:00");
             Set(v, "paramSWTIME1sdvigEdit", "-1");
         },
         // 2 | 26 << 5 | 3 << 10 = 0x0F42; 3 | 29 << 5 | 10 << 10 = 0x2BA3
         {0x3B, 0x0F, 0x42, 0x01, 0x2B, 0xA3, 0xFF}},
        {"parameters: an empty switch date is no switch", Area::Parameters, 0, 53,
         [](core::AreaValues& v) {
             // The empty date zeroes the whole switch word and drops the 05:00 with it. 29.02
             // needs no year to be written.
             Set(v, "paramFLAGSbit0ComboBox", "0");
             Set(v, "paramFLAGSbit3ComboBox", "0");
             Set(v, "paramSWTIME0MDHEdit", "");
             Set(v, "paramSWTIME0MDH1Edit", "05:00");
             Set(v, "paramSWTIME1MDHEdit", "29.02");
         },
         // 0 | 29 << 5 | 2 << 10 = 0x0BA0
         {0x02, 0x00, 0x00, 0x00, 0x0B, 0xA0, 0x00}},
        {"prepayment amounts, signed", Area::Parameters2, 0, 53,
         [](core::AreaValues& v) {
             // Four signed bytes each, high first: -5 as FF FF FF FB, 100000 as 00 01 86 A0, 12345
             // as 00 00 30 39.
             Set(v, "param2AlarmValueEdit", "-5");
             Set(v, "param2OffValueEdit", "0");
             Set(v, "param2MaxPowerEdit", "100000");
             Set(v, "param2MAXSUMMEdit", "12345");
         },
         {0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0x30, 0x39}},
        {"clock correction", Area::AdditionalParameters, 0, 53, [](core::AreaValues& v) { Set(v, "dopparSecCORREdit", "-10"); },
         {0xF6}},
        {"billing day", Area::BillingDay, 0, 53, [](core::AreaValues& v) { Set(v, "r_periodDAYEdit", "27"); }, {0x1B}},
        {"contactor at its start values: switch on after a top-up", Area::ContactorControl, 0, 53, {},
         {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {"contactor: dates, times, Saturdays, the debit", Area::ContactorControl, 0, 53,
         [](core::AreaValues& v) {
             // One byte each for the days and for the hours and minutes: 08:30 goes as 0x08, 0x1E.
             Set(v, "contactorDAYbegEdit", "5");
             Set(v, "contactorDAYendEdit", "25");
             Set(v, "contactorHHMMbegEdit", "08:30");
             Set(v, "contactorHHMMendEdit", "22:15");
             Set(v, "contactorUPRbit0ComboBox", "1");
             Set(v, "contactorUPRbit2ComboBox", "1");
             Set(v, "contactorUPRbit5ComboBox", "1");
             Set(v, "contactorUPRbit7ComboBox", "0");
         },
         {0x05, 0x19, 0x08, 0x1E, 0x16, 0x0F, 0x00, 0x25}},
        {"extra channels: Тарифу 2 Да, Прямое", Area::ExtraChannels, 0, 53,
         [](core::AreaValues& v) { Set(v, "dopchNUMTAR1bit0_3ComboBox", "1"); },
         {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"extra channels: enables, tariff 3 inverse, channel 2 tariff 4", Area::ExtraChannels, 0, 53,
         [](core::AreaValues& v) {
             Set(v, "dopchDopChEnbit0ComboBox", "1");
             Set(v, "dopchDopChEnbit3ComboBox", "1");
             Set(v, "dopchNUMTAR2bit0_3ComboBox", "1");
             Set(v, "dopchNUMTAR2bit7ComboBox", "1");
             Set(v, "dopchNUMTAR13bit0_3ComboBox", "1");
             Set(v, "dopchNUMTAR10bit7ComboBox", "1");
         },
         {0x09, 0x00, 0x00, 0x83, 0x00, 0x80, 0x00, 0x00, 0x04}},
        {"extra channels on version 54: no channel 2 bytes", Area::ExtraChannels, 0, 54,
         [](core::AreaValues& v) {
             // Version 54's record has no byte for channel 2, so its tariff setting is dropped
             // without a problem.
             Set(v, "dopchNUMTAR1bit0_3ComboBox", "1");
             Set(v, "dopchNUMTAR13bit0_3ComboBox", "1");
         },
         {0x00, 0x00, 0x02, 0x00, 0x00}},
        {"password entry", Area::Passwords, 36, 53, [](core::AreaValues& v) { Set(v, "passwordEdit", "1234"); }, {0x04, 0xD2}},
        {"peak tariff Т3", Area::PeakTariff, 0, 53, [](core::AreaValues& v) { Set(v, "pictarifTarifComboBox", "2"); }, {0x02}},
        {"ratio 2.5", Area::TransformationRatio, 0, 53, [](core::AreaValues& v) { Set(v, "ktransvalueEdit", "2,5"); },
         {0x25, 0x00, 0x00, 0x00, 0x00, 0x41}},
        {"ratio 2.5 with a point (a profile from another machine)", Area::TransformationRatio, 0, 53,
         [](core::AreaValues& v) { Set(v, "ktransvalueEdit", "2.5"); }, {0x25, 0x00, 0x00, 0x00, 0x00, 0x41}},
        {"ratio 0: six zero bytes", Area::TransformationRatio, 0, 53, [](core::AreaValues& v) { Set(v, "ktransvalueEdit", "0"); },
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"season 01.04.2025", Area::SeasonChange, 0, 53, [](core::AreaValues& v) { Set(v, "sezondayMDYEAREdit", "01.04.2025"); },
         {0x04, 0x01, 0x07, 0xE9}},
        {"limit thresholds", Area::LimitThresholds, 0, 53,
         [](core::AreaValues& v) {
             // Unsigned four-byte thresholds: 4294967295 fills FF FF FF FF, 3000 gives 0B B8.
             Set(v, "limitvalue00Edit", "3000");
             Set(v, "limitvalue01Edit", "6000");
             Set(v, "limitvalue10Edit", "4294967295");
             Set(v, "limitvalue11Edit", "1");
         },
         {0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00, 0x17, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}},
        {"future schedule, tariff 4: index 7", Area::Tariffs, 7, 53,
         [](core::AreaValues& v) {
             // value10 to value12 take bytes 0 to 3, 4 to 7 and 8 to 11: 300 is 00 00 01 2C.
             Set(v, "tarif3value10Edit", "1");
             Set(v, "tarif3value11Edit", "2");
             Set(v, "tarif3value12Edit", "300");
         },
         {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x2C}},
        {"power maximum, tariff 3", Area::PowerMaxByTariff, 2, 53, [](core::AreaValues& v) { Set(v, "pwmaxvalue2Edit", "7000"); },
         {0x00, 0x00, 0x1B, 0x58}},
        {"excess time, tariff 2", Area::PowerExcessTime, 1, 53, [](core::AreaValues& v) { Set(v, "pwtmaxsec1Edit", "200"); },
         {0xC8}},
        {"future zone 3 from 23:00 to 07:00, no check of the order", Area::TimeZones, 8, 53,
         [](core::AreaValues& v) {
             // The zone starts after it ends and is still written. Each tariff item index goes as
             // one byte in order: 01 00 03 02.
             Set(v, "timezone12HHMMbegEdit", "23:00");
             Set(v, "timezone12HHMMendEdit", "07:00");
             Set(v, "timezone12NumTarif0ComboBox", "1");
             Set(v, "timezone12NumTarif1ComboBox", "0");
             Set(v, "timezone12NumTarif2ComboBox", "3");
             Set(v, "timezone12NumTarif3ComboBox", "2");
         },
         {0x17, 0x00, 0x07, 0x00, 0x01, 0x00, 0x03, 0x02}},
        {"holiday 08.03", Area::Holidays, 19, 53, [](core::AreaValues& v) { Set(v, "listhappydayMD19Edit", "08.03"); },
         {0x03, 0x08}},
        {"holiday 8.3 typed short", Area::Holidays, 0, 53, [](core::AreaValues& v) { Set(v, "listhappydayMD0Edit", "8.3"); },
         {0x03, 0x08}},
        {"empty holiday", Area::Holidays, 5, 53, {}, {0x00, 0x00}},
        {"identification: identifier, the moment of writing, byte 8 as read", Area::Identification, 0, 53,
         [](core::AreaValues& v) {
             // 4000000000 goes unsigned as EE 6B 28 00. The moment is kNow packed by the formula
             // below, year counted from 2000, seconds halved. The last byte is copied from
             // IdentificationByte8.
             Set(v, "identIDEdit", "4000000000");
             v.IdentificationByte8 = 0x5A;
         },
         // 24 << 25 | 2 << 21 | 29 << 16 | 13 << 11 | 5 << 5 | 8 / 2
         {0xEE, 0x6B, 0x28, 0x00, 0x30, 0x5D, 0x68, 0xA4, 0x5A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Writable() per case, so no earlier case leaks in. Cases with an empty set encode
        // the start values.
        core::AreaValues v = Writable();
        if (c.set) c.set(v);
        EXPECT_EQ(Encode(c.area, c.index, c.version, v), c.data);
    }
}

TEST(Areas, RecordsFillTheControls) {
    struct Case {
        const char* what;
        std::uint8_t area;
        int index, version;
        // The texts ValueOf must give afterwards. An empty text also stands for a name with no
        // control.
        Bytes data;  // without the seal
        std::vector<std::pair<const char*, const char*>> want;
    };
    const std::vector<Case> cases = {
        {"period code 2 reads as 60, the other flags", Area::Parameters, 0, 53, {0x24, 0x00, 0x00, 0x00, 0x2B, 0xA3, 0x02},
         {{"paramFLAGSbit0ComboBox", "0"},
          {"paramFLAGSbit1ComboBox", "0"},
          {"paramFLAGSbit2ComboBox", "1"},
          {"paramFLAGSbit3ComboBox", "0"},
          {"paramFLAGSbit45ComboBox", "2"},
          {"paramSWTIME0MDHEdit", ""},
          {"paramSWTIME0MDH1Edit", "00:00"},
          {"paramSWTIME0sdvigEdit", "0"},
          {"paramSWTIME1MDHEdit", "29.10"},
          {"paramSWTIME1MDH1Edit", "03:00"},
          {"paramSWTIME1sdvigEdit", "2"}}},
        {"channel-1 byte 0x83 for tariff 3: Да, Инверсное", Area::ExtraChannels, 0, 53,
         {0x06, 0x01, 0x00, 0x83, 0x04, 0x00, 0x80, 0x03, 0x00},
         {{"dopchDopChEnbit0ComboBox", "0"},
          {"dopchDopChEnbit1ComboBox", "1"},
          {"dopchDopChEnbit2ComboBox", "1"},
          {"dopchNUMTAR0bit0_3ComboBox", "1"},
          {"dopchNUMTAR2bit0_3ComboBox", "1"},
          {"dopchNUMTAR2bit7ComboBox", "1"},
          {"dopchNUMTAR1bit0_3ComboBox", "0"},
          {"dopchNUMTAR3bit0_3ComboBox", "1"},  // 0x04: tariff 4 from bit 2
          {"dopchNUMTAR3bit7ComboBox", "0"},
          {"dopchNUMTAR10bit0_3ComboBox", "0"},
          {"dopchNUMTAR11bit7ComboBox", "1"},
          {"dopchNUMTAR12bit0_3ComboBox", "1"}}},
        {"identification: unsigned identifier, the moment in the system's format", Area::Identification, 0, 53,
         {0xEE, 0x6B, 0x28, 0x00, 0x30, 0x5D, 0x68, 0xA4, 0x5A},
         {{"identIDEdit", "4000000000"}, {"identDATEEdit", "29.02.2024 13:05:08"}}},
        {"prepayment amounts", Area::Parameters2, 0, 53,
         {0xFF, 0xFF, 0xFF, 0xFB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0x30, 0x39},
         {{"param2AlarmValueEdit", "-5"},
          {"param2OffValueEdit", "-2147483648"},
          {"param2MaxPowerEdit", "100000"},
          {"param2MAXSUMMEdit", "12345"}}},
        {"a billing day beyond the spin edit's limits is kept as the meter holds it", Area::BillingDay, 0, 53, {0x00},
         {{"r_periodDAYEdit", "0"}}},
        {"ratio in the general number format", Area::TransformationRatio, 0, 53, {0x25, 0x00, 0x00, 0x00, 0x00, 0x41},
         {{"ktransvalueEdit", "2,5"}}},
        {"ratio 0.1", Area::TransformationRatio, 0, 53, {0x10, 0x00, 0x00, 0x00, 0x00, 0x40}, {{"ktransvalueEdit", "0,1"}}},
        {"season date", Area::SeasonChange, 0, 53, {0x04, 0x01, 0x07, 0xE9}, {{"sezondayMDYEAREdit", "01.04.2025"}}},
        {"a season date the calendar has not leaves the picker", Area::SeasonChange, 0, 53, {0x02, 0x1D, 0x07, 0xE7},
         {{"sezondayMDYEAREdit", "12.02.2013"}}},
        {"zone: times, a tariff code without an item kept as it is, 255 no selection", Area::TimeZones, 11, 53,
         {0x17, 0x00, 0x07, 0x1E, 0x03, 0x04, 0xFF, 0x00},
         {{"timezone15HHMMbegEdit", "23:00"},
          {"timezone15HHMMendEdit", "07:30"},
          {"timezone15NumTarif0ComboBox", "3"},
          {"timezone15NumTarif1ComboBox", "4"},
          {"timezone15NumTarif2ComboBox", "-1"},
          {"timezone15NumTarif3ComboBox", "0"}}},
        {"holiday 29 February", Area::Holidays, 3, 53, {0x02, 0x1D}, {{"listhappydayMD3Edit", "29.02"}}},
        {"the word 0 is no holiday", Area::Holidays, 4, 53, {0x00, 0x00}, {{"listhappydayMD4Edit", ""}}},
        {"contactor", Area::ContactorControl, 0, 53, {0x05, 0x19, 0x08, 0x1E, 0x16, 0x0F, 0xFF, 0x42},
         {{"contactorDAYbegEdit", "5"},
          {"contactorDAYendEdit", "25"},
          {"contactorHHMMbegEdit", "08:30"},
          {"contactorHHMMendEdit", "22:15"},
          {"contactorUPRbit0ComboBox", "0"},
          {"contactorUPRbit1ComboBox", "1"},
          {"contactorUPRbit6ComboBox", ""},  // no such control
          {"contactorUPRbit7ComboBox", "0"}}},
        {"tariff prices unsigned", Area::Tariffs, 2, 53,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C},
         {{"tarif2value00Edit", "4294967295"}, {"tarif2value01Edit", "0"}, {"tarif2value02Edit", "300"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Decoding starts from kToday's start values, and only the listed names are checked.
        core::AreaValues v(kToday);
        // Decode reads a full record, so the seal is added to the data.
        const Bytes record = Sealed(c.data);
        core::DecodeRecord(*core::FindArea(c.area), c.index, c.version, record.data(), v, kRu);
        for (const auto& [name, want] : c.want) EXPECT_EQ(core::ValueOf(v, name), want) << name;
    }
}

TEST(Areas, ReadThenWrittenRecordsComeBackAsTheMeterHadThem) {
    // What the window does after a read: the identification keeps byte 8,
    // the period code 2 becomes 3, everything else as read.
    struct Case {
        // read is decoded into the control values, and written is what encoding them at version 53
        // must give.
        std::uint8_t area;
        int index;
        Bytes read, written;
    };
    const Case cases[] = {
        {Area::Identification, 0, {0x00, 0x00, 0x00, 0x07, 0x30, 0x5D, 0x68, 0xA4, 0xC3},
         {0x00, 0x00, 0x00, 0x07, 0x30, 0x5D, 0x68, 0xA4, 0xC3}},
        {Area::Parameters, 0, {0x2B, 0x0F, 0x42, 0x01, 0x2B, 0xA3, 0xFF}, {0x3B, 0x0F, 0x42, 0x01, 0x2B, 0xA3, 0xFF}},
        {Area::ExtraChannels, 0, {0x0F, 0x01, 0x82, 0x83, 0x84, 0x01, 0x02, 0x03, 0x04}, {0x0F, 0x01, 0x82, 0x83, 0x84, 0x01, 0x02, 0x03, 0x04}},
        {Area::TimeZones, 3, {0x06, 0x1E, 0x17, 0x3B, 0x00, 0x01, 0x02, 0x03}, {0x06, 0x1E, 0x17, 0x3B, 0x00, 0x01, 0x02, 0x03}},
        {Area::TransformationRatio, 0, {0x12, 0x34, 0x56, 0x78, 0x90, 0x45}, {0x12, 0x34, 0x56, 0x78, 0x90, 0x45}},
        // No tariff chosen (255) and a code the combo box has no item for stay as read.
        {Area::TimeZones, 7, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x07, 0xFE}, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x07, 0xFE}},
        {Area::PeakTariff, 0, {0xFF}, {0xFF}},
        // Numbers beyond the spin edits' limits: billing day 28 (edit 1..27), contactor
        // days 0 and 32 (1..31), clock correction -128 (-10..10), credit power (0..100000).
        {Area::BillingDay, 0, {0x1C}, {0x1C}},
        {Area::ContactorControl, 0, {0x00, 0x20, 0x17, 0x3B, 0x00, 0x00, 0x00, 0xBF}, {0x00, 0x20, 0x17, 0x3B, 0x00, 0x00, 0x00, 0xBF}},
        {Area::AdditionalParameters, 0, {0x80}, {0x80}},
        {Area::Parameters2, 0, {0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x86, 0xA1},
         {0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x86, 0xA1}},
        // 29 February in a year that has none: the word has no year.
        {Area::Holidays, 4, {0x02, 0x1D}, {0x02, 0x1D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.area));
        // Writable() before the decode, so choices the record does not touch cannot stop the
        // encode.
        core::AreaValues v = Writable();
        const Bytes record = Sealed(c.read);
        core::DecodeRecord(*core::FindArea(c.area), c.index, 53, record.data(), v, kRu);
        // Byte for byte as read, except for the parameters case, where period code 2 comes back as
        // 3.
        EXPECT_EQ(Encode(c.area, c.index, 53, v), c.written);
    }
    // Shown as read: the billing day 28 beyond its spin edit, no tariff as no selection, a code as itself.
    core::AreaValues v = Writable();
    // Both records are decoded into one set of values: the billing day shows 28 although its spin
    // edit stops at 27, 255 shows as no selection (-1), and 3, 7 and 254 stay as their numbers.
    core::DecodeRecord(*core::FindArea(Area::BillingDay), 0, 53, Sealed({0x1C}).data(), v, kRu);
    core::DecodeRecord(*core::FindArea(Area::TimeZones), 7, 53, Sealed({0, 0, 0, 0, 0xFF, 0x03, 0x07, 0xFE}).data(), v, kRu);
    EXPECT_EQ(core::ValueOf(v, "r_periodDAYEdit"), "28");
    EXPECT_EQ(core::ValueOf(v, "timezone11NumTarif0ComboBox"), "-1");
    EXPECT_EQ(core::ValueOf(v, "timezone11NumTarif1ComboBox"), "3");
    EXPECT_EQ(core::ValueOf(v, "timezone11NumTarif2ComboBox"), "7");
    EXPECT_EQ(core::ValueOf(v, "timezone11NumTarif3ComboBox"), "254");
}

TEST(Areas, AWindowJustStartedWritesEveryZoneTariffAsNone) {
    // No zone tariff is chosen at start: each goes as 255, nothing stops the write.
    const core::AreaValues fresh(kToday);
    EXPECT_TRUE(core::CheckAreaValues(fresh, 53, kRu).empty());
    EXPECT_TRUE(core::CheckAreaValues(fresh, 54, kRu).empty());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Encode(Area::TimeZones, i, 53, fresh), (Bytes{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})) << i;
}

TEST(Areas, WhatCannotBeWrittenIsNamedBeforeAnything) {
    struct Case {
        const char* what;
        std::function<void(core::AreaValues&)> set;
        const char* text;
    };
    const Case cases[] = {
        {"a tariff code beyond what its byte holds", [](core::AreaValues& v) { Set(v, "timezone12NumTarif1ComboBox", "256"); },
         "Не записано: нет пункта 256 — Будущие тарифы, Временная зона 3, Сбт."},
        {"a choice without a selection where the field has no such code",
         [](core::AreaValues& v) { Set(v, "contactorUPRbit3ComboBox", "-1"); },
         "Не записано: не выбрано значение — Управление контактором, По воскресениям"},
        {"a price that is no number", [](core::AreaValues& v) { Set(v, "tarif1value02Edit", "12а"); },
         "Не записано: не число: «12а» — Текущие тарифы, Тариф 2, Порог 2"},
        {"a number too large for its field", [](core::AreaValues& v) { Set(v, "param2MAXSUMMEdit", "2147483648"); },
         "Не записано: число вне пределов -2147483648..2147483647: «2147483648» — Параметры режима Предоплаты, Макс. "
         "сумма разовой загрузки"},
        {"a number beyond what the record holds (a spin edit's limits are narrower)",
         [](core::AreaValues& v) { Set(v, "r_periodDAYEdit", "256"); },
         "Не записано: число вне пределов 0..255: «256» — Дополнительные параметры, День расчетного периода"},
        {"a holiday that is no day", [](core::AreaValues& v) { Set(v, "listhappydayMD2Edit", "31.04"); },
         "Не записано: не день и месяц: «31.04» — Праздничные дни, 3"},
        {"29 February, whatever the year", [](core::AreaValues& v) { Set(v, "listhappydayMD0Edit", "29.02"); }, nullptr},
        {"a ratio beyond the record", [](core::AreaValues& v) { Set(v, "ktransvalueEdit", "1e63"); },
         "Не записано: число не помещается в запись: «1e63» — Дополнительные параметры, Коэффициент трансформации"},
        {"a ratio that is no number", [](core::AreaValues& v) { Set(v, "ktransvalueEdit", ""); },
         "Не записано: не число: «» — Дополнительные параметры, Коэффициент трансформации"},
        {"a password beyond 16 bits", [](core::AreaValues& v) { Set(v, "passwordEdit", "65536"); },
         "Не записано: число вне пределов 0..65535: «65536» — Параметры безопасности, Пароль на запись"},
        {"a switch date that is no day", [](core::AreaValues& v) { Set(v, "paramSWTIME1MDHEdit", "30.02"); },
         "Не записано: не день и месяц: «30.02» — Общие параметры, Переход зимнее время (дата)"},
    };
    // Each case must give exactly one problem, with its full text. A null text marks a case that
    // must pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writable() keeps other choices from adding problems of their own.
        core::AreaValues v = Writable();
        c.set(v);
        const auto problems = core::CheckAreaValues(v, 53, kRu);
        if (!c.text) {
            // Written in 2025 as in 2024: month 2, day 29.
            EXPECT_TRUE(problems.empty());
            for (const DateTime& when : {kNow, kToday}) {
                // Two data bytes and two seal bytes.
                std::uint8_t record[4];
                std::vector<core::ValueProblem> found;
                EXPECT_TRUE(core::EncodeRecord(*core::FindArea(Area::Holidays), 0, 53, v, record, when, kRu, found));
                // The same word in 2024 and in 2025: month 2, day 29.
                EXPECT_EQ(Bytes(record, record + 2), (Bytes{0x02, 0x1D}));
            }
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(core::ProblemsText("Не записано", problems), c.text);
    }
    // Many problems: each is named, the first ten shown.
    core::AreaValues many = Writable();
    // i%4 is the tariff, i/12 the schedule and i/4%3 the threshold, so the 24 names are all
    // different: i = 0 gives tarif0value00Edit and i = 23 gives tarif3value12Edit.
    for (int i = 0; i < 24; ++i) Set(many, ("tarif" + std::to_string(i % 4) + "value" + std::to_string(i / 12) +
                                            std::to_string(i / 4 % 3) + "Edit").c_str(), "x");
    // 24 problems with ten shown, so the text ends with the 24 - 10 = 14 not listed.
    const std::string text = core::ProblemsText("Не записано", core::CheckAreaValues(many, 53, kRu));
    EXPECT_EQ(text.rfind("Не записано:\nне число: «x» — Текущие тарифы, Тариф 1, Вне лимитов\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n… и еще 14"), std::string::npos) << text;
    // Version 54 has no ratio: a ratio it would not get, empty or not, does not stop it.
    for (const char* ratio : {"x", ""}) {
        core::AreaValues v54 = Writable();
        Set(v54, "ktransvalueEdit", ratio);
        // The same ratio, "x" or empty, is no problem on 54 and exactly one problem on 53.
        EXPECT_TRUE(core::CheckAreaValues(v54, 54, kRu).empty()) << ratio;
        EXPECT_EQ(core::CheckAreaValues(v54, 53, kRu).size(), 1u) << ratio;
    }
}

TEST(Areas, TheTablesNameEveryControlOnce) {
    std::set<std::string> names;
    // insert fails on a repeat, so any name listed twice fails with that name.
    for (const core::Control& c : core::Controls()) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // Security 3, parameters 11, prepayment 4, additional 4, contactor 11, extra channels 20;
    // season 1, limits 4, prices 24, power 8, zones 72, holidays 20.
    EXPECT_EQ(names.size(), 182u);
    for (const char* n : {"tarif3value12Edit", "timezone05NumTarif3ComboBox", "listhappydayMD19Edit", "dopchNUMTAR13bit7ComboBox",
                          "limitvalue11Edit", "pwtmaxsec3Edit", "paramSWTIME1MDH1Edit", "identDATEEdit"})
        EXPECT_TRUE(names.count(n)) << n;
    // Tariffs run 0 to 3 and holidays 0 to 19, so the next number past each is missing.
    EXPECT_FALSE(names.count("tarif4value00Edit"));
    EXPECT_FALSE(names.count("listhappydayMD20Edit"));
}

TEST(Areas, TheFutureScheduleMovesIntoTheCurrentOne) {
    core::AreaValues v = Writable();
    Set(v, "limitvalue10Edit", "111");
    Set(v, "limitvalue11Edit", "222");
    Set(v, "tarif3value12Edit", "77");
    Set(v, "timezone15HHMMendEdit", "21:30");
    Set(v, "timezone15NumTarif2ComboBox", "3");
    Set(v, "sezondayMDYEAREdit", "01.04.2025");
    // The future limits, prices and zones, digit 1 or zones 12 to 15, are copied into the current
    // ones, digit 0 or zones 00 to 05. The season date is not touched.
    core::CopyFutureSchedule(v);
    EXPECT_EQ(core::ValueOf(v, "limitvalue00Edit"), "111");
    EXPECT_EQ(core::ValueOf(v, "limitvalue01Edit"), "222");
    EXPECT_EQ(core::ValueOf(v, "tarif3value02Edit"), "77");
    EXPECT_EQ(core::ValueOf(v, "timezone05HHMMendEdit"), "21:30");
    EXPECT_EQ(core::ValueOf(v, "timezone05NumTarif2ComboBox"), "3");
    // Both schedules now encode alike.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(Encode(Area::Tariffs, t, 53, v), Encode(Area::Tariffs, 4 + t, 53, v)) << t;
    for (int z = 0; z < 6; ++z) EXPECT_EQ(Encode(Area::TimeZones, z, 53, v), Encode(Area::TimeZones, 6 + z, 53, v)) << z;
    EXPECT_EQ(core::ValueOf(v, "sezondayMDYEAREdit"), "01.04.2025");
}

TEST(Areas, StartValues) {
    // The switch dates take kToday's day and month, the season date is fixed, and the zone tariffs
    // start with no selection.
    const core::AreaValues v(kToday);
    const std::pair<const char*, const char*> want[] = {
        {"identIDEdit", "0"}, {"passwordEdit", "0"}, {"paramFLAGSbit0ComboBox", "1"}, {"paramFLAGSbit1ComboBox", "1"},
        {"paramFLAGSbit2ComboBox", "0"}, {"paramFLAGSbit3ComboBox", "1"}, {"paramFLAGSbit45ComboBox", "0"},
        {"paramSWTIME0MDHEdit", "15.06"}, {"paramSWTIME1MDHEdit", "15.06"}, {"paramSWTIME0MDH1Edit", "00:00"},
        {"r_periodDAYEdit", "1"}, {"contactorUPRbit7ComboBox", "1"}, {"contactorUPRbit0ComboBox", "0"},
        {"contactorDAYbegEdit", "1"}, {"dopchNUMTAR3bit7ComboBox", "0"}, {"pictarifTarifComboBox", "0"},
        {"ktransvalueEdit", "1"}, {"sezondayMDYEAREdit", "12.02.2013"}, {"timezone00NumTarif0ComboBox", "-1"},
        {"timezone13HHMMbegEdit", "00:00"}, {"listhappydayMD7Edit", ""}, {"tarif0value00Edit", "0"},
    };
    for (const auto& [name, value] : want) EXPECT_EQ(core::ValueOf(v, name), value) << name;
    // Flags 11 decimal.
    EXPECT_EQ(Encode(Area::Parameters, 0, 53, Writable())[0], 11);
}

TEST(Areas, DayAndMonthTexts) {
    struct Row {
        const char* text;
        int year, day, month;  // 0, 0: none
    } rows[] = {
        {"08.03", 2025, 8, 3}, {" 8.3 ", 2025, 8, 3}, {"29.02", 2024, 29, 2}, {"29.02", 2025, 0, 0},
        {"31.04", 2000, 0, 0}, {"1.1.2023", 2000, 1, 1}, {"29.02.23", 2000, 0, 0}, {"08-03", 2025, 0, 0},
        {"", 2025, 0, 0},      {"123.4", 2025, 0, 0},
    };
    for (const auto& r : rows) {
        // Spaces are trimmed, a leading zero may be left out, and a full date with a four-digit
        // year is accepted whatever the year argument, but a two-digit year or a dash is not.
        // 29.02 passes only in a leap year. No result reads as day 0, month 0.
        const auto dm = core::ParseDayMonth(r.text, r.year);
        EXPECT_EQ(dm ? dm->day : 0, r.day) << r.text;
        EXPECT_EQ(dm ? dm->month : 0, r.month) << r.text;
    }
}
