// Joining the exchange folder's index with the configuration's item tree, so that files other computers
// put into the folder appear in the configuration and every file item knows its index record.
#include "core/SyncEngine.h"

#include "base/StdModul.h"
#include "platform/DriveTable.h"

namespace {

const QString kFile = QStringLiteral("File");

// Names of the index ("\" between folders, written by any peer) and full names of items (joined with the
// separator of their path) meet in one key: lower case, "/" read as "\".
QString nameKey(const QString& name)
{
    QString key = name.toLower();
    key.replace(u'/', u'\\');
    return key;
}

// The first item under a key wins.
void remember(QHash<QString, vuskSync_ItemPtr>& lookup, const QString& key, const vuskSync_ItemPtr& item)
{
    if (!lookup.contains(key))
        lookup.insert(key, item);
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

void SyncEngine::MergeIndex(SyncDocument& syncdoc, bool addall)
{
    // Built once per merge, so that each record finds its item by key instead of a walk over the tree.
    MergeLookups lookups;
    vuskSync_ItemPtr item = syncdoc.RootItem;
    while (SyncDocument::GetNext(item)) {
        if (item->Key != kFile && item->Key != QLatin1String("FileExclude"))
            continue;
        if (!item->ParameterID.isEmpty())
            remember(lookups.byId, item->ParameterID.toLower(), item);
        remember(lookups.byName, nameKey(item->FullFilename()), item);
    }

    if (syncdoc.IsDirectSync()) {
        std::unique_ptr<SyncLocalConnector> connector =
            m_makeLocalConnector ? m_makeLocalConnector() : std::unique_ptr<SyncLocalConnector>();
        if (connector)
            MergeFolder(lookups,
                        syncdoc,
                        true,
                        *connector,
                        StdModul::AddSeparator(syncdoc.SyncFolder),
                        QStringLiteral("$Sync\\"));
        return;
    }

    m_index.EnumInit();
    while (m_index.EnumNext()) {
        if (m_index.GetItemValue(QStringLiteral("Type")) != kFile.toLower())
            continue;
        MergeIndexEntry(lookups,
                        syncdoc,
                        addall,
                        m_index.GetItemValue(QStringLiteral("Text")),
                        m_index.GetItemValue(QStringLiteral("ID")));
    }
}

void SyncEngine::MergeFolder(MergeLookups& lookups,
                             SyncDocument& syncdoc,
                             bool addall,
                             SyncLocalConnector& connector,
                             const QString& folder,
                             const QString& prefix)
{
    const QStringList files = connector.ListFileNames(folder);
    for (const QString& name : files)
        MergeIndexEntry(lookups, syncdoc, addall, prefix + name, QString());
    const QStringList folders = connector.ListFolders(folder);
    for (const QString& name : folders)
        MergeFolder(lookups, syncdoc, addall, connector, StdModul::AddSeparator(folder + name), prefix + name + u'\\');
}

void SyncEngine::MergeIndexEntry(
    MergeLookups& lookups, SyncDocument& syncdoc, bool addall, const QString& name, const QString& id)
{
    vuskSync_ItemPtr item;
    if (!id.isEmpty())
        item = lookups.byId.value(id.toLower());
    if (!item) {
        item = lookups.byName.value(nameKey(name));
        if (!item) {
            item = syncdoc.AddItem(kFile, name, QString(), QString());
            if (!item)
                return;
            if (item->IsNoScanAbove() && !addall)
                item->SetUpFlag(SyncItemFlag::New);
            remember(lookups.byName, nameKey(name), item);
        }
        if (!id.isEmpty())
            item->ParameterID = id;
        else if (item->ParameterID.isEmpty())
            item->ParameterID = StdModul::NewGuid();
        remember(lookups.byId, item->ParameterID.toLower(), item);
    }

    if (syncdoc.IsDirectSync()) {
        QString relative = name;
        StdModul::GetToken(relative, QStringLiteral("\\"));
        // The name comes from listing the folder itself; the conversion still never leaves the folder.
        const QString file = StdModul::LocalPathBelow(StdModul::AddSeparator(syncdoc.SyncFolder), relative);
        const bool exists = !file.isEmpty() && StdModul::FileExists(file);
        const QString date = exists ? StdModul::DateToStamp(StdModul::GetFileDate(file)) : QString();
        const qint64 size = exists ? StdModul::SafeFileLength(file) : 0;
        m_index.Add(QStringLiteral("ID=") + StdModul::EscapeText(item->ParameterID) +
                    QStringLiteral("|Type=file|Text=") + StdModul::EscapeText(name) + QStringLiteral("|DataFile=") +
                    StdModul::EscapeText(relative) + QStringLiteral("|DataDate=") + date +
                    QStringLiteral("|DataSize=") + QString::number(size));
    }

    item->SyncData = m_index.SelectItm;
}

void SyncEngine::RemoveIndex(SyncDocument& syncdoc)
{
    vuskSync_ItemPtr item = syncdoc.RootItem;
    while (SyncDocument::GetNext(item)) {
        // An unlinked item keeps its own links, so the walk goes on into its children and then to its old
        // next sibling.
        if (item->flags == SyncItemFlag::New && !holdsKeptItem(*item))
            item->Remove();
    }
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
