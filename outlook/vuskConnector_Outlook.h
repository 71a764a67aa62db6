#pragma once

#include "transport/vuskConnectorBackend.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class MailFolder;
class OutlookClass;

// The connector of "outlook://" locations: the folders of the mail store, whose items are pseudo-files named
// by their entry ID and ".msg". Reading one writes the item's standard text (vCard, iCalendar, RFC 5322);
// storing a file imports it into the item, so an item keeps its ID on every computer; any other file is
// attached to the item. An item's content is never changed by setting its date; its file takes the date.
class vuskConnector_Outlook : public vuskConnectorBackend
{
public:
    vuskConnector_Outlook();
    ~vuskConnector_Outlook() override;

    // Makes the dispatcher use this connector for "outlook://" locations.
    static void Register();

    bool Connect(const QString& url) override;
    QList<vuskConnectorItem> ListItems(const QString& url) override;
    QStringList ListFolders(const QString& url) override;
    bool GetItem(const QString& url, const QString& file) override;
    // The items' names are their entry IDs: the store reads them as the IDs its mails travelled under.
    void KnowNames(const QString& url, const QStringList& names) override;
    // A missing item is made anew; url then names the new item.
    bool SetItem(QString& url, const QString& file) override;
    // A new item whose subject is "Aufgabe" and the time; the file is not used.
    bool AddItem(QString& url, const QString& file) override;
    bool DeleteItem(const QString& url) override;
    bool Exists(const QString& url) override;
    std::optional<vuskConnectorItem> SelectItem(const QString& url) override;
    // Gives the item's file the date (its content stays) and answers the item's time as a UtcStamp; dat
    // when the item cannot be found.
    QString SetDateTime(const QString& url, const QString& dat) override;
    void DateOfNextItem(const QString& url, const QString& dat) override;

    // Called with the store folder after each look at a folder's items.
    static std::function<void(const QString& dir)> AfterLook;

private:
    bool connect(const QString& url, bool createfolder);
    vuskConnectorItem describe(const QString& entryId, const QString& folder);
    // A mail a mail program was moving while this run looked: gone from the folder and found in one looked
    // at before it came there. The mail's subject; nothing where there is none. (A mail found here and gone
    // from a folder that showed it is seen gone there when the run acts.)
    std::optional<QString> halfDoneMove(const MailFolder& folder, const QSet<QString>& listed);
    OutlookClass& outlook();

    std::unique_ptr<OutlookClass> m_outlook;
    // The item DateOfNextItem named and its date in seconds since 1970 (UTC).
    QString m_nextUrl;
    qint64 m_nextDate = 0;
    bool m_connected = false;
    QString m_last;
    // The IDs of each store folder this run's look found, those its index holds, and those it wrote or
    // deleted: a move is told apart from the run's own work.
    QHash<QString, QSet<QString>> m_listed;
    QHash<QString, QSet<QString>> m_told;
    QSet<QString> m_touched;
};
