/*
 * Builds and checks the serial-port settings dialog. LoadFrom fills the fields from PortSettings,
 * and StoreTo reads them back: it parses the port field with ParsePortText, accepts only a speed
 * from common::StandardBaudRates and, outside the serial-only build, a TCP port 1..65535. accept
 * runs StoreTo into a scratch PortSettings and, while that fails, shows the reason in an error box
 * and keeps the dialog open. ShowPortHint redraws the hint label on every edit of the port field,
 * using the same parsing to show the device path the text leads to. The serial-only build leaves
 * out the modem and server groups and their fields.
 */
#include "Parameters.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/ui/Translations.h"
#include "common/ui/UiServices.h"

namespace console {

namespace {

// The edit is owned by parent, so it is deleted with its group box; the object name lets lookups
// by name find it.
QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The speed tooltip and StoreTo's refusal message both use this list, so they show exactly the
// values StoreTo accepts.
QString SpeedList() {
    QStringList speeds;
    for (const int s : common::StandardBaudRates()) speeds << QString::number(s);
    return speeds.join(QStringLiteral(", "));
}

}  // namespace

// A non-empty device path wins over the number, in the same order as OpenConfiguredPort; otherwise
// the number is turned into a path by common::SerialDevicePath.
QString ConfiguredDevice(const PortSettings& s) {
    if (!s.ComPortDevice.empty()) return QString::fromStdString(s.ComPortDevice);
    return QString::fromStdString(common::SerialDevicePath(s.ComPortNumber));
}

std::optional<PortChoice> ParsePortText(const QString& text) {
    const QString t = text.trimmed();
    // Anything that begins with "/" after trimming is taken as a device path without further
    // checks: " /dev/ttyUSB0 " gives {0, "/dev/ttyUSB0"}.
    if (t.startsWith(QLatin1Char('/'))) return PortChoice{0, t.toStdString()};
    // "COM3" as a Windows user writes it.
    static const QRegularExpression number(QStringLiteral("^(?:COM)?\\s*(\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The pattern takes an optional "COM" in any case, blanks, then one to three digits: "com 12"
    // gives 12, while "COM1234" and "COM3x" do not match.
    const auto m = number.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(1).toInt();
    // Three digits still let 0 and 256..999 through, so the range is checked here: "0" and "300"
    // both give nullopt.
    if (n < 1 || n > 255) return std::nullopt;
    return PortChoice{n, {}};
}

TFrmParameters::TFrmParameters(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmParameters"));
    setWindowTitle(QStringLiteral("Параметры"));
    // With CustomizeWindowHint only the title and close hints are shown, so the window has no
    // minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    ConnectionGroupBox = new QGroupBox(QStringLiteral("Параметры подключения"), this);
    ConnectionGroupBox->setObjectName(QStringLiteral("ConnectionGroupBox"));
    ComPortEdit = Edit(ConnectionGroupBox, "ComPortEdit");
    ComPortEdit->setPlaceholderText(QStringLiteral("1 или /dev/ttyUSB0"));
    ComPortEdit->setToolTip(QStringLiteral("Номер порта (порт 1 — /dev/ttyS0, порт 4 — /dev/ttyS3) "
                                           "или путь к устройству: адаптер USB (/dev/ttyUSB0), "
                                           "псевдотерминал эмулятора"));
    PortHintLabel = new QLabel(ConnectionGroupBox);
    PortHintLabel->setObjectName(QStringLiteral("PortHintLabel"));
    PortHintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The hint is drawn at 90% of the label's font size, below the field it explains.
    QFont small = PortHintLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    PortHintLabel->setFont(small);
    // Each edit re-parses the field. setText in LoadFrom also emits textChanged, so loading
    // settings updates the hint as well.
    connect(ComPortEdit, &QLineEdit::textChanged, this, [this] { ShowPortHint(); });

    COMPortSpeedEdit = new QComboBox(ConnectionGroupBox);
    COMPortSpeedEdit->setObjectName(QStringLiteral("COMPortSpeedEdit"));
    COMPortSpeedEdit->setEditable(true);
    // Typed speeds are never added to the list; StoreTo alone decides whether a typed value can be
    // used.
    COMPortSpeedEdit->setInsertPolicy(QComboBox::NoInsert);
    for (const int speed : common::StandardBaudRates()) COMPortSpeedEdit->addItem(QString::number(speed));
    // Digits only: "96OO" cannot be typed; a number not in the list is refused on OK.
    COMPortSpeedEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), COMPortSpeedEdit));
    COMPortSpeedEdit->setToolTip(QStringLiteral("Скорость порта, бит/с: ") + SpeedList());

    auto* cg = new QFormLayout(ConnectionGroupBox);
#ifdef OSTRILON_SERIAL_ONLY
    cg->addRow(QStringLiteral("COM"), ComPortEdit);
    cg->addRow(QString(), PortHintLabel);
    cg->addRow(QStringLiteral("Скорость"), COMPortSpeedEdit);
#else
    cg->addRow(QStringLiteral("COM порт"), ComPortEdit);
    cg->addRow(QString(), PortHintLabel);
    cg->addRow(QStringLiteral("Скорость (б/с)"), COMPortSpeedEdit);
#endif

    auto* v = new QVBoxLayout(this);
    v->addWidget(ConnectionGroupBox);

#ifndef OSTRILON_SERIAL_ONLY
    ModemGroupBox = new QGroupBox(QStringLiteral("Модем"), this);
    ModemGroupBox->setObjectName(QStringLiteral("ModemGroupBox"));
    PhoneNumberEdit = Edit(ModemGroupBox, "PhoneNumberEdit");
    PhoneNumberEdit->setText(QStringLiteral("atd"));
    auto* mg = new QFormLayout(ModemGroupBox);
    mg->addRow(QStringLiteral("Телефон"), PhoneNumberEdit);
    // The modem group is shown but disabled, so its field cannot be edited.
    ModemGroupBox->setEnabled(false);
    ModemGroupBox->setToolTip(QStringLiteral("Дозвон через модем в этой программе не выполняется"));

    ServerGroupBox = new QGroupBox(QStringLiteral("TCP-сервер"), this);
    ServerGroupBox->setObjectName(QStringLiteral("ServerGroupBox"));
    TCPServerPortEdit = Edit(ServerGroupBox, "TCPServerPortEdit");
    // The server port field shows this text until LoadFrom sets the stored port.
    TCPServerPortEdit->setText(QStringLiteral("144"));
    TCPServerPortEdit->setToolTip(QStringLiteral("Порт 1..65535; порты ниже 1024 доступны только администратору"));
    auto* sg = new QFormLayout(ServerGroupBox);
    sg->addRow(QStringLiteral("Порт сервера"), TCPServerPortEdit);

    v->addWidget(ModemGroupBox);
    v->addWidget(ServerGroupBox);
#endif

    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    common::ui::UseStandardText(OKButton, QDialogButtonBox::Ok);
    // As the default button, OK is pressed by Enter, so Enter also goes through the validating
    // accept.
    OKButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    common::ui::UseStandardText(CancelButton, QDialogButtonBox::Cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    v->addLayout(buttons);
    setMinimumWidth(380);

    // OK goes through the overridden accept, which validates first; Cancel closes with no checks.
    connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // The empty starting text emits no textChanged, so the hint is set once here; an empty field
    // shows the generic prompt.
    ShowPortHint();
}

void TFrmParameters::LoadFrom(const PortSettings& s) {
    // A stored device path is shown instead of the number, the same precedence ConfiguredDevice
    // uses.
    ComPortEdit->setText(s.ComPortDevice.empty() ? QString::number(s.ComPortNumber)
                                                 : QString::fromStdString(s.ComPortDevice));
    // setEditText shows the stored speed even when it is not in the list; in that case StoreTo
    // refuses it on OK.
    COMPortSpeedEdit->setEditText(QString::number(s.ComPortSpeed));
#ifndef OSTRILON_SERIAL_ONLY
    TCPServerPortEdit->setText(QString::number(s.TcpServerPort));
#endif
}

bool TFrmParameters::StoreTo(PortSettings& s, QString& error) const {
    // Every check runs before s is written, so s keeps its old contents whenever false is
    // returned.
    const auto port = ParsePortText(ComPortEdit->text());
    if (!port) {
        error = QStringLiteral("Укажите номер порта от 1 до 255 или путь к устройству (например, /dev/ttyUSB0)");
        return false;
    }
    bool ok = false;
    // toInt leaves ok false for an empty or non-numeric field. An empty speed therefore gets the
    // refusal message with an empty quoted value.
    const int speed = COMPortSpeedEdit->currentText().trimmed().toInt(&ok);
    if (!ok || !common::IsStandardBaudRate(speed)) {
        error = QStringLiteral("Скорость «%1» не поддерживается. Допустимые скорости, бит/с: %2")
                    .arg(COMPortSpeedEdit->currentText().trimmed(), SpeedList());
        return false;
    }
#ifndef OSTRILON_SERIAL_ONLY
    // Port 0 would mean "any free port", which no meter-side device could find.
    const int tcp = TCPServerPortEdit->text().trimmed().toInt(&ok);
    if (!ok || tcp < 1 || tcp > 65535) {
        error = QStringLiteral("Укажите порт сервера от 1 до 65535");
        return false;
    }
    // This is written only after the port and speed checks above have passed.
    s.TcpServerPort = tcp;
#endif
    // A device replaces the number; a number keeps the device field empty.
    if (port->device.empty()) {
        s.ComPortNumber = port->number;
        s.ComPortDevice.clear();
    } else {
        // The number keeps its old value; ConfiguredDevice and OpenConfiguredPort ignore it while
        // a device is set.
        s.ComPortDevice = port->device;
    }
    s.ComPortSpeed = speed;
    return true;
}

void TFrmParameters::accept() {
    // The settings are stored into a throwaway object only to run the checks; the dialog's fields
    // stay the source of the values.
    PortSettings check;
    QString error;
    if (!StoreTo(check, error)) {
        common::ui::ErrorBox(this, error);
        return;
    }
    QDialog::accept();
}

void TFrmParameters::ShowPortHint() {
    const auto port = ParsePortText(ComPortEdit->text());
    if (!port) {
        PortHintLabel->setText(QStringLiteral("номер порта или путь к устройству"));
        return;
    }
    // "COM3" shows the path that common::SerialDevicePath(3) gives, while a typed path is shown as
    // it is.
    const QString device = port->device.empty() ? QString::fromStdString(common::SerialDevicePath(port->number))
                                                : QString::fromStdString(port->device);
    PortHintLabel->setText(QStringLiteral("устройство %1").arg(device));
}

}  // namespace console
