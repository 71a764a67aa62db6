// Finding what the items of a configuration contain: files and folders below folder items, the members of
// project files, the links of web pages.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/Dependencies.h"

#include <QFile>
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

// Side files of the system's own transfers: a download's "name~" before it replaces "name", and the
// "name.~0123ab" a copy writes before it replaces its target (older versions used eight hex digits). They are
// never synchronised.
bool isTransferSideFile(const QString& name)
{
    static const QRegularExpression side(QStringLiteral(R"(\.~[0-9a-f]{6}(?:[0-9a-f]{2})?$)"));
    return name.endsWith(QLatin1Char('~')) || side.match(name).hasMatch();
}

bool isCopySideFile(const QString& name)
{
    static const QRegularExpression side(QStringLiteral(R"(\.~[0-9a-f]{6}(?:[0-9a-f]{2})?$)"));
    return side.match(name).hasMatch();
}

} // namespace

void SyncEngine::ScanNewLocalFiles(SyncDocument& syncdoc)
{
    StdLog::WriteLog(StdRes::GetText(Text::ScanningNewFiles), 2);

    vuskSync_ItemPtr itm = syncdoc.RootItem;
    while (SyncDocument::GetNextScan(itm)) {
        const QString written = itm->FullFilename();
        const QString path = StdModul::AddSeparator(syncdoc.ExtendFile(written, true));
        if (!path.isEmpty())
            ScanNewLocalPath(*itm,
                             path,
                             StdModul::AddSeparator(written),
                             syncdoc,
                             false,
                             itm->Key == QLatin1String("PathExclude"),
                             true);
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
            const QString file = syncdoc.ExtendFile(item->FullFilename(), true);
            if (!file.isEmpty())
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

    QSet<QString> names;
    for (vuskSync_ItemPtr child = itm.FirstChild(); child; child = child->NextSibling())
        names.insert(child->ParameterFilename.toLower());

    const QString separator =
        !IsPathLocation(path) || path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    const QStringList folders = connector->ListFolders(path);
    for (const QString& name : folders) {
        if (!syncdoc.IsIncludedSync(1, path + name))
            continue;
        const vuskSync_ItemPtr child = itm.SaveItem(
            exclude ? QStringLiteral("PathExclude") : QStringLiteral("Path"), name, QString(), QStringLiteral("?"));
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
    for (const QString& name : files) {
        if (isTransferSideFile(name)) {
            // What a stopped copy left is removed; a download's "~" goes when its file is run again.
            if (isCopySideFile(name) && IsPathLocation(path))
                QFile::remove(path + name);
            continue;
        }
        if (!syncdoc.IsIncludedSync(0, path + name))
            continue;
        AddScannedFile(itm, name, QString(), names, exclude);
        yieldToWindow();
        if (Cancel())
            return;
    }
}
