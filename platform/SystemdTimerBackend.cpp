/*
 * Keeps each task as a service unit and, when it has start times, a timer unit in the user's
 * systemd folder, and drives both through systemctl --user. The escaped task name is the only link
 * between a task and its units, so every operation derives the unit names afresh and no list of
 * tasks is held. Installing checks the task, writes the units, has them verified, reloads the
 * manager and only then enables the timer. Running, stopping and querying address the service
 * alone. A separate parser reads the starts back out of a service unit's text.
 */
#include "platform/SystemdTimerBackend.h"

#include "platform/TaskCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Longest unit name the manager accepts.
constexpr int UnitNameMax = 255;

// Specifiers ("%") are expanded in every value we write; "%%" is a plain "%".
QString specifierSafe(const QString& text)
{
    return QString(text).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A value in double quotes as systemd unquotes it (C escapes inside the quotes).
QString cQuoted(const QString& text)
{
    // Escaping only these two characters is enough to keep the value in one piece: a"b\c is
    // written as "a\"b\\c".
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Each step runs only if the one before it succeeded. Without a commit the temporary file is
// dropped and the old file stays as it was, so a full disk never leaves half a unit behind.
bool writeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // Set before the content is written, because a task's environment and arguments may be private
    // to the user.
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok)
        error = path + QStringLiteral(" kann nicht geschrieben werden: ") + file.errorString();
    return ok;
}

QByteArray unitHeader(const QString& name)
{
    // A value ending in a backslash would continue on the next line.
    QString description = specifierSafe(QStringLiteral("vusk task ") + name);
    while (description.endsWith(QLatin1Char('\\')))
        description.chop(1);
    return "# Written by vusk sync from its task file; changes here are overwritten.\n[Unit]\nDescription=" +
           description.toUtf8() + '\n';
}

// systemd-analyze verify of the units as the user's manager would load them; true when it has no
// objection or is not there to ask.
bool verified(const QStringList& paths, QString& error)
{
    // The check is an extra, so a system without the tool can still install tasks.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        return true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(analyze, QStringList{QStringLiteral("--user"), QStringLiteral("verify")} + paths);
    // This is false after 30 seconds and also when the tool could not be started. Both count as no
    // objection, so a hanging check delays an installation but doesn't block it.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return true;
    }
    // A crash of the tool counts as an objection, unlike a timeout. The merged channels put its
    // error output into the message.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error = QStringLiteral("Die geschriebene Unit wird von systemd nicht angenommen: ") +
            QString::fromLocal8Bit(process.readAll().trimmed());
    return false;
}

} // namespace

SystemdTimerBackend::SystemdTimerBackend(const QString& systemctl, const QString& unitFolder)
    : m_systemctl(systemctl)
    , m_folder(unitFolder)
{
    // An empty folder selects the one the user's manager reads, usually ~/.config/systemd/user; a
    // folder passed in is used as it stands.
    if (m_folder.isEmpty())
        m_folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

bool SystemdTimerBackend::available(const QString& systemctl)
{
    // Only the success of the call matters: show-environment needs an answer from the user's
    // manager, so it fails where systemctl exists but no such manager runs. The error text is
    // dropped.
    QString error;
    return runHelper({systemctl, QStringLiteral("--user"), QStringLiteral("show-environment")},
                     QByteArray(),
                     nullptr,
                     nullptr,
                     error);
}

// Follows systemd's own escaping: "/" becomes "-", so a real "-" has to be written as \x2d. That
// keeps "a/b" and "a-b" apart, as a-b and a\x2db. A leading dot is escaped because it would make a
// hidden file.
QString SystemdTimerBackend::escapeName(const QString& name)
{
    QString out;
    const QByteArray bytes = name.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // The ranges are spelled out to admit ASCII alone. Bytes of a multi-byte character fail
        // them all and are escaped one by one: "ä" becomes \xc3\xa4.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '_' || (c == '.' && i > 0);
        if (c == '/')
            out += QLatin1Char('-');
        else if (plain)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString SystemdTimerBackend::unitBaseName(const QString& name)
{
    return QStringLiteral("vusk-task-") + escapeName(name);
}

// Besides specifiers, a command line expands "$" variables, so that sign is doubled here and not
// in the other values. The quotes come last, around the finished text: 50% $x becomes "50%% $$x".
QString SystemdTimerBackend::quoteExecWord(const QString& word)
{
    return cQuoted(specifierSafe(word).replace(QLatin1Char('$'), QStringLiteral("$$")));
}

QString SystemdTimerBackend::execWords(QStringList args)
{
    // systemd starts no program whose path holds a quote, a backslash or a dollar; env starts it then.
    static const QRegularExpression Refused(QStringLiteral("['\"\\\\$]"));
    // Only the program's own path is restricted; arguments may hold these characters. /opt/a$b is
    // therefore written as "/usr/bin/env" "/opt/a$$b".
    if (!args.isEmpty() && args.first().contains(Refused))
        args.prepend(QStringLiteral("/usr/bin/env"));
    QStringList words;
    for (const QString& arg : std::as_const(args))
        words.append(quoteExecWord(arg));
    return words.join(QLatin1Char(' '));
}

// The way back from execWords: splits a command line into plain words, undoing quotes, escapes and
// doubled signs in a single pass. An empty value gives an empty list.
QStringList SystemdTimerBackend::splitExecWords(const QString& value, const QString& home)
{
    QString rest = value.trimmed();
    bool named = false;
    // These prefixes change how systemd runs the command and are no part of the path. Several may
    // stand together, and only "@" has to be remembered for the end.
    while (!rest.isEmpty() && QStringLiteral("@-:+!").contains(rest.front())) {
        named = named || rest.front() == u'@';
        rest.remove(0, 1);
    }
    QStringList words;
    QString word;
    QChar quote;
    // Records that quotes were seen, since an argument written as "" is an empty word that would
    // otherwise vanish.
    bool any = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        const QChar next = i + 1 < rest.size() ? rest.at(i + 1) : QChar();
        // Escapes are taken before quotes are looked at, so \" inside a quoted word does not end
        // it. A backslash at the very end has nothing to escape and stays as text.
        if (c == u'\\' && !next.isNull()) {
            ++i;
            word += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u's' ? QChar(u' ') : next;
        } else if (!quote.isNull() ? c == quote : (c == u'"' || c == u'\'')) {
            // Only the kind of quote that opened a stretch closes it, so 'a"b' gives a"b. A quote
            // may also begin in the middle of a word, and its text joins what came before.
            quote = quote.isNull() ? c : QChar();
            any = true;
        } else if (c.isSpace() && quote.isNull()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else if ((c == u'%' || c == u'$') && next == c) {
            // Both signs are consumed at once, so "%%h" gives the text "%h" and is not taken for
            // the home folder.
            word += c;
            ++i;
        } else if (c == u'%' && next == u'h' && !home.isEmpty()) {
            // The only specifier replaced; others stay as written, and so does this one when no
            // home is given.
            word += home;
            ++i;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to close it.
    if (any || !word.isEmpty())
        words << word;
    // After "@" the second word is the name the program sees as its own, not an argument:
    // "@/bin/sh login -c x" gives /bin/sh, -c, x.
    if (named && words.size() > 1)
        words.removeAt(1);
    return words;
}

// Works in two passes: first continued lines are joined into whole entries, then the entries are
// read in order, since a later line can cancel an earlier one.
QList<SystemdTimerBackend::Start> SystemdTimerBackend::serviceStarts(const QByteArray& unit, const QString& home)
{
    QStringList lines;
    QString line;
    for (const QByteArray& raw : unit.split('\n')) {
        const QString part = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() && (part.startsWith(u'#') || part.startsWith(u';')))
            continue;
        // A line ending in a backslash goes on in the next one.
        if (part.endsWith(u'\\')) {
            // The blank stands in for the line break, so words on both sides of it stay separate.
            line += part.chopped(1) + u' ';
            continue;
        }
        lines << line + part;
        line.clear();
    }
    QList<QStringList> starts;
    QString folder;
    bool service = false;
    for (const QString& entry : std::as_const(lines)) {
        // Only what [Service] says starts anything; another section's lines are notes.
        if (entry.startsWith(u'[') && entry.endsWith(u']')) {
            service = entry == QLatin1String("[Service]");
            continue;
        }
        if (!service)
            continue;
        // Only the first "=" separates key and value: "ExecStart=/usr/bin/env A=b" keeps
        // "/usr/bin/env A=b" whole.
        const QString key = entry.section(u'=', 0, 0).trimmed();
        const QString value = entry.section(u'=', 1).trimmed();
        if (key == QLatin1String("ExecStart")) {
            // An empty assignment resets the list, as in systemd, so only the commands after it
            // count.
            if (value.isEmpty())
                starts.clear();
            else
                starts << splitExecWords(value, home);
        } else if (key == QLatin1String("WorkingDirectory")) {
            folder = splitExecWords(value, home).value(0);
            // mid(1) drops just the tilde: with /home/u as home, "~/x" becomes /home/u/x.
            if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
                folder = home + folder.mid(1);
        }
    }
    // The folder is added only now because it applies to the whole service, even to commands that
    // stood above its line.
    QList<Start> result;
    for (const QStringList& words : std::as_const(starts))
        result.append({words, folder});
    return result;
}

QByteArray SystemdTimerBackend::serviceUnit(const QString& name, const TaskDefinition& task)
{
    // Without a display, as under cron: a timed run never waits for a window nobody sees.
    QByteArray out = unitHeader(name) + "\n[Service]\nType=oneshot\nEnvironment=\"QT_QPA_PLATFORM=offscreen\"\n";
    // Quoting the whole assignment keeps blanks in its value: A=b c is written as "A=b c". These
    // lines follow the built-in one, and the later assignment wins, so a task can choose its own
    // QT_QPA_PLATFORM.
    for (const QString& entry : task.environment)
        out += "Environment=" + cQuoted(specifierSafe(entry)).toUtf8() + '\n';
    // This setting takes the rest of the line as the path, so it gets no quotes, only doubled
    // percent signs.
    if (!task.workingDirectory.isEmpty())
        out += "WorkingDirectory=" + specifierSafe(task.workingDirectory).toUtf8() + '\n';
    out += "ExecStart=" + execWords(task.argumentList()).toUtf8() + '\n';
    return out;
}

// Builds the timer from all triggers together. An empty result means that no trigger gave a start
// time, and install() then keeps the task without a timer.
QByteArray
SystemdTimerBackend::timerUnit(const QString& name, const TaskDefinition& task, const QDate& today, QStringList& notes)
{
    QByteArray events;
    bool startup = false;
    bool calendar = false;
    quint16 randomMinutes = 0;
    for (int i = 0; i < task.triggers.size(); ++i) {
        const QStringList values = TaskCalendar::systemdEvents(task.triggers.at(i), i + 1, today, notes);
        for (const QString& value : values) {
            // No calendar expression, so it is only remembered; several such triggers still give a
            // single OnStartupSec line.
            if (value == QLatin1String("@startup")) {
                startup = true;
            } else {
                events += "OnCalendar=" + value.toUtf8() + '\n';
                calendar = true;
            }
        }
        // A timer has one random delay for all its events, so the largest wins: triggers with 5
        // and 20 minutes give 20min. A trigger that produced no event has no say.
        if (!values.isEmpty())
            randomMinutes = qMax(randomMinutes, task.triggers.at(i).randomMinutesInterval);
    }
    // Counted from the start of the user's manager, which normally comes with the login rather
    // than with the boot.
    if (startup)
        events += "OnStartupSec=1\n";
    if (events.isEmpty())
        return QByteArray();
    // Started at the minute the trigger names, not somewhere within the default minute of accuracy; a
    // time missed while the computer was off is caught up at the next start.
    QByteArray out = unitHeader(name) + "\n[Timer]\n" + events + "AccuracySec=1s\n";
    // Persistent acts on OnCalendar events alone, so a timer that only follows the startup goes
    // without it.
    if (calendar)
        out += "Persistent=true\n";
    if (randomMinutes > 0)
        out += "RandomizedDelaySec=" + QByteArray::number(randomMinutes) + "min\n";
    // The [Install] section is what "enable" acts on: it ties the timer to timers.target, which
    // brings it back whenever the manager starts.
    return out + "\n[Install]\nWantedBy=timers.target\n";
}

bool SystemdTimerBackend::systemctl(const QStringList& args, QString& error, QByteArray* output) const
{
    return runHelper(QStringList{m_systemctl, QStringLiteral("--user")} + args, QByteArray(), output, nullptr, error);
}

// Invariant: the manager never keeps a timer whose units are gone. A timer is disabled and stopped
// before its file is removed, and a failure of that step leaves both files in place; new or changed units
// are written completely (atomic replace) before the manager reloads them.
bool SystemdTimerBackend::install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error)
{
    // An empty error means "accepted so far". Each check runs only while that holds, so the first
    // objection is the one reported, and no file has been touched by then.
    error = refusal(name, task);
    if (error.isEmpty() && !QDir::isAbsolutePath(task.program))
        error = QStringLiteral("systemd braucht den absoluten Pfad des Programms: ") + task.program;
    // env would take such a program for a variable.
    if (error.isEmpty() && task.program.contains(QRegularExpression(QStringLiteral("['\"\\\\$]"))) &&
        task.program.contains(QLatin1Char('=')))
        error = QStringLiteral("Diesen Programmpfad kann systemd nicht starten: ") + task.program;
    // The unit file would continue such a line on the next one.
    if (error.isEmpty() && task.workingDirectory.endsWith(QLatin1Char('\\')))
        error = QStringLiteral("Ein Arbeitsordner, der mit \\ endet, kann in systemd nicht angegeben werden: ") +
                task.workingDirectory;
    const QString base = unitBaseName(name);
    // The 8 is the length of ".service", the longer of the two endings. The limit applies after
    // escaping, where one "ä" takes 8 characters: with the 10 of the prefix, 29 of them make 250
    // and fit, while 30 make 258 and are refused.
    if (error.isEmpty() && base.toUtf8().size() + 8 > UnitNameMax)
        error = QStringLiteral("Der Name der Aufgabe ist für eine systemd-Unit zu lang: ") + name;
    if (!error.isEmpty())
        return false;

    // Built even for a disabled task, so that the notes on its triggers still reach the caller.
    // Clearing it afterwards leaves the service, which run() can start by hand.
    QByteArray timer = timerUnit(name, task, QDate::currentDate(), notes);
    if (task.flags & TaskDefinition::Disabled)
        timer.clear();
    const QString timerName = base + QStringLiteral(".timer");
    const QString timerPath = m_folder + QLatin1Char('/') + timerName;
    // The task had a timer and no longer wants one. The file must still be there for this step,
    // because "disable" works from the unit's name and its [Install] section.
    if (timer.isEmpty() && QFileInfo::exists(timerPath)) {
        if (!systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timerName}, error))
            return false;
        QFile::remove(timerPath);
    }
    // The service goes first: if it can't be written, no new timer appears that would have nothing
    // to start.
    const QString servicePath = m_folder + QLatin1Char('/') + base + QStringLiteral(".service");
    if (!writeFile(servicePath, serviceUnit(name, task), error))
        return false;
    if (!timer.isEmpty() && !writeFile(timerPath, timer, error))
        return false;
    // A unit the manager would read otherwise than written never starts anything.
    if (!verified(timer.isEmpty() ? QStringList{servicePath} : QStringList{servicePath, timerPath}, error)) {
        QFile::remove(timerPath);
        QFile::remove(servicePath);
        // A string of its own, so that the reload can't overwrite the verifier's message in error.
        QString ignored;
        systemctl({QStringLiteral("daemon-reload")}, ignored);
        return false;
    }
    // The manager works from what it has loaded, so it must read the new files before the timer is
    // enabled. A task without a timer is complete after this step.
    if (!systemctl({QStringLiteral("daemon-reload")}, error))
        return false;
    return timer.isEmpty() || systemctl({QStringLiteral("enable"), QStringLiteral("--now"), timerName}, error);
}

bool SystemdTimerBackend::uninstall(const QString& name, QString& error)
{
    const QString base = unitBaseName(name);
    const QString timerPath = m_folder + QLatin1Char('/') + base + QStringLiteral(".timer");
    const QString servicePath = m_folder + QLatin1Char('/') + base + QStringLiteral(".service");
    if (QFileInfo::exists(timerPath) &&
        !systemctl({QStringLiteral("disable"), QStringLiteral("--now"), base + QStringLiteral(".timer")}, error))
        return false;
    // Has to be asked before the files go, as afterwards it would always be false. A task without
    // units counts as removed, so repeating the call does no harm and skips the reload.
    const bool hadUnits = QFileInfo::exists(timerPath) || QFileInfo::exists(servicePath);
    QFile::remove(timerPath);
    QFile::remove(servicePath);
    if (!hadUnits)
        return true;
    if (!systemctl({QStringLiteral("daemon-reload")}, error))
        return false;
    // A run that failed keeps the service loaded with its exit status, which a new task of the same name
    // would show as its own: the manager forgets it. Nothing to forget is no failure.
    QString ignored;
    systemctl({QStringLiteral("reset-failed"), base + QStringLiteral(".service")}, ignored);
    return true;
}

// Starts what install() wrote, not the definition passed in: changes that are not saved yet have
// no effect on this run.
bool SystemdTimerBackend::run(const QString& name, const TaskDefinition& task, QString& error)
{
    Q_UNUSED(task);
    const QString service = unitBaseName(name) + QStringLiteral(".service");
    if (!QFileInfo::exists(m_folder + QLatin1Char('/') + service)) {
        error = QStringLiteral("Die Aufgabe ist noch nicht gespeichert.");
        return false;
    }
    // Starting a oneshot service normally waits until its job has finished. With --no-block the
    // call returns once the start is queued, so true does not mean that the job succeeded.
    return systemctl({QStringLiteral("start"), QStringLiteral("--no-block"), service}, error);
}

bool SystemdTimerBackend::isRunning(const QString& name) const
{
    QString error;
    QByteArray state;
    // A oneshot service is "activating" while its job runs; is-active then exits non-zero.
    systemctl({QStringLiteral("is-active"), unitBaseName(name) + QStringLiteral(".service")}, error, &state);
    state = state.trimmed();
    return state == "active" || state == "activating";
}

// The status alone is ambiguous, as systemd shows 0 both for a success and for a service that
// never ran. The exit time settles it: it is 0 until a run has ended, and the result is then
// nullopt.
std::optional<qint32> SystemdTimerBackend::lastExitCode(const QString& name) const
{
    QString error;
    QByteArray output;
    if (!systemctl({QStringLiteral("show"),
                    QStringLiteral("-p"),
                    QStringLiteral("ExecMainStatus"),
                    QStringLiteral("-p"),
                    QStringLiteral("ExecMainExitTimestampMonotonic"),
                    unitBaseName(name) + QStringLiteral(".service")},
                   error,
                   &output))
        return std::nullopt;
    qint64 exited = 0;
    std::optional<qint32> status;
    // Both values are collected before they are judged, so the order in which systemctl prints
    // them doesn't matter. 15 and 31 are the lengths of the two keys with their "=".
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("ExecMainStatus="))
            status = line.mid(15).trimmed().toInt();
        else if (line.startsWith("ExecMainExitTimestampMonotonic="))
            exited = line.mid(31).trimmed().toLongLong();
    }
    return exited > 0 ? status : std::nullopt;
}

bool SystemdTimerBackend::terminate(const QString& name, QString& error)
{
    // A stop on an idle service would succeed silently, so the user is told here instead. Only the
    // service is stopped; an enabled timer stays active and starts the task again at its next
    // time.
    if (!isRunning(name)) {
        error = QStringLiteral("Die Aufgabe wird nicht ausgeführt.");
        return false;
    }
    return systemctl({QStringLiteral("stop"), unitBaseName(name) + QStringLiteral(".service")}, error);
}
