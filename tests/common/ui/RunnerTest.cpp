// The operation runner dialog and the formats of dates and numbers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "common/core/Timings.h"
#include "common/core/Wait.h"
#include "common/ui/FormatSettings.h"
#include "common/ui/OperationProgress.h"
#include "tests/support/qt/ScriptedUi.h"

using namespace common::ui;

namespace {

// The fixture sets runnerStartMs to 10 and installs the event hook for each test. TearDown
// restores the timings and clears the hook so later tests start from the defaults.
struct Runner : ::testing::Test {
    testsupport::ScriptedUi ui;
    void SetUp() override {
        common::timings().runnerStartMs = 10;
        InstallEventHook();
    }
    void TearDown() override {
        common::ResetTimings();
        common::SetProcessEventsHook({});
    }
};

// Returns the visible runner dialog among the top-level widgets, or nullptr when none is shown.
TFrmOperationProgress* OpenRunner() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TFrmOperationProgress*>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

TEST_F(Runner, ResultCodesFollowTheOperation) {
    EXPECT_EQ(RunOperation(nullptr, "c", "t", [] { return true; }), kResultOk);
    EXPECT_EQ(RunOperation(nullptr, "c", "t", [] { return false; }), kResultFailed);
    // "Отмена" pressed while the operation lets events through.
    EXPECT_EQ(RunOperation(nullptr, "c", "t",
                           [] {
                               // The operation looks up the dialog from inside itself, because it
                               // runs while the dialog is open.
                               auto* d = OpenRunner();
                               if (!d) return true;
                               EXPECT_EQ(d->windowTitle(), "c");
                               EXPECT_EQ(d->Label1->text(), "t");
                               EXPECT_EQ(d->Button1->text(), "Отмена");
                               QTest::mouseClick(d->Button1, Qt::LeftButton);
                               common::SleepMs(30);  // the hook processes the click
                               // Returning false after a cancel gives kResultCancelled rather than
                               // kResultFailed.
                               return !CancelRequested();
                           }),
              kResultCancelled);
    // Neither a cancel nor a plain false shows a message box.
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Runner, AnExceptionEndsTheOperationWithItsText) {
    // The exception is caught, its text is shown in a box captioned "Ошибка", and the result is
    // kResultFailed.
    EXPECT_EQ(RunOperation(nullptr, "c", "t", []() -> bool { throw std::runtime_error("COM port not opened"); }),
              kResultFailed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.Last().text, "COM port not opened");
    EXPECT_EQ(ui.Last().caption, "Ошибка");
}

// Escape and the frame's close button do what "Отмена" does: the operation
// is asked to stop, and the dialog stays until it has.
TEST_F(Runner, StepsShowOnTheSecondLineEscapeAndCloseAskToStop) {
    QString seen;
    bool stillOpen = false, escapeCancels = false;
    EXPECT_EQ(RunOperation(nullptr, "c", "t",
                           [&] {
                               // The step text goes to the dialog's second label.
                               SetStep("Чтение блока 3");
                               auto* d = OpenRunner();
                               EXPECT_TRUE(d->windowFlags() & Qt::WindowCloseButtonHint);
                               QTest::keyClick(d, Qt::Key_Escape);
                               common::SleepMs(20);
                               escapeCancels = CancelRequested();
                               // Clearing the flag lets the close() that follows show that closing
                               // sets it again.
                               SetCancelRequested(false);
                               d->close();
                               common::SleepMs(20);
                               // The dialog is still visible after close(), because the operation
                               // has not finished.
                               stillOpen = d->isVisible();
                               seen = stillOpen ? d->Label2->text() : QString();
                               return !CancelRequested();
                           }),
              kResultCancelled);
    EXPECT_TRUE(escapeCancels);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(seen, "Чтение блока 3");
}

TEST_F(Runner, WrapperReceivesTheOperation) {
    int calls = 0;
    // The wrapper receives the operation and runs it once, and the wrapper's false result is the
    // one returned.
    EXPECT_EQ(RunOperation(nullptr, "c", "t", [&] { ++calls; return true; },
                           [&](const Operation& op) { return op() && false; }),
              kResultFailed);
    EXPECT_EQ(calls, 1);
}

TEST(Formats, RussianDatesTimesAndNumbers) {
    // SetFormats sets the formats that the free functions below use.
    SetFormats(FormatSettings::Russian());
    const auto t = *common::DateTime::make(2024, 2, 9, 7, 5, 3);
    EXPECT_EQ(FormatDateTime(t), "09.02.2024 7:05:03");
    EXPECT_EQ(FormatDateTime(*common::DateTime::make(2024, 2, 9)), "09.02.2024");  // midnight: date alone
    EXPECT_EQ(FormatFixed(-2.5, 2), "-2,50");
    // Month names are zero-based, so index 0 is January.
    EXPECT_EQ(common::ui::LongMonthNames().value(0), "Январь");
    // A default DateTime is written as empty text.
    EXPECT_EQ(FormatDateTime(common::DateTime{}), "");
}
