#pragma once

#include <QString>
#include <QStringList>

// The owner of a SyncEngine: the engine reports every step through these calls, synchronously and to this
// one owner only. Each does nothing unless overridden, so an event the owner does not handle is lost.
// The owner never answers through these calls: texts come as const references, numbers as values.
class SyncEngineEvents
{
public:
    virtual ~SyncEngineEvents() = default;

    // 1: a status line; "" clears it.
    virtual void StatusText(const QString& /*txt*/) {}
    // 2: transfer progress, relayed from the connection.
    virtual void ProgressBytes(qint64 /*bytes*/, qint64 /*bytestotal*/) {}
    // 3: files acted on so far of FilesToSync.
    virtual void ProgressFiles(qint32 /*files*/, qint32 /*files_total*/) {}
    // 4: the items are done and saving starts; cancelling is no longer offered.
    virtual void NoCancel() {}
    // 5: one result line of a run; typ is a log kind (0 information, 2 error).
    virtual void LogResult(const QString& /*msg*/, qint16 /*typ*/) {}
    // 6: one file of a preview.
    virtual void ListSyncStatus(const QString& /*ico*/,
                                const QString& /*txt*/,
                                qint32 /*uploads*/,
                                const QString& /*status*/,
                                const QString& /*tag*/,
                                qint16 /*indent*/)
    {}
    // 7: one list line with an icon.
    virtual void ListAction(const QString& /*ico*/, const QString& /*txt*/) {}
    // 8 to 10: an error, a warning, an information line.
    virtual void ListError(const QString& /*msg*/) {}
    virtual void ListWarning(const QString& /*msg*/) {}
    virtual void ListOk(const QString& /*msg*/) {}
    // 11: an action starts.
    virtual void ListStartAction(const QString& /*msg*/) {}
    // 12: the action started last has ended: "" success, else the error text.
    virtual void ListEndAction(const QString& /*errtxt*/) {}
    // 13: one version of the history.
    virtual void ListVersion(const QString& /*txt*/,
                             const QString& /*dat*/,
                             const QString& /*status*/,
                             const QString& /*comment*/,
                             const QString& /*tag*/)
    {}
    // 14: one folder of a version.
    virtual void ListRestore(const QString& /*verz*/) {}
    // 15: one file or folder of a version, or one record of a document folder.
    virtual void ListFolder(const QString& /*ico*/, const QString& /*itm*/, const QString& /*tag*/, qint16 /*indent*/)
    {}
    // 16: a detail line of one file in a preview with version information.
    virtual void ListInfo(const QString& /*ico*/, const QString& /*txt*/) {}
    // Actions listed as done earlier did not last (uploads taken back with the index they were for), in the
    // order they were listed: why says what became of them.
    virtual void ListActionsUndone(const QStringList& /*actions*/, const QString& /*why*/) {}
};
