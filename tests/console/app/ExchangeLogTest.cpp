// "Журнал обмена" of Ostrilon: opened from "Настройки", it shows the frames
// of a meter session as the meter saw and sent them, also those from before
// it was opened, and saves them as a session the emulator replays.
#include <QMenu>
#include <QPushButton>

#include "Fixture.h"
#include "common/core/SessionFile.h"
#include "common/ui/ExchangeLogWindow.h"
#include "sim/counter5x/Emulator.h"

using common::ui::ExchangeLogModel;

TEST_F(OstrilonFixture, TheExchangeLogShowsTheFramesOfASession) {
    QStringList items;
    for (QAction* a : Menu("SettingsMenu")->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Настройки", "Журнал обмена"}));
    QAction* open = Action("ExchangeLogAction");
    EXPECT_TRUE(open->isEnabled());  // needs no meter

    sim5x::Emulator meter;
    ConnectSerial(meter.startPty());
    ASSERT_NE(w->CurrentLink, nullptr) << BoxTexts(*ui);
    AddressDefaultMeter();
    // The log listens from the start: the session before it is opened is there.
    Action("ReadDateTimeAction")->trigger();
    open->trigger();
    auto* log = w->findChild<common::ui::TFrmExchangeLog*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "Журнал обмена");
    // The last end of the session is written, not waited on: let the meter take it.
    ASSERT_TRUE(meter.waitUntil([](const sim5x::Counters& n) { return n.sessionsEnded == 2; }, 10000));
    log->Refresh();
    const ExchangeLogModel& m = log->Model();
    std::vector<QString> wire;
    for (const auto& e : meter.log()) wire.push_back(QString::fromStdString(common::HexText(e.bytes.data(), e.bytes.size())));
    // End session, login and reply, clock read and reply, end session.
    ASSERT_EQ(m.rowCount(), 6) << BoxTexts(*ui);
    ASSERT_EQ(wire.size(), 6u);
    const char* directions[] = {"передано", "передано", "принято", "передано", "принято", "передано"};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(m.data(m.index(r, ExchangeLogModel::DirectionColumn)).toString(), directions[r]) << r;
        EXPECT_EQ(m.data(m.index(r, ExchangeLogModel::BytesColumn)).toString(), wire[static_cast<std::size_t>(r)]) << r;
    }
    auto text = [&](int r) { return m.data(m.index(r, ExchangeLogModel::TextColumn)).toString(); };
    EXPECT_TRUE(text(1).startsWith("команда 3 «авторизация»")) << text(1).toStdString();
    EXPECT_TRUE(text(1).contains("зав. номер 1234567, идентификатор 1"));
    EXPECT_TRUE(text(3).startsWith("команда 7 «чтение даты и времени»")) << text(3).toStdString();
    EXPECT_TRUE(text(4).contains("часы счетчика")) << text(4).toStdString();

    // The session as a file: the login's identifier written as zeros, the rest as on the wire.
    ui->fileAnswers.push_back(dir.filePath("сеанс"));
    log->findChild<QPushButton*>("SaveSessionButton")->click();
    common::Session session;
    std::string error;
    ASSERT_TRUE(common::ReadSessionFile(dir.filePath("сеанс.jsonl").toStdString(), session, error)) << error;
    EXPECT_EQ(session.header.program, "Ostrilon");
    EXPECT_EQ(session.header.protocol, "51-54");
    EXPECT_EQ(session.header.meterNumber, 1234567u);
    EXPECT_EQ(session.header.meterVersion, 53);
    ASSERT_EQ(session.entries.size(), 6u);
    for (std::size_t r = 0; r < 6; ++r) {
        if (r == 1) continue;
        EXPECT_EQ(common::HexText(session.entries[r].bytes.data(), session.entries[r].bytes.size()), wire[r].toStdString()) << r;
    }
    // 7E 08 03, the number 1234567, the identifier 0 and the check code over them.
    EXPECT_EQ(common::HexText(session.entries[1].bytes.data(), session.entries[1].bytes.size()), "7E 08 03 00 12 D6 87 00 00 00 00 BE");

    log->close();
    EXPECT_EQ(common::TraceTap(), &log->Log());  // closed, it goes on listening
    meter.stop();
}
