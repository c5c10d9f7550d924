// "Журнал обмена" of the main window against the meter emulator: opened from
// "Подключение", it shows every frame of a job once and in order while the
// job runs, and pauses, clears, filters, copies and saves.
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>

#include "WindowFixture.h"
#include "common/ui/ExchangeLogWindow.h"
#include "meter34/MeterStructures.h"
#include "sim/meter34/Emulator.h"

namespace {

using common::ui::ExchangeLogModel;
using common::ui::TFrmExchangeLog;

// Every test starts with the window linked to an emulator on a pseudo-terminal and with the meter
// number 12345.
struct LogWindow : WindowFixture {
    std::unique_ptr<sim34::Emulator> emu;

    void SetUp() override {
        WindowFixture::SetUp();
        emu = std::make_unique<sim34::Emulator>();
        ASSERT_TRUE(emu->startPty());
        // The exchange parameters go to the link when it connects: a short wait for the spoiled replies.
        Find<QSpinBox>("MaxTimeoutEdit")->setValue(300);
        ASSERT_TRUE(ConnectSerial(emu->slavePath())) << ui->Last().text.toStdString();
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
    }
    void TearDown() override {
        WindowFixture::TearDown();
        emu.reset();
    }
    // Triggers the menu item and returns the log window found among the main window's children; a
    // second call finds the same one.
    TFrmExchangeLog* Open() {
        Find<QAction>("ExchangeLog1")->trigger();
        return w->findChild<TFrmExchangeLog*>();
    }
    // A read job of several requests, as the parameter read makes them.
    bool ReadJob(const std::function<void()>& midway = {}) {
        // Six requests: the two parameter reads, three GetStruct calls for structure 9 with
        // indexes 0 to 2, and the additional parameters; each gives a sent and a received row,
        // twelve in all, and midway runs after the first two.
        return w->RunMeterOperation("Чтение параметров...", false, [&](manager::core::OperationContext& ctx) {
            meter34::MainParameterRecord main{};
            meter34::SecondGroupParameterRecord second{};
            meter34::AdditionalParameterRecord extra{};
            if (!ctx.Meter().GetParameters(main) || !ctx.Meter().GetParameters2(second)) return false;
            if (midway) midway();
            std::uint8_t data[256];
            int length = 0;
            for (std::uint16_t month = 0; month < 3; ++month)
                if (!ctx.Meter().GetStruct(9, month, length, data)) return false;
            return ctx.Meter().GetAdditionalParameters(extra) || ctx.Fail("Ошибка чтения параметров: ");
        });
    }
    // Display text of one cell, for the model and the filtered view alike.
    static QString Cell(const QAbstractItemModel& m, int row, int column) {
        return m.data(m.index(row, column)).toString();
    }
    // Hex text of a frame as the emulator logged it, to compare with the log's bytes column.
    static QString Hex(const std::vector<std::uint8_t>& b) { return QString::fromStdString(common::HexText(b.data(), b.size())); }
};

}  // namespace

TEST_F(LogWindow, OpensFromTheConnectionMenuBeforeExit) {
    EXPECT_EQ(MenuItems("ConnectionMenu1"), (QStringList{"Подключиться...", "Отключиться", "-", "Журнал обмена", "-", "Выход"}));
    TFrmExchangeLog* log = Open();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(log->isWindow());
    EXPECT_EQ(log->windowTitle(), "Журнал обмена");
    // While open, the window's log is the trace tap that receives the frames.
    EXPECT_EQ(common::TraceTap(), &log->Log());
    // A second trigger brings the same window forward.
    EXPECT_EQ(Open(), log);
    log->close();
    EXPECT_EQ(common::TraceTap(), nullptr);  // closed, nobody listens
}

TEST_F(LogWindow, EveryFrameOfAJobAppearsOnceAndInOrderWhileItRuns) {
    TFrmExchangeLog* log = Open();
    // The emulator's log is cleared so its requests and replies line up with the rows of this job.
    emu->clearLog();
    int rowsDuringTheJob = 0;
    ASSERT_TRUE(ReadJob([&] {
        // The window keeps up while the job runs: its timer fires as the layers let events through.
        QElapsedTimer t;
        t.start();
        // Polls up to 5 s for the four rows of the two requests already made, letting events run
        // between waits.
        while (log->Model().rowCount() < 4 && t.elapsed() < 5000) {
            common::ProcessPendingEvents();
            QThread::msleep(10);
        }
        rowsDuringTheJob = log->Model().rowCount();
    })) << w->StatusText.toStdString();
    EXPECT_EQ(rowsDuringTheJob, 4);
    log->Refresh();
    const auto requests = emu->requests(), replies = emu->replies();
    // Six requests, each a sent row at 2i and a received row at 2i+1.
    ASSERT_EQ(requests.size(), 6u);
    const ExchangeLogModel& m = log->Model();
    ASSERT_EQ(m.rowCount(), 12);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Cell(m, 2 * i, ExchangeLogModel::DirectionColumn), "передано");
        EXPECT_EQ(Cell(m, 2 * i, ExchangeLogModel::BytesColumn), Hex(requests[static_cast<std::size_t>(i)])) << i;
        EXPECT_EQ(Cell(m, 2 * i + 1, ExchangeLogModel::DirectionColumn), "принято");
        EXPECT_EQ(Cell(m, 2 * i + 1, ExchangeLogModel::BytesColumn), Hex(replies[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_TRUE(Cell(m, 0, ExchangeLogModel::TextColumn).contains("команда 0x06 «Прочитать параметры»"));
    // Row 5 is the reply to the first GetStruct, the third request, in rows 4 and 5.
    EXPECT_TRUE(Cell(m, 5, ExchangeLogModel::TextColumn).contains("GetStruct"));
    EXPECT_TRUE(Cell(m, 5, ExchangeLogModel::TextColumn).contains("структура 9, индекс 0"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$").match(Cell(m, 0, ExchangeLogModel::TimeColumn)).hasMatch());
    EXPECT_GE(m.data(m.index(1, ExchangeLogModel::GapColumn)).toLongLong(), 0);
}

TEST_F(LogWindow, RejectedFramesStandOutAndTheFilterFindsThem) {
    TFrmExchangeLog* log = Open();
    // One reply gets a bad check; the job still succeeds, so another frame follows the rejected
    // one.
    emu->setBadCheck(1);
    ASSERT_TRUE(ReadJob()) << w->StatusText.toStdString();
    log->Refresh();
    const ExchangeLogModel& m = log->Model();
    int rejected = -1;
    for (int r = 0; r < m.rowCount(); ++r)
        if (log->Model().Direction(r) == common::TraceDirection::Rejected) rejected = r;
    ASSERT_GE(rejected, 0);
    EXPECT_TRUE(Cell(m, rejected, ExchangeLogModel::TextColumn).contains("пропущен: Ошибка CRC пакета"));
    // A rejected row is red and bold, the row after it amber, and an ordinary row has no
    // background.
    EXPECT_EQ(m.data(m.index(rejected, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 200, 200));
    EXPECT_TRUE(m.data(m.index(rejected, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m.data(m.index(rejected + 1, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 232, 170));
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());

    // The filter ignores case: ПРОПУЩЕН finds пропущен.
    log->findChild<QLineEdit*>("FilterEdit")->setText("ПРОПУЩЕН");
    ASSERT_EQ(log->Shown().rowCount(), 1);
    EXPECT_TRUE(Cell(log->Shown(), 0, ExchangeLogModel::TextColumn).contains("Ошибка CRC пакета"));
}

TEST_F(LogWindow, PauseClearCopyAndSave) {
    TFrmExchangeLog* log = Open();
    ASSERT_TRUE(ReadJob());
    log->Refresh();
    const int rows = log->Model().rowCount();
    ASSERT_EQ(rows, 12);

    auto* pause = log->findChild<QPushButton*>("PauseButton");
    pause->click();
    EXPECT_EQ(pause->text(), "Продолжить");
    ASSERT_TRUE(ReadJob());
    log->Refresh();
    EXPECT_EQ(log->Model().rowCount(), rows);  // nothing kept while paused
    pause->click();
    EXPECT_EQ(pause->text(), "Пауза");

    // Copy: the selected rows as lines, in the order of the table.
    auto* view = log->findChild<QTableView*>("LogTableView");
    view->selectRow(3);
    // Row 3 is selected first and row 1 added; the copy still lists row 1 before row 3, each line
    // ending in a newline.
    view->selectionModel()->select(log->Shown().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    log->findChild<QPushButton*>("CopyButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log->Model().Line(1) + "\n" + log->Model().Line(3) + "\n");
    EXPECT_TRUE(log->Model().Line(1).contains("\tпринято\t"));

    // Save: the rows shown, in UTF-8, one line each.
    log->findChild<QLineEdit*>("FilterEdit")->setText("передано");
    const QString path = dir.filePath("журнал.txt");
    ui->fileAnswers.push_back(path);
    log->findChild<QPushButton*>("SaveButton")->click();
    EXPECT_EQ(ui->fileDialogs.last(), "Сохранить журнал обмена");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    // One newline per saved row.
    EXPECT_EQ(saved.count('\n'), 6);
    EXPECT_EQ(saved.section('\n', 0, 0), log->Model().Line(0));
    EXPECT_TRUE(saved.contains("«Прочитать параметры»"));
    // The save may show a box, but not an error box.
    EXPECT_TRUE(ui->boxes.empty() || ui->Last().caption != "Ошибка");

    log->findChild<QPushButton*>("ClearButton")->click();
    // Clearing empties both the model and the filtered view; the next job fills twelve rows again.
    EXPECT_EQ(log->Model().rowCount(), 0);
    EXPECT_EQ(log->Shown().rowCount(), 0);
    ASSERT_TRUE(ReadJob());
    log->Refresh();
    EXPECT_EQ(log->Model().rowCount(), 12);
}
