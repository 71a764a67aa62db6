/*
 * Replaces the program's dialogs with functions set by a test. Constructing the object installs
 * it; each dialog call then records its input and passes it to the matching answer function. Four
 * of the dialogs share one template, while SelectPath returns its answer instead of writing it
 * into fields.
 */
#pragma once

#include "core/SyncDialogs.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>

// Dialogs answered by the test: each answer function gets the fields as the core filled them and writes
// the user's answer into them. Installed for its lifetime; shown fields are recorded as they arrived.
// A dialog without an answer function fails the test.
class ScriptedSyncDialogs : public SyncDialogs
{
public:
    struct SelectPathCall
    {
        QObject* owner;
        QString caption;
        QString startPath;
        QString flags;
    };

    std::function<void(vuskSyncMsgBoxFields&)> answerMsgBox;
    std::function<void(SyncEditItemFields&)> answerEditItem;
    std::function<void(SyncKeyFields&)> answerKey;
    std::function<void(SyncAuthFields&)> answerAuth;
    std::function<QString(const SelectPathCall&)> answerSelectPath;

    QList<vuskSyncMsgBoxFields> shownMsgBoxes;
    QList<SyncEditItemFields> shownEditItems;
    QList<SyncKeyFields> shownKeys;
    QList<SyncAuthFields> shownAuths;
    QList<SelectPathCall> shownSelectPaths;

    ScriptedSyncDialogs() { SyncDialogs::Install(this); }
    // Leaves no dialogs installed rather than restoring earlier ones, so two instances should not
    // overlap.
    ~ScriptedSyncDialogs() override { SyncDialogs::Install(nullptr); }
    // A copy's destructor would uninstall the dialogs while the original is still in use.
    ScriptedSyncDialogs(const ScriptedSyncDialogs&) = delete;
    ScriptedSyncDialogs& operator=(const ScriptedSyncDialogs&) = delete;

    void ShowMsgBox(vuskSyncMsgBoxFields& fields) override { answer(fields, shownMsgBoxes, answerMsgBox); }
    void ShowEditItem(SyncEditItemFields& fields) override { answer(fields, shownEditItems, answerEditItem); }
    void ShowKey(SyncKeyFields& fields) override { answer(fields, shownKeys, answerKey); }
    void ShowAuth(SyncAuthFields& fields) override { answer(fields, shownAuths, answerAuth); }
    QString SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags) override
    {
        shownSelectPaths.append({owner, caption, startPath, flags});
        if (!answerSelectPath) {
            // ADD_FAILURE doesn't stop the test: the caller goes on with a null path.
            ADD_FAILURE() << "unexpected folder dialog";
            return {};
        }
        // The argument refers to the entry in shownSelectPaths, so the answer function must not
        // clear that list while reading it.
        return answerSelectPath(shownSelectPaths.last());
    }

private:
    template <typename Fields>
    static void answer(Fields& fields, QList<Fields>& shown, const std::function<void(Fields&)>& script)
    {
        // Copied before the script runs, so the record keeps what the core filled in, not the
        // answer. Without a script the fields go back unchanged.
        shown.append(fields);
        if (script)
            script(fields);
        else
            ADD_FAILURE() << "unexpected dialog";
    }
};
