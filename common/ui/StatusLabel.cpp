/*
 * Keeps the text as given and also a one-line copy in which each run of line breaks is joined with
 * "; ". The label shows the one-line copy, elided at the right to its current width, and redoes
 * this on every resize. The full text is the tooltip.
 */
#include "StatusLabel.h"

#include <QFontMetrics>
#include <QRegularExpression>

namespace common::ui {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusLabel::SetFullText(const QString& text) {
    // For example, "Connected\r\n  waiting" becomes "Connected; waiting".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    full_ = text;
    line_ = QString(text).replace(breaks, QStringLiteral("; ")).trimmed();
    setToolTip(text);
    // sizeHint depends on line_, so the layout is told to ask for it again.
    updateGeometry();
    Elide();
}

QSize StatusLabel::sizeHint() const {
    // As high as one line, whatever the text; the width is a wish the
    // status bar may cut down to the minimum.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(line_) + 2 * margin() + 4, fm.height() + 2 * margin()};
}

QSize StatusLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // Two ellipsis characters wide, so the status bar may shrink the panel almost to nothing.
    return {fm.horizontalAdvance(QStringLiteral("……")), fm.height() + 2 * margin()};
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void StatusLabel::Elide() {
    const int room = std::max(0, contentsRect().width() - 2 * margin());
    const QString shown = fontMetrics().elidedText(line_, Qt::ElideRight, room);
    // The text is set only when it differs, which saves a repaint on each resize that leaves it
    // the same.
    if (shown != text()) QLabel::setText(shown);
}

}  // namespace common::ui
