#include "transport/ExchangeFtp.h"

#include "core/SideFiles.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/VisibleText.h"
#include "core/vuskSyncModule.h"
#include "transport/DocumentRotation.h"
#include "transport/FtpListing.h"
#include "transport/vuskConnection.h"

#include <QFile>
#include <QUuid>

namespace {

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

// The FTP server as a store of whole documents for the backup rotation. A step whose reply did not come ended
// the control connection: the next step logs in again, so the save can look at what the server holds.
class FtpDocumentStore : public DocumentStore
{
public:
    explicit FtpDocumentStore(vuskConnection& connection)
        : m_c(connection)
        , m_ftp(connection.ftp)
    {}

    bool putDocument(const QString& name, const QString& data) override
    {
        const QString temp = textAsFile(data, m_error);
        if (temp.isEmpty())
            return false;
        m_ftp.Key.clear();
        bool ok = loggedIn() && m_ftp.PutFile(temp, name);
        // The first save into an exchange folder that is not there yet makes it, as on a path.
        if (!ok && answered() && m_c.MakeFtpFolders(StdModul::ParentPath(name)))
            ok = m_ftp.PutFile(temp, name);
        vuskSyncModule::DeleteTempFiles(temp);
        m_unknown = !ok && !answered();
        m_error =
            ok ? QString() : (m_ftp.LastError.isEmpty() ? StdRes::GetText(Text::UploadFailedFtp) : m_ftp.LastError);
        return ok;
    }

    bool removeDocument(const QString& name) override { return remember(loggedIn() && m_ftp.Delete(name)); }
    bool renameDocument(const QString& from, const QString& to) override
    {
        return remember(loggedIn() && m_ftp.Rename(from, to));
    }
    PutBack putBack(const QString& from, const QString& to) override
    {
        if (!loggedIn()) {
            remember(false);
            return PutBack::Failed;
        }
        if (m_ftp.Exists(to))
            return PutBack::NameTaken;
        return remember(m_ftp.Rename(from, to)) ? PutBack::Done : PutBack::Failed;
    }
    QString lastError() const override { return m_error; }
    bool outcomeUnknown() const override { return m_unknown; }
    Holds holds(const QString& name, const QString& stamp) override
    {
        if (!loggedIn())
            return Holds::Unknown;
        const QString text = m_ftp.GetDocument(name);
        if (!m_ftp.LastError.isEmpty() || !answered())
            return Holds::Unknown;
        if (m_ftp.LastCode() == QLatin1String("550"))
            return Holds::Nothing;
        return !stamp.isEmpty() && stampOf(text) == stamp ? Holds::Stamp : Holds::Other;
    }
    QString stillOwn() override
    {
        const QString lost = m_c.LockLost(m_c.SaveOnlyOver.has_value());
        if (!lost.isEmpty())
            m_c.SaveLost = true;
        return lost;
    }
    // A connection that ended is logged into again, once per step.
    bool loggedIn()
    {
        if (m_c.Connected)
            return true;
        if (!m_ftp.Reconnect())
            return false;
        m_c.Connected = true;
        return true;
    }

private:
    bool remember(bool ok)
    {
        m_error = ok ? QString() : m_ftp.LastError;
        m_unknown = !ok && !answered();
        return ok;
    }
    // The last command got a reply (no reply: the connection ended, or a time-out ended it).
    bool answered() const { return !m_ftp.LastCode().isEmpty(); }

    vuskConnection& m_c;
    FtpClient& m_ftp;
    QString m_error;
    bool m_unknown = false;
};

} // namespace

QString ExchangeFtp::ftpPath(const QString& url)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, true);
    return path;
}

bool ExchangeFtp::connect(const QString& url)
{
    StdLog::WriteLog(StdRes::GetText(Text::Connecting), 2, StdLog::LogKind::Plain);
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, true);
    c.ftp.Proxy = proxy;
    c.ftp.Port = port;
    const QString ask = QStringLiteral("?");
    if (user == ask || password == ask)
        c.http_GetLogin(user, password);
    if (!c.ftp.Connect(host, user, password)) {
        c.LastError = c.ftp.LastError;
        c.LoginRefused = c.ftp.LoginRefused;
        c.Unreached = c.ftp.Unreached;
        // Whom the server refused, so the way out is plain: server and user, never the password.
        if (c.LoginRefused)
            c.LastError += QStringLiteral(": der FTP-Server %1:%2 nimmt den Benutzer „%3“ mit diesem Kennwort nicht an")
                               .arg(host)
                               .arg(port > 0 ? port : 21)
                               .arg(VisibleText::Visible(user));
        return false;
    }
    c.Connected = true;
    c.ftp.Transfer = 0;
    StdLog::WriteLog(StdRes::GetText(Text::Connected), 2, StdLog::LogKind::Plain);
    return true;
}

bool ExchangeFtp::appendDocument(const QString& name, const QString& text)
{
    const QString path = ftpPath(name);
    const QString temp = textAsFile(text, c.LastError);
    if (temp.isEmpty())
        return false;
    c.ftp.Key.clear();
    bool ok = c.ftp.AppendFile(temp, path);
    if (!ok && c.MakeFtpFolders(StdModul::ParentPath(path)))
        ok = c.ftp.AppendFile(temp, path);
    vuskSyncModule::DeleteTempFiles(temp);
    if (!ok)
        c.LastError = c.ftp.LastError.isEmpty() ? StdRes::GetText(Text::UploadFailedFtp) : c.ftp.LastError;
    return ok;
}

QString ExchangeFtp::getDocument(const QString& name)
{
    const QString result = c.ftp.GetDocument(ftpPath(name));
    c.LastError = c.ftp.LastError;
    // The client reads a missing file as an empty document without an error; the server said 550.
    c.Missing = c.LastError.isEmpty() && c.ftp.LastCode() == QLatin1String("550");
    status(QString());
    return c.LastError.isEmpty() ? result : QString();
}

QString ExchangeFtp::saveDocument(const QString& urlstr, const QString& data, bool nohttp)
{
    Q_UNUSED(nohttp);
    FtpDocumentStore store(c);
    const QString error = SaveWithBackups(store, ftpPath(urlstr), data);
    // A last step whose reply did not come ended the connection: the run goes on logged in again.
    store.loggedIn();
    return error;
}

bool ExchangeFtp::renameDocument(const QString& url1, const QString& url2)
{
    const bool result = c.ftp.Rename(ftpPath(url1), ftpPath(url2));
    // The server's last reply, also on success; callers read it only after a failure.
    c.LastError = c.ftp.LastError;
    return result;
}

// FTP has no rename that refuses a taken name: the look and the rename are as close as it gets.
bool ExchangeFtp::putBack(const QString& from, const QString& to)
{
    c.LastError.clear();
    if (c.ftp.Exists(ftpPath(to)))
        return false;
    return renameDocument(from, to);
}

bool ExchangeFtp::deleteDocument(const QString& name, const QString& id)
{
    Q_UNUSED(id);
    const bool result = c.ftp.Delete(ftpPath(name));
    c.LastError = c.ftp.LastError;
    return result;
}

void ExchangeFtp::disconnect()
{
    c.ftp.Disconnect();
}

bool ExchangeFtp::reconnect()
{
    c.Connected = c.ftp.Reconnect();
    if (!c.Connected)
        c.LastError = c.ftp.LastError;
    return c.Connected;
}

bool ExchangeFtp::fetch(DataFileTransfer& copy)
{
    // The client's cancel lasts one command: one heard before the transfer began is looked at here.
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    const QString target = fetchTarget(copy, vuskConnection::LocalDataName(copy.source, copy.encryptext));
    copy.content = target;
    StdModul::MakePath(StdModul::ParentPath(target));
    // The FTP client decrypts while it receives, and leaves no file when the data does not decrypt.
    c.ftp.Key = copy.sourceEncrypted ? c.TmpKey : QString();
    // The index's size is the size on the wire only for a data file neither packed nor encrypted.
    c.ftp.ExpectedBytes = copy.sourceZipped || copy.sourceEncrypted ? -1 : copy.expected;
    const bool ok = c.ftp.GetFile(ftpPath(copy.source), target);
    c.ftp.ExpectedBytes = -1;
    c.ftp.Key.clear();
    if (!ok) {
        c.LastError = c.ftp.LastError;
        c.Missing = !c.Cancel() && c.ftp.LastCode() == QLatin1String("550");
        return false;
    }
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    if (!StdModul::FileExists(target)) {
        c.LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
        return false;
    }
    return true;
}

// A data file is sent under a side name beside its target and renamed over it once the server holds all
// of it: a transfer that breaks off, or a server that answers 226 and stored nothing or part of it, leaves
// the old data file as it was, never one cut short that the index still names. A server that refuses to
// rename over an existing file gets the old one moved aside, and deleted only once the new one is in
// place with its size; otherwise it goes back.
bool ExchangeFtp::store(DataFileTransfer& copy)
{
    const QString path = ftpPath(copy.destination);
    const QString side = SideFiles::NewName(path, 8);
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    // The FTP client encrypts while it sends.
    c.ftp.Key = copy.destinationEncrypted ? c.TmpKey : QString();
    bool ok = c.ftp.PutFile(copy.content, side);
    // A store into folders that are not there yet: make them from the top, then one more try.
    if (!ok && !c.Cancel() && c.MakeFtpFolders(StdModul::ParentPath(path)))
        ok = c.ftp.PutFile(copy.content, side);
    c.ftp.Key.clear();
    const qint64 sent = c.ftp.SentBytes();
    QString error = ok ? QString() : c.ftp.LastError;
    if (ok && !c.Cancel()) {
        ok = false;
        if (storedWhole(side, path, sent, error)) {
            // Once in place the file is stored, whatever happens after.
            if (c.ftp.Rename(side, path))
                return true;
            const QString refused = c.ftp.LastError;
            if (replaceAside(side, path, sent, error))
                return true;
            if (error.isEmpty())
                error = refused;
        }
    }
    c.ftp.Delete(side);
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    if (!ok) {
        c.LastError = StdRes::GetText(Text::UploadFailedFtp) + QLatin1Char(' ') + error;
        return false;
    }
    return true;
}

bool ExchangeFtp::storedWhole(const QString& file, const QString& shown, qint64 sent, QString& error)
{
    // In ASCII mode the server may change the line ends: its size says nothing.
    if (c.ftp.Transfer == 1)
        return true;
    const qint64 size = c.ftp.Size(file);
    if (size == sent)
        return true;
    // A server without SIZE cannot tell; one that answers it about another size, or finds no file, has not
    // stored what was sent.
    if (size < 0 && sizeUnknown())
        return true;
    error = StdModul::FileName(shown) + QStringLiteral(" nicht gespeichert: der Server hält ") +
            (size < 0 ? QStringLiteral("keine") : QString::number(size)) + QStringLiteral(" statt ") +
            QString::number(sent) + QStringLiteral(" Bytes");
    return false;
}

bool ExchangeFtp::sizeUnknown() const
{
    const QString code = c.ftp.LastCode();
    return code == QLatin1String("500") || code == QLatin1String("502") || code == QLatin1String("504");
}

bool ExchangeFtp::replaceAside(const QString& side, const QString& path, qint64 sent, QString& error)
{
    // Only a file is moved aside, never a folder in the way. A server without SIZE tells a file by its time.
    if (c.ftp.Size(path) < 0 && !(sizeUnknown() && c.ftp.Exists(path)))
        return false;
    // Not a side file's name: the stale side files' clean-up must never take the only copy of the data.
    QString aside = SideFiles::NewName(path, 8);
    aside.insert(aside.lastIndexOf(QLatin1String(".~")) + 1, QStringLiteral("alt"));
    if (!c.ftp.Rename(path, aside))
        return false;
    if (c.ftp.Rename(side, path) && storedWhole(path, path, sent, error)) {
        c.ftp.Delete(aside);
        return true;
    }
    // The old data file back under its name: the index still names it.
    if (!c.ftp.Rename(aside, path)) {
        c.ftp.Delete(path);
        c.ftp.Rename(aside, path);
    }
    return false;
}

// Two appends land one after the other, and the first one wins: the other run reports the winner's lock
// and leaves its own text behind the winner's, which the winner's unlock removes with the rest.
ExchangeKind::Lock ExchangeFtp::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    Lock outcome = Lock::Failed;
    if (!lockFree(name, outcome, heldText))
        return outcome;
    if (!appendDocument(name, stamp))
        return Lock::Failed;
    const QString after = c.GetDocument(name);
    if (!c.LastError.isEmpty())
        return Lock::Failed;
    if (!after.startsWith(stamp)) {
        QString other = after;
        other.remove(stamp);
        heldText = other.isEmpty() ? after : other;
        return Lock::Held;
    }
    return Lock::Taken;
}

bool ExchangeFtp::renewLock(const QString& name, const QString& stamp)
{
    const QString text = getDocument(name);
    if (!c.LastError.isEmpty() || !text.startsWith(stamp))
        return false;
    return appendDocument(name, QStringLiteral("\r\n"));
}

bool ExchangeFtp::writeProbe(const QString& name)
{
    return appendDocument(name, QStringLiteral("-"));
}

QList<SyncConnection::FolderFile> ExchangeFtp::listSideFiles(const QString& folder)
{
    QList<SyncConnection::FolderFile> files;
    QString path = ftpPath(folder);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    c.ftp.setCurDir(path);
    // A folder the server cannot change to has no listing; the current folder's would name other files.
    if (!c.ftp.LastCode().startsWith(QLatin1Char('2')))
        return files;
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const FtpListing::Entry& entry : FtpListing::Parse(c.ftp.Dir(), QDate::currentDate())) {
        // The listing's times are the server's local ones and often only to the minute: the file's own time
        // is asked for.
        if (!entry.folder && SideFiles::LooksLikeSideName(entry.name))
            files.append({entry.name, c.ftp.ModifiedTime(prefix + entry.name)});
    }
    return files;
}

QStringList ExchangeFtp::listNames(const QString& folder, const QString& start)
{
    QStringList names;
    QString path = ftpPath(folder);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    c.ftp.setCurDir(path);
    if (!c.ftp.LastCode().startsWith(QLatin1Char('2'))) {
        // A folder that is not there holds no names.
        if (c.ftp.LastCode() != QLatin1String("550"))
            c.LastError = c.ftp.LastError.isEmpty() ? c.ftp.LastCode() : c.ftp.LastError;
        return names;
    }
    const QString listing = c.ftp.Dir();
    if (!c.ftp.ListingProblem.isEmpty()) {
        c.LastError = c.ftp.ListingProblem;
        return names;
    }
    for (const FtpListing::Entry& entry : FtpListing::Parse(listing, QDate::currentDate())) {
        if (!entry.folder && entry.name.startsWith(start))
            names.append(entry.name);
    }
    names.sort();
    return names;
}

QDateTime ExchangeFtp::documentDate(const QString& name)
{
    return c.ftp.ModifiedTime(ftpPath(name));
}
