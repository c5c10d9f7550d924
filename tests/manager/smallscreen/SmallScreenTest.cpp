// The window of the program on a field laptop's screen of 1366x768 (the
// offscreen platform with that screen): the main window fits with its frame
// and a taskbar and shrinks to 1024x700 whatever page is shown, every dialog
// is as wide as its title, and nothing the user reads on a button or label
// is English — Qt's own file dialog and calendar included.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <memory>

#include "common/ui/DialogFit.h"
#include "common/ui/OperationProgress.h"
#include "common/ui/ProgramShell.h"
#include "manager/AdditionalFunctions.h"
#include "manager/CalibrationCoeff.h"
#include "manager/CoefficientEdit.h"
#include "manager/ConfigurationVerify.h"
#include "manager/ContactorByTarifStructEdit.h"
#include "manager/InternetParametersEdit.h"
#include "manager/LoraPowerEdit.h"
#include "manager/OpenCommunication.h"
#include "manager/SetKeys.h"
#include "manager/SetUserPassword.h"
#include "manager/SpeedEdit.h"
#include "manager/TariffZonesEdit.h"
#include "manager/TaskList.h"
#include "manager/Unit1.h"
#include "manager/VoltageStructEdit.h"
#include "tests/support/qt/LaptopScreen.h"
#include "tests/support/qt/WindowTestEnvironment.h"

namespace {

using testsupport::EnglishTexts;
using testsupport::EnglishWords;

struct SmallScreen : ::testing::Test, testsupport::WindowTestEnvironment {
    // dir is declared before w, so it is destroyed after the window and the INI path stays valid
    // while the window closes.
    QTemporaryDir dir;
    std::unique_ptr<manager::TFrmMain> w;

    void SetUp() override {
        // What main() does before the window exists.
        common::ui::SetUpProgram(QStringLiteral("Quorvane_v3_4"), QStringLiteral("Quorvane (v3-4)"));
        common::ui::SetFormats(common::ui::FormatSettings::Russian());
        // The INI file sits in a fresh temporary directory, so each test starts with no saved
        // settings and leaves none behind.
        w = std::make_unique<manager::TFrmMain>(dir.filePath("Quorvane_v3_4.INI"));
    }
    // The window is closed before it is destroyed, so its close handling runs on a live object.
    void TearDown() override {
        w->close();
        w.reset();
    }
    // Every dialog goes through the same shared check, so each one is held to the same rules.
    void Look(QWidget* d) { testsupport::ExpectDialogFitsAndSpeaksRussian(d); }
};

}  // namespace

TEST_F(SmallScreen, TheMainWindowFitsAndShrinksOnEveryPage) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The rest of the test assumes the laptop screen; any other size stops it here rather than
    // giving misleading fit results.
    ASSERT_EQ(screen->size(), QSize(1366, 768));
    w->show();
    // Pending events are handled so the shown window is laid out before its texts are read.
    QApplication::processEvents();
    // The English texts are joined with " / ", so a failure lists all of them at once; an empty
    // string means none was found.
    EXPECT_EQ(EnglishTexts(w.get()).join(" / ").toStdString(), "");
    // Menu items are checked one level down from the menu bar, and only the visible ones, since
    // hidden items are never read by the user.
    for (QAction* menu : w->menuBar()->actions())
        for (QAction* a : menu->menu()->actions()) {
            if (a->isVisible()) {
                EXPECT_EQ(EnglishWords(a->text()).join(" ").toStdString(), "") << a->text().toStdString();
            }
        }
    // Every page and tab shown once, then the window made small.
    testsupport::ExpectFitsTheLaptopScreen(w.get());
}

TEST_F(SmallScreen, EveryDialogFitsItsTitleAndSpeaksRussian) {
    // The page host is handed to each service dialog below as its first argument.
    manager::TPageHost& host = w->Host();
    manager::TFrmOpenCommunication connection(w.get());
    // The same connection dialog is checked with combo indices 0 and 5, one after the other.
    for (int type : {0, 5}) {
        connection.ConnectionTypeComboBox->setCurrentIndex(type);
        Look(&connection);
    }
    // The task list is not built here; the one the main window already owns is looked up among its
    // children.
    Look(w->findChild<manager::TFrmTaskList*>());
    manager::TFrmTariffZonesEdit zones(w.get());
    Look(&zones);
    manager::TFrmConfigurationVerify verify(w.get());
    Look(&verify);
    // Factories let each service dialog be built, checked and destroyed in turn instead of all
    // living at once.
    const std::function<std::unique_ptr<QDialog>()> services[] = {
        [&] { return std::make_unique<manager::TFrmSetUserPassword>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmSetKeys>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmSpeedEdit>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmVoltageStructEdit>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmContactorByTarifStructEdit>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmInternetParametersEdit>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmAdditionalFunctions>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmCoefficientEdit>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmCalibrationCoeff>(host, w.get()); },
        [&] { return std::make_unique<manager::TFrmLoraPowerEdit>(host, w.get()); },
    };
    // The unique_ptr from make() lives until the end of the full expression, so each dialog exists
    // throughout Look and is destroyed right after.
    for (const auto& make : services) Look(make().get());
    common::ui::TFrmOperationProgress runner(w.get(), QStringLiteral("Выполнение операции. Ждите..."));
    // A long status line is set before the check, so the width test sees realistic text rather
    // than an empty label.
    runner.Label1->setText(QStringLiteral("Читаем дату и время..."));
    Look(&runner);
    // Captions are plain UTF-8 literals, hence QString::fromUtf8 below; both the information and
    // the error box are checked.
    for (const auto& [icon, caption] : {std::pair{QMessageBox::Information, "Информация"}, std::pair{QMessageBox::Critical, "Ошибка"}}) {
        QMessageBox box(icon, QString::fromUtf8(caption), QStringLiteral("Выполнено"), QMessageBox::Ok, w.get());
        Look(&box);
    }
}

// Qt's own dialogs and pickers speak the program's language.
TEST_F(SmallScreen, QtsFileDialogAndCalendarAreRussian) {
    QFileDialog files(w.get(), QStringLiteral("Загрузить конфигурацию"), dir.path(),
                      QStringLiteral("Файл конфигурации счетчиков (*.m_cfg)"));
    // The non-native dialog is Qt's own widget tree, which is what EnglishTexts can inspect.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    QApplication::processEvents();
    EXPECT_EQ(EnglishTexts(&files).join(" / ").toStdString(), "");
    files.hide();
    QDateEdit date(w.get());
    date.setCalendarPopup(true);
    // The popup calendar must take the Russian locale set in SetUp, down to the standalone name of
    // month 1.
    EXPECT_EQ(date.calendarWidget()->locale().language(), QLocale::Russian);
    EXPECT_EQ(date.calendarWidget()->locale().standaloneMonthName(1), "январь");
}
