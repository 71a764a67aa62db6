// The FTP branches of the exchange-folder connection: login, documents with their backups, data files
// (encrypted by the FTP client while they move), renames and deletes.
#include "transport/vuskConnection.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/vuskSyncModule.h"
#include "transport/DocumentRotation.h"

#include <QFile>
#include <QUuid>

namespace {

// MKD of every folder on the way to the last "/" of a path, from the top (answers ignored); true when at
// least one was sent ("/" sends none).
bool makeFolders(FtpClient& ftp, const QString& path)
{
    bool sent = false;
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1); at > 0; at = path.indexOf(QLatin1Char('/'), at + 1)) {
        ftp.MkDir(path.left(at));
        sent = true;
    }
    return sent;
}

// The text as a temporary file in the bytes the system's text files use, exactly as given, without a line
// end; "" (with the reason in error) when it cannot be written.
QString textAsFile(const QString& data, QString& error)
{
    const QString temp = vuskSyncModule::NewTempFile(QString(), QString());
    QFile file(temp);
    const QByteArray bytes = TextFile::encode(data);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        vuskSyncModule::DeleteTempFiles(temp);
        return QString();
    }
    file.close();
    return temp;
}

// The FTP server as a store of whole documents for the backup rotation.
class FtpDocumentStore : public DocumentStore
{
public:
    explicit FtpDocumentStore(FtpClient& ftp)
        : ftp_(ftp)
    {}

    bool putDocument(const QString& name, const QString& data) override
    {
        const QString temp = textAsFile(data, error_);
        if (temp.isEmpty())
            return false;
        ftp_.Key.clear();
        bool ok = ftp_.PutFile(temp, name);
        // The first save into an exchange folder that is not there yet makes it, as on a path.
        if (!ok && makeFolders(ftp_, StdModul::ParentPath(name)))
            ok = ftp_.PutFile(temp, name);
        vuskSyncModule::DeleteTempFiles(temp);
        error_ = ok ? QString() : (ftp_.LastError.isEmpty() ? StdRes::GetText(Text::UploadFailedFtp) : ftp_.LastError);
        return ok;
    }

    bool removeDocument(const QString& name) override { return remember(ftp_.Delete(name)); }
    bool renameDocument(const QString& from, const QString& to) override { return remember(ftp_.Rename(from, to)); }
    QString lastError() const override { return error_; }

private:
    bool remember(bool ok)
    {
        error_ = ok ? QString() : ftp_.LastError;
        return ok;
    }

    FtpClient& ftp_;
    QString error_;
};

} // namespace

QString vuskConnection::ftpPath(const QString& url)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, true);
    return path;
}

bool vuskConnection::connectFtp(const QString& url)
{
    StdLog::WriteLog(StdRes::GetText(Text::Connecting), 2, StdLog::LogKind::Plain);
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, true);
    ftp.Proxy = proxy;
    ftp.Port = port;
    const QString ask = QStringLiteral("?");
    if (user == ask || password == ask)
        http_GetLogin(user, password);
    if (!ftp.Connect(host, user, password)) {
        LastError = ftp.LastError;
        return false;
    }
    Connected = true;
    ftp.Transfer = 0;
    StdLog::WriteLog(StdRes::GetText(Text::Connected), 2, StdLog::LogKind::Plain);
    return true;
}

bool vuskConnection::MakeFtpFolders(const QString& path)
{
    return makeFolders(ftp, path);
}

bool vuskConnection::ftpAppendDocument(const QString& name, const QString& text)
{
    const QString path = ftpPath(name);
    const QString temp = textAsFile(text, LastError);
    if (temp.isEmpty())
        return false;
    ftp.Key.clear();
    bool ok = ftp.AppendFile(temp, path);
    if (!ok && makeFolders(ftp, StdModul::ParentPath(path)))
        ok = ftp.AppendFile(temp, path);
    vuskSyncModule::DeleteTempFiles(temp);
    if (!ok)
        LastError = ftp.LastError.isEmpty() ? StdRes::GetText(Text::UploadFailedFtp) : ftp.LastError;
    return ok;
}

QString vuskConnection::ftpGetDocument(const QString& name)
{
    const QString result = ftp.GetDocument(ftpPath(name));
    LastError = ftp.LastError;
    // The client reads a missing file as an empty document without an error; the server said 550.
    Missing = LastError.isEmpty() && ftp.LastCode() == QLatin1String("550");
    raiseStatus(QString());
    return LastError.isEmpty() ? result : QString();
}

QString vuskConnection::ftpSaveDocument(const QString& urlstr, const QString& data)
{
    FtpDocumentStore store(ftp);
    return SaveWithBackups(store, ftpPath(urlstr), data);
}

bool vuskConnection::ftpRename(const QString& url1, const QString& url2)
{
    const bool result = ftp.Rename(ftpPath(url1), ftpPath(url2));
    // The server's last reply, also on success; callers read it only after a failure.
    LastError = ftp.LastError;
    return result;
}

bool vuskConnection::ftpDelete(const QString& name)
{
    const bool result = ftp.Delete(ftpPath(name));
    LastError = ftp.LastError;
    return result;
}

bool vuskConnection::ftpFetch(const QString& namesrc, const QString& target, bool encrypted)
{
    StdModul::MakePath(StdModul::ParentPath(target));
    // The FTP client decrypts while it receives, and leaves no file when the data does not decrypt.
    ftp.Key = encrypted ? TmpKey : QString();
    const bool ok = ftp.GetFile(ftpPath(namesrc), target);
    ftp.Key.clear();
    if (!ok) {
        LastError = ftp.LastError;
        Missing = !CancelFlag && ftp.LastCode() == QLatin1String("550");
        return false;
    }
    if (CancelFlag) {
        LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    if (!StdModul::FileExists(target)) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
        return false;
    }
    return true;
}

// A data file is sent under a side name beside its target and renamed over it once the server has all
// of it: a transfer that breaks off leaves the old data file as it was, never one cut short that the
// index still names. A server that refuses to rename over an existing file gets the old one deleted first.
bool vuskConnection::ftpStore(const QString& file, const QString& namedst, bool encrypted)
{
    const QString path = ftpPath(namedst);
    const QString side = path + QLatin1String(".~") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The FTP client encrypts while it sends.
    ftp.Key = encrypted ? TmpKey : QString();
    bool ok = ftp.PutFile(file, side);
    // A store into folders that are not there yet: make them from the top, then one more try.
    if (!ok && !CancelFlag && MakeFtpFolders(StdModul::ParentPath(path)))
        ok = ftp.PutFile(file, side);
    ftp.Key.clear();
    if (ok && !CancelFlag) {
        // Once in place the file is stored, whatever happens after.
        if (ftp.Rename(side, path))
            return true;
        ftp.Delete(path);
        if (ftp.Rename(side, path))
            return true;
        ok = false;
    }
    const QString error = ftp.LastError;
    ftp.Delete(side);
    if (CancelFlag) {
        LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    if (!ok) {
        LastError = StdRes::GetText(Text::UploadFailedFtp) + QLatin1Char(' ') + error;
        return false;
    }
    return true;
}
