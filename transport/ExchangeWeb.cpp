#include "transport/ExchangeWeb.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/VisibleText.h"
#include "core/ScopedTempFile.h"
#include "transport/WebAnswer.h"
#include "transport/vuskConnection.h"

#include <QFile>
#include <QFileInfo>

using WebAnswer::logBodyLines;
using WebAnswer::success;

bool ExchangeWeb::connect(const QString& url)
{
    Q_UNUSED(url);
    c.Connected = true;
    c.http.Proxy = c.Proxy;
    c.http.UserAgent = StdRes::GetText(Text::ProductName);
    return true;
}

QString ExchangeWeb::httpErrorText()
{
    const QString reason = c.http.Returnvalue == 0 && c.http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer)
                                                                                 : c.http.LastError;
    // Without an answer there is no HTTP status to name: the reason (no connection, no answer) says it.
    if (c.http.Returnvalue == 0) {
        c.Unreached = c.http.NotConnected;
        return reason;
    }
    if (c.http.Returnvalue == 401)
        return loginRefusedText();
    return StdRes::GetText(Text::HttpError) + QLatin1Char(' ') + QString::number(c.http.Returnvalue) +
           QStringLiteral(": ") + reason;
}

QString ExchangeWeb::loginRefusedText()
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(connectUrl(), scheme, host, port, options, user, password, proxy, path, true);
    const QString server = host + QLatin1Char(':') +
                           QString::number(port > 0                           ? port
                                           : scheme == QLatin1String("https") ? 443
                                                                              : 80);
    c.LoginRefused = true;
    return StdRes::GetText(Text::HttpAuthenticationFailed) + QStringLiteral(": ") +
           (user.isEmpty() ? QStringLiteral("der Server %1 verlangt eine Anmeldung").arg(server)
                           : QStringLiteral("der Server %1 nimmt den Benutzer „%2“ mit diesem Kennwort nicht an")
                                 .arg(server, VisibleText::Visible(user)));
}

void ExchangeWeb::proxyWarning()
{
    // 0, 403 and 407 are what the client's own proxy dialog has already answered.
    const qint16 answer = c.http.Returnvalue;
    if (!c.http.ProxyAsk || answer == 200 || answer == 0 || answer == 403 || answer == 407)
        return;
    Prompter::MsgBox(c.http.LastError, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, c.http.ProxyCaption);
}

bool ExchangeWeb::documentCutShort()
{
    if (c.http.Complete())
        return false;
    c.LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
    return true;
}

bool ExchangeWeb::downloadArrived(const QString& target)
{
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    // A download that grew past its bound says so: it is no failure of the server's.
    if (c.http.BrokeBound()) {
        const QString failed = StdRes::GetText(Text::DownloadFailed);
        // A write that failed is named as a failed download already.
        c.LastError =
            c.http.LastError.startsWith(failed) ? c.http.LastError : failed + QStringLiteral(": ") + c.http.LastError;
        return false;
    }
    if (!success(c.http.Returnvalue)) {
        c.LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(". (") +
                      StdRes::GetText(Text::HttpReturn) + QLatin1Char('=') + QString::number(c.http.Returnvalue) +
                      QLatin1Char(')');
        c.Missing = c.http.Returnvalue == 404;
        return false;
    }
    if (!QFileInfo(target).isFile()) {
        // Data that did not decrypt is named as the local and FTP reads name it, so that the connection can tell
        // a damaged data file from a wrong key.
        const QString undecrypted = StdRes::GetText(Text::DecryptWrongKey);
        c.LastError =
            c.http.LastError == undecrypted ? undecrypted : StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
        return false;
    }
    return true;
}

QString ExchangeWeb::documentFromAnswer()
{
    QString result;
    if (success(c.http.Returnvalue)) {
        // An index missing its end would make every file behind it look new or deleted.
        if (documentCutShort())
            return QString();
        result = TextFile::decode(StdModul::ToAnsiBytes(c.http.Document));
    } else if (c.http.Returnvalue != 404) {
        logBodyLines(c.http.Document);
        c.LastError = httpErrorText();
        return QString();
    } else {
        c.Missing = true;
    }
    status(QString());
    return result;
}

QByteArray ExchangeWeb::documentViaFile(const std::function<void(const QString& file)>& request)
{
    const ScopedTempFile file(vuskSyncModule::NewTempFile(QString(), QStringLiteral(".document")));
    // A document is plain text: no key of the data files, and the bound of a document, not of a download.
    const QString key = c.http.Key;
    const qint64 bound = c.http.MaxDownload;
    c.http.Key.clear();
    c.http.MaxDownload = c.http.MaxDocument;
    request(file.path());
    c.http.Key = key;
    c.http.MaxDownload = bound;

    QByteArray bytes;
    QFile in(file.path());
    if (in.open(QIODevice::ReadOnly))
        bytes = in.read(c.http.MaxDocument);
    in.close();
    const qint16 answer = c.http.Returnvalue;
    if (answer == 0) {
        c.LastError = c.http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer) : c.http.LastError;
        c.Unreached = c.http.NotConnected;
        return {};
    }
    if (bytes.startsWith("ERROR")) {
        QString body = QString::fromLatin1(bytes.left(bytes.indexOf('\n')));
        c.LastError = StdModul::GetLine(body);
        return {};
    }
    if (bytes.contains("type=\"password\"")) {
        c.LastError = loginRefusedText();
        return {};
    }
    if (success(answer)) {
        // An index missing its end would make every file behind it look new or deleted.
        if (documentCutShort())
            return {};
        status(QString());
        // Valid UTF-8 (ASCII included) is what the text reader takes as UTF-8; anything else is Windows-1252.
        return bytes.isValidUtf8() ? bytes : TextFile::decode(bytes).toUtf8();
    }
    if (answer != 404) {
        logBodyLines(StdModul::FromAnsiBytes(bytes.left(64 * 1024)));
        c.LastError = httpErrorText();
        return {};
    }
    c.Missing = true;
    status(QString());
    return {};
}

bool ExchangeWeb::ScriptReplyFailed()
{
    if (c.http.Returnvalue == 0) {
        // Never an empty text: the caller takes an empty c.LastError for success.
        c.LastError = c.http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer) : c.http.LastError;
        c.Unreached = c.http.NotConnected;
        return true;
    }
    if (c.http.Document.startsWith(QLatin1String("ERROR"))) {
        QString body = c.http.Document;
        c.LastError = StdModul::GetLine(body);
        return true;
    }
    // The server answered with a login form.
    if (c.http.Document.contains(QLatin1String("type=\"password\""))) {
        c.LastError = loginRefusedText();
        return true;
    }
    return false;
}
