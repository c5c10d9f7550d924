/*
 * Copies field values into the controls named after the fields and reads them back, keeping a
 * meter's value that lies beyond a control's limits exactly as it was read. ShowFields and
 * ShowSpinValue/ShowComboIndex mark such a control through dynamic properties, and Watch hooks its
 * change signal once so that the user's first change removes the mark through Unmark. TakeFields
 * then reads the marked controls from what was saved at marking, not from what they display. The
 * file-wide flag showing, set by the Showing guard, tells changes made by this code apart from the
 * user's, so only the user's changes remove marks.
 */
#include "FieldBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPalette>
#include <QSpinBox>
#include <algorithm>
#include <climits>

#include "common/core/IniFile.h"

namespace common::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A date or time picker shows its text in its own display format.
void ShowMoment(QDateTimeEdit* edit, const QString& text) {
    // The displayed sections choose the parser: no date sections means a time alone, no time
    // sections a date alone, else both. A text that does not parse in the display format leaves
    // the picker unchanged.
    const QString format = edit->displayFormat();
    const auto sections = edit->displayedSections();
    if (!(sections & QDateTimeEdit::DateSections_Mask)) {
        if (const QTime t = QTime::fromString(text, format); t.isValid()) edit->setTime(t);
    } else if (!(sections & QDateTimeEdit::TimeSections_Mask)) {
        if (const QDate d = QDate::fromString(text, format); d.isValid()) edit->setDate(d);
    } else if (const QDateTime dt = QDateTime::fromString(text, format); dt.isValid()) {
        edit->setDateTime(dt);
    }
}

// Mirrors ShowMoment with the same format and sections, so a moment read in and taken back keeps
// its text form.
QString MomentText(const QDateTimeEdit* edit) {
    const QString format = edit->displayFormat();
    const auto sections = edit->displayedSections();
    if (!(sections & QDateTimeEdit::DateSections_Mask)) return edit->time().toString(format);
    if (!(sections & QDateTimeEdit::TimeSections_Mask)) return edit->date().toString(format);
    return edit->dateTime().toString(format);
}

// What the marks keep on a control (dynamic properties).
constexpr char kMarked[] = "meterValueOutOfLimits";
constexpr char kTipBefore[] = "toolTipBeforeMark";
constexpr char kLimitLo[] = "limitLo";
constexpr char kLimitHi[] = "limitHi";
constexpr char kWatched[] = "outOfLimitsWatched";
constexpr char kShownValue[] = "meterValueShown";  // a marked spin box's value, whole
// Only the item appended by ShowComboIndex carries data under this role; ComboIndex and Unmark
// tell that item apart by its presence.
constexpr int kCodeRole = Qt::UserRole + 0x4F4C;  // the marked combo item's code

// Set while a value is put into a control, so that its change signal is not
// taken for the user's (GUI thread only).
bool showing = false;

// Restores the value it found, not false, so a guard inside another guard (Unmark called while
// showing) leaves the outer one in force.
struct Showing {
    bool before = showing;
    Showing() { showing = true; }
    ~Showing() { showing = before; }
};

void Mark(QWidget* w) {
    // The tooltip is saved only on the first mark; marking twice would otherwise save
    // kOutOfLimitsTip as the tooltip to restore.
    if (!w->property(kMarked).toBool()) w->setProperty(kTipBefore, w->toolTip());
    w->setProperty(kMarked, true);
    w->setToolTip(QString::fromUtf8(kOutOfLimitsTip));
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor(255, 236, 179));    // edits and spin boxes
    p.setColor(QPalette::Button, QColor(255, 236, 179));  // combo boxes
    w->setPalette(p);
}

void Unmark(QWidget* w) {
    // An unmarked control is left untouched, so ShowSpinValue and the other Show paths can call
    // this on every control they fill.
    if (!w->property(kMarked).toBool()) return;
    w->setProperty(kMarked, false);
    w->setToolTip(w->property(kTipBefore).toString());
    w->setPalette(QPalette());
    // Clearing the attribute lets the control take its parent's palette again instead of keeping
    // the default one just set.
    w->setAttribute(Qt::WA_SetPalette, false);
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        const Showing guard;  // the limits back: a value beyond them moves to the nearer one
        // The limits saved by ShowSpinValue come back under the guard: setRange may move the value
        // and emit valueChanged, which the watch would otherwise treat as the user's change.
        spin->setRange(w->property(kLimitLo).toInt(), w->property(kLimitHi).toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const Showing guard;
        const int last = combo->count() - 1;
        // Removes the last item only when it carries the code role, so only the item
        // ShowComboIndex appended goes and the items set from the field stay.
        if (last >= 0 && combo->itemData(last, kCodeRole).isValid()) combo->removeItem(last);
    }
}

// The user's change of a marked control takes its mark away.
template <typename Control, typename Signal>
void Watch(Control* w, Signal signal) {
    // The property makes the connection once per control, so repeated ShowFields calls do not
    // stack handlers.
    if (w->property(kWatched).toBool()) return;
    w->setProperty(kWatched, true);
    QObject::connect(w, signal, w, [w] {
        if (!showing) Unmark(w);
    });
}

using Control = BoundControl;
Control Find(QWidget* root, const std::string& name) { return FindBoundControl(root, name); }

}  // namespace

// An exact object name wins, at root or any descendant; only then is the name split into a list
// name and a row number.
BoundControl FindBoundControl(QWidget* root, const std::string& name) {
    const QString n = Q(name);
    if (root->objectName() == n) return {root, nullptr};
    if (auto* w = root->findChild<QWidget*>(n)) return {w, nullptr};
    // "ListName<row>": a row of a check list.
    qsizetype digits = 0;
    while (digits < n.size() && n.at(n.size() - 1 - digits).isDigit()) ++digits;
    // A name with no trailing digits, or made only of digits, has no list part. For example
    // "Flags12" looks for list "Flags", row 12, and "Flags012" also gives row 12.
    if (digits == 0 || digits == n.size()) return {};
    auto* list = root->findChild<QListWidget*>(n.left(n.size() - digits));
    const int row = n.right(digits).toInt();
    // A row past the list's last item yields an empty control, so the field is left alone.
    if (!list || row >= list->count()) return {};
    return {list, list->item(row)};
}

void PrepareControls(QWidget* root, std::span<const common::Field> fields) {
    for (const auto& f : fields) {
        const Control c = Find(root, f.name);
        // Check-list rows need no preparing.
        if (!c.widget || c.row) continue;
        if (auto* spin = qobject_cast<QSpinBox*>(c.widget); spin && f.kind == FieldKind::Integer) {
            // The field's limits are long long, so they are clamped into the int range a QSpinBox
            // holds.
            spin->setRange(static_cast<int>(std::max<long long>(f.lo, INT_MIN)),
                           static_cast<int>(std::min<long long>(f.hi, INT_MAX)));
        } else if (auto* combo = qobject_cast<QComboBox*>(c.widget); combo && f.kind == FieldKind::Choice &&
                                                                       combo->count() == 0) {
            // Items are added only to an empty combo box, so items already present are kept.
            for (const char* item : f.items) combo->addItem(QString::fromUtf8(item));
        } else if (auto* edit = qobject_cast<QLineEdit*>(c.widget); edit && f.kind == FieldKind::Text && f.maxLength > 0) {
            edit->setMaxLength(f.maxLength);
        }
    }
}

// Unmarking first puts back the limits of an earlier mark, so the limits saved below are the
// control's own and not a range widened before.
void ShowSpinValue(QSpinBox* spin, long long value) {
    Unmark(spin);
    Watch(spin, &QSpinBox::valueChanged);
    const Showing guard;
    if (value < spin->minimum() || value > spin->maximum()) {
        spin->setProperty(kLimitLo, spin->minimum());
        spin->setProperty(kLimitHi, spin->maximum());
        // For example, range 0..100 and value 250: limits 0 and 100 are saved, the range becomes
        // 0..250 and 250 is shown. Value 5000000000 shows as INT_MAX while "5000000000" is kept
        // here.
        spin->setProperty(kShownValue, QString::number(value));  // also where the spin box cannot hold it
        Mark(spin);
        const auto v = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        spin->setRange(std::min(spin->minimum(), v), std::max(spin->maximum(), v));
    }
    // Under the guard, so this setValue does not count as the user's change and keep the mark off.
    spin->setValue(static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)));
}

void ShowComboIndex(QComboBox* combo, int index) {
    Unmark(combo);
    Watch(combo, &QComboBox::currentIndexChanged);
    const Showing guard;
    // -1 stays a valid index (no item). With 3 items and index 7, an item "7" with code 7 is
    // appended at index 3, marked and selected, and ComboIndex then gives 7.
    if (index >= combo->count() || index < -1) {
        combo->addItem(QString::number(index));
        combo->setItemData(combo->count() - 1, index, kCodeRole);
        Mark(combo);
        combo->setCurrentIndex(combo->count() - 1);
    } else {
        combo->setCurrentIndex(index);
    }
}

int ComboIndex(const QComboBox* combo) {
    const QVariant code = combo->itemData(combo->currentIndex(), kCodeRole);
    // Unmarked items carry no code, so their own index is returned.
    return code.isValid() ? code.toInt() : combo->currentIndex();
}

bool IsOutOfLimits(const QWidget* control) { return control->property(kMarked).toBool(); }

void ShowFields(QWidget* root, std::span<const common::Field> fields) {
    for (const auto& f : fields) {
        const Control c = Find(root, f.name);
        if (!c.widget) continue;
        const QString text = Q(FieldText(f));
        if (c.row) {
            // Only the text "1" checks a row or a check box; every other text clears it.
            c.row->setCheckState(text == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        } else if (auto* spin = qobject_cast<QSpinBox*>(c.widget)) {
            // A number kept as text is shown as the number it is, too.
            long long n = 0;
            // An Integer field goes to the spin box as its number; a Text field goes as a number
            // only when common::ParseDecimal reads it, else the spin box gets text.toInt() without
            // being marked.
            if (f.kind == FieldKind::Integer || common::ParseDecimal(text.toStdString(), n))
                ShowSpinValue(spin, f.kind == FieldKind::Integer ? text.toLongLong() : n);
            else
                spin->setValue(text.toInt());
        } else if (auto* check = qobject_cast<QCheckBox*>(c.widget)) {
            check->setChecked(text == QLatin1String("1"));
        } else if (auto* combo = qobject_cast<QComboBox*>(c.widget)) {
            // A Choice field's target is an int index reached through std::get, not its text.
            if (f.kind == FieldKind::Choice) ShowComboIndex(combo, *std::get<int*>(f.target));
            else combo->setCurrentText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
            Unmark(edit);
            // textEdited is emitted only by the user's editing, not by setText, so the setText
            // below cannot remove the mark.
            Watch(edit, &QLineEdit::textEdited);
            edit->setText(text);
            // A line edit is marked after its text is set, whenever common::WithinLimits rejects
            // the field.
            if (!common::WithinLimits(f)) Mark(edit);
        } else if (auto* moment = qobject_cast<QDateTimeEdit*>(c.widget)) {
            ShowMoment(moment, text);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c.widget)) {
            memo->setPlainText(text);
        }
    }
}

// The loop stops at the first field its control cannot give; fields before it have already been
// stored.
bool TakeFields(QWidget* root, std::span<const common::Field> fields, QString& error) {
    for (const auto& f : fields) {
        const Control c = Find(root, f.name);
        if (!c.widget) continue;
        QString text;
        bool asRead = false;  // a meter's value beyond the control, untouched
        if (c.row) {
            text = c.row->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto* spin = qobject_cast<QSpinBox*>(c.widget)) {
            asRead = IsOutOfLimits(spin);
            // A marked spin box gives the whole value saved at marking, which may lie beyond what
            // it displays.
            text = asRead ? spin->property(kShownValue).toString() : QString::number(spin->value());
        } else if (auto* check = qobject_cast<QCheckBox*>(c.widget)) {
            text = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto* combo = qobject_cast<QComboBox*>(c.widget)) {
            if (f.kind == FieldKind::Choice) {
                // The index itself: items that are numbers ("1", "2") would
                // otherwise be read back as item texts.
                const int index = ComboIndex(combo);
                // A marked combo box may hold a code above the field's own highest item, so the
                // bound widens to the larger of f.hi and f.recordHi.
                const long long hi = IsOutOfLimits(combo) ? std::max(f.hi, f.recordHi) : f.hi;
                if (index < -1 || index > hi) {
                    error = QStringLiteral("«%1»: нет пункта %2").arg(Q(f.name)).arg(index);
                    return false;
                }
                *std::get<int*>(f.target) = index;
                // The index goes straight into the target, so SetFieldText is not called for
                // Choice fields.
                continue;
            }
            text = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) {
            text = edit->text();
            asRead = IsOutOfLimits(edit);
        } else if (auto* moment = qobject_cast<QDateTimeEdit*>(c.widget)) {
            text = MomentText(moment);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c.widget)) {
            text = memo->toPlainText();
        } else {
            // Controls of other types are skipped, as a field without a control is.
            continue;
        }
        std::string why;
        // A marked control's text goes through SetFieldRecordText instead of SetFieldText.
        if (!(asRead ? SetFieldRecordText : SetFieldText)(f, text.toStdString(), why)) {
            error = Q(why);
            return false;
        }
    }
    return true;
}

}  // namespace common::ui
