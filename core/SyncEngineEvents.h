#pragma once

#include <QString>

// The owner of a SyncEngine: the engine reports every step through these calls, synchronously and to this
// one owner only. Each does nothing unless overridden, so an event the owner does not handle is lost.
// Every parameter is passed by reference, as the owner's handlers expect; the engine does not read back
// what a handler writes into them.
class SyncEngineEvents
{
public:
    virtual ~SyncEngineEvents() = default;

    // 1: a status line; "" clears it.
    virtual void StatusText(QString& /*txt*/) {}
    // 2: transfer progress, relayed from the connection.
    virtual void ProgressBytes(qint32& /*bytes*/, qint32& /*bytestotal*/) {}
    // 3: files acted on so far of FilesToSync.
    virtual void ProgressFiles(qint32& /*files*/, qint32& /*files_total*/) {}
    // 4: the items are done and saving starts; cancelling is no longer offered.
    virtual void NoCancel() {}
    // 5: one result line of a run; typ is a log kind (0 information, 2 error).
    virtual void LogResult(QString& /*msg*/, qint16& /*typ*/) {}
    // 6: one file of a preview.
    virtual void ListSyncStatus(QString& /*ico*/,
                                QString& /*txt*/,
                                qint32& /*uploads*/,
                                QString& /*status*/,
                                QString& /*tag*/,
                                qint16& /*indent*/)
    {}
    // 7: one list line with an icon.
    virtual void ListAction(QString& /*ico*/, QString& /*txt*/) {}
    // 8 to 10: an error, a warning, an information line.
    virtual void ListError(QString& /*msg*/) {}
    virtual void ListWarning(QString& /*msg*/) {}
    virtual void ListOk(QString& /*msg*/) {}
    // 11: an action starts.
    virtual void ListStartAction(QString& /*msg*/) {}
    // 12: the action started last has ended: "" success, else the error text.
    virtual void ListEndAction(QString& /*errtxt*/) {}
    // 13: one version of the history.
    virtual void
    ListVersion(QString& /*txt*/, QString& /*dat*/, QString& /*status*/, QString& /*comment*/, QString& /*tag*/)
    {}
    // 14: one folder of a version.
    virtual void ListRestore(QString& /*verz*/) {}
    // 15: one file or folder of a version, or one record of a document folder.
    virtual void ListFolder(QString& /*ico*/, QString& /*itm*/, QString& /*tag*/, qint16& /*indent*/) {}
    // 16: a detail line of one file in a preview with version information.
    virtual void ListInfo(QString& /*ico*/, QString& /*txt*/) {}
};
