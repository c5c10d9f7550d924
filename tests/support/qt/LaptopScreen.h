#pragma once
// What the window tests on a field laptop's screen (1366x768, a taskbar of 48
// pixels) look at: English a user would read in a window (the words of Latin
// letters on its visible buttons, labels, groups, tabs and title, apart from
// the technical words the programs' own texts use on purpose), dialogs as
// wide as their titles, and a main window that fits the screen and shrinks
// on every page.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "common/ui/DialogFit.h"

namespace testsupport {

// Words of Latin letters the programs' texts use on purpose: their names,
// names of interfaces, units, device paths and the "OK" of Qt's Russian buttons.
inline const QStringList& TechnicalWords() {
    static const QStringList words = {"Quorvane", "Ostrilon", "OK", "COM", "bps", "TCP", "IP", "RF", "PLC", "GSM",
                                      "CSD", "APN", "GPRS", "Internet", "LoRa", "mW", "LCD", "dev", "ttyS", "ttyUSB",
                                      "atd"};
    return words;
}

// The English words of a text: runs of three or more Latin letters that are
// not one of the technical words.
inline QStringList EnglishWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!TechnicalWords().contains(w)) out << w;
    }
    return out;
}

// Every visible text of a button, label, group or tab below root that holds English.
inline QStringList EnglishTexts(const QWidget* root) {
    QStringList out;
    auto check = [&out](const QWidget* w, const QString& text) {
        if (!EnglishWords(text).isEmpty()) out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + ": " + text;
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window())) continue;
        if (const auto* b = qobject_cast<const QToolButton*>(w); b && b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) check(w, b->text());
        if (const auto* l = qobject_cast<const QLabel*>(w)) check(w, l->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(w)) check(w, g->title());
        if (const auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) check(w, t->tabText(i));
    }
    check(root, root->windowTitle());
    return out;
}

// The dialog shown: its title fits its width, it holds no English.
inline void ExpectDialogFitsAndSpeaksRussian(QWidget* d) {
    d->show();
    QApplication::processEvents();
    EXPECT_GE(d->width(), common::ui::TitleWidth(d->windowTitle())) << d->windowTitle().toStdString();
    EXPECT_EQ(EnglishTexts(d).join(" / ").toStdString(), "");
    d->hide();
}

// Every page and tab of window shown once: with its frame it stays within
// 1366x720; made 1024x700 it keeps that size on each; no page shows English.
inline void ExpectFitsTheLaptopScreen(QWidget* window) {
    EXPECT_LE(window->frameGeometry().width(), 1366);
    EXPECT_LE(window->frameGeometry().height(), 720);
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    auto everyPage = [&](const std::function<void(const QString&)>& check) {
        for (QTabWidget* t : tabs)
            for (int i = 0; i < t->count(); ++i) {
                t->setCurrentIndex(i);
                QApplication::processEvents();
                check(t->tabText(i));
            }
    };
    everyPage([&](const QString& page) { EXPECT_LE(window->frameGeometry().height(), 720) << page.toStdString(); });
    window->resize(1024, 700);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1024, 700));
    everyPage([&](const QString& page) {
        EXPECT_EQ(window->size(), QSize(1024, 700)) << page.toStdString();
        EXPECT_EQ(EnglishTexts(window).join(" / ").toStdString(), "") << page.toStdString();
    });
}

}  // namespace testsupport
