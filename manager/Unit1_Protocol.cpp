// The tab "Протокол параметризации" and the menu item that makes the protocol.
#include "Unit1_Protocol.h"

#include <QAction>
#include <QFile>

#include "PageHost.h"
#include "common/ui/FieldBinding.h"
#include "common/ui/UiServices.h"
#include "ui_Unit1_Protocol.h"

namespace manager {

// Only a reference to the tariff table is kept, so the caller's table must outlive the page. The
// header starts from the defaults of ProtocolHeaderValues, and the menu item starts disabled.
TProtocolPage::TProtocolPage(TPageHost& host, const core::TariffMonthTable& tariffs, ParametersSource parameters,
                             QWidget* parent)
    : QWidget(parent),
      host_(host),
      tariffs_(tariffs),
      parameters_(std::move(parameters)),
      ui_(std::make_unique<Ui::TProtocolPage>()) {
    ui_->setupUi(this);
    common::ui::PrepareControls(this, values_.Fields());
    common::ui::ShowFields(this, values_.Fields());

    ParametrizationProtocol1 = new QAction(QStringLiteral("Протокол параметризации..."), this);
    ParametrizationProtocol1->setObjectName(QStringLiteral("ParametrizationProtocol1"));
    connect(ParametrizationProtocol1, &QAction::triggered, this, [this] { ParametrizationProtocol1Click(); });
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::ParametrizationProtocol, ParametrizationProtocol1);
    SetConnected(false);
}

TProtocolPage::~TProtocolPage() = default;

void TProtocolPage::ShowHeader(const core::ProtocolHeaderValues& values) {
    values_ = values;
    common::ui::ShowFields(this, values_.Fields());
}

// Takes the controls into values_ and returns a copy, so values_ and the controls stay in step
// after each call.
core::ProtocolHeaderValues TProtocolPage::Header() {
    QString ignored;  // free texts: every text is taken
    common::ui::TakeFields(this, values_.Fields(), ignored);
    return values_;
}

void TProtocolPage::SetConnected(bool connected) { ParametrizationProtocol1->setEnabled(connected); }

// Does nothing while disconnected. The source gathers the header from the controls, the meter
// number text from the host, the parameters through the callback when one was given (otherwise
// their defaults), and a copy of the tariff table.
void TProtocolPage::ParametrizationProtocol1Click() {
    if (!host_.IsConnected()) return;
    core::ProtocolSource source;
    source.Header = Header();
    source.MeterNumEdit = host_.MeterNumberText().toStdString();
    if (parameters_) parameters_(source.Main, source.Additional);
    source.Tariffs = tariffs_;
    std::string path;
    // The runner shows failures; the box of success names the file.
    const bool ok = host_.RunMeterOperation(QStringLiteral("Формируем протокол параметризации..."), false, false,
                                            [&](core::OperationContext& ctx) {
                                                return core::BuildParametrizationProtocol(ctx, source, Files, path);
                                            });
    // The box is shown only when the run succeeded, the host reports the operation completed, and
    // the build produced a path. decodeName converts the path from the local file-name encoding.
    if (ok && host_.LastOperationCompleted() && !path.empty()) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(path));
        host_.AddLogLine(QStringLiteral("Протокол параметризации: ") + file);
        common::ui::FileWrittenBox(host_.DialogParent(), host_.LastStatusText(), file);
    }
}

}  // namespace manager
