#pragma once

#include <QString>

// Qt's own texts (standard buttons, file, input and message dialogs) in the program's language, from the
// qtbase translations of the system's Qt (Debian: qt6-translations-l10n). Call it once the application
// exists, and again when the language changes. "" and "deutsch" mean German; a locale name ("de", "fr")
// or a language name Qt knows ("English", "French") names another. English needs no file. Answers false,
// and leaves Qt's English texts, when the language has no translation file; the file looked for is then
// named on stderr.
bool InstallQtTranslations(const QString& language = QString());
