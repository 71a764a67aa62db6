/*
 * Steps through the folders and items of the open location, finds an item by its entry ID, and
 * settles what happens to a mail's file when the same mail also lies in other folders. EnumInit
 * sets the counters back; in recursive mode it collects location records instead of choosing a
 * folder to walk. The item steps work on a list of files read once per folder. Deleting and
 * restoring compare the files the store knows for one entry ID, guided by two sets of paths: those
 * received and those put among the deleted items during this connection.
 */
#include "outlook/OutlookClass.h"

#include "base/StdModul.h"
#include "platform/FileSystem.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/MailStore.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Each name goes through DefaultFolderNumber, which matches exact case, so a changed spelling here
// gives 0 and not the folder's number.
const char* const defaultNames[] = {
    "calendar", "contacts", "notes", "tasks", "inbox", "delitems", "drafts", "outbox", "sent"};

} // namespace

QList<std::shared_ptr<MailFolder>> OutlookClass::topFolders() const
{
    return m_store ? m_store->Folders() : QList<std::shared_ptr<MailFolder>>();
}

QString OutlookClass::RelativeLocation(const std::shared_ptr<MailFolder>& folder)
{
    if (!folder)
        return QStringLiteral("/");
    return folder->Name() + QLatin1Char('/') + (folder->FolderCount() > 0 ? QStringLiteral("*") : QString());
}

// The line feed at the end is what EnumCount and GetNextMail split the records by. The ID is a new
// GUID each time, so it does not identify a folder across listings.
void OutlookClass::AddLocationRecord(const QString& displayName, const QString& relativeLocation)
{
    m_locationRecords += QLatin1String("ID=") + StdModul::NewGuid() + QLatin1String("|Text=") +
                         StdModul::EscapeText(displayName) + QLatin1String("|Type=location|DataLocation=") +
                         m_location + StdModul::EscapeText(relativeLocation) + QLatin1Char('\n');
}

bool OutlookClass::EnumInit()
{
    m_itemIndex = 0;
    m_walkDir.clear();
    m_locationRecords.clear();
    m_mailCount = 0;
    if (!m_recursive) {
        m_enumFolder = fldOutlook;
        m_folderIndex = 0;
    } else {
        if (!fldOutlook && m_store) {
            for (const char* name : defaultNames) {
                const auto folder = m_store->GetDefaultFolder(DefaultFolderNumber(QLatin1String(name)));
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
    return m_enumFolder || !m_locationRecords.isEmpty();
}

// Counts from 1 and goes back to 0 after the last folder, so the next call starts over.
// GetNextMail uses the same m_folderIndex as its depth below the start folder: do not mix the two
// after one EnumInit.
QString OutlookClass::GetNextFolder()
{
    ++m_folderIndex;
    std::shared_ptr<MailFolder> next;
    if (!fldOutlook) {
        const auto top = topFolders();
        if (m_folderIndex <= top.size())
            next = top.at(m_folderIndex - 1);
    } else if (m_enumFolder) {
        next = m_enumFolder->Folder(m_folderIndex);
    }
    if (!next) {
        m_folderIndex = 0;
        return {};
    }
    return EscapeFolderName(next->Name());
}

QString OutlookClass::GetNextItem()
{
    if (!fldOutlook || !m_enumFolder) {
        m_itemIndex = 0;
        return {};
    }
    for (;;) {
        ++m_itemIndex;
        if (m_itemIndex > walkCount()) {
            // With m_walkDir empty the next call reads the folder anew, so a repeated listing sees
            // items added meanwhile.
            m_itemIndex = 0;
            m_walkDir.clear();
            return {};
        }
        // A mail removed since the look is passed; the ones after it still follow.
        currentItem = walkItem(m_itemIndex);
        if (currentItem)
            return currentItem->EntryID();
    }
}

int OutlookClass::walkCount()
{
    // Reads the files again only when the folder differs from the one last read, so positions stay
    // fixed during a walk. GetNextMail gets a fresh list just by changing m_enumFolder, which must
    // not be null here.
    if (m_walkDir != m_enumFolder->dir()) {
        m_walkFiles = m_enumFolder->ItemFiles();
        m_walkDir = m_enumFolder->dir();
    }
    return int(m_walkFiles.size());
}

std::shared_ptr<MailItem> OutlookClass::walkItem(int position)
{
    if (position < 1 || position > walkCount())
        return nullptr;
    return m_enumFolder->ItemOfFile(m_walkFiles.at(position - 1));
}

bool OutlookClass::FindItem(const QString& entryId)
{
    // Emptied first, so a miss leaves no earlier item behind for a following delete or change to
    // hit.
    currentItem.reset();
    // An item copied into two folders has one ID here: the open folder's copy is the one meant.
    if (fldOutlook)
        currentItem = fldOutlook->FindItem(entryId);
    if (currentItem)
        return true;
    if (!m_rdoSession || FolderOnly)
        return false;
    for (int i = 1; i <= m_rdoSession->StoreCount(); ++i) {
        currentItem = m_rdoSession->GetMessageFromID(i, entryId);
        if (currentItem)
            return true;
    }
    return false;
}

bool OutlookClass::inDeletedItems(const QString& path) const
{
    const std::shared_ptr<MailFolder> folder =
        m_store ? m_store->FolderAt(QFileInfo(path).path(), ItemView::Namespace) : nullptr;
    if (!folder)
        return false;
    const auto top = m_store->FolderAt(folder->storeDir(), ItemView::Namespace);
    // Only looked up: a store without deleted items gets none from a read.
    const std::shared_ptr<MailFolder> deleted = m_store->DefaultFolderOf(top, 3, false);
    // The slash keeps a folder with a longer name out: with deleted items in "/m/Del",
    // "/m/Del/cur/x" matches and "/m/Del2/cur/x" does not.
    return deleted && (path.startsWith(deleted->dir() + QLatin1Char('/')));
}

QStringList OutlookClass::sameItemFiles() const
{
    QStringList files;
    if (!currentItem || currentItem->FilePath().isEmpty() || !m_store)
        return files;
    const QString own = currentItem->FilePath();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray text = bytesOf(own);
    // Whole files are compared: a copy with the same ID but one changed byte does not count as the
    // same item.
    for (const QString& path : m_store->FilesOf(currentItem->EntryID()))
        if (path != own && bytesOf(path) == text)
            files.append(path);
    return files;
}

bool OutlookClass::DeleteFromFolder()
{
    if (!currentItem)
        return false;
    // Moved on another computer, and received in its new folder here already (changed on the way where a mail
    // program there wrote it anew): the mail keeps the flags this computer gave it, and goes through no deleted
    // items.
    const QString own = currentItem->FilePath();
    if (!own.isEmpty() && m_store && !m_received.isEmpty()) {
        // MoveOver stands last in the test, so it is tried just for another file that was received
        // here and lies outside the deleted items; if it fails, the next file gets its turn.
        for (const QString& path : m_store->FilesOf(currentItem->EntryID())) {
            if (path == own || !m_received.contains(path) || inDeletedItems(path) || !m_store->MoveOver(own, path))
                continue;
            m_received.remove(path);
            currentItem.reset();
            // Makes the next step look at the vacated position again: after removing item 3 the
            // index is 2, the step raises it to 3, finds no item there and goes on to 4.
            if (m_itemIndex > 0)
                --m_itemIndex;
            return true;
        }
    }
    const QStringList same = sameItemFiles();
    const bool keptElsewhere =
        std::any_of(same.begin(), same.end(), [this](const QString& path) { return !inDeletedItems(path); });
    if (!keptElsewhere) {
        // Held past Delete because its path is read afterwards; TakeDeletedCopy recognises the
        // copy by that path.
        const std::shared_ptr<MailItem> item = currentItem;
        if (!Delete())
            return false;
        if (!item->FilePath().isEmpty())
            m_deletedNow.insert(item->FilePath());
        return true;
    }
    // m_store is not null here: keptElsewhere needs a file from sameItemFiles, which returns none
    // without a store.
    if (!m_store->RemoveFile(currentItem->FilePath())) {
        LastError = QStringLiteral("Das Element konnte nicht gelöscht werden");
        return false;
    }
    currentItem.reset();
    if (m_itemIndex > 0)
        --m_itemIndex;
    return true;
}

void OutlookClass::NoteReceived()
{
    if (currentItem && !currentItem->FilePath().isEmpty())
        m_received.insert(currentItem->FilePath());
}

bool OutlookClass::TakeDeletedCopy(const QString& entryId,
                                   const QString& file,
                                   std::optional<qint64> date,
                                   bool* changed)
{
    *changed = false;
    if (!fldOutlook || !m_store)
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    // The copy this run deleted comes first. Where the mail still stands outside the deleted items (its file
    // goes over the new one when its deletion comes), a copy alike the user deleted is a twin, not this mail.
    QStringList files = m_store->FilesOf(entryId);
    std::stable_partition(
        files.begin(), files.end(), [this](const QString& path) { return m_deletedNow.contains(path); });
    const bool standing =
        std::any_of(files.cbegin(), files.cend(), [this](const QString& path) { return !inDeletedItems(path); });
    for (const QString& path : std::as_const(files)) {
        QFile copy(path);
        if (!inDeletedItems(path) || !copy.open(QIODevice::ReadOnly))
            continue;
        const bool same = copy.readAll() == text;
        // A copy this connection deleted is taken whatever its text. Any other needs the same
        // text, and no file of the mail may stand outside the deleted items.
        if ((!same || standing) && !m_deletedNow.contains(path))
            continue;
        // Two steps up from the file, past the directory that holds it, to the folder itself:
        // "/m/Del/cur/x" gives "/m/Del".
        const auto folder = m_store->FolderAt(QFileInfo(QFileInfo(path).path()).path(), fldOutlook->view());
        const auto item = folder ? MailItem::Load(folder, path) : nullptr;
        if (!item)
            continue;
        // Set before the move, while path still names the file. A copy with another text is not
        // dated, as its text is still to be written.
        if (date && same)
            FileSystem::setFileTimes(path, *date);
        if (!item->Move(fldOutlook))
            continue;
        m_deletedNow.remove(path);
        currentItem = item;
        *changed = !same;
        return true;
    }
    return false;
}

// currentItem's own file is not in the list, so it stays even when it lies among the deleted items
// itself.
void OutlookClass::DropDeletedCopies()
{
    for (const QString& path : sameItemFiles())
        if (inDeletedItems(path))
            m_store->RemoveFile(path);
}
