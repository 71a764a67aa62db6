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

    void StatusText(QString& txt) override;
    void ProgressBytes(qint32& bytes, qint32& bytestotal) override;
    void ProgressFiles(qint32& files, qint32& files_total) override;
    void NoCancel() override;
    void LogResult(QString& msg, qint16& typ) override;
    void
    ListSyncStatus(QString& ico, QString& txt, qint32& uploads, QString& status, QString& tag, qint16& indent) override;
    void ListAction(QString& ico, QString& txt) override;
    void ListError(QString& msg) override;
    void ListWarning(QString& msg) override;
    void ListOk(QString& msg) override;
    void ListStartAction(QString& msg) override;
    void ListEndAction(QString& errtxt) override;
    void ListVersion(QString& txt, QString& dat, QString& status, QString& comment, QString& tag) override;
    void ListRestore(QString& verz) override;
    void ListFolder(QString& ico, QString& itm, QString& tag, qint16& indent) override;

private:
    SyncControl& m_control;
};
