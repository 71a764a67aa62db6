#pragma once

#include <QString>

// One known state of a file: the local file now, its state at the last synchronisation, or the data file
// in the exchange folder as the index describes it.
class vuskSync_FileInfo
{
public:
    QString filename; // local side: the full local path; exchange side: the data-file name
    bool Exists = false;
    QString Datum;      // DateText, DateStamp or UtcStamp; "" when the side has no date
    QString DatumLocal; // last-synchronised side: the local file's date at that synchronisation
    qint64 size = 0;    // bytes; 0 when the side has no size
    qint32 CRC = 0;     // CRC-32 of the content; 0 when not computed
    QString Path;       // folder before filename (the exchange folder for the exchange side)
    // Exchange side: the exchange folder lost the data though nobody deleted the file; whoever holds it
    // uploads it again.
    bool Lost = false;
    // Exchange side: the versions the record's data was made on, newest first ("DataBefore": date "/" size, ";"
    // between them; "" where an earlier version wrote the record or the file is new).
    QString Before;
    // Exchange side: the versions made on before those of Before, newest first, as LineageToken()s one after
    // the other ("DataBeforeOlder"); a file edited often reaches further back so, at little cost per record.
    QString BeforeOlder;
    // Exchange side: the record's data was made on this version, or on a version made on it. A version is
    // known by its date and size together whatever the run compares: an entry holds nothing else, and a
    // version without a date is made on none.
    bool MadeOn(const vuskSync_FileInfo& version) const;
    // A version's short mark in BeforeOlder: kLineageToken characters of a hash of its UTC date and size; ""
    // for a date that names no time.
    static QString LineageToken(const QString& date, qint64 size);
    static constexpr qsizetype kLineageToken = 6;
    // Meaningful on the last-synchronised side only:
    bool Exclude = false;    // the item is an exclusion
    bool OnlyInSync = false; // the item exists only in the exchange folder's index
    bool NoSync = false;     // the item is not synchronised
    QString id;              // ID of the item's index record
    // The local file is a version a restore put back: the user's new state, whatever its date.
    bool Restored = false;

    // Fills the object from a stored last-synchronised state: Datum|size|CRC|DatumLocal, missing trailing
    // fields empty; Exists when the text is not empty.
    void SetVersion(QStringView text);
    // The stored state with the mark of a restore after its four fields ("|restored"): the next run takes
    // the restored file for a change made here. Readers of the four fields pass the mark over.
    static QString RestoredVersion(const QString& text);
    // Fills the object from the file Path + filename on disk; the CRC only when checkmethod has bit 4.
    // Exists is left to the caller.
    void SetFile(qint16 checkmethod);
    // DatumLocal when asked for and present, else Datum.
    QString GetDatum(bool uselocaldate) const;
    // "[Path]filename, Date=Datum|DatumLocal, Size=size, Exists=True" for logs and traces.
    QString ToString() const;
};
