// Pages and command groups reach the window only through the host
// interface: here they are built with a host of the test's own, with no
// main window at all, and run their operations against the emulated meter.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "common/core/FormatSettings.h"
#include "manager/PageHost.h"
#include "manager/Unit1_Addressing.h"
#include "manager/TaskList.h"
#include "manager/Unit1_Commands.h"
#include "manager/Unit1_Parameters.h"
#include "manager/core/Access.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/qt/WindowTestEnvironment.h"

namespace {

// Holds one record per RunMeterOperation call: what the page asked for and how the run ended.
struct Run {
    QString title;
    bool showResult, withAccess, ok;
    // Holds the addressing error if addressing failed with a text, otherwise the context's status
    // text.
    std::string status;
};

// Implements every TPageHost call with a bare connection and plain lists, so pages can be built
// with no main window. Meter operations run at once and are recorded in runs.
class TestHost : public manager::TPageHost {
public:
    bool RunMeterOperation(const QString& title, bool showResult, bool withAccess,
                           const manager::core::MeterOperation& operation) override {
        // Each run gets a fresh context over the host's connection, with no hooks and default
        // formats.
        manager::core::OperationContext ctx(connection, common::NoHooks(), common::Formats());
        std::string status;
        // Addressing is fixed to meter "12345" with 0 and "300"; if it fails, the operation is
        // skipped.
        bool ok = manager::core::PrepareAddressing(connection, {"12345", 0, "300"}, status);
        // With withAccess the operation is wrapped in WithAccess using empty access values;
        // otherwise it runs directly.
        if (ok) ok = withAccess ? manager::core::WithAccess(ctx, {}, operation) : operation(ctx);
        // If the run succeeded or addressing left no text, the context's status is kept; for
        // example, a successful time write records "Время установлено".
        runs.push_back({title, showResult, withAccess, ok, ok || status.empty() ? ctx.StatusText : status});
        return ok;
    }
    // Returns false when there are no runs, so a page that asks before any operation sees a
    // failure.
    bool LastOperationCompleted() const override { return !runs.empty() && runs.back().ok; }
    QString LastStatusText() const override { return runs.empty() ? QString() : QString::fromStdString(runs.back().status); }
    meter34::TMeterConnection& Connection() override { return connection; }
    bool IsConnected() const override { return connection.IsOpen(); }
    void SetStep(const QString&) override {}
    void AddLogLine(const QString& text) override { log << text; }
    // Returns the same meter number that RunMeterOperation addresses.
    QString MeterNumberText() const override { return QStringLiteral("12345"); }
    QWidget* DialogParent() override { return nullptr; }
    // Items are kept in call order with their place, so tests can check both.
    void AddMenuItem(manager::MainMenu, int place, QAction* action) override { menu.emplace_back(place, action); }

    std::vector<std::pair<int, QAction*>> menu;

    meter34::TMeterConnection connection;
    std::vector<Run> runs;
    QStringList log;
};

// Each test gets its own emulator and host; Start must run before any page triggers an operation.
struct PageHost : ::testing::Test, testsupport::WindowTestEnvironment {
    std::unique_ptr<sim34::Emulator> emu;
    TestHost host;

    // Starts an emulator with the given front end on a pty, then opens the host's connection on
    // its slave end with the given type and a 1000 timeout. An ASSERT here returns only from
    // Start, not from the test.
    void Start(sim34::Front front, int connectionType) {
        sim34::Config cfg;
        cfg.front = front;
        emu = std::make_unique<sim34::Emulator>(cfg);
        ASSERT_TRUE(emu->startPty());
        meter34::ConnectionSettings s;
        s.ConnectionType = connectionType;
        s.DevicePath = emu->slavePath();
        s.Timeout = 1000;
        ASSERT_TRUE(host.connection.Open(s)) << host.connection.ErrorText;
    }
};

}  // namespace

// The admin command group adds its items through AddMenuItem and runs each action through
// RunMeterOperation, so host.runs shows the title, access flag and result of each.
TEST_F(PageHost, TheCommandMenusRunTheirRowsThroughTheHost) {
    Start(sim34::Front::Direct, meter34::kSerial);
    manager::TAdminCommands commands(host);
    // The actions are enabled only after SetConnected(true); a disabled QAction ignores trigger().
    commands.SetConnected(true);
    auto* write = commands.findChild<QAction*>("WriteDateTime1");
    auto* read = commands.findChild<QAction*>("ReadDateTime1");
    // The two menus add 27 items together; the first is the read action, and its place is below
    // the second item's.
    ASSERT_EQ(host.menu.size(), 27u);  // the items of both menus
    EXPECT_EQ(host.menu[0].second, read);
    EXPECT_LT(host.menu[0].first, host.menu[1].first);
    ASSERT_TRUE(write && read);
    // Write is triggered first, so runs[0] is the write and runs[1] the read.
    write->trigger();
    read->trigger();
    ASSERT_EQ(host.runs.size(), 2u);
    EXPECT_EQ(host.runs[0].title, "Записываем дату и время...");
    EXPECT_TRUE(host.runs[0].withAccess);
    EXPECT_TRUE(host.runs[0].showResult);
    EXPECT_EQ(host.runs[0].status, "Время установлено");
    EXPECT_EQ(host.runs[1].title, "Читаем дату и время...");
    EXPECT_FALSE(host.runs[1].withAccess);
    EXPECT_TRUE(host.runs[1].status.starts_with("Дата и время счетчика: ")) << host.runs[1].status;
    // Disconnecting disables the actions again.
    commands.SetConnected(false);
    EXPECT_FALSE(write->isEnabled());
}

// For type kPlc the addressing page shows the base-station button. Clicking it runs the listing
// through the host, and the steps are written into the page's Memo1.
TEST_F(PageHost, TheFirstPageListsThePlcMetersThroughTheHost) {
    Start(sim34::Front::PLC, meter34::kPlc);
    manager::TAddressingPage page(host);
    page.SetConnected(true, meter34::kPlc);
    auto* button = page.findChild<QPushButton*>("GetPLCBaseInfoButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisibleTo(&page));
    QTest::mouseClick(button, Qt::LeftButton);
    // The page writes into its own memo; it never asks the host for the window.
    const QString memo = page.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    EXPECT_TRUE(memo.startsWith("Получаем список счетчиков, подключенных к базовой станции")) << memo.toStdString();
    // 300 and 12345 are the values the host's addressing sets in RunMeterOperation.
    EXPECT_TRUE(memo.contains("ID/ZNum: 300/12345")) << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("Выполнено!"));
    // Values come from the controls by their names.
    page.findChild<QLineEdit*>("MeterNumEdit")->setText("777");
    EXPECT_EQ(page.Addressing().MeterNumEdit, "777");
    // Untouched controls give their defaults: "1" for the key field and 4000 for the timeout.
    EXPECT_EQ(page.Access().StartSeanceKeyAEdit, "1");
    EXPECT_EQ(page.Exchange().MaxTimeoutEdit, 4000);
}

// The parameters page registers its two menu items, puts tabs from other parts in fixed places and
// runs plugged-in blocks in row order during a read.
TEST_F(PageHost, TheParametersPageTakesTheTabsAndBlocksOfOtherParts) {
    Start(sim34::Front::Direct, meter34::kSerial);
    manager::TParametersPage page(host);
    page.SetConnected(true);
    // The places are ParametrizationItem constants, with read before write.
    ASSERT_EQ(host.menu.size(), 2u);
    EXPECT_EQ(host.menu[0].first, manager::ParametrizationItem::ReadParameters);
    EXPECT_EQ(host.menu[0].second->objectName(), "ReadMeterParameters1");
    EXPECT_EQ(host.menu[1].first, manager::ParametrizationItem::WriteParameters);

    // Tabs of other parts take their places whatever order they come in.
    page.AddTab(manager::ParametersTab::Protocol, new QWidget, "Протокол параметризации");
    page.AddTab(manager::ParametersTab::Tariffs, new QWidget, "Тарифы и праздники");
    auto* tabs = page.findChild<QTabWidget*>("ParametrizationPageControl");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Основные параметры");
    EXPECT_EQ(tabs->tabText(1), "Тарифы и праздники");
    EXPECT_EQ(tabs->tabText(2), "Протокол параметризации");
    EXPECT_EQ(tabs->tabText(3), "Параметры второй группы");

    // A block plugged into row 2 runs in its place between rows 1 and 4.
    std::vector<std::string> order;
    // The block for TariffScheduleRow records its call and returns true; its second member is left
    // empty.
    page.SetBlock(manager::core::TariffScheduleRow,
                  {[&order](manager::core::OperationContext&) {
                       order.push_back("tariffs");
                       return true;
                   },
                   {}});
    // The hook ticks rows 1, 2 and 4 of the task list and accepts it.
    testsupport::WhenDialogOpens("manager::TFrmTaskList", [](QWidget* d) {
        auto* rows = d->findChild<QListWidget*>("CheckListBox1");
        for (int r : {1, 2, 4}) rows->item(r)->setCheckState(Qt::Checked);
        static_cast<QDialog*>(d)->accept();
    });
    page.findChild<QAction*>("ReadMeterParameters1")->trigger();
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].title, "Чтение параметров счетчика");
    // Reading runs without access.
    EXPECT_FALSE(host.runs[0].withAccess);
    EXPECT_EQ(host.runs[0].status, "Чтение параметров выполнено");
    // order holds a single entry, so the block for row 2 ran exactly once.
    EXPECT_EQ(order, std::vector<std::string>{"tariffs"});
    // Row 1 was read as well: the period shows what the meter holds.
    EXPECT_EQ(page.AdditionalParameters().PeriodComboBox, 6);
}
