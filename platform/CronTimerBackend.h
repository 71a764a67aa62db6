#pragma once

#include "platform/TaskTimerBackend.h"

#include <QDate>

// Tasks as lines of the user's crontab, read with `crontab -l` and written whole with `crontab -`. Each
// job line of a task follows a marker comment "# vusk-task <name>"; every other line of the table is kept
// byte for byte. Cron runs jobs also while the user is logged off, without a display, so the job runs
// with QT_QPA_PLATFORM=offscreen and its output goes to /dev/null; what the time fields cannot say is a
// test in front of the job.
//
// Beside the task file, in the status folder: "<name>.exit" holds the exit status of the job's last run,
// "<name>.last" the minute it last started (yyyyMMddHHmm, local time; written by the job and, at the first
// install, by us), "<name>.due" the days and minutes at which the task's calendar triggers fire. At the
// next start of cron after the computer was off (an "@reboot" line of the task) the job runs once when a
// time of "<name>.due" lies after its last start and not after now: a missed run is caught up, as
// systemd's Persistent= timers do.
class CronTimerBackend : public TaskTimerBackend
{
public:
    // statusFolder: where the jobs note their exit status ("" = the task folder).
    explicit CronTimerBackend(const QString& crontab = QStringLiteral("crontab"),
                              const QString& statusFolder = QString());

    // "# vusk-task <name>".
    static QByteArray marker(const QString& name);
    // One word for /bin/sh in single quotes ("'" as '\''), each "%" written '\%' outside the quotes, so that
    // cron neither cuts the line there nor meets a backslash of the word in front of it.
    static QString shellWord(const QString& word);
    // The shell command of the job, without the time fields: notes its start in lastFile, runs the program
    // and notes its exit status in statusFile.
    static QString command(const TaskDefinition& task, const QString& statusFile, const QString& lastFile);
    // The marker and job line for each crontab line of the triggers, and the catch-up line when a trigger
    // fires at times of the calendar; "" when none fires.
    QByteArray jobLines(const QString& name, const TaskDefinition& task, const QDate& today, QStringList& notes) const;
    // The test of the catch-up line: true when a time of dueFile lies after the minute in lastFile and not
    // after now; false without lastFile.
    static QString catchUpTest(const QString& lastFile, const QString& dueFile);
    // The text of "<name>.due" for the days from first to last: "M<n> HHMM ..." lines name the minutes of
    // the day, "yyyyMMdd M<n>" lines the days on which the triggers fire at them.
    static QByteArray dueTimes(const TaskDefinition& task, const QDate& first, const QDate& last);
    // "<name>" followed by suffix (".exit", ".last", ".due") in the status folder.
    QString stateFile(const QString& name, const QString& suffix) const;
    QString statusFile(const QString& name) const { return stateFile(name, QStringLiteral(".exit")); }
    // The table with the task's former lines replaced by lines: at the place of its first former line, or
    // at the end when it had none. Foreign lines stay byte for byte. A line counts as the task's when it is
    // its marker or the job line right after its marker (a line that is neither empty nor a comment).
    static QByteArray merge(const QByteArray& table, const QString& name, const QByteArray& lines);

    // The simple commands of the table's job lines, each as the words /bin/sh gives its program: the
    // command after the five time fields (or "@reboot" and the like) up to its first "%" not written "\%",
    // split at ";", "&", "|", "(", ")" and newlines, quotes and backslashes taken off, redirections and
    // comments left out. Other words stand as written ("$HOME/x" stays so).
    static QList<QStringList> jobCommands(const QByteArray& table);
    // The user's table as `crontab -l` prints it; empty for a user without one. False with the reason when
    // it cannot be read.
    bool readTable(QByteArray& table, QString& error) const;

    QString kind() const override { return QStringLiteral("cron"); }
    bool install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error) override;
    bool uninstall(const QString& name, QString& error) override;
    std::optional<qint32> lastExitCode(const QString& name) const override;
    QString uncarried(const TaskTrigger& trigger) const override;

private:
    bool replaceLines(const QString& name, const QByteArray& lines, QString& error) const;
    bool writeDueTimes(const QString& name, const TaskDefinition& task, QString& error) const;

    QString m_crontab;
    QString m_statusFolder;
};
