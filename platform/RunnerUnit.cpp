/*
 * Generates a systemd user unit whose stop command runs the runner with "-shutdown", writes it to
 * the user's unit folder and has `systemctl --user` load, enable and start it. install() compares
 * the file on disk with text() and writes and reloads only on a difference, but enables the unit
 * in either case. A failure comes back as false with a German text in error.
 */
#include "platform/RunnerUnit.h"

#include "platform/SystemdTimerBackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace RunnerUnit {

namespace {

bool systemctl(const QStringList& args, QString& error)
{
    QString program = qEnvironmentVariable("VUSK_SYSTEMCTL");
    if (program.isEmpty())
        program = QStringLiteral("systemctl");
    QProcess process;
    // The tool's error output is merged into its standard output, so that readAll() below finds
    // the reason of a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList{QStringLiteral("--user")} + args);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("%1 kann nicht gestartet werden: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(30000)) {
        // The second wait lets the killed process end before QProcess is destroyed; without the
        // kill a hanging tool would hold up the caller beyond the 30 seconds.
        process.kill();
        process.waitForFinished(5000);
        error = QStringLiteral("%1 %2 endet nicht").arg(program, args.join(QLatin1Char(' ')));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll().trimmed());
        // No user manager (a container, WSL without systemd): said in a word, without the tool's English.
        if (output.contains(QLatin1String("Failed to connect to bus"))) {
            error = QStringLiteral("Der systemd des Benutzers ist nicht erreichbar.");
            return false;
        }
        // The three texts are filled in by one arg() call, so a "%1" inside the tool's output is
        // not taken for a placeholder. A silent failure shows its exit code instead.
        error = QStringLiteral("%1 --user %2 ist fehlgeschlagen: %3")
                    .arg(program,
                         args.join(QLatin1Char(' ')),
                         output.isEmpty() ? QStringLiteral("Exitcode %1").arg(process.exitCode()) : output);
        return false;
    }
    return true;
}

} // namespace

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

QString path()
{
    return folder() + QLatin1Char('/') + Name;
}

// install() compares this text byte for byte, so the same runner must give the same text each
// time. Any change to the wording makes existing units be rewritten and reloaded at the next
// install().
QByteArray text(const QString& runner)
{
    // A oneshot unit that stays active without a process of its own: only its stop does something.
    return "# Written by the vusk runner (autostart); changes here are overwritten.\n"
           "[Unit]\n"
           "Description=Tandrel Scheduler: Shutdown-Aktionen beim Ende der Sitzung\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "RemainAfterExit=yes\n"
           "ExecStop=" +
           SystemdTimerBackend::execWords({runner, QStringLiteral("-shutdown")}).toUtf8() +
           "\n"
           "TimeoutStopSec=" +
           QByteArray::number(StopTimeoutSeconds) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

bool install(const QString& runner, QString& error)
{
    if (!QDir::isAbsolutePath(runner)) {
        error = QStringLiteral("Der Pfad des Programms ist nicht absolut: ") + runner;
        return false;
    }
    const QByteArray wanted = text(runner);
    QFile current(path());
    // A file that is missing or cannot be opened counts as different and is written anew.
    const bool same = current.open(QIODevice::ReadOnly) && current.readAll() == wanted;
    current.close();
    if (!same) {
        QDir().mkpath(folder());
        // QSaveFile replaces the unit only at commit(), so a failed write leaves the former file
        // as it was.
        QSaveFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit()) {
            error = QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(path(), file.errorString());
            return false;
        }
        if (!systemctl({QStringLiteral("daemon-reload")}, error))
            return false;
    }
    // Runs for an unchanged file too, so a unit that was disabled or stopped in the meantime is
    // enabled and started again.
    return systemctl({QStringLiteral("enable"), QStringLiteral("--now"), Name}, error);
}

} // namespace RunnerUnit
