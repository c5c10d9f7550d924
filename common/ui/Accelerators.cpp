/*
 * Puts '&' accelerators into menu captions so that no two entries of one menu share a letter.
 * WithAccelerators first gathers the letters that captions already mark. It then gives each
 * unmarked caption the first free letter or digit that starts a word, else any free one.
 * AssignAccelerators runs this over the visible items of each menu of the bar, then over each
 * submenu separately, so letters need only differ among siblings.
 */
#include "Accelerators.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace common::ui {

namespace {

// The letter after a single '&' (lower case), or a null character.
QChar MarkedLetter(const QString& caption) {
    // The loop stops one character short of the end, so a trailing '&' marks nothing. "&&" is an
    // escaped ampersand and is stepped over, so "A&&B" has no mark.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

// Where to put the mark: the first free letter that starts a word, else any
// free letter; -1 when every letter is taken.
qsizetype Place(const QString& caption, const QSet<QChar>& taken) {
    // Example with 'o' taken: "Options" has no free letter that starts a word, so its first free
    // letter, 'p' at index 1, is used, giving "O&ptions".
    qsizetype any = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (!c.isLetterOrNumber() || taken.contains(c.toLower())) continue;
        const bool startsWord = i == 0 || !caption[i - 1].isLetterOrNumber();
        if (startsWord) return i;
        if (any < 0) any = i;
    }
    return any;
}

void Assign(const QList<QAction*>& actions) {
    QStringList captions;
    QList<QAction*> items;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
        items << a;
        captions << a->text();
    }
    const QStringList marked = WithAccelerators(captions);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setText(marked[i]);
        if (QMenu* sub = items[i]->menu()) Assign(sub->actions());
    }
}

}  // namespace

QStringList WithAccelerators(const QStringList& captions) {
    QSet<QChar> taken;
    for (const QString& c : captions)
        if (const QChar l = MarkedLetter(c); !l.isNull()) taken.insert(l);
    QStringList out;
    for (const QString& c : captions) {
        if (!MarkedLetter(c).isNull()) {
            out << c;
            continue;
        }
        const qsizetype at = Place(c, taken);
        if (at < 0) {
            out << c;
            continue;
        }
        taken.insert(c[at].toLower());
        out << c.left(at) + QLatin1Char('&') + c.mid(at);
    }
    return out;
}

void AssignAccelerators(QMenuBar* bar) { Assign(bar->actions()); }

QString WithoutAccelerator(QString caption) {
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&')) caption.remove(i, 1);  // "&&" keeps one '&'
    return caption;
}

}  // namespace common::ui
