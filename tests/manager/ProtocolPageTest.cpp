// The tab "Протокол параметризации" and the menu item "Протокол
// параметризации..." in the real window: the six texts and the settings
// file, the item's place and enabling, and the document made against the
// emulated meter from the page's parameters and the window's schedule.
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include "StatsWindow.h"
#include "common/core/IniFile.h"
#include "manager/Unit1_Protocol.h"
#include "manager/core/Protocol.h"
#include "tests/support/Docx.h"

namespace {

// The runner lines that came on screen.
struct RunnerLines : QObject {
    QStringList runs;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* r = qobject_cast<common::ui::TFrmOperationProgress*>(o)) runs << r->Label1->text();
        return false;
    }
};

struct ProtocolWindow : StatsWindow {
    RunnerLines lines;
    void SetUp() override {
        StatsWindow::SetUp();
        qApp->installEventFilter(&lines);
    }
    void TearDown() override {
        qApp->removeEventFilter(&lines);
        StatsWindow::TearDown();
    }
    manager::TProtocolPage* Page() const { return Find<manager::TProtocolPage>("ProtocolTabSheet"); }
    QString Out() const { return dir.filePath("Протоколы параметризации"); }
    // The template the build makes, the documents into the test's folder.
    void UseTestFolders() {
        Page()->Files = {QUORVANE_PROTOCOL_TEMPLATE, Out().toStdString()};
    }
};

constexpr const char* kEdits[] = {"Organization_NameEdit", "User_PositionEdit", "User_FIOEdit",
                                  "Abonent_FIOEdit",       "Abonent_AddressEdit", "Meter_typeEdit"};

}  // namespace

TEST_F(ProtocolWindow, TheTabAndItsTextsKeptInTheSettings) {
    auto* tabs = Find<QTabWidget>("ParametrizationPageControl");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(2), "Протокол параметризации");
    EXPECT_EQ(TabOf("ParametrizationPageControl", "ProtocolTabSheet"), 2);
    const std::pair<const char*, const char*> labels[] = {
        {"Organization_NameLabel", "Организация"}, {"User_PositionLabel", "Должность"},
        {"User_FIOLabel", "ФИО"},                  {"Abonent_FIOLabel", "ФИО/Организация"},
        {"Abonent_AddressLabel", "Место установки"}, {"Meter_typeLabel", "Тип счетчика"}};
    for (const auto& [name, text] : labels) EXPECT_EQ(Find<QLabel>(name)->text(), text) << name;
    const QStringList defaults = {"Составитель", "Должность", "ФИО", "Потребитель", "Место установки", "Составитель"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Find<QLineEdit>(kEdits[i])->text(), defaults[i]) << kEdits[i];

    const QStringList typed = {"ООО «Энергосбыт»", "Инженер-наладчик", "Петров П. П.", "Иванов И. И.",
                               "г. Энск, ул. Садовая, д. 1", "Однофазный, 5(60) А"};
    for (int i = 0; i < 6; ++i) Find<QLineEdit>(kEdits[i])->setText(typed[i]);
    w->close();
    common::IniFile ini(SettingsPath().toStdString());
    ASSERT_TRUE(ini.Load());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ini.ReadString("Parametrization", kEdits[i], "?"), typed[i].toStdString()) << kEdits[i];

    w = std::make_unique<manager::TFrmMain>(SettingsPath());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Find<QLineEdit>(kEdits[i])->text(), typed[i]) << kEdits[i];
    EXPECT_EQ(w->Settings.Protocol.Meter_typeEdit, "Однофазный, 5(60) А");
}

TEST_F(ProtocolWindow, TheMenuItemMakesTheDocumentFromThePageAndTheMeter) {
    auto* item = Find<QAction>("ParametrizationProtocol1");
    EXPECT_EQ(ShownText(item), "Протокол параметризации...");
    const QStringList items = MenuItems("Meter1");
    // In the last group of the menu "Параметризация", before the meter report.
    const auto at = items.indexOf("Протокол параметризации...");
    ASSERT_GT(at, 2) << items.join(" | ").toStdString();
    EXPECT_EQ(items.mid(at - 1), (QStringList{"-", "Протокол параметризации...", "Сохранить текущие параметры..."}))
        << items.join(" | ").toStdString();
    EXPECT_EQ(items.front(), "Чтение параметров...");
    EXPECT_FALSE(item->isEnabled());
    StartMeter();
    EXPECT_TRUE(item->isEnabled());
    UseTestFolders();

    // What the window holds: the texts, "Нули" ticked and the period, a
    // schedule of two seasons, and a recorded access to the meter.
    Find<QLineEdit>("Abonent_FIOEdit")->setText("Иванов Иван Иванович");
    Find<QLineEdit>("Meter_typeEdit")->setText("Однофазный многотарифный");
    Find<QListWidget>("LCDCheckListBox")->item(15)->setCheckState(Qt::Checked);
    Find<QComboBox>("PeriodComboBox")->setCurrentIndex(6);
    for (int m = 0; m < 12; ++m)
        for (int k = 0; k < 48; ++k)
            for (int c = 0; c < 4; ++c)
                w->TariffMonthTable.Cell(m, k, c) = m >= 3 && m <= 8 ? 1 : (k < 14 || k >= 46 ? 2 : 1);
    emu->withMeter([](sim34::MeterModel& m) {
        m.state().journals[6] = {{2, sim34::PackDateTime32(*common::DateTime::make(2025, 2, 14, 10, 30))}};
        m.state().journalCounts[6] = 1;
    });

    // The meter counts on while it is read: the document holds the energy of
    // each tariff as read just before or just after.
    auto energies = [this] {
        std::array<std::string, 4> out;
        for (std::uint8_t t = 0; t < 4; ++t) {
            std::uint32_t wh = 0;
            EXPECT_TRUE(w->Connection.Meter->GetEnergy(0, t, common::DateTime::now(), 0, wh));
            out[t] = manager::core::ProtocolEnergyText(wh, true, common::FormatSettings::Russian());
        }
        return out;
    };
    const auto before = energies();
    lines.runs.clear();
    item->trigger();
    const auto after = energies();
    EXPECT_EQ(lines.runs, QStringList{"Формируем протокол параметризации..."});
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->Last().caption, "Информация");
    EXPECT_EQ(ui->Last().text, "Протокол сформирован");
    EXPECT_EQ(w->StatusPanelText(1), "Протокол сформирован");

    const QString name = QDate::currentDate().toString("dd_MM_yyyy") + "_12345.docx";
    const QString path = QDir(Out()).filePath(name);
    EXPECT_EQ(ui->Last().detail, path);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(Find<QPlainTextEdit>("Memo1")->toPlainText().contains("Протокол параметризации: " + path));
    std::string text, error;
    ASSERT_TRUE(testdocx::ReadDocumentText(ReadFile(path), text, error)) << error;
    for (const char* expected : {"Иванов Иван Иванович", "Однофазный многотарифный", "12345", "30 минут",
                                 "14.02.2025", "Октябрь", "Март", "Апрель", "Сентябрь", "23:00", "07:00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The energies with leading zeros ("Нули" ticked).
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(text.find(before[t]) != std::string::npos || text.find(after[t]) != std::string::npos)
            << before[t] << " / " << after[t];
    for (const std::string& n : manager::core::ProtocolNames())
        EXPECT_EQ(QString::fromStdString(text).indexOf(QString::fromStdString(n), 0, Qt::CaseInsensitive), -1) << n;

    // A template that is not there: the reason in the error box, no document.
    QFile::remove(path);
    Page()->Files.Template = dir.filePath("нет.docx").toStdString();
    ui->Clear();
    item->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->Last().caption, "Ошибка");
    EXPECT_EQ(ui->Last().text, "Ошибка формирования протокола: шаблон не найден: " + dir.filePath("нет.docx"));
    EXPECT_FALSE(QFileInfo::exists(path));

    // A meter that refuses the energies: their text, nothing read after them.
    Page()->Files.Template = QUORVANE_PROTOCOL_TEMPLATE;
    emu->forceResult(0x0C, 0x09);
    ui->Clear();
    item->trigger();
    EXPECT_EQ(ui->Last().text, "Ошибка чтения текущих энергий");
    emu->clearForcedResults();

    // Without a connection the item does nothing.
    Find<QAction>("CloseCommunication1")->trigger();
    EXPECT_FALSE(item->isEnabled());
}
