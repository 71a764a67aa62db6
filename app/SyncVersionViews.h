#pragma once

#include "app/SyncViews.h"

#include <QString>

// The version views: the backup sets of a configuration, the file tree of one set with its ticks, the
// versions of chosen files, the restore of a whole set or of chosen files, and deleting, expiring, renaming
// and exporting sets.
class SyncVersionViews : public SyncViews
{
public:
    explicit SyncVersionViews(SyncControl& control);

    // The backup sets, from the navigation bar: the command-line form "*restore".
    void Show();
    // The versions of the one file the command line names (view SwitchFileVersions).
    void ShowFileVersionsOfSwitch();
    // The backup sets of the open configuration, oldest first, the newest selected (BackupSets).
    void ShowBackupSets();
    // What restoring the selected set into target ("" = each file into its own folder) would do
    // (SetRestorePreview).
    void PreviewSetRestore(const QString& target);
    // Restores the lines of data file "|" target "|" date and lists what is done (RestoreRun).
    void RunFileRestore(const QString& list);
    // Deletes the expired backup sets of the open configuration, listing what is done.
    void RemoveExpiredBackups();
    // Fills every ticked folder of a set's file tree that still holds its placeholder.
    void ExpandTickedFolders();
    // Fills a folder row of a set's file tree with its files the first time it is opened.
    void ExpandBackupFolder(qint32 row);
    // The folder or file of a row of a set's file tree, as the set's records name it.
    QString BackupRowPath(qint32 row) const;

    // The commands of the command bar in these views.
    void BrowseSelectedSet();
    void ChooseFileRestore(int x, int y);
    void ShowTickedFileVersions();
    void BrowseSelectedVersion();
    void RestoreWholeSet(int x, int y);
    void ChooseSetDeletion(int x, int y);
    // "zurück": from a set's tree or a restore to the sets, from the versions to the set's tree.
    void Back();

    void RowOpened(qint32 row) override { ExpandBackupFolder(row); }
    // The menu of the backup sets.
    void ContextMenu() override;

    // The restore menu's tag: "1" restores ticked files, "2" a whole set.
    QString RestoreMenuTag() const { return m_restoreMenuTag; }
    // Tag of the backup set or version being browsed or restored; target folder of a whole-set restore
    // ("" for the folders each file came from).
    QString SelectedVersion() const { return m_selectedVersion; }
    QString RestoreTarget() const { return m_restoreTarget; }

private:
    void BrowseSet(qint16 textNumber, bool withBar);
    // The restore menu's entries: into the files' own folders or into a chosen one.
    void RestoreFromMenu(bool otherFolder);
    void DeleteSelectedSets();
    void DeleteExpiredSets();
    void ToggleNeverExpires();
    void ExportSet();
    void RenameSet();

    QString m_restoreMenuTag;
    QString m_selectedVersion;
    QString m_restoreTarget;
};
