#pragma once

#include "core/vuskSync_FileInfo.h"

#include <QString>

class SyncLocalConnector;
class vuskSync_Flags;

// The decision for one file of a run: its situation, the action, and where a download goes. One object
// serves a whole run; every SetActionStatus starts by resetting it.
class vuskSync_Action
{
public:
    qint16 status = 0;           // FileSyncStatus, 0 before a decision
    qint16 action = 0;           // FileSyncAction
    QString ActionText;          // "? " in front while the situation is one to be asked
    QString targetfilename;      // the local file, or the alternative target chosen in the question
    vuskSync_FileInfo itemlocal; // the local side as read here
    // A change met a deletion on the other side: the answer proposed keeps the change (see DecideStatus).
    bool keepChange = false;
    // The file's situation was put as a question (to a person or to the unattended answer).
    bool asked = false;
    // Nothing may be done for the file, whatever its answer says (see SyncDecision::held).
    bool held = false;
    // Two versions of unknown order or state were found alike in their bytes, whatever their dates.
    bool sameBytes = false;
    // Neither version is known to be made on the other; the local copy is the one this computer saw or not
    // (see SyncDecision::unordered).
    bool unordered = false;
    bool unchangedHere = false;

    // Reads the local file through the connector, decides the situation from the three states and turns
    // it into an action by the situation's answer, asking the user where the answer is lower case and the
    // run executes. Returns the bytes to transfer (0 or more), -1 when the user wants to see the difference
    // (ask again afterwards), -2 when the user cancelled the run. withBytes false: 0 instead of the bytes (a
    // status only shown).
    // local is filled in (its filename names the file); configflags may be rewritten by the question's
    // "always" box.
    double SetActionStatus(const QString& caption,
                           vuskSync_FileInfo& local,
                           const vuskSync_FileInfo& lastsync,
                           const vuskSync_FileInfo& exchange,
                           vuskSync_Flags& flags,
                           QString& configflags,
                           SyncLocalConnector& connector,
                           const QString& diffPgm,
                           bool withBytes = true);

    // The situation's text; a copy not changed here beside a version of unknown order says so.
    QString StatusText() const;
    // A preview lists only files with something to tell: not in step, not the same on both sides, not
    // foreign index entries.
    bool IsVisiblePreview() const;
};
