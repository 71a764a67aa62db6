#include "transport/ExchangeScript.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"

#include "transport/WebAnswer.h"
#include "transport/vuskConnection.h"

#include <QFileInfo>
#include <QRegularExpression>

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

// A line of the answer as the user would read it: HTML tags dropped, blanks simplified.
QString plainLine(const QString& line)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return QString(line).remove(tag).simplified();
}

// What speaks against a store the script answered with status 200: nothing said at all, a line starting
// "ERROR" (after what PHP printed before it), or a PHP warning or error, which the script runs into when
// PHP dropped the posted data (a body past post_max_size) or could not write it. "" when nothing does.
QString storeRefusal(const QString& body)
{
    if (body.trimmed().isEmpty())
        return QStringLiteral("keine Bestätigung vom Server-Skript (leere Antwort)");
    static const QRegularExpression php(QStringLiteral("^(PHP )?(Warning|Fatal error|Parse error):"));
    for (const QString& raw : body.split(QLatin1Char('\n'))) {
        const QString line = plainLine(raw);
        if (line.startsWith(QLatin1String("ERROR")))
            return line;
        if (php.match(line).hasMatch())
            return QStringLiteral("Server-Skript: ") + line;
    }
    return QString();
}

} // namespace

bool ExchangeScript::splitScriptLocation(const QString& location, QString& address, QString& query)
{
    query = location;
    address = StdHttp::SplitUrlQuery(query);
    // Names come from indexes that other computers wrote: none may reach outside the script's folder.
    if (query.isEmpty() || leavesFolder(query) || leavesFolder(query.section(QLatin1Char('='), 1))) {
        c.LastError = QStringLiteral("ungültiger Name: ") + query;
        return false;
    }
    return true;
}

// GET through http (into file when one is given); a redirect is followed once when asked, as the client
// follows redirections (credentials and the cookie only to the server they belong to).
void ExchangeScript::scriptRequest(const QString& url, const QString& file, bool followRedirect)
{
    const auto send = [this, &file](const QString& target) {
        if (file.isEmpty())
            c.http.GetDocument(target);
        else
            c.http.GetFile(target, file);
    };
    send(url);
    if (followRedirect && c.http.Returnvalue / 100 == 3) {
        c.http.ClearAttachments();
        c.http.FollowRedirect(url, send);
    }
    proxyWarning();
}

QString ExchangeScript::getDocument(const QString& name)
{
    QString address, query;
    if (!splitScriptLocation(name, address, query))
        return QString();
    c.http.ClearAttachments();
    scriptRequest(vuskConnection::ScriptRequestUrl(name, false));
    if (ScriptReplyFailed())
        return QString();
    return documentFromAnswer();
}

QByteArray ExchangeScript::getDocumentUtf8(const QString& name)
{
    QString address, query;
    if (!splitScriptLocation(name, address, query))
        return QByteArray();
    c.http.ClearAttachments();
    const QString url = vuskConnection::ScriptRequestUrl(name, false);
    return documentViaFile([this, &url](const QString& file) { scriptRequest(url, file); });
}

QString ExchangeScript::saveDocument(const QString& urlstr, const QString& text, bool nohttp)
{
    // The script keeps this document itself.
    if (nohttp)
        return QString();
    QString address, query;
    if (!splitScriptLocation(urlstr, address, query))
        return c.LastError;
    c.http.ClearAttachments();
    c.http.AddFileDataAttachment(QStringLiteral("savefile"), query, text);
    c.http.GetDocument(address);
    proxyWarning();
    // Parts left behind would turn the next GET into a POST.
    c.http.ClearAttachments();
    if (ScriptReplyFailed())
        return c.LastError;
    if (success(c.http.Returnvalue)) {
        // Only an answer that confirms the save counts: the document may not be there.
        const QString refusal = storeRefusal(c.http.Document);
        if (refusal.isEmpty())
            return QString();
        logBodyLines(c.http.Document);
        return StdRes::GetText(Text::UploadOf) + QLatin1Char(' ') + query + QLatin1Char(' ') +
               StdRes::GetText(Text::FailedHttp) + QStringLiteral(": ") + refusal;
    }
    logBodyLines(c.http.Document);
    return StdRes::GetText(Text::UploadOf) + QLatin1Char(' ') + query + QLatin1Char(' ') +
           StdRes::GetText(Text::FailedHttp);
}

bool ExchangeScript::scriptCommand(const QString& address, const QString& query)
{
    c.http.ClearAttachments();
    // Only an "open" follows a redirect.
    scriptRequest(address + QLatin1Char('?') + query, QString(), false);
    return !ScriptReplyFailed();
}

bool ExchangeScript::commandAccepted(const QString& errorText)
{
    if (c.http.Returnvalue < 400)
        return true;
    c.LastError = errorText.isEmpty() ? httpErrorText() : errorText;
    return false;
}

bool ExchangeScript::copyDocument(const QString& from, const QString& to)
{
    QString address, name1, address2, name2;
    if (!splitScriptLocation(from, address, name1) || !splitScriptLocation(to, address2, name2))
        return false;
    if (!scriptCommand(address,
                       QStringLiteral("copy=") + StdHttp::UrlEncode(name1) + QStringLiteral("&to=") +
                           StdHttp::UrlEncode(name2)))
        return false;
    return commandAccepted(StdRes::GetText(Text::RenameFailedHttp) + QLatin1Char(' ') +
                           QString::number(c.http.Returnvalue));
}

bool ExchangeScript::renameDocument(const QString& from, const QString& to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    return true;
}

bool ExchangeScript::deleteDocument(const QString& name, const QString& id)
{
    QString address, query;
    if (!splitScriptLocation(name, address, query))
        return false;
    const QString request = id.isEmpty() ? QStringLiteral("deletefile=") + StdHttp::UrlEncode(query)
                                         : QStringLiteral("delete=") + StdHttp::UrlEncode(id);
    return scriptCommand(address, request) && commandAccepted();
}

bool ExchangeScript::removeDocument(const QString& nameId)
{
    QString address, query;
    if (!splitScriptLocation(nameId, address, query))
        return false;
    if (!scriptCommand(address, QStringLiteral("remove=") + StdHttp::UrlEncode(query)) || !commandAccepted())
        return false;
    c.LastError.clear();
    return true;
}

bool ExchangeScript::fetch(DataFileTransfer& copy)
{
    const QString target = fetchTarget(copy, vuskConnection::LocalDataName(copy.source, copy.encryptext));
    copy.content = target;
    QString address, query;
    if (!splitScriptLocation(copy.source, address, query))
        return false;
    c.http.ClearAttachments();
    // The client decrypts while receiving and leaves no file when the last block does not decrypt.
    c.http.Key = copy.sourceEncrypted ? c.TmpKey : QString();
    scriptRequest(vuskConnection::ScriptRequestUrl(copy.source, true), target);
    c.http.Key.clear();
    return downloadArrived(target);
}

bool ExchangeScript::store(DataFileTransfer& copy)
{
    ScopedTempFile encrypted;
    const QString file = fileToSend(copy, encrypted);
    if (file.isEmpty())
        return false;
    QString address, name;
    if (!splitScriptLocation(copy.destination, address, name))
        return false;
    HttpClient& http = c.http;
    http.Key.clear();
    http.ClearAttachments();
    http.AddFileAttachment(QStringLiteral("file"), name, file);
    http.AddAttachment(QStringLiteral("save"), copy.id);
    http.AddAttachment(QStringLiteral("filename"), name);
    http.AddAttachment(QStringLiteral("text"), QString(copy.text).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    http.AddAttachment(QStringLiteral("date"), copy.date);
    http.AddAttachment(QStringLiteral("size"), QString::number(copy.size));
    http.GetDocument(address);
    proxyWarning();
    http.ClearAttachments();
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    }
    if (ScriptReplyFailed())
        return false;
    if (success(http.Returnvalue)) {
        // Only an answer that confirms the upload counts: a file the script never stored must not be
        // written into the index.
        const QString refusal = storeRefusal(http.Document);
        if (refusal.isEmpty())
            return true;
        logBodyLines(http.Document);
        c.LastError =
            StdRes::GetText(Text::UploadOf) + QLatin1Char(' ') + name + QStringLiteral(" fehlgeschlagen: ") + refusal;
        return false;
    }
    logBodyLines(http.Document);
    c.LastError = httpErrorText();
    return false;
}
