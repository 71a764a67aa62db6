// Finding what the items of a configuration contain: files and folders below folder items, the members of
// project files, the links of web pages.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/Dependencies.h"
#include "core/SideFiles.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/FileSystem.h"
#include "platform/MountRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Project and web-page items whose content is listed: those the configuration names itself, not the
// members and links an earlier scan added below them (which would otherwise be fetched in turn, a crawl
// that grows with every run).
bool isListedContainer(const vuskSync_Item& item)
{
    if (item.Key != QLatin1String("Project") && item.Key != QLatin1String("Url"))
        return false;
    const vuskSync_ItemPtr parent = item.Parent();
    return !parent || (parent->Key != QLatin1String("Project") && parent->Key != QLatin1String("Url"));
}

// A name the index cannot carry: its separator "\\" would make it a path of folders on every other computer.
bool carriable(const QString& name)
{
    return !name.contains(QLatin1Char('\\'));
}

// Looked up by the two paths a noted side file can have (the name itself, or the name without the ".~" and six
// hex digits a copy into it adds), so a long note costs no walk through it per file.
bool isNotedSideFile(const QSet<QString>& partials, const QString& folder, const QString& name)
{
    if (partials.isEmpty())
        return false;
    const QString whole = folder + name;
    const QString copied = name.size() > 8 ? folder + name.chopped(8) : QString();
    for (const QString& side : {whole, copied}) {
        if (!side.isEmpty() && partials.contains(side) && SideFiles::BelongsTo(side, folder, name))
            return true;
    }
    return false;
}

// True for a name that no other name of the list equals ignoring case. The index finds its records by name
// ignoring case, so of such a pair neither can be told from the other; both are named instead.
bool caseUnique(const QStringList& all, const QString& name, QSet<QString>& lowered)
{
    // ASCII names in strictly rising order ignoring case (as a folder is listed) are all different.
    const auto asciiRising = [&all] {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!QtPrivate::isAscii(QStringView(all.at(i))))
                return false;
            if (i == 0)
                continue;
            const QString& a = all.at(i - 1);
            const QString& b = all.at(i);
            const qsizetype n = qMin(a.size(), b.size());
            qsizetype k = 0;
            while (k < n && lower(a.at(k).unicode()) == lower(b.at(k).unicode()))
                ++k;
            const bool rising = k < n ? lower(a.at(k).unicode()) < lower(b.at(k).unicode()) : a.size() < b.size();
            if (!rising)
                return false;
        }
        return true;
    };
    if (lowered.isEmpty() && asciiRising())
        lowered.insert(QString()); // computed: no two names differ in case alone
    if (lowered.isEmpty()) {
        QSet<QString> seen;
        for (const QString& other : all) {
            const QString lower = StdModul::LowerCase(other);
            if (seen.contains(lower))
                lowered.insert(lower);
            seen.insert(lower);
        }
        lowered.insert(QString()); // computed
    }
    // Only the mark: no two names of the folder differ in case alone.
    return lowered.size() == 1 || !lowered.contains(StdModul::LowerCase(name));
}

} // namespace

void SyncEngine::notCarried(const QString& name, const QString& reason)
{
    m_notCarried << name + QStringLiteral(": ") + reason;
}

void SyncEngine::ScanNewLocalFiles(SyncDocument& syncdoc)
{
    StdLog::WriteLog(StdRes::GetText(Text::ScanningNewFiles), 2);
    const QStringList partials = syncdoc.NotedPartials();
    m_scanPartials = QSet<QString>(partials.cbegin(), partials.cend());
    m_mountsSeen.clear();
    // Links are judged as they are now.
    m_links.clear();

    vuskSync_ItemPtr itm = syncdoc.RootItem;
    while (SyncDocument::GetNextScan(itm)) {
        const QString written = itm->FullFilename();
        const QString path = StdModul::AddSeparator(syncdoc.ExtendFile(written, true));
        // An unreachable folder is not looked into: an empty mount point shows another disk's folder.
        if (!path.isEmpty() && !m_unreachable.covers(path)) {
            NoteScannedMount(written, path);
            ScanNewLocalPath(*itm,
                             path,
                             StdModul::AddSeparator(written),
                             syncdoc,
                             false,
                             itm->Key == QLatin1String("PathExclude"),
                             true);
        }
        StatusText(QString());
        yieldToWindow();
        if (Cancel())
            return;
    }

    // The folder walk never reaches project and web-page items; they are listed in a walk of their own.
    QList<vuskSync_ItemPtr> containers;
    for (vuskSync_ItemPtr item = syncdoc.RootItem; SyncDocument::GetNext(item);) {
        if (isListedContainer(*item))
            containers.append(item);
    }
    for (const vuskSync_ItemPtr& item : std::as_const(containers)) {
        if (item->Key == QLatin1String("Project")) {
            // A project file that cannot be read lists no members, and must not turn them into deletes.
            const QString file = syncdoc.ExtendFile(item->FullFilename(), true);
            if (!file.isEmpty() && StdModul::FileExists(file) && QFileInfo(file).isReadable())
                item->AdjustSubItems(Dependencies::ListProjectFiles(file), QStringLiteral("File"));
        } else if (m_makeWebClient) {
            const QString address = item->FullFilename();
            QString page = address;
            const std::unique_ptr<SyncWebClient> client = m_makeWebClient();
            client->GetDocument(page);
            if (client->Returnvalue >= 300 && client->Returnvalue < 400) {
                const QString location = client->HeaderField(QStringLiteral("Location"));
                if (!location.isEmpty()) {
                    page = QUrl(address).resolved(QUrl(location)).toString();
                    client->GetDocument(page);
                }
            }
            // Relative links belong to the page that was read. A page that could not be read lists nothing,
            // and must not turn its links into deletes.
            if (client->Returnvalue == 200)
                item->AdjustSubItems(StdHttp::ListHtmlLinks(client->Document, page), QStringLiteral("Url"));
        }
        yieldToWindow();
        if (Cancel())
            return;
    }
}

void SyncEngine::ScanNewLocalPath(vuskSync_Item& itm,
                                  const QString& path,
                                  const QString& pntpath,
                                  SyncDocument& syncdoc,
                                  bool allfiles,
                                  bool exclude,
                                  bool recursive)
{
    StatusText(path);
    StdLog::WriteLog(StdRes::GetText(Text::ScanPath) + QLatin1Char(' ') + pntpath, 3);

    SyncLocalConnector* connector = connectorLocal();
    if (!connector)
        return;

    // The files the folder's item has already (lower case): a folder of the same name does not hide a file,
    // which replaced it.
    QSet<QString> names;
    QStringList known;
    for (vuskSync_ItemPtr child = itm.FirstChild(); child; child = child->NextSibling()) {
        if (child->Key.startsWith(QLatin1String("File"))) {
            known.append(child->ParameterFilename());
            names.insert(StdModul::LowerCase(known.last()));
        }
    }
    connector->KnowNames(path, known);

    const QString separator =
        !IsPathLocation(path) || path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    // In a folder others may change, each link is looked at: one a stranger could have placed is not followed.
    const QString top =
        path.startsWith(QLatin1Char('/')) ? ConfiguredFolderOf(syncdoc, QDir::cleanPath(path)) : QString();
    const bool judgeLinks = !top.isEmpty() && !m_links.onlyUserBelow(top, path);
    const QStringList folders = connector->ListFolders(path);
    if (NoteCutListing(*connector, path))
        return;
    QSet<QString> folderNames;
    for (const QString& name : folders) {
        // The file system's own folder at the top of a disk is no folder of the user's.
        if (!syncdoc.IsIncludedSync(1, path + name) || MountRoot::isFileSystemsOwn(path, name))
            continue;
        if (!carriable(name)) {
            notCarried(pntpath + name, QStringLiteral("ein \\ im Ordnernamen lässt sich im Index nicht darstellen"));
            continue;
        }
        if (FileSystem::hasUndecodedBytes(name)) {
            // Bytes that are not UTF-8 (an old archive or stick) give no text that opens the folder again, here or
            // on another computer: named instead of carried.
            notCarried(pntpath + FileSystem::shownName(name),
                       QStringLiteral("der Ordnername ist kein gültiges UTF-8 (aus einer anderen Kodierung) - der "
                                      "Ordner wird nicht durchsucht, bis er umbenannt ist"));
            continue;
        }
        if (!caseUnique(folders, name, folderNames)) {
            notCarried(pntpath + name,
                       QStringLiteral("ein anderer Ordner hier heißt gleich bis auf Groß- und Kleinschreibung"));
            continue;
        }
        // A link back to a folder the walk is in would list the same files again and again, without end.
        if (recursive && path.startsWith(QLatin1Char('/')) && FileSystem::linksToFolderAbove(path + name, path)) {
            notCarried(pntpath + name,
                       QStringLiteral("Verweis auf einen Ordner, in dem er selbst liegt - wird nicht durchsucht"));
            continue;
        }
        // A folder whose disk is not mounted shows the folder beneath the disk: nothing in it is taken.
        if (m_unreachable.covers(path + name) || (judgeLinks && NoteRefusedLink(top, path + name)))
            continue;
        NoteScannedMount(pntpath + name, path + name);
        const QString key = exclude ? QStringLiteral("PathExclude") : QStringLiteral("Path");
        const vuskSync_ItemPtr child = itm.SaveItem(key, itm.ChildName(key, name), QString(), QStringLiteral("?"));
        if (recursive)
            ScanNewLocalPath(*child,
                             path + name + separator,
                             pntpath + name + separator,
                             syncdoc,
                             allfiles,
                             child->Key == QLatin1String("PathExclude"),
                             recursive);
        yieldToWindow();
        if (Cancel())
            return;
    }

    const QStringList files = connector->ListFileNames(path);
    if (NoteCutListing(*connector, path))
        return;
    if (folders.isEmpty() && files.isEmpty())
        NoteUnreadableScanFolder(path);
    const QSet<QString>& partials = m_scanPartials;
    QSet<QString> fileNames;
    const QString programCopy = vuskSyncModule::ProgramFile() + QLatin1Char('~');
    for (const QString& name : files) {
        // Only side files the run itself named are passed over; every other name is a user's file.
        if (isNotedSideFile(partials, path, name) || path + name == programCopy)
            continue;
        if (!syncdoc.IsIncludedSync(0, path + name))
            continue;
        if (!carriable(name)) {
            notCarried(pntpath + name, QStringLiteral("ein \\ im Dateinamen lässt sich im Index nicht darstellen"));
            continue;
        }
        if (FileSystem::hasUndecodedBytes(name)) {
            notCarried(pntpath + FileSystem::shownName(name),
                       QStringLiteral("der Dateiname ist kein gültiges UTF-8 (aus einer anderen Kodierung) - die "
                                      "Datei bleibt hier unverändert und wird abgeglichen, sobald sie umbenannt ist"));
            continue;
        }
        if (!caseUnique(files, name, fileNames)) {
            notCarried(pntpath + name,
                       QStringLiteral("eine andere Datei hier heißt gleich bis auf Groß- und Kleinschreibung"));
            continue;
        }
        if (judgeLinks && NoteRefusedLink(top, path + name))
            continue;
        if (SideFiles::LooksLikeSideName(name) && !names.contains(StdModul::LowerCase(name)))
            StdLog::WriteLog(pntpath + name + QStringLiteral(": named like a side file of a transfer, taken as a file"),
                             2,
                             StdLog::LogKind::Warning);
        AddScannedFile(itm, name, QString(), names, exclude);
        yieldToWindow();
        if (Cancel())
            return;
    }
}
