/*
 * Tests named fields bound to the members of a Values object: fields built from it read and write
 * those members directly. The tests cover the text of each field kind, parsing "NAME=VALUE"
 * assignments that apply all or nothing, clamping integers to their control limits, and values
 * from a file that keep a wider record range set with Holds.
 */
#include <gtest/gtest.h>

#include "common/core/Fields.h"

using common::Field;

namespace {

// The items of the choice field: the default index 1 reads as its second item.
constexpr const char* kPeriods[] = {"1 минута", "30 минут", "60 минут"};

struct Values {
    int InfoTimeEdit = 5;
    bool ReinitCheckBox = false;
    int PeriodComboBox = 1;
    std::string APNEdit = "internet";
    // AddTicks turns these into three tick fields, named with suffixes 0 to 2.
    bool LCDCheckListBox[3] = {true, false, true};

    // Each call builds new fields bound to this object's members, so the object must outlive them.
    common::Fields Fields() {
        common::Fields f = {Field::Integer("InfoTimeEdit", InfoTimeEdit, 0, 255),
                            Field::Tick("ReinitCheckBox", ReinitCheckBox),
                            Field::Choice("PeriodComboBox", PeriodComboBox, kPeriods),
                            Field::Text("APNEdit", APNEdit, 29)};
        common::AddTicks(f, "LCDCheckListBox", LCDCheckListBox, 3);
        return f;
    }
};

}  // namespace

TEST(Fields, TextOfEveryKind) {
    Values v;
    std::vector<std::string> lines;
    // Text per kind: an integer in decimal, a tick as 0 or 1, a choice as its item's text, free
    // text as it stands.
    for (const auto& f : v.Fields()) lines.push_back(f.name + "=" + common::FieldText(f));
    EXPECT_EQ(lines, (std::vector<std::string>{"InfoTimeEdit=5", "ReinitCheckBox=0", "PeriodComboBox=30 минут",
                                               "APNEdit=internet", "LCDCheckListBox0=1", "LCDCheckListBox1=0",
                                               "LCDCheckListBox2=1"}));
    // Index -1 selects no item and reads as empty text.
    v.PeriodComboBox = -1;
    EXPECT_EQ(common::FieldText(v.Fields()[2]), "");
}

TEST(Fields, AssignmentsTakeWhatTheControlsCanTake) {
    // The first case shows names and item texts matched regardless of case. A bare number for a
    // choice is an item index. Each refusal quotes the field and the value, and the last case
    // checks that an earlier accepted assignment is undone.
    struct Case {
        std::vector<std::string> assignments;
        bool ok;
        const char* error;
    } cases[] = {
        {{"InfoTimeEdit=255", "reinitcheckbox=1", "PeriodComboBox=60 МИНУТ", "LCDCheckListBox1=1"}, true, ""},
        {{"PeriodComboBox=0"}, true, ""},  // an item index
        {{"InfoTimeEdit=256"}, false, "«InfoTimeEdit»: 256 вне диапазона 0..255"},
        {{"InfoTimeEdit=5x"}, false, "«InfoTimeEdit»: не целое число: «5x»"},
        {{"ReinitCheckBox=2"}, false, "«ReinitCheckBox»: 0 или 1, а не «2»"},
        {{"PeriodComboBox=15 минут"}, false,
         "«PeriodComboBox»: нет пункта «15 минут» (есть «1 минута», «30 минут», «60 минут»)"},
        {{"APNEdit=" + std::string(30, 'a')}, false, "«APNEdit»: не длиннее 29 байт"},
        {{"NoSuchEdit=1"}, false, "нет поля «NoSuchEdit»"},
        {{"InfoTimeEdit"}, false, "«InfoTimeEdit»: нужно ИМЯ=ЗНАЧЕНИЕ"},
        // All or nothing: the first assignment is taken back when the second is refused.
        {{"InfoTimeEdit=7", "LCDCheckListBox9=1"}, false, "нет поля «LCDCheckListBox9»"},
    };
    for (const auto& c : cases) {
        Values v;
        auto fields = v.Fields();
        std::string error;
        EXPECT_EQ(common::ApplyAssignments(fields, c.assignments, error), c.ok) << c.assignments[0];
        EXPECT_EQ(error, c.error) << c.assignments[0];
        // On refusal, both members must equal those of a fresh Values, so nothing was partly
        // applied.
        if (!c.ok) {
            Values untouched;
            EXPECT_EQ(v.InfoTimeEdit, untouched.InfoTimeEdit) << c.assignments[0];
            EXPECT_EQ(v.PeriodComboBox, untouched.PeriodComboBox) << c.assignments[0];
        }
    }
    Values v;
    auto fields = v.Fields();
    std::string error;
    // Repeats the first case on a fresh object: "60 МИНУТ" selects index 2 and the tick with
    // suffix 1 is set.
    ASSERT_TRUE(common::ApplyAssignments(fields, cases[0].assignments, error)) << error;
    EXPECT_EQ(v.InfoTimeEdit, 255);
    EXPECT_TRUE(v.ReinitCheckBox);
    EXPECT_EQ(v.PeriodComboBox, 2);
    EXPECT_TRUE(v.LCDCheckListBox[1]);
}

TEST(Fields, ClampPutsNumbersWithinTheirLimits) {
    Values v;
    common::Fields f = {Field::Integer("InfoTimeEdit", v.InfoTimeEdit, 3, 10),
                        Field::Choice("PeriodComboBox", v.PeriodComboBox, kPeriods)};
    // With limits 3..10: 0 and -50 rise to 3, 11 falls to 10, and 3, 7 and 10 stay.
    for (const auto& [in, out] : {std::pair{0, 3}, {3, 3}, {7, 7}, {10, 10}, {11, 10}, {-50, 3}}) {
        v.InfoTimeEdit = in;
        // Index 9 lies past the three items, yet the choice is not changed.
        v.PeriodComboBox = 9;  // only numbers are clamped
        common::ClampToLimits(f);
        EXPECT_EQ(v.InfoTimeEdit, out) << in;
        EXPECT_EQ(v.PeriodComboBox, 9);
    }
}

// A value the meter's record holds beyond the control's limits: what a user
// types is held to the limits, what comes from a file keeps the record's range,
// and its text reads back as the same value.
TEST(Fields, ValuesBeyondTheControlKeepTheRecordsRange) {
    int number = 5, choice = 0;
    // The control allows 3..10, while a value from a file may range over 0..255.
    const Field integer = Field::Integer("InfoTimeEdit", number, 3, 10).Holds(0, 255);
    // The choice may hold -1 (no item) up to 255 from a file, beyond its three items.
    const Field item = Field::Choice("PeriodComboBox", choice, kPeriods).Holds(-1, 255);
    struct Case {
        const Field* field;
        const char* text;
        // typed is the expected result of setting the text as the user would; fromFile is the
        // expected result of setting it from a file.
        bool typed, fromFile;
        int value;  // after the file's text
        const char* readBack;
    } cases[] = {
        {&integer, "11", false, true, 11, "11"},
        {&integer, "0", false, true, 0, "0"},
        {&integer, "255", false, true, 255, "255"},
        {&integer, "256", false, false, 255, "255"},
        {&integer, "7", true, true, 7, "7"},
        {&item, "7", false, true, 7, "7"},
        {&item, "255", false, true, 255, "255"},
        {&item, "256", false, false, 255, "255"},
        {&item, "60 минут", true, true, 2, "60 минут"},
        {&item, "", true, true, -1, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        // Both are reset so that a value accepted in one case does not carry into the next.
        number = 5;
        choice = 0;
        EXPECT_EQ(common::SetFieldText(*c.field, c.text, error), c.typed) << c.text;
        EXPECT_EQ(common::SetFieldRecordText(*c.field, c.text, error), c.fromFile) << c.text;
        // A text the file may not hold is refused, and the value is not checked.
        if (!c.fromFile) continue;
        EXPECT_EQ(c.field == &integer ? number : choice, c.value) << c.text;
        EXPECT_EQ(common::FieldText(*c.field), c.readBack) << c.text;
        // Within limits exactly where typing was accepted: 11 is accepted from a file but lies
        // outside 3..10, so the check fails; 7 passes.
        EXPECT_EQ(common::WithinLimits(*c.field), c.typed) << c.text;
    }
}
