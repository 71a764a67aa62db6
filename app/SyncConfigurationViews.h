#pragma once

#include "core/FileDoubts.h"

#include "app/SyncViews.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SyncLocalConnector;
class vuskSync_Flags;
class vuskSync_Item;

// The configuration page and the file lists: the rich-text summary of a configuration with its buttons, its
// item tree with a check box per item, alone or with the exchange folder's index merged in, the flat list
// of every file, and the commands of the file menu and the delete menu.
class SyncConfigurationViews : public SyncViews
{
public:
    explicit SyncConfigurationViews(SyncControl& control);

    // The rich-text summary of the open configuration with its buttons (ConfigPage).
    void ShowConfigurationPage();
    // The item tree in FileList, or with the exchange folder's index merged in IndexedFileList; false when the index
    // could not be loaded (the list then shows the error rows).
    bool ShowFileList();
    // Every file of the configuration with the index merged in, one row each.
    void ShowIndexList();
    // Recomputes the status cell (and in IndexedFileList the action cell) of a file row.
    void RefreshRowStatus(qint32 row);

    // ---- Editing the item tree in the file lists.
    // Adds a folder ("Path") or file ("File") through the add dialog; inList also inserts its rows.
    void AddConfigItem(const QString& key, QString& name, bool inList);
    void AddItemRows(const QString& key, const QString& path);
    qint32 FindOrAddRow(
        const QString& name, qint32 parentRow, qint16 depth, const QString& key, std::shared_ptr<vuskSync_Item>& item);
    // The common check state of the rows below a tree row: 10 when they differ.
    qint16 ChildCheckState(qint32 row) const;
    // Unticks an item row and its subtree (deleting the files as asked); always 0 (no row leaves the list).
    qint32 ExcludeRow(qint32 row, bool deleteLocal, bool deleteSync);
    // Takes the marked rows out of the configuration; deleteSync works under the exchange folder's lock.
    void RemoveSelectedItems(bool deleteLocal, bool deleteSync);
    // The item dialog of a row; checkOnly asks only for the folder of an undefined variable. False when
    // that question (or the dialog) was cancelled.
    bool ItemProperties(qint32 row, bool checkOnly);
    // The row's path through its ancestor rows.
    QString RowPath(qint32 row) const;
    // The record ID the file menu was last opened for.
    QString PopupTag() const { return m_popupTag; }

    // Opening a folder row reads that folder from disk the first time.
    void RowOpened(qint32 row) override { OnListExpand(row); }
    // The menu of one file of the list (also after a preview).
    void ContextMenu() override;

private:
    void ConnectFileMenus();
    // The file menu's and delete menu's commands and "Cross-Check".
    void ShowDifference();
    void SyncThisFileOnly();
    void DownloadThisFile();
    void DeleteMarkedInSyncFolder();
    void DeleteMarkedLocally();
    // Names the local files a delete left behind; nothing when all went.
    static void ReportNotDeleted(const QStringList& files);
    // A failed save of the exchange folder's index, and a clearing of the exchange folder that could not
    // start: the engine's reason, and that nothing there was deleted.
    void ReportIndexNotSaved();
    void ReportNothingDeleted();
    // After a delete whose records are gone: the files that stayed, if any.
    void ReportLeftBehind();
    void RemoveAllFromSyncList();
    void DeleteAllInSyncFolder();
    void DeleteAllInSyncFolderAndList();
    // Every item row forgets its index record.
    void ClearRecordLinks();
    void CrossCheck();
    // The list's events of the configuration views.
    void OnSheetMenu(const QString& cmd);
    void OnListChecked(qint32 row, qint16 preState, qint16& newState);
    void OnListExpand(qint32 row);
    void OnListSetEval(qint32 row, qint16 value);

    // A folder item's stored path and what the local paths of the files below it start with.
    struct FolderPaths
    {
        const vuskSync_Item* item = nullptr;
        QString full;
        // The folder's local path; empty when its variable has no folder here.
        QString local;
        // The rest of a file's name takes the local form ("/" for "\\").
        bool localForm = false;
        bool defined = false;
        // False when a file's local path has to be found from its own name.
        bool known = false;
        // Where the files' states are read while the folder's rows are stated; none: the engine's connector.
        SyncLocalConnector* files = nullptr;
    };
    FolderPaths folderPaths(const vuskSync_Item& item, const QString& full);
    void RefreshRowStatus(qint32 row, const FolderPaths* folder);

    QString m_popupTag;
    // Local files that a removal of rows was asked to delete and that are still there.
    QStringList m_notDeleted;
    // The files a removal of rows deleted in the exchange folder.
    QList<std::shared_ptr<vuskSync_Item>> m_deletedInSyncFolder;
    void ForgetDeletedEverywhere();
    // The configuration's flags the file list's status was parsed from (its own "preview" added), once for all
    // its rows.
    QString m_rowFlagsText;
    std::shared_ptr<vuskSync_Flags> m_rowFlags;
    // The held files of the configuration's note, read again when the note changes.
    QString m_heldText;
    FileDoubts m_held;
    // How many files below item (itself a file or a folder) a run holds back.
    qint32 HeldBelow(const vuskSync_Item& item);
};
