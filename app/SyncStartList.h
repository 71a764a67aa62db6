#pragma once

#include <QString>
#include <QStringList>

// The user's own list of configurations: files in a chosen order, empty separator lines, per entry the
// flags "autostart" (open it when the program starts) and "toolbar" (a start-page button), an optional
// file-manager action and a use record. Kept in index.dat of the configuration folder, one record per line
// (key=value entries joined by "|"), rewritten whole after every change.
//
// Contract: positions count from 1; Item, SetValue, Move, ToogleFlag, GetAction and SetAction need a
// position within 1..Count. A change that cannot be saved stays in memory and is reported by the result
// of the call (and LastError); the file is then left as it was.
class SyncStartList
{
public:
    // Reads index.dat; an empty list when it does not exist.
    void Load();
    // Writes index.dat through a side file; false (LastError says why) when it could not.
    bool Save();
    // Adds the entries of the old ini section [SyncFiles] that are not listed yet (by their file) and saves.
    bool Import(const QString& section);
    // The configurations the list named that a guest program leaves out, lying outside its own place.
    const QStringList& LeftOut() const { return m_leftOut; }
    // The first entry whose file is path (compared without regard to case); 0 when none.
    qint32 ExistDataFile(const QString& path) const;
    // The expanded file of the first entry flagged "autostart"; "" when none.
    QString GetAutostart() const;
    qint32 Count() const { return qint32(m_entries.size()); }
    // The unescaped value of a key of an entry; "" when absent.
    QString Item(qint32 pos, const QString& key) const;
    // Removes an entry (a position outside the list is ignored); its action's file-manager verbs go with it
    // unless another entry still names that action.
    bool Remove(qint32 pos);
    // Moves an entry by offset places of the shortened list (beyond either end it goes last).
    bool Move(qint32 pos, qint16 offset);
    // A new entry of a configuration file, or a separator line for an empty path, before pos (else last).
    bool Add(const QString& path, qint32 pos);
    // Sets a key of an entry; an empty value removes it.
    bool SetValue(qint32 pos, const QString& key, const QString& value);
    // Adds the flag word to the entry's flags, or removes every occurrence of it.
    bool ToogleFlag(qint32 pos, const QString& flag);
    // Counts one use of the configuration's entry; uses within 300 seconds of the last count once.
    bool LogAdd(const QString& path);
    QString GetAction(qint32 pos) const;
    // Sets the entry's action ("-" clears it) and registers the file-manager verbs of every entry anew.
    // A name with "\", "/", quotes or control characters is refused (false, nothing changed).
    bool SetAction(qint32 pos, const QString& action);
    // True for an action name that can stand in a key path and a command line.
    static bool ValidActionName(const QString& action);
    // The file-manager command line of a verb: the quoted program, the switches, the quoted action and the
    // placeholder of the clicked path.
    static QString VerbCommand(const QString& switches, const QString& action, const QString& placeholder);

    QString LastError() const { return m_lastError; }
    // The file of the list.
    static QString FilePath();

private:
    static bool namesGuestsOwn(const QString& entry);
    bool Insert(const QString& entry, qint32 pos);
    // Deletes the verbs of every entry's action, or registers them.
    void DeleteVerbs(const QString& action) const;
    void WriteVerbs(const QString& action) const;

    QStringList m_entries;
    QStringList m_leftOut;
    QString m_lastError;
};
