#pragma once
// The main window connected to the emulated meter on a pseudo-terminal, for
// the tests of the page "Статистика": the grid as shown, buttons, files.
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "WindowFixture.h"
#include "common/core/AtomicFile.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/Child.h"

struct StatsWindow : WindowFixture {
    using Rows = std::vector<std::vector<std::string>>;
    std::unique_ptr<sim34::Emulator> emu;

    void StartMeter() {
        emu = std::make_unique<sim34::Emulator>();
        ASSERT_TRUE(emu->startPty());
        Find<QSpinBox>("MaxTimeoutEdit")->setValue(300);
        Find<QSpinBox>("MaxTryCountEdit")->setValue(1);
        ASSERT_TRUE(ConnectSerial(emu->slavePath()));
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
        ui->Clear();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        emu.reset();
    }
    QTableView* Grid() const { return Find<QTableView>("StringGrid1"); }
    QAbstractItemModel* Model() const { return Grid()->model(); }
    // What the grid shows: the header, then the rows.
    Rows Shown() const {
        Rows out(1);
        QAbstractItemModel* m = Model();
        for (int c = 0; c < m->columnCount(); ++c) out[0].push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
        for (int r = 0; r < m->rowCount(); ++r) {
            out.emplace_back();
            for (int c = 0; c < m->columnCount(); ++c) out.back().push_back(m->index(r, c).data().toString().toStdString());
        }
        return out;
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    std::string ReadFile(const QString& path) {
        std::string bytes, error;
        EXPECT_TRUE(common::ReadWholeFile(path.toStdString(), bytes, error)) << error;
        return bytes;
    }
    // The file quorvane-cli writes for `table VIEW... --csv` on the emulator's
    // port (the window must have let the port go); empty when it failed.
    std::string CliCsv(const std::vector<std::string>& view, const QString& path) {
        std::vector<std::string> argv = {QUORVANE_CLI, "--serial", emu->slavePath(), "--baud", "9600",
                                         "--meter", "12345", "table"};
        argv.insert(argv.end(), view.begin(), view.end());
        argv.insert(argv.end(), {"--csv", path.toStdString()});
        testchild::Child cli(argv);
        const int rc = cli.Wait(60000);
        EXPECT_EQ(rc, 0) << cli.err;
        EXPECT_TRUE(cli.out.empty()) << cli.out;
        return rc == 0 ? ReadFile(path) : std::string();
    }
};
