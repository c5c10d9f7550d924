// The meter session around every operation, and every command of the menu
// "Команда", against the emulator on a pseudo-terminal.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "Fixture.h"
#include "console/app/CurrencyEditor.h"
#include "console/app/MoneyLabels.h"
#include "sim/counter5x/Emulator.h"
#include "tests/console/link/Frames.h"
#include "tests/console/link/ScriptedMeter.h"

namespace {

using testsupport::RecordedBox;
using common::ui::BoxKind;

// Request codes the meter received, in order.
std::vector<int> RequestCodes(const sim5x::Emulator& meter) {
    // Replies are skipped, and so are requests of two bytes or fewer. The code is the request's
    // third byte.
    std::vector<int> codes;
    for (const auto& e : meter.log())
        if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes.size() > 2) codes.push_back(e.bytes[2]);
    return codes;
}

struct Session : ConnectedMeterFixture {
    // The common ending of a command: one information box.
    void ExpectSuccessOnly() {
        // Exactly one box is allowed, so any error box before the success box fails the count.
        ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
        EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
        EXPECT_EQ(ui->Last().caption, "Информация");
        EXPECT_EQ(ui->Last().kind, BoxKind::Information);
    }
    // The given texts come first, in order, and the general failure box always ends the list.
    // Every box must be an error box captioned "Ошибка".
    void ExpectFailure(std::initializer_list<QString> texts) {
        std::vector<QString> want(texts);
        want.push_back(QStringLiteral("Произошла ошибка!"));
        ASSERT_EQ(ui->boxes.size(), want.size()) << BoxTexts(*ui);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(ui->boxes[i].text, want[i]);
            EXPECT_EQ(ui->boxes[i].caption, "Ошибка");
            EXPECT_EQ(ui->boxes[i].kind, BoxKind::Error);
        }
    }
};

}  // namespace

TEST_F(Session, MeterNumberZeroIsRefusedWithoutADialogOrTraffic) {
    // Number 0 is refused before anything starts. RunCounterOperation returns false at once, and
    // the action shows the same box, so there are two boxes in all.
    CounterNumEdit()->setValue(0);
    EXPECT_FALSE(w->RunCounterOperation("x", [] { return true; }));
    Action("ContactorOffAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    for (const auto& b : ui->boxes) {
        EXPECT_EQ(b.text, "Укажите номер счетчика!");
        EXPECT_EQ(b.caption, "Ошибка");
    }
    // No progress title appeared, so no operation was started.
    EXPECT_TRUE(titles.titles.isEmpty());
    // The pause gives the emulator time to receive anything sent, so a zero count means nothing
    // was sent rather than nothing received yet.
    QThread::msleep(200);
    EXPECT_EQ(meter.counters().requests, 0u);
    EXPECT_EQ(meter.contactor(), sim5x::Contactor::On);
}

TEST_F(Session, AWrongIdentifierIsNamedInTheMessage) {
    // 4000000000 does not fit a signed 32-bit int. The message must print it as 4000000000, not as
    // a negative number.
    CounterIdentEdit()->setValue(4000000000.0);  // above the signed range: shown unsigned
    Action("ContactorOffAction")->trigger();
    ExpectFailure({"Ошибка подключения к счетчику зав.номер: 1234567; идентификатор: 4000000000"});
    EXPECT_EQ(meter.contactor(), sim5x::Contactor::On);
    // The session is ended before and after the attempt.
    EXPECT_TRUE(meter.waitUntil([](const sim5x::Counters& c) { return c.sessionsEnded >= 2; }, 10000));
    // The meter received no authorization at all.
    EXPECT_EQ(meter.counters().authorizations, 0u);
}

TEST_F(Session, AnUnsupportedVersionTouchesNoAreaAndStillEndsTheSession) {
    meter.updateFaults([](sim5x::Faults& f) { f.reportVersion = 55; });
    Action("ChangeCurrencyAction")->trigger();  // would read area 14
    ExpectFailure({"Текущая версия счетчика [v.55] не поддерживается программой"});
    ASSERT_TRUE(meter.waitUntil([](const sim5x::Counters& c) { return c.sessionsEnded >= 2; }, 10000));
    // The test waits for the second session end so that the last request is in the log. Only codes
    // 2, 3 and 2 appear, so no area was read.
    EXPECT_EQ(RequestCodes(meter), (std::vector<int>{2, 3, 2}));
}

TEST_F(Session, AFailureAfterCancelIsReportedAsCancelledAndTrue) {
    // One refusal is queued, so the contactor command fails on the meter. The refusal count
    // checked at the end confirms the refusal was used.
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({14, '0', 2}); });
    // Cancel is pressed inside the operation, before the failing command runs. The wrapper then
    // reports the cancel instead of the failure and returns true: one information box and no error
    // box.
    const bool result = w->RunCounterOperation("Выключение контактора", [this] {
        // The user presses "Отмена" while the command is under way.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) r->Button1->click();
        return w->CurrentLink->ContactorCommand(console::ContactorKind::Off);
    });
    EXPECT_TRUE(result);
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Отменено пользователем!");
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(meter.counters().refusals, 1u);
}

TEST_F(Session, AnErrorOfThePortEndsTheOperationWithItsText) {
    // The emulator goes away while the port stays open, so the next exchange on the port fails.
    meter.stop();  // the line goes away under the open port
    Action("ContactorOffAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    // The first box carries the port's own error text, followed by the general failure box.
    EXPECT_TRUE(ui->boxes[0].text.startsWith("Error ")) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[1].text, "Произошла ошибка!");
}

TEST_F(Session, EveryCommandReachesTheMeter) {
    using sim5x::Contactor;
    struct Row {
        const char* action;
        const char* title;
        std::function<void(sim5x::Emulator&)> before;
        std::function<bool(sim5x::Emulator&)> after;
    } rows[] = {
        {"WriteDateTimeAction", "Запись даты и времени счетчика",
         [](auto& m) { m.setClock(common::DateTime::makeOrEmpty(2001, 1, 1)); },
         [](auto& m) { return std::llabs(m.clockOffsetMs()) < 60000; }},
        {"CardModeOnAction", "Установка режима предоплаты",
         [](auto& m) { m.withMeter([](sim5x::MeterModel& mm) { mm.setCardMode(false); }); },
         [](auto& m) { return m.cardMode(); }},
        {"ContactorOffAction", "Выключение контактора", {},
         [](auto& m) { return m.contactor() == Contactor::Off; }},
        {"ContactorReleaseAction", "Освобождение контактора", {},
         [](auto& m) { return m.contactor() == Contactor::Released; }},
        {"ContactorOnAction", "Включение контактора", {},
         [](auto& m) { return m.contactor() == Contactor::On; }},
        {"RangeMode100Action", "Перевод в режим копеек", {}, [](auto& m) { return m.kopecks(); }},
        {"RangeMode1Action", "Перевод в режим рублей", {}, [](auto& m) { return !m.kopecks(); }},
        // Already in rubles: the meter refuses with reason 3, which counts as done.
        {"RangeMode1Action", "Перевод в режим рублей", {},
         [](auto& m) { return !m.kopecks() && m.counters().refusals == 1; }},
        {"DopChannel1OnAction", "Включение доп. канала", {}, [](auto& m) { return m.channel(1); }},
        {"DopChannel2OnAction", "Включение доп. канала", {}, [](auto& m) { return m.channel(2); }},
        {"DopChannel1OffAction", "Включение доп. канала", {},
         [](auto& m) { return !m.channel(1) && m.channel(2); }},
        {"DopChannel2OffAction", "Включение доп. канала", {}, [](auto& m) { return !m.channel(2); }},
    };
    // Rows run in order against the same meter, so each row starts from the state the previous one
    // left. The second rubles row relies on the first having switched to rubles.
    for (const auto& r : rows) {
        QAction* a = Action(r.action);
        SCOPED_TRACE(a->objectName().toStdString());
        // before sets up a state the command must change, such as a clock set to 2001.
        if (r.before) r.before(meter);
        // Boxes and titles are cleared for each row, so each row's checks see only its own
        // command.
        ui->Clear();
        titles.titles.clear();
        a->trigger();
        // Each command shows exactly one progress title. All four channel actions share the title
        // "Включение доп. канала".
        EXPECT_EQ(titles.titles, QStringList{r.title});
        ExpectSuccessOnly();
        // after reads the emulator's state. For the clock row, the meter must be within 60000 ms
        // of the time written.
        EXPECT_TRUE(r.after(meter));
    }
}

TEST_F(Session, TheClockIsShownInItsOwnBox) {
    // 29 February 2024 is a leap day.
    meter.setClock(common::DateTime::makeOrEmpty(2024, 2, 29, 13, 5, 7));
    Action("ReadDateTimeAction")->trigger();
    EXPECT_EQ(titles.titles, QStringList{"Чтение даты и времени счетчика"});
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    // The clock is shown in a plain box, which comes before the success box.
    EXPECT_EQ(ui->boxes[0].kind, BoxKind::Plain);
    // Only up to the minutes is compared, since the seconds may have moved on between setting the
    // clock and reading it.
    EXPECT_TRUE(ui->boxes[0].text.startsWith("29.02.2024 13:05:")) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[1].text, "Выполнено успешно!");
}

TEST_F(Session, ARefusedCommandFailsThroughTheWrapper) {
    meter.updateFaults([](sim5x::Faults& f) {
        f.refusals.push_back({14, 'F', 2});
        f.refusals.push_back({17, 'S', 2});  // a refusal other than "already in that mode"
    });
    Action("ContactorReleaseAction")->trigger();
    // No specific text comes before the general failure box. These refusals do not count as done.
    ExpectFailure({});
    ui->Clear();
    Action("RangeMode100Action")->trigger();
    ExpectFailure({});
    // Neither command changed the meter.
    EXPECT_EQ(meter.contactor(), sim5x::Contactor::On);
    EXPECT_FALSE(meter.kopecks());
}

TEST_F(Session, CurrencyIsReadEditedAndWritten) {
    QString shown;
    // The hook stores in shown what the editor displayed and enters KZT.
    AnswerCurrencyEditor(shown, "KZT");
    Action("ChangeCurrencyAction")->trigger();
    EXPECT_EQ(shown, "RUB");
    // The read and the write each run as an operation of their own, and each ends with its own
    // success box.
    EXPECT_EQ(titles.titles, (QStringList{"Чтение идентификатора валюты", "Запись идентификатора валюты"}));
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[0].text, "Выполнено успешно!");
    EXPECT_EQ(ui->boxes[1].text, "Выполнено успешно!");
    EXPECT_EQ(meter.currency(), "KZT");
    // The window keeps the written text in CurrencyText.
    EXPECT_EQ(Commands().CurrencyText, "KZT");
}

TEST_F(Session, CancellingTheCurrencyDialogWritesNothing) {
    // The hook types USD and then cancels, so the typed text must not reach the meter.
    testsupport::WhenDialogOpens("console::TFrmInputCurrency", [](QWidget* d) {
        auto& dlg = *static_cast<console::TFrmInputCurrency*>(d);
        dlg.CurrencyEdit->setText("USD");
        dlg.CancelButton->click();
    });
    Action("ChangeCurrencyAction")->trigger();
    // Only the read ran, and the write was never started.
    EXPECT_EQ(titles.titles, QStringList{"Чтение идентификатора валюты"});
    EXPECT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(Commands().CurrencyText, "");
    EXPECT_EQ(meter.currency(), "RUB");
    // The single authorization belongs to the read's session.
    EXPECT_EQ(meter.counters().authorizations, 1u);
}

TEST_F(Session, AFailedCurrencyReadOpensNoEditor) {
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({6, 14, 2}); });
    bool opened = false;
    // If the editor appears anyway, the hook records it and rejects the dialog so that it cannot
    // block the test.
    testsupport::WhenDialogOpens(
        "console::TFrmInputCurrency", [&](QWidget* d) {
            opened = true;
            static_cast<QDialog*>(d)->reject();
        },
        300);
    Action("ChangeCurrencyAction")->trigger();
    ExpectFailure({});
    // The wait leaves room for the editor to open late. It must not have opened at all.
    WaitFor([&] { return opened; }, 400);
    EXPECT_FALSE(opened);
}

TEST_F(Session, MoneyLabelsFollowTheMeterMode) {
    // A page that owns money labels, as the parameter and tariff pages do.
    auto* page = new QWidget(PageControl1());
    QLabel maxSum, alarm, off, tariff[2][4];
    auto* money = new console::TMoneyLabels(w->Host(), page);
    money->param2MAXSUMMLabel = &maxSum;
    money->param2AlarmValueLabel = &alarm;
    money->param2OffValueLabel = &off;
    for (int g = 0; g < 2; ++g)
        for (int t = 0; t < 4; ++t) money->TariffValueLabels[g][t] = &tariff[g][t];
    // A command runs after each mode switch, and the labels follow the mode the meter reported
    // during it.
    meter.setKopecks(true);
    Action("ContactorOnAction")->trigger();
    EXPECT_EQ(maxSum.text(), "Макс. сумма разовой загрузки (коп.)");
    EXPECT_EQ(alarm.text(), "Дебет предупреждения (коп.)");
    EXPECT_EQ(off.text(), "Дебет отключения (коп.)");
    // The tariff number is the second index plus one: [1][3] reads "Тариф 4", and [0][0] below
    // reads "Тариф 1".
    EXPECT_EQ(tariff[1][3].text(), "Тариф 4 (коп./кВт·ч)");
    meter.setKopecks(false);
    Action("ContactorOnAction")->trigger();
    EXPECT_EQ(maxSum.text(), "Макс. сумма разовой загрузки (руб.)");
    EXPECT_EQ(tariff[0][0].text(), "Тариф 1 (руб./кВт·ч)");
    EXPECT_EQ(tariff[1][2].text(), "Тариф 3 (руб./кВт·ч)");
    delete page;
}

TEST_F(OstrilonFixture, AClockThatIsNoDateGivesNoClockBox) {
    // Only the authorization and the clock read get an answer in this script.
    testmeter::ScriptedMeter meter([](std::uint8_t code) -> testmeter::ScriptedMeter::Bytes {
        if (code == console::Code::Authorize) return testframes::Frame(4, {53, 0, 0, 0, 0, 1, 0, 0});
        // 31st of month 13
        if (code == console::Code::ReadDateTime) return testframes::Frame(7, {7, 5, 13, 4, 31, 13, 24, 20});
        return {};
    });
    ConnectSerial(meter.path());
    ASSERT_NE(w->CurrentLink, nullptr) << BoxTexts(*ui);
    AddressDefaultMeter();
    Action("ReadDateTimeAction")->trigger();
    // An impossible date yields no clock box, only the general failure box.
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Произошла ошибка!");
    // Disconnecting here closes the port while the scripted meter still exists, before it goes out
    // of scope.
    DisconnectButton()->click();
}
