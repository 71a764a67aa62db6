#pragma once

#include <QString>

class vuskSync_Flags;

// The situation of one file in a run.
namespace FileSyncStatus {
enum Value : qint16 {
    NoDecision = 0,
    LocalNew = 1,         // local file not in the exchange folder, never synchronised
    GoneFromExchange = 2, // synchronised before, now missing in the exchange folder
    ChangedBoth = 3,      // changed locally and in the exchange folder
    LocalOlder = 4,       // the local file is the older one
    ExchangeOlder = 5,    // the exchange folder's file is the older one
    ExchangeNew = 6,      // only in the exchange folder, never here
    GoneLocally = 7,      // synchronised before, now missing locally
    ChangedLocally = 8,
    ChangedInExchange = 9,
    Different = 10, // different without a date difference
    InStep = 11,
    NewWithoutIndex = 12, // new file while no index is loaded
    ChangedBothSame = 13, // changed on both sides to the same state
    MissingBoth = 14,
    OnlyInSync = 15,      // only in the exchange folder's index, not for this computer
    NotSynchronised = 16, // excluded
};
constexpr qint16 Last = NotSynchronised;
} // namespace FileSyncStatus

// What is done with one file.
namespace FileSyncAction {
enum Value : qint16 {
    Nothing = 0,
    Upload = 1,   // local file into the exchange folder
    Download = 2, // exchange copy to the local file
    DeleteLocal = 3,
    DeleteExchange = 4,
    UpdateRecord = 5, // the item's record only
    RemoveFromList = 6,
};
} // namespace FileSyncAction

// vuskSyncModule: the texts of situations and actions, and the choice-to-action rule.
namespace vuskSyncModule {

// The process-wide direct-sync switch: set by each run from its configuration's type and kept after it.
// In the direct mode the exchange side is "Verz.1" and the local side "Verz.2" in every text.
bool DirectSyncSwitch();
void SetDirectSyncSwitch(bool direct);

// Texts by the direct-sync switch; "" for values outside the tables.
QString StatusText(qint16 status);
QString ActionText(qint16 action);
// The word naming an action in the run's list and log; "" for 0, 5, 6 and other values.
QString ActionLogWord(qint16 action);

// Maps a situation's answer (1 first choice, 2 or above second choice, 0 or below none) to an action.
// Situations outside 1 to 11 have no choices and give 0.
qint16 DefaultAction(qint16 status, qint16 choice);

// Whether the run's access limits allow an action: with writeonly only upload and deleting the exchange
// copy, with readonly only download and deleting the local file.
bool IsActionAllowed(const vuskSync_Flags& flags, qint16 action);

// The filters of the file list: "list", "local", "isinsync", "onlysync"; any other filter holds nothing.
bool IsStatusInList(const QString& filter, qint16 status);

} // namespace vuskSyncModule
