// Copying, renaming and deleting documents and data files inside an exchange folder, and deleting local
// files into the trash or a folder of deleted files.
#include "transport/vuskConnection.h"

#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "transport/ExchangeKind.h"
#include "transport/FileReplace.h"
#include "transport/vuskConnector.h"

#include <QFile>

#include <memory>

namespace {

// A local item that lives behind a connector (an Outlook folder) is deleted by that connector, whatever the
// mode asks for: it is no file to move to the trash or a folder.
bool isConnectorItem(const QString& file)
{
    return vuskConnector::KindOf(file) == vuskConnector::Kind::Outlook;
}

bool deleteConnectorItem(vuskConnector* local, const QString& file, QString& error)
{
    std::unique_ptr<vuskConnector> own;
    if (!local) {
        own = std::make_unique<vuskConnector>();
        local = own.get();
    }
    if (local->DeleteItem(file))
        return true;
    error = local->Message.isEmpty() ? StdRes::GetText(Text::FileMissing) : local->Message;
    return false;
}

} // namespace

bool vuskConnection::DublicateDocument(const QString& url1, const QString& url2, bool onlyhttp)
{
    Q_UNUSED(onlyhttp);
    return exchange(url1).copyDocument(url1, url2);
}

bool vuskConnection::RenameDocument(const QString& url1, const QString& url2, bool nohttp)
{
    Q_UNUSED(nohttp);
    Missing = false;
    return exchange(url1).renameDocument(url1, url2);
}

bool vuskConnection::PutBackDocument(const QString& url1, const QString& url2)
{
    LastError.clear();
    return exchange(url1).putBack(url1, url2);
}

bool vuskConnection::DeleteToRecycleBin(const QString& file)
{
    if (isConnectorItem(file))
        return deleteConnectorItem(connector_dst ? connector_dst : connector_src, file, LastError);
    if (!StdModul::FileExists(file)) {
        LastError = StdRes::GetText(Text::FileMissing);
        return false;
    }
    // The freedesktop trash of the user, without a question.
    QFile::moveToTrash(file);
    if (StdModul::FileExists(file)) {
        LastError = StdRes::GetText(Text::DeleteFailed);
        return false;
    }
    return true;
}

bool vuskConnection::DeleteToFolder(const QString& file, const QString& folder)
{
    if (isConnectorItem(file))
        return deleteConnectorItem(connector_dst ? connector_dst : connector_src, file, LastError);
    if (!StdModul::FileExists(file)) {
        LastError = StdRes::GetText(Text::FileMissing);
        return false;
    }
    // Every moved file keeps a name of its own: two deleted files of one name (from two folders, or the
    // same file deleted twice within a second) are both kept.
    QString target;
    FileReplace::moveToNewName(file, StdModul::AddSeparator(folder) + StdModul::FileName(file), &target);
    const bool moved = !target.isEmpty() && StdModul::FileExists(target);
    // The file is deleted only once its copy is in the folder; a failed move keeps it where it was.
    if (moved && StdModul::FileExists(file))
        StdModul::DeleteFile(file);
    const bool left = StdModul::FileExists(file);
    if (!moved || left) {
        LastError = StdRes::GetText(Text::MoveFailed);
        return false;
    }
    return true;
}

bool vuskConnection::DeleteDocument(const QString& name, const QString& id)
{
    if (isConnectorItem(name))
        return deleteConnectorItem(connector_dst ? connector_dst : connector_src, name, LastError);
    return exchange(name).deleteDocument(name, id);
}

bool vuskConnection::RemoveDocument(const QString& NameID)
{
    return exchange(NameID).removeDocument(NameID);
}

QList<SyncConnection::FolderFile> vuskConnection::ListSideFiles(const QString& folder)
{
    LastError.clear();
    return exchange(folder).listSideFiles(folder);
}

QStringList vuskConnection::ListNames(const QString& folder, const QString& start)
{
    LastError.clear();
    return exchange(folder).listNames(folder, start);
}

QDateTime vuskConnection::DocumentDate(const QString& location)
{
    LastError.clear();
    return exchange(location).documentDate(location);
}
