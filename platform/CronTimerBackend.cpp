#include "platform/CronTimerBackend.h"

#include "platform/TaskCalendar.h"
#include "platform/TaskScheduler.h"

#include <QFile>

CronTimerBackend::CronTimerBackend(const QString& crontab, const QString& statusFolder)
    : crontab_(crontab)
    , statusFolder_(statusFolder.isEmpty() ? TaskScheduler::folder() : statusFolder)
{}

QString CronTimerBackend::statusFile(const QString& name) const
{
    return statusFolder_ + QLatin1Char('/') + name + QStringLiteral(".exit");
}

QByteArray CronTimerBackend::marker(const QString& name)
{
    return "# vusk-task " + name.toUtf8();
}

QString CronTimerBackend::shellWord(const QString& word)
{
    QString out = QStringLiteral("'");
    for (const QChar c : word) {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else if (c == u'%')
            out += QStringLiteral("'\\%'");
        else
            out += c;
    }
    return out + u'\'';
}

QString CronTimerBackend::command(const TaskDefinition& task, const QString& statusFile)
{
    QStringList words;
    if (!task.workingDirectory.isEmpty())
        words << QStringLiteral("cd") << shellWord(task.workingDirectory) << QStringLiteral("&&");
    words << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    for (const QString& entry : task.environment)
        words << entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') +
                     shellWord(entry.section(QLatin1Char('='), 1));
    for (const QString& arg : task.argumentList())
        words << shellWord(arg);
    words << QStringLiteral(">/dev/null 2>&1;");
    // The job's exit status, for the task's properties.
    words << QStringLiteral("echo $? >") + shellWord(statusFile);
    return words.join(QLatin1Char(' '));
}

QByteArray CronTimerBackend::jobLines(const QString& name,
                                      const TaskDefinition& task,
                                      const QDate& today,
                                      QStringList& notes) const
{
    if (task.flags & TaskDefinition::Disabled)
        return QByteArray();
    QByteArray out;
    const QString job = command(task, statusFile(name));
    for (int i = 0; i < task.triggers.size(); ++i) {
        for (const TaskCalendar::CronLine& line : TaskCalendar::cronLines(task.triggers.at(i), i + 1, today, notes)) {
            QString text = line.fields + QLatin1Char(' ');
            if (!line.condition.isEmpty())
                text += line.condition + QStringLiteral(" || exit 0; ");
            if (line.delaySeconds > 0)
                text +=
                    QStringLiteral("sleep $(( $(od -An -N2 -tu2 /dev/urandom) \\% %1 )); ").arg(line.delaySeconds + 1);
            out += marker(name) + '\n' + (text + job).toUtf8() + '\n';
        }
    }
    return out;
}

QByteArray CronTimerBackend::merge(const QByteArray& table, const QString& name, const QByteArray& lines)
{
    const QByteArray mark = marker(name);
    // The table as lines with their line ends; the last may have none.
    QList<QByteArray> rows;
    for (qsizetype start = 0; start < table.size();) {
        const qsizetype end = table.indexOf('\n', start);
        const qsizetype next = end < 0 ? table.size() : end + 1;
        rows.append(table.mid(start, next - start));
        start = next;
    }
    const auto body = [](const QByteArray& row) {
        QByteArray b = row;
        while (b.endsWith('\n') || b.endsWith('\r'))
            b.chop(1);
        return b;
    };
    QByteArray out;
    bool placed = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (body(rows.at(i)) != mark) {
            out += rows.at(i);
            continue;
        }
        if (i + 1 < rows.size()) {
            const QByteArray job = body(rows.at(i + 1)).trimmed();
            if (!job.isEmpty() && !job.startsWith('#'))
                ++i;
        }
        if (!placed) {
            if (!out.isEmpty() && !out.endsWith('\n'))
                out += '\n';
            out += lines;
            placed = true;
        }
    }
    if (!placed && !lines.isEmpty()) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += lines;
    }
    return out;
}

bool CronTimerBackend::readTable(QByteArray& table, QString& error) const
{
    QByteArray errors;
    if (runHelper({crontab_, QStringLiteral("-l")}, QByteArray(), &table, &errors, error))
        return true;
    // A user without a table yet; any other failure must not lead to writing over the user's table.
    if (errors.contains("no crontab for")) {
        table.clear();
        error.clear();
        return true;
    }
    return false;
}

bool CronTimerBackend::replaceLines(const QString& name, const QByteArray& lines, QString& error) const
{
    QByteArray table;
    if (!readTable(table, error))
        return false;
    const QByteArray merged = merge(table, name, lines);
    if (merged == table)
        return true;
    return runHelper({crontab_, QStringLiteral("-")}, merged, nullptr, nullptr, error);
}

bool CronTimerBackend::install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error)
{
    error = refusal(name, task);
    if (!error.isEmpty())
        return false;
    return replaceLines(name, jobLines(name, task, QDate::currentDate(), notes), error);
}

bool CronTimerBackend::uninstall(const QString& name, QString& error)
{
    if (!replaceLines(name, QByteArray(), error))
        return false;
    QFile::remove(statusFile(name));
    return true;
}

std::optional<qint32> CronTimerBackend::lastExitCode(const QString& name) const
{
    QFile file(statusFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint32 code = file.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(code) : std::nullopt;
}
