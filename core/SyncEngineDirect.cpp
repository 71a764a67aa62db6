// Direct synchronisation of two folders: the files of folder 1 (the configuration's SyncFolder) meet the
// files below the configuration's one folder item (folder 2) under the same names relative to each folder.
// A configuration whose folder item cannot be told, an item outside it, and a folder 1 that is absent or
// emptied are refused: read as "gone from folder 1" they would delete folder 2.
#include "core/SyncEngine.h"

#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"
#include "platform/FileSystem.h"

namespace {

// The names from below the folder item down to the item, joined with the separator given.
QString relativeTo(const vuskSync_Item& top, const vuskSync_Item& item, QChar separator)
{
    QStringList names;
    for (const vuskSync_Item* at = &item; at && at != &top; at = at->Parent().get())
        names.prepend(at->ParameterFilename());
    return names.join(separator);
}

bool isBelow(const vuskSync_Item& item, const vuskSync_Item& top)
{
    for (vuskSync_ItemPtr parent = item.Parent(); parent; parent = parent->Parent()) {
        if (parent.get() == &top)
            return true;
    }
    return false;
}

} // namespace

vuskSync_ItemPtr SyncEngine::DirectSyncFolderItem(const SyncDocument& doc, QString* refusal)
{
    vuskSync_ItemPtr sync;
    QList<vuskSync_ItemPtr> folders;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item);) {
        if (item->Key != QLatin1String("Path"))
            continue;
        folders << item;
        const vuskSync_ItemPtr parent = item->Parent();
        if (parent && !parent->Parent() &&
            item->ParameterFilename().compare(QLatin1String("$Sync"), Qt::CaseInsensitive) == 0)
            sync = item;
    }
    if (sync)
        return sync;
    if (folders.size() == 1)
        return folders.first();
    if (refusal) {
        QStringList names;
        for (const vuskSync_ItemPtr& folder : std::as_const(folders))
            names << folder->FullFilename();
        *refusal = folders.isEmpty()
                       ? QStringLiteral("Direktabgleich: die Konfiguration nennt keinen Ordner als Verz.2")
                       : QStringLiteral("Direktabgleich: die Konfiguration nennt mehrere Ordner (") +
                             names.join(QStringLiteral(", ")) +
                             QStringLiteral("), abgeglichen wird nur einer als Verz.2");
    }
    return nullptr;
}

QString SyncEngine::DirectSyncPrefix(const SyncDocument& doc)
{
    const vuskSync_ItemPtr top = DirectSyncFolderItem(doc, nullptr);
    return top ? top->FullFilename() + QLatin1Char('\\') : QString();
}

bool SyncEngine::DirectFoldersThere(SyncRunState& run)
{
    QString refusal;
    run.directTop = DirectSyncFolderItem(*run.doc, &refusal);
    if (!run.directTop) {
        LastError = refusal;
        return false;
    }
    const QString folder1 = StdModul::RemoveSeparator(run.SyncFolder);
    const QString why = FolderReachWords(folder1, run.directTop.get());
    if (why.isEmpty())
        return true;
    LastError = QStringLiteral("Verz.1 ") + UnreachableLine(folder1, why);
    return false;
}

bool SyncEngine::DirectItemMapped(SyncRunState& run, const SyncItemRun& it)
{
    if (!it.isFile || (run.directTop && isBelow(it.item, *run.directTop)))
        return true;
    // Named once for the configuration's folder item it lies in (else its top-level item).
    const vuskSync_Item* top = ConfiguredTop(it.item);
    if (!top) {
        top = &it.item;
        while (top->Parent() && top->Parent()->Parent())
            top = top->Parent().get();
    }
    const QString name = top->FullFilename();
    if (!run.refusedDirectItems.contains(name)) {
        run.refusedDirectItems.insert(name);
        ListError(name + QStringLiteral(": liegt nicht im Ordner von Verz.2, im Direktabgleich nicht abgeglichen"));
        ++run.errorCount;
    }
    return false;
}

bool SyncEngine::DirectCounterpartReachable(SyncRunState& run, const SyncItemRun& it)
{
    if (!run.directTop || (!it.dataFile.isEmpty() && it.dataFile != QLatin1String("-")))
        return true;
    const QString folder1 = StdModul::RemoveSeparator(run.SyncFolder);
    const QString file = folder1 + QLatin1Char('/') + relativeTo(*run.directTop, it.item, QLatin1Char('/'));
    if (m_unreachable.covers(file))
        return false;
    FileSystem::Reach why = FileSystem::Reach::There;
    const QString hidden = FileSystem::hiddenBelow(file, folder1, why);
    if (hidden.isEmpty())
        return true;
    NoteUnreachable(hidden, QStringLiteral("Verz.1 ") + UnreachableLine(hidden, ReachWords(why)));
    return false;
}

QString SyncEngine::DirectDataFile(const SyncRunState& run, const SyncItemRun& it)
{
    return run.directTop ? relativeTo(*run.directTop, it.item, QLatin1Char('\\')) : QString();
}
