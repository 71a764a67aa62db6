/*
 * Translates between commands and their texts through one table, in both directions. An entry gets
 * its text either from a numbered caption in StdRes or from a fixed word, and both lookups walk
 * the table from the top and stop at the first match. Nothing is cached, so captions are fetched
 * again on each lookup.
 */
#include "app/SyncCommand.h"

#include "base/StdRes.h"

#include <initializer_list>

namespace {

// The text of a command: a caption (its text number, with or without "...") or an internal word. A text
// that two commands could share is read as the first of them.
struct Name
{
    SyncCommand command;
    // Read only when word is null, and the same goes for dots; entries with a word carry 0 and
    // false here.
    qint16 number;
    bool dots;
    const char* word;
};

// Order matters: an entry placed ahead of another with the same command or the same text takes
// over from it.
const std::initializer_list<Name> Names{
    {SyncCommand::New, 3013, false, nullptr},           {SyncCommand::ConfigureFiles, 3316, false, nullptr},
    {SyncCommand::Refresh, 3030, false, nullptr},       {SyncCommand::AddFolder, 3239, false, nullptr},
    {SyncCommand::AddFile, 2032, false, nullptr},       {SyncCommand::IndexList, 3114, false, nullptr},
    {SyncCommand::Preview, 3200, false, nullptr},       {SyncCommand::ListFolder, 3198, false, nullptr},
    {SyncCommand::Synchronize, 3100, false, nullptr},   {SyncCommand::Backup, 3041, false, nullptr},
    {SyncCommand::Start, 3170, false, nullptr},         {SyncCommand::BrowseSet, 3160, false, nullptr},
    {SyncCommand::RestoreFiles, 2024, false, nullptr},  {SyncCommand::ListVersions, 3115, false, nullptr},
    {SyncCommand::BrowseVersion, 3040, false, nullptr}, {SyncCommand::RestoreSet, 3161, false, nullptr},
    {SyncCommand::Back, 2030, false, nullptr},          {SyncCommand::Update, 3099, false, nullptr},
    {SyncCommand::Source, 2023, false, nullptr},        {SyncCommand::Help, 2038, false, nullptr},
    {SyncCommand::Settings, 3076, false, nullptr},      {SyncCommand::Upload, 3183, false, nullptr},
    {SyncCommand::Download, 3074, false, nullptr},      {SyncCommand::Delete, 2017, false, nullptr},
    {SyncCommand::Open, 3016, false, nullptr},          {SyncCommand::Edit, 3043, false, nullptr},
    {SyncCommand::Save, 3169, false, nullptr},          {SyncCommand::New, 3013, true, nullptr},
    {SyncCommand::OpenFile, 2035, true, nullptr},       {SyncCommand::None, 0, false, ""},
    {SyncCommand::Cancel, 2007, false, nullptr},        {SyncCommand::SaveLog, 2039, true, nullptr},
    {SyncCommand::Filter, 3246, false, nullptr},        {SyncCommand::Properties, 2013, false, nullptr},
    {SyncCommand::Schedule, 2003, false, nullptr},      {SyncCommand::Extras, 3342, false, nullptr},
    {SyncCommand::ShowVersions, 0, false, "*restore"},  {SyncCommand::ShowSwitchFileVersions, 0, false, "*restorefile"},
    {SyncCommand::ShowOverview, 0, false, "*sync"},     {SyncCommand::ShowConfiguration, 0, false, "*properties"},
    {SyncCommand::Keywords, 0, false, "Keywd"},         {SyncCommand::Separator, 0, false, ">"},
};

QString textOf(const Name& name)
{
    // The test is for null: None has number 0 but carries a word, so it never reaches the caption
    // lookup.
    if (name.word)
        return QString::fromLatin1(name.word);
    QString text = StdRes::GetText(name.number);
    if (name.dots)
        text += QStringLiteral("...");
    return text;
}

} // namespace

namespace SyncCommands {

QString Text(SyncCommand command)
{
    // New is listed twice and gives its caption without the dots, as that entry comes first.
    // StartButton has no entry and gives an empty string.
    for (const Name& name : Names)
        if (name.command == command)
            return textOf(name);
    return QString();
}

std::optional<SyncCommand> Read(const QString& text)
{
    // Both forms of New, with and without "...", read back as New. The separator is skipped, so
    // ">" gives no command.
    for (const Name& name : Names)
        if (name.command != SyncCommand::Separator && textOf(name) == text)
            return name.command;
    return std::nullopt;
}

} // namespace SyncCommands
