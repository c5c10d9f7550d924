/*
 * A modal dialog asking for a currency identifier. The validator refuses any edit that would put
 * in a character the core does not accept, setMaxLength caps the length, and accept() ignores OK
 * until the text has exactly kCurrencyLength characters, so exec returns Accepted only with a
 * complete identifier; Cancel always closes.
 */
#include "CurrencyEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/Translations.h"
#include "console/core/MeterCommands.h"

namespace console {

namespace {
// Cast once for Qt's int-based length APIs.
constexpr int kCurrencyLength = static_cast<int>(core::kCurrencyLength);

bool Accepted(QChar c) { return core::CurrencyCharacterAccepted(c.unicode()); }
}  // namespace

QValidator::State CurrencyValidator::validate(QString& input, int& pos) const {
    (void)pos;
#ifdef OSTRILON_SERIAL_ONLY
    // The serial-only build turns lowercase Latin letters into capitals in place before checking,
    // so typing "usd" shows "USD"; the other build checks the letters as typed.
    for (QChar& c : input)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
#endif
    for (QChar c : input)
        if (!Accepted(c)) return Invalid;
    return Acceptable;
}

TFrmInputCurrency::TFrmInputCurrency(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmInputCurrency"));
    setWindowTitle(QStringLiteral("Смена валюты"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Идентификатор валюты"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CurrencyEdit = new QLineEdit(this);
    CurrencyEdit->setObjectName(QStringLiteral("CurrencyEdit"));
    CurrencyEdit->setMaxLength(kCurrencyLength);
    CurrencyEdit->setValidator(new CurrencyValidator(CurrencyEdit));
    // The texts of the standard buttons, in the language Qt speaks.
    OKButton = new QPushButton(common::ui::StandardButtonText(QDialogButtonBox::Ok), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(common::ui::StandardButtonText(QDialogButtonBox::Cancel), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* g = new QGridLayout(this);
    g->addWidget(Label1, 0, 0);
    g->addWidget(CurrencyEdit, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    g->addLayout(buttons, 1, 0, 1, 2);
    setMinimumWidth(280);

    connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrmInputCurrency::accept() {
    // Text shorter than kCurrencyLength leaves the dialog open without a message; the click on OK
    // or Enter simply does nothing.
    if (CurrencyEdit->text().size() != kCurrencyLength) return;
    QDialog::accept();
}

}  // namespace console
