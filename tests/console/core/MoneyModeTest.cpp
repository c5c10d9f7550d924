// The money unit of the captions follows the meter's money mode.
#include "SimMeter.h"
#include "console/core/MoneyMode.h"
#include "console/core/Session.h"

// Checks MoneyCaptions for both modes: the maximum-sum and both debit captions in full, and only
// the first and last of the four tariff captions.
TEST(MoneyCaptions, RublesAndKopecks) {
    struct Row {
        bool rubles;
        const char *maxSum, *alarm, *off, *tariff1, *tariff4;
    } rows[] = {
        {true, "Макс. сумма разовой загрузки (руб.)", "Дебет предупреждения (руб.)", "Дебет отключения (руб.)",
         "Тариф 1 (руб./кВт·ч)", "Тариф 4 (руб./кВт·ч)"},
        {false, "Макс. сумма разовой загрузки (коп.)", "Дебет предупреждения (коп.)", "Дебет отключения (коп.)",
         "Тариф 1 (коп./кВт·ч)", "Тариф 4 (коп./кВт·ч)"},
    };
    for (const auto& r : rows) {
        const auto t = console::core::MoneyCaptions(r.rubles);
        EXPECT_EQ(t.MaxSum, r.maxSum);
        EXPECT_EQ(t.AlarmDebit, r.alarm);
        EXPECT_EQ(t.OffDebit, r.off);
        // ASSERT rather than EXPECT because indexes 0 and 3 are read next, and a shorter vector
        // would be indexed past its end.
        ASSERT_EQ(t.Tariffs.size(), 4u);
        EXPECT_EQ(t.Tariffs[0], r.tariff1);
        EXPECT_EQ(t.Tariffs[3], r.tariff4);
    }
}

using MoneyMode = testcore::SimMeter;

// The caption is built from link.RublesMode inside the session, so the unit must already be set by
// the login itself: a meter in kopecks gives the kopecks caption with no range command sent.
TEST_F(MoneyMode, TheLoginGivesTheUnit) {
    for (const bool kopecks : {true, false}) {
        meter.setKopecks(kopecks);
        std::string maxSum;
        EXPECT_EQ(console::core::WithSession(link, testcore::kMeter, testcore::kIdent,
                                             [&] {
                                                 maxSum = console::core::MoneyCaptions(link.RublesMode).MaxSum;
                                                 return true;
                                             }),
                  console::core::SessionOutcome::Done);
        EXPECT_EQ(maxSum, kopecks ? "Макс. сумма разовой загрузки (коп.)" : "Макс. сумма разовой загрузки (руб.)");
    }
}

TEST_F(MoneyMode, ARangeChangeGivesTheNewUnitAtOnce) {
    meter.setKopecks(false);
    struct Step {
        console::RangeKind kind;
        bool rubles;
    };
    // Each change, and one to the mode the meter already has (refused with reason 3).
    for (const Step s : {Step{console::RangeKind::Kopecks, false}, Step{console::RangeKind::Kopecks, false},
                         Step{console::RangeKind::Rubles, true}}) {
        // The second Kopecks step finds the meter already in kopecks and is refused with reason 3,
        // yet the session still ends Done and the unit stays kopecks.
        EXPECT_EQ(console::core::WithSession(link, testcore::kMeter, testcore::kIdent,
                                             [&] { return link.SetRangeMode(s.kind); }),
                  console::core::SessionOutcome::Done);
        EXPECT_EQ(link.RublesMode, s.rubles);
        // meter.kopecks() is the emulator's own state, so this shows that the command reached the
        // meter and that the link's flag agrees with it.
        EXPECT_EQ(meter.kopecks(), !s.rubles);
    }
    // A change the meter refuses for another reason leaves the unit as it was.
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({console::Code::RangeMode, -1, 2}); });
    // A refusal with reason 2 makes the session OperationFailed instead of Done, and RublesMode
    // keeps the true left by the last step.
    EXPECT_EQ(console::core::WithSession(link, testcore::kMeter, testcore::kIdent,
                                         [&] { return link.SetRangeMode(console::RangeKind::Kopecks); }),
              console::core::SessionOutcome::OperationFailed);
    EXPECT_TRUE(link.RublesMode);
}
