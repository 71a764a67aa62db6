/*
 * Turns a text of unknown origin into one a message can show. Shown cuts the text to its limit,
 * lets Visible rewrite the part that is kept and Blanks describe the ends of the whole text, and
 * adds quotation marks only when one of the two found something. Visible works on the code points
 * from Characters, so a surrogate pair is judged as one character, while Blanks and the limit
 * count UTF-16 units.
 */
#include "base/VisibleText.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace VisibleText {

namespace {

// Whether a character shows as itself: not as nothing, as a plain blank it is not, or on top of its neighbour.
bool showsAsItself(char32_t code)
{
    // The plain blank has the category Separator_Space too, so it must pass before the switch;
    // otherwise every gap between words would be written out.
    if (code == U' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing: // combining marks and variation selectors
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    // Letters and symbols drawn as blanks: the Hangul fillers and the braille pattern without dots.
    static constexpr char32_t Blanks[] = {0x115F, 0x1160, 0x2800, 0x3164, 0xFFA0};
    return std::find(std::begin(Blanks), std::end(Blanks), code) == std::end(Blanks);
}

QString escaped(char32_t code)
{
    return QStringLiteral("\\u{") + QString::number(uint(code), 16).toUpper().rightJustified(4, u'0') +
           QLatin1Char('}');
}

bool blank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// "ein Leerzeichen", "2 Tabulatoren und ein Leerzeichen": the blanks and tabs of a run, in their order.
QString named(QStringView run)
{
    QStringList parts;
    for (qsizetype i = 0; i < run.size();) {
        qsizetype n = 1;
        // A run ends where the other kind of blank begins, so two blanks and a tab give "2
        // Leerzeichen und ein Tabulator". Anything but a tab is called a blank here, so callers
        // pass only what blank() accepts.
        while (i + n < run.size() && run.at(i + n) == run.at(i))
            ++n;
        const bool tab = run.at(i) == u'\t';
        const QString count = n == 1 ? QStringLiteral("ein") : QString::number(n);
        parts << count + (tab ? (n == 1 ? QStringLiteral(" Tabulator") : QStringLiteral(" Tabulatoren"))
                              : QStringLiteral(" Leerzeichen"));
        i += n;
    }
    return parts.join(QStringLiteral(" und "));
}

} // namespace

QList<char32_t> Characters(const QString& text)
{
    QList<char32_t> codes;
    codes.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        // The end is tested before the next unit is read, as a high surrogate may be the last unit
        // of the text.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            codes.append(QChar::surrogateToUcs4(*it, *(it + 1)));
            ++it;
        } else {
            // A lone surrogate lands here with its own value; its category then makes Visible
            // write it out.
            codes.append(it->unicode());
        }
    }
    return codes;
}

QString Visible(const QString& text)
{
    const QList<char32_t> codes = Characters(text);
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < codes.size();) {
        const char32_t code = codes.at(i);
        if (showsAsItself(code)) {
            shown += QString::fromUcs4(&code, 1);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < codes.size() && codes.at(i + run) == code)
            ++run;
        shown += escaped(code);
        if (run > 1)
            shown += QChar(0x00D7) + QString::number(run);
        i += run;
    }
    return shown;
}

QString Blanks(const QString& text)
{
    if (text.isEmpty())
        return QString();
    qsizetype start = 0;
    while (start < text.size() && blank(text.at(start)))
        ++start;
    // A text of blanks alone is reported once, not as both a start and an end. Returning here also
    // gives the backward loop below a character to stop at.
    if (start == text.size())
        return QStringLiteral(" (nur ") + named(text) + QLatin1Char(')');
    qsizetype end = text.size();
    while (blank(text.at(end - 1)))
        --end;
    QStringList ends;
    if (start > 0)
        ends << named(QStringView(text).first(start)) + QStringLiteral(" am Anfang");
    if (end < text.size())
        ends << named(QStringView(text).sliced(end)) + QStringLiteral(" am Ende");
    return ends.isEmpty() ? QString() : QStringLiteral(" (") + ends.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString Shown(const QString& text, qsizetype limit)
{
    // Only the part shown is written out: a value of megabytes costs little more than a short one.
    const bool cut = text.size() > limit;
    // The cut counts UTF-16 units and may fall inside a surrogate pair. The half left over is
    // dropped, or it would be shown as an escape the text does not contain.
    QString part = cut ? text.first(limit) : text;
    if (cut && part.back().isHighSurrogate())
        part.chop(1);
    const QString visible = Visible(part);
    // The ends are taken from the whole text: a blank that merely stands at the cut is not
    // reported, one at the real end is.
    const QString blanks = Blanks(text);
    const QString length =
        cut ? QStringLiteral(" (") + QLocale(QLocale::German).toString(text.size()) + QStringLiteral(" Zeichen)")
            : QString();
    const QString more = cut ? QStringLiteral("…") : QString();
    // Both tests are needed, since a plain blank at an end leaves Visible's result unchanged.
    // "abc" comes back bare, "abc " as „abc “ (ein Leerzeichen am Ende).
    if (visible == part && blanks.isEmpty())
        return part + more + length;
    return QStringLiteral("„") + visible + more + QStringLiteral("“") + blanks + length;
}

} // namespace VisibleText
