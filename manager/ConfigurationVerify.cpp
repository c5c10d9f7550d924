// The differences found by "Сверить конфигурацию со счетчиком...".
#include "ConfigurationVerify.h"

#include <QFileInfo>
#include <QHeaderView>

#include "ui_ConfigurationVerify.h"

namespace manager {

TFrmConfigurationVerify::TFrmConfigurationVerify(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFrmConfigurationVerify>()) {
    ui_->setupUi(this);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    ui_->OKButton->setFocus();  // the table is for reading; Enter closes
    resize(560, 420);
}

TFrmConfigurationVerify::~TFrmConfigurationVerify() = default;

QTableWidget* TFrmConfigurationVerify::DifferencesGrid() const { return ui_->DifferencesGrid; }

void TFrmConfigurationVerify::ShowDifferences(const QString& file,
                                              const std::vector<core::ConfigurationDifference>& differences) {
    ui_->FileLabel->setText(QStringLiteral("Файл конфигурации: ") + file);
    ui_->SummaryLabel->setText(QStringLiteral("Счетчик не совпадает с конфигурацией, расхождений: %1")
                                   .arg(static_cast<qsizetype>(differences.size())));
    QTableWidget* grid = ui_->DifferencesGrid;
    grid->setRowCount(static_cast<int>(differences.size()));
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto& d = differences[static_cast<std::size_t>(row)];
        const QString cells[] = {QString::fromStdString(d.Key), QString::fromStdString(d.FileValue),
                                 QString::fromStdString(d.MeterValue)};
        for (int col = 0; col < 3; ++col) grid->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
}

}  // namespace manager
