/*
 * Binds the values of the parameter tables to the widgets of the pages that register, matching
 * them by object name. A page registers once all its controls exist. AddPage then shapes each
 * table control it finds on the page (ranges, validators, formats, the day-month picker), lets the
 * common field binding fill choice items, and shows Values. Show pushes Values to every live page
 * and drops the marks of a load; ShowLoaded marks the findings after that; Take pulls the controls
 * back into Values. CreateAreaControl builds the widget type that each control kind expects, so
 * the casts in Prepare find their targets.
 */
#include "ParameterValues.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimeEdit>
#include <QWidget>
#include <climits>
#include <stdexcept>

#include "CalendarEditor.h"
#include "common/core/FormatSettings.h"
#include "common/ui/FieldBinding.h"
#include "common/ui/ReplacedMarks.h"

namespace console {

namespace {

using core::ControlKind;

// Display formats for the time and date controls: hours and minutes, and day, month and four-digit
// year.
constexpr char kTimeFormat[] = "HH:mm";
constexpr char kDateFormat[] = "dd.MM.yyyy";

// Shapes one control by its kind. A missing widget, or a widget of another type than the kind
// expects, is left as it is, so a page that holds only some of the tables' controls can still
// register.
void Prepare(QWidget* page, const core::Control& c) {
    QWidget* w = page->findChild<QWidget*>(QString::fromStdString(c.name));
    if (!w) return;
    switch (c.kind) {
        case ControlKind::Spin:
            // QSpinBox takes int while the table limits are long long, so they are clamped: a hi
            // of 4294967295 becomes INT_MAX.
            if (auto* spin = qobject_cast<QSpinBox*>(w))
                spin->setRange(static_cast<int>(std::max<long long>(c.lo, INT_MIN)),
                               static_cast<int>(std::min<long long>(c.hi, INT_MAX)));
            break;
        case ControlKind::Number:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // A minus sign is admitted only when the lower limit is negative; both patterns
                // also accept empty text.
                const QString digits = c.lo < 0 ? QStringLiteral("-?[0-9]*") : QStringLiteral("[0-9]*");
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(digits), edit));
            }
            break;
        case ControlKind::Time:
            if (auto* time = qobject_cast<QTimeEdit*>(w)) time->setDisplayFormat(QString::fromLatin1(kTimeFormat));
            break;
        case ControlKind::Date:
            if (auto* date = qobject_cast<QDateEdit*>(w)) {
                date->setDisplayFormat(QString::fromLatin1(kDateFormat));
                date->setCalendarPopup(true);
            }
            break;
        case ControlKind::DayMonth:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) InstallDayMonthPicker(edit);
            break;
        case ControlKind::Decimal:
            // Digits and the decimal separator only.
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // The separator comes from the format settings and is escaped so that it stays a
                // literal character inside the class.
                const QString separator = QRegularExpression::escape(QString::fromStdString(common::Formats().DecimalSeparator));
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9%1]*").arg(separator)), edit));
            }
            break;
        case ControlKind::ReadOnly:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(true);
            break;
        // The common binding fills the items later, in AddPage.
        case ControlKind::Choice: break;  // items from the fields, below
    }
}

}  // namespace

TParameterValues::TParameterValues(QObject* parent)
    : QObject(parent), marks_(new common::ui::TReplacedMarks(this)) {
    setObjectName(QStringLiteral("ParameterValues"));
}

void TParameterValues::AddPage(QWidget* page) {
    // Held as QPointer, so a page that has been destroyed reads as null and the loops below skip
    // it.
    pages_.emplace_back(page);
    // The table shaping runs before PrepareControls and ShowFields, so ranges and formats are in
    // place before any value is shown.
    for (const core::Control& c : core::Controls()) Prepare(page, c);
    common::ui::PrepareControls(page, Values.Fields());
    common::ui::ShowFields(page, Values.Fields());
}

void TParameterValues::Show() {
    // Marks are cleared first, so no mark from an earlier load stays on a value shown again.
    marks_->Clear();
    const common::Fields fields = Values.Fields();
    for (const auto& page : pages_)
        if (page) common::ui::ShowFields(page, fields);
}

void TParameterValues::ShowLoaded(const common::FileFindings& findings) {
    // Show clears the old marks first; only the findings of this load end up marked.
    Show();
    for (const auto& page : pages_)
        if (page) marks_->Mark(page, findings);
}

QStringList TParameterValues::Marked() const { return marks_->Marked(); }

void TParameterValues::Take() {
    const common::Fields fields = Values.Fields();
    QString ignored;  // a text field takes any text, a choice any index
    for (const auto& page : pages_)
        if (page) common::ui::TakeFields(page, fields, ignored);
}

QWidget* CreateAreaControl(std::string_view name, QWidget* parent) {
    const int i = core::ControlIndex(name);
    // A name missing from the tables is a programming error, so it throws instead of returning
    // null.
    if (i < 0) throw std::logic_error("no control " + std::string(name));
    QWidget* w = nullptr;
    switch (core::Controls()[static_cast<std::size_t>(i)].kind) {
        case ControlKind::Spin: w = new QSpinBox(parent); break;
        case ControlKind::Choice: w = new QComboBox(parent); break;
        case ControlKind::Time: w = new QTimeEdit(parent); break;
        case ControlKind::Date: w = new QDateEdit(parent); break;
        // DayMonth, Number, Decimal and ReadOnly all fall here to QLineEdit, the type Prepare
        // casts them to.
        default: w = new QLineEdit(parent); break;
    }
    w->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return w;
}

}  // namespace console
