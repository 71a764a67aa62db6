// Exchange folders in a web folder (WebDAV, and FTP through an HTTP proxy, which speaks the same verbs):
// documents with their backups, data files, copies, renames and deletes, all through http.
#include "transport/vuskConnection.h"

#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/vuskSyncModule.h"
#include "transport/DocumentRotation.h"
#include "transport/SocketModule.h"
#include "transport/WebDavNames.h"

#include "transport/WebAnswer.h"

#include <QFileInfo>

namespace {

using WebAnswer::logBodyLines;
using WebAnswer::success;

// A WebDAV answer below 400 is success; no answer at all (0) is not.
bool accepted(qint16 status)
{
    return status > 0 && status < 400;
}

} // namespace

QString vuskConnection::davRequestUrl(const QString& location) const
{
    // The exchange folder is used as the user wrote it; the names below it come from the system (documents,
    // data files, sub-folders of data files) and are encoded, so blanks, "%", "#" and umlauts arrive intact.
    const bool folderEnds = ConnectUrl.endsWith(QLatin1Char('/')) || ConnectUrl.endsWith(QLatin1Char('\\'));
    if (folderEnds && IsWebKind(KindOf(ConnectUrl)) && location.startsWith(ConnectUrl) &&
        location.size() > ConnectUrl.size()) {
        QString rest = location.mid(ConnectUrl.size());
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QStringList segments = rest.split(QLatin1Char('/'));
        for (QString& segment : segments)
            segment = WebDavNames::EncodeSegment(segment);
        return ConnectUrl + segments.join(QLatin1Char('/'));
    }
    return StdModul::ParentPath(location) + WebDavNames::EncodeSegment(StdModul::FileName(location));
}

QString vuskConnection::davGetDocument(const QString& name)
{
    const QString url = davRequestUrl(name);
    http.GetDocument(url);
    if (http.Returnvalue / 100 == 3)
        http.FollowRedirect(url, [this](const QString& target) { http.GetDocument(target); });
    proxyWarning();
    if (ScriptReplyFailed())
        return QString();
    return documentFromAnswer();
}

// The rotation of transport/DocumentRotation.cpp over WebDAV: PUT to "<name>.upload", DELETE and MOVE of
// the backups, MOVE of the document to ".backup1" and of the upload to the document. Every step is
// judged, so a failed upload or final MOVE is reported and the old document stays under its name.
QString vuskConnection::davSaveDocument(const QString& urlstr, const QString& text)
{
    class Store : public DocumentStore
    {
    public:
        explicit Store(vuskConnection& connection)
            : c(connection)
        {}
        bool putDocument(const QString& name, const QString& data) override
        {
            c.http.PutDocument(c.davRequestUrl(name), StdModul::FromAnsiBytes(TextFile::encode(data)));
            return judge(success(c.http.Returnvalue));
        }
        bool removeDocument(const QString& name) override
        {
            c.http.DeleteDocument(c.davRequestUrl(name));
            return judge(accepted(c.http.Returnvalue));
        }
        bool renameDocument(const QString& from, const QString& to) override
        {
            c.http.RenameDocument(c.davRequestUrl(from), c.davRequestUrl(to));
            return judge(success(c.http.Returnvalue));
        }
        QString lastError() const override { return error; }

    private:
        bool judge(bool ok)
        {
            error = ok ? QString() : c.httpErrorText();
            return ok;
        }
        vuskConnection& c;
        QString error;
    };

    Store store(*this);
    return SaveWithBackups(store, urlstr, text);
}

bool vuskConnection::davCopy(const QString& url1, const QString& url2)
{
    http.CopyDocument(davRequestUrl(url1), davRequestUrl(url2));
    if (accepted(http.Returnvalue))
        return true;
    LastError = httpErrorText();
    return false;
}

bool vuskConnection::davRename(const QString& url1, const QString& url2)
{
    http.RenameDocument(davRequestUrl(url1), davRequestUrl(url2));
    if (accepted(http.Returnvalue))
        return true;
    LastError = httpErrorText();
    return false;
}

bool vuskConnection::davDelete(const QString& name)
{
    http.DeleteDocument(davRequestUrl(name));
    if (accepted(http.Returnvalue))
        return true;
    LastError = httpErrorText();
    return false;
}

bool vuskConnection::davFetch(const QString& namesrc, const QString& target, bool encrypted)
{
    StdModul::MakePath(StdModul::ParentPath(target));
    // The client decrypts while receiving and leaves no file when the data does not decrypt.
    http.Key = encrypted ? TmpKey : QString();
    const QString url = davRequestUrl(namesrc);
    http.GetFile(url, target);
    if (http.Returnvalue / 100 == 3)
        http.FollowRedirect(url, [this, &target](const QString& redirected) { http.GetFile(redirected, target); });
    proxyWarning();
    http.Key.clear();
    return downloadArrived(target);
}

bool vuskConnection::davStore(const QString& file, const QString& namedst)
{
    const QString url = davRequestUrl(namedst);
    http.Key.clear();
    http.PutFile(url, file);
    if (http.Returnvalue == 403 || http.Returnvalue == 404 || http.Returnvalue == 409) {
        // A missing folder (servers answer 403, 404 or 409): create every folder on the way from the top,
        // then once more.
        const QString server = WebDavNames::ServerPart(url);
        const QStringList segments = url.mid(server.size()).split(QLatin1Char('/'));
        QString folder = server.left(server.size() - 1);
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            if (segments.at(i).isEmpty())
                continue;
            folder += QLatin1Char('/') + segments.at(i);
            http.MakePath(folder);
        }
        http.PutFile(url, file);
    }
    if (Cancel()) {
        LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    if (success(http.Returnvalue))
        return true;
    logBodyLines(http.Document);
    LastError = httpErrorText();
    return false;
}
