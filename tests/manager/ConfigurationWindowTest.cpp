// The configuration file in the real window: the four menu items at their
// places, saving and loading the page's controls, the schedule and the
// holidays, the boxes of a load that refused values or could not read its
// file, the HTML export from the shipped template, and the check of the
// emulated meter against a file with its dialog of differences.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <regex>

#include "WindowFixture.h"
#include "common/core/AtomicFile.h"
#include "common/core/TextCodec.h"
#include "common/ui/FieldBinding.h"
#include "common/ui/ReplacedMarks.h"
#include "manager/ConfigurationVerify.h"
#include "manager/TaskList.h"
#include "manager/Unit1_Config.h"
#include "sim/meter34/Emulator.h"
#include "tests/support/Child.h"
#include "tests/support/MeterImages.h"

namespace {

// The window w, the recorded boxes and dialog answers in ui and the directory dir come from
// WindowFixture; this fixture adds only the meter emulator that Connect creates.
struct ConfigurationWindow : WindowFixture {
    std::unique_ptr<sim34::Emulator> emu;

    void TearDown() override {
        WindowFixture::TearDown();
        // The window is torn down before the emulator is released, so the emulator still exists
        // while the window lets go of its connection.
        emu.reset();
    }
    // Starts a fresh emulator on a pseudo-terminal and connects the window's serial link to its
    // slave end; returns false if either step fails. Each call replaces any earlier emulator,
    // which the copy test relies on when it connects a new window.
    bool Connect() {
        emu = std::make_unique<sim34::Emulator>();
        if (!emu->startPty() || !ConnectSerial(emu->slavePath())) return false;
        // 12345 is the number the emulated meter reports, as the TCP export test shows when the
        // window learns it from the replies.
        Find<QLineEdit>("MeterNumEdit")->setText("12345");
        return true;
    }
    // Returns the texts of a QListWidget's rows in their order, for comparing lists such as the
    // holidays or the month view.
    QStringList Lines(const char* list) const {
        QStringList out;
        auto* l = Find<QListWidget>(list);
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // A menu item with a file chosen in its dialog.
    void Trigger(const char* action, const QString& file) {
        // The answer is queued before the trigger because the action opens its file dialog at once
        // and takes the next queued answer; an empty QString makes the dialog count as cancelled,
        // as the load test uses.
        ui->fileAnswers.push_back(file);
        Find<QAction>(action)->trigger();
    }
    // Reads the whole file and turns its CP1251 bytes into UTF-8 so the tests can search it with
    // UTF-8 literals; a failed read is recorded as a test failure with its error, and the returned
    // text is then empty.
    std::string FileText(const QString& path) const {
        std::string bytes, error;
        EXPECT_TRUE(common::ReadWholeFile(QFile::encodeName(path).toStdString(), bytes, error)) << error;
        return common::Cp1251ToUtf8(bytes);
    }
    // Writes UTF-8 text as CP1251, the encoding the configuration files are read in, through the
    // atomic writer; a failure ends this helper and marks the test failed.
    void WriteText(const QString& path, const std::string& utf8) const {
        std::string error;
        ASSERT_TRUE(common::WriteFileAtomically(QFile::encodeName(path).toStdString(), common::Utf8ToCp1251(utf8), error));
    }
    // True when the row's check box is ticked; the row must exist.
    static bool Ticked(QListWidget* l, int row) { return l->item(row)->checkState() == Qt::Checked; }
};

}  // namespace

// The first seven entries of the Meter1 menu are fixed, with a separator after the two parameter
// jobs; entries after them are not checked.
TEST_F(ConfigurationWindow, MenuItemsStandAtTheirPlacesAndOnlyTheCheckNeedsAConnection) {
    const QStringList items = MenuItems("Meter1");
    ASSERT_GE(items.size(), 7);
    EXPECT_EQ(items.mid(0, 7), (QStringList{"Чтение параметров...", "Запись параметров...", "-",
                                            "Загрузить конфигурацию...", "Сохранить конфигурацию...",
                                            "Сверить конфигурацию со счетчиком...", "Экспортировать конфигурацию..."}));
    // Load, save and export work on the window's controls only, so they are enabled with no link
    // open.
    for (const char* name : {"LoadConfig1", "SaveConfig1", "ExportConfig1"}) {
        EXPECT_TRUE(Find<QAction>(name)->isVisible()) << name;
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    }
    auto* verify = Find<QAction>("VerifyConfig1");
    EXPECT_TRUE(verify->isVisible());
    // The check reads the meter, so it stays disabled until a link is open and is disabled again
    // once the link is closed.
    EXPECT_FALSE(verify->isEnabled());
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(verify->isEnabled());
    EXPECT_TRUE(Find<QAction>("LoadConfig1")->isEnabled());
    Find<QAction>("CloseCommunication1")->trigger();
    EXPECT_FALSE(verify->isEnabled());
}

TEST_F(ConfigurationWindow, SaveTakesTheControlsAndLoadShowsThemAgainWithTheMonthView) {
    Find<QSpinBox>("InfoTimeEdit")->setValue(7);
    Find<QListWidget>("LCDCheckListBox")->item(16)->setCheckState(Qt::Checked);
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(5);
    Find<QLineEdit>("SummerDateEdit")->setText("29.03");
    w->HolidayList = {"08.03"};
    // Month 0, half-hour slot 14 (07:00–07:30), on working days gets tariff 2; it is saved under
    // TarifsData 0143, the month, the slot and the column joined, and the month view shows it as
    // T2 07:00 - 07:30.
    w->TariffMonthTable.Cell(0, 14, manager::core::WorkdayColumn) = 2;

    Trigger("SaveConfig1", dir.filePath("one"));  // the extension is added
    // The save dialog offers only the .m_cfg filter; the box then names the full path written,
    // with the extension appended to one.
    EXPECT_EQ(ui->fileFilters.value(0), "Файл конфигурации счетчиков (*.m_cfg)");
    EXPECT_EQ(ui->Last().text, "Конфигурация сохранена!");
    EXPECT_EQ(ui->Last().detail, dir.filePath("one.m_cfg"));
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(ui->Last().kind, common::ui::BoxKind::Information);
    // Lines end in CRLF; the combo box is stored by its text, so index 5 is written as 15 минут, a
    // ticked row 16 as LCDCheckListBox16=1, and the [Holidays] section runs straight into
    // [Tarifs].
    const std::string text = FileText(dir.filePath("one.m_cfg"));
    for (const char* line : {"[Parameters]\r\nInfoTimeEdit=7\r\n", "\r\nLCDCheckListBox16=1\r\n",
                             "\r\nPeriodComboBox=15 минут\r\n", "\r\nSummerDateEdit=29.03\r\n",
                             "[Holidays]\r\nHolidaysListBox0=08.03\r\n[Tarifs]\r\n", "\r\nTarifsData 0143=2\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Another state, then the file again: the controls, the list and the view follow it.
    Find<QSpinBox>("InfoTimeEdit")->setValue(4);
    // Every saved value is changed or cleared, so the checks below can pass only if the load
    // restores them.
    Find<QListWidget>("LCDCheckListBox")->item(16)->setCheckState(Qt::Unchecked);
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(0);
    w->HolidayList.clear();
    w->TariffMonthTable = {};
    Trigger("LoadConfig1", dir.filePath("one.m_cfg"));
    // Loading offers the same filter on the open dialog and reports success in an information box.
    EXPECT_EQ(ui->openFilters.value(0), "Файл конфигурации счетчиков (*.m_cfg)");
    EXPECT_EQ(ui->Last().text, "Конфигурация загружена!");
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 7);
    EXPECT_TRUE(Ticked(Find<QListWidget>("LCDCheckListBox"), 16));
    EXPECT_EQ(Find<QComboBox>("PeriodComboBox")->currentText(), "15 минут");
    EXPECT_EQ(Find<QLineEdit>("SummerDateEdit")->text(), "29.03");
    EXPECT_EQ(Lines("HolidaysListBox"), QStringList{"08.03"});
    EXPECT_EQ(w->TariffMonthTable.Cell(0, 14, manager::core::WorkdayColumn), 2);
    // The month view is rebuilt from the loaded table, so January's working-day slot 14 shows
    // tariff 2 there.
    EXPECT_TRUE(Lines("ListBox1").contains("T2 07:00 - 07:30")) << Lines("ListBox1").join("|").toStdString();

    // A name typed without the extension finds the file.
    Trigger("LoadConfig1", dir.filePath("one"));
    EXPECT_EQ(ui->Last().text, "Конфигурация загружена!");
}

TEST_F(ConfigurationWindow, ALoadListsItsFindingsMarksTheControlsAndAForeignFileChangesNothing) {
    // A whole file as the program saves it, edited by hand.
    manager::core::Configuration c;
    c.Additional.PeriodComboBox = 6;
    c.Holidays = {"01.01", "07.01"};
    // The program's own text for this configuration, turned into UTF-8 so it can be edited with
    // UTF-8 literals; each search text below must occur in it.
    std::string text = common::Cp1251ToUtf8(manager::core::ConfigurationText(c));
    // Six edits: an in-range change, a tick that is no integer, a day 32, a date of three parts, a
    // tariff 9 outside 1..4 and a valid tariff 4; the four invalid ones become the four remarks.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"InfoTimeEdit=3", "InfoTimeEdit=8"},
             {"LCDCheckListBox3=0", "LCDCheckListBox3=да"},
             {"SummerDateEdit=01.01", "SummerDateEdit=32.01"},
             {"HolidaysListBox1=07.01", "HolidaysListBox1=1.1.1"},
             {"TarifsData 0 00=1", "TarifsData 0 00=9"},
             {"TarifsData 0 01=1", "TarifsData 0 01=4"}})
        text.replace(text.find(from), from.size(), to);
    WriteText(dir.filePath("bad.m_cfg"), text);
    // The state before the load gives each refused value something to keep: tariff 3 in month 0,
    // slot 0, column 0, the date 15.06 and a tick on row 3.
    w->TariffMonthTable.Cell(0, 0, 0) = 3;
    Find<QLineEdit>("SummerDateEdit")->setText("15.06");
    Find<QListWidget>("LCDCheckListBox")->item(3)->setCheckState(Qt::Checked);
    Trigger("LoadConfig1", dir.filePath("bad.m_cfg"));
    // The remarks follow the file's order and quote each refused line; the box is still an
    // information box, since the file was loaded.
    EXPECT_EQ(ui->Last().text, "Конфигурация загружена!\n\n4 замечания:\nLCDCheckListBox3=да: не целое число\n"
                               "SummerDateEdit=32.01: не день и месяц (дд.мм)\n"
                               "HolidaysListBox1=1.1.1: не день и месяц (дд.мм)\n"
                               "TarifsData 0 00=9: вне пределов поля счетчика 1..4");
    EXPECT_EQ(ui->Last().kind, common::ui::BoxKind::Information);
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 8);          // the valid values are taken
    EXPECT_EQ(Find<QLineEdit>("SummerDateEdit")->text(), "15.06");  // what cannot be taken keeps its value
    EXPECT_FALSE(Ticked(Find<QListWidget>("LCDCheckListBox"), 3));  // a tick that is no number is none
    // The holiday that cannot be read is dropped rather than kept, so the list holds only 01.01.
    EXPECT_EQ(Lines("HolidaysListBox"), QStringList{"01.01"});
    // Tariff 9 is refused and the cell keeps the 3 set above, while the neighbouring 4 is taken.
    EXPECT_EQ(w->TariffMonthTable.Cell(0, 0, 0), 3);
    EXPECT_EQ(w->TariffMonthTable.Cell(0, 0, 1), 4);

    // The controls that did not get the file's value are marked until edited.
    auto* marks = w->findChild<common::ui::TReplacedMarks*>("ReplacedMarks");
    ASSERT_NE(marks, nullptr);
    // Only controls are marked: the tick on row 3 and the summer date, not the dropped holiday or
    // the tariff cell.
    EXPECT_EQ(marks->Marked(), (QStringList{"LCDCheckListBox3", "SummerDateEdit"}));
    auto* summer = Find<QLineEdit>("SummerDateEdit");
    // A marked control carries its remark as tooltip and a different base colour; WinterDateEdit,
    // untouched by the load, gives the normal colour.
    EXPECT_TRUE(summer->toolTip().startsWith("SummerDateEdit=32.01: не день и месяц (дд.мм)")) << summer->toolTip().toStdString();
    EXPECT_NE(summer->palette().color(QPalette::Base), Find<QLineEdit>("WinterDateEdit")->palette().color(QPalette::Base));
    summer->setText("16.06");
    Find<QListWidget>("LCDCheckListBox")->item(3)->setCheckState(Qt::Checked);
    // Editing both marked controls clears their marks, the tooltip and the colour.
    EXPECT_TRUE(marks->Marked().isEmpty());
    EXPECT_TRUE(summer->toolTip().isEmpty());
    EXPECT_EQ(summer->palette().color(QPalette::Base), Find<QLineEdit>("WinterDateEdit")->palette().color(QPalette::Base));

    // A file that is no configuration, and one that is not there: an error box, nothing changed.
    WriteText(dir.filePath("note.m_cfg"), "Купить молоко\r\n");
    // A readable file without any of the four sections is refused as a whole.
    Trigger("LoadConfig1", dir.filePath("note.m_cfg"));
    EXPECT_EQ(ui->Last().text, "Конфигурация не загружена: не файл конфигурации: нет разделов [Parameters], "
                               "[DopParameters], [Holidays], [Tarifs]");
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    Trigger("LoadConfig1", dir.filePath("gone.m_cfg"));
    // A missing file gives its path and the system's error text.
    EXPECT_EQ(ui->Last().text, "Файл не прочитан: " + dir.filePath("gone.m_cfg") + ": нет такого файла или устройства");
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    // Neither failed load changed the values left by the edits above.
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 8);
    EXPECT_EQ(Find<QLineEdit>("SummerDateEdit")->text(), "16.06");
    EXPECT_EQ(Lines("HolidaysListBox"), QStringList{"01.01"});

    // Cancelled: nothing happens.
    ui->Clear();
    // An empty answer cancels the dialog, and no box follows.
    Trigger("LoadConfig1", QString());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(ConfigurationWindow, ExportFillsTheShippedTemplate) {
    auto* commands = w->findChild<manager::TConfigurationCommands*>("ConfigurationCommands");
    ASSERT_NE(commands, nullptr);
    // The template path comes from a build definition naming the shipped HTML template.
    commands->SetTemplatePath(QStringLiteral(QUORVANE_TEMPLATE_HTML));
    // Entered with leading zeros; the offered name and the heading show it as 12345.
    Find<QLineEdit>("MeterNumEdit")->setText("00012345");
    Find<QSpinBox>("MaxPowerEdit")->setValue(4321);
    Find<QCheckBox>("ReinitCheckBox")->setChecked(true);
    w->HolidayList = {"09.05"};

    Trigger("ExportConfig1", dir.filePath("sheet"));
    // The offered name is Конфигурация_, the moment of export and the meter number joined by
    // underscores; comparing its length with a sample name fixes the width of the moment part
    // without fixing its value.
    EXPECT_TRUE(ui->fileOffers.value(0).startsWith("Конфигурация_")) << ui->fileOffers.value(0).toStdString();
    EXPECT_TRUE(ui->fileOffers.value(0).endsWith("_12345"));
    EXPECT_EQ(ui->fileOffers.value(0).size(), QStringLiteral("Конфигурация_04_07_2031_15_42_10_12345").size());
    EXPECT_EQ(ui->fileFilters.value(0), "Файл HTML (*.html)");
    EXPECT_EQ(ui->Last().text, "Конфигурация сохранена!");
    EXPECT_EQ(ui->Last().detail, dir.filePath("sheet.html"));
    std::string bytes, error;
    ASSERT_TRUE(common::ReadWholeFile(QFile::encodeName(dir.filePath("sheet.html")).toStdString(), bytes, error));
    // The page is written in CP1251 and begins with the matching meta line and CRLF.
    EXPECT_EQ(bytes.rfind("<meta charset=\"windows-1251\">\r\n", 0), 0u);
    const std::string page = common::Cp1251ToUtf8(bytes);
    EXPECT_NE(page.find("<h1>Конфигурация счетчика № 12345</h1>"), std::string::npos);
    EXPECT_NE(page.find("<td>Максимальная мощность (Вт)</td><td class=\"v\">4321</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>Разрешить перезапуск модуля</td><td class=\"v\">Да</td>"), std::string::npos);
    // With one holiday in the list the table still shows a second numbered row, marked Не указан.
    EXPECT_NE(page.find("<td class=\"n\">1</td><td class=\"v\">09.05</td><td class=\"n\">2</td><td class=\"v\">Не указан</td>"),
              std::string::npos);
    // Raw file keys such as TarifsData do not reach the page.
    EXPECT_EQ(page.find("TarifsData"), std::string::npos);

    // Without its template the export writes nothing and names the file it looked for.
    commands->SetTemplatePath(dir.filePath("none.html"));
    Trigger("ExportConfig1", dir.filePath("other.html"));
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_TRUE(ui->Last().text.startsWith(dir.filePath("none.html") + ": ")) << ui->Last().text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("other.html")));
}

// quorvane-cli export-config makes the window's sheet of the same file.
TEST_F(ConfigurationWindow, TheCommandLineToolExportsTheWindowsSheet) {
    auto* commands = w->findChild<manager::TConfigurationCommands*>("ConfigurationCommands");
    ASSERT_NE(commands, nullptr);
    commands->SetTemplatePath(QStringLiteral(QUORVANE_TEMPLATE_HTML));
    Find<QLineEdit>("MeterNumEdit")->setText("12345");
    Find<QSpinBox>("MaxPowerEdit")->setValue(4321);
    Find<QCheckBox>("ReinitCheckBox")->setChecked(true);
    // The inputs add a combo box, three holidays including 29.02 and a Sunday tariff in month 3,
    // slot 20.
    Find<QComboBox>("TimeShiftComboBox")->setCurrentIndex(1);
    w->HolidayList = {"09.05", "01.01", "29.02"};
    w->TariffMonthTable.Cell(3, 20, manager::core::SundayColumn) = 4;
    // The window exports what it loaded back, so both sheets come from the same saved file.
    Trigger("SaveConfig1", dir.filePath("shop.m_cfg"));
    Trigger("LoadConfig1", dir.filePath("shop.m_cfg"));
    ASSERT_EQ(ui->Last().text, "Конфигурация загружена!");
    Trigger("ExportConfig1", dir.filePath("window.html"));
    ASSERT_EQ(ui->Last().text, "Конфигурация сохранена!");

    const std::string cliSheet = dir.filePath("cli.html").toStdString();
    // The command-line tool runs as a child process on the saved file with the same meter number
    // and template, and must exit with 0 within 60 s.
    testchild::Child cli({QUORVANE_CLI, "--meter", "12345", "export-config", dir.filePath("shop.m_cfg").toStdString(),
                          cliSheet, "--template", QUORVANE_TEMPLATE_HTML});
    ASSERT_EQ(cli.Wait(60000), 0) << cli.err;
    // Alike but for the moment each was made.
    const std::regex moment(R"(\d{2}\.\d{2}\.\d{4} \d{1,2}:\d{2}:\d{2})");
    const std::string window = FileText(dir.filePath("window.html")), tool = FileText(QString::fromStdString(cliSheet));
    // The window's page must hold a moment, or the replacement would hide nothing.
    ASSERT_TRUE(std::regex_search(window, moment));
    EXPECT_EQ(std::regex_replace(tool, moment, "<moment>"), std::regex_replace(window, moment, "<moment>"));
}

TEST_F(ConfigurationWindow, TheSheetNamesTheMeterThatAnswered) {
    auto* commands = w->findChild<manager::TConfigurationCommands*>("ConfigurationCommands");
    ASSERT_NE(commands, nullptr);
    commands->SetTemplatePath(QStringLiteral(QUORVANE_TEMPLATE_HTML));
    // A new window starts with the meter number 0.
    ASSERT_EQ(Find<QLineEdit>("MeterNumEdit")->text(), "0");
    // Without a connection no meter has answered: the number as typed.
    Trigger("ExportConfig1", dir.filePath("none.html"));
    // Without a link the offered name ends with the typed 0 and the heading shows 0.
    EXPECT_TRUE(ui->fileOffers.value(0).endsWith("_0")) << ui->fileOffers.value(0).toStdString();
    EXPECT_NE(FileText(dir.filePath("none.html")).find("<h1>Конфигурация счетчика № 0</h1>"), std::string::npos);

    // Over TCP the number may stay 0: the meter's replies teach it.
    emu = std::make_unique<sim34::Emulator>();
    ASSERT_TRUE(emu->startTcp());
    ASSERT_TRUE(ConnectTcp(emu->port()));
    RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
    ASSERT_EQ(ui->Last().text, "Чтение параметров выполнено");
    ui->Clear();
    // Boxes and earlier offers are cleared so that value(0) is this export's offer.
    ui->fileOffers.clear();
    Trigger("ExportConfig1", dir.filePath("meter.html"));
    EXPECT_TRUE(ui->fileOffers.value(0).endsWith("_12345")) << ui->fileOffers.value(0).toStdString();
    EXPECT_EQ(ui->Last().text, "Конфигурация сохранена!");
    EXPECT_NE(FileText(dir.filePath("meter.html")).find("<h1>Конфигурация счетчика № 12345</h1>"), std::string::npos);
}

TEST_F(ConfigurationWindow, TheCheckShowsWhatDiffersFromTheMeterAndChangesNothing) {
    ASSERT_TRUE(Connect());
    // "Чтение параметров..." with rows 0 to 3, then "Сохранить конфигурацию...".
    RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
    ASSERT_EQ(ui->Last().text, "Чтение параметров выполнено");
    // The saved file holds exactly what was just read, so the first check finds no difference.
    Trigger("SaveConfig1", dir.filePath("meter.m_cfg"));

    Trigger("VerifyConfig1", dir.filePath("meter.m_cfg"));
    EXPECT_EQ(ui->Last().text, "Конфигурация совпадает с данными счетчика");
    EXPECT_EQ(ui->Last().kind, common::ui::BoxKind::Information);

    // The meter changes: 9 s instead of 5, "A-" on the display, another
    // tariff on working days of January from 07:30, and a holiday more.
    emu->withMeter([](sim34::MeterModel& m) {
        m.state().main[2] = 9;
        m.state().main[0] ^= 0x08;
        m.state().tariffs[0][15] ^= 0x01;
        m.state().holidays[8] = {0x21, 0x00, 0x00, 0x00};  // 01.01 after the eight it has
    });
    // Cleared so that boxes.empty() below shows the check with differences opens no box.
    ui->Clear();
    QStringList rows, keys;
    QString copied;
    // Runs when the differences dialog opens; it records the header, each row's three cells and
    // the first cell's tooltip, copies the table, then closes the dialog so the check can return.
    testsupport::WhenDialogOpens("manager::TFrmConfigurationVerify", [&](QWidget* d) {
        auto& dialog = *static_cast<manager::TFrmConfigurationVerify*>(d);
        QTableWidget* grid = dialog.DifferencesGrid();
        for (int c = 0; c < grid->columnCount(); ++c) rows << grid->horizontalHeaderItem(c)->text();
        for (int r = 0; r < grid->rowCount(); ++r) {
            rows << grid->item(r, 0)->text() + "|" + grid->item(r, 1)->text() + "|" + grid->item(r, 2)->text();
            keys << grid->item(r, 0)->toolTip();
        }
        dialog.CopyButton->click();
        copied = QApplication::clipboard()->text();
        dialog.accept();
    });
    Trigger("VerifyConfig1", dir.filePath("meter.m_cfg"));
    // What the engineer sees of each, the key as its tooltip.
    const QString holiday = QString::number(Lines("HolidaysListBox").size());
    // Three header texts and four difference rows.
    ASSERT_EQ(rows.size(), 7) << rows.join(" / ").toStdString();
    EXPECT_EQ(rows.mid(0, 5), (QStringList{"Параметр", "Значение в файле", "Значение в счетчике",
                                           "Время смены показаний (сек)|5|9",
                                           "Основные параметры, Отображать на дисплее, A-|0|1"}));
    EXPECT_TRUE(rows[5].startsWith("Праздник " + QString::number(holiday.toInt() + 1) + "|Не указан|01.01"));
    // Slot 15, 07:30–08:00, of month 0 on working days is the tariff byte changed above, keyed
    // TarifsData 0153.
    EXPECT_TRUE(rows[6].startsWith("Тарифы, Январь, 07:30–08:00, Рабочие дни|")) << rows[6].toStdString();
    EXPECT_EQ(keys, (QStringList{"InfoTimeEdit", "LCDCheckListBox3", "HolidaysListBox" + holiday, "TarifsData 0153"}));
    // The copy is tab-separated, header first, each row on its own line.
    EXPECT_TRUE(copied.startsWith("Параметр\tЗначение в файле\tЗначение в счетчике\nВремя смены показаний (сек)\t5\t9\n"))
        << copied.toStdString();
    EXPECT_TRUE(ui->boxes.empty());  // the dialog says it
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 5);  // the window keeps what it had

    // A silent meter: the runner's error box, no dialog.
    emu->setSilence(100);
    Trigger("VerifyConfig1", dir.filePath("meter.m_cfg"));
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_TRUE(ui->Last().text.startsWith("Ошибка чтения параметров: ")) << ui->Last().text.toStdString();
}

TEST_F(ConfigurationWindow, TheCheckComparesWhatTheFileHoldsBeyondTheControlsLimits) {
    ASSERT_TRUE(Connect());
    // 12 lies above the spin box's limits, so only the saved file can carry it back.
    emu->withMeter([](sim34::MeterModel& m) { m.state().main[2] = 12; });
    RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
    ASSERT_EQ(ui->Last().text, "Чтение параметров выполнено");
    Trigger("SaveConfig1", dir.filePath("meter.m_cfg"));
    std::string text = FileText(dir.filePath("meter.m_cfg"));
    const auto at = text.find("InfoTimeEdit=12\r\n");
    ASSERT_NE(at, std::string::npos) << "the meter's 12 s are saved as read";
    // 15 is the length of InfoTimeEdit=12, so the CRLF after it stays.
    text.replace(at, 15, "InfoTimeEdit=11");
    WriteText(dir.filePath("meter.m_cfg"), text);

    QStringList rows;
    testsupport::WhenDialogOpens("manager::TFrmConfigurationVerify", [&](QWidget* d) {
        auto& dialog = *static_cast<manager::TFrmConfigurationVerify*>(d);
        QTableWidget* grid = dialog.DifferencesGrid();
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 0)->text() + "|" + grid->item(r, 1)->text() + "|" + grid->item(r, 2)->text();
        dialog.accept();
    });
    Trigger("VerifyConfig1", dir.filePath("meter.m_cfg"));
    // The check compares the file's 11 with the meter's 12, not a value clamped by the control.
    EXPECT_EQ(rows, QStringList{"Время смены показаний (сек)|11|12"});

    // Loaded, the file's 11 is shown as it stands, marked as beyond the field's 3..10.
    Trigger("LoadConfig1", dir.filePath("meter.m_cfg"));
    EXPECT_EQ(ui->Last().text, "Конфигурация загружена!");
    // The load keeps 11 in the spin box and flags it with the shared tooltip rather than clamping
    // it.
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->value(), 11);
    EXPECT_TRUE(common::ui::IsOutOfLimits(Find<QSpinBox>("InfoTimeEdit")));
    EXPECT_EQ(Find<QSpinBox>("InfoTimeEdit")->toolTip(), common::ui::kOutOfLimitsTip);
}

// A meter copied through the window: read, save the configuration, load it
// in a window started anew, write it into another meter; the two memories
// are equal field for field.
TEST_F(ConfigurationWindow, RandomMetersCopiedThroughTheWindowAreEqualFieldForField) {
    // A fixed seed makes the random images repeatable; it is printed on failure.
    constexpr std::uint64_t kSeed = 0x28C0FFEE ^ 0x3A1;
    meterimages::Random r{kSeed};
    for (int i = 0; i < 3; ++i) {
        const meterimages::Image image = meterimages::RandomImage(r);
        // A second image goes into the target meter first, so the write must overwrite every field
        // for the comparison to pass.
        const meterimages::Image before = meterimages::RandomImage(r);
        const QString file = dir.filePath(QStringLiteral("copy%1.m_cfg").arg(i));
        ASSERT_TRUE(Connect());
        meterimages::Put(*emu, image);
        RunJobWithRows("ReadMeterParameters1", {0, 1, 2, 3});
        ASSERT_EQ(ui->Last().text, "Чтение параметров выполнено") << "image " << i;
        Trigger("SaveConfig1", file);

        w->close();
        // A new main window on the same settings file, so only the saved file carries the read to
        // the write; Connect then makes a new emulator.
        w = std::make_unique<manager::TFrmMain>(SettingsPath());
        ASSERT_TRUE(Connect());
        meterimages::Put(*emu, before);
        Trigger("LoadConfig1", file);
        ASSERT_EQ(ui->Last().text, "Конфигурация загружена!") << "image " << i;
        RunJobWithRows("WriteMeterParameters1", {0, 1, 2, 3});
        ASSERT_EQ(ui->Last().text, "Запись параметров выполнена") << "image " << i;
        // An empty string from FirstDifference means the two images are equal.
        EXPECT_EQ(meterimages::FirstDifference(image, meterimages::Take(*emu)), "")
            << "seed 0x" << std::hex << kSeed << std::dec << ", image " << i;
        w->close();
        // Replaced again so the next round starts with a fresh window.
        w = std::make_unique<manager::TFrmMain>(SettingsPath());
    }
}
