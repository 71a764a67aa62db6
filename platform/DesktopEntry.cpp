/*
 * Translates between desktop-entry text and key/value pairs, and between argument lists and Exec
 * values. The two layers of quoting stay apart: execLine() quotes for the command line, then
 * write() escapes that result for the file. Reading undoes them in reverse: read() returns raw
 * values, which go through unescape() and then execArguments(). The functions share no mutable
 * state, so keeping this order is up to the caller.
 */
#include "platform/DesktopEntry.h"

#include <QFile>
#include <QSaveFile>

namespace DesktopEntry {

namespace {

const QString GroupHeader = QStringLiteral("[Desktop Entry]");

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    // "%" is not listed because execLine() doubles it whether or not the argument is quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    return reserved.contains(c);
}

} // namespace

QMap<QString, QString> read(const QString& file)
{
    QMap<QString, QString> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        // Trimming also takes off the "\r" of files with CRLF line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Another group's header stops the collecting of keys; a repeated "[Desktop Entry]"
            // resumes it.
            inGroup = line == GroupHeader;
            continue;
        }
        // Splitting at the first "=" keeps later ones in the value: "Exec=a b=c" gives "a b=c".
        // Position 0 would mean an empty key.
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) // the first occurrence counts
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

QString escape(const QString& value)
{
    // A blank in first place becomes "\s" because read() would trim it: " a b" is written "\sa b".
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // A backslash is consumed together with its successor, so the three characters "\\n" give a
    // backslash and "n", not a line break.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // An unknown sequence keeps its backslash, so "\;" passes through unchanged.
            out += c;
            out += next;
        }
    }
    return out;
}

QString execLine(const QStringList& args)
{
    QStringList parts;
    for (const QString& arg : args) {
        QString part;
        // An empty argument needs quotes too, or it would vanish between the blanks.
        const bool quote = arg.isEmpty() || std::any_of(arg.begin(), arg.end(), isReserved);
        for (QChar c : arg) {
            if (c == u'%')
                part += QStringLiteral("%%");
            else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
                part += QLatin1Char('\\') + c;
            else
                part += c;
        }
        // The argument "a $b" becomes "a \$b" in quotes; write() later doubles that backslash for
        // the file.
        parts << (quote ? u'"' + part + u'"' : part);
    }
    return parts.join(u' ');
}

QStringList execArguments(const QString& exec)
{
    QStringList args;
    QString current;
    bool inToken = false;
    bool quoted = false;
    bool onlyFieldCodes = true; // a token made of field codes alone is replaced by nothing at all
    // inToken tells an empty quoted argument, which is kept, from a mere run of blanks, which adds
    // nothing.
    auto finish = [&] {
        if (inToken && !onlyFieldCodes)
            args << current;
        current.clear();
        inToken = false;
        onlyFieldCodes = true;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
                current += u'%'; // field codes have no meaning inside quotes
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'"') {
            // A quote does not start a new argument: a"b c"d is the single argument "ab cd".
            quoted = true;
            inToken = true;
            onlyFieldCodes = false;
        } else if (c == u'%' && i + 1 < exec.size()) {
            inToken = true;
            // The increment skips the code's letter, so "--x=%f" gives "--x=" while a lone "%f" is
            // dropped by finish(). A "%" at the very end is kept as a plain character below.
            if (exec.at(++i) == u'%') {
                current += u'%';
                onlyFieldCodes = false;
            }
        } else {
            inToken = true;
            onlyFieldCodes = false;
            current += c;
        }
    }
    finish();
    return args;
}

bool write(const QString& file, const QList<QPair<QString, QString>>& keys, QFileDevice::Permissions permissions)
{
    QString text = GroupHeader + u'\n';
    for (const auto& [key, value] : keys)
        text += key + u'=' + escape(value) + u'\n';
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    // Set before commit(), so the file appears under its name with these permissions. After
    // cancelWriting(), commit() returns false and the former file stays; it also reports an
    // earlier failed write.
    if (!f.setPermissions(permissions))
        f.cancelWriting();
    return f.commit();
}

} // namespace DesktopEntry
