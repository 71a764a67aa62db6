/*
 * Lists, activates and deactivates connection profiles by starting the client program as a child
 * process and reading its exit status and standard output. Each operation builds an argument list
 * and hands it to run(), which blocks the caller until the client ends or a time limit passes. The
 * program path is the only state that changes between calls, and setProgram() sets it for the
 * calls that follow. A missing client, a failed start, a timeout and a nonzero exit code all come
 * out as the same failure.
 */
#include "platform/NetworkManager.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace NetworkManager {

namespace {

// Returns a reference to the one shared path, so setProgram() assigns through it and run() and
// available() see the new value.
QString& programPath()
{
    static QString path = QStringLiteral("nmcli");
    return path;
}

struct Result
{
    bool ok = false;
    QByteArray output;
};

Result run(const QStringList& args, int timeoutMs)
{
    Result result;
    if (!available())
        return result;
    QProcess process;
    process.setProgram(programPath());
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(5000))
        return result;
    process.closeWriteChannel();
    // A client past its limit is killed, then waited for at most one second more so that it can be
    // collected; its partial output is dropped.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.output = process.readAllStandardOutput();
    return result;
}

// One line of the terse output: fields separated by ":", where "\:" and "\\" stand for ":" and "\".
QStringList splitTerse(const QString& line)
{
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash takes the next character literally: "a\:b:vpn" gives "a:b" and "vpn". One at
        // the very end has nothing to escape and is kept.
        if (c == u'\\' && i + 1 < line.size()) {
            field += line.at(++i);
        } else if (c == u':') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

} // namespace

QString program()
{
    return programPath();
}

void setProgram(const QString& path)
{
    programPath() = path;
}

bool available()
{
    const QString path = programPath();
    // A path with a slash is looked up only in its own folder: "/opt/bin/nmcli" becomes "nmcli" in
    // "/opt/bin".
    if (path.contains(u'/'))
        return QStandardPaths::findExecutable(path.section(u'/', -1), {path.section(u'/', 0, -2)}).size() > 0;
    return !QStandardPaths::findExecutable(path).isEmpty();
}

std::optional<QList<Connection>> connections(bool activeOnly)
{
    QStringList args{QStringLiteral("--terse"),
                     QStringLiteral("--fields"),
                     QStringLiteral("NAME,TYPE"),
                     QStringLiteral("connection"),
                     QStringLiteral("show")};
    if (activeOnly)
        args.append(QStringLiteral("--active"));
    const Result result = run(args, 20000);
    if (!result.ok)
        return std::nullopt;
    QList<Connection> list;
    const QStringList lines = QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = splitTerse(line);
        if (fields.size() < 2 || fields.at(0).isEmpty())
            continue;
        list.append({fields.at(0), fields.at(1)});
    }
    return list;
}

bool up(const QString& name, int timeoutSeconds)
{
    const QStringList args{QStringLiteral("--wait"),
                           QString::number(timeoutSeconds),
                           QStringLiteral("connection"),
                           QStringLiteral("up"),
                           QStringLiteral("id"),
                           name};
    // The process limit is ten seconds longer than the client's own --wait, so that the client can
    // report its timeout itself: 90 gives 100000 ms.
    return run(args, (timeoutSeconds + 10) * 1000).ok;
}

bool down(const QString& name)
{
    const QStringList args{QStringLiteral("--wait"),
                           QStringLiteral("0"),
                           QStringLiteral("connection"),
                           QStringLiteral("down"),
                           QStringLiteral("id"),
                           name};
    return run(args, 20000).ok;
}

bool isDialUpType(const QString& type)
{
    static const QStringList types{QStringLiteral("gsm"),
                                   QStringLiteral("cdma"),
                                   QStringLiteral("pppoe"),
                                   QStringLiteral("adsl"),
                                   QStringLiteral("vpn"),
                                   QStringLiteral("wireguard")};
    return types.contains(type);
}

} // namespace NetworkManager
