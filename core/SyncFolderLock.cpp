#include "core/SyncFolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

namespace SyncFolderLock {

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

} // namespace

QString Text(const QDateTime& since, const QString& computer, qint64 process)
{
    return since.toString(kDateFormat) + QStringLiteral(" (") + computer + QStringLiteral(", ") +
           QString::number(process) + QLatin1Char(')');
}

QString OwnText()
{
    return Text(QDateTime::currentDateTime(), ThisComputer(), QCoreApplication::applicationPid());
}

Holder Parse(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)(?: \((.+), (\d+)\))?)"));
    Holder holder;
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return holder;
    holder.since = QDateTime::fromString(match.captured(1), kDateFormat);
    holder.computer = match.captured(2);
    holder.process = match.captured(3).toLongLong();
    return holder;
}

QString ThisComputer()
{
    return QSysInfo::machineHostName();
}

QSet<QString>& claimed()
{
    static QSet<QString> texts;
    return texts;
}

void Claim(const QString& text)
{
    claimed().insert(text);
}

void Unclaim(const QString& text)
{
    claimed().remove(text);
}

bool HolderGone(const QString& text)
{
    const Holder holder = Parse(text);
    if (holder.computer.isEmpty() || holder.process <= 0 ||
        holder.computer.compare(ThisComputer(), Qt::CaseInsensitive) != 0)
        return false;
    if (holder.process == QCoreApplication::applicationPid())
        return !claimed().contains(text);
    // "pid (name) S ...": the state follows the last ")"; a zombie has ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(holder.process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace SyncFolderLock
