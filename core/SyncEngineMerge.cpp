// Joining the exchange folder's index with the configuration's item tree, so that files other computers
// put into the folder appear in the configuration and every file item knows its index record.
#include "core/SyncEngine.h"

#include "base/StdModul.h"
#include "core/PathNames.h"
#include "core/SyncModuleExeIndex.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/MountRoot.h"

#include <QSet>

#include <vector>

namespace {

const QString kFile = QStringLiteral("File");

// Names of the index ("\" between folders, written by any peer) and full names of items (joined with the
// separator of their path) meet in one key: "/" read as "\", compared as lower case.
QString nameKey(const QString& name)
{
    if (!name.contains(u'/'))
        return name;
    QString key = name;
    key.replace(u'/', u'\\');
    return key;
}

// Every item below the root in the order of SyncDocument::GetNext, with its full name when named is true
// (else "").
template <typename F>
void forEachItem(const vuskSync_ItemPtr& root, bool named, F visit)
{
    // The next item of each level still to visit, and the full name of that level's parent.
    std::vector<std::pair<vuskSync_ItemPtr, QString>> pending;
    if (root)
        pending.emplace_back(root->FirstChild(), QString());
    while (!pending.empty()) {
        if (!pending.back().first) {
            pending.pop_back();
            continue;
        }
        const vuskSync_ItemPtr item = pending.back().first;
        pending.back().first = item->NextSibling();
        const QString name = named ? item->FullFilenameBelow(pending.back().second) : QString();
        visit(item, name);
        if (item->FirstChild())
            pending.emplace_back(item->FirstChild(), name);
    }
}

// True when an item below it is one of the configuration's own: a folder marked as shown only may have
// been an ordinary folder of configured items before, and dropping it would drop them too.
bool holdsKeptItem(const vuskSync_Item& folder)
{
    for (vuskSync_ItemPtr child = folder.FirstChild(); child; child = child->NextSibling()) {
        if (child->flags != SyncItemFlag::New || holdsKeptItem(*child))
            return true;
    }
    return false;
}

} // namespace

PackedText SyncEngine::MergeLookups::idOf(const vuskSync_ItemPtr& item)
{
    return item->PackedParameterID();
}

QString SyncEngine::MergeLookups::nameOf(const vuskSync_ItemPtr& item)
{
    return nameKey(item->FullFilename());
}

bool SyncEngine::MergeLookups::merged(const vuskSync_Item& item)
{
    return item.Key == kFile || item.Key == QLatin1String("FileExclude");
}

// The names are looked up only for a record whose ID no item has (a file new to this computer). Until then the
// merge has changed nothing in the tree, so they are the names it held at the start.
HashedLookup<vuskSync_ItemPtr>& SyncEngine::MergeLookups::names(const SyncDocument& syncdoc)
{
    if (!m_namesMade) {
        m_namesMade = true;
        forEachItem(syncdoc.RootItem, true, [this](const vuskSync_ItemPtr& item, const QString& name) {
            // The text is what the look-up's own key gives for the item: no second walk up its names.
            if (merged(*item))
                m_byName.insert(nameKey(name), item, true);
        });
    }
    return m_byName;
}

void SyncEngine::MergeIndex(SyncDocument& syncdoc, bool addall)
{
    // Built once per merge, so that each record finds its item by key instead of a walk over the tree.
    MergeLookups lookups;
    forEachItem(syncdoc.RootItem, false, [&lookups](const vuskSync_ItemPtr& item, const QString&) {
        PackedText::Buffer id;
        if (MergeLookups::merged(*item) && item->HasParameterID())
            lookups.byId.insert(item->ParameterID(id), item, true);
    });

    if (syncdoc.IsDirectSync()) {
        std::unique_ptr<SyncLocalConnector> connector =
            m_makeLocalConnector ? m_makeLocalConnector() : std::unique_ptr<SyncLocalConnector>();
        // Folder 1's files take the names of the configuration's folder item; without one nothing is merged.
        lookups.directPrefix = DirectSyncPrefix(syncdoc);
        if (connector && !lookups.directPrefix.isEmpty()) {
            const QString folder = StdModul::AddSeparator(syncdoc.SyncFolder);
            // The lock of the run lies in folder 1 and is none of its files.
            MergeFolder(lookups,
                        syncdoc,
                        true,
                        *connector,
                        folder,
                        lookups.directPrefix,
                        PathNames::FileName(SyncModuleExe::IndexUrl(folder)) + QStringLiteral(".lock"));
        }
        return;
    }

    const QString file = kFile.toLower();
    m_index.EnumInit();
    QByteArrayView type;
    QByteArrayView text;
    QByteArrayView rawId;
    for (qint32 n = 1; m_index.EnumNext(); ++n) {
        // The window stays responsive while a large index is merged.
        if (n % 1024 == 0)
            yieldToWindow();
        m_index.SelectItm->GetRawValues({{QLatin1StringView("Type"), &type},
                                         {QLatin1StringView("Text"), &text},
                                         {QLatin1StringView("ID"), &rawId}});
        if (type != "file" && vuskSync_DataItem::RawValue(type) != file)
            continue;
        const QString id = vuskSync_DataItem::RawValue(rawId);
        // The usual record, of a file this computer knows: its name is not needed.
        if (const vuskSync_ItemPtr known = id.isEmpty() ? nullptr : lookups.byId.find(id)) {
            known->SyncData = m_index.SelectItm;
            continue;
        }
        MergeIndexEntry(lookups, syncdoc, addall, vuskSync_DataItem::RawValue(text), id);
    }
}

void SyncEngine::MergeFolder(MergeLookups& lookups,
                             SyncDocument& syncdoc,
                             bool addall,
                             SyncLocalConnector& connector,
                             const QString& folder,
                             const QString& prefix,
                             const QString& skipped)
{
    const QStringList files = connector.ListFileNames(folder);
    if (NoteCutListing(connector, folder))
        return;
    for (const QString& name : files) {
        // A name of bytes that are not UTF-8 opens no file by its text: named, not taken.
        if (FileSystem::hasUndecodedBytes(name))
            notCarried(prefix + FileSystem::shownName(name),
                       QStringLiteral("der Dateiname ist kein gültiges UTF-8 (aus einer anderen Kodierung) - die "
                                      "Datei bleibt unverändert und wird abgeglichen, sobald sie umbenannt ist"));
        else if (name != skipped)
            MergeIndexEntry(lookups, syncdoc, addall, prefix + name, QString());
    }
    const QStringList folders = connector.ListFolders(folder);
    if (NoteCutListing(connector, folder))
        return;
    if (files.isEmpty() && folders.isEmpty())
        NoteUnreadableScanFolder(folder);
    for (const QString& name : folders) {
        if (MountRoot::isFileSystemsOwn(folder, name))
            continue;
        if (FileSystem::hasUndecodedBytes(name)) {
            notCarried(prefix + FileSystem::shownName(name),
                       QStringLiteral("der Ordnername ist kein gültiges UTF-8 (aus einer anderen Kodierung) - der "
                                      "Ordner wird nicht durchsucht, bis er umbenannt ist"));
            continue;
        }
        MergeFolder(lookups,
                    syncdoc,
                    addall,
                    connector,
                    StdModul::AddSeparator(folder + name),
                    prefix + name + u'\\',
                    QString());
    }
}

void SyncEngine::MergeIndexEntry(
    MergeLookups& lookups, SyncDocument& syncdoc, bool addall, const QString& name, const QString& id)
{
    vuskSync_ItemPtr item;
    if (!id.isEmpty())
        item = lookups.byId.find(id);
    if (!item) {
        const QString key = nameKey(name);
        item = lookups.names(syncdoc).find(key);
        if (!item) {
            item = syncdoc.AddItem(kFile, name, QString(), QString());
            if (!item)
                return;
            if (item->IsNoScanAbove() && !addall)
                item->SetUpFlag(SyncItemFlag::New);
            lookups.names(syncdoc).insert(key, item);
        }
        if (!id.isEmpty()) {
            // The item stays found under the ID it had as well.
            if (item->HasParameterID())
                lookups.byId.keepWhole(item->ParameterID(), item);
            item->SetParameterID(id);
        } else if (!item->HasParameterID()) {
            item->SetParameterID(StdModul::NewGuid());
        }
        lookups.byId.insert(item->ParameterID(), item, true);
    }

    if (syncdoc.IsDirectSync()) {
        const QString relative = name.mid(lookups.directPrefix.size());
        // The name comes from listing the folder itself; the conversion still never leaves the folder.
        const QString file = StdModul::LocalPathBelow(StdModul::AddSeparator(syncdoc.SyncFolder), relative);
        const bool exists = !file.isEmpty() && StdModul::FileExists(file);
        const QString date = exists ? StdModul::DateToStamp(StdModul::GetFileDate(file)) : QString();
        const qint64 size = exists ? StdModul::SafeFileLength(file) : 0;
        m_index.Add(QStringLiteral("ID=") + StdModul::EscapeText(item->ParameterID()) +
                    QStringLiteral("|Type=file|Text=") + StdModul::EscapeText(name) + QStringLiteral("|DataFile=") +
                    StdModul::EscapeText(relative) + QStringLiteral("|DataDate=") + date +
                    QStringLiteral("|DataSize=") + QString::number(size));
    }

    item->SyncData = m_index.SelectItm;
}

void SyncEngine::RemoveIndex(SyncDocument& syncdoc)
{
    // Unlinked only after the walk: an item unlinked during it is freed as soon as the walk moves into its
    // children, which then lose their way back up, and every candidate after it would stay in the tree.
    std::vector<vuskSync_ItemPtr> dropped;
    QSet<const vuskSync_Item*> inDropped;
    for (vuskSync_ItemPtr item = syncdoc.RootItem; SyncDocument::GetNext(item);) {
        const vuskSync_ItemPtr parent = item->Parent();
        if (parent && inDropped.contains(parent.get())) {
            inDropped.insert(item.get());
        } else if (item->flags == SyncItemFlag::New && !holdsKeptItem(*item)) {
            inDropped.insert(item.get());
            dropped.push_back(item);
        }
    }
    for (const vuskSync_ItemPtr& item : dropped)
        item->Remove();
}

void SyncEngine::ScanDrives(SyncDocument& syncdoc)
{
    if (!syncdoc.RootItem)
        return;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString drive = QString(QChar(letter)) + QLatin1Char(':');
        if (DriveTable::driveType(drive) == DriveTable::NoRootDir)
            continue;
        syncdoc.RootItem->SaveItem(QStringLiteral("Path"), drive, QString(), QStringLiteral("?"));
    }
}
