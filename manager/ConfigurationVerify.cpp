// The differences found by "Сверить конфигурацию со счетчиком...".
#include "ConfigurationVerify.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "common/ui/ControlCaption.h"
#include "common/ui/Translations.h"
#include "ui_ConfigurationVerify.h"

namespace manager {

namespace {

// The day types by column of the schedule, as the tab names their lists.
constexpr const char* kDayTypeLists[core::kDayTypes] = {"Праздничные дни", "Воскресные дни", "Субботние дни",
                                                         "Рабочие дни"};

// Turns a half-hour slot index into "hh:mm": slot / 2 is the hour and slot % 2 * 30 the minutes,
// both zero-padded. Slot 15 gives "07:30"; slot 48, reached as slot + 1 for the last slot, gives
// "24:00".
QString SlotTime(int slot) {
    return QStringLiteral("%1:%2").arg(slot / 2, 2, 10, QLatin1Char('0')).arg(slot % 2 * 30, 2, 10, QLatin1Char('0'));
}

// "TarifsData" + month and slot in two characters each + column: the cell's
// month, half hour and day type; false for any other key.
bool TariffCellCaption(const std::string& key, QString& caption) {
    const std::string prefix = "TarifsData";
    // The key must be the prefix plus exactly five characters: two for the month, two for the slot
    // and one for the column. The prefix is ten characters long, so the digits sit at positions
    // 10, 12 and 14.
    if (key.size() != prefix.size() + 5 || key.compare(0, prefix.size(), prefix) != 0) return false;
    bool ok[3] = {};
    const QString k = QString::fromStdString(key);
    // trimmed() lets a two-character field padded with a space still parse as a number.
    const int month = k.mid(10, 2).trimmed().toInt(&ok[0]);
    const int slot = k.mid(12, 2).trimmed().toInt(&ok[1]);
    const int column = k.mid(14, 1).toInt(&ok[2]);
    // Besides the range checks, rebuilding the key with core::TariffKey and comparing it rejects
    // any spelling of the same numbers that differs from the canonical key.
    if (!ok[0] || !ok[1] || !ok[2] || month < 0 || month >= core::kTariffMonths || slot < 0 ||
        slot >= core::kTariffSlots || column < 0 || column >= core::kDayTypes ||
        core::TariffKey(month, slot, column) != key)
        return false;
    // For month 0, slot 15 and column 3 this gives "Тарифы, " + MonthItems()[0] + ", 07:30–08:00,
    // Рабочие дни".
    caption = QStringLiteral("Тарифы, %1, %2–%3, %4")
                  .arg(QString::fromStdString(core::MonthItems()[static_cast<std::size_t>(month)]), SlotTime(slot),
                       SlotTime(slot + 1), QString::fromUtf8(kDayTypeLists[static_cast<std::size_t>(column)]));
    return true;
}

// "HolidaysListBox8": the ninth holiday of the list.
bool HolidayCaption(const std::string& key, QString& caption) {
    const std::string prefix = core::kHolidayKeyPrefix;
    // The key must be longer than the prefix, so the prefix alone is rejected.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return false;
    bool ok = false;
    const int n = QString::fromStdString(key.substr(prefix.size())).toInt(&ok);
    if (!ok || n < 0) return false;
    // The number in the key counts from zero and the caption counts from one, so suffix "8" gives
    // "Праздник 9".
    caption = QStringLiteral("Праздник %1").arg(n + 1);
    return true;
}

}  // namespace

QString ConfigurationKeyCaption(const QWidget* window, const std::string& key) {
    QString caption;
    // The tariff and holiday patterns are tried before the window's controls, so those keys never
    // reach ControlCaption.
    if (TariffCellCaption(key, caption) || HolidayCaption(key, caption)) return caption;
    caption = window ? common::ui::ControlCaption(window, QString::fromStdString(key)) : QString();
    // With no window, or with a window that has no caption for the key, the raw key is shown
    // instead of an empty cell.
    return caption.isEmpty() ? QString::fromStdString(key) : caption;
}

TFrmConfigurationVerify::TFrmConfigurationVerify(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFrmConfigurationVerify>()) {
    ui_->setupUi(this);
    common::ui::UseStandardText(ui_->OKButton, QDialogButtonBox::Ok);
    CopyButton = new QPushButton(QStringLiteral("Копировать"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    // Focus starts on OK (see the end of the constructor), and this keeps Enter from copying
    // instead of closing.
    CopyButton->setAutoDefault(false);
    CopyButton->setToolTip(QStringLiteral("Скопировать таблицу в буфер обмена"));
    // Inserted at OK's index, so the copy button sits just before OK.
    ui_->ButtonsLayout->insertWidget(ui_->ButtonsLayout->indexOf(ui_->OKButton), CopyButton);
    connect(CopyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(TableText(false)); });
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Ctrl+C and the context menu copy the rows chosen (all when none is).
    QTableWidget* grid = ui_->DifferencesGrid;
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Row height is the font's line height plus 8 pixels, so rows scale with the font.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    auto* copy = new QAction(QStringLiteral("Копировать"), grid);
    copy->setObjectName(QStringLiteral("CopyRows1"));
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C reaches this action only while focus is in the grid or one of its children.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(copy);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] {
        // hasSelection() chooses the mode: with nothing selected, every row is copied.
        QApplication::clipboard()->setText(TableText(ui_->DifferencesGrid->selectionModel()->hasSelection()));
    });
    ui_->OKButton->setFocus();  // the table is for reading; Enter closes
    resize(640, 420);
}

TFrmConfigurationVerify::~TFrmConfigurationVerify() = default;

QTableWidget* TFrmConfigurationVerify::DifferencesGrid() const { return ui_->DifferencesGrid; }

void TFrmConfigurationVerify::ShowDifferences(const QString& file,
                                              const std::vector<core::ConfigurationDifference>& differences) {
    ui_->FileLabel->setText(QStringLiteral("Файл конфигурации: ") + file);
    ui_->SummaryLabel->setText(QStringLiteral("Счетчик не совпадает с конфигурацией, расхождений: %1")
                                   .arg(static_cast<qsizetype>(differences.size())));
    // Captions are looked up in the parent's top-level window. A dialog with no parent shows raw
    // keys.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    QTableWidget* grid = ui_->DifferencesGrid;
    // Rows are sized before filling, and the loop is bounded by rowCount, so each row index maps
    // to the same index in differences.
    grid->setRowCount(static_cast<int>(differences.size()));
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto& d = differences[static_cast<std::size_t>(row)];
        const QString cells[] = {ConfigurationKeyCaption(window, d.Key), QString::fromStdString(d.FileValue),
                                 QString::fromStdString(d.MeterValue)};
        for (int col = 0; col < 3; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            // Each of the three cells carries the key as its tooltip, so hovering anywhere in a
            // row shows it.
            item->setToolTip(QString::fromStdString(d.Key));
            grid->setItem(row, col, item);
        }
    }
    grid->resizeColumnsToContents();
    // Columns are fitted to their contents first, and the last column then takes the remaining
    // width.
    grid->horizontalHeader()->setStretchLastSection(true);
}

QString TFrmConfigurationVerify::TableText(bool selectedOnly) const {
    const QTableWidget* grid = ui_->DifferencesGrid;
    QStringList lines;
    QStringList header;
    // The header line is always written, so an empty table still yields one line.
    for (int c = 0; c < grid->columnCount(); ++c) header << grid->horizontalHeaderItem(c)->text();
    lines << header.join(QLatin1Char('\t'));
    for (int r = 0; r < grid->rowCount(); ++r) {
        // isRowSelected with the root parent counts a row only when every cell in it is selected.
        if (selectedOnly && !grid->selectionModel()->isRowSelected(r, {})) continue;
        QStringList cells;
        // A missing item yields an empty field, which keeps the tab-separated columns aligned.
        for (int c = 0; c < grid->columnCount(); ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    // Every line, the last included, ends with '\n'. Two rows give three lines and three newlines.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace manager
