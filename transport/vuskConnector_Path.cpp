#include "transport/vuskConnector_Path.h"

#include "core/PathNames.h"

#include "base/DateFields.h"
#include "base/StdModulFiles.h"
#include "base/StdTime.h"
#include "platform/FileSystem.h"
#include "transport/FileReplace.h"
#include "transport/WrittenSecond.h"

#include <QDateTime>
#include <QFile>

bool vuskConnector_Path::Connect(const QString& url)
{
    // A path from the file system's root: that root is always there (asked for every file of a run).
    if (url.startsWith(u'/') && !(url.size() >= 2 && url[1] == u':'))
        return true;
    if (StdModul::RootExists(StdModul::AddSeparator(url)))
        return true;
    Message = QStringLiteral("Laufwerk existiert nicht");
    return false;
}

void vuskConnector_Path::scanFolder(const QString& folder)
{
    if (m_scanValid && folder == m_scanFolder)
        return;
    // One walk of the directory; the kind of each entry comes with it, so no entry is looked at twice.
    StdModul::ListFolder(folder, &m_scanFiles, &m_scanFolders, QStringLiteral("*.*"), true);
    m_scanFolder = folder;
    m_scanValid = true;
}

std::optional<vuskConnectorItem> vuskConnector_Path::describe(const QString& folder, const QString& name)
{
    return describe(folder, name, FileSystem::status(folder + name));
}

std::optional<vuskConnectorItem>
vuskConnector_Path::describe(const QString& folder, const QString& name, const FileSystem::Status& st)
{
    if (!st.exists || st.folder)
        return std::nullopt;
    vuskConnectorItem item;
    item.Name = name;
    item.Path = folder;
    item.length = st.size;
    item.Datum = DateFields::stamp(DateFields::utcFieldsOf(st.modified)) + QLatin1String("UTC");
    return item;
}

QList<vuskConnectorItem> vuskConnector_Path::ListItems(const QString& url)
{
    scanFolder(url);
    QList<vuskConnectorItem> items;
    items.reserve(m_scanFiles.size());
    for (const QString& name : std::as_const(m_scanFiles)) {
        // A file gone since the scan (or a folder text without its separator) gives no item.
        if (auto item = describe(url, name))
            items.append(*std::move(item));
    }
    return items;
}

QStringList vuskConnector_Path::ListFileNames(const QString& url)
{
    // The walk tells files from folders; the files are described (a stat each) only when selected.
    scanFolder(url);
    return m_scanFiles;
}

QStringList vuskConnector_Path::ListFolders(const QString& url)
{
    scanFolder(url);
    return m_scanFolders;
}

bool vuskConnector_Path::GetItem(const QString& url, const QString& file)
{
    Message = FileReplace::copyReplacing(url, file);
    return Message.isEmpty();
}

bool vuskConnector_Path::SetItem(QString& url, const QString& file)
{
    StdModul::MakePath(PathNames::ParentPath(url));
    // The old item goes only when the rename puts the complete copy in its place, so a failed copy never
    // costs the item that was there.
    Message = FileReplace::copyReplacing(file, url);
    return Message.isEmpty();
}

bool vuskConnector_Path::AddItem(QString& url, const QString& file)
{
    return SetItem(url, file);
}

bool vuskConnector_Path::DeleteItem(const QString& url)
{
    m_scanValid = false;
    // Unlinking needs no write permission on the file itself, so a read-only item goes like any other.
    QFile item(url);
    if (!item.remove()) {
        Message = item.errorString();
        return false;
    }
    Message.clear();
    return true;
}

bool vuskConnector_Path::Exists(const QString& url)
{
    return StdModul::FileExists(url);
}

std::optional<vuskConnectorItem> vuskConnector_Path::SelectItem(const QString& url)
{
    return SelectKnownItem(url, FileSystem::status(url));
}

std::optional<vuskConnectorItem> vuskConnector_Path::SelectKnownItem(const QString& url,
                                                                     const FileSystem::Status& known)
{
    const QString folder = PathNames::ParentPath(url);
    const QString name = PathNames::FileName(url);
    FileSystem::Status st = known;
    // A file that is there needs no look at its drive; a missing one says why.
    if (!st.exists && !Connect(folder))
        return std::nullopt;
    if (st.exists && !st.folder && WaitOutWrittenStep(st.modified, folder))
        st = FileSystem::status(url);
    return describe(folder, name, st);
}

QString vuskConnector_Path::SetDateTime(const QString& url, const QString& dat)
{
    StdTime::SetFileTimeUtc(url, dat);
    return StdTime::FileTimeUtc(url);
}
