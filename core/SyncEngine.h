#pragma once

#include "base/StopSignals.h"
#include "core/FileTransfer.h"
#include "core/SyncConnection.h"
#include "core/SyncDatabase.h"
#include "core/SyncDocument.h"
#include "core/SyncEngineEvents.h"
#include "core/SyncLocalConnector.h"
#include "core/SyncMailClient.h"
#include "core/SyncRunState.h"
#include "core/SyncStatusStatistics.h"
#include "core/SyncWebClient.h"
#include "core/UnreachableFolders.h"
#include "core/UpdateManifest.h"
#include "platform/LinkTrust.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The one object through which the windows run a configuration: it holds the open configuration, the
// connection to the exchange folder, the folder's index and version list and the statistics of the current
// run. It never draws; it reports every step to its owner (SyncEngineEvents) and asks the user only through
// modal dialogs. Errors never leave it as exceptions: each operation reports through LastError and events.
class vuskSync_Action;
class vuskSync_FileInfo;
struct SyncItemRun;
class vuskSync_Flags;

class SyncEngine
{
public:
    using LocalConnectorFactory = std::function<std::unique_ptr<SyncLocalConnector>()>;

    // The engine owns the connection (which must not be null) and relays its events. The local connector
    // is made by makeLocalConnector when first needed.
    explicit SyncEngine(std::unique_ptr<SyncConnection> connection, LocalConnectorFactory makeLocalConnector = {});
    virtual ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // The one receiver of the events; null = events are lost. Not owned.
    void setOwner(SyncEngineEvents* owner) { m_owner = owner; }
    SyncEngineEvents* owner() const { return m_owner; }

    // The configuration the engine works on: opening one loads into it, a new one replaces it.
    SyncDocument Settings;
    // Drive or folder that replaces a leading "%" of the configuration's exchange folder.
    QString SourceSelected;
    // Files that the last preview found to need a transfer or a delete; the total of the file progress of
    // the next executed run.
    qint32 FilesToSync = 0;
    // Extra flag words of the owner window ("loadonce").
    QString flags;
    // The last error, "" when none.
    QString LastError;
    // Program that shows the difference of two files.
    QString DiffPgm;
    // Folders (absolute, cleaned) whose files a run holds back as vanished at once that the user wants deleted
    // everywhere all the same: the runs of this session delete them as the ordinary rules say.
    QStringList DeleteVanishedIn;
    // Connector through which local files are listed and read; null when the engine was made without a
    // way to make one.
    SyncLocalConnector* connectorLocal();

    // Runs the open configuration with its own flags, one blank, then flgs; SyncFiles non-empty restricts
    // the run to the items whose full file name occurs in it.
    void Pellvar(const QString& flgs, const QString& SyncFiles);
    // The same as a write-only run (" writeonly" appended to the flags).
    void Galdern(const QString& flgs, const QString& SyncFiles);
    // One whole run of syncdoc against the exchange folder SyncFolder.
    virtual void Sync(SyncDocument& syncdoc,
                      const QString& SyncFolder,
                      const QString& flgs,
                      const QString& TargetDir,
                      const QString& SyncFiles);

    // Announces an action / closes the one announced last ("" = success, else the error); while the run
    // sends a mail report, the pair adds one line to it.
    void StartAction(const QString& msg);
    void EndAction(const QString& errtxt);

    // The cancel flag polled by a run; setting it also stops a transfer under way. A stop signal
    // (StopSignals) cancels too: it cuts the transfer under way as "Abbrechen" does, while the run has steps
    // left; its end (the index saved, the lock given back) goes on.
    bool Cancel() const;
    void setCancel(bool value);

    // What the current (or last) run has done so far, as its summary counts it: files whose transfer or
    // delete happened, and the bytes of the transfers that ended.
    qint32 FilesActedOn() const { return m_filesActedOn; }
    // The files of the configuration the result line of the last executed run counts ("(acted/total"), -1
    // until a run has come to its result.
    qint32 FilesTotal() const { return m_filesTotal; }
    double BytesActedOn() const { return m_bytesActedOn; }

    // The exchange folder of the configuration: a leading "%" replaced by SourceSelected, a drive path or
    // a location with a scheme as it is, anything else relative to the configuration file's folder.
    QString folder() const;

    // ---- Reaching the exchange folder. An empty folder argument means folder().
    // The connection's proxy text.
    QString Proxy() const;
    void setProxy(const QString& value);
    // The connection forgets the login and key that earlier prompts gave it.
    void Reset();
    // Dials the configuration's dial-up entry when it names one, then tries to connect as often as its
    // "Reconnect" setting says, with a warning per failed attempt and a pause between attempts.
    bool Connect(const QString& SyncFolder);
    // True when the connection is up; otherwise reports the loss and connects again.
    bool isConnected(const QString& SyncFolder);
    // Closes the connection; hangs the dial-up up when the configuration asks for it ("|disconnect").
    void Disconnect();
    // Loads the index at cfg, or with loadversion the version list beside it. With "loadonce" in flags a
    // location that is loaded already is not read again.
    bool Load(const QString& cfg, bool loadversion, const QString& LogFile);
    // Connects, locks when lck, and loads the index (or the folder's document ext when given).
    bool ConnectAndLoad(const QString& SyncFolder, const QString& ext, bool lck);
    // Saves the index, unlocks when lck, disconnects. False when the index could not be saved (LastError
    // says why); the data files of dropped records then stay.
    bool SaveAndDisconnect(bool lck);
    // Connects, locks when lck, loads the version list, disconnects when discnt.
    bool ConnectLoadVersions(const QString& SyncFolder, bool lck, bool discnt);
    // Saves the version list, unlocks, disconnects. False when the list was not saved or the lock not removed
    // (each named as an error, and in LastError).
    bool SaveUnlockDisconnectVersions(const QString& SyncFolder);
    // Saves the version list; "" when saved, else "<list> nicht gespeichert: " and the answer.
    QString SaveVersionList(const QString& SyncFolder);
    // Removes the folder's lock this run took; "" when it is gone (or none was taken), else why not.
    QString UnlockFolder(const QString& SyncFolder);
    // The same, with a failure listed as an error; false then.
    bool ReleaseFolder(const QString& SyncFolder);
    // Reports LastError line by line as errors after disconnecting; LastError stays.
    void PrintError();
    // Empties the index, the version list, the configuration and the connection.
    void Clear();
    // The index record whose field key equals par ignoring case (it stays selected); "" when none.
    QString Find(const QString& key, const QString& par);
    // Connection test of the configuration wizard: the stored flag words and one blank when the user takes
    // them over, else "".
    QString Test(const QString& SyncFolder);

    // ---- Joining the index with the configuration's item tree.
    // Links every file record of the index to its item, adding items for records the tree lacks (shown
    // only, unless addall or below a scanned folder). A direct synchronisation lists the second folder
    // instead and builds the index from it.
    void MergeIndex(SyncDocument& syncdoc, bool addall);
    // Drops the items that a merge added only for showing.
    void RemoveIndex(SyncDocument& syncdoc);
    // One top-level folder item per existing drive letter.
    void ScanDrives(SyncDocument& syncdoc);

    // ---- Checking and clearing the exchange folder.
    // Compares the files of the exchange folder with the data files its indexes name, reports the missing
    // ones and the files no index names, and returns the latter (lower case, in listing order).
    QStringList CrossCheck();
    // Deletes the item's local file (deletelocal) and its data file and index record (deletesync); folder
    // items are left alone. Always false: the caller keeps the item's row.
    bool DeleteItem(vuskSync_Item& itm, bool deletelocal, bool deletesync);
    // Drops the item's record from the loaded index ("nur im Sync-Verzeichnis löschen"). Its data file is
    // deleted by SaveAndDisconnect once the index without the record has been saved. The file stays on
    // every computer: this item no longer counts as synchronised, and the index asks the others to upload
    // their copies again.
    void DeleteItemInSyncFolder(vuskSync_Item& itm);
    // The same for several items at once (null entries are skipped), as one step on the index.
    void DeleteItemInSyncFolder(const QList<vuskSync_Item*>& items);
    // Deletes every index, change list, the version list and every data file they name, under the lock.
    // False, with LastError, when it could not connect, lock or read the indexes: nothing was deleted.
    // True once the records are gone; LastError then names each file that stayed, "" when none did.
    bool DeleteAllItemsInSyncFolder();

    // ---- Document folder ("brannock"): one command on the shared documents of the exchange folder.
    // action "" lists the records; "upload", "uploadtxt", "download", "downloadunzip", "downloaddiff",
    // "downloadtxt", "open", "delete", "keywords" and "eval" work on the records named by id or file, which
    // return the new ID, the fetched text or the name of the opened file.
    void Brannock(const QString& action, QString& file, QString& id);
    // Hands a fetched document or a web address to the desktop; the default starts xdg-open.
    using DocumentOpener = std::function<bool(const QString& file)>;
    void setDocumentOpener(DocumentOpener opener) { m_openDocument = std::move(opener); }

    // ---- Version history. ListVersions, BrowseVersion, Restore and DeleteVersions work on the history
    // location (BackupPath of an update configuration, else the exchange folder); the others on the
    // exchange folder. A version is addressed by its tag (the DataFile of its record; the live index's
    // name for the newest).
    // One ListVersion per version, oldest first, with "abgelaufen" on the versions DeleteVersions("*")
    // deletes.
    void ListVersions();
    // Loads the version's index and raises one ListRestore per folder of its files.
    void BrowseVersion(const QString& idx);
    // One ListFolder per file of that folder of the version loaded last.
    void BrowseFiles(const QString& verz, qint16 ind);
    // Per file (names joined by LF) a ListAction and one ListVersion per version that holds it.
    void BrowseFileVersions(const QString& files);
    // A run of the restore configuration against the version's index ("preview" builds that
    // configuration from the items of Settings); restorepath non-empty puts every file below it.
    void Restore(const QString& idx, const QString& flgs, const QString& restorepath);
    // Lines of DataFile "|" target path "|" date: each data file fetched to its target (unpacked and
    // decrypted as its name says); a local file it replaces goes by the configuration's delete mode.
    void RestoreFiles(const QString& lst);
    // The version's data files as stored and its index "index.dat" into the local folder pfd.
    void Export(const QString& idx, const QString& pfd);
    // The live index into a local file and, when the user wants, its data files beside it.
    void SaveDatafile(const QString& file);
    bool VersionSetTitle(const QString& idx, const QString& txt);
    // idlist: tags joined by ",".
    bool VersionSetExpiration(const QString& idlist, bool expiresnever);
    // Deletes versions: "*" those the retention rules select (never the newest), or lines of a tag, ","
    // and the tag of the version after it (empty for the newest, which rolls the folder back).
    void DeleteVersions(const QString& versionlist);

    // ---- Program update: a backup of the installed files into BackupPath as a new version (not for a
    // preview), then the update run with flgs; the items the scans added are removed afterwards. Only files
    // of the source's signed manifest are installed (SyncEngineUpdate.cpp).
    void Update(const QString& flgs);
    // "" when a program update may come from the location (https, or a local folder), else the refusal.
    static QString UpdateLocationProblem(const QString& location);

    // The events, raised to the owner in this order of declaration.
    void StatusText(const QString& txt);
    void ProgressBytes(qint64 bytes, qint64 bytestotal);
    void ProgressFiles(qint32 files, qint32 files_total);
    void NoCancel();
    void LogResult(const QString& msg, qint16 typ);
    void ListSyncStatus(const QString& ico,
                        const QString& txt,
                        qint32 uploads,
                        const QString& status,
                        const QString& tag,
                        qint16 indent);
    void ListAction(const QString& ico, const QString& txt);
    void ListError(const QString& msg);
    void ListWarning(const QString& msg);
    void ListOk(const QString& msg);
    void ListStartAction(const QString& msg);
    void ListEndAction(const QString& errtxt);
    void ListActionsUndone(const QStringList& actions, const QString& why);
    void ListVersion(
        const QString& txt, const QString& dat, const QString& status, const QString& comment, const QString& tag);
    void ListRestore(const QString& verz);
    void ListFolder(const QString& ico, const QString& itm, const QString& tag, qint16 indent);
    void ListInfo(const QString& ico, const QString& txt);

    // ---- Deciding one file, and finding new local files.
    // Builds the three states of the item's file, decides its action (asking where the flags say so,
    // showing the difference as often as the user wants) and counts it in the run's statistics. A cancel in
    // the question sets Cancel.
    void SetStatus(const QString& caption,
                   vuskSync_Action& decision,
                   vuskSync_Item& item,
                   const QString& datafile,
                   const vuskSync_DataItem& record,
                   const QString& localfile,
                   vuskSync_Flags& flgs);
    // How the file system of a local file keeps dates (of the last folder asked about, kept).
    FileSystem::DateKeeping localDatesOf(const QString& localfile);
    QString m_datesFolder;
    FileSystem::DateKeeping m_folderDates;
    // True when the exchange folder is a folder of the file system; asked for every file, judged once per
    // exchange folder.
    bool exchangeIsPath();
    std::optional<QString> m_exchangeJudged;
    bool m_exchangeIsPath = false;
    // Whether the local file holds the bytes of the exchange copy the record describes: by the CRCs where
    // both sides have one, else by a fetch of the data file into a temporary file. A copy that cannot be
    // fetched counts as different.
    bool SameContent(const vuskSync_FileInfo& local,
                     const vuskSync_FileInfo& exchange,
                     const QString& datafile,
                     const vuskSync_DataItem& record);
    // The status a file list shows for the item: the decision SetStatus makes without a question (flgs must
    // not execute), counted nowhere, read from the item's own index record. The local file is looked at
    // through localConnector when one is given (a list holding a folder open while it states its files), else
    // through the engine's own.
    void ShowStatus(vuskSync_Action& decision,
                    const vuskSync_Item& item,
                    const QString& datafile,
                    const QString& localfile,
                    vuskSync_Flags& flgs,
                    SyncLocalConnector* localConnector = nullptr);
    // The folder item of a direct synchronisation whose files meet those of folder 1: "$Sync", else the
    // configuration's one scanned folder; null (refusal says why) when there is none or several.
    static vuskSync_ItemPtr DirectSyncFolderItem(const SyncDocument& doc, QString* refusal);
    // Its full name and "\\", the beginning of the names of folder 1's files; "" without one.
    static QString DirectSyncPrefix(const SyncDocument& doc);
    // Adds what the items of syncdoc contain below them: the included files and sub-folders of folder items,
    // the members of project files, the links of web pages.
    void ScanNewLocalFiles(SyncDocument& syncdoc);
    // Adds the included sub-folders and files of the folder path (with a separator at its end) as children
    // of itm; pntpath is the same folder as the configuration writes it, for the log.
    void ScanNewLocalPath(vuskSync_Item& itm,
                          const QString& path,
                          const QString& pntpath,
                          SyncDocument& syncdoc,
                          bool allfiles,
                          bool exclude,
                          bool recursive);

    // ---- Clients of the transport a run needs beside its connection; the owner installs them.
    using MailClientFactory = std::function<std::unique_ptr<SyncMailClient>()>;
    using WebClientFactory = std::function<std::unique_ptr<SyncWebClient>()>;
    // The mail report's client; without one a report cannot be sent and each recipient gives an error.
    void setMailClientFactory(MailClientFactory factory) { m_makeMailClient = std::move(factory); }
    // Web pages and "Url" items; without one they cannot be fetched.
    void setWebClientFactory(WebClientFactory factory) { m_makeWebClient = std::move(factory); }

    // While kept, a run's mail report waits for the caller, which judges the run further (the window checks
    // the ticked files and saves the configuration) and sends it once with SendKeptMailReport. Turning it
    // on drops a report nobody sent.
    void setKeepMailReport(bool keep);
    // Sends the report the last run kept, if any: resultText, when not empty, stands for the run's own
    // result in the subject; lines close the body.
    void SendKeptMailReport(const QString& resultText, const QStringList& lines);
    // Mail reports that did not reach a recipient so far; a caller compares it before and after a run.
    qint32 MailFailures() const { return m_mailFailures; }

protected:
    // The per-run state a run starts from: statistics and files acted on at 0, mail on when the
    // configuration has a mail setting, mail text empty.
    void ResetRunState();

    SyncConnection& connection() { return *m_connection; }

    // The dial-up layer: dials an entry (true when connected) and hangs up the connection it made. Tests
    // override them.
    virtual bool DialUp(const QString& entry);
    virtual void HangUp(const QString& entry);
    // One 100 ms step of the pause between connection attempts, during which the window's messages are
    // handled (the place where "Abbrechen" arrives).
    virtual void PauseStep();
    // Takes a step that reaches the exchange folder's server (step returns whether it did what it should) as
    // often as "Reconnect" says while nobody answers there (with everyTry, also after any failure but a
    // refused login), each failed try logged and warned of where a later one got through. A failure is said
    // in the connection's LastError in the same words on every kind: what failed, the tries, and where the
    // configuration names the server or login, with the way out.
    bool Reaching(const std::function<bool()>& step, bool everyTry);

    // The exchange folder's index and its version list.
    SyncDatabase m_index;
    SyncDatabase m_versions;
    // Files of the current run whose action was a transfer or a delete, whether or not it succeeded.
    qint32 m_filesActedOn = 0;
    qint32 m_filesTotal = -1;
    // Bytes (uncompressed) of the current run's transfers that ended.
    double m_bytesActedOn = 0;
    // Count, bytes and last decided action per file situation of the current run.
    SyncStatusStatistics m_statistics;
    bool m_mailOn = false;
    QString m_mailText;
    // A run's mail report as it would have been sent: configuration name, mail setting, result, body.
    struct MailReport
    {
        QString name;
        QString setting;
        QString resultText;
        QString body;
    };
    bool m_keepMailReport = false;
    std::optional<MailReport> m_keptMailReport;
    QString m_currentAction;
    // The temporary configuration a restore builds and runs.
    std::unique_ptr<SyncDocument> m_restoreSettings;
    // Errors raised so far (ListError, and ListEndAction with an error); a caller compares it before and
    // after a run.
    qint32 m_errorsRaised = 0;
    qint32 m_mailFailures = 0;
    // Warnings that belong in the run's result as well as in its list (a lock taken over).
    QStringList m_runWarnings;

private:
    // Look-ups of a merge: the configuration's file items by ID and by full name (lower case; the first
    // item in tree order wins).
    struct MergeLookups
    {
        static PackedText idOf(const vuskSync_ItemPtr& item);
        static QString nameOf(const vuskSync_ItemPtr& item);
        // The items a merge takes part in: "File" and "FileExclude".
        static bool merged(const vuskSync_Item& item);
        HashedLookup<vuskSync_ItemPtr, PackedText> byId{idOf}; // ID (any case)
        // Full name (any case), "\" between folders; made on first use.
        HashedLookup<vuskSync_ItemPtr>& names(const SyncDocument& syncdoc);
        // A direct synchronisation's beginning of the names of folder 1's files.
        QString directPrefix;

    private:
        HashedLookup<vuskSync_ItemPtr> m_byName{nameOf};
        bool m_namesMade = false;
    };
    void MergeFolder(MergeLookups& lookups,
                     SyncDocument& syncdoc,
                     bool addall,
                     SyncLocalConnector& connector,
                     const QString& folder,
                     const QString& prefix,
                     const QString& skipped);
    void
    MergeIndexEntry(MergeLookups& lookups, SyncDocument& syncdoc, bool addall, const QString& name, const QString& id);
    // Takes the folder's lock (also in a run started with -nolock), asking the user while someone else holds
    // it. A lock of a run of this computer that has ended is taken over, and a run nobody can be asked takes
    // over a lock older than StaleLockHours, both with a warning. true = give up. forWrites: taken by a run
    // that already works, for its writes: nobody is asked, and a held lock gives up without a word
    // (LastError says since when).
    bool LockSyncFolder(const QString& folder, bool forWrites = false);
    // ONE WRITER AT A TIME (SyncEngineWrites.cpp): true while the run may write to the exchange folder, which
    // is while it holds the lock; a run that looked without it takes it now. false once it may not, with the
    // reason in run.writesLeftOut, named once.
    bool MayWrite(SyncRunState& run);
    bool LeaveWritesOut(SyncRunState& run, const QString& reason);
    // The same for the commands that write without a run (SyncEngineCommandWrites.cpp). CommandLocked, after
    // LockSyncFolder let the command go on: false (named, disconnected) when it holds no lock after all.
    // CommandMayWrite before a write: false (named) once the lock is not, or no longer, its own; afresh reads
    // the lock now rather than when the lease may have ended.
    bool CommandLocked(const QString& folder);
    bool CommandMayWrite(const QString& folder, bool afresh);
    // Removes the lock only while it holds the text held (SyncEngineConnect.cpp); false when it changed.
    bool RemoveJudgedLock(const QString& lockName, const QString& held, const QDateTime& judgedDate = QDateTime());
    // How long the lock has stood unchanged by the exchange folder's clock or this process's watch; -1 unknown.
    qint64 LockUnchangedSecs(const QString& lockName, const QString& held, QDateTime* written = nullptr);
    static constexpr int StaleLockHours = 12;
    // The index location of a folder argument ("" = folder()).
    QString indexLocation(const QString& SyncFolder) const;

    // The IDs (lower case) of the records whose data the exchange folder lost though nobody deleted the
    // file, as the loaded index names them and the run changes them (SyncIndexMark).
    QSet<QString> m_uploadAgain;
    // Drops the item's record from the loaded index; its data file goes after the next save. false when the
    // index has no record of it.
    bool DropRecord(vuskSync_Item& itm);
    // What the run makes of the loaded index's history; what the configuration remembers of it afterwards.
    void JudgeRunIndex(SyncRunState& run);
    void RememberRunIndex(SyncRunState& run, bool everyFile);
    // Names the files the run fetched back from an index that went back.
    void NameDeletedFilesBack(const SyncRunState& run);
    // Data files whose records DeleteItemInSyncFolder dropped: deleted after the next successful save of
    // the index, so the saved index never names a data file that is gone.
    QList<SyncRunState::PendingDelete> m_heldDataFiles;
    // Deletes data files whose records left the index, once that index is saved. A file that a record of
    // the saved index still names, or whose ID a record with a data file still carries (the index was
    // loaded again in between), stays. With counts, each delete is an action of the run and a counted one
    // adds to ok or error.
    void DeleteDataFilesAfterSave(const QList<SyncRunState::PendingDelete>& files,
                                  const QString& dataFolder,
                                  qint32* okCount,
                                  qint32* errorCount);

    // Steps of the document-folder commands.
    bool brannockLock(const QString& indexUrl);
    void brannockSave(const QString& indexUrl);
    bool brannockCountView(const QString& indexUrl, const QString& id);
    bool brannockFetch(const QString& file, bool allowzip, qint16 title);
    void brannockDelete(const QString& indexUrl, const QString& ids);
    // The commands; false when one stopped where it stood (see Brannock).
    void brannockList();
    bool brannockUpload(const QString& indexUrl, const QString& file, QString& id);
    bool brannockUploadText(const QString& indexUrl, const QString& text, QString& id);
    bool brannockDownload(const QString& indexUrl, const QString& action, const QString& file, const QString& id);
    bool brannockDownloadText(const QString& indexUrl, QString& text, const QString& id);
    bool brannockOpen(const QString& indexUrl, QString& file, const QString& id);
    bool brannockSetField(const QString& indexUrl, const QString& field, const QString& lines);
    DocumentOpener m_openDocument;

    // While Update runs: the signed manifest of its source and the local places of the listed files.
    struct UpdateCheck
    {
        QString source;
        bool loaded = false;
        UpdateManifest manifest;
        QHash<QString, UpdateManifest::Entry> targets;
        // The note of the release the installation holds (UpdateRelease), beside the configuration.
        QString releaseNote;
        // This update left a new program waiting ("sync~").
        bool programWaiting = false;
    };
    std::unique_ptr<UpdateCheck> m_update;
    // Reads and checks the source's manifest once; false with LastError.
    bool LoadUpdateManifest(const QString& SyncFolder);
    // The release the installation holds: the program's own, the noted one, a waiting program's.
    qint64 InstalledRelease() const;
    // True when the manifest's release is newer than the installed one; else reported.
    bool UpdateIsNewer();
    // Gives each variable the manifest's names need and nobody defined the program's folder; false
    // (reported) when that cannot be done.
    bool DefineUpdateFolders();
    // After the update run: notes the release when the update is complete; drops a waiting program of an
    // update that is not.
    void NoteUpdatedRelease(bool complete);
    // The local place of an update's file named as the index names it; "" when it is passed over (an
    // undefined variable) or refused (error says why).
    QString UpdateTarget(const QString& name, SyncDocument& doc, bool ask, QString& error);
    // Fetches an update's file into a private file, checks it against the manifest and puts it at
    // localfile "~"; "" or why not.
    QString FetchUpdateFile(const QString& localfile,
                            const QString& source,
                            const QString& unzipfile,
                            bool allowzip,
                            qint64& bytesuncompr,
                            qint64& bytescompr,
                            std::optional<int> rights = std::nullopt);

    void connection_Closed();
    void connection_ProgressBytes(qint64& bytes, qint64& bytestotal);
    void connection_StatusText(QString& txt);

    std::unique_ptr<SyncConnection> m_connection;
    LocalConnectorFactory m_makeLocalConnector;
    std::unique_ptr<SyncLocalConnector> m_connectorLocal;
    SyncEngineEvents* m_owner = nullptr;
    bool m_cancel = false;
    // From the start of a run (its cancel lifted) until its end can no longer be cancelled (NoCancel).
    bool m_stepsLeft = false;
    // From NoCancel until the run returns: its end (reconnect, index save, unlock) is not stopped by a signal.
    bool m_runEnding = false;

protected:
    // ---- Single files.
    // Copies a local file into the exchange folder (zip and encryption by the target's name). A refused
    // key cancels the run. A file below a configured folder is opened once and read from that descriptor;
    // with transfer.seen, only while it is that file unchanged: otherwise nothing is sent,
    // transfer.changedSinceLook is set and LastError says so. transfer.read gets what the descriptor showed
    // after the read, and a successful copy leaves the descriptor with the transfer.
    bool UploadFile(const QString& source,
                    const QString& target,
                    bool allowzip,
                    const QString& ID,
                    const QString& text,
                    qint64& bytesuncompr,
                    qint64& bytescompr,
                    FileTransfer& transfer);
    bool UploadFile(const QString& source,
                    const QString& target,
                    bool allowzip,
                    const QString& ID,
                    const QString& text,
                    qint64& bytesuncompr,
                    qint64& bytescompr);
    // The folder the last upload read from, held open for the next files of that folder (a run sends a
    // folder's files in a row); a run starts without it.
    std::unique_ptr<LinkTrust::Way> m_uploadWay;
    QString m_uploadWayFolder;
    // The same for downloads, let go when the run's file work ends (a held folder keeps a stick busy).
    std::unique_ptr<LinkTrust::Way> m_downloadWay;
    QString m_downloadWayFolder;
    // Fetches a data file into localfile & "~" and, once it is complete, puts it in place of the local file
    // (the old one goes by the delete mode) with the given date, keeping to what transfer says of it. The
    // running program keeps its "~" file as the pending update. A connector location is stored through the
    // local connector; date becomes the date it has afterwards.
    bool SyncDownload(const QString& localfile,
                      const QString& source,
                      const QString& unzipfile,
                      QString& date,
                      bool allowzip,
                      qint64& bytesuncompr,
                      qint64& bytescompr,
                      qint32 deletemode,
                      const QString& deletefolder,
                      FileTransfer& transfer);
    bool SyncDownload(const QString& localfile,
                      const QString& source,
                      const QString& unzipfile,
                      QString& date,
                      bool allowzip,
                      qint64& bytesuncompr,
                      qint64& bytescompr,
                      qint32 deletemode,
                      const QString& deletefolder);
    bool PlaceProgramCopy(const QString& localfile,
                          const QString& source,
                          const QString& unzipfile,
                          QString& date,
                          bool allowzip,
                          qint64& bytesuncompr,
                          qint64& bytescompr,
                          qint32 deletemode,
                          const QString& deletefolder,
                          bool program,
                          FileTransfer& transfer);
    // Copies a data file of the exchange folder into a local file, unpacked and decrypted as the names say;
    // a refused key cancels the run. rights: those the record holds for the content (SyncConnection's
    // FetchedRights); unset, the copy takes the rights its source shows.
    bool FetchDataFile(const QString& source,
                       const QString& target,
                       const QString& unzipfile,
                       bool allowzip,
                       qint64& bytesuncompr,
                       qint64& bytescompr,
                       std::optional<int> rights = std::nullopt);
    // Opens the way to file from its configured folder (LinkTrust::open), making missing folders (with make)
    // as closed as the folder model; true with nothing opened for a file outside the configured folders. False with
    // LastError naming the link that is not followed, or the failure.
    bool OpenWayTo(LinkTrust::Way& way, const QString& file, bool make, const QString& model = {});
    // The folder (with its "/" at the end) the downloads hold open, walked to from its configured folder: it
    // and the folders above it are there as named. "" when none is held.
    QString HeldDownloadFolder() const;
    // Registers a fetched ".dll" or ".ocx"; false for other files.
    bool RegisterComponent(const QString& file);
    // Deletes a file by the delete mode (1 recycle bin, 2 the delete folder, else plainly) through the
    // connection; word says where it went ("recycle", "moved" or ""). false: the connection's LastError.
    bool DeleteInSyncFolder(const QString& file, qint16 deletemode, const QString& deletefolder, QString& word);
    // The same for the local file a download replaces; failures are not reported. Its attributes are reset
    // through name in the folder open under folder (-1: file as a path), without following a link.
    void DeleteLocalFile(
        const QString& file, qint16 deletemode, const QString& deletefolder, int folder = -1, const QString& name = {});
    // Adds a file found by a scan as a new child of item, once per name ignoring case (seen holds the
    // lower-case names already there).
    void
    AddScannedFile(vuskSync_Item& item, const QString& name, const QString& text, QSet<QString>& seen, bool exclude);

private:
    // The files and folders the last scan found and could not carry, each with the reason.
    QStringList m_notCarried;
    // The side files the state note names, read once per scan.
    QSet<QString> m_scanPartials;
    void notCarried(const QString& name, const QString& reason);
    // Waiting window messages are handled (the place where "Abbrechen" arrives).
    void yieldToWindow();
    // Loads the index a run works on; a missing index is taken back from a complete companion or, where
    // the folder shows it was used, refused. false with LastError set.
    bool LoadRunIndex(SyncRunState& run);
    // One load; placed: a save put its upload in place while this one took it back, and nothing is loaded.
    bool LoadRunIndexOnce(SyncRunState& run, bool& placed);
    // The steps of a run before its item loop, in the order Sync takes them.
    void StartRun(SyncRunState& run);
    bool OpenRunIndex(SyncRunState& run, bool locking);
    bool ScanForRun(SyncRunState& run, bool locking, bool scanall);
    // false (LastError set) when the version history cannot be read: no version goes into it.
    bool PrepareRunIndex(SyncRunState& run);
    // The run's item loop and its completion.
    void RunItems(SyncRunState& run);
    // false when the item waits for the end of the loop (its place is taken by what other items remove).
    bool RunItem(SyncRunState& run, vuskSync_Item& item, vuskSync_Action& decision, bool last);
    // A file judged under a doubt leaves the configuration's note when settled, else stays in it.
    void NoteFileDoubt(SyncRunState& run, const SyncItemRun& it, quint8 kinds, bool heldBack);
    // The steps of one item, in the order RunItem takes them; those returning bool end the item on false.
    bool SelectItem(SyncRunState& run, SyncItemRun& it);
    bool FindRecord(SyncRunState& run, SyncItemRun& it);
    bool FindLocalFile(SyncRunState& run, SyncItemRun& it);
    bool LocalRootThere(SyncRunState& run, SyncItemRun& it);
    // A missing local file hidden by a link without target or a folder that cannot be searched.
    bool LocalFileReachable(SyncRunState& run, SyncItemRun& it);

    // Local folders the run cannot look into (SyncEngineReach.cpp): nothing below them is decided, each is
    // named once and counts as an error of the run.
    UnreachableFolders m_unreachable;
    // The links below the configured folders this run follows: only those the user alone could have placed.
    LinkTrust m_links;
    // The line that names a link not followed.
    static QString RefusedLinkLine(const QString& link);
    // Notes the first link on the way from the configured folder top down to path that is not followed as
    // unreachable (named once, nothing behind it decided); true when there is one.
    bool NoteRefusedLink(const QString& top,
                         const QString& path,
                         FileSystem::Status* entry = nullptr,
                         bool* missing = nullptr);
    // The configured folder (a folder item of the configuration's top level, expanded) that holds path, the
    // innermost where several do; "" when none does.
    static QString ConfiguredFolderOf(SyncDocument& doc, const QString& path);
    // The warnings listed last, with nothing after them: the result does not say them a second time.
    QStringList m_trailingWarnings;
    // A run that carries files names its unreachable folders once, as errors under its result; a look ahead
    // warns of them as it finds them. True while the result has not named them yet.
    bool m_unreachableAtResult = false;
    // Names them as errors when the run ended before its result did.
    void TellUnreachableLeft();
    QString UnreachableLine(const QString& folder, const QString& why) const;
    static QString ReachWords(FileSystem::Reach why);
    static bool HoldsSynchronisedFile(const vuskSync_Item& folder);
    // Why the folder cannot be looked into, "" when it can. An empty folder is one when holder (the item
    // that names it) holds files synchronised before.
    static QString FolderReachWords(const QString& folder, const vuskSync_Item* holder);
    // The configuration's folder item that holds the item: the scanned folder, else the folder it lies in.
    static const vuskSync_Item* ConfiguredTop(const vuskSync_Item& item);
    bool NoteUnreachable(const QString& folder, const QString& line);
    bool TopReachable(SyncRunState& run, const vuskSync_Item& top);
    // The folder a configured folder item names, without a separator at its end.
    const QString& TopFolder(SyncRunState& run, const vuskSync_Item& top);
    // Every scanned folder of the configuration, before the scan looks into it.
    void CheckConfiguredFolders(SyncRunState& run);
    // Folder items with a disk of their own: found by the scan (or, in a run without one, among the folder
    // items), remembered in the configuration for the next run, which names such a folder as unreachable
    // when its disk is not mounted.
    QStringList m_mountsSeen;
    void NoteScannedMount(const QString& written, const QString& folder);
    void NoteItemMounts(SyncRunState& run);
    void RememberMounts(SyncRunState& run);
    static QStringList SplitNames(const QString& joined);
    static QString JoinNames(const QStringList& names);
    // A local exchange folder that is not there: made only for a new configuration, never inside an empty
    // mount point; false with LastError set when the run cannot go on.
    bool ExchangeFolderMayBeThere(SyncRunState& run);
    // States made on another installation or folder count as unknown (SyncEngineStatesOrigin.cpp).
    // False (LastError says why) when this installation cannot keep the mark that tells its states apart.
    bool ForgetStatesMadeElsewhere(SyncRunState& run);
    static QList<std::pair<vuskSync_ItemPtr, QString>> StateFolders(SyncDocument& doc);
    // Whether the configuration's states were noted on this installation, or by a version that did not say.
    static bool StatesNotedHere(const SyncDocument& doc);
    QString EmptiedFolderAbove(SyncRunState& run, const vuskSync_Item& item, const vuskSync_Item* top, QString& why);
    // Whether the folder is a place to mount a disk with none mounted now; one that held synchronised files
    // is remembered as a disk of its own.
    bool MountPlaceHolding(SyncRunState& run, const vuskSync_Item& folderItem, const QString& folder);
    // The file system of each folder item against the one its states were made on (SyncEngineFolderDisks.cpp):
    // judged before the scan, noted again once a run brought the folder's files in step.
    void JudgeFolderDisks(SyncRunState& run, bool statesHere);
    void NoteFolderDisks(SyncRunState& run, bool everyFile);
    // Walks the way to each configured folder and holds it open for the run; a folder behind a link others
    // could have placed is named and not looked into.
    void HoldConfiguredFolders(SyncRunState& run);
    // Whether a configured folder that others could have swapped for another, and that is another than at the
    // last run, is taken: in the window the user is asked, otherwise it is named and not looked into.
    bool SwappedFolderTaken(const QString& folder, const QString& othersMayChange);
    // The files left waiting under a doubt, noted in the configuration (SyncEngineRunItems.cpp).
    void NoteFilesInDoubt(SyncRunState& run);
    // The judged folder item that holds a path, the deepest one; null when none does.
    static const SyncRunState::FolderDisk* FolderDiskOf(const SyncRunState& run, const QString& path);
    // Whether a disk is mounted on the folder now that its states were not made on (filled even when empty).
    static bool DiskChangedAt(const SyncRunState& run, const QString& folder);
    // A folder the scan could not list (nothing when it is simply gone).
    void NoteUnreadableScanFolder(const QString& path);
    // True when the connector's last listing of the folder was not whole: the folder is then noted as
    // unreachable, so nothing in it is decided.
    bool NoteCutListing(const SyncLocalConnector& connector, const QString& path);
    // How the user deletes a folder's files everywhere on purpose, where a run will not: in the window, and for
    // files a run holds back also without one.
    static QString DeleteOnPurposeWords();
    static QString WindowDeleteWords();
    static QString DeleteHeldWords(const QString& configuration, const QString& folder);
    // The switch that names folder, then the window's way.
    static QString DeleteWords(const QString& configuration, const QString& folder);
    // Whether the user's -deletevanished covers folder, which this run then counts as used.
    bool ConfirmsDeletionIn(SyncRunState& run, const QString& folder);
    // The folders whose vanished files the run held back, each as an error of the run (SyncEngineVanishedFiles.cpp).
    void NameHeldDeletions(SyncRunState& run);
    // The narrowest folders that hold a vanished folder's held files (local paths, whether held first now).
    struct HeldFolder
    {
        QString path;
        qint32 held = 0;
        qint32 heldAgain = 0;
    };
    static QList<HeldFolder> HeldFolders(const QString& top, const QList<std::pair<QString, bool>>& files);
    // The files in step below a folder, not counting those this run recorded.
    static qint32 InStepBelow(const SyncRunState& run, const QString& folder);
    // The unreachable folders as errors and result lines of the run.
    void CountUnreachable(SyncRunState& run);

    // Direct synchronisation (SyncEngineDirect.cpp): the folder item and folder 1 must be there, every item
    // must lie in that folder item, and an item's counterpart in folder 1 must not be hidden.
    bool DirectFoldersThere(SyncRunState& run);
    bool DirectItemMapped(SyncRunState& run, const SyncItemRun& it);
    bool DirectCounterpartReachable(SyncRunState& run, const SyncItemRun& it);
    // The name of the item's copy in folder 1, relative to it ("\" between folders).
    static QString DirectDataFile(const SyncRunState& run, const SyncItemRun& it);

    // A restore into the own folders keeps local work (SyncEngineRestoreGuard.cpp): the state of the last
    // synchronisation of each file by its local path, from its item or the live index at indexUrl ("" none).
    QHash<QString, QString> m_synchronisedStates;
    void NoteSynchronisedStates(const QString& indexUrl);
    bool ChangedSinceSync(const QString& localfile, const vuskSync_FileInfo& local, qint32 checkmethod) const;
    // Renames the file to its dated name; "" or why not.
    QString MoveLocalWorkAside(const QString& localfile);
    // A delete of such a file becomes none, a download moves it aside first; false (reported) when it could
    // not be moved.
    bool GuardLocalWork(SyncRunState& run, SyncItemRun& it);
    // Where neither version is known to be made on the other, the one an upload or a download replaces is kept
    // beside the file under its dated name first, and named (SyncEngineKeepBoth.cpp); false (reported) when it
    // could not be kept: then nothing is replaced.
    bool KeepReplacedVersion(SyncRunState& run, SyncItemRun& it);
    // A deletion in the exchange folder, unasked, of a file gone here, where more than half of the files its
    // folder had in step are gone at once, or that an earlier run held back (SyncEngineVanishedFiles.cpp):
    // false, and the file is noted as held. A held file that is back is let go.
    bool DeletionWithinBound(SyncRunState& run, const SyncItemRun& it);
    // What the preview and the file list say of a file whose deletion is held back.
    static QString HeldWords() { return QStringLiteral("zurückgehalten, bis Sie es bestätigen"); }
    // Whether a folder item's files include one a run holds back as vanished.
    static bool HoldsHeldFile(const SyncRunState& run, const vuskSync_Item& folder);
    // The files a restore put back into their own places: their items are marked so that the next run
    // sends them up as the user's new state (vuskSync_FileInfo::Restored).
    QStringList m_restoredFiles;
    void NoteRestored();

    // After "alle Dateien im Sync-Verzeichnis löschen" (SyncEngineDelete.cpp): the first run of each
    // configuration drops the states of its files, which name records that are gone (true when it did), and
    // the index notes it.
    bool StartAfreshAfterWipe(SyncRunState& run);
    void NoteStartedAfresh(const SyncRunState& run);
    // A name that changed only in case, here or in the record: the other side follows (SyncEngineNameCase.cpp).
    bool FollowNameCase(SyncRunState& run, SyncItemRun& it);
    void RenameRecords(SyncRunState& run, SyncItemRun& it, const QStringList& old);
    bool RenameLocal(SyncRunState& run, SyncItemRun& it, const QStringList& current, const QStringList& recorded);
    // The items take the names whose change the saved index holds.
    void SettleRenames(SyncRunState& run);
    void PointToIndexBackup(const SyncRunState& run);
    static QStringList IndexCompanions();
    // Side files of stopped transfers in the exchange folder, older than a stale lock (SyncEngineSideFiles.cpp).
    void RemoveStaleSideFiles(SyncRunState& run);
    // Locks a take-over left aside under a side name, once their runs have ended (SyncEngineSideFiles.cpp).
    void RemoveLocksLeftAside(SyncRunState& run);
    static void NoteLockLeftAside(const QString& lockName);
    // The new contents that wait beside their data files: put in place after the save that names them, or
    // by a later run when that one stopped first (SyncEngineSideFiles.cpp).
    void ReplaceDataFilesAfterSave(SyncRunState& run);
    void CompleteDataReplacements(SyncRunState& run);
    // false (Missing set) when the new content is gone.
    bool ReplaceDataFile(const QString& side, const QString& target);
    // MayWrite with the lock read afresh: for the writes of the clean-up before the item loop.
    bool CleanUpMayWrite(SyncRunState& run);
    QString SendLostContentAgain(SyncRunState& run, const SyncRunState::PendingReplace& file);
    // The last LockSyncFolder took over a lock whose run was over.
    bool m_tookOverLock = false;
    void PreviewItem(SyncRunState& run, SyncItemRun& it, bool held = false);
    void RunUpload(SyncRunState& run, SyncItemRun& it, bool recordHasDate);
    // After the exchange folder ran full: "" where a file of size bytes may still fit, else why it is not sent.
    QString NoRoomFor(const SyncRunState& run, qint64 size) const;
    // A data file has that name on the exchange folder (false where the kind cannot tell).
    bool DataFileThere(const QString& dataFile);
    QString UploadName(SyncRunState& run, const SyncItemRun& it, bool newVersion);
    const DataFileOwners::Owner* DataFileOwnerOf(SyncRunState& run, const QString& name);
    bool TransferUpload(SyncRunState& run,
                        const SyncItemRun& it,
                        const QString& target,
                        qint64& uncompressed,
                        qint64& transferred,
                        FileTransfer& transfer,
                        bool onFreeName = false);
    // transfer: the upload's, whose descriptor the file's attributes are read and reset through.
    void RecordUpload(SyncRunState& run,
                      SyncItemRun& it,
                      const QString& name,
                      const vuskSync_DataItem& record,
                      const FileTransfer& transfer);
    bool UploadSourceQuiet(const QString& file);
    bool ReadUploadSource(SyncRunState& run, SyncItemRun& it);
    void DropMixedUpload(
        SyncRunState& run, const SyncItemRun& it, const QString& target, const QString& oldId, bool newRecord);
    void RemoveReplacedRecord(SyncRunState& run, const SyncItemRun& it, const QString& oldId);
    void NoteUnchangedVersion(SyncRunState& run, SyncItemRun& it);
    bool DownloadItem(SyncRunState& run, SyncItemRun& it);
    void DeleteLocalItem(SyncRunState& run, SyncItemRun& it);
    // The local file is no longer as the run found it before its decision.
    bool SavedSinceLook(const SyncItemRun& it);
    void DeleteExchangeItem(SyncRunState& run, SyncItemRun& it);
    void DeltaSync(SyncRunState& run, SyncItemRun& it);
    void CountItem(SyncRunState& run, const SyncItemRun& it, bool recordHasDate);
    void CountBytes(SyncRunState& run, qint64 uncompressed, qint64 transferred);
    void RunCompletion(SyncRunState& run);
    // The steps of the completion, in the order RunCompletion takes them.
    void NoteKeyTest(SyncRunState& run);
    bool AskToKeepAfterCancel(SyncRunState& run);
    void ForgetExchangeWork(SyncRunState& run);
    // The items take the state of the run's transfers (once the index that holds them is in place).
    void SettleStates(SyncRunState& run);
    bool SaveRunIndex(SyncRunState& run, qint32 total, qint32 changed);
    // Why the run must not save: the index is no longer the one it loaded; "" when it may.
    QString IndexReplacedSinceLoad(SyncRunState& run);
    // The index read again: "" while it is the one the run loaded, else why not.
    QString IndexChangedSinceLoad(SyncRunState& run);
    // "index.dat nicht gespeichert: ", the reason, and that the next run does the work again.
    static QString NotSavedText(const SyncRunState& run, const QString& reason);
    // Removes the data files the run uploaded under new names when its index is not saved, unless an index
    // on the exchange folder names them; names those it must leave.
    void TakeBackUnsavedUploads(SyncRunState& run);
    // The rows of uploads and index changes that no saved index keeps lose their mark of done.
    void WithdrawExchangeRows(SyncRunState& run);
    // The side file where the new content of the item's record may still wait (a run stopped after its save,
    // and this run did not put it in place: read-only, or without the lock); "" when none can.
    QString WaitingContent(const SyncRunState& run, const SyncItemRun& it) const;
    // The suffixes (".upload~" and six hex digits) of the uploads that saves under way, or stopped during
    // their last steps, name in their pointers: each save's own "<index>.upload~~XXXXXX", and the one that
    // saves of earlier versions shared, "<index>.upload~". readError: why a pointer could not be read.
    QStringList PointedIndexUploads(const QString& indexUrl, QString* readError = nullptr);
    // Takes the upload of a save stopped between its last two renames in the missing index's place; found
    // gets the uploads looked at. placed: the upload went in place meanwhile, the index is to be loaded again.
    bool TakeBackPointedUpload(SyncRunState& run, QStringList& found, bool& placed);
    // Takes over the upload of suffix for a run that holds the lock (SyncEngineRun.cpp); suffix becomes the
    // upload's new one. placed: it was gone, put in place by its save.
    void AdoptIndexUpload(SyncRunState& run, QString& suffix, bool& placed);
    // The companion (suffix) in the missing index's place, with a warning.
    void TakeIndexBack(SyncRunState& run, SyncDatabase&& companion, const QString& suffix);
    // After a load that found no version list: the list its ".backup1" or a pointed upload holds, named in a
    // warning; false with LastError when a companion is there and none can be read.
    bool TakeVersionListBack(const QString& listUrl);
    // Lists again the sets that the version list (taken back from takenFrom, or from nothing: "") lacks, from
    // their own indexes on the disk, with a warning; false with LastError when one of them cannot be read.
    bool ListSetsLacking(const QString& listUrl, const QString& takenFrom);
    // The old indexes of numbered sets ("index.dat.00001" ...) in the index's folder, "index.dat.00000" aside.
    QStringList OldSetsOnDisk(const QString& indexUrl);
    // The pairs (as DeleteVersions takes them) of the sets right below the oldest listed one whose old index
    // is still there though the list no longer names them, highest first; "" when there is none.
    QString SetsLeftBelowOldest(const QString& dataFolder, const QString& indexUrl);
    void ConfirmScriptUploads(SyncRunState& run);
    // The history's part of a versioned save; "" or why the index is not to be saved.
    QString SaveVersionHistory(SyncRunState& run, qint32 total, qint32 changed);
    void LogStatusSummary(const SyncRunState& run);
    void ReportRun(SyncRunState& run, qint32 total);
    // True (and the run abandoned, as after a lost connection) when a local exchange folder is gone: a
    // pulled stick must not be recreated as an empty folder in its place.
    bool ExchangeVanished(SyncRunState& run);
    void SendMailReport(const MailReport& report);

    MailClientFactory m_makeMailClient;
    WebClientFactory m_makeWebClient;

    // Version history helpers.
    QString historyLocation() const;
    // The folder of the index of a location ("" = folder()): where its data files and history lie.
    QString historyFolder(const QString& location) const;
    // dataFolder & dataFile; "" for no data file ("" or "-") and, with an error line, for a name that would
    // leave the folder.
    QString historyDataFile(const QString& dataFolder, const QString& dataFile);
    // The data files of the loaded index copied as stored into a local folder, each with its date.
    void CopyDataFiles(const QString& dataFolder, const QString& targetFolder);
    void noVersionsMessage(const QString& title);
    class NamesInUse;
    // Deletes one version; false (nothing of it deleted) when what it passes on could not be saved.
    bool deleteVersion(
        const QString& dataFolder, const QString& indexUrl, const QString& c, const QString& d, NamesInUse& inUse);
};
