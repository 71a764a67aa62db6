#pragma once

#include "platform/FileSystem.h"
#include "transport/vuskConnectorItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The contract every connector keeps: what the dispatcher vuskConnector may ask of the connector of one
// location kind (path, FTP, web folder, Outlook).
//
// Locations ("url") name a folder or an item in the connector's own form; a folder location ends with its
// separator ("/" or "\"). A local file ("file") is a path on this computer. Nothing throws: every member
// reports by its result and leaves the reason of a failure in Message.
//
// A member a connector does not offer keeps the default written here, and the dispatcher passes that on:
// false, an empty list, no item, or the given date.
class vuskConnectorBackend
{
public:
    virtual ~vuskConnectorBackend() = default;

    // The last error or status of the connector; "" when there is nothing to report.
    QString Message;
    // Why the folder's last listing is not whole (the server's answer was cut off or broke a bound); ""
    // when it is whole. An empty list with a problem is no empty folder: nothing in it is known.
    QString ListingProblem;
    // A connector that keeps items in a store of its own makes a missing store only when this is set;
    // otherwise the store is named as missing.
    bool MayMakeStore = false;

    // Makes the location reachable (the drive exists, the login to the server succeeded). A connector may
    // keep what it learnt (a login, a listing) and answer later calls for the same place without asking
    // again. false with Message set when the location cannot be reached.
    virtual bool Connect(const QString& url) = 0;

    // Ends what Connect opened (logs out). The connector's caches live until the connector is released.
    virtual void Disconnect() {}

    // The files of the folder, one item each, in a stable order; subfolders are not items. Each item's Path
    // is url exactly as given. A folder that does not exist or cannot be read gives an empty list. A file
    // that vanished since the connector read the folder gives no item at all, never an empty one.
    virtual QList<vuskConnectorItem> ListItems(const QString& url) = 0;

    // The names of ListItems' items; a connector that can list names without describing each file says so.
    virtual QStringList ListFileNames(const QString& url)
    {
        QStringList names;
        for (const vuskConnectorItem& item : ListItems(url))
            names.append(item.Name);
        return names;
    }

    // The names of the folder's subfolders, without "." and ".."; empty for a missing folder.
    virtual QStringList ListFolders(const QString& url) = 0;

    // Copies the item into the local file, replacing it. false (Message the reason) when the item is
    // missing or the copy failed.
    virtual bool GetItem(const QString& url, const QString& file)
    {
        Q_UNUSED(url);
        Q_UNUSED(file);
        return false;
    }

    // The names of the files the configuration holds for the folder, told before it is listed.
    virtual void KnowNames(const QString& url, const QStringList& names)
    {
        Q_UNUSED(url);
        Q_UNUSED(names);
    }

    // Stores the local file as the item, replacing an existing item only once the new copy is complete.
    // url may come back changed when the connector chose the item's final name. false with Message on
    // failure; the old item then stays.
    virtual bool SetItem(QString& url, const QString& file)
    {
        Q_UNUSED(url);
        Q_UNUSED(file);
        return false;
    }

    // Adds the local file as a new item; the connectors here store it as SetItem does.
    virtual bool AddItem(QString& url, const QString& file)
    {
        Q_UNUSED(url);
        Q_UNUSED(file);
        return false;
    }

    // Deletes the item. false (Message the reason) when it is missing or cannot be deleted.
    virtual bool DeleteItem(const QString& url)
    {
        Q_UNUSED(url);
        return false;
    }

    // Describes one item: no item when it does not exist (or is a folder) or the place cannot be reached.
    virtual std::optional<vuskConnectorItem> SelectItem(const QString& url)
    {
        Q_UNUSED(url);
        return std::nullopt;
    }
    // The same, with the item's status as the caller read it a moment ago; a connector of local files need
    // not read it again.
    virtual std::optional<vuskConnectorItem> SelectKnownItem(const QString& url, const FileSystem::Status& known)
    {
        Q_UNUSED(known);
        return SelectItem(url);
    }

    // true when the item exists.
    virtual bool Exists(const QString& url)
    {
        Q_UNUSED(url);
        return false;
    }

    // Sets the item's time of last change to dat (a UtcStamp or a local DateText; "" changes nothing) and
    // returns the time the item has afterwards ("" when it cannot be read). Without the member: dat.
    virtual QString SetDateTime(const QString& url, const QString& dat)
    {
        Q_UNUSED(url);
        return dat;
    }
    // The date (as SetDateTime takes it) the item the next SetItem of url writes is to have: a connector
    // that can gives it to the item before the item is there.
    virtual void DateOfNextItem(const QString& url, const QString& dat)
    {
        Q_UNUSED(url);
        Q_UNUSED(dat);
    }
};
