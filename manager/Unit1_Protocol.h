#pragma once
// TProtocolPage: the tab "Протокол параметризации" of the page
// "Параметризация" — who makes the protocol and for whom (six texts kept in
// the settings file) — and the menu item "Протокол параметризации..." that
// reads the meter and writes the document (manager/core/Protocol.h);
// enabled while connected.
//
// The texts are settings of the main window: it fills them at start and
// takes them back when it saves its settings. The parameters come from the
// page "Параметризация" through the window, the schedule is the window's.

#include <QWidget>
#include <functional>
#include <memory>

#include "manager/core/Protocol.h"

class QAction;

namespace Ui {
class TProtocolPage;
}

namespace manager {

class TPageHost;

class TProtocolPage : public QWidget {
    Q_OBJECT
public:
    // The parameters of the tab "Основные параметры" as its controls hold them.
    using ParametersSource = std::function<void(core::MainParameterValues&, core::AdditionalParameterValues&)>;

    TProtocolPage(TPageHost& host, const core::TariffMonthTable& tariffs, ParametersSource parameters,
                  QWidget* parent = nullptr);
    ~TProtocolPage() override;

    void ShowHeader(const core::ProtocolHeaderValues& values);
    core::ProtocolHeaderValues Header();

    void SetConnected(bool connected);
    // "Протокол параметризации...": under the runner, a box with the outcome;
    // the document's path goes to the log.
    void ParametrizationProtocol1Click();

    // Where the template is read and the document written: the program's own
    // unless set.
    core::ProtocolFiles Files;
    QAction* ParametrizationProtocol1 = nullptr;

private:
    TPageHost& host_;
    const core::TariffMonthTable& tariffs_;
    ParametersSource parameters_;
    std::unique_ptr<Ui::TProtocolPage> ui_;
    core::ProtocolHeaderValues values_;
};

}  // namespace manager
