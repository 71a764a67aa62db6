#pragma once

#include "core/SyncDialogs.h"

// The real forms behind the prompts of a run: each call fills a fresh form from the fields, shows it
// modally with the normal mouse pointer, and copies the answer back. Each prompt stands over the window it
// belongs to, as its dialog: the active window, else the program's main window.
class QtSyncDialogs : public SyncDialogs
{
public:
    void ShowMsgBox(vuskSyncMsgBoxFields& fields) override;
    void ShowEditItem(SyncEditItemFields& fields) override;
    void ShowKey(SyncKeyFields& fields) override;
    void ShowAuth(SyncAuthFields& fields) override;
    QString SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags) override;
};
