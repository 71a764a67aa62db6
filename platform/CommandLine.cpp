/*
 * Turns a command line in Windows style into a list of arguments and back. The program name
 * follows other rules than the arguments after it, so the first word is handled apart in both
 * directions. Text that holds arguments only is split behind a placeholder program name. The
 * functions keep no state and report no errors; an unclosed quote runs to the end of the text.
 */
#include "platform/CommandLine.h"

namespace CommandLine {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QStringList split(const QString& commandLine)
{
    QStringList args;
    const qsizetype n = commandLine.size();
    qsizetype i = 0;
    if (n == 0)
        return args;

    QString program;
    if (commandLine.at(0) == u'"') {
        const qsizetype close = commandLine.indexOf(u'"', 1);
        program = commandLine.mid(1, close < 0 ? -1 : close - 1);
        i = close < 0 ? n : close + 1;
    } else {
        while (i < n && !isBlank(commandLine.at(i)))
            ++i;
        program = commandLine.left(i);
    }
    args.append(program);

    for (;;) {
        while (i < n && isBlank(commandLine.at(i)))
            ++i;
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n) {
            const QChar c = commandLine.at(i);
            if (isBlank(c) && !quoted)
                break;
            if (c == u'\\') {
                qsizetype count = 0;
                while (i < n && commandLine.at(i) == u'\\') {
                    ++count;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. With four,
                // two are kept and the quote stays at i, so the next turn of the loop toggles
                // quoting.
                if (i < n && commandLine.at(i) == u'"') {
                    arg += QString(count / 2, u'\\');
                    if (count % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg += QString(count, u'\\');
                }
            } else if (c == u'"') {
                if (quoted && i + 1 < n && commandLine.at(i + 1) == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.append(arg);
    }
    return args;
}

QString join(const QStringList& args)
{
    QStringList parts;
    for (qsizetype a = 0; a < args.size(); ++a) {
        const QString& arg = args.at(a);
        const bool needsQuotes =
            arg.isEmpty() || arg.contains(u' ') || arg.contains(u'\t') || (a > 0 && arg.contains(u'"'));
        if (!needsQuotes)
            parts << arg;
        else
            parts << (a == 0 ? u'"' + arg + u'"' : quote(arg)); // the program's name knows no escapes
    }
    return parts.join(u' ');
}

QStringList splitArguments(const QString& arguments)
{
    return split(QStringLiteral("x ") + arguments).mid(1);
}

QString quote(const QString& argument)
{
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
        } else {
            // The quote itself is added below. In a\"b the single backslash gets two more, giving
            // a\\\"b, which split() reads as one backslash and a literal quote.
            if (c == u'"')
                out += QString(backslashes + 1, u'\\');
            backslashes = 0;
        }
        out += c;
    }
    out += QString(backslashes, u'\\');
    out += u'"';
    return out;
}

} // namespace CommandLine
