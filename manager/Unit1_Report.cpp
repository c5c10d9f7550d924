// The HTML meter report: the meter read under the runner, then the file
// chosen (named after the meter that answered) and written.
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
    // The meter is read first, so that the file offered is named after the
    // meter that answered (the number field may say 0: any meter).
    std::string page;
    std::uint32_t answered = 0;
    const common::DateTime now = common::DateTime::now();
    host_.RunMeterOperation(QStringLiteral("Читаем текущие показания..."), false, false,
                            [&](core::OperationContext& ctx) {
                                if (!core::MeterReportPageTaken(ctx, now, page, core::UnreadReadings::GoOn)) return false;
                                answered = ctx.Meter().MeterNumber;
                                return ctx.Succeed("Выполнено!");
                            });
    if (!host_.LastOperationCompleted()) return;  // the runner has shown the failure
    const std::string number = core::OutputMeterNumber(host_.MeterNumberText().trimmed().toStdString(), answered);
    const QString name = QString::fromStdString(core::MeterReportFileName(common::DateTime::now(), number));
    QWidget* owner = host_.DialogParent();
    const QString path =
        common::ui::ChooseFileToSave(owner, QStringLiteral("Сохранить как"), name, QStringLiteral("Файл HTML (*.html)"));
    if (path.isEmpty()) return;
    std::string error;
    if (!core::WriteMeterReport(QFile::encodeName(path).toStdString(), page, error)) {
        common::ui::ErrorBox(owner, QString::fromStdString(error));
        return;
    }
    common::ui::FileWrittenBox(owner, QStringLiteral("Выполнено!"), path);
}

}  // namespace manager
