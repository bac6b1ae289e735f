#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace zorva {

// The languages the user reads, most wanted first, as the system locale
// names them ("de-DE", "de", ...; from LANGUAGE, else LC_ALL, LC_MESSAGES,
// LANG). None under the C or POSIX locale: as in GNU gettext, LANGUAGE
// counts only when a real locale is set, so LANG=C keeps a program English.
QStringList userLanguages(const QLocale &locale);

// Of `languages`, those to look for translations in: every one up to the
// first English one. English is the language of the program's source texts,
// so a language listed after it is not wanted over them (LANGUAGE=en:de
// reads English, not German).
QStringList translationLanguages(const QStringList &languages);

// The HTTP Accept-Language value for `languages`, as a browser sends it:
// "de-DE,de;q=0.9,en;q=0.8". A language tag that comes only with its
// region gets its plain form after it; forms with a script subtag
// ("de-Latn-DE") are left out, as are repeats and anything that is not a
// language tag; English comes last when the user did not name it. At most
// acceptLanguageLimit tags (q from 1 down to 0.1); later ones are dropped.
constexpr int acceptLanguageLimit = 10;
QByteArray acceptLanguage(const QStringList &languages);

// The folder of the program's .qm files for a program started from
// `programDir`: the installed one beside the program's bin folder
// (<prefix>/share/zorva-hq/translations), else the build tree's
// translations/ folder; empty when neither exists.
QString translationsDirectory(const QString &programDir);

// Installs, for the first of `languages` that has each, the translator of
// Qt's own texts (qtbase, qtwebengine from Qt's translations folder) and of
// the program's (zorva-hq from `programTranslations`). The translators
// belong to the application object, which must exist. Returns the files
// loaded.
QStringList installTranslators(const QStringList &languages, const QString &programTranslations);

// At start-up, with the QApplication made and before any window exists:
// the translators for the system locale's languages, and the same
// languages asked of web sites through the web engine's default profile.
void applyUserLanguages();

} // namespace zorva
