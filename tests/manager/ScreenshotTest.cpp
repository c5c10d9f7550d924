// Pictures of the windows for a developer to look at: set
// QUORVANE_SCREENSHOT_DIR and run this test; it is skipped otherwise.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "common/ui/ExchangeLogWindow.h"
#include "meter34/MeterStructures.h"
#include "sim/meter34/Emulator.h"

#include "WindowFixture.h"
#include "tests/support/Pty.h"

using Screenshots = WindowFixture;

TEST_F(Screenshots, MainWindowConnectionDialogAndRunner) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    w->show();
    w->grab().save(out + "/quorvane-main.png");

    manager::TFrmOpenCommunication d(w.get());
    d.LoadFrom(w->Settings.Connection);
    d.ConnectionTypeComboBox->setCurrentIndex(5);
    d.PhoneNumberEdit->setText("192.168.0.10");
    d.show();
    d.grab().save(out + "/quorvane-connection-dialog.png");
    d.ConnectionTypeComboBox->setCurrentIndex(0);
    d.grab().save(out + "/quorvane-connection-dialog-serial.png");
    d.hide();

    testsupport::PtyPair pty;
    ASSERT_TRUE(ConnectSerial(pty.slavePath()));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    w->RunMeterOperation("Читаем дату и время...", false, [](manager::core::OperationContext&) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) {
                common::ui::SetStep("Ожидание ответа счетчика");
                r->grab().save(qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR") + "/quorvane-runner.png");
            }
        return true;
    });
    w->grab().save(out + "/quorvane-main-connected.png");
}

// The exchange log beside the main window during a parameter read from a
// meter whose replies now and then carry a spoiled check code.
TEST_F(Screenshots, ExchangeLogBesideTheMainWindowWithRejectedFrames) {
    const QString out = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    sim34::Emulator emu;
    ASSERT_TRUE(emu.startPty());
    Find<QSpinBox>("MaxTimeoutEdit")->setValue(300);
    ASSERT_TRUE(ConnectSerial(emu.slavePath()));
    w->show();
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    Find<QAction>("ExchangeLog1")->trigger();
    auto* log = w->findChild<common::ui::TFrmExchangeLog*>();
    ASSERT_NE(log, nullptr);
    log->resize(1100, 480);
    emu.setBadCheck(2);
    w->RunMeterOperation("Чтение параметров...", false, [&](manager::core::OperationContext& ctx) {
        meter34::MainParameterRecord main{};
        meter34::SecondGroupParameterRecord second{};
        meter34::AdditionalParameterRecord extra{};
        common::ui::SetStep("Основные параметры");
        ctx.Meter().GetParameters(main);
        common::ui::SetStep("Параметры второй группы");
        ctx.Meter().GetParameters2(second);
        common::ui::SetStep("Дополнительные параметры");
        ctx.Meter().GetAdditionalParameters(extra);
        std::uint8_t data[256];
        int length = 0;
        common::ui::SetStep("Тарифное расписание: январь");
        ctx.Meter().GetStruct(9, 0, length, data);
        log->Refresh();
        // Main window with the runner over it on the left, the log on the right.
        const QPixmap window = w->grab(), logShot = log->grab();
        QPixmap shot(window.width() + 12 + logShot.width(), std::max(window.height(), logShot.height()));
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        p.drawPixmap(0, 0, window);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(top); r && r->isVisible()) {
                const QPixmap runner = r->grab();
                p.drawPixmap((window.width() - runner.width()) / 2, (window.height() - runner.height()) / 2, runner);
            }
        p.drawPixmap(window.width() + 12, 0, logShot);
        p.end();
        shot.save(out + "/quorvane-exchange-log.png");
        return true;
    });
}
