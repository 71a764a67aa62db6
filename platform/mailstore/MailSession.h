#pragma once

#include <QString>

#include <memory>

class MailFolder;
class MailItem;
class MailStore;

// A session of the wrapper server over the store: after a logon it opens default folders of its mailbox
// (the default store, or the store named at the mailbox logon), stores by path, and finds items by entry
// ID in any store. What it hands out reports the wrapper's type names ("RDOMail").
class MailSession
{
public:
    explicit MailSession(std::shared_ptr<MailStore> store);

    bool Logon();
    // The store of that name; the server is not used.
    bool LogonExchangeMailbox(const QString& mailbox, const QString& server);
    // Nothing before a logon or for a number outside the default folders.
    std::shared_ptr<MailFolder> GetDefaultFolder(int number);
    // "\\" and a store name.
    std::shared_ptr<MailFolder> GetFolderFromPath(const QString& path);
    int StoreCount() const;
    // The item in the store at the position (from 1), or nothing.
    std::shared_ptr<MailItem> GetMessageFromID(int storePosition, const QString& entryId);

private:
    std::shared_ptr<MailStore> m_store;
    QString m_mailbox;
    bool m_loggedOn = false;
};
