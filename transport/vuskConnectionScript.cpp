// Exchange folders behind a server script: the location is the script's address, "?" and the name of a
// document or data file. Documents and data files are read with "open", copied, deleted and removed with
// GET requests, and stored with multipart POSTs.
#include "transport/vuskConnection.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"

#include "transport/WebAnswer.h"

#include <QFileInfo>

namespace {

using WebAnswer::logBodyLines;
using WebAnswer::success;

// A name that would leave the folder: a ".." part, or a path from the root of a disk or the server.
bool leavesFolder(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()))
        return true;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

} // namespace

bool vuskConnection::splitScriptLocation(const QString& location, QString& address, QString& query)
{
    query = location;
    address = StdHttp::SplitUrlQuery(query);
    // Names come from indexes that other computers wrote: none may reach outside the script's folder.
    if (query.isEmpty() || leavesFolder(query) || leavesFolder(query.section(QLatin1Char('='), 1))) {
        LastError = QStringLiteral("ungültiger Name: ") + query;
        return false;
    }
    return true;
}

QString vuskConnection::ScriptRequestUrl(const QString& location, bool dataFile)
{
    QString query = location;
    const QString address = StdHttp::SplitUrlQuery(query);
    // A data file's name is always the value of "open", also when it holds "=": it names no command.
    QString command = QStringLiteral("open");
    QString name = query;
    const qsizetype eq = query.indexOf(QLatin1Char('='));
    if (!dataFile && eq >= 0) {
        command = query.left(eq);
        name = query.mid(eq + 1);
    }
    return address + QLatin1Char('?') + command + QLatin1Char('=') + StdHttp::UrlEncode(name);
}

// GET through http (into file when one is given); a redirect is followed once when asked, as the client
// follows redirections (credentials and the cookie only to the server they belong to).
void vuskConnection::scriptRequest(const QString& url, const QString& file, bool followRedirect)
{
    const auto send = [this, &file](const QString& target) {
        if (file.isEmpty())
            http.GetDocument(target);
        else
            http.GetFile(target, file);
    };
    send(url);
    if (followRedirect && http.Returnvalue / 100 == 3) {
        http.ClearAttachments();
        http.FollowRedirect(url, send);
    }
    proxyWarning();
}

QString vuskConnection::scriptGetDocument(const QString& name)
{
    QString address, query;
    if (!splitScriptLocation(name, address, query))
        return QString();
    http.ClearAttachments();
    scriptRequest(ScriptRequestUrl(name, false));
    if (ScriptReplyFailed())
        return QString();
    return documentFromAnswer();
}

QString vuskConnection::scriptSaveDocument(const QString& urlstr, const QString& text)
{
    QString address, query;
    if (!splitScriptLocation(urlstr, address, query))
        return LastError;
    http.ClearAttachments();
    http.AddFileDataAttachment(QStringLiteral("savefile"), query, text);
    http.GetDocument(address);
    proxyWarning();
    // Parts left behind would turn the next GET into a POST.
    http.ClearAttachments();
    if (ScriptReplyFailed())
        return LastError;
    if (success(http.Returnvalue))
        return QString();
    logBodyLines(http.Document);
    return StdRes::GetText(Text::UploadOf) + QLatin1Char(' ') + query + QLatin1Char(' ') +
           StdRes::GetText(Text::FailedHttp);
}

bool vuskConnection::scriptCommand(const QString& address, const QString& query)
{
    http.ClearAttachments();
    // Only an "open" follows a redirect.
    scriptRequest(address + QLatin1Char('?') + query, QString(), false);
    return !ScriptReplyFailed();
}

bool vuskConnection::scriptCopy(const QString& url1, const QString& url2)
{
    QString address, name1, address2, name2;
    if (!splitScriptLocation(url1, address, name1) || !splitScriptLocation(url2, address2, name2))
        return false;
    if (!scriptCommand(address,
                       QStringLiteral("copy=") + StdHttp::UrlEncode(name1) + QStringLiteral("&to=") +
                           StdHttp::UrlEncode(name2)))
        return false;
    if (http.Returnvalue >= 400) {
        LastError = StdRes::GetText(Text::RenameFailedHttp) + QLatin1Char(' ') + QString::number(http.Returnvalue);
        return false;
    }
    return true;
}

bool vuskConnection::scriptDelete(const QString& name, const QString& id)
{
    QString address, query;
    if (!splitScriptLocation(name, address, query))
        return false;
    const QString request = id.isEmpty() ? QStringLiteral("deletefile=") + StdHttp::UrlEncode(query)
                                         : QStringLiteral("delete=") + StdHttp::UrlEncode(id);
    if (!scriptCommand(address, request))
        return false;
    if (http.Returnvalue >= 400) {
        LastError = httpErrorText();
        return false;
    }
    return true;
}

bool vuskConnection::scriptRemove(const QString& NameID)
{
    QString address, query;
    if (!splitScriptLocation(NameID, address, query))
        return false;
    if (!scriptCommand(address, QStringLiteral("remove=") + StdHttp::UrlEncode(query)))
        return false;
    if (http.Returnvalue >= 400) {
        LastError = httpErrorText();
        return false;
    }
    LastError.clear();
    return true;
}

bool vuskConnection::scriptFetch(const QString& namesrc, const QString& target, bool encrypted)
{
    QString address, query;
    if (!splitScriptLocation(namesrc, address, query))
        return false;
    http.ClearAttachments();
    // The client decrypts while receiving and leaves no file when the last block does not decrypt.
    http.Key = encrypted ? TmpKey : QString();
    scriptRequest(ScriptRequestUrl(namesrc, true), target);
    http.Key.clear();
    return downloadArrived(target);
}

bool vuskConnection::scriptStore(const QString& file,
                                 const QString& namedst,
                                 const QString& id,
                                 const QString& txt,
                                 const QString& date,
                                 qint64 size)
{
    QString address, name;
    if (!splitScriptLocation(namedst, address, name))
        return false;
    http.Key.clear();
    http.ClearAttachments();
    http.AddFileAttachment(QStringLiteral("file"), name, file);
    http.AddAttachment(QStringLiteral("save"), id);
    http.AddAttachment(QStringLiteral("filename"), name);
    http.AddAttachment(QStringLiteral("text"), QString(txt).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    http.AddAttachment(QStringLiteral("date"), date);
    http.AddAttachment(QStringLiteral("size"), QString::number(size));
    http.GetDocument(address);
    proxyWarning();
    http.ClearAttachments();
    if (CancelFlag) {
        LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    if (ScriptReplyFailed())
        return false;
    if (success(http.Returnvalue))
        return true;
    logBodyLines(http.Document);
    LastError = httpErrorText();
    return false;
}
