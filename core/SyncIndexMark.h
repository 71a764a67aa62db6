#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class SyncDatabase;

// What an index tells of its own history, kept as fields of its "parameter" record, which older readers
// and writers carry along untouched:
//   - "IndexID": the line of saves the index belongs to; a new one when an index starts or is taken back
//     from a backup, so a computer that saw a later index of the old line can tell;
//   - "IndexSeq": the number of saves in that line;
//   - "IndexFrom": where the line went on from when its first index was taken back from a backup: the earlier
//     line and its number of saves there, newest first, a few of them. A computer that saw that earlier line at
//     no more saves goes on from the new one as from a later save of its own line: what the backup lacks was
//     deleted, as far as that computer can tell;
//   - "IndexTrail": the saves this index comes from, each with a token of its own made at the save: newest first
//     (this save itself at the head), a few thousand of them (months of hourly saves), grouped by line as
//     "line count token token ...", the tokens of that count and the ones before it, ";" between the groups. Two
//     saves of one line and count made from different copies of the exchange folder (an older copy brought back,
//     then saved again) differ in their token: a computer that saw the one knows the other for a step back, where
//     the counts alone would call it the same or a later save. A save with a token that the trail does not name
//     (too many saves since, or another history) cannot be shown to come before this index: it is no save this
//     index follows. The counts decide only where there is no token or no trail (written by earlier versions);
//   - "UploadAgain": the IDs of file records whose data the exchange folder lost though nobody deleted the
//     file (a fetch found the data file missing, or the user removed it from the exchange folder only);
//     every computer that holds such a file uploads it again;
//   - "DataReplace": the save's new contents of data files that keep their names, as hex digits and the
//     IDs of the records: each waits beside its data file (SideFiles::NameWith) until the save is in place
//     and then takes its place; a run that finds them still there completes the step.
// A configuration keeps the line and the number of the index it last saw (`Seen`), so that an index that
// went back, or belongs to another exchange folder, is never read as deletions.
struct SyncIndexMark
{
    QString line;
    qint64 saves = 0;
    // The lines this one went on from (IndexFrom), newest first: each with its number of saves at that point.
    QList<QPair<QString, qint64>> from;
    // This save's token ("" where the index was saved by an earlier version), and the saves it comes from
    // (IndexTrail), newest first, this one included.
    struct Save
    {
        QString line;
        qint64 saves = 0;
        QString token;
        bool operator==(const Save&) const = default;
    };
    QString token;
    QList<Save> trail;
    // The count of saves is damaged (not a whole number, or missing beside a line): saves is then 0. An
    // index read so looks older to every computer that saw its line; a configuration's count read so
    // trusts no index (see SyncEngine::JudgeRunIndex). countText is the count as it stood.
    bool countUnreadable = false;
    QString countText;
    // Lower-case IDs.
    QSet<QString> uploadAgain;
    // The new contents waiting beside their data files: their side files' digits and the records' IDs.
    QString replaceDigits;
    QStringList replaceIds;

    // The mark of a loaded index (an index without one gives an empty line). Changes the selection.
    static SyncIndexMark Read(SyncDatabase& index);
    // Writes the mark into the index's parameter record (made when it has none). Changes the selection.
    void Write(SyncDatabase& index) const;
    // The mark of the next save: the same line (a new one when there is none or newLine), one save more. A new line
    // after one names it in `from`.
    SyncIndexMark Next(bool newLine) const;
    // An index of this mark is the one a computer saw as `seen`, or one saved after it: where seen has a token
    // and this index a trail, only if the trail names seen's save with that token; else (no token or no trail)
    // its line with at least as many saves, or a line that went on from seen's line at no fewer saves than seen's.
    bool Follows(const SyncIndexMark& seen) const;
    // The trail no longer reaches back to seen's save, though the counts would call this index a later one:
    // whether it follows cannot be told (more saves since than the trail keeps, or a trail cut short).
    bool ReachesNotBackTo(const SyncIndexMark& seen) const;

    // "line saves token" ("line saves" without a token); "" when there is no line.
    QString Seen() const;
    static SyncIndexMark FromSeen(const QString& seen);
    // A configuration keeps Seen() on two lines: "line saves", the form every version reads, and the whole of it
    // on a line of its own, which earlier versions ignore and drop when they save ("" without a token).
    struct SeenLines
    {
        QString seen;
        QString withToken;
    };
    static SeenLines SplitSeen(const QString& seen);
    // The two lines read back: the token counts only where its line names the very save `seen` names.
    static QString JoinSeen(const QString& seen, const QString& withToken);
    bool SameLine(const SyncIndexMark& other) const;

private:
    // By the line and count alone (and the lines this one went on from), as earlier versions judged.
    bool followsByCounts(const SyncIndexMark& seen) const;
};
