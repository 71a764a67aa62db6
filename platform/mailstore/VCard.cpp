/*
 * Turns the bytes of a vCard into a list of properties and that list back into bytes. logicalLines
 * joins the physical lines and hands each to a lambda in parse, which cuts it at the colon, has
 * readHead take the name and parameters apart and decodes the value. A value is stored with its
 * escapes whatever the input looked like; quoted-printable text gets them while it is parsed. The
 * accessors remove the escapes on the way out and the setters add them on the way in, so serialize
 * can write values as they stand.
 */
#include "platform/mailstore/VCard.h"

#include <QLocale>
#include <QStringDecoder>

namespace {

// Splits at ";": in a value where no backslash escapes it, in a property's name and parameters where it
// stands outside a quoted parameter value.
enum class Split { Value, Head };
// Quotes and backslashes stay in the parts, for paramValue or unescape to resolve later. The
// result holds at least one part, even for empty text, which readHead relies on when it takes the
// first.
QStringList splitAtSemicolons(const QString& text, Split kind)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The escaped character is copied along with its backslash, so it is not tested as a
        // separator: "a\;b;c" gives "a\;b" and "c".
        if (kind == Split::Value && c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (kind == Split::Head && c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // An "=" too near the end, or followed by something that does not read as a hexadecimal
        // number, is kept as it stands.
        if (c == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int code = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(code);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// A charset the decoder knows decides alone. Without one the bytes are tried as UTF-8, and a
// single error makes the whole value Latin-1, so a lone byte E4 reads as "ä".
QString decodeBytes(const QByteArray& bytes, const QString& charset)
{
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so it has to come before hasError is
    // asked.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The first ":" outside a quoted parameter value; -1 without one.
qsizetype colonOf(QByteArrayView line)
{
    // A quote that is never closed hides the colons after it; parse skips such a line as one
    // without a colon.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted)
            return i;
    }
    return -1;
}

// A parameter value as read: without its quotes, the "^" escapes of RFC 6868 resolved ("^n" a line break,
// "^'" a double quote, "^^" a caret).
QString paramValue(const QString& raw)
{
    QString value = raw;
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Behind the last character this is a null QChar, which matches no escape, so a "^" at the
        // end is kept.
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        if (c == QLatin1Char('^') && (next == QLatin1Char('n') || next == QLatin1Char('N'))) {
            out += QLatin1String("\r\n");
            ++i;
        } else if (c == QLatin1Char('^') && (next == QLatin1Char('\'') || next == QLatin1Char('^'))) {
            // Both characters are consumed together, so "a^^nb" becomes "a^nb" and not a caret
            // followed by a line break.
            out += next == QLatin1Char('^') ? next : QLatin1Char('"');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The head of a content line (its name and parameters) as read. A bare 2.1 word is a type, but for the two
// encodings; the encoding and the charset tell how the value is read and are kept apart from the parameters.
struct Head
{
    QString group;
    QString name; // upper case
    QList<QPair<QString, QString>> params;
    QString encoding; // QUOTED-PRINTABLE, BASE64 or ""
    QString charset;
};

// Upper case, because bare words are compared after toUpper; readHead stores this spelling, so
// later comparisons can be exact.
constexpr QLatin1StringView QuotedPrintable("QUOTED-PRINTABLE");

// "item1.TEL;WORK;CHARSET=UTF-8" gives the group "item1", the name "TEL", the parameter TYPE=WORK
// and the charset "UTF-8".
Head readHead(const QString& text)
{
    Head head;
    QStringList pieces = splitAtSemicolons(text, Split::Head);
    QString name = pieces.takeFirst();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        head.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    head.name = name.toUpper();
    for (const QString& piece : pieces) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0) {
            const QString word = piece.trimmed().toUpper();
            if (word == QuotedPrintable || word == QLatin1String("BASE64"))
                head.encoding = word;
            else
                head.params.append({QStringLiteral("TYPE"), word});
            continue;
        }
        const QString key = piece.left(eq).trimmed().toUpper();
        const QString value = paramValue(piece.mid(eq + 1));
        // Quoted-printable and the charset are undone when the value is decoded, so they must not
        // go back out as parameters. Another ENCODING, such as "b", still describes the stored
        // value and stays among them.
        if (key == QLatin1String("ENCODING") && value.compare(QuotedPrintable, Qt::CaseInsensitive) == 0)
            head.encoding = QuotedPrintable;
        else if (key == QLatin1String("CHARSET"))
            head.charset = value;
        else
            head.params.append({key, value});
    }
    return head;
}

// Calls visit with each logical line of the physical ones: a line that begins with a blank continues the one
// before, and a 2.1 quoted-printable value continues after a soft break ("=" at the end). Whether a line is
// quoted-printable is told once by its parameters, so a long value is joined in linear time. visit answers
// false to stop.
template <typename Visit>
void logicalLines(const QByteArray& bytes, Visit visit)
{
    QByteArray line;
    // Tells "no line yet" from an empty line, so a blank at the start of the very first line is
    // not taken for a continuation.
    bool pending = false;
    qsizetype head = -1; // the end of the line's parameters; -1 until its ":" is read
    bool quotedPrintable = false;
    qsizetype start = 0;
    // With "<=" the text after a final line break counts as one more, empty line; the callers pass
    // over blank lines.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end;
        QByteArrayView next(bytes.constData() + start, end - start);
        start = end + 1;
        if (next.endsWith('\r'))
            next.chop(1);
        if (pending && (next.startsWith(' ') || next.startsWith('\t'))) {
            // Just one blank is the fold mark; further blanks belong to the value.
            line += next.sliced(1);
            continue;
        }
        // Reached once the folded pieces are joined, so a head broken over several lines is read
        // whole.
        if (pending && head < 0 && (head = colonOf(line)) >= 0)
            quotedPrintable = readHead(QString::fromUtf8(line.left(head))).encoding == QuotedPrintable;
        // The next line is appended unexamined and may itself end in "=", in which case the
        // joining goes on with the line after it.
        if (pending && head >= 0 && quotedPrintable && line.endsWith('=')) {
            line.chop(1);
            line += next;
            continue;
        }
        if (pending && !visit(line))
            return;
        line = next.toByteArray();
        pending = true;
        head = -1;
        quotedPrintable = false;
    }
    if (pending)
        visit(line);
}

// A parameter value as written: escaped as RFC 6868 says, so no line break or quote ends it early, and
// quoted where it holds a separator or blanks at its ends.
QString writtenParam(const QString& key, const QString& value)
{
    // Of a CR LF pair the CR is dropped and the LF writes the "^n", so the pair gives one line
    // break.
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('^'))
            out += QLatin1String("^^");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("^'");
        else if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
            continue;
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            out += QLatin1String("^n");
        else
            out += c;
    }
    // A comma in TYPE separates words, as types() reads it, and calls for no quotes. Elsewhere it
    // belongs to the value. Quotes inside are "^'" by now, so those added here are the only ones:
    // a"b:c goes out as "a^'b:c".
    const bool list = key == QLatin1String("TYPE");
    if (out.contains(QLatin1Char(':')) || out.contains(QLatin1Char(';')) || (!list && out.contains(QLatin1Char(','))) ||
        out.startsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(' ')))
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return out;
}

void appendFolded(QByteArray& out, const QByteArray& line)
{
    // Lines longer than 75 octets continue on lines that begin with a blank; a UTF-8 sequence is never cut.
    qsizetype start = 0;
    // Later pieces hold 74 octets because their leading blank counts too: 200 ASCII octets become
    // 75, 74 and 51.
    qsizetype limit = 75;
    while (line.size() - start > limit) {
        qsizetype cut = start + limit;
        // Steps back while the first byte of the next piece is a UTF-8 continuation byte. The line
        // must be valid UTF-8, as toUtf8 gives it, for cut to stay above start and the loop to
        // advance.
        while (cut > start && (uchar(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out += line.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        limit = 74;
    }
    out += line.mid(start);
    out += "\r\n";
}

} // namespace

QStringList VCard::Property::types() const
{
    QStringList result;
    for (const auto& [key, paramValue] : params) {
        if (key == QLatin1String("TYPE")) {
            // Both "TYPE=home,work" and two separate TYPE parameters give HOME and WORK; empty
            // words are dropped and repeated ones kept.
            for (const QString& word : paramValue.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                QString w = word.trimmed().toUpper();
                if (w.startsWith(QLatin1Char('"')) && w.endsWith(QLatin1Char('"')) && w.size() >= 2)
                    w = w.mid(1, w.size() - 2);
                result.append(w);
            }
        }
    }
    return result;
}

bool VCard::Property::hasType(const QString& type) const
{
    return types().contains(type.toUpper());
}

// The first parameter of the name counts, in any case of paramName. A missing parameter and an
// empty one both give "".
QString VCard::Property::param(const QString& paramName) const
{
    for (const auto& [key, paramValue] : params)
        if (key == paramName.toUpper())
            return paramValue;
    return {};
}

QString VCard::Property::text() const
{
    return VCard::unescape(value);
}

QStringList VCard::Property::parts() const
{
    QStringList result;
    // Splitting comes before unescaping, or an escaped ";" would turn into a separator:
    // "Doe\;Sons;Jane" gives "Doe;Sons" and "Jane".
    for (const QString& part : splitAtSemicolons(value, Split::Value))
        result.append(VCard::unescape(part));
    return result;
}

// An index past the last part gives "", so short values need no check by the caller; the index
// must not be negative.
QString VCard::Property::part(int index) const
{
    const QStringList all = parts();
    return index < all.size() ? all.at(index) : QString();
}

QString VCard::Refusal(const QByteArray& bytes)
{
    if (bytes.size() > MaxBytes)
        return QStringLiteral("größer als %1 MB").arg(MaxBytes / (1024 * 1024));
    int lines = 0;
    // Blank lines are not counted. The walk stops at the first line over the limit, so the count
    // ends at most one above MaxLines.
    logicalLines(bytes, [&](const QByteArray& line) { return line.trimmed().isEmpty() || ++lines <= MaxLines; });
    if (lines > MaxLines)
        return QStringLiteral("mehr als %1 Zeilen").arg(QLocale(QLocale::German).toString(MaxLines));
    return {};
}

// Reads the first card of the text and stops at its END line. Lines before BEGIN, lines without a
// colon and the contents of nested cards are left out; properties keep their order and their
// duplicates.
std::optional<VCard> VCard::parse(const QByteArray& bytes)
{
    if (bytes.size() > MaxBytes)
        return std::nullopt;
    VCard card;
    bool inside = false;
    bool done = false;
    bool refused = false;
    int depth = 0;
    int lines = 0;
    logicalLines(bytes, [&](const QByteArray& line) {
        if (line.trimmed().isEmpty())
            return true;
        if (++lines > MaxLines) {
            refused = true;
            return false;
        }
        const qsizetype colon = colonOf(line);
        if (colon < 0)
            return true;
        const QByteArray head = line.left(colon);
        const QByteArray rawValue = line.mid(colon + 1);
        const QString headText = QString::fromUtf8(head);
        if (headText.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0 &&
            rawValue.trimmed().toUpper() == "VCARD") {
            // A card inside the card raises depth, so its END lowers depth again instead of ending
            // the outer card.
            if (inside)
                ++depth;
            inside = true;
            return true;
        }
        if (headText.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0 &&
            rawValue.trimmed().toUpper() == "VCARD") {
            if (depth > 0) {
                --depth;
                return true;
            }
            // An END before any BEGIN also stops the reading, but leaves done false, so there is
            // no card.
            done = inside;
            return false;
        }
        if (!inside || depth > 0)
            return true;
        const Head parsed = readHead(headText);
        Property property{parsed.group, parsed.name, parsed.params, QString()};
        if (parsed.encoding == QuotedPrintable) {
            // 2.1 writes no escapes but for ";" in structured values; a line break is a real one.
            QString text = decodeBytes(decodeQuotedPrintable(rawValue), parsed.charset);
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            // The order matters: backslashes are doubled first, then "\;" is restored as the one
            // escape 2.1 has, and only then are the new escapes for line breaks and commas added,
            // or their backslashes would be doubled too. Decoded text a\;b\c,d ends as a\;b\\c\,d.
            text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            text.replace(QLatin1String("\\\\;"), QLatin1String("\\;"));
            text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            text.replace(QLatin1Char(','), QLatin1String("\\,"));
            property.value = text;
        } else {
            // The value stays base64 text; the bare word is replaced by the 3.0 form of the
            // parameter.
            if (parsed.encoding == QLatin1String("BASE64"))
                property.params.append({QStringLiteral("ENCODING"), QStringLiteral("b")});
            property.value = decodeBytes(rawValue, parsed.charset);
        }
        card.properties.append(property);
        return true;
    });
    if (!done || refused)
        return std::nullopt;
    return card;
}

QByteArray VCard::serialize() const
{
    QByteArray out;
    // A 4.0 card keeps its version (its content is 4.0); any other is written as 3.0.
    out += "BEGIN:VCARD\r\nVERSION:" + QByteArray(isVersion4() ? "4.0" : "3.0") + "\r\n";
    for (const Property& p : properties) {
        // The version line is already written above, so the stored property would repeat it.
        if (p.name == QLatin1String("VERSION"))
            continue;
        QString line = p.group.isEmpty() ? p.name : p.group + QLatin1Char('.') + p.name;
        for (const auto& [key, value] : p.params)
            line += QLatin1Char(';') + key + QLatin1Char('=') + writtenParam(key, value);
        // The value goes out unchecked, so code that sets it directly must escape it; a raw line
        // break would end the content line early.
        line += QLatin1Char(':') + p.value;
        appendFolded(out, line.toUtf8());
    }
    out += "END:VCARD\r\n";
    return out;
}

bool VCard::isVersion4() const
{
    // A card without VERSION gives "" here and is therefore written as 3.0.
    return text(QStringLiteral("VERSION")).trimmed() == QLatin1String("4.0");
}

// The pointer leads into properties and holds only until that list is changed.
const VCard::Property* VCard::find(const QString& name) const
{
    for (const Property& p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

VCard::Property* VCard::find(const QString& name)
{
    for (Property& p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QList<const VCard::Property*> VCard::findAll(const QString& name) const
{
    QList<const Property*> result;
    for (const Property& p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            result.append(&p);
    return result;
}

QString VCard::text(const QString& name) const
{
    const Property* p = find(name);
    return p ? p->text() : QString();
}

// Empty text removes all properties of the name, while other text changes the first and leaves any
// further ones. An existing property keeps its group and parameters.
void VCard::setText(const QString& name, const QString& text)
{
    if (text.isEmpty()) {
        removeAll(name);
        return;
    }
    Property* p = find(name);
    if (!p) {
        properties.append(Property{QString(), name.toUpper(), {}, QString()});
        // Fetched after the append, which may move the elements.
        p = &properties.last();
    }
    p->value = escape(text);
}

// Each part is escaped before the joining, so only the ";" added here separate, and parts() reads
// the same parts back. An empty list gives an empty value.
void VCard::setParts(Property& property, const QStringList& parts)
{
    QStringList escaped;
    for (const QString& part : parts) {
        escaped.append(escape(part));
    }
    property.value = escaped.join(QLatin1Char(';'));
}

// Pointers got from find or findAll must not be used after this.
void VCard::removeAll(const QString& name)
{
    properties.removeIf([&](const Property& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QString VCard::escape(const QString& text)
{
    // A line break is "\n" whether it was CR LF, LF or a CR alone.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char(','))
            out += QLatin1String("\\,");
        else if (c == QLatin1Char(';'))
            out += QLatin1String("\\;");
        else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

// One pass takes each backslash together with the character after it, so an escaped backslash
// before an "n" gives a backslash and "n", not a line break. Line breaks come out as CR LF even if
// the text given to escape had a bare LF. A lone backslash at the end is kept.
QString VCard::unescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            if (next == QLatin1Char('n') || next == QLatin1Char('N'))
                out += QLatin1String("\r\n");
            else
                out += next;
        } else {
            out += c;
        }
    }
    return out;
}
