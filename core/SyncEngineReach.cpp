// Local folders a run cannot look into. A file that is not where the run looks is deleted only when its
// folder is there to say so: an absent folder (a disk not mounted, a folder moved away), a folder that held
// synchronised files and is now empty (an empty mount point), a folder that cannot be read and a link whose
// target is gone hide files, they do not delete them. Nothing below such a folder is decided; the folder is
// named once and the run does not end as a success.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncRunState.h"
#include "platform/FileSystem.h"

namespace {

const QString kEmptied = QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin");

} // namespace

QString SyncEngine::ReachWords(FileSystem::Reach why)
{
    switch (why) {
    case FileSystem::Reach::Missing:
        return QStringLiteral("existiert nicht");
    case FileSystem::Reach::DanglingLink:
        return QStringLiteral("Verknüpfung ohne Ziel");
    case FileSystem::Reach::Unreadable:
        return QStringLiteral("nicht lesbar");
    case FileSystem::Reach::NotAFolder:
        return QStringLiteral("kein Ordner");
    case FileSystem::Reach::There:
        break;
    }
    return {};
}

QString SyncEngine::UnreachableLine(const QString& folder, const QString& why)
{
    return folder + QStringLiteral(": nicht erreichbar (") + why + QStringLiteral("), nichts darin wird abgeglichen");
}

bool SyncEngine::HoldsSynchronisedFile(const vuskSync_Item& folder)
{
    for (vuskSync_ItemPtr child = folder.FirstChild(); child; child = child->NextSibling()) {
        if ((child->Key == QLatin1String("File") || child->Key == QLatin1String("Project")) &&
            child->HasParameterVersion())
            return true;
        if (child->FirstChild() && HoldsSynchronisedFile(*child))
            return true;
    }
    return false;
}

QString SyncEngine::FolderReachWords(const QString& folder, const vuskSync_Item* holder)
{
    bool empty = false;
    const FileSystem::Reach reach = FileSystem::folderReach(folder, &empty);
    if (reach != FileSystem::Reach::There)
        return ReachWords(reach);
    if (empty && holder && HoldsSynchronisedFile(*holder))
        return kEmptied;
    return {};
}

const vuskSync_Item* SyncEngine::ConfiguredTop(const vuskSync_Item& item)
{
    for (vuskSync_ItemPtr parent = item.Parent(); parent; parent = parent->Parent()) {
        if (parent->Key == QLatin1String("Path") && parent->flags == SyncItemFlag::Scan)
            return parent.get();
    }
    const vuskSync_ItemPtr parent = item.Parent();
    if (parent && parent->Parent() && parent->Key == QLatin1String("Path"))
        return parent.get();
    return nullptr;
}

bool SyncEngine::NoteUnreachable(const QString& folder, const QString& line)
{
    if (!m_unreachable.note(folder, line))
        return false;
    ListWarning(line);
    return true;
}

bool SyncEngine::TopReachable(SyncRunState& run, const vuskSync_Item& top)
{
    if (const std::optional<bool> known = m_unreachable.root(&top))
        return *known;
    const QString folder = StdModul::RemoveSeparator(run.doc->ExtendFile(top.FullFilename(), false));
    bool reachable = true;
    if (folder.startsWith(QLatin1Char('/'))) {
        const QString why = FolderReachWords(folder, &top);
        if (!why.isEmpty()) {
            NoteUnreachable(folder, UnreachableLine(folder, why));
            reachable = false;
        }
    }
    m_unreachable.setRoot(&top, reachable);
    return reachable;
}

void SyncEngine::CheckConfiguredFolders(SyncRunState& run)
{
    if (!run.TargetDir.isEmpty() || m_update)
        return;
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNextScan(item);) {
        if (item->Key == QLatin1String("Path"))
            TopReachable(run, *item);
    }
}

bool SyncEngine::LocalRootThere(SyncRunState& run, SyncItemRun& it)
{
    // A drive or share that is not there ("Q:\", "\\server\share").
    const QString root = StdModul::PathRoot(it.localfile);
    if (!root.isEmpty() && root != QLatin1String("/") && !StdModul::PathExists(root)) {
        const bool drive = it.localfile.size() >= 2 && it.localfile.at(1) == QLatin1Char(':');
        NoteUnreachable(root,
                        StdRes::GetText(drive ? Text::Drive : Text::Share) + QLatin1Char(' ') +
                            StdRes::GetText(Text::DoesNotExist) + root);
        return false;
    }
    if (run.direct && !DirectItemMapped(run, it))
        return false;
    // Below a remote folder whose listing was cut off nothing is known.
    if (it.isFile && !it.localfile.startsWith(QLatin1Char('/')) && m_unreachable.covers(it.localfile))
        return false;
    if (!it.isFile || !run.TargetDir.isEmpty() || m_update || !it.localfile.startsWith(QLatin1Char('/')))
        return true;
    if (m_unreachable.covers(it.localfile))
        return false;
    const vuskSync_Item* top = ConfiguredTop(it.item);
    return !top || TopReachable(run, *top);
}

bool SyncEngine::LocalFileReachable(SyncRunState& run, SyncItemRun& it)
{
    if (!it.isFile || !run.TargetDir.isEmpty() || m_update)
        return true;
    if (run.direct && !DirectCounterpartReachable(run, it))
        return false;
    if (it.localKind != SyncItemRun::LocalKind::Unknown || !it.localfile.startsWith(QLatin1Char('/')))
        return true;
    const vuskSync_Item* top = ConfiguredTop(it.item);
    const QString folder =
        top ? StdModul::RemoveSeparator(run.doc->ExtendFile(top->FullFilename(), false)) : QStringLiteral("/");
    FileSystem::Reach why = FileSystem::Reach::There;
    const QString hidden = FileSystem::hiddenBelow(it.localfile, folder.isEmpty() ? QStringLiteral("/") : folder, why);
    if (hidden.isEmpty())
        return true;
    NoteUnreachable(hidden, UnreachableLine(hidden, ReachWords(why)));
    return false;
}

void SyncEngine::NoteUnreadableScanFolder(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || m_unreachable.covers(path))
        return;
    const FileSystem::Reach reach = FileSystem::folderReach(path);
    // A folder that is gone has nothing in it to hide.
    if (reach == FileSystem::Reach::Unreadable || reach == FileSystem::Reach::DanglingLink) {
        const QString folder = StdModul::RemoveSeparator(path);
        NoteUnreachable(folder, UnreachableLine(folder, ReachWords(reach)));
    }
}

bool SyncEngine::NoteCutListing(const SyncLocalConnector& connector, const QString& path)
{
    const QString problem = connector.ListingProblem();
    if (problem.isEmpty())
        return false;
    const QString folder = StdModul::RemoveSeparator(path);
    // The line names the server's folder without the login it holds.
    NoteUnreachable(folder,
                    UnreachableLine(StdHttp::MaskCredentials(folder),
                                    QStringLiteral("Verzeichnisliste unvollständig: ") + problem));
    return true;
}

void SyncEngine::CountUnreachable(SyncRunState& run)
{
    for (const QString& line : m_unreachable.lines()) {
        ++run.errorCount;
        run.notCarried << line;
    }
}
