// What every window of the programs shares: Qt's own texts in Russian,
// dialogs wide enough for their titles and closable by Escape, status texts
// that never grow the status bar, geometry and file folders kept between runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "common/core/IniFile.h"
#include "common/ui/Accelerators.h"
#include "common/ui/ControlCaption.h"
#include "common/ui/DialogFit.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/StatusLabel.h"
#include "common/ui/Translations.h"
#include "common/ui/WindowGeometry.h"
#include "tests/support/qt/ScriptedUi.h"

using namespace common::ui;

// InstallTranslations is expected to return "ru" even under the C locale. The checks after it show
// that it loads Qt's own catalog as well as the button texts, and that it makes Russian the
// default QLocale.
TEST(WindowParts, QtSpeaksRussianWhereTheSystemLanguageHasNoTranslation) {
    // The tests run in the C locale, as a freshly set-up laptop may.
    EXPECT_EQ(InstallTranslations(), "ru");
    EXPECT_EQ(StandardButtonText(QDialogButtonBox::Cancel), "Отмена");
    EXPECT_EQ(StandardButtonText(QDialogButtonBox::Save), "Сохранить");
    // The QFileDialog context belongs to Qt's own translations, so a Russian answer here shows
    // that Qt's catalog is loaded and not only the program's strings.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Перейти к:");
    EXPECT_EQ(QLocale().language(), QLocale::Russian);  // the calendar's month and day names
    // The button starts with an English caption, so UseStandardText has to replace a caption that
    // is already set.
    QPushButton b(QStringLiteral("Cancel"));
    UseStandardText(&b, QDialogButtonBox::Cancel);
    EXPECT_EQ(b.text(), "Отмена");
}

TEST(WindowParts, DialogsAreAsWideAsTheirTitlesAndCloseByEscape) {
    // This is called once, before any dialog exists. The checks below rely on it acting on every
    // dialog shown afterwards, the QMessageBox included.
    FitDialogsWhenShown();
    // The dialog's only content is one short button, so without widening the window would be
    // narrower than this title.
    const QString title = QStringLiteral("Управление скоростью обмена модулей");
    // A small dialog, and one whose layout fixes its size.
    for (bool fixed : {false, true}) {
        QDialog d;
        d.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&d);
        layout->addWidget(new QPushButton(QStringLiteral("Да"), &d));
        if (fixed) layout->setSizeConstraint(QLayout::SetFixedSize);
        d.show();
        // The dialog may be wider than TitleWidth but never narrower. The streamed flag names the
        // failing case.
        EXPECT_GE(d.width(), TitleWidth(title)) << fixed;
        // QDialog rejects on Escape by itself, so this confirms that fitting the dialog leaves
        // that behaviour in place.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible()) << fixed;
    }
    // A message box with a short text.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Информация"), QStringLiteral("Да"), QMessageBox::Ok);
    // exec() runs its own event loop and blocks, so the checks are queued with a zero timer and
    // run once that loop has started and the box is shown.
    QTimer::singleShot(0, &box, [&box] {
        EXPECT_GE(box.width(), TitleWidth(box.windowTitle()));
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // exec() returns only after the queued Escape closes the box. A box that ignored Escape would
    // leave the test waiting here.
    box.exec();
    EXPECT_FALSE(box.isVisible());
}

TEST(WindowParts, StatusTextsStayOnOneLineAndKeepTheirWholeTextAsTooltip) {
    QMainWindow w;
    auto* panel = new StatusLabel;
    w.statusBar()->addWidget(panel, 1);
    w.resize(400, 300);
    w.show();
    const int barHeight = w.statusBar()->height();
    // The text holds a CRLF and 300 extra characters. That is two lines as given, and far wider
    // than a 400-pixel window.
    const QString text = QStringLiteral("Прервано пользователем\r\nУспешных запросов: 12 ") + QString(300, QLatin1Char('x'));
    panel->SetFullText(text);
    // Processing events lets the bar lay out the new text before sizes are compared.
    QApplication::processEvents();
    EXPECT_EQ(panel->FullText(), text);
    EXPECT_EQ(panel->toolTip(), text);
    EXPECT_FALSE(panel->text().contains(QLatin1Char('\n')));
    // The CRLF is replaced by "; " rather than dropped, so the two lines read as one.
    EXPECT_TRUE(panel->text().startsWith("Прервано пользователем; Успешных")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().endsWith(QStringLiteral("…")));
    // The bar keeps the height it had before the text was set.
    EXPECT_EQ(w.statusBar()->height(), barHeight);
    EXPECT_LE(w.width(), 400);
}

TEST(WindowParts, GeometryAndSplittersAreKeptInTheirOwnSection) {
    QTemporaryDir dir;
    // The file already holds an unrelated key, so the test can show that saving the geometry
    // leaves other sections alone.
    common::IniFile ini(dir.filePath("p.INI").toStdString());
    ini.WriteString("Connection", "Type", "4");
    // Both windows get a splitter with the same object name, so the second window's splitter
    // corresponds to the saved one.
    auto make = [](QMainWindow& w) {
        auto* s = new QSplitter(Qt::Vertical);
        s->setObjectName("ResultsSplitter");
        s->addWidget(new QLabel("a"));
        s->addWidget(new QLabel("b"));
        w.setCentralWidget(s);
        return s;
    };
    QMainWindow first;
    QSplitter* s = make(first);
    // Nothing has been saved yet, so restoring reports false and leaves the window unchanged.
    EXPECT_FALSE(RestoreWindowGeometry(&first, ini));
    first.resize(700, 500);
    first.show();
    // The splitter may adjust the requested 100/300 to the height it has, so its actual sizes are
    // recorded for the comparison.
    s->setSizes({100, 300});
    const QList<int> sizes = s->sizes();
    SaveWindowGeometry(&first, ini);
    EXPECT_EQ(ini.ReadString("Connection", "Type", ""), "4");
    EXPECT_TRUE(ini.KeyExists(kWindowSection, "Geometry"));

    QMainWindow second;
    QSplitter* t = make(second);
    // The geometry is restored before show(), as at a program's start. Size and splitter sizes
    // must then match the first window's.
    EXPECT_TRUE(RestoreWindowGeometry(&second, ini));
    second.show();
    EXPECT_EQ(second.size(), QSize(700, 500));
    EXPECT_EQ(t->sizes(), sizes);
}

TEST(WindowParts, FileDialogsStartWhereTheLastFileOfTheirKindWent) {
    // ScriptedUi answers file dialogs from fileAnswers in order and records in fileOffers the path
    // a dialog was started with.
    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    common::IniFile ini(dir.filePath("p.INI").toStdString());
    LoadFolders(ini);  // nothing remembered
    const QString csv = QStringLiteral("Файл CSV (*.csv)");
    // The kind is the extension in the filter's pattern: "(*.m_cfg)" gives m_cfg.
    EXPECT_EQ(FileKind(QStringLiteral("Файл конфигурации счетчиков (*.m_cfg)")), "m_cfg");

    ui.fileAnswers.push_back(dir.filePath("итоги"));
    // The answer has no extension, so the chosen filter's .csv is appended. The folder is then
    // remembered for the csv kind.
    EXPECT_EQ(ChooseFileToSave(nullptr, "Сохранить как", QString(), csv), dir.filePath("итоги.csv"));
    ui.fileAnswers.push_back({});
    // An empty answer is a cancelled dialog and yields an empty path.
    EXPECT_EQ(ChooseFileToSave(nullptr, "Сохранить как", "Показания_1", csv), QString());
    ui.fileAnswers.push_back({});
    // The html kind has nothing remembered; the csv folder does not carry over to it.
    ChooseFileToOpen(nullptr, "Загрузить", QStringLiteral("Файл HTML (*.html)"));
    // The first save had no remembered folder and no proposed name, so it was offered an empty
    // path. The second was offered the csv folder joined with "Показания_1".
    EXPECT_EQ(ui.fileOffers, QStringList({"", QDir(dir.path()).filePath("Показания_1")}));

    // Into the settings and back in the next run.
    SaveFolders(ini);
    // An empty IniFile clears what is held in memory. Only reading the saved file brings the csv
    // folder back.
    LoadFolders(common::IniFile());
    EXPECT_EQ(LastFolder("csv"), QString());
    LoadFolders(ini);
    EXPECT_EQ(LastFolder("csv"), dir.path());
    // A cancelled dialog remembers nothing, so html stays empty after the round trip.
    EXPECT_EQ(LastFolder("html"), QString());
}

TEST(WindowParts, EveryMenuEntryGetsALetterOfItsOwn) {
    const struct {
        QStringList captions, marked;
    } cases[] = {
        {{"Подключиться...", "Отключиться", "Журнал обмена", "Выход"},
         {"&Подключиться...", "&Отключиться", "&Журнал обмена", "&Выход"}},
        // A word's first letter where it can, any free letter where not.
        {{"Чтение параметров...", "Чтение даты и времени", "Чтение"}, {"&Чтение параметров...", "Чтение &даты и времени", "Ч&тение"}},
        // A mark already set keeps its letter for itself.
        {{"Запись", "&Загрузить"}, {"З&апись", "&Загрузить"}},
        {{"ab", "ba", "a"}, {"&ab", "&ba", "a"}},
    };
    // Each list is marked as a whole, since a letter is free only when no other entry in that list
    // uses it. In the last case "a" and "b" are both taken by the first two entries, so the third
    // entry stays unmarked rather than sharing a letter.
    for (const auto& c : cases) EXPECT_EQ(WithAccelerators(c.captions), c.marked) << c.captions.join('|').toStdString();
    // The ampersand is removed and its letter kept.
    EXPECT_EQ(WithoutAccelerator("Чтение &даты"), "Чтение даты");
}

TEST(WindowParts, ControlsAreNamedByWhatTheUserSeesOfThem) {
    QTabWidget tabs;
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Параметры"), page);
    auto* grid = new QGridLayout(group);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    // The label to the left of a field in the same row names it, with the trailing colon dropped.
    grid->addWidget(new QLabel(QStringLiteral("Время смены показаний (сек):")), 0, 0);
    grid->addWidget(named(new QSpinBox, "InfoTimeEdit"), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дата/час перехода")), 1, 0);
    grid->addWidget(named(new QSpinBox, "SummerDateEdit"), 1, 1);
    // The spin box SummerDateEdit stands between this field and the row's label, yet the caption
    // still comes from that label.
    grid->addWidget(named(new QSpinBox, "SummerTimeEdit"), 1, 2);
    // A check box is named by its own text, without the accelerator ampersand.
    grid->addWidget(named(new QCheckBox(QStringLiteral("&Разрешить перезапуск")), "ReinitCheckBox"), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Отображать на дисплее")), 3, 0);
    // A list's caption joins the tab title, the group box title and an item. The digits after the
    // object name pick the item: 2 selects "A-", the third of P, U, A-.
    auto* list = static_cast<QListWidget*>(named(new QListWidget, "LCDCheckListBox"));
    list->addItems({"P", "U", "A-"});
    grid->addWidget(list, 4, 0);
    auto* box = new QVBoxLayout(page);
    box->addWidget(group);
    tabs.addTab(page, QStringLiteral("Основные параметры"));
    const std::pair<const char*, const char*> cases[] = {
        {"InfoTimeEdit", "Время смены показаний (сек)"},
        {"SummerTimeEdit", "Дата/час перехода"},  // past the field beside it
        {"ReinitCheckBox", "Разрешить перезапуск"},
        {"LCDCheckListBox2", "Основные параметры, Параметры, A-"},
        {"LCDCheckListBox7", ""},
        {"NoSuchEdit", ""},
    };
    // The search starts at the tab widget and goes by object name. An unknown name, or an item
    // index past the list's three items such as 7, gives an empty caption.
    for (const auto& [name, caption] : cases) EXPECT_EQ(ControlCaption(&tabs, name), caption) << name;
}
