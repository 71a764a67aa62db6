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
        const bool quote = arg.isEmpty() || arg.contains(u' ') || arg.contains(u'\t') || (a > 0 && arg.contains(u'"'));
        if (a == 0 || !quote) {
            parts << (quote ? u'"' + arg + u'"' : arg);
            continue;
        }
        QString part = QStringLiteral("\"");
        qsizetype backslashes = 0;
        for (QChar c : arg) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count only before a quote: there they are doubled, and the quote gets one more.
            part += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
            backslashes = 0;
            part += c;
        }
        part += QString(backslashes * 2, u'\\') + u'"';
        parts << part;
    }
    return parts.join(u' ');
}

} // namespace CommandLine
