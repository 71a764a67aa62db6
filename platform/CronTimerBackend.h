#pragma once

#include "platform/TaskTimerBackend.h"

#include <QDate>

// Tasks as lines of the user's crontab, read with `crontab -l` and written whole with `crontab -`. Each
// job line of a task follows a marker comment "# vusk-task <name>"; every other line of the table is kept
// byte for byte. Cron runs jobs also while the user is logged off, without a display, so the job runs
// with QT_QPA_PLATFORM=offscreen and its output goes to /dev/null.
class CronTimerBackend : public TaskTimerBackend
{
public:
    explicit CronTimerBackend(const QString& crontab = QStringLiteral("crontab"));

    // "# vusk-task <name>".
    static QByteArray marker(const QString& name);
    // One word for /bin/sh in single quotes ("'" as '\''), each "%" written '\%' outside the quotes, so that
    // cron neither cuts the line there nor meets a backslash of the word in front of it.
    static QString shellWord(const QString& word);
    // The shell command of the job, without the time fields.
    static QString command(const TaskDefinition& task);
    // The marker and job line for each trigger that fires; "" when none does.
    static QByteArray jobLines(const QString& name, const TaskDefinition& task, const QDate& today, QStringList& notes);
    // The table with the task's former lines replaced by lines: at the place of its first former line, or
    // at the end when it had none. Foreign lines stay byte for byte. A line counts as the task's when it is
    // its marker or the job line right after its marker (a line that is neither empty nor a comment).
    static QByteArray merge(const QByteArray& table, const QString& name, const QByteArray& lines);

    QString kind() const override { return QStringLiteral("cron"); }
    bool install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error) override;
    bool uninstall(const QString& name, QString& error) override;

private:
    bool readTable(QByteArray& table, QString& error) const;
    bool replaceLines(const QString& name, const QByteArray& lines, QString& error) const;

    QString crontab_;
};
