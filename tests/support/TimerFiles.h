#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading back what the timer backends wrote, by the rules of the services that read it, and small
// stand-ins for their command-line tools.
namespace TimerFiles {

// The words of the ExecStart= line of a service unit as systemd gives them to the program: specifiers
// resolved ("%%" only; any other "%" is an error), words split and unquoted with C escapes, "$$" made
// "$" (any other "$" is an error). Empty, with the reason in error, when the line is missing or broken.
QStringList execStartArguments(const QByteArray& serviceUnit, QString* error);

// The command cron hands to /bin/sh for a crontab job line: the five time fields (or one "@" word) removed, "\%" made
// "%", and the text from the first other "%" on cut off (cron sends it to the job's input).
QByteArray cronCommand(const QByteArray& jobLine);

// Writes an executable /bin/sh script.
bool writeScript(const QString& path, const QByteArray& body);

// A script that writes each of its arguments, followed by NUL, to the file $ARGV_OUT.
bool writeArgvPrinter(const QString& path);
// The arguments such a script wrote.
QStringList readArgv(const QString& file);

// Runs /bin/sh -c command with ARGV_OUT set; true when it exits with 0.
bool runShell(const QByteArray& command, const QString& argvOut);
// Runs the program of args directly with ARGV_OUT set; true when it exits with 0.
bool runDirect(const QStringList& args, const QString& argvOut);

// Stand-ins for `systemctl` and `crontab` in folder, made the programs the scheduler calls through
// $VUSK_SYSTEMCTL and $VUSK_CRONTAB. The systemctl stand-in appends each call's arguments as one line to
// "systemctl.log", answers "--user show-environment" with success when the file "user-manager" exists
// and "--user show ..." with the content of the file "show" (a failed run's status, which "--user
// reset-failed ..." removes);
// the crontab stand-in keeps the table in "crontab.table" (stdin for "-", printed for "-l"; "no crontab
// for" and exit 1 when there is none).
struct FakeTools
{
    explicit FakeTools(const QString& folder);
    ~FakeTools();
    QString systemctlLog() const;
    QString crontabTable() const;
    void setUserManager(bool running) const;

    QString folder;
};

} // namespace TimerFiles
