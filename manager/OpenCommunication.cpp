/*
 * Builds the meter connection dialog entirely in code: a grid with the connection type, port
 * number and speed, device path, phone number or IP address, and controller password, above OK and
 * Cancel. The connection type's index in the combo box decides which rows
 * ConnectionTypeComboBoxChange shows and what Validate requires. LoadFrom and StoreTo copy the
 * fields to and from a meter34::ConnectionSettings. OK and Enter go through the overridden accept,
 * which closes the dialog only after Validate passes.
 */
#include "OpenCommunication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "common/ui/UiServices.h"
#include "common/ui/Translations.h"

namespace manager {

TFrmOpenCommunication::TFrmOpenCommunication(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmOpenCommunication"));
    setWindowTitle(QStringLiteral("Подключение к счетчику"));
    // Only a title bar with a close button is kept, so there are no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ConnectionTypeComboBox = new QComboBox(this);
    ConnectionTypeComboBox->setObjectName(QStringLiteral("ConnectionTypeComboBox"));
    // Items are added in type order, so the combo index is the connection type number. Later code
    // relies on this: 0 has no phone row, and 4 and above are TCP.
    for (int t = 0; t < meter34::kConnectionTypeCount; ++t)
        ConnectionTypeComboBox->addItem(QString::fromUtf8(meter34::ConnectionTypeCaption(t)));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    COMPortEdit = new QSpinBox(this);
    COMPortEdit->setObjectName(QStringLiteral("COMPortEdit"));
    // The spin box allows 0 and 65535, but Validate accepts only 1 to 65534.
    COMPortEdit->setRange(0, 65535);
    COMPortEdit->setValue(1);
    BaudRateComboBox = new QComboBox(this);
    BaudRateComboBox->setObjectName(QStringLiteral("BaudRateComboBox"));
    // Speeds are plain text. StoreTo saves the chosen text, and LoadFrom finds the item by that
    // text.
    for (const char* b : {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"})
        BaudRateComboBox->addItem(QString::fromLatin1(b));
    COMDeviceLabel = new QLabel(QStringLiteral("Устройство"), this);
    COMDeviceLabel->setObjectName(QStringLiteral("COMDeviceLabel"));
    COMDeviceEdit = new QLineEdit(this);
    COMDeviceEdit->setObjectName(QStringLiteral("COMDeviceEdit"));
    COMDeviceEdit->setPlaceholderText(QStringLiteral("по номеру: /dev/ttyS<номер-1>"));
    COMDeviceEdit->setToolTip(QStringLiteral("Путь к устройству порта (например, /dev/ttyUSB0); пусто — по номеру порта"));
    Label16 = new QLabel(this);
    Label16->setObjectName(QStringLiteral("Label16"));
    PhoneNumberEdit = new QLineEdit(this);
    PhoneNumberEdit->setObjectName(QStringLiteral("PhoneNumberEdit"));
    ControllerGSMCheckBox = new QCheckBox(QStringLiteral("Контроллер, пароль"), this);
    ControllerGSMCheckBox->setObjectName(QStringLiteral("ControllerGSMCheckBox"));
    ControllerPasswordEdit = new QLineEdit(this);
    ControllerPasswordEdit->setObjectName(QStringLiteral("ControllerPasswordEdit"));
    ControllerPasswordEdit->setEchoMode(QLineEdit::Password);
    // The password stays disabled until the controller box is ticked (see the toggled connection
    // below).
    ControllerPasswordEdit->setEnabled(false);
    Button1 = new QPushButton(common::ui::StandardButtonText(QDialogButtonBox::Ok), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is pressed by Enter and so goes through accept and Validate.
    Button1->setDefault(true);
    Button2 = new QPushButton(common::ui::StandardButtonText(QDialogButtonBox::Cancel), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* g = new QGridLayout(this);
    g->addWidget(ConnectionTypeComboBox, 0, 0, 1, 3);
    g->addWidget(Label1, 1, 0);
    g->addWidget(COMPortEdit, 1, 1);
    g->addWidget(BaudRateComboBox, 1, 2);
    g->addWidget(COMDeviceLabel, 2, 0);
    g->addWidget(COMDeviceEdit, 2, 1, 1, 2);
    g->addWidget(Label16, 3, 0);
    g->addWidget(PhoneNumberEdit, 3, 1, 1, 2);
    g->addWidget(ControllerGSMCheckBox, 4, 0);
    g->addWidget(ControllerPasswordEdit, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    g->addLayout(buttons, 5, 0, 1, 3);
    // Columns 1 and 2 share the extra width equally; the label column keeps its natural width.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    setMinimumWidth(330);

    connect(ConnectionTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { ConnectionTypeComboBoxChange(); });
    connect(ControllerGSMCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { ControllerPasswordEdit->setEnabled(on); });
    connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    // One explicit call so the initial visibility matches the first type, because no index change
    // has fired yet.
    ConnectionTypeComboBoxChange();
}

void TFrmOpenCommunication::ConnectionTypeComboBoxChange() {
    const int t = ConnectionTypeComboBox->currentIndex();
    // Types 4 and up hide the speed and device rows, and the second field becomes an IP address.
    // Type 0 hides that field entirely. For example, type 1 shows the COM port and speed together
    // with a phone number.
    const bool tcp = t >= 4;
    BaudRateComboBox->setVisible(!tcp);
    COMDeviceLabel->setVisible(!tcp);
    COMDeviceEdit->setVisible(!tcp);
    Label1->setText(tcp ? QStringLiteral("Номер порта") : QStringLiteral("Номер и скорость COM"));
    Label16->setVisible(t != 0);
    Label16->setText(tcp ? QStringLiteral("IP адрес") : QStringLiteral("Номер телефона"));
    PhoneNumberEdit->setVisible(t != 0);
    // Whether the controller row appears is decided by meter34::ControllerPossible for the type,
    // not by the TCP split.
    const bool controller = meter34::ControllerPossible(t);
    ControllerGSMCheckBox->setVisible(controller);
    ControllerPasswordEdit->setVisible(controller);
}

void TFrmOpenCommunication::LoadFrom(const meter34::ConnectionSettings& s) {
    // A stored type outside the known range selects nothing (index -1), which Validate then
    // rejects with "Укажите тип подключения".
    ConnectionTypeComboBox->setCurrentIndex(s.ConnectionType >= 0 && s.ConnectionType < meter34::kConnectionTypeCount
                                                ? s.ConnectionType
                                                : -1);
    // Called explicitly because setCurrentIndex emits no change signal when the index is already
    // the stored one.
    ConnectionTypeComboBoxChange();
    COMPortEdit->setValue(s.PortSetting);
    // findText returns -1 for a speed not in the list, so no speed is selected and StoreTo later
    // saves empty text.
    BaudRateComboBox->setCurrentIndex(BaudRateComboBox->findText(QString::fromStdString(s.BaudRateText)));
    COMDeviceEdit->setText(QString::fromStdString(s.DevicePath));
    PhoneNumberEdit->setText(QString::fromStdString(s.PhoneOrHost));
    ControllerGSMCheckBox->setChecked(s.UseController);
    // Set directly, since setChecked emits toggled only when the state changes.
    ControllerPasswordEdit->setEnabled(s.UseController);
    ControllerPasswordEdit->setText(QString::fromStdString(s.ControllerPassword));
}

void TFrmOpenCommunication::StoreTo(meter34::ConnectionSettings& s) const {
    s.ConnectionType = ConnectionTypeComboBox->currentIndex();
    s.PortSetting = COMPortEdit->value();
    s.BaudRateText = BaudRateComboBox->currentText().toStdString();
    // The device path is trimmed so that a path of blanks is stored empty. The phone or host is
    // stored as typed.
    s.DevicePath = COMDeviceEdit->text().trimmed().toStdString();
    s.PhoneOrHost = PhoneNumberEdit->text().toStdString();
    s.UseController = ControllerGSMCheckBox->isChecked();
    s.ControllerPassword = ControllerPasswordEdit->text().toStdString();
}

bool TFrmOpenCommunication::Validate() {
    auto fail = [this](QWidget* control, const QString& text) {
        // Focus moves to the offending control before the error box opens, so the user lands on it
        // after closing the box.
        control->setFocus();
        common::ui::ErrorBox(this, text);
        return false;
    };
    const int t = ConnectionTypeComboBox->currentIndex();
    if (t < 0) return fail(ConnectionTypeComboBox, QStringLiteral("Укажите тип подключения"));
    const bool controller = ControllerGSMCheckBox->isChecked();
    // A phone or IP is needed for type 1, for any TCP type, and for types 2 and 3 only with the
    // controller ticked. Type 2 without the controller passes with the field empty.
    const bool needPhone = t == 1 || t >= 4 || ((t == 2 || t == 3) && controller);
    if (needPhone && PhoneNumberEdit->text().isEmpty())
        return fail(PhoneNumberEdit, t <= 3 ? QStringLiteral("Укажите номер телефона") : QStringLiteral("Укажите IP-адрес"));
    if (COMPortEdit->value() <= 0 || COMPortEdit->value() >= 65535)
        return fail(COMPortEdit, QStringLiteral("Укажите номер порта"));
    // The password is required only while the controller box is ticked.
    if (controller && ControllerPasswordEdit->text().isEmpty())
        return fail(ControllerPasswordEdit, QStringLiteral("Укажите пароль доступа к контроллеру"));
    return true;
}

void TFrmOpenCommunication::accept() {
    // When validation fails the dialog stays open; the failing check has already shown its error
    // box.
    if (Validate()) QDialog::accept();
}

}  // namespace manager
