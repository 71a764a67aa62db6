/*
 * Puts a logon check before the store's lookups and opens folders in the session view, which the
 * items found below them take over. Between calls it keeps just the logon result and the mailbox
 * name; stores are listed anew each time.
 */
#include "platform/mailstore/MailSession.h"

#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailStore.h"

MailSession::MailSession(std::shared_ptr<MailStore> store)
    : m_store(std::move(store))
{}

bool MailSession::Logon()
{
    m_mailbox = m_store->DefaultStoreName();
    m_loggedOn = !m_mailbox.isEmpty();
    return m_loggedOn;
}

bool MailSession::LogonExchangeMailbox(const QString& mailbox, const QString& server)
{
    Q_UNUSED(server);
    // A failed logon also ends an earlier one, as flag and mailbox are both overwritten.
    m_loggedOn = m_store->StoreNames().contains(mailbox);
    m_mailbox = m_loggedOn ? mailbox : QString();
    return m_loggedOn;
}

std::shared_ptr<MailFolder> MailSession::GetDefaultFolder(int number)
{
    if (!m_loggedOn)
        return nullptr;
    // Null when the mailbox's directory has gone since the logon.
    const auto top = m_store->StoreFolder(m_mailbox, ItemView::Session);
    return top ? m_store->DefaultFolderOf(top, number) : nullptr;
}

std::shared_ptr<MailFolder> MailSession::GetFolderFromPath(const QString& path)
{
    if (!m_loggedOn || !path.startsWith(QLatin1String("\\\\")))
        return nullptr;
    // The whole rest counts as one store name, looked up among the root's directories, so stores
    // added by AddStore are not found.
    return m_store->StoreFolder(path.mid(2), ItemView::Session);
}

int MailSession::StoreCount() const
{
    return m_loggedOn ? int(m_store->Folders(ItemView::Session).size()) : 0;
}

std::shared_ptr<MailItem> MailSession::GetMessageFromID(int storePosition, const QString& entryId)
{
    const auto stores = m_store->Folders(ItemView::Session);
    // With two stores, positions 1 and 2 become indexes 0 and 1.
    if (!m_loggedOn || storePosition < 1 || storePosition > stores.size())
        return nullptr;
    return m_store->FindBelow(stores.at(storePosition - 1), entryId);
}
