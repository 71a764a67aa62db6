/*
 * Runs tasks from the user's crontab, where each line of a task follows a marker comment that
 * names the task. Installing writes the due times into the status folder, then merges the task's
 * lines into the table and hands the whole table back to crontab. A job records its start before
 * it runs and its exit status afterwards. A line run at boot compares the last start with the due
 * times and makes up for a run missed while the computer was off. Uninstalling takes out the lines
 * first and the state files after them.
 */
#include "platform/CronTimerBackend.h"

#include "platform/TaskCalendar.h"
#include "platform/TaskScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// A minute as "<name>.last" holds it and date +%Y%m%d%H%M writes it.
const QString Minute = QStringLiteral("yyyyMMddHHmm");
// The minute of the last start: the job's first command writes it, and so does the first install.
const QString Last = QStringLiteral(".last");
// The minutes at which the task is due, read by the test in the catch-up line.
const QString Due = QStringLiteral(".due");
// How far "<name>.due" reaches ahead; each install renews it.
constexpr int DueYears = 10;

// QSaveFile puts the new content in place only at commit(), so a job that reads the file meanwhile
// sees the old text or the new one, not a part. A folder that could not be made shows up as a
// failed open.
bool writeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    error = path + QStringLiteral(" kann nicht geschrieben werden: ") + file.errorString();
    return false;
}

// Minutes since midnight as four digits: 65 gives "0105". The fixed width lets the catch-up test
// compare times as text.
QString hhmm(int minute)
{
    return QStringLiteral("%1%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// The simple commands of a shell command line, each as its words.
QList<QStringList> shellCommands(const QString& line)
{
    QList<QStringList> commands;
    QStringList words;
    QString word;
    bool begun = false;    // a word has begun (also an empty one in quotes)
    bool redirect = false; // the next word names a redirection's file
    // Ends the current word. A word after a redirection is the file's name and is dropped; with no
    // word begun the redirect flag stays, so "> file" works like ">file".
    const auto endWord = [&] {
        if (begun && !redirect)
            words << word;
        else if (begun)
            redirect = false;
        word.clear();
        begun = false;
    };
    // Commands without words are not kept, so the two characters of "&&" end one command and add
    // no empty one.
    const auto endCommand = [&] {
        endWord();
        if (!words.isEmpty())
            commands << words;
        words.clear();
        redirect = false;
    };
    const qsizetype size = line.size();
    // Quotes and backslashes are resolved but nothing is expanded. "cd '/a b' && X=1 run
    // >/dev/null 2>&1; echo $?" gives (cd, /a b), (X=1, run) and (echo, $?).
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line.at(i);
        if (c == u'\\') {
            // A backslash before a line end joins the lines: both characters vanish and the word
            // goes on.
            if (i + 1 < size && line.at(i + 1) != u'\n') {
                word += line.at(i + 1);
                begun = true;
            }
            ++i;
        } else if (c == u'\'') {
            // Nothing is special before the closing quote, not even a backslash. An unclosed quote
            // takes the rest of the line.
            const qsizetype end = line.indexOf(u'\'', i + 1);
            word += line.mid(i + 1, (end < 0 ? size : end) - i - 1);
            begun = true;
            i = end < 0 ? size : end;
        } else if (c == u'"') {
            for (++i; i < size && line.at(i) != u'"'; ++i) {
                if (line.at(i) == u'\\' && i + 1 < size && QStringLiteral("$`\"\\\n").contains(line.at(i + 1)))
                    ++i;
                word += line.at(i);
            }
            begun = true;
        } else if (c == u'#' && !begun) {
            // "#" starts a comment only where a word could begin; "a#b" is one word. The scan
            // resumes at the line end.
            const qsizetype end = line.indexOf(u'\n', i);
            endCommand();
            if (end < 0)
                break;
            i = end;
        } else if (c == u'<' || c == u'>') {
            // A number right before it names a descriptor, not a word.
            bool number = begun && !word.isEmpty();
            for (const QChar digit : std::as_const(word))
                number = number && digit.isDigit();
            // In "2>" the digit is taken back; in "a2>" the word is kept and ended as usual.
            if (number) {
                word.clear();
                begun = false;
            }
            endWord();
            while (i + 1 < size && QStringLiteral("<>&|").contains(line.at(i + 1)))
                ++i;
            redirect = true;
        } else if (QStringLiteral(";&|()\n").contains(c)) {
            endCommand();
        } else if (c.isSpace()) {
            endWord();
        } else {
            word += c;
            begun = true;
        }
    }
    endCommand();
    return commands;
}

} // namespace

// Gives the commands a crontab's jobs would run, leaving out blank lines, comments and variable
// settings. "0 5 * * 1 run 'a b'" loses its five time fields and yields (run, a b); a line with
// nothing after its time yields no command.
QList<QStringList> CronTimerBackend::jobCommands(const QByteArray& table)
{
    static const QRegularExpression Assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*="));
    static const QRegularExpression Blank(QStringLiteral("\\s"));
    QList<QStringList> commands;
    for (const QByteArray& raw : table.split('\n')) {
        QString rest = QString::fromUtf8(raw).trimmed();
        if (rest.isEmpty() || rest.startsWith(u'#') || rest.contains(Assignment))
            continue;
        // The time: five fields, or one word such as "@daily".
        for (int field = rest.startsWith(u'@') ? 1 : 5; field > 0 && !rest.isEmpty(); --field) {
            const qsizetype end = rest.indexOf(Blank);
            rest = end < 0 ? QString() : rest.mid(end).trimmed();
        }
        // cron ends the command at a "%" (what follows is its input) and passes "\%" on as "%".
        QString command;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == u'%')
                break;
            if (rest.at(i) == u'\\' && i + 1 < rest.size() && rest.at(i + 1) == u'%')
                ++i;
            command += rest.at(i);
        }
        commands += shellCommands(command);
    }
    return commands;
}

CronTimerBackend::CronTimerBackend(const QString& crontab, const QString& statusFolder)
    : m_crontab(crontab)
    , m_statusFolder(statusFolder.isEmpty() ? TaskScheduler::folder() : statusFolder)
{}

QString CronTimerBackend::stateFile(const QString& name, const QString& suffix) const
{
    return m_statusFolder + QLatin1Char('/') + name + suffix;
}

// merge() compares this with a whole line, so the marker of "Backup" does not match that of
// "Backup2".
QByteArray CronTimerBackend::marker(const QString& name)
{
    return "# vusk-task " + name.toUtf8();
}

// Makes the word literal for the shell and for cron. Both special characters are written between
// two quoted pieces: it's 5% becomes 'it'\''s 5'\%''. Outside quotes the shell reads "\%" and "%"
// alike, so the result does not depend on whether the backslash reaches it.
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

// Builds the shell text of one run: note the start, change folder, run the program, record its
// status. If the folder cannot be entered, "&&" skips the program and the status recorded is that
// of cd.
QString CronTimerBackend::command(const TaskDefinition& task, const QString& statusFile, const QString& lastFile)
{
    QStringList words;
    // The start, for the catch-up after the computer was off.
    words << QStringLiteral("date +\\%Y\\%m\\%d\\%H\\%M >") + shellWord(lastFile) + QLatin1Char(';');
    if (!task.workingDirectory.isEmpty())
        words << QStringLiteral("cd") << shellWord(task.workingDirectory) << QStringLiteral("&&");
    words << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    // The name stays unquoted, as the shell would not take a quoted one for an assignment. The
    // value is everything after the first "=": "A=b=c" gives A='b=c'. These follow the platform
    // setting above, so a task can override it.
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
    // No lines for a disabled task: replaceLines() then removes those it had in the table.
    if (task.flags & TaskDefinition::Disabled)
        return QByteArray();
    QByteArray out;
    const QString job = command(task, statusFile(name), stateFile(name, Last));
    bool calendar = false;
    for (int i = 0; i < task.triggers.size(); ++i) {
        for (const TaskCalendar::CronLine& line : TaskCalendar::cronLines(task.triggers.at(i), i + 1, today, notes)) {
            calendar = calendar || line.fields != QLatin1String("@reboot");
            QString text = line.fields + QLatin1Char(' ');
            // The condition stands before the delay and the job, so a run it rejects ends at once
            // and leaves the last start and the exit status untouched.
            if (!line.condition.isEmpty())
                text += line.condition + QStringLiteral(" || exit 0; ");
            // Two random bytes give 0 to 65535, and the remainder by the delay plus one gives a
            // wait from 0 up to the delay itself: 300 uses 301 and waits 0 to 300 seconds. The "%"
            // is escaped for cron.
            if (line.delaySeconds > 0)
                text +=
                    QStringLiteral("sleep $(( $(od -An -N2 -tu2 /dev/urandom) \\% %1 )); ").arg(line.delaySeconds + 1);
            out += marker(name) + '\n' + (text + job).toUtf8() + '\n';
        }
    }
    // One catch-up line serves all triggers of the task. Triggers that fire only at boot need
    // none, as there is no due time to miss.
    if (calendar)
        out +=
            marker(name) + "\n@reboot " +
            (catchUpTest(stateFile(name, Last), stateFile(name, Due)) + QStringLiteral(" || exit 0; ") + job).toUtf8() +
            '\n';
    return out;
}

// The test succeeds when a due minute lies after the last start and not after now. With "M1 0930",
// a last start at 0900 and now at 1000 on the same day, 0930 is found; after a start at 0930 it is
// not. In the split set the first part is the key "M1", so the times begin at the second. A last
// start that is not 12 characters long makes awk go straight to END, which reports nothing found.
QString CronTimerBackend::catchUpTest(const QString& lastFile, const QString& dueFile)
{
    // The minutes compare as texts of the same length; without a last start nothing is caught up.
    return QStringLiteral("awk -v last=\"$(cat %1 2>/dev/null)\" -v now=\"$(date +\\%Y\\%m\\%d\\%H\\%M)\" "
                          "'BEGIN { if (length(last) != 12) exit } /^M/ { m[$1] = $0; next } "
                          "$1 >= substr(last, 1, 8) && $1 <= substr(now, 1, 8) { n = split(m[$2], t, \" \"); "
                          "for (i = 2; i <= n; i++) { f = $1 t[i]; if (f > last && f <= now) found = 1 } } "
                          "END { exit !found }' %2 2>/dev/null")
        .arg(shellWord(lastFile), shellWord(dueFile));
}

// Writes the text catchUpTest() reads: first lines such as "M1 0930 1800", then one line per day
// with the date and the key of its set. The sets have to come first, because awk looks a key up
// when it reaches the day.
QByteArray CronTimerBackend::dueTimes(const TaskDefinition& task, const QDate& first, const QDate& last)
{
    QMap<QDate, QList<int>> days;
    for (const TaskTrigger& trigger : task.triggers) {
        const QMap<QDate, QList<int>> fired = TaskCalendar::firingDays(trigger, first, last);
        for (auto it = fired.cbegin(); it != fired.cend(); ++it)
            days[it.key()] += it.value();
    }
    // Most days share their minutes: each set of minutes is written once.
    QMap<QList<int>, QByteArray> sets;
    QByteArray minutes;
    QByteArray dayLines;
    for (auto it = days.begin(); it != days.end(); ++it) {
        QList<int>& list = it.value();
        // Triggers may fire in the same minute. Sorted and without duplicates, equal sets of
        // minutes compare equal and share one key.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        QByteArray& key = sets[list];
        if (key.isEmpty()) {
            // The lookup above has already inserted the new set, so size() counts it and the first
            // key is "M1".
            key = 'M' + QByteArray::number(sets.size());
            minutes += key;
            for (int m : std::as_const(list))
                minutes += ' ' + hhmm(m).toLatin1();
            minutes += '\n';
        }
        dayLines += it.key().toString(QStringLiteral("yyyyMMdd")).toLatin1() + ' ' + key + '\n';
    }
    return minutes + dayLines;
}

bool CronTimerBackend::writeDueTimes(const QString& name, const TaskDefinition& task, QString& error) const
{
    const QDateTime now = QDateTime::currentDateTime();
    QDate from = now.date();
    // The first install starts the count, as a persistent systemd timer notes its first start; a later one
    // keeps the last start, so a run missed before the change is still caught up.
    QFile stamp(stateFile(name, Last));
    if (stamp.open(QIODevice::ReadOnly)) {
        const QDateTime started = QDateTime::fromString(QString::fromLatin1(stamp.readAll().trimmed()), Minute);
        // Only an earlier day moves the beginning back; after a last start three days ago the list
        // begins on that day. A stamp that cannot be parsed, or one that lies ahead, leaves it at
        // today.
        if (started.isValid() && started.date() < from)
            from = started.date();
    } else if (!writeFile(stamp.fileName(), now.toString(Minute).toLatin1() + '\n', error)) {
        return false;
    }
    const QByteArray due =
        (task.flags & TaskDefinition::Disabled) ? QByteArray() : dueTimes(task, from, now.date().addYears(DueYears));
    // A disabled task, or one without calendar times, must not keep the due times of its earlier
    // definition.
    if (due.isEmpty()) {
        QFile::remove(stateFile(name, Due));
        return true;
    }
    return writeFile(stateFile(name, Due), due, error);
}

// Puts the lines in the place of the task's first marked job, drops its further ones and appends
// the lines if it had none. Empty lines thus remove the task. Other rows are copied with their own
// line ends, so a table without the task comes back unchanged when there is nothing to add.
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
            // The row after a marker is the task's job and goes with it, unless it is blank or a
            // comment. Then the job is already gone, and only the marker is dropped; the next row
            // may be another task's marker.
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
        // Without this, a last row lacking its line end would run into the marker.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += lines;
    }
    return out;
}

bool CronTimerBackend::readTable(QByteArray& table, QString& error) const
{
    QByteArray errors;
    if (runHelper({m_crontab, QStringLiteral("-l")}, QByteArray(), &table, &errors, error))
        return true;
    // A user without a table yet; any other failure must not lead to writing over the user's table.
    if (errors.contains("no crontab for")) {
        table.clear();
        // The read counts as successful, so no text of the failed call may stay behind as an
        // error.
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
    // An unchanged table is not written again. This also lets a task that has no lines be
    // uninstalled without creating a table.
    if (merged == table)
        return true;
    return runHelper({m_crontab, QStringLiteral("-")}, merged, nullptr, nullptr, error);
}

bool CronTimerBackend::install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error)
{
    error = refusal(name, task);
    if (!error.isEmpty())
        return false;
    // The order matters: if the status files cannot be written, the table is not touched, and no
    // catch-up line gets in without its due times. If the table fails afterwards, the renewed due
    // times stay.
    return writeDueTimes(name, task, error) &&
           replaceLines(name, jobLines(name, task, QDate::currentDate(), notes), error);
}

bool CronTimerBackend::uninstall(const QString& name, QString& error)
{
    // While the lines are still in the table their jobs use the state files, so a failure here
    // keeps those. Files that do not exist are no error.
    if (!replaceLines(name, QByteArray(), error))
        return false;
    for (const QString& suffix : {QStringLiteral(".exit"), Last, Due})
        QFile::remove(stateFile(name, suffix));
    return true;
}

// Nothing is returned when the task has recorded no status yet or the file holds no number, so an
// unknown result is not mistaken for exit status 0.
std::optional<qint32> CronTimerBackend::lastExitCode(const QString& name) const
{
    QFile file(statusFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint32 code = file.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(code) : std::nullopt;
}

QString CronTimerBackend::uncarried(const TaskTrigger& trigger) const
{
    return TaskCalendar::uncarried(trigger, TaskCalendar::Timer::Cron);
}
