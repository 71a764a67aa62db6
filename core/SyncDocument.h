#pragma once

#include "core/vuskSync_Item.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One configuration: its header fields, its scope rules, its directory variables and its item tree; on disk
// a ".sync" file (Load, Save).
class SyncDatabase;

class SyncDocument
{
public:
    SyncDocument();

    // "directsync", "pellvar", "galdern", "brannock" or "update".
    QString typ;
    // The exchange folder; for "directsync" the second folder.
    QString SyncFolder;
    // Scope rules: one rule per line.
    QString Include;
    QString Exclude;
    // Blank-separated flag words.
    QString flags;
    QString Name;
    QString BackupPath;
    // A number and a unit letter.
    QString BackupRetention;
    qint16 BackupCycles = 0;
    // Several sources "name=location" joined by "|", used when SyncFolder is "%".
    QString Source;
    // Tries "/" milliseconds between them.
    QString Reconnect = QStringLiteral("3/1000");
    // The scheduled task: "windows:" and its name; "" = none.
    QString Schedule;
    // Dial-up entry, optionally followed by "|disconnect".
    QString PPPConnect;
    // The open configuration may not be written; never stored.
    bool readonly = false;
    QString ScriptPre;
    QString ScriptPost;
    // The commands the user gave this configuration in the wizard or the options: Save allows them for the
    // file it writes (CommandAllowances). Never written into the file.
    QStringList CommandsGiven;
    QString DeleteFolder;
    // Pattern of data-file names in the exchange folder.
    QString FilePattern;
    // Extension of encrypted data files; "$" = none.
    QString EncryptExtension = QStringLiteral("$");
    // The encryption key, plain in memory, scrambled in the file.
    QString SavedKey;
    // Mail setting of the result report: [scheme://][user:password@]host[:port]/sender/recipients; the
    // password plain in memory, scrambled in the file.
    QString SendMail;
    // Folder of the log and the two index copies; "" = beside the file.
    QString LogPath;
    // The line, number of saves and token of the exchange folder's index as this computer last saw it (see
    // SyncIndexMark): what the item states were recorded against. The file keeps the token on a line of its own.
    QString IndexSeen;
    // Where the item states were made: this installation's mark, then each folder item's folder as the run
    // found it ("|" between them, escaped). States made elsewhere (a copied configuration, a folder variable
    // pointed at another disk) say nothing about the files here.
    QString StatesOf;
    // The folder items (by their written names) on which another file system was mounted at the last scan,
    // "|" between them, escaped: such a folder that is not a mount now hides its disk's files.
    QString Mounts;
    // The file system each folder item lay on when the run that last noted it brought its files in step (the
    // configured folders and the folders below them with a disk of their own): written name and
    // MountRoot::diskOf, "|" between them, escaped. Where a folder's file system is another now, its states
    // were made on another disk.
    QString FolderDisks;
    // The files a run after a step back of the exchange folder or on another disk left waiting for the user:
    // each with the doubt it was judged under and the two versions it holds (see FileDoubts). Only these are
    // judged so at the next run; every other file follows the ordinary rules.
    // A held file's item line carries no state: every version reads it as not known here, so one without the
    // hold fetches the file back instead of deleting it everywhere. Load gives it back the state its note holds.
    QString FilesInDoubt;
    // While files wait (FilesInDoubt holds any), the state this computer saw before they were left waiting, as
    // IndexSeen holds it: the file keeps it in the lines earlier versions read, which judge the exchange folder by
    // it (after a step back, as one that went back: their doubt of the whole index, which loses nothing), and
    // IndexSeen on a line they skip. "" while no file waits.
    QString IndexSeenBefore;
    // Warnings of the last Load about lines it could not take as they stood; "" when the file was sound.
    QString LastError;
    // The root of the item tree: no name, no parent, never written and never returned by a walk.
    vuskSync_ItemPtr RootItem;

    // Configuration file (a missing file loads empty, named after the file).
    void Load(const QString& file);
    // The configuration of file as text holds it: read by the caller from the very file it judged.
    void LoadText(const QString& file, const QString& text);
    // Writes the file atomically with access for the owner only; nothing (and true) when filename is empty
    // or readonly is set; false with LastError set when it cannot be written.
    bool Save();
    // The variable block and the item block as Save writes them, appended to out.
    void SaveDirs(QString& out) const;
    void SaveItems(QString& out) const;
    // Every field at its default, no items, no variables, no file.
    void Clear();
    // The header fields except Schedule, readonly, the file, the variables and the items.
    void Copy(const SyncDocument& source);
    // Readable summary, one "Key = value" line per field in use; the key itself is never shown.
    QString ToString() const;
    QString FlagText() const { return flags; }
    // A mail setting as SendMail holds it, with its password (plain or scrambled) replaced by mask.
    static QString MaskMailPassword(const QString& setting, const QString& mask);
    QString filename() const { return m_filename; }
    void setFilename(const QString& file) { m_filename = file; }
    // The companions: the log, the index as loaded ("1.dat") and as saved ("2.dat").
    QString LogFile() const;
    QString BackupDatFile1() const;
    QString BackupDatFile2() const;

    // Item states that runs settled since the file was last saved. A run notes each state the moment a
    // transfer settles it (a download in place, an index saved), beside the file ("<name>.state"), so a run
    // killed before its owner saves the file loses none of them: Load and every run take them back, Save
    // makes them part of the file and removes the note.
    QString StateFile() const;
    // Notes the item's ID and version, or its removal. A pending state is noted before the index that
    // holds it is saved: it counts only where that index shows it (the record with that ID and the
    // version's date and size, or no record for a removal).
    void NoteState(const vuskSync_Item& item, bool removed);
    void NoteState(const QString& name, const QString& id, const QString& version, bool removed, bool pending);
    // Notes the state a download is about to give its item, just before the new copy replaces the local
    // file: it counts only where the local file then has the version's date and size.
    void NoteDownload(const QString& name, const QString& id, const QString& version, const QString& localfile);
    // Notes the "~" copy a download is about to write: a run stopped before the copy replaced its file
    // leaves it behind, and the next run removes it.
    void NotePartial(const QString& file);
    // The side files the note names (core/SideFiles.h).
    QStringList NotedPartials() const;
    // Notes a file whose deletion a run holds back, with its doubt as FilesInDoubt writes it: its state reads as
    // not known here to every reader of the note, and this version takes the hold back with it.
    void NoteHeld(const vuskSync_Item& item, const QString& doubt);
    // Gives the items (found by their full name) the noted states and removes the noted partial copies.
    // Pending states and removals are judged against index; without one they are passed over.
    void ApplyNotedStates(SyncDatabase* index = nullptr);
    bool IsSync() const;
    bool IsDirectSync() const;
    bool IsBackup() const;
    bool IsUpdate() const;
    bool IsFolder() const;
    // Command-line arguments of a scheduled run, and whether arguments are those of this configuration.
    QString GetScheduleParameter() const;
    bool CheckScheduleParameter(const QString& arguments) const;

    // Item tree.
    // RootItem becomes a new empty item; the old tree is dropped.
    void ClearItems();
    // True when there is no root or the root has no child.
    bool isEmpty() const;
    // Adds an item of key ky for the path txt (a chain of folder items for a path with separators), or
    // updates the item of that name or ID; a web address goes below the top-level "Url" item it begins
    // with.
    vuskSync_ItemPtr AddItem(const QString& ky, const QString& txt, const QString& id, const QString& dat);
    // Adds the folders of a path as "Path" items and its last name as a new item of key ky; a folder added
    // this way is scanned.
    void AddFilePath(const QString& ky, const QString& file);
    // The item of that key whose full path is path (ignoring case); null when none.
    vuskSync_ItemPtr GetItem(const QString& key, const QString& path) const;
    // True when an item of that key expands to the local path (asking for undefined variables).
    bool Find(const QString& key, const QString& path);
    // Unlinks the first top-level item of that key and name.
    void Remove(const QString& ky, const QString& name);

    // Walks: each moves itm to the next item and returns true, or sets itm null and returns false; a walk
    // starts with itm = RootItem.
    // Depth-first through every item.
    static bool GetNext(vuskSync_ItemPtr& itm);
    // The top-level items.
    static bool GetNextTop(vuskSync_ItemPtr& itm);
    // The scanned folders; the walk does not enter them.
    static bool GetNextScan(vuskSync_ItemPtr& itm);
    // The files outside scanned folders and not taken over from the index.
    static bool GetNextFile(vuskSync_ItemPtr& itm);

    // The configuration's scope rules applied to a file (kind 0) or folder (kind 1).
    bool IsIncludedSync(qint16 kind, const QString& file) const;

    // Directory variables: "$" and a name at the head of a path stand for a folder.
    // Defines, replaces (moving it to the end) or, with an empty folder, removes a variable.
    void SetDir(const QString& name, const QString& folder);
    // The "name=folder" pairs of a list joined by "," (the switch "var"), in their order. Only the first "="
    // of a pair divides; a part that is no pair of its own (no "=", or a path before it) belongs to the
    // folder before it, so folders may hold commas. False, with no pairs, when the list does not begin with
    // a pair.
    static bool DirPairs(const QString& pairs, QList<std::pair<QString, QString>>& dirs);
    // SetDir for each pair of DirPairs; a list that does not begin with a pair sets nothing.
    // With localOnlyWhenThere, a local folder that is not there serves this session only: the configuration
    // is saved with the folder it had.
    void SetDirs(const QString& pairs, bool localOnlyWhenThere = false);
    // The folder of a variable of this configuration, or of the built-in "WinDir" and "WinSysDir".
    QString GetDir(const QString& name) const;
    void ClearDir();
    qint32 CountDir() const;
    // Name of the n-th variable, 1 <= n <= CountDir.
    QString GetDirKey(qint32 n) const;
    // True when the path has no variable or its variable is defined here, in the ini file or the settings.
    bool IsDefinedVar(const QString& path) const;
    // The path with its variable replaced by its folder. An undefined variable is asked for when ask is
    // true (the answer is kept here and in the settings); without asking it gives "" and a warning in the
    // log, so that the caller skips the item as it skips one on a missing drive.
    QString ExtendFile(const QString& path, bool ask);
    // The path with the longest matching variable folder replaced by "$" and the variable's name.
    QString CompactFile(const QString& path) const;
    // True when a top-level item (not one taken over from the index) names the variable.
    bool IsDirUsed(const QString& name) const;
    // The variables whose folder question was cancelled in this session (their items were passed over).
    QStringList DeclinedDirs() const;

    // What the last Load read where: the line of "Type=" (0 without one), the lines at the top level whose key
    // the reader does not know, and the line of the first item that names each variable. A run names them.
    struct FileLines
    {
        struct Unknown
        {
            qsizetype line = 0;
            QString key; // "" for a line without "="
        };
        qsizetype type = 0;
        QList<Unknown> unknown;
        QHash<QString, qsizetype> variables; // lower-case name -> line
    };
    const FileLines& fileLines() const { return m_fileLines; }

    // While one lives, the state note stays open between its lines (a run notes several per file); each line
    // is still one write, so a killed process loses none.
    class NoteHold
    {
    public:
        NoteHold();
        ~NoteHold();
        NoteHold(const NoteHold&) = delete;
        NoteHold& operator=(const NoteHold&) = delete;
    };
    // While one lives, the lines noted for doc are gathered and written together when it ends (a run notes
    // the states of all its files in one go after the index save): one write, which a killed process cuts at
    // most within its last line. Only for steps that change nothing on the disk meanwhile.
    class NoteBatch
    {
    public:
        explicit NoteBatch(SyncDocument& doc);
        ~NoteBatch();
        NoteBatch(const NoteBatch&) = delete;
        NoteBatch& operator=(const NoteBatch&) = delete;

    private:
        SyncDocument& m_doc;
    };

private:
    // Reading a file, line by line.
    struct LoadState;
    void startLoad(const QString& file);
    void loadText(QString text);
    void loadLine(LoadState& state, QStringView line);
    void loadHeader(LoadState& state, const QString& key, const QString& value);
    void loadItem(LoadState& state, qsizetype depth, const QString& key, const QString& value);

    // Closes a held note before the note is removed.
    static void releaseNote();
    void allowGivenCommands();
    QString askForFolder(const QString& name);
    QString companion(const QString& suffix) const;
    void appendNote(const QString& line);
    void writeNote(const QByteArray& bytes);
    // The lines a NoteBatch gathers; unset without one.
    std::optional<QByteArray> m_noteBatch;
    // The items whose line is written without its state: held files whose note keeps that state.
    QSet<const vuskSync_Item*> heldItems() const;
    // Gives held items whose line carried no state the one their note keeps.
    void restoreHeldStates();

    QString m_filename;

    QStringList m_dirNames;
    QHash<QString, QString> m_dirFolders; // lower-case name -> folder
    // Variables the configuration file itself holds (lower case): saved again even when no item uses them.
    QSet<QString> m_dirsRead;
    QHash<QString, QString> m_declinedDirs; // lower-case name -> name, of variables whose question was cancelled
    QSet<QString> m_undefinedSaid;          // lower-case names of undefined variables the log named
    FileLines m_fileLines;
    // Variables set for this session only (lower case) and the folder the configuration is saved with.
    QHash<QString, QString> m_savedDirs;
    // The variable ExtendFile found last (its name as written), its folder with a separator, and whether the
    // rest of a path below it takes the local form.
    struct LastVariable
    {
        bool valid = false;
        QString name;
        QString folder;
        bool localPath = false;
    };
    LastVariable m_lastVariable;
};
