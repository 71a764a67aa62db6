#pragma once

#include "core/SyncIndexMark.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// THE DELETIONS A COMPUTER KEEPS IN MIND
//
// An exchange folder can step back to a point before a deletion (brought back from an older copy, an index
// taken back from a backup older than what a computer saw): its index holds the deleted record again. A
// computer with neither a state nor a file of it would fetch it, and the file would come back on every
// computer. So a configuration keeps in mind the records whose deletion its runs made (saved with the index)
// or took over (the local file deleted because the record had left the index): each with its version and the
// point of the index's history from which it was gone ("line saves", SyncIndexMark). A run on an index that
// does not follow that point and holds the very record in the version deleted deletes it again; a record
// another computer changed since has another version, and the change wins.
//
// The configuration keeps them as one line ("IndexDeleted"): the points, oldest first with "|" between them,
// each its line, its count of saves, its save's token ("-" for none) and its records "ID/date/size/CRC" (the
// date a UtcStamp, the CRC 0 for none), blanks between. What cannot be read is passed over: a deletion less, never one
// more. A deletion is forgotten once the record is back in an index that follows its point (someone brought the file
// back since), and a point once an index went on from it by more than KeptSaves saves; only the newest KeptPoints
// are kept.
class SyncKeptDeletions
{
public:
    static constexpr qint64 KeptSaves = 100;
    static constexpr qsizetype KeptPoints = 16;

    static SyncKeptDeletions Read(const QString& text);
    QString Text() const;
    bool isEmpty() const { return m_records.isEmpty(); }

    // The record of that ID, in that version (its date as any record or state holds it, its size, its CRC or
    // 0), was gone from the index `at`. A record kept before under the ID is replaced.
    void Add(const QString& id, const QString& date, qint64 size, qint32 crc, const SyncIndexMark& at);
    // The record of that ID, in that version, was deleted here after the point `index` stands for: `index` is
    // not the index it was gone from nor one that followed it. CRCs count where both are known.
    bool
    DeletedSince(const QString& id, const QString& date, qint64 size, qint32 crc, const SyncIndexMark& index) const;
    // Forgets the records that `now`, an index following their point, holds (`holds` tells by ID), the points
    // `now` went on from by more than KeptSaves saves (as far as its line tells), then all but the newest
    // KeptPoints.
    void Forget(const SyncIndexMark& now, const std::function<bool(const QString& id)>& holds);

private:
    struct Point
    {
        QString line;
        qint64 saves = 0;
        QString token;
        SyncIndexMark mark() const;
        bool operator==(const Point& other) const
        {
            return saves == other.saves && line.compare(other.line, Qt::CaseInsensitive) == 0 &&
                   token.compare(other.token, Qt::CaseInsensitive) == 0;
        }
    };
    struct Record
    {
        QString id;
        QString date;
        qint64 size = 0;
        qint32 crc = 0;
        Point point;
    };
    void keep(Record record);
    void dropPoint(Point point);

    QList<Point> m_points;            // oldest first
    QHash<QString, Record> m_records; // by the ID in lower case
};
