#include "platform/mailstore/MailSession.h"

#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailStore.h"

MailSession::MailSession(std::shared_ptr<MailStore> store)
    : store_(std::move(store))
{}

bool MailSession::Logon()
{
    mailbox_ = store_->DefaultStoreName();
    loggedOn_ = !mailbox_.isEmpty();
    return loggedOn_;
}

bool MailSession::LogonExchangeMailbox(const QString& mailbox, const QString& server)
{
    Q_UNUSED(server);
    loggedOn_ = store_->StoreNames().contains(mailbox);
    mailbox_ = loggedOn_ ? mailbox : QString();
    return loggedOn_;
}

std::shared_ptr<MailFolder> MailSession::GetDefaultFolder(int number)
{
    if (!loggedOn_)
        return nullptr;
    const auto top = store_->StoreFolder(mailbox_, ItemView::Session);
    return top ? store_->DefaultFolderOf(top, number) : nullptr;
}

std::shared_ptr<MailFolder> MailSession::GetFolderFromPath(const QString& path)
{
    if (!loggedOn_ || !path.startsWith(QLatin1String("\\\\")))
        return nullptr;
    return store_->StoreFolder(path.mid(2), ItemView::Session);
}

int MailSession::StoreCount() const
{
    return loggedOn_ ? int(store_->Folders(ItemView::Session).size()) : 0;
}

std::shared_ptr<MailItem> MailSession::GetMessageFromID(int storePosition, const QString& entryId)
{
    const auto stores = store_->Folders(ItemView::Session);
    if (!loggedOn_ || storePosition < 1 || storePosition > stores.size())
        return nullptr;
    return store_->FindBelow(stores.at(storePosition - 1), entryId);
}
