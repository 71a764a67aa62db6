#pragma once

#include "base/Prompter.h"
#include "core/DataFileOwners.h"
#include "core/FileDoubts.h"
#include "core/FolderCase.h"
#include "core/PackedText.h"
#include "core/ParentAndName.h"
#include "core/RunList.h"
#include "core/ScopedTempFile.h"
#include "core/SyncIndexMark.h"
#include "core/SyncStatusStatistics.h"
#include "core/SyncVersionHistory.h"
#include "core/vuskSync_DataItem.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class SyncDocument;
class vuskSync_Action;

// What one run of SyncEngine::Sync carries from its preparation through the item loop to its completion.
struct SyncRunState
{
    SyncDocument* doc = nullptr;
    QString SyncFolder;
    QString TargetDir;
    QString SyncFiles;
    QString flagText;
    vuskSync_Flags flags;
    bool executing = true;
    bool direct = false;

    // The index document and the folder that a record's DataFile is relative to.
    QString indexUrl;
    QString dataFolder;
    // Five digits: the newest version of a versioned folder, else "00001".
    QString version = QStringLiteral("00001");
    ChangeList changes;

    qint32 okCount = 0;
    qint32 errorCount = 0;
    qint32 newUploads = 0;
    qint32 exchangeDeletes = 0;
    qint32 otherFiles = 0;
    double bytesUncompressed = 0;
    double bytesTransferred = 0;
    // The part of the figures above that changed the exchange folder (uploads, its deletions): only the
    // saved index keeps that work, so a run whose changes are not kept after a cancel did none of it.
    struct ExchangeWork
    {
        qint32 files = 0;
        qint32 newUploads = 0;
        qint32 exchangeDeletes = 0;
        double bytesUncompressed = 0;
        double bytesTransferred = 0;
        SyncStatusStatistics statistics;
    } exchangeWork;
    // The rows that list that work as done, withdrawn when no saved index keeps it. One per file until the save:
    // each holds the text of its folder together with the rows before it and its name with its item.
    RunList<ParentAndName> exchangeRows;
    QString exchangeRowFolder; // the folder part of the last row

    // Measured on a monotonic clock, so a run over midnight or a clock change still measures right.
    QElapsedTimer clock;
    qint64 loopStartMs = 0;
    qint64 loopEndMs = 0;
    // The run's time at work: since its start, without the time its questions stood open.
    qint64 waitedAtStart = 0;
    void startClock()
    {
        clock.start();
        waitedAtStart = Prompter::WaitedMs();
    }
    qint64 workedMs() const { return clock.elapsed() - (Prompter::WaitedMs() - waitedAtStart); }

    // A direct synchronisation: the folder item whose files meet folder 1's, and the configuration's items
    // outside it, named once each.
    vuskSync_ItemPtr directTop;
    QSet<QString> refusedDirectItems;
    // A lost connection that could not be restored ends the run at once.
    bool abandoned = false;
    // Why the run writes nothing (more) to the exchange folder: it could not take the lock for its writes,
    // the index was no longer the one it decided on, or its lease of the lock ended (SyncEngine::MayWrite).
    QString writesLeftOut;
    // The failure of an upload that found the exchange folder's disk full, and the size of the smallest file
    // that did not fit: only smaller files are tried after it.
    QString fullDisk;
    qint64 fullDiskAt = 0;
    // The index was missing and a complete companion (".upload", ".backup1") was taken in its place;
    // ".backup1" is an older index, whose next save starts a new line (SyncIndexMark).
    bool indexRecovered = false;
    bool indexTakenBack = false;
    // The companion it was taken from (index name and suffix): it stays until this run's save is in place.
    QString recoveredFrom;
    // The index as the run loaded it (SyncDatabase::LoadedStamp, "" when it was missing): the save replaces
    // only that one, never one that another run saved meanwhile.
    QString loadedStamp;
    // What the loaded index tells of its history, and what the run made of it: not the index this computer
    // last saw (went back), or one that holds none of its states (another exchange folder's).
    SyncIndexMark mark;
    // What the configuration saw when the run started (IndexSeen).
    QString seenAtStart;
    bool indexWentBack = false;
    // The index may follow what this computer saw or not: its trail does not reach back that far.
    bool indexUntold = false;
    bool indexForeign = false;
    // The new contents the loaded index names (mark.replaceDigits) are all in place, put there by this run or
    // seen so by an earlier one of this configuration; otherwise a download looks beside the data file first.
    bool replacementsInPlace = false;
    // The mark of the index this run saved.
    SyncIndexMark savedMark;
    bool markSaved = false;
    // The run changed the index and its save is not in place (failed, lost to another run's, left out): the
    // states and notes that wait for it stay as they were.
    bool saveLeftOut = false;
    // Files the run kept because such an index lacks them (a server script's index without its end line, one
    // of another exchange folder), and did not bring back: the configuration goes on judging the index as it
    // did until they are back.
    qint32 keptLeft = 0;
    // The files left waiting for the user under a doubt (the configuration's note, brought up to date file by
    // file): where the index went back or the folder is on another disk, only these keep the doubt.
    FileDoubts doubts;
    // Files of such notes that the run settled: their notes go only with the index that holds their new states.
    QStringList doubtsSettled;
    // Files the run fetched from an index that went back and that the configuration held no state of: deleted
    // here or elsewhere after that index was saved, as far as this computer can tell, and back now.
    qint32 deletedBack = 0;
    // Folder items that had a disk of their own at the last run and have none now, or that the run could
    // not look at: still remembered.
    QStringList hiddenMounts;
    // Empty folders whose files were deleted after they were in step: judged once, not per file.
    QSet<QString> emptiedOnPurpose;
    // Folders this run found there and holding files: a disk is mounted on them, asked once, not per file.
    QSet<QString> filledFolders;
    // Folders looked up as places to mount a disk that held synchronised files.
    QHash<QString, bool> mountPlaces;
    // The folder of each configured folder item, as the run's files ask for it.
    QHash<const vuskSync_Item*, QString> topFolders;
    // Each folder where a deletion of a file gone here came up (SyncEngineVanishedFiles.cpp): whether most of
    // its files vanished at once, judged on the files it had in step when the run began, and how many
    // deletions the run held back there.
    struct Vanished
    {
        bool judged = false;
        bool atOnce = false;
        qint32 inStep = 0;
        qint32 gone = 0;
        qint32 heldAgain = 0; // noted as held by an earlier run
        qint32 heldNew = 0;   // held first by this run
        // The held files' local paths, each with whether this run held it first.
        QList<std::pair<QString, bool>> heldFiles;
    };
    QHash<QString, Vanished> vanished;
    // Files that had no state when the run came to them: recorded by this run, they are not among the files in
    // step a folder's vanished files are judged against.
    QSet<const vuskSync_Item*> newInRun;
    // The folders the user named to let their held deletions go that did let one go.
    QSet<QString> confirmedUsed;
    // The folder items whose file system the run looked at (the configured folders, those below with a disk
    // of their own now or at the last run): its name, folder, file system now, and whether that differs from
    // the one their states were made on. The deepest one above a file judges it.
    struct FolderDisk
    {
        QString name;
        QString folder; // with "/" at its end
        QString disk;
        bool changed = false;
    };
    QList<FolderDisk> folderDisks;
    // The configuration's note of its folders' file systems is another installation's (a copied configuration).
    bool disksNotedElsewhere = false;
    // When the configuration last noted its states (invalid when it has no file).
    QDateTime statesNoted;
    // States made on another installation or folder were forgotten: the run started afresh.
    bool statesForgotten = false;
    // The configuration does not say where its states were made (older versions, or copied from one); how
    // many states of missing files it took for unknown.
    bool statesUnnoted = false;
    qint32 unnotedForgotten = 0;
    // The folder was wiped since this configuration's last run: its files start afresh.
    bool startedAfresh = false;
    // Files whose question was left without an action: the run did not bring them in step.
    qint32 undecided = 0;
    QStringList undecidedFiles;
    // Files the run could not carry, each with the reason: named in the list and the result, and errors.
    QStringList notCarried;
    // Whether the configuration's ScriptPost may run at the end: asked with its ScriptPre, before the work.
    bool postCommandAllowed = false;

    // What a transfer means for an item's own state (its ID and version, or its removal) is kept back
    // until the index that describes the transfer is saved: an item never says "synchronised" for a
    // record the exchange folder does not hold, so a run that failed to save simply transfers again.
    struct PendingState
    {
        vuskSync_ItemPtr item;
        PackedText id;      // the record's ID (a removal: the ID of the record that left the index)
        PackedText version; // "" for a removal
        bool remove = false;
    };
    RunList<PendingState> pendingStates;

    // Data files of records the run dropped from the index: deleted from the exchange folder only once the
    // index without those records is saved, so the saved index never names a data file that is gone.
    struct PendingDelete
    {
        QString dataFile; // data folder and data file
        QString id;
        QString recordName;
        bool counted = true; // a "killsync" changes neither count
    };
    QList<PendingDelete> pendingDeletes;
    // Data files the run uploaded under names no record had before (new files, new versions). Only the
    // index this run saves names them: when that save is left out they are taken back. One per uploaded
    // file until the save: the name is read from the record's line as the upload left it (its bytes are the
    // record's), and joined to the data folder only to take it back.
    struct NewNameUpload
    {
        vuskSync_DataItem record;
        ParentAndName recordName;
        QString dataFile() const; // inside the data folder
    };
    RunList<NewNameUpload> newNameUploads;
    QString newNameFolder; // the folder part of the last record name
    // The new content of a data file whose name the record keeps goes to a side file of its own
    // (SideFiles::NameWith with replaceDigits): the old record's data file stays whole until the index
    // that names the new content is in place, then the side file takes its place. A save left out or
    // failed removes only the side files.
    struct PendingReplace
    {
        QString side;   // data folder and side file
        QString target; // data folder and data file
        QString id;
        QString recordName;
        // The local file sent and its state then, so that a content lost before it took its place can be sent
        // again while the file still holds it.
        QString localfile;
        FileSystem::Status sentState;
        QString fullname;
    };
    QList<PendingReplace> replacingUploads;
    QString replaceDigits;

    // The data-file names the index gives out, each with the record that has it: made at the first upload under a
    // new name, so no second record takes a name; a name given out during the run stays taken to its end, with
    // the ID it was given out to.
    DataFileOwners dataFileOwners;
    bool dataFileOwnersMade = false;

    // Local names looked up ignoring case. An item takes a name whose case changed only together with an
    // index that holds the new name, as its state does; the folders whose records took a new name.
    FolderCase folderCase;
    struct PendingRename
    {
        vuskSync_ItemPtr item;
        QString fullname;
    };
    QList<PendingRename> pendingRenames;
    QSet<QString> renamedFolders;

    // The path of the folder item whose files the run goes through, made once for all of them.
    vuskSync_ItemPtr namedFolder;
    QString namedFolderPath;
    quint64 namedFolderNames = 0; // vuskSync_Item::NamesChanged() when it was made
    // Its folder items below the top-level item, top down, for the name-case check; empty when a name of
    // them holds a separator (the check then takes its long way).
    vuskSync_ItemPtr chainFolder;
    QList<vuskSync_Item*> folderChain;
    bool folderNamesPlain = false;
    quint64 chainFolderNames = 0;
};

// One item of a run, from its record to its count: what the steps of SyncEngine::RunItem find out and hand
// on to the next. The record stays selected in the engine's index while the item runs.
struct SyncItemRun
{
    SyncItemRun(vuskSync_Item& runItem, vuskSync_Action& itemDecision)
        : item(runItem)
        , decision(itemDecision)
    {}

    vuskSync_Item& item;
    vuskSync_Action& decision;
    bool isFile = false;
    bool isUrl = false;
    bool isDelete = false;
    QString fullname;
    QString tagBefore; // the item's ID as the run found it
    QString id;
    // The record as the item found it (a copy: the index's record may change while the item runs).
    vuskSync_DataItem record;
    QString recordName;
    QString dataFile;
    QString dataPath; // "" for no data file
    QString recordVersion;
    QString recordDate;
    QString localfile;
    QString shown;
    QString localVersion;
    // What the local file is, when a step before the decision looked at it (and nothing changed it since).
    enum class LocalKind : quint8 { Unknown, Folder, Other };
    LocalKind localKind = LocalKind::Unknown;
    FileSystem::Status localStatus; // what that step read, when localKind is known
    // The local file as the look for a link found it, where it is there and no link (the same as a stat then).
    FileSystem::Status seenEntry;
    // That look found nothing under the name (and nothing the run did since put anything there).
    bool seenMissing = false;
    qint16 action = 0;
    // The data file whose endings give the form of what the upload sends to a side file of its own.
    QString sentFor;
    bool downloaded = false;
    bool failed = false;    // the action was tried and did not happen
    ScopedTempFile urlCopy; // the fetched copy of a web page
};
