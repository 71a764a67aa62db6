#pragma once

#include "platform/TaskTimerBackend.h"

#include <QDate>

// Tasks as systemd user units: "vusk-task-<escaped name>.service" runs the job once (Type=oneshot, without
// a display) and the ".timer" of the same name holds the triggers' OnCalendar= values (OnStartupSec= for
// the start of the user's manager), catching up a time missed while the computer was off (Persistent=). The units lie
// in the user's unit folder; the user's manager is driven by `systemctl --user`. A user timer runs only while the user
// is logged on.
class SystemdTimerBackend : public TaskTimerBackend
{
public:
    // systemctl: the program to call; unitFolder: where the units go ("" = $XDG_CONFIG_HOME/systemd/user).
    explicit SystemdTimerBackend(const QString& systemctl = QStringLiteral("systemctl"),
                                 const QString& unitFolder = QString());

    // True when the user's manager answers `systemctl --user show-environment`.
    static bool available(const QString& systemctl);

    // The task name escaped as systemd-escape does: "/" becomes "-", letters, digits, ":", "_" and a "."
    // that does not lead stay, every other byte of the UTF-8 text becomes "\xNN".
    static QString escapeName(const QString& name);
    // "vusk-task-" and the escaped name, without the suffix.
    static QString unitBaseName(const QString& name);
    // One word of ExecStart=: in double quotes with "\" and '"' escaped, "%" written "%%", "$" "$$".
    static QString quoteExecWord(const QString& word);

    // The words of an ExecStart= or ExecStop= line that starts args (through /usr/bin/env when systemd
    // would refuse the program's path).
    static QString execWords(QStringList args);
    // The words of an ExecStart= or ExecStop= value as systemd reads them: double and single quotes,
    // backslash escapes, "%%" and "$$"; "%h" is home where one is given. A leading "@", "-", ":", "+" or "!"
    // is left off, and with "@" the name given to the program.
    static QStringList splitExecWords(const QString& value, const QString& home = QString());
    // What a service unit starts: the words of each ExecStart= line of its [Service] section (an empty one
    // clears those before it) and the folder of its WorkingDirectory= ("" when it names none), "~" and "%h"
    // being home. The lines of other sections start nothing.
    struct Start
    {
        QStringList words;
        QString workingDirectory;
    };
    static QList<Start> serviceStarts(const QByteArray& unit, const QString& home);
    // The text of the service unit.
    static QByteArray serviceUnit(const QString& name, const TaskDefinition& task);
    // The text of the timer unit; "" when no trigger gives an OnCalendar= line (then there is no timer).
    static QByteArray
    timerUnit(const QString& name, const TaskDefinition& task, const QDate& today, QStringList& notes);

    QString kind() const override { return QStringLiteral("systemd"); }
    QString unitFolder() const { return m_folder; }
    bool install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error) override;
    bool uninstall(const QString& name, QString& error) override;
    bool run(const QString& name, const TaskDefinition& task, QString& error) override;
    bool isRunning(const QString& name) const override;
    bool terminate(const QString& name, QString& error) override;
    // The manager's record of the service's last run (ExecMainStatus).
    std::optional<qint32> lastExitCode(const QString& name) const override;

private:
    bool systemctl(const QStringList& args, QString& error, QByteArray* output = nullptr) const;

    QString m_systemctl;
    QString m_folder;
};
