/*
 * Reduces the action file to a program name and raw action lines, and cuts one such line into
 * verb, option and argument. Both functions eat tokens from a working copy, so the caller's text
 * stays unchanged.
 */
#include "programs/uninstall/UninstallIni.h"

#include "base/StdModulText.h"

UninstallIni UninstallIni::Parse(const QString& text)
{
    UninstallIni ini;
    QString rest = text;
    QString section;
    while (!rest.isEmpty()) {
        const QString line = StdModul::TrimBlanks(StdModul::GetLine(rest));
        if (line.startsWith(u'#') || line.startsWith(u'\''))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            section = line.mid(1, line.size() - 2).toLower();
            continue;
        }
        if (line.isEmpty())
            continue;
        // Tested before the split at "=", so an action whose path contains "=" stays whole.
        if (section == QLatin1String("actions")) {
            ini.actions << line;
            continue;
        }
        QString value = line;
        const QString key = StdModul::GetTrimmedToken(value, QStringLiteral("=")).toLower();
        // Accepted in any section but "actions"; a later "name" line replaces an earlier one.
        if (key == QLatin1String("name"))
            ini.name = value;
    }
    return ini;
}

UninstallAction UninstallAction::Split(const QString& line)
{
    UninstallAction action;
    QString rest = line;
    action.verb = StdModul::GetTrimmedToken(rest, QStringLiteral(" ")).toLower();
    // Only the known option: any other word starting with "/" is an absolute path, the argument itself.
    QString afterOption = rest;
    const QString word = StdModul::GetTrimmedToken(afterOption, QStringLiteral(" "));
    // For "DeleteFile /opt/a b" the word is "/opt/a": no match, so rest keeps the whole path
    // "/opt/a b".
    if (word.compare(QLatin1String("/iflastservice"), Qt::CaseInsensitive) == 0) {
        action.option = word.toLower();
        rest = afterOption;
    }
    action.argument = StdModul::TrimBlanks(rest);
    return action;
}
