/*
 * Turns a task and its triggers into line-based text and back, and keeps that text in a file.
 * Writing and reading walk the same field lists, so a key added to a list is handled in both
 * directions. The reader is driven by position: keys count as the task's own until the first
 * section line, and after that as those of the latest trigger. Parsing fills a local task and
 * hands it over only at the end, so a failed read or load leaves the caller's task as it was.
 */
#include "platform/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <type_traits>

namespace TaskFile {

namespace {

// Works on the UTF-8 bytes. Bytes of a multi-byte character are all 0x80 or above, so none of them
// can be mistaken for a backslash or a line break.
QByteArray escape(const QString& value)
{
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes escape() in one pass from left to right. A doubled backslash is consumed as a pair, so
// the file text C:\\new gives C:\new and its n is not read as a line feed. An unknown escape
// yields the character after the backslash, and a lone backslash at the very end is kept.
QString unescape(const QByteArray& value)
{
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value.at(++i);
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

// Calls visit(key, field) for every numeric field of the task (Task may be const).
template <typename Task, typename Visit>
void taskNumbers(Task& t, Visit visit)
{
    // The keys are the file format: after a rename, older files still load, but the old key is
    // skipped as unknown and the field keeps its default.
    visit("Flags", t.flags);
    visit("ErrorRetryCount", t.errorRetryCount);
    visit("ErrorRetryInterval", t.errorRetryInterval);
    visit("IdleMinutes", t.idleMinutes);
    visit("DeadlineMinutes", t.deadlineMinutes);
    visit("MaxRunTime", t.maxRunTime);
    visit("Priority", t.priority);
}

// The same for every field of a trigger's record. "IntervalOrWeek", "DaysOfTheWeek", "Months" and
// "TypeRest" are the type-specific words; a monthly-by-date day mask is IntervalOrWeek + 65536 *
// DaysOfTheWeek.
template <typename Trigger, typename Visit>
void triggerNumbers(Trigger& g, Visit visit)
{
    visit("TriggerType", g.triggerType);
    visit("BeginYear", g.beginYear);
    visit("BeginMonth", g.beginMonth);
    visit("BeginDay", g.beginDay);
    visit("EndYear", g.endYear);
    visit("EndMonth", g.endMonth);
    visit("EndDay", g.endDay);
    visit("StartHour", g.startHour);
    visit("StartMinute", g.startMinute);
    visit("MinutesDuration", g.minutesDuration);
    visit("MinutesInterval", g.minutesInterval);
    visit("Flags", g.flags);
    // The four words are stored whatever the trigger type is, so nothing left by a former type is
    // lost. The day mask 0x80001, for example, becomes IntervalOrWeek=1 and DaysOfTheWeek=8.
    visit("IntervalOrWeek", g.typeWords[0]);
    visit("DaysOfTheWeek", g.typeWords[1]);
    visit("Months", g.typeWords[2]);
    visit("TypeRest", g.typeWords[3]);
    visit("RandomMinutesInterval", g.randomMinutesInterval);
}

// Pairs a key with a pointer to member, so one table serves both to write a text and to assign it.
struct TextField
{
    const char* key;
    QString TaskDefinition::*member;
};

const QList<TextField>& taskTexts()
{
    static const QList<TextField> fields = {
        {"Program", &TaskDefinition::program},
        {"Parameters", &TaskDefinition::parameters},
        {"WorkingDirectory", &TaskDefinition::workingDirectory},
        {"Comment", &TaskDefinition::comment},
        {"Creator", &TaskDefinition::creator},
        {"Account", &TaskDefinition::account},
    };
    return fields;
}

const char* const EnvironmentKey = "Environment";
const char* const TriggerSection = "[Trigger]";

} // namespace

// The task's own lines must all come before the first section, because read() gives each later key
// to a trigger. The heading starts with "#", which read() skips.
QByteArray write(const TaskDefinition& task)
{
    QByteArray out = "# A scheduled task of vusk sync: the timers of the user are made from this file.\n";
    for (const TextField& f : taskTexts())
        out += QByteArray(f.key) + '=' + escape(task.*f.member) + '\n';
    // One line per entry under the same key; read() appends them in file order, so the order of
    // the environment survives.
    for (const QString& entry : task.environment)
        out += QByteArray(EnvironmentKey) + '=' + escape(entry) + '\n';
    const auto put = [&out](const char* key, const auto& value) {
        out += QByteArray(key) + '=' + QByteArray::number(value) + '\n';
    };
    taskNumbers(task, put);
    for (const TaskTrigger& trigger : task.triggers) {
        out += QByteArray("\n") + TriggerSection + '\n';
        triggerNumbers(trigger, put);
    }
    return out;
}

bool read(const QByteArray& bytes, TaskDefinition& task, QString& error)
{
    TaskDefinition result;
    // Null while the task's own keys are read, then the trigger of the current section. It points
    // into result.triggers, and an append may move the elements, so it is set anew right after
    // each one.
    TaskTrigger* trigger = nullptr;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        // Accepts files with CRLF line ends. A carriage return that belongs to a value is written
        // as an escape and is not touched here.
        if (line.endsWith('\r'))
            line.chop(1);
        const auto fail = [&](const QString& why) {
            error = QStringLiteral("Zeile %1: %2").arg(n + 1).arg(why);
            return false;
        };
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        if (line == TriggerSection) {
            result.triggers.append(TaskTrigger());
            trigger = &result.triggers.last();
            continue;
        }
        // The first "=" separates key and value, so a value may contain more of them. Position 0
        // would mean an empty key and is refused like a missing "=".
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return fail(QStringLiteral("keine Zeile einer Aufgabendatei"));
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        bool known = false;
        bool bad = false;
        // Called for each field of the list, but acts only on the one whose key matches. The limit
        // comes from the field's own type: BeginYear is a quint16, so 65535 is taken and 65536 is
        // refused, as is an empty value.
        const auto take = [&](const char* name, auto& field) {
            if (key != name)
                return;
            bool ok = false;
            const quint64 v = value.toULongLong(&ok);
            using Field = std::remove_reference_t<decltype(field)>;
            known = true;
            bad = !ok || v > std::numeric_limits<Field>::max();
            if (!bad)
                field = Field(v);
        };
        // "Flags" exists for the task and for a trigger, so the section decides which of the two
        // is meant.
        if (trigger)
            triggerNumbers(*trigger, take);
        else
            taskNumbers(result, take);
        if (bad)
            return fail(QStringLiteral("ungültige Zahl für ") + QString::fromLatin1(key));
        // Inside a section, a key that is no trigger field ends here, so a "Comment" line after
        // "[Trigger]" does not change the task's comment.
        if (known || trigger)
            continue;
        if (key == EnvironmentKey) {
            result.environment.append(unescape(value));
            continue;
        }
        for (const TextField& f : taskTexts()) {
            if (key == f.key)
                result.*f.member = unescape(value);
        }
    }
    task = result;
    return true;
}

bool save(const QString& path, const TaskDefinition& task, QString& error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Only a folder created here gets the narrow mode; an existing one keeps its own. A failed
    // mkpath shows up below, when the file cannot be opened.
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QSaveFile file(path);
    // Each step runs only if the one before it succeeded. The mode is set before any content is
    // written, and without commit() QSaveFile drops its temporary file and the old file stays.
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(write(task)) >= 0;
    ok = ok && file.commit();
    if (!ok)
        error = path + QStringLiteral(" kann nicht geschrieben werden: ") + file.errorString();
    return ok;
}

bool load(const QString& path, TaskDefinition& task, QString& error)
{
    QFile file(path);
    // The isFile() test refuses a folder or a pipe of that name before it is opened.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(" kann nicht gelesen werden");
        return false;
    }
    if (!read(file.readAll(), task, error)) {
        error = path + QStringLiteral(", ") + error;
        return false;
    }
    return true;
}

} // namespace TaskFile
