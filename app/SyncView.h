#pragma once

#include <QtGlobal>

// What the list of the main window shows. The views fall into groups: the start page and the overview of
// an open configuration, the configuration page with its file lists, the versions and restores, and the
// protocol.
enum class SyncView : qint16 {
    // The start page, or the overview of an open configuration with the rows of its last run.
    Overview,
    // A record of a document folder in the text editor.
    Record,
    // The runs of the configuration's log.
    Protocol,
    // The rich-text summary of a configuration with its buttons.
    ConfigPage,
    // The item tree of the configuration.
    FileList,
    // The item tree with the exchange folder's index merged in.
    IndexedFileList,
    // The backup sets of the configuration.
    BackupSets,
    // The file tree of one backup set.
    SetFiles,
    // What restoring a whole set would do.
    SetRestorePreview,
    // The versions of the ticked files of a set.
    FileVersions,
    // A restore or a deletion of sets under way or done.
    RestoreRun,
    // The versions of the one file the command line names.
    SwitchFileVersions,
};

// The view group that builds and answers a view.
enum class SyncViewGroup : qint16 {
    Overview,
    Configuration,
    Versions,
    Protocol,
};

constexpr SyncViewGroup GroupOf(SyncView view)
{
    switch (view) {
    case SyncView::Overview:
    case SyncView::Record:
        return SyncViewGroup::Overview;
    case SyncView::Protocol:
        return SyncViewGroup::Protocol;
    case SyncView::ConfigPage:
    case SyncView::FileList:
    case SyncView::IndexedFileList:
        return SyncViewGroup::Configuration;
    case SyncView::BackupSets:
    case SyncView::SetFiles:
    case SyncView::SetRestorePreview:
    case SyncView::FileVersions:
    case SyncView::RestoreRun:
    case SyncView::SwitchFileVersions:
        return SyncViewGroup::Versions;
    }
    return SyncViewGroup::Overview;
}
