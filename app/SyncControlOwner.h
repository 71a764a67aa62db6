#pragma once

#include "core/SyncEngineEvents.h"

class SyncControl;

// The one owner of the control's engine: every event the engine raises arrives here and goes on to the
// control's handler of the same name. The engine's event signatures meet the control only in this class.
// ListInfo has no handler: the control shows nothing for it.
class SyncControlOwner : public SyncEngineEvents
{
public:
    explicit SyncControlOwner(SyncControl& control)
        : m_control(control)
    {}

    void StatusText(const QString& txt) override;
    void ProgressBytes(qint64 bytes, qint64 bytestotal) override;
    void ProgressFiles(qint32 files, qint32 files_total) override;
    void NoCancel() override;
    void LogResult(const QString& msg, qint16 typ) override;
    void ListSyncStatus(const QString& ico,
                        const QString& txt,
                        qint32 uploads,
                        const QString& status,
                        const QString& tag,
                        qint16 indent) override;
    void ListAction(const QString& ico, const QString& txt) override;
    void ListError(const QString& msg) override;
    void ListWarning(const QString& msg) override;
    void ListOk(const QString& msg) override;
    void ListStartAction(const QString& msg) override;
    void ListEndAction(const QString& errtxt) override;
    void ListActionsUndone(const QStringList& actions, const QString& why) override;
    void ListVersion(const QString& txt,
                     const QString& dat,
                     const QString& status,
                     const QString& comment,
                     const QString& tag) override;
    void ListRestore(const QString& verz) override;
    void ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent) override;

private:
    SyncControl& m_control;
};
