#pragma once

#include <QString>

// What the per-file decision needs of the connector through which it reads local files. The transport's
// connector implements it; the core does not reach the file system for the decision itself.
class SyncLocalConnector
{
public:
    virtual ~SyncLocalConnector() = default;

    // Sets the item's date where the connector can and returns the date it has afterwards; the given date
    // when it cannot.
    virtual QString SetDateTime(const QString& location, const QString& date)
    {
        Q_UNUSED(location);
        return date;
    }
    // Logs out and forgets the caches; the next use connects again.
    virtual void Disconnect() {}

    // Looks the file up and makes it the selected item; false (no selected item) when it is not there or
    // cannot be reached.
    virtual bool SelectItem(const QString& location) = 0;
    // Of the selected item: its date as a day-first date text, its length in bytes, its CRC-32 (0 for a
    // location holding "://").
    virtual QString SelectedDatum() const = 0;
    virtual qint32 SelectedLength() const = 0;
    virtual qint32 SelectedCRC() = 0;
};
