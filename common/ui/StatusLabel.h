#pragma once
// A panel of a status bar that never makes the status bar (and with it the
// window) bigger: its text stays on one line, cut with "…" where the panel
// ends, and the whole text, line breaks and all, is its tooltip.

#include <QLabel>

namespace common::ui {

class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // The text as given; the label shows it on one line, elided.
    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString full_;
    QString line_;  // full_ on one line
};

}  // namespace common::ui
