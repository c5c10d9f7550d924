#pragma once
// TFrmConfigurationVerify: what differs between a configuration file and the
// meter it was checked against, one row per key in the file's order: what
// the engineer sees of it in the window (the label beside the control; the
// tab, group and row of a check list; the month, half hour and day type of
// a tariff cell), its value in the file, its value in the meter. The key
// itself is the tooltip of its row. The table can be copied (Ctrl+C copies
// the rows chosen, "Копировать" all of them) as tab-separated text.

#include <QDialog>
#include <memory>
#include <vector>

#include "manager/core/Configuration.h"

namespace Ui {
class TFrmConfigurationVerify;
}

class QPushButton;
class QTableWidget;

namespace manager {

class TFrmConfigurationVerify : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, whose controls give the captions.
    explicit TFrmConfigurationVerify(QWidget* parent = nullptr);
    ~TFrmConfigurationVerify() override;

    void ShowDifferences(const QString& file, const std::vector<core::ConfigurationDifference>& differences);
    QTableWidget* DifferencesGrid() const;

    // The table (all rows, or those selected) as tab-separated lines, the
    // header first.
    QString TableText(bool selectedOnly) const;

    QPushButton* CopyButton = nullptr;

private:
    std::unique_ptr<Ui::TFrmConfigurationVerify> ui_;
};

// What the engineer sees of a key of the configuration file in window:
// "Время смены показаний (сек)", "Основные параметры, Отображать на
// дисплее, A-", "Тарифы, Январь, 07:30–08:00, Рабочие дни", "Праздник 9";
// the key itself when window has nothing by that name.
QString ConfigurationKeyCaption(const QWidget* window, const std::string& key);

}  // namespace manager
