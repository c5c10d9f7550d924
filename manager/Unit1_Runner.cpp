// Running operations: the progress dialog, addressing, the access session
// and the outcome shown in a message box and on the status bar; and the host
// through which the pages reach the window.
#include "Unit1.h"
#include "Unit1_Addressing.h"
#include "common/ui/FormatSettings.h"
#include "common/ui/OperationProgress.h"
#include "common/ui/StatusLabel.h"
#include "common/ui/UiServices.h"
#include "manager/core/Access.h"

namespace manager {

namespace {

// The one caption of the progress dialog for both kinds of run; the title passed in tells the runs
// apart.
const QString kCaption = QStringLiteral("Выполнение операции. Ждите...");

// A core sequence reports to the runner dialog.
class RunnerHooks : public common::OperationHooks {
public:
    // Passed to the core for each meter run: step texts and the cancel question go to the runner
    // dialog, and log lines go through the host to the addressing page's log.
    explicit RunnerHooks(TPageHost& host) : host_(host) {}
    void SetStep(const std::string& text) override { common::ui::SetStep(QString::fromStdString(text)); }
    void ProcessEvents() override { common::ProcessPendingEvents(); }
    bool CancelRequested() override { return common::ui::CancelRequested(); }
    void AddLine(const std::string& line) override { host_.AddLogLine(QString::fromStdString(line)); }

private:
    TPageHost& host_;
};

}  // namespace

// Each call forwards to the window; LastOperationCompleted and LastStatusText read the fields
// RunMeterOperation leaves behind, so they describe the most recent run.
class TFrmMain::PageHostImpl final : public TPageHost {
public:
    explicit PageHostImpl(TFrmMain& w) : w_(w) {}
    bool RunMeterOperation(const QString& title, bool showResult, bool withAccess,
                           const core::MeterOperation& operation) override {
        return w_.RunMeterOperation(title, showResult, withAccess, operation);
    }
    bool LastOperationCompleted() const override { return w_.OperationCompleted; }
    QString LastStatusText() const override { return w_.StatusText; }
    meter34::TMeterConnection& Connection() override { return w_.Connection; }
    bool IsConnected() const override { return w_.IsConnected(); }
    void SetStep(const QString& text) override { common::ui::SetStep(text); }
    void AddLogLine(const QString& text) override { w_.addressingPage_->AddLogLine(text); }
    QString MeterNumberText() const override {
        return QString::fromStdString(w_.addressingPage_->Addressing().MeterNumEdit);
    }
    QWidget* DialogParent() override { return &w_; }
    void AddMenuItem(MainMenu menu, int place, QAction* action) override { w_.AddMenuItem(menu, place, action); }

private:
    TFrmMain& w_;
};

// The host keeps a reference to this window and must not outlive it.
std::unique_ptr<TPageHost> TFrmMain::MakeHost() { return std::make_unique<PageHostImpl>(*this); }

// Gives true on success and on cancel, which first shows a box; any other result shows an error
// box, with the connection's own error text below when it has one, and gives false.
bool TFrmMain::RunConnectOperation(const QString& title, const std::function<bool()>& operation) {
    switch (common::ui::RunOperation(this, kCaption, title, operation)) {
        case common::ui::kResultOk:
            return true;
        case common::ui::kResultCancelled:
            common::ui::InfoBox(this, QStringLiteral("Отменено пользователем!"));
            return true;
        default: {
            QString text = QStringLiteral("Произошла ошибка! Проверьте параметры подключения");
            if (!Connection.ErrorText.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(Connection.ErrorText);
            common::ui::ErrorBox(this, text);
            return false;
        }
    }
}

bool TFrmMain::RunMeterOperation(const QString& title, bool showResult, bool withAccess,
                                 const core::MeterOperation& operation) {
    // Cleared first, so the status panel never shows a previous run's text.
    StatusText.clear();
    bool result = false;
    std::string status;
    // When addressing cannot be prepared, nothing runs: result stays false, the status comes from
    // PrepareAddressing, and OperationCompleted is left as it was.
    if (core::PrepareAddressing(Connection, addressingPage_->Addressing(), status)) {
        RunnerHooks hooks(*host_);
        core::OperationContext ctx(Connection, hooks, common::Formats(), addressingPage_->Exchange());
        const core::AccessValues access = addressingPage_->Access();
        // With access asked for, the operation runs inside core::WithAccess with the access values
        // taken before the run.
        auto run = [&] { return withAccess ? core::WithAccess(ctx, access, operation) : operation(ctx); };
        const int code = common::ui::RunOperation(this, kCaption, title, run);
        // Taken whatever the outcome, so a failure's text reaches both the status panel and the
        // error box.
        StatusText = QString::fromStdString(ctx.StatusText);
        switch (code) {
            case common::ui::kResultOk:
                OperationCompleted = true;
                result = true;
                break;
            case common::ui::kResultCancelled:  // a cancelled operation is not an error
                OperationCompleted = false;
                result = true;
                break;
            default:
                OperationCompleted = false;
                result = false;
        }
    } else {
        StatusText = QString::fromStdString(status);
    }
    // Read after the run, so a failure with the link still up is told apart from one that lost it.
    const bool linkUp = Connection.Link && Connection.Link->Connected;
    statusPanel_[1]->SetFullText(StatusText);
    // Only a failure that lost the link closes the connection, and only while the window still
    // counts as connected.
    if (!result && !linkUp && IsConnected()) {
        // The link is gone: what the window shows follows at once, before
        // the box; a new connection can be made right away.
        CloseConnection();
    }
    // For example, a failure with the link up shows the status in an error box, a failure without
    // the link shows the lost-connection box, a cancel shows an info box, and a success shows the
    // status only when showResult is set.
    if (!result && linkUp) common::ui::ErrorBox(this, StatusText);
    else if (!result) common::ui::ErrorBox(this, QStringLiteral("Потеряно подключение! Необходимо переподключиться"));
    else if (!OperationCompleted) common::ui::InfoBox(this, QStringLiteral("Отменено пользователем!"));
    else if (showResult) common::ui::InfoBox(this, StatusText);
    return result;
}

}  // namespace manager
