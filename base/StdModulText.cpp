/*
 * Works on QString texts: converts them to and from an 8-bit code page, cuts tokens off them,
 * keeps "key=value|key=value" records, replaces and trims, encodes file names and shell words, and
 * reads numbers. The token functions take the text by reference and shorten it, so repeated calls
 * walk through it. In records, EscapeText masks separators on writing, the entry search skips
 * masked ones by counting backslashes, and unescape restores the value on reading. The public
 * search functions count positions from 1 with 0 for "not found", while the local helpers count
 * from 0 with -1. The code-page table is built at its first use and then just read.
 */
#include "base/StdModulText.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <charconv>

namespace StdModul {

namespace {

// The two directions of one 8-bit code page. toChar has exactly 256 characters, so any uchar is a
// valid index into it.
struct AnsiTable
{
    QString toChar;                  // code -> character
    QHash<char16_t, uchar> fromChar; // character -> code, for codes 128..255
};

// The static local is built once, at the first call, and C++ guards that initialisation against
// concurrent callers. Later calls read the finished table.
const AnsiTable& ansiTable()
{
    static const AnsiTable table = [] {
        AnsiTable t;
        QByteArray bytes(256, '\0');
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<char>(i);
        // The bytes 0 to 255 are decoded in one go, so the position in the result is the code.
        // Without a windows-1252 decoder, Latin-1 serves as the table, which maps each byte to the
        // character of the same number.
        QStringDecoder decoder("windows-1252");
        t.toChar = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
        // A decoder that gives more or fewer than 256 characters would shift the positions and
        // break the lookup by code, so Latin-1 replaces such a result.
        if (t.toChar.size() != 256)
            t.toChar = QString::fromLatin1(bytes);
        // Codes below 128 are left out because AnsiCode and HasAnsiCode answer them without a
        // lookup. If two codes decoded to the same character, the higher one would stay.
        for (int i = 128; i < 256; ++i)
            t.fromChar.insert(t.toChar.at(i).unicode(), static_cast<uchar>(i));
        return t;
    }();
    return table;
}

// Counts every control character as blank, including NUL, tab, CR and LF. A no-break space (160)
// is not one.
bool atOrBelowSpace(QChar c)
{
    return c.unicode() <= 32;
}

QString trimLeadingLowChars(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && atOrBelowSpace(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

// 0-based index of the first separator preceded by an even number of backslashes, or -1.
qsizetype findUnescaped(QStringView text, QStringView separator, qsizetype from = 0)
{
    // In "a\|b|c" the "|" at 2 follows one backslash and is skipped; the one at 4 follows none and
    // is the result. Two backslashes are an escaped backslash, so a separator after them counts.
    qsizetype p = text.indexOf(separator, from);
    while (p >= 0) {
        qsizetype backslashes = 0;
        for (qsizetype i = p - 1; i >= 0 && text.at(i) == u'\\'; --i)
            ++backslashes;
        if (backslashes % 2 == 0)
            return p;
        p = text.indexOf(separator, p + 1);
    }
    return -1;
}

// True when the text ends in an odd number of backslashes.
bool endsInLoneBackslash(QStringView text)
{
    qsizetype backslashes = 0;
    for (qsizetype i = text.size() - 1; i >= 0 && text.at(i) == u'\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

// The first "|" at or after from that follows an even number of backslashes, or the record's end.
qsizetype entryEnd(QStringView record, qsizetype from)
{
    const char16_t* const begin = record.utf16();
    // qustrchr returns the end of the view when there is no "|", so p then equals the record's
    // size. The count of backslashes stops at from, because what lies before it belongs to an
    // earlier entry.
    for (qsizetype p = from;; ++p) {
        p = QtPrivate::qustrchr(record.sliced(p), u'|') - begin;
        if (p == record.size())
            return p;
        qsizetype backslashes = 0;
        for (qsizetype i = p - 1; i >= from && record[i] == u'\\'; --i)
            ++backslashes;
        if (backslashes % 2 == 0)
            return p;
    }
}

// Walks the entries of a record in place: calls f(key, rawValue) for each entry; f returns false to stop.
template <typename F>
void forEachEntry(QStringView record, F f)
{
    // The value is handed over still escaped, as a view into the record, so the record must not
    // change during the walk. An entry without "=" gives a null value, and "||" gives an entry
    // with an empty key. After the last entry pos lies beyond the size, which ends the loop.
    qsizetype pos = 0;
    while (pos < record.size()) {
        const qsizetype end = entryEnd(record, pos);
        const QStringView entry = record.mid(pos, end - pos);
        pos = end + 1;
        const qsizetype eq = entry.indexOf(u'=');
        const QStringView key = eq < 0 ? entry : entry.left(eq);
        const QStringView value = eq < 0 ? QStringView() : entry.mid(eq + 1);
        if (!f(key, value))
            return;
    }
}

// UnescapeText over a piece of a text; the runs between escapes are copied whole.
QString unescape(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = text.indexOf(u'\\');
    if (i < 0)
        return text.toString();
    QString result;
    result.reserve(n);
    result += text.left(i);
    while (i < n) {
        // A lone backslash at the end escapes nothing and is kept as a character.
        if (i + 1 >= n) {
            result += u'\\';
            break;
        }
        const QChar next = text.at(i + 1);
        // "\n" stands for the pair CR LF, matching what EscapeText writes for that pair.
        if (next == u'n') {
            result += QLatin1String("\r\n");
            i += 2;
        } else if (next >= u'0' && next <= u'9') {
            // A numeric escape is decimal with up to three digits: "\065" is code 65, "A". A
            // number above 255, such as "\300", is no code and stays in the text as written,
            // backslash included.
            int code = 0;
            for (qsizetype k = i + 1; k < qMin(i + 4, n) && text.at(k) >= u'0' && text.at(k) <= u'9'; ++k)
                code = code * 10 + (text.at(k).unicode() - u'0');
            const qsizetype end = qMin(i + 4, n);
            if (code > 255)
                result += text.mid(i, end - i);
            else
                result += AnsiChar(code);
            i = end;
        } else {
            // Any other escaped character stands for itself, so "\|" gives "|" and "\\" gives one
            // backslash.
            result += next;
            i += 2;
        }
        qsizetype nextEscape = text.indexOf(u'\\', i);
        if (nextEscape < 0)
            nextEscape = n;
        result += text.mid(i, nextEscape - i);
        i = nextEscape;
    }
    return result;
}

// The parameter before is the character to the left of the view. It is needed when the view starts
// in the middle of a text, where a match at 0 would otherwise seem to have no left neighbour.
qsizetype findWholeWord(QStringView text, QStringView word, qsizetype from, Qt::CaseSensitivity cs, QChar before)
{
    qsizetype p = text.indexOf(word, from, cs);
    while (p >= 0) {
        const bool wordBefore = p > 0 ? IsWordChar(text.at(p - 1)) : IsWordChar(before);
        const qsizetype after = p + word.size();
        const bool wordAfter = after < text.size() && IsWordChar(text.at(after));
        if (!wordBefore && !wordAfter)
            return p;
        p = text.indexOf(word, p + 1, cs);
    }
    return -1;
}

} // namespace

// A character without a code becomes "?", so the result alone does not tell a real "?" from a lost
// character; HasAnsiCode does.
int AnsiCode(QChar c)
{
    if (c.unicode() < 128)
        return c.unicode();
    const auto& table = ansiTable();
    const auto it = table.fromChar.constFind(c.unicode());
    return it == table.fromChar.constEnd() ? '?' : *it;
}

// The range check keeps the table index valid; a code outside 0 to 255 gives "?".
QChar AnsiChar(int code)
{
    if (code < 0 || code > 255)
        return QChar(u'?');
    return ansiTable().toChar.at(code);
}

bool HasAnsiCode(QChar c)
{
    return c.unicode() < 128 || ansiTable().fromChar.contains(c.unicode());
}

QByteArray ToAnsiBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes += static_cast<char>(AnsiCode(c));
    return bytes;
}

QString FromAnsiBytes(const QByteArray& bytes)
{
    const QString& table = ansiTable().toChar;
    QString text;
    text.reserve(bytes.size());
    // The cast to uchar matters where char is signed: byte 0xE4 would otherwise be a negative
    // index.
    for (const char b : bytes)
        text += table.at(static_cast<uchar>(b));
    return text;
}

// ASCII texts take a short path without Unicode case rules. The search for the first capital reads
// through constData, so a text that has none is returned without copying its characters.
QString LowerCase(const QString& text)
{
    if (!QtPrivate::isAscii(QStringView(text)))
        return text.toLower();
    const char16_t* const chars = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype first = 0;
    while (first < text.size() && !(chars[first] >= u'A' && chars[first] <= u'Z'))
        ++first;
    if (first == text.size())
        return text;
    QString lower = text;
    char16_t* const out = reinterpret_cast<char16_t*>(lower.data());
    for (qsizetype i = first; i < lower.size(); ++i) {
        if (out[i] >= u'A' && out[i] <= u'Z')
            out[i] = char16_t(out[i] + (u'a' - u'A'));
    }
    return lower;
}

// Returns what stands before the first separator and leaves in text what follows it. Without a
// separator the whole text is the token and text becomes empty, which ends a loop that runs until
// then. The separator must not be empty: it would be found at 0 and text would not get shorter.
QString GetToken(QString& text, const QString& separator)
{
    const qsizetype p = text.indexOf(separator);
    if (p < 0) {
        QString head = text;
        text.clear();
        return head;
    }
    QString head = text.left(p);
    text.remove(0, p + separator.size());
    return head;
}

QString GetTokenNoCase(QString& text, const QString& separator)
{
    const qsizetype p = text.indexOf(separator, 0, Qt::CaseInsensitive);
    if (p < 0) {
        QString head = text;
        text.clear();
        return head;
    }
    QString head = text.left(p);
    text.remove(0, p + separator.size());
    return head;
}

QString TextBefore(const QString& text, const QString& separator)
{
    const qsizetype p = text.indexOf(separator);
    return p < 0 ? text : text.left(p);
}

// Counts fields from 1: field 2 of "a;b;c" with ";" is "b". The result "" can mean an empty field,
// a missing one or n below 1.
QString NthField(const QString& text, const QString& separator, qint32 n)
{
    if (n < 1)
        return QString();
    QString rest = text;
    for (qint32 i = 1; i < n; ++i) {
        if (rest.isEmpty())
            return QString();
        const qsizetype p = rest.indexOf(separator);
        if (p < 0)
            return QString();
        rest.remove(0, p + separator.size());
    }
    return TextBefore(rest, separator);
}

// Trims spaces from the token and also from both ends of the remaining text; tabs stay.
QString GetTrimmedToken(QString& text, const QString& separator)
{
    const QString head = TrimBlanks(GetToken(text, separator));
    text = TrimBlanks(text);
    return head;
}

// Splits at LF and drops one CR before it, so CR LF and plain LF texts give the same lines. A CR
// standing alone does not end a line.
QString GetLine(QString& text)
{
    QString line = GetToken(text, QStringLiteral("\n"));
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

QString GetQuotedToken(QString& text, QuoteRule rule)
{
    QString token;
    // The closing quote is the first one after an even number of backslashes. The cut-out token
    // still holds its escapes, and the two replacements then resolve "\\" and the escaped quote;
    // other backslashes stay.
    if (text.startsWith(u'"') && rule == QuoteRule::Backslash) {
        text.remove(0, 1);
        token = GetEscapedToken(text, QStringLiteral("\""));
        token.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        token.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    } else if (text.startsWith(u'"')) {
        text.remove(0, 1);
        token = GetToken(text, QStringLiteral("\""));
        // A quote directly after the closing quote means a doubled quote inside the token. From
        // "a""b" c the first cut gives a, the loop adds a quote and b, and c remains in text.
        while (text.startsWith(u'"')) {
            text.remove(0, 1);
            token += u'"' + GetToken(text, QStringLiteral("\""));
        }
    } else if (text.startsWith(u'\'')) {
        text.remove(0, 1);
        token = GetToken(text, QStringLiteral("'"));
    } else {
        // An unquoted token ends at the first space, not at a tab. Unlike the quoted cases, this
        // one also trims spaces from the end of the rest.
        token = GetToken(text, QStringLiteral(" "));
        text = TrimBlanks(text);
    }
    text = trimLeadingLowChars(text);
    return token;
}

// Ends the word at any character up to code 32. When text begins with such a character, the word
// is "" and the leading run is removed from text.
QString GetWord(QString& text)
{
    qsizetype p = 0;
    while (p < text.size() && !atOrBelowSpace(text.at(p)))
        ++p;
    if (p == text.size()) {
        QString word = text;
        text.clear();
        return word;
    }
    QString word = text.left(p);
    text = trimLeadingLowChars(text.mid(p + 1));
    return word;
}

// Works like GetToken but passes over escaped separators. The token is returned with its escapes:
// "a\|b|c" cut at "|" gives "a\|b" and leaves "c".
QString GetEscapedToken(QString& text, const QString& separator)
{
    const qsizetype p = findUnescaped(text, separator);
    if (p < 0) {
        QString head = text;
        text.clear();
        return head;
    }
    QString head = text.left(p);
    text.remove(0, p + separator.size());
    return head;
}

qint32 FindUnescaped(const QString& text, const QString& separator)
{
    return static_cast<qint32>(findUnescaped(text, separator) + 1);
}

QString GetPropertyValue(const QString& record, const QString& key)
{
    // An entry's key ends at its first "=": a key with one in it is never found.
    if (key.contains(u'='))
        return QString();
    const QStringView text(record);
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype end = entryEnd(text, pos);
        const QStringView entry = text.mid(pos, end - pos);
        // The key must fill the entry or be followed by "=", so "na" does not match "name=x". The
        // comparison respects case and the first match wins. A key without a value gives "", just
        // like a missing key.
        if (entry.startsWith(key) && (entry.size() == key.size() || entry[key.size()] == u'='))
            return entry.size() == key.size() ? QString() : unescape(entry.mid(key.size() + 1));
        pos = end + 1;
    }
    return QString();
}

// Rebuilds the record with the entry changed in its place, or added at the end when it is new. An
// empty value removes the entry: "a=1|b=2" with b set to "" becomes "a=1". Other entries without a
// value are dropped as well, and if the key occurs several times each occurrence gets the new
// value.
void SetPropertyValue(QString& record, const QString& key, const QString& value)
{
    const QString escaped = EscapeText(value);
    QString result;
    result.reserve(record.size() + key.size() + escaped.size() + 2);
    bool found = false;
    forEachEntry(record, [&](QStringView entryKey, QStringView rawValue) {
        if (entryKey == key) {
            // rawValue becomes a view into escaped, which lives until the function ends and so
            // outlasts the walk.
            rawValue = escaped;
            found = true;
        }
        if (!rawValue.isEmpty()) {
            result += u'|';
            result += entryKey;
            result += u'=';
            // A value read as the last entry may end in a lone backslash, which would escape the separator
            // written after it. Written anew from what it reads as, it reads the same and ends in no lone
            // backslash (a backslash that closes a malformed escape, "\5x\", is part of that escape).
            if (endsInLoneBackslash(rawValue))
                result += EscapeText(unescape(rawValue));
            else
                result += rawValue;
        }
        return true;
    });
    if (!found && !escaped.isEmpty())
        result += u'|' + key + u'=' + escaped;
    // Each entry was written with a "|" in front, so the first character is cut off. The record is
    // assigned only here because the walk reads views into it.
    record = result.mid(1);
}

QString EscapeText(const QString& text, const QString& extraCharacters)
{
    // Most texts (names, dates, sizes) hold nothing to escape and are returned as they are.
    const auto needsEscape = [](QChar c) { return c == u'\\' || c == u'|' || c == u'\r' || c == u'\n'; };
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text.at(first)))
        ++first;
    QString result;
    if (first == text.size()) {
        result = text;
    } else {
        result.reserve(text.size() + text.size() / 8 + 2);
        result += QStringView(text).left(first);
        // A line break CR LF is "\n", which reads back as CR LF; a CR or LF standing alone keeps its own code,
        // so every text, a file name with a line break in it included, reads back exactly as it was written.
        for (qsizetype i = first; i < text.size();) {
            qsizetype run = i;
            while (run < text.size() && !needsEscape(text.at(run)))
                ++run;
            result += QStringView(text).mid(i, run - i);
            if (run == text.size())
                break;
            i = run + 1;
            switch (text.at(run).unicode()) {
            case u'\\':
                result += QLatin1String("\\\\");
                break;
            case u'|':
                result += QLatin1String("\\|");
                break;
            case u'\r':
                if (i < text.size() && text.at(i) == u'\n') {
                    result += QLatin1String("\\n");
                    ++i;
                } else {
                    // The code is decimal and padded to three digits because unescape reads up to
                    // three. A CR followed by "5" is "\0135" and reads back correctly; an unpadded
                    // "\135" would be read as code 135.
                    result += QLatin1String("\\013");
                }
                break;
            default:
                result += QLatin1String("\\010");
            }
        }
    }
    // The extra characters run one after the other over the whole text, as separate passes: a backslash
    // listed as extra character doubles the escapes made before it.
    for (const QChar c : extraCharacters) {
        QString replacement(1, u'\\');
        // A control character gets the numeric form, a tab for example "\009"; other characters
        // just get a backslash in front.
        if (c.unicode() < 32)
            replacement += QString::number(c.unicode()).rightJustified(3, u'0');
        else
            replacement += c;
        result.replace(c, replacement);
    }
    return result;
}

QString UnescapeText(const QString& text)
{
    if (!text.contains(u'\\'))
        return text;
    return unescape(text);
}

void ReplaceText(QString& text, const QString& search, const QString& replacement, bool ignoreCase, bool wholeWord)
{
    if (search.isEmpty())
        return;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Built in one pass: the text at any moment is result + the unsearched rest of the original, and the
    // search never looks into what was inserted.
    QString result;
    qsizetype pos = 0;
    bool replaced = false;
    for (;;) {
        qsizetype p;
        if (wholeWord) {
            // After a replacement the left neighbour is the last character of the new text, not of
            // the original. Replacing the whole word "." by "ab" in ".." gives "ab.": the second
            // dot now follows the letter b and no longer stands alone.
            const QChar before = result.isEmpty() ? QChar() : result.back();
            // Only a match directly at pos sees the inserted text as its neighbour.
            p = findWholeWord(QStringView(text).mid(pos), search, 0, cs, before);
            if (p >= 0)
                p += pos;
        } else {
            p = text.indexOf(search, pos, cs);
        }
        if (p < 0)
            break;
        result += QStringView(text).mid(pos, p - pos);
        result += replacement;
        // The search text is not empty, so pos grows with every match and the loop ends.
        pos = p + search.size();
        replaced = true;
    }
    if (!replaced)
        return;
    result += QStringView(text).mid(pos);
    text = result;
}

// Positions count from 1, a start below 1 means 1, and 0 means not found. For "cat" in "cat_ cat"
// the first match is refused because of the "_" after it, and the result is 6.
qint32 FindWholeWord(qint32 start, const QString& text, const QString& word)
{
    const qsizetype from = qMax<qint32>(start, 1) - 1;
    if (from > text.size())
        return 0;
    // A neighbour before the start position still counts.
    qsizetype p = text.indexOf(word, from);
    while (p >= 0) {
        const bool wordBefore = p > 0 && IsWordChar(text.at(p - 1));
        const qsizetype after = p + word.size();
        const bool wordAfter = after < text.size() && IsWordChar(text.at(after));
        if (!wordBefore && !wordAfter)
            return static_cast<qint32>(p + 1);
        p = text.indexOf(word, p + 1);
    }
    return 0;
}

// Just the ASCII letters and "_" count. Digits and accented letters are word borders, so
// FindWholeWord finds "cat" in "cat2".
bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}

// Writes unwanted characters as "%" and two hex digits: "a:b" becomes "a%3Ab" and "é" becomes
// "%E9". The "%" is itself encoded, so one from the original name cannot be mistaken for the start
// of a code.
QString EncodeFileName(const QString& text, const QString& extraCharacters)
{
    static const QString forbidden = QStringLiteral("%\\/:*?\"<>|");
    static const QString keptLetters = QStringLiteral(u"äöüÄÖÜß");
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        bool encode;
        if (forbidden.contains(c) || extraCharacters.contains(c))
            encode = true;
        else if (!HasAnsiCode(c))
            encode = false; // no code of its own: "%3F" would lose it and merge names
        else {
            const int code = AnsiCode(c);
            // Control characters and codes above 127 are encoded, except the kept letters, which
            // stay readable.
            encode = (code < 32 || code > 127) && !keptLetters.contains(c);
        }
        if (encode)
            result += u'%' + QString::number(AnsiCode(c), 16).toUpper().rightJustified(2, u'0');
        else
            result += c;
    }
    return result;
}

QString HexPadded(qint16 value, int width)
{
    // The cast makes a negative value its 16-bit pattern: -1 gives "FFFF" instead of a minus sign
    // and "1". The width pads but does not cut.
    return QString::number(static_cast<quint16>(value), 16).toUpper().rightJustified(width, u'0');
}

QString ShellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // Inside single quotes the shell takes everything literally except the single quote. Each one
    // is therefore written as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty word
    // does not match the pattern and becomes '', so it remains an argument of its own.
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Cuts every character up to code 32 from both ends. The second loop stops at begin, so a text of
// nothing but blanks gives "".
QString TrimWhite(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && atOrBelowSpace(text.at(begin)))
        ++begin;
    while (end > begin && atOrBelowSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Removes the space character alone; tabs and line breaks at the ends stay, unlike in TrimWhite.
QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

// When true, ToAnsiBytes loses no character of the text. An empty text gives true.
bool AllAnsi(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return HasAnsiCode(c); });
}

bool EndsWith(const QString& text, const QString& ending)
{
    return text.endsWith(ending, Qt::CaseSensitive);
}

// Shortens the caller's text and also returns it. A count of zero or less changes nothing, and one
// of at least the length empties the text.
QString CutRight(QString& text, int n)
{
    if (n >= text.size())
        text.clear();
    else if (n > 0)
        text.chop(n);
    return text;
}

QString TrimValue(const QVariant& value)
{
    return TrimBlanks(value.toString());
}

// Reads sign, digits and a decimal point, and ignores what follows: "12.5kg" gives 12.5. An
// exponent is not read, so "1e5" gives 1. Without a number the result is 0.
double LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    const auto digit = [&](qsizetype k) { return k < text.size() && text.at(k) >= u'0' && text.at(k) <= u'9'; };
    while (digit(i))
        ++i;
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (digit(i))
            ++i;
    }
    bool ok = false;
    const double value = QStringView(text).mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

std::optional<double> ParseNumber(const QString& input)
{
    QString text = input;
    // When both signs occur, the dots are taken as thousands separators and the comma as the
    // decimal sign: "1.234,56" becomes "1234.56". A dot without any comma stays a decimal point,
    // so "1.234" is a little over one.
    if (text.contains(u'.') && text.contains(u','))
        text.remove(u'.');
    text.replace(u',', u'.');
    text.remove(u'%');

    // The number at the start: blanks, sign, digits, decimal point, digits, exponent.
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= u'0' && text.at(k) <= u'9'; };
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    const qsizetype begin = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    const qsizetype mantissa = i;
    while (isDigit(i))
        ++i;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (isDigit(i))
            ++i;
    }
    // A text without a digit at the start, such as "", "-" or ".", counts as 0 and not as an
    // error.
    if (i - mantissa == 0 || (i - mantissa == 1 && text.at(mantissa) == u'.'))
        return 0.0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (text.at(k) == u'+' || text.at(k) == u'-'))
            ++k;
        // The exponent belongs to the number only when a digit follows; in "5em" the number ends
        // after the 5.
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    QByteArray number = text.mid(begin, i - begin).toLatin1();
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (number.startsWith('+'))
        number.remove(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    // nullopt reports a number that was recognised but cannot be converted, for example "1e999",
    // which exceeds the range of double.
    if (ec != std::errc() || end != number.constData() + number.size())
        return std::nullopt;
    return value;
}

} // namespace StdModul
