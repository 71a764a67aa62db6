#pragma once

#include "core/SyncDocumentTransport.h"

#include <QList>
#include <QString>
#include <QStringList>

class ChangeList;
class SyncConnection;
class SyncDatabase;

// The version history beside the index of a versioned exchange folder. Every document is named by
// appending to the index location:
//   index & ".versions"              the version list: one "version" record per version, oldest first
//   index & "." & N                  the old index of version N (the newest version's is the live index)
//   index & "." & N & ".changes"     what the run that made version N created and dropped
//   index & ".00000"                 the index that existed before the first version; never deleted
// Version numbers are five decimal digits; the newest is read from the last five characters of the last
// record's DataFile, so the records are never sorted.
namespace SyncVersionHistory {

// Number of the index that existed before versioning began, and the last number a history can hold.
inline const QString UntrackedNumber = QStringLiteral("00000");
inline constexpr qint32 MaxVersion = 99999;

QString VersionListUrl(const QString& indexUrl);
QString OldIndexUrl(const QString& indexUrl, const QString& number);
QString ChangeListUrl(const QString& indexUrl, const QString& number);

// Name of the live index as the records' DataFile use it: the part after the last "/" or "\", without one
// leading "?" (a server-script location).
QString IndexName(const QString& indexUrl);

// The newest version's number: the last five characters of the last record's DataFile, or "00000" when
// the list has no record. The last record stays selected.
QString NewestNumber(SyncDatabase& versions);
// The number after the given one, with as many digits as it has; "" when the history is full (above
// MaxVersion a sixth digit would make the numbering restart and reuse the names of older versions).
QString NextNumber(const QString& number);

// The tag by which the version operations address the record at position (1-based): its DataFile, and for
// the last record that DataFile without its last "." part, the name of the live index.
QString VersionTag(SyncDatabase& versions, qint32 position);
// Selects the record of a tag: the one whose DataFile equals it ignoring case, else the newest. Returns its
// position, 0 when the list is empty.
qint32 SelectVersion(SyncDatabase& versions, const QString& tag);

// The run's summary for a new record: total, new, changed, deleted and unchanged files, in the current
// language.
QString Summary(qint32 total, qint32 added, qint32 changed, qint32 deleted, qint32 unchanged);
// The first count of a summary (the text before its first ","), 0 when it has none.
qint32 SummaryTotal(const QString& comment);

// The record text of a new version: a new ID, "version", the title "Version " & number, the DataFile the
// next versioned save renames the live index to, the date stamp and the summary.
QString NewVersionRecord(const QString& indexUrl, const QString& number, const QString& stamp, const QString& comment);

// What each step of the history's part of a versioned save left: "" = done.
struct VersionSave
{
    QString number;        // the new version's number; "" when the history is full and nothing was written
    QString numberError;   // whether a number is free could not be told (its old index not read): nothing written
    QString oldIndexError; // keeping the live index as the old index of the previous number
    QString changesError;  // the change list of the new number
    QString listError;     // the version list with the new number's record
};

// The history's part of a versioned save, after the items of a run that changed the index, before the new
// live index is saved by the caller:
//   1. the live index is copied to the old index of `number` (the newest version so far; "00000" the first
//      time, when there may be no index to copy); a server script copied it at the run's start already;
//   2. the change list is saved under the next number;
//   3. the record of the next number is appended to the version list, which is saved.
// The live index is never renamed away: at every moment the folder has its index, and the caller replaces
// it last, so a run that stops half-way leaves the newest old index and at worst a version list naming an
// index that is still the live one. The steps after a failed one still run, as the run still writes the
// change list, the record and the index. A number is free only when its old index is missing: one that cannot
// be read may be a set's of its own, so then nothing is written and numberError says why (the caller keeps
// the live index as it is, so the run's work is done again by the next one).
VersionSave SaveVersion(SyncConnection& connection,
                        SyncDatabase& versions,
                        const QString& indexUrl,
                        const QString& number,
                        const ChangeList& changes,
                        const QString& comment);

} // namespace SyncVersionHistory

// The change list of one version: lines of a word and the ID of a file record, in the order the run met
// its files. An empty list is stored as "-"; a list that does not exist reads as empty.
class ChangeList
{
public:
    // A file that was never uploaded got its first record and data file.
    static inline const QString New = QStringLiteral("new");
    // A file uploaded again: its old record left the index (the data file stays for older versions).
    static inline const QString Replaced = QStringLiteral("replaced");
    // The new record of such a file, written once its upload succeeded.
    static inline const QString NewVersion = QStringLiteral("newversion");
    // A file deleted in the exchange folder: its record left the index.
    static inline const QString Del = QStringLiteral("del");

    struct Line
    {
        QString word;
        QString id;
        bool operator==(const Line&) const = default;
    };

    QList<Line> Lines;

    bool isEmpty() const { return Lines.isEmpty(); }
    void Add(const QString& word, const QString& id) { Lines.append({word, id}); }
    // The IDs of the lines with this word (compared exactly), in list order.
    QStringList Ids(const QString& word) const;

    // Lines split at LF with one trailing CR removed; the word is the text before the first blank, the ID
    // the rest. "-" alone and empty lines give nothing.
    static ChangeList FromText(const QString& text);
    // Each line followed by CR LF; "-" for an empty list.
    QString ToText() const;

    // Reads the list at the location; a missing document is the list its ".backup1" holds (a save stopped
    // between its last two renames), else an empty list. Failures stay in the connection's LastError and give
    // an empty list.
    static ChangeList Load(SyncDocumentTransport& connection, const QString& location);
    // Writes the list; the connection's LastError tells whether it worked.
    void Save(SyncDocumentTransport& connection, const QString& location, bool nohttp = false) const;
};
