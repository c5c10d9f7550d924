#pragma once
// TFrmConfigurationVerify: what differs between a configuration file and the
// meter it was checked against, one row per key (the key, its value in the
// file, its value in the meter), in the file's order.

#include <QDialog>
#include <memory>
#include <vector>

#include "manager/core/Configuration.h"

namespace Ui {
class TFrmConfigurationVerify;
}

class QTableWidget;

namespace manager {

class TFrmConfigurationVerify : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfigurationVerify(QWidget* parent = nullptr);
    ~TFrmConfigurationVerify() override;

    void ShowDifferences(const QString& file, const std::vector<core::ConfigurationDifference>& differences);
    QTableWidget* DifferencesGrid() const;

private:
    std::unique_ptr<Ui::TFrmConfigurationVerify> ui_;
};

}  // namespace manager
