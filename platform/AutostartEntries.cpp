/*
 * Keeps the programs started at login as one desktop file per value in one folder. Reading,
 * replacing and deleting a value go through the same lookup, which tries the file named after the
 * value and then searches the folder ignoring case, so spellings that differ in case share one
 * entry. Two extra keys mark an entry as written here and hold its name and command line exactly;
 * an entry without them is known by its file name and its Exec line. Changing the folder redirects
 * the calls that follow and moves no entry.
 */
#include "platform/AutostartEntries.h"

#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AutostartEntries {

namespace {

const QString ValueKey = QStringLiteral("X-Vusk-Run-Value");
const QString CommandKey = QStringLiteral("X-Vusk-Run-Command");
const QString Suffix = QStringLiteral(".desktop");

// A value name as a file name: "/" and "%", control characters and a leading "." become "%XX", so no name
// can reach outside the folder or hide its entry.
QString fileStem(const QString& valueName)
{
    QString stem;
    for (qsizetype i = 0; i < valueName.size(); ++i) {
        const QChar c = valueName.at(i);
        // "%" is escaped too, so that two names cannot meet in one file: "a/b" becomes "a%2Fb",
        // while a value named "a%2Fb" becomes "a%252Fb". A dot counts only in front: ".x" becomes
        // "%2Ex", "a.b" stays.
        if (c == u'/' || c == u'%' || c.unicode() < 32 || (i == 0 && c == u'.'))
            stem += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            stem += c;
    }
    return stem;
}

struct Entry
{
    QString file;
    QString valueName;
    QMap<QString, QString> keys;
    bool ours() const { return keys.contains(ValueKey); }
};

Entry entryOf(const QString& file)
{
    Entry entry;
    entry.file = file;
    entry.keys = DesktopEntry::read(file);
    // An entry of another program has no value key, so its file name without ".desktop" serves as
    // its name.
    entry.valueName = entry.ours() ? DesktopEntry::unescape(entry.keys.value(ValueKey))
                                   : QFileInfo(file).fileName().chopped(Suffix.size());
    return entry;
}

std::optional<Entry> find(const QString& valueName)
{
    if (valueName.isEmpty())
        return std::nullopt;
    const QString direct = folder() + u'/' + fileStem(valueName) + Suffix;
    if (QFileInfo(direct).isFile()) {
        // The file name alone is no proof, as the file may record another value name; the name
        // inside decides.
        Entry entry = entryOf(direct);
        if (entry.valueName.compare(valueName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    // Entries filed under another spelling are found here, such as "Tool.desktop" for "tool".
    // Sorting by name keeps the choice the same when several match.
    const QDir dir(folder());
    for (const QString& name : dir.entryList({QLatin1Char('*') + Suffix}, QDir::Files, QDir::Name)) {
        Entry entry = entryOf(dir.filePath(name));
        if (entry.valueName.compare(valueName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

// A path has to be an existing file, executable or not; a bare name has to be found as an
// executable in PATH.
bool namesProgram(const QString& candidate)
{
    if (candidate.contains(u'/'))
        return QFileInfo(candidate).isFile();
    return !QStandardPaths::findExecutable(candidate).isEmpty();
}

} // namespace

namespace {
QString& folderInUse()
{
    // Built at the first call, so it does not depend on the order in which globals are set up.
    // Empty means the session's folder.
    static QString folder;
    return folder;
}
} // namespace

QString folder()
{
    const QString& chosen = folderInUse();
    return chosen.isEmpty() ? SpecialFolders::path(0x07) : chosen;
}

void setFolder(const QString& folder)
{
    folderInUse() = folder;
}

QString fileOf(const QString& valueName)
{
    const auto entry = find(valueName);
    return entry ? entry->file : folder() + u'/' + fileStem(valueName) + Suffix;
}

QStringList arguments(const QString& commandLine)
{
    const QString text = commandLine.trimmed();
    if (text.isEmpty() || text.startsWith(u'"'))
        return CommandLine::split(text);
    // Unquoted: the longest part that names a program, as the longest match cannot be taken over by a
    // shorter file someone put along the path ("/opt/my" before "/opt/my tools/run").
    for (qsizetype end = text.size(); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
        const QString program = text.left(end);
        if (!namesProgram(program))
            continue;
        // The rest is empty or starts with a blank. With "x" in front, split() takes "x" for the
        // program and reads the rest by the argument rules: "/opt/my tools/run -a" leaves " -a",
        // "x -a" is split, and mid(1) keeps "-a".
        return QStringList{program} + CommandLine::split(QStringLiteral("x") + text.mid(end)).mid(1);
    }
    if (text.startsWith(u'/'))
        return {text};
    return CommandLine::split(text);
}

std::optional<QString> read(const QString& valueName)
{
    const auto entry = find(valueName);
    if (!entry)
        return std::nullopt;
    const bool hidden = DesktopEntry::unescape(entry->keys.value(QStringLiteral("Hidden"))) == u"true";
    if (entry->ours()) {
        const QString command = DesktopEntry::unescape(entry->keys.value(CommandKey));
        // write() also hides the entry of an empty command line. Such a value still exists and
        // reads back as ""; a hidden entry with a command counts as deleted.
        if (hidden && !command.isEmpty())
            return std::nullopt;
        return command;
    }
    if (hidden)
        return std::nullopt;
    return CommandLine::join(
        DesktopEntry::execArguments(DesktopEntry::unescape(entry->keys.value(QStringLiteral("Exec")))));
}

bool write(const QString& valueName, const QString& commandLine)
{
    if (valueName.isEmpty())
        return false;
    QDir().mkpath(folder());
    const QStringList args = arguments(commandLine);
    QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), valueName},
    };
    if (args.isEmpty()) {
        // An empty value starts nothing; the entry keeps it all the same.
        keys << qMakePair(QStringLiteral("Exec"), QStringLiteral("true"));
        keys << qMakePair(QStringLiteral("Hidden"), QStringLiteral("true"));
    } else {
        keys << qMakePair(QStringLiteral("Exec"), DesktopEntry::execLine(args));
    }
    keys << qMakePair(ValueKey, valueName) << qMakePair(CommandKey, commandLine);
    // fileOf() gives the file of an entry that already answers to the name, so that one is
    // replaced, even if another program made it, and no second entry appears beside it.
    return DesktopEntry::write(fileOf(valueName), keys);
}

bool remove(const QString& valueName)
{
    const auto entry = find(valueName);
    return entry && QFile::remove(entry->file);
}

QStringList names()
{
    QStringList result;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({QLatin1Char('*') + Suffix}, QDir::Files, QDir::Name)) {
        const Entry entry = entryOf(dir.filePath(name));
        // Entries of other programs are left out here, although read() and remove() find them by
        // name.
        if (entry.ours())
            result << entry.valueName;
    }
    return result;
}

} // namespace AutostartEntries
