#pragma once

#include "core/SyncDialogs.h"

// The real forms behind the prompts of a run: each call fills a fresh form from the fields, shows it
// modally with the normal mouse pointer, and copies the answer back. The key and login prompts stand over
// the active window; the per-file question and the folder question stand alone, centred on the screen.
class QtSyncDialogs : public SyncDialogs
{
public:
    void ShowMsgBox(vuskSyncMsgBoxFields& fields) override;
    void ShowEditItem(SyncEditItemFields& fields) override;
    void ShowKey(SyncKeyFields& fields) override;
    void ShowAuth(SyncAuthFields& fields) override;
    QString SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags) override;
};
