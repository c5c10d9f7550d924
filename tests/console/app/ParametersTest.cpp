// The pages "Параметры" and "Тарифы, Временные зоны, Сезоны" in the window:
// their actions and menus, the controls bound to the meter's areas through
// a read and a write against the emulator, the page buttons, and profiles.
#include <QDateEdit>
#include <QFile>
#include <QTest>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include "Fixture.h"
#include "common/ui/FieldBinding.h"
#include "common/core/AtomicFile.h"
#include "console/app/CalendarEditor.h"
#include "console/app/Main_Tariffs.h"
#include "console/app/ParameterValues.h"
#include "sim/counter5x/Emulator.h"

namespace {

using common::ui::BoxKind;

// Requests of the meter with code.
int Requests(const sim5x::Emulator& meter, int code) {
    // Byte 2 of each logged request is compared with code. Frames of two bytes or fewer are
    // skipped, so that index is always in range.
    int n = 0;
    for (const auto& e : meter.log())
        if (e.kind == sim5x::LogEntry::Kind::Request && e.bytes.size() > 2 && e.bytes[2] == code) ++n;
    return n;
}

// Every message after a successful profile save or load ends with this note, as the profile tests
// below check.
const QString kProfileNote = QStringLiteral("Обращаем Ваше внимание, что \"Параметры безопасности\" не сохраняются в профиле!");

// Helpers on top of a window that is connected to the emulator and addressed to its meter.
struct Pages : ConnectedMeterFixture {
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QComboBox* Combo(const char* name) const { return Find<QComboBox>(name); }
    // "Прочитать параметры", ending in its success box (then cleared).
    void Read() {
        // Each session sends an end-of-session frame before its login and another one at its
        // close, so a complete read raises sessionsEnded by two. Counting from the value taken
        // here avoids a race with the last frame, which is still on its way.
        const auto ended = meter.counters().sessionsEnded;
        Action("ReadParametersAction")->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
        // The read must leave exactly one box, the success box; anything else stops the test here
        // with every recorded box listed.
        ASSERT_EQ(ui->Last().text, "Выполнено успешно!");
        // The last end of the session is written, not waited on: the meter takes it now.
        ASSERT_TRUE(meter.waitUntil([&](const sim5x::Counters& n) { return n.sessionsEnded >= ended + 2; }, 10000));
        // Clearing the boxes lets the caller count only what its own later steps show.
        ui->Clear();
    }
    // "Записать параметры" with the current password given.
    void Write(const QString& password) {
        // The queued text answers the password prompt that the write shows. With nothing queued
        // the prompt gets no answer and nothing is written, as
        // WriteAsksForThePasswordAndWritesWhatThePagesHold checks.
        ui->inputAnswers.push_back(password);
        Action("WriteParametersAction")->trigger();
    }
};

}  // namespace

TEST_F(Pages, ActionsMenusAndStartValues) {
    EXPECT_EQ(PageControl1()->count(), 3);
    EXPECT_EQ(PageControl1()->tabText(0), "Параметры");
    EXPECT_EQ(PageControl1()->tabText(1), "Тарифы, Временные зоны, Сезоны");
    EXPECT_EQ(PageControl1()->tabText(2), "Статистика");

    const auto commands = Menu("CommandMenu")->actions();
    // The order is: read, write, a separator, then the meter commands starting with the clock
    // read.
    ASSERT_GE(commands.size(), 3);
    EXPECT_EQ(commands[0], Action("ReadParametersAction"));
    EXPECT_EQ(commands[1], Action("WriteParametersAction"));
    EXPECT_TRUE(commands[2]->isSeparator());
    EXPECT_EQ(commands[3], Action("ReadDateTimeAction"));
    EXPECT_EQ(Action("ReadParametersAction")->text(), "Прочитать параметры");
    EXPECT_EQ(Action("WriteParametersAction")->text(), "Записать параметры");
    EXPECT_EQ(Action("ReadParametersAction")->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(Action("WriteParametersAction")->shortcut(), QKeySequence("Ctrl+W"));
    const auto file = Menu("FileMenu")->actions();
    ASSERT_EQ(file.size(), 4);
    EXPECT_EQ(file[0], Action("LoadProfileAction"));
    EXPECT_EQ(file[1], Action("SaveProfileAction"));
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3], Action("ExitAction"));
    EXPECT_EQ(Action("LoadProfileAction")->text(), "Загрузить профиль");
    EXPECT_EQ(Action("SaveProfileAction")->text(), "Сохранить профиль");
    EXPECT_EQ(Action("LoadProfileAction")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Action("SaveProfileAction")->shortcut(), QKeySequence("Ctrl+S"));

    // Without a link the parameter actions wait; the profiles do not need one.
    DisconnectButton()->click();
    EXPECT_FALSE(Action("ReadParametersAction")->isEnabled());
    EXPECT_FALSE(Action("WriteParametersAction")->isEnabled());
    EXPECT_TRUE(Action("LoadProfileAction")->isEnabled());
    EXPECT_TRUE(Action("SaveProfileAction")->isEnabled());

    // The switch dates start at today's day and month, so the expected text is computed rather
    // than fixed.
    const QString today = QDate::currentDate().toString("dd.MM");
    EXPECT_EQ(Edit("paramSWTIME0MDHEdit")->text(), today);
    EXPECT_EQ(Edit("paramSWTIME1MDHEdit")->text(), today);
    EXPECT_EQ(Find<QTimeEdit>("paramSWTIME0MDH1Edit")->time(), QTime(0, 0));
    EXPECT_EQ(Find<QTimeEdit>("contactorHHMMendEdit")->displayFormat(), "HH:mm");
    EXPECT_EQ(Combo("paramFLAGSbit0ComboBox")->currentText(), "Да");
    EXPECT_EQ(Combo("paramFLAGSbit1ComboBox")->currentText(), "Автоматически");
    EXPECT_EQ(Combo("paramFLAGSbit2ComboBox")->currentText(), "Нет");
    EXPECT_EQ(Combo("paramFLAGSbit3ComboBox")->currentText(), "Да");
    // The combo for flag bits 4 and 5 offers three values and starts at "15"; a read later sets
    // "30".
    EXPECT_EQ(Combo("paramFLAGSbit45ComboBox")->currentText(), "15");
    EXPECT_EQ(Combo("paramFLAGSbit45ComboBox")->count(), 3);
    EXPECT_EQ(Combo("contactorUPRbit7ComboBox")->currentText(), "Да");
    EXPECT_EQ(Combo("dopchNUMTAR13bit7ComboBox")->currentText(), "Прямое");
    EXPECT_EQ(Combo("pictarifTarifComboBox")->currentText(), "Т1");
    // Zone tariff combos start with no item chosen (-1) out of four items.
    EXPECT_EQ(Combo("timezone05NumTarif3ComboBox")->currentIndex(), -1);
    EXPECT_EQ(Combo("timezone05NumTarif3ComboBox")->count(), 4);
    EXPECT_EQ(Find<QSpinBox>("r_periodDAYEdit")->value(), 1);
    EXPECT_EQ(Find<QSpinBox>("r_periodDAYEdit")->maximum(), 27);
    EXPECT_EQ(Find<QSpinBox>("dopparSecCORREdit")->minimum(), -10);
    EXPECT_EQ(Find<QSpinBox>("param2MaxPowerEdit")->maximum(), 100000);
    EXPECT_EQ(Edit("ktransvalueEdit")->text(), "1");
    EXPECT_EQ(Edit("tarif3value12Edit")->text(), "0");
    EXPECT_EQ(Edit("listhappydayMD19Edit")->text(), "");
    // The season date starts at a fixed 12.02.2013, unlike the switch dates, which start at today.
    EXPECT_EQ(Find<QDateEdit>("sezondayMDYEAREdit")->date(), QDate(2013, 2, 12));
    EXPECT_TRUE(Edit("identDATEEdit")->isReadOnly());
    // Before any read the money labels show roubles.
    EXPECT_EQ(Find<QLabel>("param2MAXSUMMLabel")->text(), "Макс. сумма разовой загрузки (руб.)");
    EXPECT_EQ(Find<QLabel>("tarif3value1Label")->text(), "Тариф 4 (руб./кВт·ч)");
    EXPECT_NE(w->findChild<QPushButton*>("Button14"), nullptr);
    EXPECT_EQ(Find<QPushButton>("Button14")->text(), "< Перенести в текущие");
    EXPECT_EQ(Find<QPushButton>("Button10")->text(), "Очистить");
    // Neither building the window nor disconnecting shows a box.
    EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
}

TEST_F(Pages, ReadShowsTheMeterOnBothPages) {
    // A meter that keeps money in kopecks from the factory on.
    meter.setKopecks(true);
    meter.setVersion(53);
    QString shownAtTheBox;
    // onMessage runs when the box is recorded. The edit text captured at that moment shows that
    // the pages are filled before the outcome box.
    ui->onMessage = [&](const testsupport::RecordedBox&) { shownAtTheBox = Edit("identIDEdit")->text(); };
    Read();
    EXPECT_EQ(shownAtTheBox, "1");  // the pages are filled before the outcome is shown
    // The runner dialog of the read carries this title.
    EXPECT_EQ(titles.titles.last(), "Чтение параметров");
    EXPECT_EQ(Edit("identIDEdit")->text(), "1");
    EXPECT_FALSE(Edit("identDATEEdit")->text().isEmpty());
    EXPECT_EQ(Combo("paramFLAGSbit45ComboBox")->currentText(), "30");
    EXPECT_EQ(Edit("paramSWTIME0MDHEdit")->text(), "26.03");
    EXPECT_EQ(Find<QTimeEdit>("paramSWTIME0MDH1Edit")->time(), QTime(2, 0));
    // The daylight-saving shift is read as a signed value, -1.
    EXPECT_EQ(Find<QSpinBox>("paramSWTIME1sdvigEdit")->value(), -1);
    EXPECT_EQ(Edit("param2MAXSUMMEdit")->text(), "500000");
    EXPECT_EQ(Combo("contactorUPRbit7ComboBox")->currentText(), "Да");
    EXPECT_EQ(Edit("limitvalue10Edit")->text(), "3500");
    EXPECT_EQ(Edit("tarif0value00Edit")->text(), "548");
    EXPECT_EQ(Find<QTimeEdit>("timezone01HHMMbegEdit")->time(), QTime(23, 0));
    EXPECT_EQ(Combo("timezone00NumTarif3ComboBox")->currentText(), "Т2");
    EXPECT_EQ(Combo("timezone05NumTarif3ComboBox")->currentText(), "Т1");
    EXPECT_EQ(Edit("listhappydayMD4Edit")->text(), "08.03");
    EXPECT_EQ(Edit("listhappydayMD9Edit")->text(), "");
    // The season date is relative to the current year, so the expectation is computed each run.
    EXPECT_EQ(Find<QDateEdit>("sezondayMDYEAREdit")->date(), QDate(QDate::currentDate().year() + 1, 1, 1));
    EXPECT_EQ(Edit("pwmaxvalue0Edit")->text(), "7000");
    EXPECT_EQ(Edit("ktransvalueEdit")->text(), "1");
    // The money unit of the meter on both pages.
    EXPECT_EQ(Find<QLabel>("param2OffValueLabel")->text(), "Дебет отключения (коп.)");
    EXPECT_EQ(Find<QLabel>("tarif0value0Label")->text(), "Тариф 1 (коп./кВт·ч)");
    EXPECT_EQ(Find<QLabel>("tarif2value1Label")->text(), "Тариф 3 (коп./кВт·ч)");
}

TEST_F(Pages, WriteAsksForThePasswordAndWritesWhatThePagesHold) {
    Read();
    // Three edits, each checked after the write in its own area: a price, a zone tariff and a
    // holiday.
    Edit("tarif2value11Edit")->setText("4321");
    Combo("timezone12NumTarif1ComboBox")->setCurrentIndex(3);
    Edit("listhappydayMD19Edit")->setText("31.12");
    // passwordEdit holds the new password to write, while Write's "0" answers the prompt for the
    // current one; after the write the meter's password is 5.
    Edit("passwordEdit")->setText("5");
    Write("0");
    ASSERT_EQ(ui->inputs.size(), 1u);
    EXPECT_EQ(ui->inputs[0].caption, "Пароль на запись");
    EXPECT_EQ(ui->inputs[0].prompt, "Укажите текущий пароль:");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    EXPECT_EQ(titles.titles.last(), "Запись параметров");
    // The prompt's answer is copied into the top panel's current password edit.
    EXPECT_EQ(CurrentPasswordEdit()->text(), "0");
    EXPECT_EQ(meter.password(), 5);
    const auto price = meter.record(13, 6);
    // 4321 is 0x10E1, stored big-endian in bytes 4 to 7 of record 6 of area 13: 00 00 10 E1.
    EXPECT_EQ(std::vector<std::uint8_t>(price.begin() + 4, price.begin() + 8), (std::vector<std::uint8_t>{0x00, 0x00, 0x10, 0xE1}));
    // Index 3 chosen on timezone12NumTarif1ComboBox shows up as 3 in byte 5 of zone record 8 of
    // area 7.
    EXPECT_EQ(meter.record(7, 8)[5], 3);
    const auto holiday = meter.record(23, 19);
    // The holiday 31.12 is stored month first: byte 0 is 12 and byte 1 is 31.
    EXPECT_EQ(holiday[0], 12);
    EXPECT_EQ(holiday[1], 31);

    // An empty answer, or none, writes nothing.
    for (const bool answer : {true, false}) {
        ui->Clear();
        meter.clearLog();
        // Runner dialogs are counted by their recorded titles; an unchanged count means no
        // operation started.
        const int runs = titles.titles.size();
        if (answer) ui->inputAnswers.push_back(QString());
        Action("WriteParametersAction")->trigger();
        EXPECT_TRUE(ui->boxes.empty()) << BoxTexts(*ui);
        EXPECT_EQ(titles.titles.size(), runs);
        EXPECT_EQ(Requests(meter, 9), 0);
        EXPECT_EQ(CurrentPasswordEdit()->text(), "");
    }
}

TEST_F(Pages, WhatCannotBeWrittenIsNamedAndNothingIsAsked) {
    // A price that is no number: named before anything is asked.
    Read();
    // Empty text is not a number. The message names the page, the group and the field, and it
    // comes before any password prompt.
    Edit("tarif0value00Edit")->setText("");
    meter.clearLog();
    Action("WriteParametersAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().kind, BoxKind::Error);
    EXPECT_EQ(ui->Last().text, "Не записано: не число: «» — Текущие тарифы, Тариф 1, Вне лимитов");
    EXPECT_TRUE(ui->inputs.empty());
    // The meter's log stays empty: not even a login was sent.
    EXPECT_EQ(meter.log().size(), 0u);

    // What only some versions have is checked against the meter's own before
    // anything is sent: no ratio stops a meter of version 53, not one of 54.
    ui->Clear();
    Edit("tarif0value00Edit")->setText("0");
    // With version 53 the empty ratio is found after the password is given. The write ends in an
    // error box and no request with code 9 goes out. With version 54 the same pages are written
    // successfully.
    Edit("ktransvalueEdit")->setText("");
    Write("0");
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    EXPECT_EQ(ui->boxes[0].text, "Не записано: не число: «» — Дополнительные параметры, Коэффициент трансформации");
    EXPECT_EQ(ui->Last().text, "Произошла ошибка!");
    EXPECT_EQ(Requests(meter, 9), 0);
    ui->Clear();
    meter.setVersion(54);
    Write("0");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    // Nine single records, prices, maxima, excess times, zones, holidays, 33 passwords.
    EXPECT_EQ(Requests(meter, 9), 9 + 8 + 4 + 4 + 12 + 20 + 33);
}

TEST_F(Pages, AWindowJustStartedWritesEveryZoneTariffAsNone) {
    // No zone tariff chosen: each is written as 255, as meters in the field hold it.
    Edit("identIDEdit")->setText("1");  // the meter's, for the read after
    Write("0");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    // All 12 zone records of area 7 get FF in each of bytes 4 to 7.
    for (int i = 0; i < 12; ++i) {
        const auto zone = meter.record(7, static_cast<std::uint16_t>(i));
        EXPECT_EQ(std::vector<std::uint8_t>(zone.begin() + 4, zone.begin() + 8),
                  (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << i;
    }
    // Read back, they show no selection.
    ui->Clear();
    Read();
    // A tariff of 255 read back leaves the combo with no item chosen.
    EXPECT_EQ(Combo("timezone15NumTarif3ComboBox")->currentIndex(), -1);
}

TEST_F(Pages, WhatTheMeterHoldsBeyondAControlsLimitsIsShownAsReadAndWrittenBack) {
    // A billing day 28 (the spin edit stops at 27), a clock correction of -128
    // (-10..10), zone tariffs 255 (none) and 7 (no such item).
    ASSERT_TRUE(meter.setRecord(29, 0, {0x1C}));
    ASSERT_TRUE(meter.setRecord(21, 0, {0x80}));
    // Bytes 4 to 7 map to the four tariff combos of zone 0. FF gives index -1, 07 gives the added
    // item "7", which is marked, and 02 gives index 2, "Т3", which is not marked.
    ASSERT_TRUE(meter.setRecord(7, 0, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x07, 0x02, 0xFF}));
    Read();
    auto* day = Find<QSpinBox>("r_periodDAYEdit");
    EXPECT_EQ(day->value(), 28);
    // A value beyond the spin box's range is shown as read and marked, with the common
    // out-of-limits tooltip.
    EXPECT_TRUE(common::ui::IsOutOfLimits(day));
    EXPECT_EQ(day->toolTip(), QString::fromUtf8(common::ui::kOutOfLimitsTip));
    EXPECT_EQ(Find<QSpinBox>("dopparSecCORREdit")->value(), -128);
    EXPECT_EQ(Combo("timezone00NumTarif0ComboBox")->currentIndex(), -1);
    EXPECT_EQ(Combo("timezone00NumTarif1ComboBox")->currentText(), "7");
    EXPECT_TRUE(common::ui::IsOutOfLimits(Combo("timezone00NumTarif1ComboBox")));
    EXPECT_EQ(Combo("timezone00NumTarif2ComboBox")->currentText(), "Т3");
    EXPECT_FALSE(common::ui::IsOutOfLimits(Combo("timezone00NumTarif2ComboBox")));

    meter.clearLog();
    Write("0");
    ASSERT_EQ(ui->Last().text, "Выполнено успешно!") << BoxTexts(*ui);
    // Each value read beyond a limit is written back unchanged: 0x1C, 0x80 and FF 07 02 FF.
    EXPECT_EQ(meter.record(29, 0)[0], 0x1C);
    EXPECT_EQ(meter.record(21, 0)[0], 0x80);
    const auto zone = meter.record(7, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(zone.begin() + 4, zone.begin() + 8), (std::vector<std::uint8_t>{0xFF, 0x07, 0x02, 0xFF}));

    // What the user types is held to the control's limits again.
    day->setValue(20);
    EXPECT_FALSE(common::ui::IsOutOfLimits(day));
    day->setValue(31);
    EXPECT_EQ(day->value(), 27);
}

TEST_F(Pages, WritingIntoAMeterOfTheOtherMoneyModeAsksFirst) {
    meter.setKopecks(true);
    Read();
    // The mode is switched after the read, so the pages hold kopeck values while the meter now
    // counts in roubles.
    meter.setKopecks(false);
    // 500 is later expected as 00 00 01 F4 (0x1F4) in bytes 0 to 3 of record 0 of area 13,
    // unscaled.
    Edit("tarif0value00Edit")->setText("500");
    const QString question = "Параметры прочитаны из счетчика в режиме «копейки», а счетчик для записи в режиме «рубли»: "
                             "цены, лимиты и суммы окажутся в 100 раз больше.\n\nЗаписать параметры в этот счетчик?";
    // "Нет" (the default): nothing is written.
    meter.clearLog();
    // No answer is queued for the question, so it takes its default "Нет" and the write ends as
    // cancelled by the user.
    Write("0");
    ASSERT_EQ(ui->questions.size(), 1u);
    EXPECT_EQ(ui->questions[0].text, question);
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Отменено пользователем!");
    EXPECT_EQ(Requests(meter, 9), 0);
    // "Да": written as the pages hold it.
    ui->Clear();
    ui->questionAnswers.push_back(true);
    Write("0");
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
    const auto price = meter.record(13, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(price.begin(), price.begin() + 4), (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xF4}));
    // Values of the same mode go without a question.
    ui->Clear();
    // The meter is back in kopecks, the mode the pages were read in, so no question is asked.
    meter.setKopecks(true);
    ui->questions.clear();
    Write("0");
    EXPECT_TRUE(ui->questions.empty());
    EXPECT_EQ(ui->Last().text, "Выполнено успешно!");
}

TEST_F(Pages, CancelEndsTheReadWithCancelledByUser) {
    testsupport::WhenDialogOpens("common::ui::TFrmOperationProgress",
                                 [](QWidget* d) { static_cast<common::ui::TFrmOperationProgress*>(d)->Button1->click(); });
    Action("ReadParametersAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Отменено пользователем!");
    // Fewer read requests (code 6) reach the meter than this bound, so the read stopped before its
    // end.
    EXPECT_LT(Requests(meter, 6), 59);
}

TEST_F(Pages, TransferThenWriteGivesBothSchedulesTheSamePrices) {
    Read();
    Edit("tarif1value12Edit")->setText("999");
    Find<QTimeEdit>("timezone14HHMMbegEdit")->setTime(QTime(9, 45));
    const QDate season = Find<QDateEdit>("sezondayMDYEAREdit")->date();
    const auto logged = meter.log().size();
    // Button14 copies the second schedule (tarif1value1x, limitvalue1x, timezone1x) into the
    // current one (tarif1value0x, limitvalue0x, timezone0x). The season date stays as it was.
    Find<QPushButton>("Button14")->click();
    EXPECT_EQ(Edit("tarif1value02Edit")->text(), "999");
    EXPECT_EQ(Edit("limitvalue00Edit")->text(), "3500");
    EXPECT_EQ(Find<QTimeEdit>("timezone04HHMMbegEdit")->time(), QTime(9, 45));
    EXPECT_EQ(Find<QDateEdit>("sezondayMDYEAREdit")->date(), season);
    EXPECT_EQ(meter.log().size(), logged);  // nothing sent by the button
    Write("0");
    ASSERT_EQ(ui->Last().text, "Выполнено успешно!") << BoxTexts(*ui);
    // After the write, price records 0 to 3 equal records 4 to 7, and zone records 0 to 5 equal
    // records 6 to 11.
    for (std::uint16_t t = 0; t < 4; ++t) EXPECT_EQ(meter.record(13, t), meter.record(13, t + 4)) << t;
    for (std::uint16_t z = 0; z < 6; ++z) EXPECT_EQ(meter.record(7, z), meter.record(7, z + 6)) << z;
}

TEST_F(Pages, HolidaysAreClearedAndPicked) {
    Read();
    // Button10 empties all 20 holiday edits.
    Find<QPushButton>("Button10")->click();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Edit(("listhappydayMD" + std::to_string(i) + "Edit").c_str())->text(), "") << i;
    // A click on a holiday or a switch date opens the day-month picker.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    for (const char* name : {"listhappydayMD7Edit", "paramSWTIME1MDHEdit"}) {
        // Holiday edits are on page 1 and switch dates on page 0; the first letter of the name
        // picks the page.
        PageControl1()->setCurrentIndex(name[0] == 'l' ? 1 : 0);
        testsupport::WhenDialogOpens("console::TFrmCalendarEditor", [](QWidget* d) {
            auto& p = *static_cast<console::TFrmCalendarEditor*>(d);
            // Both combos count from 0: index 28 is day 29 and index 1 is February, which gives
            // "29.02" once SpeedButton1 confirms.
            p.ComboBox1->setCurrentIndex(28);
            p.ComboBox2->setCurrentIndex(1);
            p.SpeedButton1->click();
        });
        QTest::mouseClick(Edit(name), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(Edit(name)->text(), "29.02") << name;
    }
}

TEST_F(Pages, AProfileKeepsBothPagesButTheSecurityGroup) {
    Read();
    Edit("tarif3value12Edit")->setText("12345");
    Combo("dopchNUMTAR12bit7ComboBox")->setCurrentIndex(1);
    Find<QDateEdit>("sezondayMDYEAREdit")->setDate(QDate(2025, 4, 1));
    // The path has no extension; the save adds ".mprof", as the exists check shows.
    const QString path = dir.filePath("meter");
    ui->fileAnswers.push_back(path);
    Action("SaveProfileAction")->trigger();
    ASSERT_EQ(ui->fileDialogs, QStringList{"Сохранить профиль"});
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Профиль успешно сохранен.\n\n" + kProfileNote);
    EXPECT_EQ(ui->Last().caption, "Информация");
    ASSERT_TRUE(QFile::exists(path + ".mprof"));

    Edit("tarif3value12Edit")->setText("1");
    Combo("dopchNUMTAR12bit7ComboBox")->setCurrentIndex(0);
    Find<QDateEdit>("sezondayMDYEAREdit")->setDate(QDate(2030, 1, 1));
    // identIDEdit and passwordEdit are in the security group, which the profile does not keep, so
    // loading leaves 77 and 9 in place.
    Edit("identIDEdit")->setText("77");
    Edit("passwordEdit")->setText("9");
    ui->Clear();
    ui->fileAnswers.push_back(path + ".mprof");
    Action("LoadProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Профиль успешно загружен.\n\n" + kProfileNote +
                                   "\nСмените их при необходимости перед программированием счетчика");
    EXPECT_EQ(Edit("tarif3value12Edit")->text(), "12345");
    EXPECT_EQ(Combo("dopchNUMTAR12bit7ComboBox")->currentIndex(), 1);
    EXPECT_EQ(Find<QDateEdit>("sezondayMDYEAREdit")->date(), QDate(2025, 4, 1));
    // The limit read from the meter went into the profile along with the edited values.
    EXPECT_EQ(Edit("limitvalue10Edit")->text(), "3500");
    EXPECT_EQ(Edit("identIDEdit")->text(), "77");
    EXPECT_EQ(Edit("passwordEdit")->text(), "9");

    // A file that cannot be read says so and changes nothing; a cancelled dialog does nothing.
    ui->Clear();
    // A directory cannot be read as a profile, so the load shows an error box and leaves the pages
    // as they were.
    ui->fileAnswers.push_back(dir.path());
    Action("LoadProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().kind, BoxKind::Error);
    EXPECT_TRUE(ui->Last().text.startsWith("Не удалось загрузить профиль: ")) << ui->Last().text.toStdString();
    EXPECT_EQ(Edit("tarif3value12Edit")->text(), "12345");
    ui->Clear();
    // No file answer is queued, so the dialog counts as cancelled and nothing is shown.
    Action("SaveProfileAction")->trigger();
    EXPECT_TRUE(ui->boxes.empty());

    // A number that is none is named, and the file stays as it was.
    std::string before, error;
    // The file's bytes are kept so they can be compared after the failed save below.
    ASSERT_TRUE(common::ReadWholeFile((path + ".mprof").toStdString(), before, error));
    Edit("pwmaxvalue1Edit")->setText("");
    ui->fileAnswers.push_back(path + ".mprof");
    Action("SaveProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text,
              "Профиль не сохранен: не число: «» — Превышение мощности по тарифам, По тарифу 2, Макс. мощность (Вт)");
    std::string after;
    ASSERT_TRUE(common::ReadWholeFile((path + ".mprof").toStdString(), after, error));
    EXPECT_EQ(after, before);
}

TEST_F(Pages, ALoadedProfileListsItsFindingsAndMarksTheControlsAForeignFileChangesNothing) {
    // A profile of this window, edited by hand.
    const QString path = dir.filePath("edited.mprof");
    ui->fileAnswers.push_back(path);
    Action("SaveProfileAction")->trigger();
    std::string bytes, error;
    ASSERT_TRUE(common::ReadWholeFile(path.toStdString(), bytes, error)) << error;
    // Three lines are replaced: a price that is not an integer, a date that does not exist, and a
    // billing day beyond the spin box's range.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"tarif0value00Edit=0", "tarif0value00Edit=abc"}, {"sezondayMDYEAREdit=12.02.2013", "sezondayMDYEAREdit=31.02.2027"},
             {"r_periodDAYEdit=1", "r_periodDAYEdit=40"}})
        bytes.replace(bytes.find(from), from.size(), to);
    ASSERT_TRUE(common::WriteFileAtomically(path.toStdString(), bytes, error)) << error;
    Edit("tarif0value00Edit")->setText("77");
    ui->Clear();
    ui->fileAnswers.push_back(path);
    Action("LoadProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    // Only two findings are listed; the billing day of 40 is not one of them, as the checks below
    // explain.
    EXPECT_TRUE(ui->Last().text.endsWith("\n\n2 замечания:\nsezondayMDYEAREdit=31.02.2027: не дата (дд.мм.гггг)\n"
                                         "tarif0value00Edit=abc: не целое число"))
        << ui->Last().text.toStdString();
    // A value that cannot be used falls back: the price to its default 0, and the season date to
    // today, not to its start value of 12.02.2013.
    EXPECT_EQ(Edit("tarif0value00Edit")->text(), "0");                         // its default
    EXPECT_EQ(Find<QDateEdit>("sezondayMDYEAREdit")->date(), QDate::currentDate());  // today
    // Beyond the spin edit, within what the record holds: shown as it is, marked.
    EXPECT_EQ(Find<QSpinBox>("r_periodDAYEdit")->value(), 40);
    EXPECT_TRUE(common::ui::IsOutOfLimits(Find<QSpinBox>("r_periodDAYEdit")));
    auto* values = w->findChild<console::TParameterValues*>("ParameterValues");
    ASSERT_NE(values, nullptr);
    // Marked lists the controls with findings in name order. Editing one of them removes its mark.
    EXPECT_EQ(values->Marked(), (QStringList{"sezondayMDYEAREdit", "tarif0value00Edit"}));
    EXPECT_TRUE(Edit("tarif0value00Edit")->toolTip().startsWith("tarif0value00Edit=abc: не целое число"));
    Edit("tarif0value00Edit")->setText("5");
    EXPECT_EQ(values->Marked(), QStringList{"sezondayMDYEAREdit"});

    // Not a profile: an error box, nothing changed.
    ASSERT_TRUE(common::WriteFileAtomically(dir.filePath("note.mprof").toStdString(), "[Profil]\r\nx=1\r\n", error));
    ui->Clear();
    ui->fileAnswers.push_back(dir.filePath("note.mprof"));
    Action("LoadProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().kind, BoxKind::Error);
    EXPECT_EQ(ui->Last().text, "Профиль не загружен: не профиль счетчика: нет раздела [Profile]");
    EXPECT_EQ(Edit("tarif0value00Edit")->text(), "5");
}

TEST_F(Pages, SavingAProfileAfterAReadWithFailedAreasSaysWhichWereNotRead) {
    // One refusal is added to the emulator's faults; the read still ends in success.
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.push_back({6, 13, 2, 1}); });
    Action("ReadParametersAction")->trigger();
    ASSERT_EQ(ui->Last().text, "Выполнено успешно!") << BoxTexts(*ui);
    ui->Clear();
    ui->fileAnswers.push_back(dir.filePath("after-read.mprof"));
    Action("SaveProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 2u) << BoxTexts(*ui);
    // The warning, naming each area that was not read, comes before the success box, and the
    // profile is still saved.
    EXPECT_EQ(ui->boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(ui->boxes[0].text, "Не все области прочитаны из счетчика: в профиль попадут значения, которые не были из "
                                 "него прочитаны.\n\nОшибка чтения области тарифов сезон: 1 тариф: 2");
    EXPECT_EQ(ui->boxes[1].text, "Профиль успешно сохранен.\n\n" + kProfileNote);

    // After a read of every area the warning is gone.
    meter.updateFaults([](sim5x::Faults& f) { f.refusals.clear(); });
    ui->Clear();
    Read();
    ui->fileAnswers.push_back(dir.filePath("after-read.mprof"));
    Action("SaveProfileAction")->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u) << BoxTexts(*ui);
    EXPECT_EQ(ui->Last().text, "Профиль успешно сохранен.\n\n" + kProfileNote);
}
