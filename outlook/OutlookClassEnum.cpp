#include "outlook/OutlookClass.h"

#include "base/StdModul.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/MailStore.h"

namespace {

const char* const defaultNames[] = {
    "calendar", "contacts", "notes", "tasks", "inbox", "delitems", "drafts", "outbox", "sent"};

} // namespace

QList<std::shared_ptr<MailFolder>> OutlookClass::topFolders() const
{
    return store_ ? store_->Folders() : QList<std::shared_ptr<MailFolder>>();
}

QString OutlookClass::RelativeLocation(const std::shared_ptr<MailFolder>& folder)
{
    if (!folder)
        return QStringLiteral("/");
    return folder->Name() + QLatin1Char('/') + (folder->FolderCount() > 0 ? QStringLiteral("*") : QString());
}

void OutlookClass::AddLocationRecord(const QString& displayName, const QString& relativeLocation)
{
    locationRecords_ += QLatin1String("ID=") + StdModul::NewGuid() + QLatin1String("|Text=") +
                        StdModul::EscapeText(displayName) + QLatin1String("|Type=location|DataLocation=") + location_ +
                        StdModul::EscapeText(relativeLocation) + QLatin1Char('\n');
}

bool OutlookClass::EnumInit()
{
    itemIndex_ = 0;
    locationRecords_.clear();
    mailCount_ = 0;
    if (!recursive_) {
        enumFolder_ = fldOutlook;
        folderIndex_ = 0;
    } else {
        if (!fldOutlook && store_) {
            for (const char* name : defaultNames) {
                const auto folder = store_->GetDefaultFolder(DefaultFolderNumber(QLatin1String(name)));
                if (!folder)
                    continue;
                AddLocationRecord(
                    QLatin1String("Standard '") + folder->Name() + QLatin1Char('\''),
                    QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/') +
                        (RelativeLocation(folder).endsWith(QLatin1Char('*')) ? QStringLiteral("*") : QString()));
            }
        }
        if (!fldOutlook) {
            for (const auto& folder : topFolders())
                AddLocationRecord(folder->Name(), RelativeLocation(folder));
        } else {
            for (int i = 1; i <= fldOutlook->FolderCount(); ++i) {
                const auto folder = fldOutlook->Folder(i);
                AddLocationRecord(folder->Name(), RelativeLocation(folder));
            }
        }
    }
    return enumFolder_ || !locationRecords_.isEmpty();
}

QString OutlookClass::GetNextFolder()
{
    ++folderIndex_;
    std::shared_ptr<MailFolder> next;
    if (!fldOutlook) {
        const auto top = topFolders();
        if (folderIndex_ <= top.size())
            next = top.at(folderIndex_ - 1);
    } else if (enumFolder_) {
        next = enumFolder_->Folder(folderIndex_);
    }
    if (!next) {
        folderIndex_ = 0;
        return {};
    }
    return EscapeFolderName(next->Name());
}

QString OutlookClass::GetNextItem()
{
    if (!fldOutlook || !enumFolder_) {
        itemIndex_ = 0;
        return {};
    }
    ++itemIndex_;
    if (itemIndex_ > enumFolder_->ItemCount()) {
        itemIndex_ = 0;
        return {};
    }
    currentItem = enumFolder_->Item(itemIndex_);
    if (!currentItem) {
        itemIndex_ = 0;
        return {};
    }
    return currentItem->EntryID();
}

bool OutlookClass::FindItem(const QString& entryId)
{
    currentItem.reset();
    // An item copied into two folders has one ID here: the open folder's copy is the one meant.
    if (fldOutlook)
        currentItem = fldOutlook->FindItem(entryId);
    if (currentItem)
        return true;
    if (!rdoSession_)
        return false;
    for (int i = 1; i <= rdoSession_->StoreCount(); ++i) {
        currentItem = rdoSession_->GetMessageFromID(i, entryId);
        if (currentItem)
            return true;
    }
    return false;
}
