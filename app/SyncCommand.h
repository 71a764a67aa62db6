#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The commands of the main window's command bar and command line. The bars carry them; a text (the command
// line's, a test's) is read once into one of them.
enum class SyncCommand : qint16 {
    // "": only ends the logging of the view before it.
    None,
    New,
    ConfigureFiles,
    Refresh,
    AddFolder,
    AddFile,
    IndexList,
    Preview,
    ListFolder,
    Synchronize,
    Backup,
    Start,
    BrowseSet,
    RestoreFiles,
    ListVersions,
    BrowseVersion,
    RestoreSet,
    Back,
    Update,
    Source,
    Help,
    Settings,
    Upload,
    Download,
    Delete,
    Open,
    Edit,
    Save,
    OpenFile,
    Cancel,
    SaveLog,
    Filter,
    Properties,
    Schedule,
    Extras,
    // The views the navigation bar opens, by their internal words.
    ShowVersions,
    ShowSwitchFileVersions,
    ShowOverview,
    ShowConfiguration,
    Keywords,
    // A start-page button on the command bar; the bar's separator.
    StartButton,
    Separator,
};

namespace SyncCommands {

// The text a command has on the bar or as an internal word, in the loaded language.
QString Text(SyncCommand command);
// The command a text names: a caption of the loaded language or an internal word; none for any other text.
std::optional<SyncCommand> Read(const QString& text);

} // namespace SyncCommands
