#pragma once

#include <QList>
#include <QString>

// Text from outside (a configuration, a list, a file name, an argument) as a message may show it: what does not
// show as itself is written out, so it is read, never played on a terminal or hidden in a window.
namespace VisibleText {

// The characters of a text, a pair of surrogates as one; a lone surrogate stays as it is.
QList<char32_t> Characters(const QString& text);

// Every character that does not show as itself (a control or format character, a bidirectional override, a
// space other than the plain blank, a combining mark, a variation selector, a blank letter such as the braille
// blank or a Hangul filler) as \u{XXXX}, and a run of one such character as one \u{XXXX}×N.
QString Visible(const QString& text);

// What the eye misses at the ends of a text, as words to put after it: " (ein Leerzeichen am Ende)",
// " (ein Tabulator am Anfang)"; "" when the text neither starts nor ends with a blank or a tab.
QString Blanks(const QString& text);

// The text as it may stand in a message: as it is when everything in it shows as itself and nothing hides at
// its ends; otherwise „Visible“ with its Blanks. At most limit characters are shown, a longer text ends in
// "…" and its length.
QString Shown(const QString& text, qsizetype limit = 80);

} // namespace VisibleText
