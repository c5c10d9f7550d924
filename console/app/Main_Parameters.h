#pragma once
// TParametersPage: the page "Параметры" (identification and security,
// general parameters, prepayment, additional parameters, contactor control,
// extra channels) and the two actions that read and write the areas of both
// parameter pages, "Прочитать параметры" and "Записать параметры", which it
// puts at the top of the menu "Команда".

#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace Ui {
class TParametersPage;
}

namespace console {

class TPageHost;
class TParameterValues;
class TMoneyLabels;

class TParametersPage : public QWidget {
    Q_OBJECT
public:
    TParametersPage(TPageHost& host, TParameterValues& values, QWidget* parent = nullptr);
    ~TParametersPage() override;

    // Its actions, both needing a meter.
    std::vector<QAction*> Actions() const { return {ReadParametersAction, WriteParametersAction}; }
    // Puts them at the top of menu, with a separator below.
    void PutActionsInto(QMenu* menu);

    QAction* ReadParametersAction;   // "Прочитать параметры", Ctrl+R
    QAction* WriteParametersAction;  // "Записать параметры", Ctrl+W

private:
    void BuildExtraChannels();
    void ReadParametersActionExecute();
    void WriteParametersActionExecute();

    TPageHost& host_;
    TParameterValues& values_;
    TMoneyLabels* money_;
    std::unique_ptr<Ui::TParametersPage> ui_;
};

}  // namespace console
