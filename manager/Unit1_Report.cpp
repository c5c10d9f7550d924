// The HTML meter report: the file chosen, then the report read and written
// under the runner.
#include "Unit1_Report.h"

#include <QAction>
#include <QFile>

#include "PageHost.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/UiServices.h"
#include "manager/core/MeterReport.h"

namespace manager {

TMeterReportCommand::TMeterReportCommand(TPageHost& host, QObject* parent) : QObject(parent), host_(host) {
    SaveCurrentValues1 = new QAction(QStringLiteral("Сохранить текущие параметры..."), parent);
    SaveCurrentValues1->setObjectName(QStringLiteral("SaveCurrentValues1"));
    connect(SaveCurrentValues1, &QAction::triggered, this, [this] { GetMeterInfoButtonClick(); });
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::SaveCurrentValues, SaveCurrentValues1);
    SetConnected(false);
}

void TMeterReportCommand::SetConnected(bool connected) { SaveCurrentValues1->setEnabled(connected); }

void TMeterReportCommand::GetMeterInfoButtonClick() {
    // The meter number as typed, in decimal when it is a number.
    QString number = host_.MeterNumberText().trimmed();
    bool isNumber = false;
    const qulonglong n = number.toULongLong(&isNumber);
    if (isNumber) number = QString::number(n);
    const QString name =
        QString::fromStdString(core::MeterReportFileName(common::DateTime::now(), number.toStdString()));
    const QString path = common::ui::ChooseFileToSave(host_.DialogParent(), QStringLiteral("Сохранить как"), name,
                                                      QStringLiteral("Файл HTML (*.html)"));
    if (path.isEmpty()) return;
    const std::string file = QFile::encodeName(path).toStdString();
    // The runner shows failures; the box of success names the file.
    const bool ok = host_.RunMeterOperation(QStringLiteral("Читаем текущие показания..."), false, false,
                                            [file](core::OperationContext& ctx) { return core::BuildMeterReport(ctx, file); });
    if (ok && host_.LastOperationCompleted()) common::ui::FileWrittenBox(host_.DialogParent(), host_.LastStatusText(), path);
}

}  // namespace manager
