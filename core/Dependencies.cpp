/*
 * Reads a project, group or list file line by line and gathers the files it names as paths made
 * absolute against its folder. The ending of the path decides how the lines are read. Some members
 * bring a companion file, which is added only if it exists; the named members themselves are not
 * checked.
 */
#include "core/Dependencies.h"

#include "base/StdModulFiles.h"
#include "base/TextFile.h"

namespace Dependencies {

namespace {

// A name as the project writes it, made absolute against the project's folder. A project on this system
// names its sub-folders with "\" as the development environment wrote them.
QString memberPath(const QString& folder, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A folder that begins with "/" is on this system, so the name's separators are converted; for
    // any other folder the name stays as written.
    const bool local = folder.startsWith(QLatin1Char('/'));
    return StdModul::CombinePath(folder, local ? StdModul::LocalPath(trimmed) : trimmed);
}

// The companion named like the file with its last character replaced, when it exists.
void addCompanion(QStringList& members, const QString& file, QChar last)
{
    // An empty name has no last character to replace.
    if (file.isEmpty())
        return;
    QString companion = file;
    companion[companion.size() - 1] = last;
    if (StdModul::FileExists(companion))
        members.append(companion);
}

QStringList readLines(const QString& path)
{
    QString text;
    if (!TextFile::read(path, text))
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Splitting at the line feed leaves the carriage return of a CR LF ending, which would
        // otherwise end up in the file name.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

} // namespace

QStringList ListProjectFiles(const QString& path)
{
    // Lower case serves to compare the ending only; the file is opened by the path as given.
    const QString ending = path.toLower();
    const bool project = ending.endsWith(QLatin1String(".vbp"));
    const bool group = ending.endsWith(QLatin1String(".vbg"));
    const bool list = ending.endsWith(QLatin1String(".list"));
    if (!project && !group && !list)
        return {};

    const QString folder = StdModul::ParentPath(path);
    QStringList members;
    // The project's own companion: "a.vbp" leads to "a.vbw".
    if (project)
        addCompanion(members, path, QLatin1Char('w'));

    for (const QString& line : readLines(path)) {
        if (list) {
            const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
            if (arrow < 0)
                continue;
            // Skips the four characters of " -> ": in "a -> b.txt" the arrow is at 1 and the name
            // starts at 5.
            const QString file = memberPath(folder, line.mid(arrow + 4));
            if (!file.isEmpty())
                members.append(file);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString rest = line.mid(equals + 1);
        if (group) {
            // Keys are compared exactly, case and blanks included.
            if (key == QLatin1String("StartupProject") || key == QLatin1String("Project")) {
                const QString file = memberPath(folder, rest);
                if (!file.isEmpty())
                    members.append(file);
            }
            continue;
        }
        if (key == QLatin1String("Form") || key == QLatin1String("UserControl")) {
            const QString file = memberPath(folder, rest);
            if (file.isEmpty())
                continue;
            members.append(file);
            // The companion follows its member: "Main.frm" leads to "Main.frx".
            addCompanion(members, file, QLatin1Char('x'));
        } else if (key == QLatin1String("Module") || key == QLatin1String("Class")) {
            const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
            // Here the file comes after a semicolon, as in "Module=Main; Main.bas"; memberPath
            // trims the blank. Without a semicolon the line names no file.
            if (semicolon < 0)
                continue;
            const QString file = memberPath(folder, rest.mid(semicolon + 1));
            if (!file.isEmpty())
                members.append(file);
        }
    }
    return members;
}

} // namespace Dependencies
