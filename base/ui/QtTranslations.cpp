/*
 * Gives Qt's own buttons and dialogs the wanted language by installing a qtbase translator on the
 * application. localeOf turns the word given into a locale, with the C locale standing for an
 * unknown language. The translator in use is remembered, so a further call replaces it instead of
 * stacking another on top.
 */
#include "base/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

QTranslator* g_translator = nullptr;

QLocale localeOf(const QString& language)
{
    const QString name = language.trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("deutsch"))
        return QLocale(QLocale::German, QLocale::Germany);
    // QLocale falls back to the C locale for a name it cannot read, so that result means "not a
    // code" and the language names are tried next.
    const QLocale byCode(name);
    if (byCode.language() != QLocale::C)
        return byCode;
    for (int code = QLocale::AnyLanguage + 1; code <= QLocale::LastLanguage; ++code) {
        const auto candidate = static_cast<QLocale::Language>(code);
        if (QLocale::languageToString(candidate).compare(language.trimmed(), Qt::CaseInsensitive) == 0)
            return QLocale(candidate);
    }
    return QLocale::c();
}

} // namespace

bool InstallQtTranslations(const QString& language)
{
    // The old translator goes first, whatever follows: after a switch to English or a failed load,
    // Qt's texts are English and not in the previous language.
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    const QLocale locale = localeOf(language);
    if (locale.language() == QLocale::English)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // An unknown language is caught before load() is tried, so both failures share the message
    // below.
    if (locale.language() == QLocale::C ||
        !translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        const QString file = QDir(folder).filePath(QStringLiteral("qtbase_") + locale.name() + QStringLiteral(".qm"));
        std::fprintf(stderr,
                     "Qt-Übersetzung für \"%s\" nicht gefunden (%s): Qts eigene Texte bleiben englisch.\n",
                     qUtf8Printable(language),
                     qUtf8Printable(file));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_translator = translator;
    return true;
}
