#pragma once

#include <QString>

class vuskSync_Action;
class vuskSync_FileInfo;
class vuskSync_Flags;

// vuskSyncModule: the per-file question of a run, shown through the installed SyncDialogs.
namespace vuskSyncModule {

// Asks what to do with a file whose situation (decision.status) is one to be asked; the local side is
// decision.itemlocal. Returns 0 when nothing was asked or the user confirmed (the situation's answer in
// flags holds the choice), 1 "check again", 2 "show the difference", 3 "cancel the run".
// A target chosen for the download goes into decision.targetfilename. With "alle weiteren Aktionen IMMER
// genauso" the answer code in configflags is rewritten so later runs act without asking.
qint16 AskAction(const QString& caption,
                 vuskSync_Action& decision,
                 vuskSync_Flags& flags,
                 const vuskSync_FileInfo& lastsync,
                 const vuskSync_FileInfo& exchange,
                 QString& configflags,
                 const QString& diffPgm);

// The question's "weitere Infos": the known states of the file, each block ending with an empty line.
QString
AskInfoText(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync, const vuskSync_FileInfo& exchange);

// configflags with the situation's letter of its answer code ("?=" and one letter per situation 1 to 11)
// set to answer without asking: "A" answer 1, "B" answer 2, "C" no action. A missing or short code is
// completed from the default code of the access mode; words around the code stay.
QString SetAnswerLetter(const QString& configflags, qint16 status, qint16 answer, bool readonly, bool writeonly);

} // namespace vuskSyncModule
