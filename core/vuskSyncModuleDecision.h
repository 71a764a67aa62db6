#pragma once

#include <QtGlobal>

class vuskSync_FileInfo;
class vuskSync_Flags;

// vuskSyncModule: the decision table of one file. Pure: it reads the three known states and the run's
// flags and touches no disk and no user.
namespace vuskSyncModule {

struct SyncDecision
{
    qint16 status = 0;
    qint16 proposal = 0;    // the situation's own choice (1 or 2), 0 when it has none
    qint16 fixedAction = 0; // the action of situations that are never asked (13 and 14), else 0
    // A change since the last run meets a deletion on the other side: the change wins. The proposal keeps
    // the changed file (upload or download); the file is asked whatever the answer code says, and a run
    // nobody can be asked takes the proposal.
    bool keep = false;
    // Both sides changed and neither is the newer: nothing is proposed, only the user's answer (or a rule
    // the user made for the situation) moves a file.
    bool nothingProposed = false;
    // What the index lacks may be deleted elsewhere or only left out of it: the file is neither deleted nor
    // sent again, whatever the answer code says, and the run names it.
    bool held = false;
    // Neither version is known to be made on the other: an answer that puts one in the other's place keeps
    // the one replaced beside it under its dated name.
    bool unordered = false;
    // With unordered: the local copy is the version this computer saw, the exchange folder holds another.
    bool unchangedHere = false;
};

// local: the local file now; lastsync: its state at the last synchronisation; exchange: the data file as
// the index describes it. With flags.indexloaded false only the local side and the last synchronisation
// count (a preview before the index is there).
SyncDecision DecideStatus(const vuskSync_FileInfo& local,
                          const vuskSync_FileInfo& lastsync,
                          const vuskSync_FileInfo& exchange,
                          const vuskSync_Flags& flags);

// The bytes a transfer of the file would move: the newer side's size, the local size when the exchange side
// has no date; never below 0.
double BytesToTransfer(const vuskSync_FileInfo& local, const vuskSync_FileInfo& exchange);

} // namespace vuskSyncModule
