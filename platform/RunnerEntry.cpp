/*
 * Builds and reads back the command line that starts the runner at logon, and keeps it through
 * AutostartEntries under ValueName. What write() stores comes from command(), while folderOf() and
 * names() interpret a stored line in its quoted form or in the older one without quotes.
 */
#include "platform/RunnerEntry.h"

#include "platform/AutostartEntries.h"
#include "platform/CommandLine.h"

#include <QFileInfo>

namespace RunnerEntry {

namespace {

const QString Program = QStringLiteral("autostart");
const QString Switch = QStringLiteral("-run");

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString command(const QString& folder)
{
    return CommandLine::join({withSeparator(folder) + Program, Switch});
}

QString folderOf(const QString& commandLine)
{
    const QStringList args = CommandLine::split(commandLine);
    // Cutting the nine characters of Program off the path keeps the trailing slash, so
    // "/opt/run/autostart -run" gives "/opt/run/". An unquoted path with blanks has more than two
    // words and goes to the text search below.
    if (args.size() == 2 && args.at(1) == Switch && QFileInfo(args.at(0)).fileName() == Program &&
        args.at(0).contains(QLatin1Char('/')))
        return args.at(0).left(args.at(0).size() - Program.size());
    const qsizetype at = commandLine.indexOf(Program + QLatin1Char(' ') + Switch);
    return at < 0 ? commandLine : commandLine.left(at);
}

bool names(const QString& commandLine, const QString& folder)
{
    // Older versions wrote the path without quotes, also with blanks in it.
    const QString program = withSeparator(folder) + Program;
    return CommandLine::split(commandLine) == QStringList{program, Switch} ||
           commandLine == program + QLatin1Char(' ') + Switch;
}

std::optional<QString> read()
{
    return AutostartEntries::read(ValueName);
}

bool write(const QString& folder)
{
    return AutostartEntries::write(ValueName, command(folder));
}

bool remove()
{
    return AutostartEntries::remove(ValueName);
}

} // namespace RunnerEntry
