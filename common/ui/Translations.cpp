/*
 * Loads Qt's "qt" catalogue for the system locale and installs it unless its language is English.
 * Otherwise it falls back to the Russian catalogue and makes Russian the default locale. The
 * translator is parented to qApp, and it is deleted when neither catalogue loads.
 */
#include "Translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

namespace common::ui {

QString InstallTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(qApp);
    // "qt" is the catalogue of every Qt module's translation.
    if (translator->load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        translator->language() != QLatin1String("en")) {
        QApplication::installTranslator(translator);
        return translator->language();
    }
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        QApplication::installTranslator(translator);
        QLocale::setDefault(russian);
        return translator->language();
    }
    delete translator;
    // The default locale becomes Russian even without a catalogue, so Qt's dates and numbers are
    // still Russian.
    QLocale::setDefault(russian);
    return {};
}

QString StandardButtonText(QDialogButtonBox::StandardButton button) {
    // A temporary box with this one button supplies the button's text in the installed language.
    const QDialogButtonBox box(button);
    return box.button(button) ? box.button(button)->text() : QString();
}

void UseStandardText(QPushButton* button, QDialogButtonBox::StandardButton standard) {
    button->setText(StandardButtonText(standard));
}

}  // namespace common::ui
