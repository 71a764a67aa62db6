// Local folders a run cannot look into. A file that is not where the run looks is deleted only when its
// folder is there to say so: an absent folder (a disk not mounted, a folder moved away), a folder that held
// synchronised files and is now empty (an empty mount point), a folder that cannot be read and a link whose
// target is gone hide files, they do not delete them. The same holds one level further down: a folder below
// the configured one that held synchronised files and is now empty, or on which another disk was mounted at
// the last scan and is not now (a USB disk or share mounted on docs/Fotos). Nothing below such a folder is
// decided; the folder is named once and the run does not end as a success.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SyncLocalConnector.h"
#include "core/SyncRunState.h"
#include "platform/FileSystem.h"
#include "platform/MountRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace {

const QString kEmptied = QStringLiteral("leer, beim letzten Abgleich lagen Dateien darin");
const QString kUnmounted =
    QStringLiteral("beim letzten Abgleich war hier ein anderer Datenträger eingehängt, jetzt nicht");
const QString kNoDisk = QStringLiteral("leerer Einhängepunkt, kein Datenträger eingehängt");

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

QString SyncEngine::UnreachableLine(const QString& folder, const QString& why) const
{
    QString line =
        folder + QStringLiteral(": nicht erreichbar (") + why + QStringLiteral("), nichts darin wird abgeglichen");
    // A folder emptied on purpose, or a disk given up for good: the user learns how its files go everywhere.
    // An emptied folder is confirmed without a window too; a disk's files may be elsewhere than its folder.
    if (why == kEmptied)
        line +=
            QStringLiteral(". Sollen die Dateien überall gelöscht werden: ") + DeleteWords(Settings.filename(), folder);
    else if (why == kUnmounted)
        line += QStringLiteral(". ") + DeleteOnPurposeWords();
    return line;
}

QString SyncEngine::DeleteOnPurposeWords()
{
    return QStringLiteral("Sollen die Dateien überall gelöscht werden: ") + WindowDeleteWords();
}

QString SyncEngine::WindowDeleteWords()
{
    // The captions as the window shows them, in the order they are clicked.
    return QStringLiteral("unter „Konfiguration“ „Datei-Liste“ „auch Dateien, die bereits im Sync-Verzeichnis "
                          "enthalten sind, hinzufügen oder löschen“ die Dateien oder ihren Ordner markieren, dann "
                          "„Löschen“ „markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen“");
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
    // An empty place to mount a disk that has none mounted: what is put there now would be taken for the
    // disk's files once it is back, whatever states the configuration holds.
    if (empty && MountRoot::isMountPlace(folder))
        return kNoDisk;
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
    if (!m_unreachableAtResult)
        ListWarning(line);
    return true;
}

bool SyncEngine::TopReachable(SyncRunState& run, const vuskSync_Item& top)
{
    if (const std::optional<bool> known = m_unreachable.root(&top))
        return *known;
    const QString location = run.doc->ExtendFile(top.FullFilename(), false);
    const QString folder = StdModul::RemoveSeparator(location);
    bool reachable = true;
    QString why;
    // States another installation made say nothing of what lay in the folder here: an empty folder of a
    // copied configuration is one a new computer has, not one emptied since this computer's last run. Nor
    // do states made on another disk: an empty disk mounted now is filled.
    if (folder.startsWith(QLatin1Char('/')))
        why = FolderReachWords(folder, StatesNotedHere(*run.doc) && !DiskChangedAt(run, folder) ? &top : nullptr);
    // Emptied on purpose, the user says: its files are judged as gone, deleted as the confirmed vanished are.
    if (why == kEmptied && ConfirmsDeletionIn(run, folder))
        why.clear();
    else if (location.contains(QLatin1String("://")) && connectorLocal())
        // A store or server that is not there decides nothing for its items.
        why = connectorLocal()->Unreachable(location);
    if (!why.isEmpty()) {
        NoteUnreachable(folder, UnreachableLine(folder, why));
        reachable = false;
    }
    m_unreachable.setRoot(&top, reachable);
    return reachable;
}

void SyncEngine::CheckConfiguredFolders(SyncRunState& run)
{
    run.hiddenMounts.clear();
    if (SyncLocalConnector* local = connectorLocal())
        local->MayMakeStore(false);
    // When the states were last noted: the configuration's save, or a note of a run stopped since.
    for (const QString& file : {run.doc->filename(), run.doc->StateFile()}) {
        const QFileInfo info(file);
        if (!file.isEmpty() && info.exists() &&
            (!run.statesNoted.isValid() || info.lastModified().toUTC() > run.statesNoted))
            run.statesNoted = info.lastModified().toUTC();
    }
    if (!run.TargetDir.isEmpty() || m_update)
        return;
    // Folder items of a kind whose files a run cannot carry: refused with the reason, never taken as empty.
    for (vuskSync_ItemPtr item = run.doc->RootItem->FirstChild(); item; item = item->NextSibling()) {
        if (item->Key != QLatin1String("Path"))
            continue;
        const QString location = run.doc->ExtendFile(item->FullFilename(), false);
        QString why;
        if (location.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
            why = QStringLiteral("ein FTP-Ordner kann Sync-Verzeichnis sein, aber kein Eintrag der Konfiguration");
        else if ((location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                  location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) &&
                 item->flags != SyncItemFlag::Scan && !item->FirstChild())
            why = QStringLiteral("ein WebDAV-Ordner wird nur mit „scan“ durchsucht, ohne bleibt er leer");
        if (why.isEmpty())
            continue;
        const QString folder = StdModul::RemoveSeparator(location);
        NoteUnreachable(folder, folder + QStringLiteral(": wird nicht abgeglichen (") + why + QLatin1Char(')'));
        m_unreachable.setRoot(item.get(), false);
    }
    // A missing store of items is made only where this configuration never had an item of it in step on
    // this installation (a computer joining); states of another installation (a copied configuration) are
    // no sign. Where it had one, the store is on a disk not mounted or was moved away.
    const bool statesHere = StatesNotedHere(*run.doc);
    if (SyncLocalConnector* local = connectorLocal()) {
        bool storeSeen = false;
        if (statesHere) {
            for (const auto& [item, folder] : StateFolders(*run.doc))
                storeSeen = storeSeen || (folder.contains(QLatin1String("://")) && HoldsSynchronisedFile(*item));
        }
        local->MayMakeStore(!storeSeen);
    }
    HoldConfiguredFolders(run);
    JudgeFolderDisks(run, statesHere);
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNextScan(item);) {
        if (item->Key == QLatin1String("Path"))
            TopReachable(run, *item);
    }
    // A folder that had a disk of its own at the last run and has none now shows the folder beneath the
    // disk: empty, gone (a mount point the system removes again) or another disk's. It stays remembered
    // while files in it are in step; a disk given up, its files deleted everywhere, is forgotten. The disks a
    // copied configuration remembers are the other computer's.
    const QStringList mounts = statesHere ? SplitNames(run.doc->Mounts) : QStringList();
    if (mounts.isEmpty())
        return;
    QHash<QString, const vuskSync_Item*> folderItems;
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
        if (item->Key == QLatin1String("Path"))
            folderItems.insert(QDir::cleanPath(run.doc->ExtendFile(item->FullFilename(), false)), item.get());
    }
    for (const QString& name : mounts) {
        const QString folder = QDir::cleanPath(run.doc->ExtendFile(name, false));
        if (name.isEmpty() || !folder.startsWith(QLatin1Char('/')) || MountRoot::isMountRoot(folder))
            continue;
        if (m_unreachable.covers(folder)) {
            // Not looked at in this run: what it is now is not known.
            run.hiddenMounts << name;
            continue;
        }
        // Only a synchronisation keeps its states in the items; a backup's items are found again by each scan.
        const vuskSync_Item* item = folderItems.value(folder);
        if (run.doc->IsSync() && (!item || !HoldsSynchronisedFile(*item)))
            continue;
        run.hiddenMounts << name;
        NoteUnreachable(folder, UnreachableLine(folder, kUnmounted));
    }
}

void SyncEngine::HoldConfiguredFolders(SyncRunState& run)
{
    for (vuskSync_ItemPtr item = run.doc->RootItem->FirstChild(); item; item = item->NextSibling()) {
        if (item->Key != QLatin1String("Path") || m_unreachable.root(item.get()))
            continue;
        const QString folder = QDir::cleanPath(run.doc->ExtendFile(item->FullFilename(), false));
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        // A folder that is not there is named by the checks of its reach.
        const LinkTrust::Held& held = m_links.hold(folder);
        if (held.refused.isEmpty())
            continue;
        NoteUnreachable(folder, RefusedLinkLine(held.refused));
        m_unreachable.setRoot(item.get(), false);
    }
}

QStringList SyncEngine::SplitNames(const QString& joined)
{
    QStringList names;
    QString rest = joined;
    while (!rest.isEmpty()) {
        names << StdModul::UnescapeText(StdModul::GetEscapedToken(rest, QStringLiteral("|")));
    }
    return names;
}

QString SyncEngine::JoinNames(const QStringList& names)
{
    QStringList escaped;
    for (const QString& name : names)
        escaped << StdModul::EscapeText(name);
    return escaped.join(QLatin1Char('|'));
}

void SyncEngine::NoteScannedMount(const QString& written, const QString& folder)
{
    if (MountRoot::isMountRoot(folder))
        m_mountsSeen << StdModul::RemoveSeparator(written);
}

void SyncEngine::NoteItemMounts(SyncRunState& run)
{
    m_mountsSeen.clear();
    for (vuskSync_ItemPtr item = run.doc->RootItem; SyncDocument::GetNext(item);) {
        if (item->Key != QLatin1String("Path"))
            continue;
        const QString written = item->FullFilename();
        const QString folder = StdModul::RemoveSeparator(run.doc->ExtendFile(written, false));
        if (folder.startsWith(QLatin1Char('/')) && !m_unreachable.covers(folder))
            NoteScannedMount(written, folder);
    }
}

void SyncEngine::RememberMounts(SyncRunState& run)
{
    if (!run.executing || run.flags.readonly || !run.TargetDir.isEmpty() || m_update)
        return;
    QStringList mounts = m_mountsSeen + run.hiddenMounts;
    mounts.removeDuplicates();
    run.doc->Mounts = JoinNames(mounts);
}

namespace {

// The newest file date of the states below a folder item, as a UtcStamp.
QString newestState(const vuskSync_Item& folder)
{
    QString newest;
    for (vuskSync_ItemPtr child = folder.FirstChild(); child; child = child->NextSibling()) {
        if (child->FirstChild()) {
            newest = std::max(newest, newestState(*child));
            continue;
        }
        if (!child->HasParameterVersion())
            continue;
        const QString date = child->ParameterVersion().section(QLatin1Char('|'), 0, 0);
        newest = std::max(newest, date.endsWith(QLatin1String("UTC")) ? date : StdTime::LocalTextToUtc(date));
    }
    return newest;
}

} // namespace

// The deepest folder item above a missing file (below its configured folder) that is there: when it is
// empty although it held synchronised files, a disk mounted on it may not be mounted now. A folder whose files
// were deleted one by one changed when they went, after they were in step and after the configuration noted
// their states; the folder beneath a disk cannot change while the disk is on it, so it changed before (files
// copied with their old dates say nothing of when the disk was last there). A folder the system names as a
// place to mount a disk (the file-system table, /media, /mnt) is a disk not mounted when it is empty or gone,
// and is remembered as one from then on.
QString
SyncEngine::EmptiedFolderAbove(SyncRunState& run, const vuskSync_Item& item, const vuskSync_Item* top, QString& why)
{
    for (vuskSync_ItemPtr parent = item.Parent(); parent && parent.get() != top && parent->Parent();
         parent = parent->Parent()) {
        if (parent->Key != QLatin1String("Path"))
            continue;
        const QString folder = StdModul::RemoveSeparator(run.doc->ExtendFile(parent->FullFilename(), false));
        if (run.filledFolders.contains(folder))
            break;
        bool empty = false;
        const FileSystem::Reach reach = FileSystem::folderReach(folder, &empty);
        if (reach == FileSystem::Reach::There && !empty)
            run.filledFolders.insert(folder);
        if (reach == FileSystem::Reach::Missing) {
            if (MountPlaceHolding(run, *parent, folder)) {
                why = ReachWords(reach);
                return folder;
            }
            continue;
        }
        if (reach != FileSystem::Reach::There || !empty || run.emptiedOnPurpose.contains(folder))
            break;
        if (HoldsSynchronisedFile(*parent) && ConfirmsDeletionIn(run, folder)) {
            run.emptiedOnPurpose.insert(folder);
            return {};
        }
        const bool held = HoldsSynchronisedFile(*parent);
        if (MountPlaceHolding(run, *parent, folder)) {
            why = held ? kEmptied : kNoDisk;
            return folder;
        }
        // An earlier run took the folder's files for deletions and holds them: the folder was judged then.
        if (HoldsHeldFile(run, *parent)) {
            run.emptiedOnPurpose.insert(folder);
            return {};
        }
        // An empty disk in place of the one the states were made on is filled.
        if (!held || DiskChangedAt(run, folder))
            break;
        why = kEmptied;
        const QDateTime changed = QFileInfo(folder).lastModified().toUTC();
        if ((run.statesNoted.isValid() && changed < run.statesNoted) ||
            changed.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("UTC") < newestState(*parent))
            return folder;
        // Every file of a folder emptied at once asks here: the walk over its states is done for the first.
        run.emptiedOnPurpose.insert(folder);
        return {};
    }
    return {};
}

bool SyncEngine::MountPlaceHolding(SyncRunState& run, const vuskSync_Item& folderItem, const QString& folder)
{
    auto known = run.mountPlaces.constFind(folder);
    if (known == run.mountPlaces.constEnd())
        known = run.mountPlaces.insert(folder, MountRoot::isMountPlace(folder));
    if (!known.value())
        return false;
    if (!HoldsSynchronisedFile(folderItem))
        return true;
    const QString written = StdModul::RemoveSeparator(folderItem.FullFilename());
    QStringList mounts = SplitNames(run.doc->Mounts);
    if (run.executing && !run.flags.readonly && !mounts.contains(written)) {
        mounts << written;
        run.doc->Mounts = JoinNames(mounts);
    }
    return true;
}

const QString& SyncEngine::TopFolder(SyncRunState& run, const vuskSync_Item& top)
{
    auto known = run.topFolders.constFind(&top);
    if (known == run.topFolders.constEnd())
        known = run.topFolders.insert(&top, StdModul::RemoveSeparator(run.doc->ExtendFile(top.FullFilename(), false)));
    return known.value();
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
    if (!it.isFile || !run.TargetDir.isEmpty() || m_update ||
        (!it.localfile.startsWith(QLatin1Char('/')) && !it.localfile.contains(QLatin1String("://"))))
        return true;
    if (m_unreachable.covers(it.localfile))
        return false;
    const vuskSync_Item* top = ConfiguredTop(it.item);
    if (!top || !TopReachable(run, *top))
        return !top;
    // Behind a link another user could have placed, the file is neither there nor deleted.
    const QString& folder = TopFolder(run, *top);
    return !it.localfile.startsWith(QLatin1Char('/')) || folder.isEmpty() ||
           !NoteRefusedLink(folder, it.localfile, &it.seenEntry, &it.seenMissing);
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
    const QString folder = top ? TopFolder(run, *top) : QStringLiteral("/");
    FileSystem::Reach why = FileSystem::Reach::There;
    // A name the look for a link found missing is asked no more: the way up starts at its folder, and ends
    // there when the downloads hold that folder open.
    const QString parent = PathNames::ParentPath(it.localfile);
    const QString from = it.seenMissing ? parent : it.localfile;
    const QString hidden = it.seenMissing && parent == HeldDownloadFolder()
                               ? QString()
                               : FileSystem::hiddenBelow(from, folder.isEmpty() ? QStringLiteral("/") : folder, why);
    if (!hidden.isEmpty()) {
        NoteUnreachable(hidden, UnreachableLine(hidden, ReachWords(why)));
        return false;
    }
    QString reason;
    const QString emptied = top ? EmptiedFolderAbove(run, it.item, top, reason) : QString();
    if (!emptied.isEmpty()) {
        NoteUnreachable(emptied, UnreachableLine(emptied, reason));
        return false;
    }
    // Without a note of where the states were made, a missing file's state may be another computer's.
    const QFileInfo local(it.localfile);
    if (run.statesUnnoted && it.item.HasParameterVersion() && !local.exists() && !local.isSymLink()) {
        it.item.SetParameterID(QString());
        it.item.SetParameterVersion(QString());
        if (run.unnotedForgotten++ == 0) {
            const QString warning = QStringLiteral("Die Dateizustände dieser Konfiguration sagen nicht, wo sie "
                                                   "gespeichert wurden (ältere Version oder kopierte Konfiguration): "
                                                   "was hier fehlt, wird geholt, nicht gelöscht");
            ListWarning(warning);
            m_runWarnings << warning;
        }
    }
    return true;
}

QString SyncEngine::RefusedLinkLine(const QString& link)
{
    return link + QStringLiteral(" ist eine Verknüpfung, die ein anderer Benutzer anlegen konnte: nicht gefolgt");
}

bool SyncEngine::NoteRefusedLink(const QString& top, const QString& path, FileSystem::Status* entry, bool* missing)
{
    const QString link = m_links.refusedLink(top, path, entry, missing);
    if (link.isEmpty())
        return false;
    NoteUnreachable(link, RefusedLinkLine(link));
    return true;
}

QString SyncEngine::ConfiguredFolderOf(SyncDocument& doc, const QString& path)
{
    QString found;
    for (vuskSync_ItemPtr item = doc.RootItem->FirstChild(); item; item = item->NextSibling()) {
        if ((item->Key != QLatin1String("Path") && item->Key != QLatin1String("PathExclude")) ||
            !doc.IsDefinedVar(item->FullFilename()))
            continue;
        const QString folder = QDir::cleanPath(doc.ExtendFile(item->FullFilename(), false));
        if (folder.startsWith(QLatin1Char('/')) && folder.size() > found.size() &&
            (path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'))))
            found = folder;
    }
    return found;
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

bool SyncEngine::ExchangeFolderMayBeThere(SyncRunState& run)
{
    if (m_update)
        return true;
    connection().MayCreateFolder = false;
    if (!IsPathLocation(run.SyncFolder) || !run.SyncFolder.startsWith(QLatin1Char('/')))
        return true;
    const QString folder = StdModul::RemoveSeparator(StdModul::ParentPath(run.SyncFolder));
    if (StdModul::PathExists(folder))
        return true;
    // An absent source of "%" is named by Connect.
    if (Settings.SyncFolder.startsWith(QLatin1Char('%')) && !SourceSelected.isEmpty() &&
        run.SyncFolder.startsWith(SourceSelected) && !StdModul::PathExists(SourceSelected))
        return true;
    bool used = !run.doc->IndexSeen.isEmpty();
    for (vuskSync_ItemPtr item = run.doc->RootItem; !used && SyncDocument::GetNext(item);)
        used = (item->Key == QLatin1String("File") || item->Key == QLatin1String("Project")) &&
               item->HasParameterVersion();
    if (used) {
        LastError = folder + QStringLiteral(": das Sync-Verzeichnis existiert nicht (Datenträger nicht eingehängt?). "
                                            "Es wird nur für eine neue Konfiguration angelegt, nichts wird "
                                            "abgeglichen");
        return false;
    }
    QString above = folder;
    while (above.size() > 1 && !StdModul::PathExists(above))
        above = above.left(std::max<qsizetype>(above.lastIndexOf(QLatin1Char('/')), 1));
    bool empty = false;
    if (FileSystem::folderReach(above, &empty) == FileSystem::Reach::There && empty && MountRoot::isMountPlace(above)) {
        LastError = folder +
                    QStringLiteral(": das Sync-Verzeichnis existiert nicht und läge im leeren "
                                   "Einhängepunkt ") +
                    above +
                    QStringLiteral(" (Datenträger nicht eingehängt?): es wird nicht angelegt, nichts wird "
                                   "abgeglichen");
        return false;
    }
    // A new configuration's exchange folder.
    StdModul::MakePath(folder);
    return true;
}

void SyncEngine::CountUnreachable(SyncRunState& run)
{
    for (const QString& line : m_unreachable.lines()) {
        ++run.errorCount;
        run.notCarried << line;
    }
}

void SyncEngine::TellUnreachableLeft()
{
    if (!std::exchange(m_unreachableAtResult, false))
        return;
    for (const QString& line : m_unreachable.lines())
        ListError(line);
}
