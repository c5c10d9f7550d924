// The parameter records as bytes both ways: the values the window shows for
// a record, and the record written from those values. Expected bytes are
// worked out from the record layouts by hand.
#include <gtest/gtest.h>

#include <map>

#include "manager/core/Parameters.h"

using namespace manager::core;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a fixed-size record into a vector so gtest can compare it with the expected byte lists
// and print it.
template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}
// Copies the listed bytes into a record of N bytes. A wrong length is reported, and the copy is
// cut short or zero-padded so the case can still run.
template <std::size_t N>
std::array<std::uint8_t, N> Record(const Bytes& b) {
    std::array<std::uint8_t, N> r{};
    EXPECT_EQ(b.size(), N);
    std::copy_n(b.begin(), std::min(b.size(), N), r.begin());
    return r;
}

// The fields named in expected hold those texts.
template <class V>
void ExpectFields(V& v, const std::map<std::string, std::string>& expected, const char* name) {
    for (const auto& [field, text] : expected) {
        const common::Field* f = nullptr;
        const common::Fields fields = v.Fields();
        f = common::FindField(fields, field);
        ASSERT_NE(f, nullptr) << name << ": " << field;
        EXPECT_EQ(common::FieldText(*f), text) << name << ": " << field;
    }
}

}  // namespace

// What the meter holds is shown as it is, beyond the controls' limits too,
// and a record left as read goes back byte for byte, with what the page does
// not show (hundredths of a watt, unused bits); only what the user changes
// is built anew from the layout.
TEST(ParameterRecords, MainRecordBothWays) {
    // Main record layout as the cases use it: bytes 0-1 the display mask (byte 0 rows 0-7, byte 1
    // rows 8-15), byte 2 the information time, bytes 3-6 the power in hundredths of a watt (signed
    // little-endian), byte 7 the power time, bytes 8-9 the contactor on time, byte 10 the
    // contactor rows, byte 11 the flags, bytes 12-13 the restart time.
    struct Case {
        const char* name;
        // Worked values: C8 00 00 00 is 200 hundredths, so 2 W. 40 E2 01 00 is 123456, so 1234.56
        // W, shown as 1235. 2C 01 is 300 s, and 10 27 is 10000. 00 00 00 80 is the most negative
        // 32-bit value.
        Bytes in;
        std::map<std::string, std::string> shown;
        std::vector<std::string> typed;  // then, as the user types them
        // Flags bit 0 is the restart box, so typing it on turns E0 into E1. Contactor rows 0-5 are
        // bits 0-5 and row 6 is bit 7, so clearing row 0 turns FF into FE while bit 6 stays.
        Bytes out;                       // empty: the record as read
    } cases[] = {
        {"flags byte 0x1F: restart, display row 16, contactor rows 7 to 9",
         {0x00, 0x00, 0x03, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x1F, 0x1E, 0x00},
         {{"ReinitCheckBox", "1"}, {"LCDCheckListBox16", "1"}, {"ContactorControlCheckListBox6", "0"},
          {"ContactorControlCheckListBox7", "1"}, {"ContactorControlCheckListBox8", "1"},
          {"ContactorControlCheckListBox9", "1"}, {"LCDCheckListBox15", "0"}, {"MaxPowerEdit", "2"}},
         {},
         {}},
        {"1234.56 W shows as 1235 and goes back as 123456; bits 5-7 of the flags go back too",
         {0x01, 0x80, 0x05, 0x40, 0xE2, 0x01, 0x00, 0x3C, 0x2C, 0x01, 0x00, 0xE0, 0x10, 0x27},
         {{"LCDCheckListBox0", "1"}, {"LCDCheckListBox1", "0"}, {"LCDCheckListBox15", "1"},
          {"InfoTimeEdit", "5"}, {"MaxPowerEdit", "1235"}, {"MaxPowerTimeEdit", "60"},
          {"ContactorOnTimeEdit", "300"}, {"ReinitCheckBox", "0"}, {"ReinitTimeEdit", "10000"}},
         {},
         {}},
        {"1235 W typed again over 1234.56 W is the same value: 123456 goes back",
         {0x01, 0x80, 0x05, 0x40, 0xE2, 0x01, 0x00, 0x3C, 0x2C, 0x01, 0x00, 0xE0, 0x10, 0x27},
         {},
         {"MaxPowerEdit=1235"},
         {}},
        {"1236 W typed over 1234.56 W: 123600 (0x01E2D0); the flags' unused bits stay",
         {0x01, 0x80, 0x05, 0x40, 0xE2, 0x01, 0x00, 0x3C, 0x2C, 0x01, 0x00, 0xE0, 0x10, 0x27},
         {},
         {"MaxPowerEdit=1236", "ReinitCheckBox=1"},
         {0x01, 0x80, 0x05, 0xD0, 0xE2, 0x01, 0x00, 0x3C, 0x2C, 0x01, 0x00, 0xE1, 0x10, 0x27}},
        {"1 W (100), 0 s, 255 s, 0 s, 0 min: every value below or above its control's limits as read",
         {0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {{"MaxPowerEdit", "1"}, {"InfoTimeEdit", "0"}, {"MaxPowerTimeEdit", "255"},
          {"ContactorOnTimeEdit", "0"}, {"ReinitTimeEdit", "0"}},
         {},
         {}},
        {"InfoTimeEdit 11 and contactor time 301 s: the user changes the first only",
         {0x00, 0x00, 0x0B, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00, 0x1E, 0x00},
         {{"InfoTimeEdit", "11"}, {"ContactorOnTimeEdit", "301"}},
         {"InfoTimeEdit=4"},
         {0x00, 0x00, 0x04, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00, 0x1E, 0x00}},
        {"contactor byte 0xFF: rows 0 to 6 ticked, bit 6 not shown and kept",
         {0x00, 0x00, 0x0A, 0x28, 0x23, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xFF, 0x00, 0x1E, 0x00},
         {{"ContactorControlCheckListBox0", "1"}, {"ContactorControlCheckListBox5", "1"},
          {"ContactorControlCheckListBox6", "1"}, {"ContactorControlCheckListBox7", "0"},
          {"InfoTimeEdit", "10"}, {"MaxPowerEdit", "90"}},
         {},
         {}},
        {"row 0 cleared by the user over 0xFF: bit 0 only",
         {0x00, 0x00, 0x0A, 0x28, 0x23, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xFF, 0x00, 0x1E, 0x00},
         {},
         {"ContactorControlCheckListBox0=0"},
         {0x00, 0x00, 0x0A, 0x28, 0x23, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xFE, 0x00, 0x1E, 0x00}},
        {"the most negative power, -21474836.48 W, shows as -21474836",
         {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x1E, 0x00},
         {{"MaxPowerEdit", "-21474836"}},
         {},
         {}},
        {"power 0x7FFFFFFF shows as 21474836",
         {0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x1E, 0x00},
         {{"MaxPowerEdit", "21474836"}},
         {},
         {}},
        {"25000 W typed over 0x7FFFFFFF: 2500000 = 0x002625A0",
         {0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x1E, 0x00},
         {},
         {"MaxPowerEdit=25000"},
         {0x00, 0x00, 0x03, 0xA0, 0x25, 0x26, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x1E, 0x00}},
    };
    // For each case: decode, check what is shown, apply the typed texts, then encode. With nothing
    // typed, the case is a plain round trip.
    for (const auto& c : cases) {
        MainParameterValues v;
        DecodeMainParameters(Record<14>(c.in), v);
        ExpectFields(v, c.shown, c.name);
        std::string error;
        // Each text is "Name=value", as the user would type it; an empty list changes nothing.
        ASSERT_TRUE(common::ApplyAssignments(v.Fields(), c.typed, error)) << c.name << ": " << error;
        // Only the typed fields differ from the input: 0x0B becomes 04 for InfoTimeEdit=4, while
        // the contactor time 301 (2D 01) stays as read.
        EXPECT_EQ(AsBytes(EncodeMainParameters(v)), c.out.empty() ? c.in : c.out) << c.name;
    }
}

// A value that comes from a file (no record read before) goes out as it is,
// beyond the control's limits too, within what its field holds.
TEST(ParameterRecords, MainRecordFromAFile) {
    // No record was decoded into v, so every byte comes from the fields. The mask, contactor and
    // flag bytes are zero here.
    MainParameterValues v;
    v.InfoTimeEdit = 11;
    v.MaxPowerEdit = -5;         // -500 = 0xFFFFFE0C
    v.ContactorOnTimeEdit = 0;
    // 65535 fills bytes 12-13 as FF FF; MaxPowerTimeEdit's 255 fills byte 7.
    v.ReinitTimeEdit = 65535;
    v.MaxPowerTimeEdit = 255;
    EXPECT_EQ(AsBytes(EncodeMainParameters(v)),
              (Bytes{0x00, 0x00, 0x0B, 0x0C, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST(ParameterRecords, MainRecordFromTheDefaults) {
    // 3 s, 2 W = 200, 0 s, 15 s, 30 min, nothing ticked.
    EXPECT_EQ(AsBytes(EncodeMainParameters(MainParameterValues{})),
              (Bytes{0x00, 0x00, 0x03, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x1E, 0x00}));
    MainParameterValues all;
    // Ticking every row sets each bit that has a row. Contactor bit 6 has none, so it stays clear.
    for (bool& t : all.LCDCheckListBox) t = true;
    for (bool& t : all.ContactorControlCheckListBox) t = true;
    all.ReinitCheckBox = true;
    // Mask 0xFFFF; contactor bits 0-5 and 7; flags bits 0-4.
    EXPECT_EQ(AsBytes(EncodeMainParameters(all)),
              (Bytes{0xFF, 0xFF, 0x03, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xBF, 0x1F, 0x1E, 0x00}));
}

// Additional record layout: byte 0 is the signed auto-correction in seconds. Byte 1 holds the
// period in bits 5-7 and the shift mode in bits 0-1. Bytes 2-3 and 5-6 are the summer and winter
// change words, hour | day << 5 | month << 10. Bytes 4 and 7 are the signed shifts.
TEST(ParameterRecords, AdditionalRecordBothWays) {
    struct Case {
        const char* name;
        // Worked values: 0xC1 is 110 00001, period 6 ("30 минут") and mode 1 ("По таблице"). Word
        // 0x2B63 is month 10, day 27, hour 3, so 27.10 3 h. FF as a shift is -1. Mode 1 reads as
        // by table, 3 as automatic, 0 and 2 as none.
        Bytes in;
        std::map<std::string, std::string> shown;
        Bytes out;
    } cases[] = {
        {"byte 1 = 0xC1: 30 minutes, by table; 29.02 3 h (3 | 29 << 5 | 2 << 10)",
         {0x00, 0xC1, 0xA3, 0x0B, 0x01, 0x63, 0x2B, 0xFF},
         {{"PeriodComboBox", "30 минут"}, {"TimeShiftComboBox", "По таблице"}, {"SummerDateEdit", "29.02"},
          {"SummerTimeEdit", "3"}, {"SummerShiftEdit", "1"}, {"WinterDateEdit", "27.10"},
          {"WinterTimeEdit", "3"}, {"WinterShiftEdit", "-1"}},
         {0x00, 0xC1, 0xA3, 0x0B, 0x01, 0x63, 0x2B, 0xFF}},
        {"mode bits 2 (bit 1 alone) read as none and go back as they came",
         {0x05, 0x02, 0xA3, 0x0B, 0x00, 0x63, 0x2B, 0x00},
         {{"TimeShiftComboBox", "Нет"}, {"PeriodComboBox", "1 минута"}, {"SecAutoCorrectTimeEdit", "5"}},
         {0x05, 0x02, 0xA3, 0x0B, 0x00, 0x63, 0x2B, 0x00}},
        {"mode bits 3: automatic; bits 2 to 4 go back as they came; 1 hour",
         {0xFB, 0xFF, 0xA3, 0x0B, 0x00, 0x63, 0x2B, 0x00},
         {{"TimeShiftComboBox", "Автоматически"}, {"PeriodComboBox", "1 час"}, {"SecAutoCorrectTimeEdit", "-5"}},
         {0xFB, 0xFF, 0xA3, 0x0B, 0x00, 0x63, 0x2B, 0x00}},
        {"a zero word is no change date: 00.00, 0 h, and goes back as 0",
         {0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {{"SummerDateEdit", "00.00"}, {"SummerTimeEdit", "0"}, {"WinterDateEdit", "00.00"},
          {"TimeShiftComboBox", "По таблице"}, {"PeriodComboBox", "5 минут"}},
         {0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"corrections and shifts beyond their limits as the meter holds them",
         {0x80, 0x01, 0xA3, 0x0B, 0x05, 0x63, 0x2B, 0x80},
         {{"SecAutoCorrectTimeEdit", "-128"}, {"SummerShiftEdit", "5"}, {"WinterShiftEdit", "-128"}},
         {0x80, 0x01, 0xA3, 0x0B, 0x05, 0x63, 0x2B, 0x80}},
        {"hours below 2 and above 22 as read: 1.01 0 h, 31.12 23 h",
         {0x00, 0x01, 0x20, 0x04, 0x00, 0xF7, 0x33, 0x00},
         {{"SummerDateEdit", "01.01"}, {"SummerTimeEdit", "0"}, {"WinterDateEdit", "31.12"},
          {"WinterTimeEdit", "23"}},
         {0x00, 0x01, 0x20, 0x04, 0x00, 0xF7, 0x33, 0x00}},
    };
    // No field is changed here, so every case expects out equal to the bytes read, including bits
    // 2-4 of byte 1 and out-of-range values.
    for (const auto& c : cases) {
        AdditionalParameterValues v;
        DecodeAdditionalParameters(Record<8>(c.in), v);
        ExpectFields(v, c.shown, c.name);
        meter34::AdditionalParameterRecord out{};
        std::string reason;
        ASSERT_TRUE(EncodeAdditionalParameters(v, out, reason)) << c.name << ": " << reason;
        EXPECT_EQ(AsBytes(out), c.out) << c.name;
    }
}

TEST(ParameterRecords, AdditionalRecordRefusesWhatIsNoMoment) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
        const char* reason;  // "" = accepted
        // Accepted examples: 1.01 at hour 2 gives 2 | 1 << 5 | 1 << 10 = 0x0422, written as 22 04.
        // " 5.3 " gives 2 | 5 << 5 | 3 << 10 = 0x0CA2. Period 3 makes byte 1 0x60; period 0 with
        // mode 2 makes it 0x03. 29.02 is accepted while 30.02 is not.
        Bytes out;
    } cases[] = {
        {"no integration period chosen (the window's start)", {"PeriodComboBox="}, "не выбран период интеграции", {}},
        {"30 February", {"PeriodComboBox=0", "SummerDateEdit=30.02"}, "неверная дата перехода «30.02»", {}},
        {"winter date without a dot", {"PeriodComboBox=0", "WinterDateEdit=2710"}, "неверная дата перехода «2710»", {}},
        {"month 13", {"PeriodComboBox=0", "WinterDateEdit=01.13"}, "неверная дата перехода «01.13»", {}},
        {"empty", {"PeriodComboBox=0", "SummerDateEdit="}, "неверная дата перехода «»", {}},
        // 1.01 as the configuration file writes it; blanks around are no harm.
        {"one-digit day", {"PeriodComboBox=3", "SummerDateEdit=1.01", "WinterDateEdit= 5.3 "}, "",
         {0x00, 0x60, 0x22, 0x04, 0x00, 0xA2, 0x0C, 0x00}},
        {"29.02 3 h", {"PeriodComboBox=0", "SummerDateEdit=29.02", "SummerTimeEdit=3", "TimeShiftComboBox=2"}, "",
         {0x00, 0x03, 0xA3, 0x0B, 0x00, 0x22, 0x04, 0x00}},
    };
    for (const auto& c : cases) {
        AdditionalParameterValues v;
        std::string error;
        ASSERT_TRUE(common::ApplyAssignments(v.Fields(), c.set, error)) << c.name << ": " << error;
        meter34::AdditionalParameterRecord out{};
        std::string reason;
        const bool ok = EncodeAdditionalParameters(v, out, reason);
        // An empty reason marks a case that must encode, and only those cases have their bytes
        // checked.
        EXPECT_EQ(ok, *c.reason == 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        if (ok) {
            EXPECT_EQ(AsBytes(out), c.out) << c.name;
        }
    }

    // A word whose day and month make no date shows them as they came and
    // goes back as it came while the user leaves it; changed, it is refused:
    // day 0, month 13, hour 25.
    AdditionalParameterValues v;
    // Word 0x3419 is 25 | 0 << 5 | 13 << 10: hour 25, day 0, month 13. The winter word 0x0BA3 is
    // 29.02 3 h.
    const Bytes odd = {0x00, 0x01, 0x19, 0x34, 0x00, 0xA3, 0x0B, 0x00};
    DecodeAdditionalParameters(Record<8>(odd), v);
    EXPECT_EQ(v.SummerDateEdit, "00.13");
    EXPECT_EQ(v.SummerTimeEdit, 25);
    meter34::AdditionalParameterRecord out{};
    std::string reason;
    // Left untouched, the odd word passes and goes back unchanged.
    ASSERT_TRUE(EncodeAdditionalParameters(v, out, reason)) << reason;
    EXPECT_EQ(AsBytes(out), odd);
    // Once the hour changes, the word must be built from "00.13", which is no date, so encoding
    // fails with that text.
    v.SummerTimeEdit = 3;
    EXPECT_FALSE(EncodeAdditionalParameters(v, out, reason));
    EXPECT_EQ(reason, "неверная дата перехода «00.13»");

    // Values from a file (no record read): the hours and shifts the fields
    // hold go out as they are; "00.00" is the zero word whatever its hour.
    AdditionalParameterValues file;
    // Expected bytes: 0xC3 is period 6 in bits 5-7 with mode 2 written as 3. -128 is 80 and -2 is
    // FE. The summer word is 0, dropping hour 7.
    file.PeriodComboBox = 6;
    file.TimeShiftComboBox = 2;
    file.SecAutoCorrectTimeEdit = -128;
    file.SummerDateEdit = "00.00";
    file.SummerTimeEdit = 7;
    file.SummerShiftEdit = 127;
    file.WinterDateEdit = "29.02";
    file.WinterTimeEdit = 23;  // 23 | 29 << 5 | 2 << 10 = 0x0BB7
    file.WinterShiftEdit = -2;
    ASSERT_TRUE(EncodeAdditionalParameters(file, out, reason)) << reason;
    EXPECT_EQ(AsBytes(out), (Bytes{0x80, 0xC3, 0x00, 0x00, 0x7F, 0xB7, 0x0B, 0xFE}));
}

// Second-group layout: bytes 0-1 the second display mask, 2-5 power in hundredths of a watt, 6-9
// current in milliamperes (both signed), 10 and 13 the two times, 11-12, 14-15 and 17-18 the on
// times, 19 the external contactor rows. Defaults give C8 00 00 00 (2 W) and D0 07 00 00 (2000
// mA).
TEST(ParameterRecords, SecondGroupRecordBothWays) {
    struct Case {
        const char* name;
        // Worked values: FF FF FF 7F mA is 2147483.647 A, shown as 2147484. 9C FF FF FF is -100
        // hundredths, so -1 W. 18 FC FF FF is -1000 mA, so -1 A. Mask 0x07 ticks rows 0 to 2, and
        // contactor byte 0x3F ticks rows 0 to 5.
        Bytes in;
        std::map<std::string, std::string> shown;
        Bytes out;
    } cases[] = {
        {"every field, the fractions of a watt and an ampere too; bytes 16 and 20 to 25 go back as they came",
         {0x07, 0x00, 0x40, 0xE2, 0x01, 0x00, 0xDC, 0x05, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
          0x01, 0x34, 0x12, 0xA5, 0x2C, 0x01, 0x3F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
         {{"LCD2CheckListBox0", "1"}, {"LCD2CheckListBox2", "1"}, {"Max_AminusEdit", "1235"},
          {"Max_IEdit", "2"},  // 1500 mA = 1.5 A, halves away from zero
          {"Max_AminusTimeEdit", "255"}, {"Max_AminusOnTimeEdit", "65535"}, {"Max_ITimeEdit", "1"},
          {"Max_IOnTimeEdit", "4660"}, {"VoltageOnTimeEdit", "300"},
          {"ExternalContactorModeCheckListBox0", "1"}, {"ExternalContactorModeCheckListBox5", "1"}},
         {0x07, 0x00, 0x40, 0xE2, 0x01, 0x00, 0xDC, 0x05, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
          0x01, 0x34, 0x12, 0xA5, 0x2C, 0x01, 0x3F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {"mask bits beyond the rows go back as they came; the current at the edge of its 32 bits",
         {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {{"LCD2CheckListBox1", "1"}, {"Max_AminusEdit", "0"}, {"Max_IEdit", "2147484"},
          {"ExternalContactorModeCheckListBox4", "1"}},
         {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"negative power and current as the meter holds them",
         {0x00, 0x00, 0x9C, 0xFF, 0xFF, 0xFF, 0x18, 0xFC, 0xFF, 0xFF, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {{"Max_AminusEdit", "-1"}, {"Max_IEdit", "-1"}},
         {0x00, 0x00, 0x9C, 0xFF, 0xFF, 0xFF, 0x18, 0xFC, 0xFF, 0xFF, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    // Every case encodes unchanged, so out must equal in byte for byte, including mask bits beyond
    // the rows.
    for (const auto& c : cases) {
        SecondGroupParameterValues v;
        DecodeSecondGroupParameters(Record<26>(c.in), v);
        ExpectFields(v, c.shown, c.name);
        EXPECT_EQ(AsBytes(EncodeSecondGroupParameters(v)), c.out) << c.name;
    }
    // What the user changes is built anew: 3 A over 1.5 A is 3000 mA
    // (0x0BB8), a cleared row 0 clears bit 0 only; the rest stays as read.
    {
        SecondGroupParameterValues v;
        // Decoded from case 0, so the unshown bytes keep case 0's values.
        DecodeSecondGroupParameters(Record<26>(cases[0].in), v);
        // 3 A becomes 3000 mA, written as B8 0B at bytes 6-7.
        v.Max_IEdit = 3;
        // Row 0 is bit 0 of the mask, so 0x07 becomes 0x06.
        v.LCD2CheckListBox[0] = false;
        EXPECT_EQ(AsBytes(EncodeSecondGroupParameters(v)),
                  (Bytes{0x06, 0x00, 0x40, 0xE2, 0x01, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                         0x01, 0x34, 0x12, 0xA5, 0x2C, 0x01, 0x3F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    }
    // Before any read the bytes the window does not show are 0.
    EXPECT_EQ(AsBytes(EncodeSecondGroupParameters(SecondGroupParameterValues{})),
              (Bytes{0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}
