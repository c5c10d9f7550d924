#pragma once
// TMeterReportCommand: "Сохранить текущие параметры..." of the menu
// "Параметризация" — the meter's clock, state and energies by tariff saved as
// an HTML page (manager/core/MeterReport.h); enabled while connected.

#include <QObject>

class QAction;

namespace manager {

class TPageHost;

class TMeterReportCommand : public QObject {
    Q_OBJECT
public:
    TMeterReportCommand(TPageHost& host, QObject* parent);

    void SetConnected(bool connected);

    QAction* SaveCurrentValues1 = nullptr;

private:
    void GetMeterInfoButtonClick();

    TPageHost& host_;
};

}  // namespace manager
