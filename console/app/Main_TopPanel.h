#pragma once
// TTopPanel: the panel above the pages - which meter the operations log in
// to ("Зав. номер", "Идентификатор"), the hidden write password, and (not in
// the serial-only build) the connection selector "Тип связи" with
// "Подключиться" and "Отключиться".

#include <QFrame>
#include <memory>

#include "console/core/TopPanel.h"

namespace Ui {
class TTopPanel;
}

namespace console {

class TTopPanel : public QFrame {
    Q_OBJECT
public:
    explicit TTopPanel(QWidget* parent = nullptr);
    ~TTopPanel() override;

    core::TopPanelValues Values() const;
    void SetCurrentPassword(const QString& text);
    // Meter number and identifier (kept between runs); values out of the
    // controls' range are left as they are.
    void SetMeter(long long number, long long identifier);

#ifndef OSTRILON_SERIAL_ONLY
    // Items of the connection selector.
    enum ConnectionKind { kRS232 = 0, kModem = 1, kTcpServer = 2 };
    int SelectedConnection() const;
    // Selects an item that can be chosen (not the modem); false otherwise.
    bool SelectConnection(int kind);
    // While a link is open (or being opened) only "Отключиться" is offered,
    // and the kind of the link must not change under it.
    void ShowLinkOpen(bool open);

Q_SIGNALS:
    void ConnectButtonClick();
    void DisconnectButtonClick();
#endif

private:
    std::unique_ptr<Ui::TTopPanel> ui_;
};

}  // namespace console
