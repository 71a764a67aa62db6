#pragma once

#include <QString>

// Every user-visible text by number: German from the built-in table, any other language from the
// language file "sync.lng" beside the program (one "[name]" section per language, lines "number=text").
namespace StdRes {

// Loads a language; "" and "deutsch" mean the built-in German. A language without any text in the
// language file is reported and falls back to German.
void LoadLanguage(const QString& language);

// The text of a number in the current language: the built-in German text ("" when it has none), or the
// loaded language's text ("???" when the language lacks the number).
QString GetText(qint16 number);

// Fixed literals pass through here, so a later translation of them has one place to hook in.
QString TranslateLiteral(const QString& text);

// Name of the loaded language, "deutsch" for the built-in German.
QString CurrentLanguage();
// "deutsch" followed by "," and the name of each further section of the language file, in file order.
QString LanguageList();
// True while a language other than German is loaded; windows then set their captions by number.
bool TranslationOn();

// The folder that holds "sync.lng"; by default the folder of the running program.
QString LanguageFolder();
void SetLanguageFolder(const QString& folder);

} // namespace StdRes
