// The status bar of the main window.
#include "Main_StatusBar.h"

#include <QStatusBar>

#include "common/ui/StatusLabel.h"

namespace console {

namespace {

// Adds one panel to the bar: a label named for tests and tools and owned by bar. Its stretch
// shares the bar's spare width among the panels in proportion.
common::ui::StatusLabel* Panel(QStatusBar* bar, const char* name, int stretch) {
    auto* label = new common::ui::StatusLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    bar->addWidget(label, stretch);
    return label;
}

}  // namespace

// Parented to bar, so this object lives as long as the status bar. Stretches 3, 2 and 1 give the
// link panel half of the spare width, the meter panel a third and the money panel a sixth. Every
// panel gets a starting text here, so none is blank before the first link or login.
TMainStatusBar::TMainStatusBar(QStatusBar* bar) : QObject(bar) {
    setObjectName(QStringLiteral("MainStatusBar"));
    LinkStatusLabel = Panel(bar, "LinkStatusLabel", 3);
    MeterStatusLabel = Panel(bar, "MeterStatusLabel", 2);
    MoneyStatusLabel = Panel(bar, "MoneyStatusLabel", 1);
    ShowNoLink();
    MeterStatusLabel->SetFullText(QStringLiteral("Счетчик не опрашивался"));
    ShowMoneyMode(std::nullopt);
}

void TMainStatusBar::ShowNoLink() { LinkStatusLabel->SetFullText(QStringLiteral("Нет подключения")); }

void TMainStatusBar::ShowSerialPort(const QString& device, int speed, bool perOperation) {
    QString text = QStringLiteral("Порт %1, %2 бит/с").arg(device).arg(speed);
    if (perOperation) text += QStringLiteral(" (открывается на время операции)");
    LinkStatusLabel->SetFullText(text);
}

void TMainStatusBar::ShowServerWaiting(int port) {
    LinkStatusLabel->SetFullText(QStringLiteral("Сервер: ожидание подключения на порту %1").arg(port));
}

void TMainStatusBar::ShowServerClient(const QString& address) {
    LinkStatusLabel->SetFullText(QStringLiteral("Подключен счетчик %1").arg(address));
}

void TMainStatusBar::ShowClientGone(const QString& address, int port) {
    LinkStatusLabel->SetFullText(
        QStringLiteral("Сервер: счетчик %1 отключился, ожидание подключения на порту %2").arg(address).arg(port));
}

void TMainStatusBar::ShowLogin(core::SessionOutcome outcome, std::uint32_t number, std::uint32_t identifier,
                               int version) {
    QString text;
    switch (outcome) {
        // Done and OperationFailed give the same text, the number and the reported version; the
        // operation's own failure is not shown on this panel.
        case core::SessionOutcome::Done:
        case core::SessionOutcome::OperationFailed:
            text = QStringLiteral("Счетчик № %1, версия %2").arg(number).arg(version);
            break;
        case core::SessionOutcome::AuthorizationFailed:
            text = QStringLiteral("Счетчик № %1 (идентификатор %2) не ответил на вход").arg(number).arg(identifier);
            break;
        case core::SessionOutcome::UnsupportedVersion:
            text = QStringLiteral("Счетчик № %1: версия %2 не поддерживается").arg(number).arg(version);
            break;
    }
    MeterStatusLabel->SetFullText(text);
}

// An empty optional means the mode is unknown, as it is at start; only a held true or false names
// rubles or kopecks.
void TMainStatusBar::ShowMoneyMode(std::optional<bool> rubles) {
    MoneyStatusLabel->SetFullText(!rubles   ? QStringLiteral("Режим денег неизвестен")
                                  : *rubles ? QStringLiteral("Режим рублей")
                                            : QStringLiteral("Режим копеек"));
}

// These return the whole text set last, not the elided text the label may be showing.
QString TMainStatusBar::LinkText() const { return LinkStatusLabel->FullText(); }
QString TMainStatusBar::MeterText() const { return MeterStatusLabel->FullText(); }
QString TMainStatusBar::MoneyText() const { return MoneyStatusLabel->FullText(); }

}  // namespace console
