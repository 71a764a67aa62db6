#pragma once

#include "app/SyncViews.h"

#include <QString>

// The start page: one row per start-list entry, the command-bar buttons of the flagged entries, and the
// commands of its popup menu, which change the rows and the start list in step.
class SyncStartPage : public SyncViews
{
public:
    explicit SyncStartPage(SyncControl& control);

    // The start page; the start list's rows come with the start list.
    void Show();
    // The popup menu of the start list's rows.
    void ContextMenu() override;

private:
    // The steps of filling the page: before, one start-list entry at pos (outside the rows: appended) with
    // its button, after.
    void StartViewInit();
    void StartViewAdd(const QString& path, const QString& flags, qint32& pos);
    void StartViewReady();
    void StartInsert(bool file);
    void StartRemove(bool deleteFile);
    void StartMove(qint16 offset);
    void StartToggle(const QString& flag);
    void StartSetAction();
    void CollectStartButtons();
    // Tells the user that the start list could not be written.
    void ReportStartListSave(bool saved);
};
