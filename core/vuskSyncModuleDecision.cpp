#include "core/vuskSyncModuleDecision.h"

#include "base/StdModulDates.h"
#include "base/StdTime.h"
#include "core/vuskSyncModuleCompare.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_FileInfo.h"
#include "core/vuskSync_Flags.h"

namespace vuskSyncModule {

namespace {

// Whether the state recorded here carries a date later than the run: a clock that ran ahead gave it (a file
// dated ahead and then saved with the right time goes back, and is an edit). Only this computer's own date
// and clock are compared.
bool recordedAhead(const vuskSync_FileInfo& I, const vuskSync_Flags& flags)
{
    const QString recorded = StdTime::LocalTextToUtc(I.Datum);
    const QString now = flags.runStamp.isEmpty() ? StdTime::UtcNow() : flags.runStamp;
    return recorded.size() >= 14 && recorded.left(14) > now.left(14);
}

SyncDecision withoutIndex(const vuskSync_FileInfo& L, const vuskSync_FileInfo& I, const vuskSync_Flags& flags)
{
    using namespace FileSyncStatus;
    SyncDecision d;
    if (I.Exclude)
        d.status = NotSynchronised;
    else if (!L.Exists)
        d.status = ExchangeNew;
    else if (!I.Exists)
        d.status = NewWithoutIndex;
    else {
        switch (CompareFileInfo(L, I, flags.checkmethod, flags.localDates)) {
        case 0:
            d.status = InStep;
            break;
        case -1:
            // A date that went back is a file put back older, unless a wrong clock had dated it ahead.
            d.status = recordedAhead(I, flags) ? ChangedLocally : LocalOlder;
            break;
        case 1:
            d.status = ChangedLocally;
            break;
        case 2:
            d.status = Different;
            break;
        default:
            break;
        }
    }
    return d;
}

} // namespace

SyncDecision DecideStatus(const vuskSync_FileInfo& L,
                          const vuskSync_FileInfo& lastsync,
                          const vuskSync_FileInfo& X,
                          const vuskSync_Flags& flags)
{
    using namespace FileSyncStatus;
    const qint32 method = flags.checkmethod;
    if (!flags.indexloaded)
        return withoutIndex(L, lastsync, flags);

    // States recorded against another exchange folder's index decide nothing: the folder is new.
    vuskSync_FileInfo unknown;
    if (flags.indexforeign) {
        unknown.filename = lastsync.filename;
        unknown.Exclude = lastsync.Exclude;
        unknown.OnlyInSync = lastsync.OnlyInSync;
        unknown.NoSync = lastsync.NoSync;
        unknown.id = lastsync.id;
    }
    const vuskSync_FileInfo& I = flags.indexforeign ? unknown : lastsync;

    // The local file's dates are read as its file system keeps them; the recorded ones are exact.
    const FileSystem::DateKeeping& dates = flags.localDates;
    const qint16 a = CompareFileInfo(L, I, method, dates); // local against last synchronisation
    const qint16 b = CompareFileInfo(X, I, method & 3);    // exchange against last synchronisation
    qint16 d = CompareFileInfo(X, L, method & 1, dates);   // exchange against local, by date only
    if (a == 0 && b == 0)
        d = 0;

    const auto row = [](qint16 status, qint16 proposal, qint16 fixedAction = 0) {
        return SyncDecision{status, proposal, fixedAction};
    };
    const auto kept = [](qint16 status) { return SyncDecision{status, 1, 0, true}; };
    const auto conflict = [] { return SyncDecision{ChangedBoth, 0, 0, false, true}; };

    // The first fitting row wins; the order is the rule.
    if (I.Exclude)
        return row(NotSynchronised, 0);
    if (I.OnlyInSync)
        return row(OnlyInSync, 0);
    if (I.NoSync)
        return row(NotSynchronised, 0);
    if (!L.Exists && !X.Exists)
        return row(MissingBoth, 0, FileSyncAction::RemoveFromList);
    // The folder shows another file system than the one its states were made on (a disk came, went or was
    // swapped): they say nothing of the files here. What it lacks is fetched, never taken for deleted, and a
    // file that differs from its record and from the exchange copy is kept on both sides, named.
    if (flags.statesunknown && X.Exists) {
        if (!L.Exists)
            return row(ExchangeNew, 1);
        if (a != 0 && CompareFileInfo(X, L, method & 3, dates) != 0)
            return conflict();
    }
    // Nobody deleted it: the exchange folder lost the data, or the index is not the one the state was
    // recorded against. The file counts as never uploaded, and is asked about only where the answer code
    // would not upload such a file.
    // An index not known whole lacks records deleted elsewhere and records left out alike.
    if (flags.indexunconfirmed && L.Exists && !X.Exists && !X.Lost && lastsync.Exists && a == 0)
        return SyncDecision{LocalNew, 0, 0, false, false, true};
    if (L.Exists && (X.Lost || (!X.Exists && lastsync.Exists && flags.indexrecovered))) {
        const bool uploads = flags.msgboxagain(LocalNew) &&
                             DefaultAction(LocalNew, flags.msgboxvalue(LocalNew)) == FileSyncAction::Upload;
        return uploads ? row(LocalNew, 1) : kept(LocalNew);
    }
    if (!I.Exists && !X.Exists)
        return row(LocalNew, 1);
    // Gone on one side: a change on the other side since the last run wins over the deletion (an exchange
    // copy older than the last run is none: the folder went back).
    if (!X.Exists)
        return a != 0 ? kept(GoneFromExchange) : row(GoneFromExchange, 2);
    if (!I.Exists && !L.Exists)
        return row(ExchangeNew, 1);
    // Where the order of versions is not known, a record that differs from the state seen here may be a later
    // version (an edit of an older copy, a file reverted by hand) as well as an earlier one.
    if (!L.Exists)
        return b == 1 || b == 2 || (flags.orderunknown && b != 0) ? kept(GoneLocally) : row(GoneLocally, 2);
    // From here on both the local file and the exchange copy exist.
    // Such a record beside a local file that differs from it: both are kept, whatever their dates say; where the
    // two are alike, only the record is taken over. Only a version made on the one this computer saw is known
    // to be the later one: a copy not changed here since takes it.
    if (flags.orderunknown && b != 0) {
        if (d == 0 && (!(method & 2) || L.size == X.size))
            return row(ChangedBothSame, 0, FileSyncAction::UpdateRecord);
        if (a == 0 && X.MadeOn(I))
            return row(ChangedInExchange, 0);
        SyncDecision unordered = conflict();
        unordered.unordered = true;
        unordered.unchangedHere = a == 0;
        return unordered;
    }
    // A version a restore put back is the user's new state, older or not: it goes up, and a change in the
    // exchange folder since is asked about with the upload proposed.
    if (I.Restored && a != 0)
        return b == 0 ? row(ChangedLocally, 0) : row(ChangedBoth, 1);
    if (a == 1 && b < 1)
        return row(ChangedLocally, 0);
    if (a == 0 && b == 1)
        return row(ChangedInExchange, 0);
    // One side changed since the last run and the other did not: the change travels. A local date that went
    // back is a file put back older (a folder restored from a copy with its dates): asked below, the fetch
    // proposed. Only a date recorded ahead of the run was a wrong clock's (a file dated ahead, then saved
    // today): that edit travels. An exchange folder that went back is no change; it was taken care of above.
    if (a == -1 && b == 0 && recordedAhead(I, flags))
        return row(ChangedLocally, 0);
    if (a == 0 && b == -1)
        return row(ChangedInExchange, 0);
    if (a == 1 && b == 1 && d == 0) {
        // One date says little about two edits: sizes that differ are a conflict, and equal sizes are compared
        // byte by byte by the caller (sameContent).
        if (!(method & 2) || L.size == X.size)
            return row(ChangedBothSame, 0, FileSyncAction::UpdateRecord);
        return conflict();
    }
    if (I.Exists && a == 1 && b == 1)
        return row(ChangedBoth, d < 0 ? 1 : 2);
    if (I.Exists && a == -1)
        return row(LocalOlder, d < 0 ? 1 : 2);
    if (I.Exists && b == -1)
        return row(ExchangeOlder, 0);
    if (d >= 1)
        return row(LocalOlder, 2);
    if (d < 0)
        return row(ExchangeOlder, 0);
    if (a == 2)
        return row(Different, 1);
    if (b == 2)
        return row(Different, 2);
    if (a == 0 && b == 0)
        return row(InStep, 0);
    return row(NoDecision, 0);
}

double BytesToTransfer(const vuskSync_FileInfo& L, const vuskSync_FileInfo& X)
{
    double bytes;
    if (X.Datum.isEmpty())
        bytes = L.size;
    else if (L.Datum.isEmpty() || X.Datum == L.Datum) // equal dates compare as equal
        bytes = X.size;
    else if (StdModul::CompareDates(StdModul::NormalizeDate(X.Datum), StdModul::NormalizeDate(L.Datum), 2, true) < 0)
        bytes = L.size;
    else
        bytes = X.size;
    return bytes < 0 ? 0 : bytes;
}

} // namespace vuskSyncModule
