#include "app/userlanguage.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <QWebEngineProfile>

#include <memory>

namespace zorva {

QStringList userLanguages(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return {};
    return locale.uiLanguages();
}

QStringList translationLanguages(const QStringList &languages)
{
    QStringList wanted;
    for (const QString &language : languages) {
        if (QLocale(language).language() == QLocale::English)
            break;
        wanted << language;
    }
    return wanted;
}

namespace {

// A language tag of the forms QLocale writes: a language of two or three
// letters, then subtags of letters and digits, ASCII only.
bool isLanguageTag(const QString &tag)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*$"));
    return form.match(tag).hasMatch();
}

bool hasScript(const QString &tag)
{
    const QStringList parts = tag.split(QLatin1Char('-'));
    return parts.size() > 1 && parts[1].size() == 4 && !parts[1][0].isDigit();
}

QString baseLanguage(const QString &tag)
{
    return tag.section(QLatin1Char('-'), 0, 0);
}

} // namespace

QByteArray acceptLanguage(const QStringList &languages)
{
    QStringList tags;
    auto add = [&tags](const QString &tag) {
        if (!tags.contains(tag, Qt::CaseInsensitive))
            tags << tag;
    };
    for (int i = 0; i < languages.size(); ++i) {
        const QString &tag = languages[i];
        if (!isLanguageTag(tag) || hasScript(tag))
            continue;
        add(tag);
        // "de-AT" alone: its plain "de" follows it, unless the user lists it
        // further on.
        const QString base = baseLanguage(tag);
        if (base != tag && !QStringList(languages.mid(i + 1)).contains(base, Qt::CaseInsensitive))
            add(base);
    }
    bool english = false;
    for (const QString &tag : qAsConst(tags))
        english = english || baseLanguage(tag).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
    if (!english)
        tags << QStringLiteral("en");

    QByteArray value;
    for (int i = 0; i < tags.size() && i < acceptLanguageLimit; ++i) {
        if (i > 0)
            value += ',';
        value += tags[i].toLatin1();
        if (i > 0)
            value += ";q=0." + QByteArray::number(10 - i);
    }
    return value;
}

QString translationsDirectory(const QString &programDir)
{
    for (const char *relative : {ZORVA_TRANSLATIONS_FROM_BINDIR, ZORVA_TRANSLATIONS_FROM_BUILD_BINARY}) {
        const QDir dir(programDir + QLatin1Char('/') + QLatin1String(relative));
        if (dir.exists())
            return dir.canonicalPath();
    }
    return {};
}

QStringList installTranslators(const QStringList &languages, const QString &programTranslations)
{
    const QString qtTranslations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const struct
    {
        const char *name;
        QString directory;
    } catalogues[] = {{"qtbase", qtTranslations},
                      {"qtwebengine", qtTranslations},
                      {"zorva-hq", programTranslations}};
    QStringList loaded;
    for (const auto &catalogue : catalogues) {
        if (catalogue.directory.isEmpty())
            continue;
        for (const QString &language : languages) {
            auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
            // Tries "de_DE", then "de": the file of a language serves each of
            // its regions.
            if (translator->load(QLocale(language), QLatin1String(catalogue.name), QStringLiteral("_"),
                                 catalogue.directory)) {
                loaded << translator->filePath();
                QCoreApplication::installTranslator(translator.release());
                break;
            }
        }
    }
    return loaded;
}

void applyUserLanguages()
{
    const QStringList languages = userLanguages(QLocale::system());
    installTranslators(translationLanguages(languages),
                       translationsDirectory(QCoreApplication::applicationDirPath()));
    // The first question whether assistive technology listens connects Qt's
    // accessibility bridge to the session bus; the first widget of a window
    // asks it. Asked first from inside the web engine's start-up, which the
    // default profile sets off, with the engine's threads already running,
    // that connection can wait for ever. So it is asked here, before.
    QAccessible::isActive();
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(QString::fromLatin1(acceptLanguage(languages)));
}

} // namespace zorva
