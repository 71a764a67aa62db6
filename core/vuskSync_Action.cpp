#include "core/vuskSync_Action.h"

#include "base/LocationKind.h"
#include "core/SyncLocalConnector.h"
#include "core/vuskSyncModuleAsk.h"
#include "core/vuskSyncModuleDecision.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Flags.h"

namespace {

void readLocalFile(vuskSync_FileInfo& local, SyncLocalConnector& connector, qint16 checkmethod)
{
    local.Exists = connector.SelectItem(local.filename);
    if (local.Exists) {
        local.Datum = connector.SelectedDatum();
        local.size = connector.SelectedLength();
        local.CRC = (checkmethod & 4) ? connector.SelectedCRC() : 0;
    } else {
        local.Datum.clear();
        local.size = 0;
        local.CRC = 0;
    }
}

} // namespace

double vuskSync_Action::SetActionStatus(const QString& caption,
                                        vuskSync_FileInfo& local,
                                        const vuskSync_FileInfo& lastsync,
                                        const vuskSync_FileInfo& exchange,
                                        vuskSync_Flags& flags,
                                        QString& configflags,
                                        SyncLocalConnector& connector,
                                        const QString& diffPgm,
                                        bool withBytes)
{
    status = 0;
    action = 0;
    keepChange = false;
    asked = false;
    held = false;
    unordered = false;
    unchangedHere = false;
    ActionText = vuskSyncModule::ActionText(0);
    targetfilename = local.filename;
    itemlocal = local;

    for (;;) {
        readLocalFile(local, connector, flags.checkmethod);
        itemlocal = local;

        vuskSyncModule::SyncDecision decision = vuskSyncModule::DecideStatus(local, lastsync, exchange, flags);
        sameBytes = false;
        // Contents are read where both changed alike by date and size,
        if (decision.status == FileSyncStatus::ChangedBothSame && flags.sameContent &&
            !flags.sameContent(local, exchange))
            decision = {FileSyncStatus::ChangedBoth, 0, 0, false, true};
        // and where states or order are not known, or the local date alone went back: two versions alike in
        // their bytes are in step (a disk copied back without its dates, a tool that set a date back). Compared
        // where it is cheap; alike, only the record is taken.
        else if (((decision.nothingProposed && (flags.statesunknown || flags.orderunknown)) ||
                  decision.status == FileSyncStatus::LocalOlder) &&
                 local.Exists && exchange.Exists && local.size == exchange.size && flags.sameContent &&
                 (flags.contentAtHand || (local.CRC != 0 && exchange.CRC != 0)) && flags.sameContent(local, exchange)) {
            decision = {FileSyncStatus::ChangedBothSame, 0, FileSyncAction::UpdateRecord};
            sameBytes = true;
        }
        // A connector's item with no state here (a receive stopped before it was recorded) has a length of
        // another kind than the exchange copy's size: its content tells whether it is the copy. Its state is
        // then the item's own, as read.
        else if (decision.nothingProposed && !lastsync.Exists && local.Exists && exchange.Exists &&
                 !IsPathLocation(local.filename) && flags.sameContent && flags.sameContent(local, exchange))
            decision = {FileSyncStatus::ChangedBothSame, 0, FileSyncAction::UpdateRecord};
        status = decision.status;
        action = decision.fixedAction;
        held = decision.held;
        unordered = decision.unordered;
        unchangedHere = decision.unchangedHere;
        if (!flags.indexloaded || held) {
            // Before the index is there only the situation is shown, and a file held stays as it is: nothing
            // is asked or done.
            action = 0;
            break;
        }

        // A change that meets a deletion is asked whatever the letter says, with the keeping answer
        // proposed; the situation's own rule comes back afterwards unless the user made this answer the
        // rule ("alle weiteren Aktionen genauso").
        keepChange = decision.keep;
        const bool ruleAgain = flags.msgboxagain(status);
        const qint16 ruleValue = flags.msgboxvalue(status);
        if (keepChange)
            flags.setmsgboxagain(status, false);

        // The situation's own proposal becomes its answer unless the letter is upper case; a proposal the
        // access limits forbid becomes "no action".
        if (decision.proposal > 0 && !flags.msgboxagain(status)) {
            const qint16 proposed = vuskSyncModule::DefaultAction(status, decision.proposal);
            flags.setmsgboxvalue(status, vuskSyncModule::IsActionAllowed(flags, proposed) ? decision.proposal : 0);
        } else if (decision.nothingProposed && !flags.msgboxagain(status)) {
            flags.setmsgboxvalue(status, 0);
        }

        if (status >= 1 && status <= 11) {
            if (flags.execute) {
                asked = !flags.msgboxagain(status);
                const qint16 answer =
                    vuskSyncModule::AskAction(caption, *this, flags, lastsync, exchange, configflags, diffPgm);
                if (answer != 0 && keepChange) {
                    flags.setmsgboxagain(status, ruleAgain);
                    flags.setmsgboxvalue(status, ruleValue);
                }
                switch (answer) {
                case 1: // check the local file again
                    continue;
                case 2:
                    return -1;
                case 3:
                    return -2;
                default:
                    break;
                }
            }
            action = vuskSyncModule::DefaultAction(status, flags.msgboxvalue(status));
            ActionText = vuskSyncModule::ActionText(action);
            if (!flags.msgboxagain(status))
                ActionText = QStringLiteral("? ") + ActionText;
            if (keepChange && !flags.msgboxagain(status)) {
                flags.setmsgboxagain(status, ruleAgain);
                flags.setmsgboxvalue(status, ruleValue);
            }
        } else {
            ActionText = vuskSyncModule::ActionText(action);
        }
        break;
    }
    return withBytes ? vuskSyncModule::BytesToTransfer(local, exchange) : 0;
}

QString vuskSync_Action::StatusText() const
{
    if (unordered && unchangedHere && !vuskSyncModule::DirectSyncSwitch())
        return QStringLiteral("hier nicht verändert, im Sync-Folder eine andere Version (welche die neuere ist, "
                              "lässt sich nicht feststellen)");
    return vuskSyncModule::StatusText(status);
}

bool vuskSync_Action::IsVisiblePreview() const
{
    return status > 0 && status != FileSyncStatus::InStep && status != FileSyncStatus::ChangedBothSame &&
           status != FileSyncStatus::OnlyInSync;
}
