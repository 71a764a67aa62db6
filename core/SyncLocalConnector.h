#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the per-file decision and the index merge need of the connector through which they read local files. The
// transport's connector implements it; the core does not reach the file system for the decision itself.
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
    // The date the item written next at the location is to have, told before it is written: a connector that
    // can gives it to the item before the item is there, so a stop leaves no item under another date.
    virtual void DateOfNextItem(const QString& location, const QString& date)
    {
        Q_UNUSED(location);
        Q_UNUSED(date);
    }
    // Writes the item at the location into the local file as an upload reads it; false when it cannot (and
    // from a connector that cannot).
    virtual bool GetItem(const QString& location, const QString& file)
    {
        Q_UNUSED(location);
        Q_UNUSED(file);
        return false;
    }
    // Why a folder location that is no local path (a connector's store, a server) cannot be reached now; ""
    // when it can, and for local paths.
    virtual QString Unreachable(const QString& location)
    {
        Q_UNUSED(location);
        return {};
    }
    // Logs out and forgets the caches; the next use connects again.
    virtual void Disconnect() {}
    // Whether a connector's store that is missing may be made (a computer that never had one); without it a
    // missing store is named as unreachable (a disk not mounted). Off until said.
    virtual void MayMakeStore(bool may) { Q_UNUSED(may); }

    // The names of the files the configuration holds for a folder location (the index's and this computer's), told
    // before the folder is listed: a connector that names items by IDs of its own reads the IDs they travelled
    // under as given.
    virtual void KnowNames(const QString& location, const QStringList& names)
    {
        Q_UNUSED(location);
        Q_UNUSED(names);
    }
    // Looks the file up and makes it the selected item; false (no selected item) when it is not there or
    // cannot be reached.
    virtual bool SelectItem(const QString& location) = 0;
    // The file's status as the caller read it a moment ago: the next SelectItem of that location takes it
    // instead of reading the file again (a connector may ignore it). Any SelectItem forgets it; no status
    // forgets it at once.
    virtual void KnowStatus(const QString& location, std::optional<FileSystem::Status> status)
    {
        Q_UNUSED(location);
        Q_UNUSED(status);
    }
    // Of the selected item: its date as a day-first date text, its length in bytes, its CRC-32 (0 for a
    // location holding "://").
    virtual QString SelectedDatum() const = 0;
    virtual qint64 SelectedLength() const = 0;
    virtual qint32 SelectedCRC() = 0;

    // The names of the files and of the sub-folders of a folder location, in listing order; empty when the
    // folder cannot be listed (and from a connector that cannot list).
    virtual QStringList ListFileNames(const QString& location)
    {
        Q_UNUSED(location);
        return {};
    }
    virtual QStringList ListFolders(const QString& location)
    {
        Q_UNUSED(location);
        return {};
    }
    // Why the last of those listings is not whole (cut off, too large); "" when it is. Such a listing says
    // nothing of what the folder holds.
    virtual QString ListingProblem() const { return {}; }
};
