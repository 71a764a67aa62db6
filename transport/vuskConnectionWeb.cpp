// What every web location (WebDAV, server script, FTP through a proxy) shares: the connect, the judgement
// of an answer and the texts of a failed request.
#include "transport/vuskConnection.h"

#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "transport/WebAnswer.h"

#include <QFileInfo>

using WebAnswer::logBodyLines;
using WebAnswer::success;

bool vuskConnection::connectWeb()
{
    // Nothing is sent here: the first request shows whether the server answers.
    Connected = true;
    http.Proxy = Proxy;
    http.UserAgent = StdRes::GetText(Text::ProductName);
    return true;
}

QString vuskConnection::httpErrorText() const
{
    const QString reason =
        http.Returnvalue == 0 && http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer) : http.LastError;
    return StdRes::GetText(Text::HttpError) + QLatin1Char(' ') + QString::number(http.Returnvalue) +
           QStringLiteral(": ") + reason;
}

void vuskConnection::proxyWarning()
{
    // 0, 403 and 407 are what the client's own proxy dialog has already answered.
    const qint16 status = http.Returnvalue;
    if (!http.ProxyAsk || status == 200 || status == 0 || status == 403 || status == 407)
        return;
    Prompter::MsgBox(http.LastError, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, http.ProxyCaption);
}

bool vuskConnection::documentCutShort()
{
    if (http.Complete())
        return false;
    LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
    return true;
}

bool vuskConnection::downloadArrived(const QString& target)
{
    if (CancelFlag) {
        LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    if (!success(http.Returnvalue)) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(". (") + StdRes::GetText(Text::HttpReturn) +
                    QLatin1Char('=') + QString::number(http.Returnvalue) + QLatin1Char(')');
        Missing = http.Returnvalue == 404;
        return false;
    }
    if (!QFileInfo(target).isFile()) {
        LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
        return false;
    }
    return true;
}

QString vuskConnection::documentFromAnswer()
{
    QString result;
    if (success(http.Returnvalue)) {
        // An index missing its end would make every file behind it look new or deleted.
        if (documentCutShort())
            return QString();
        result = TextFile::decode(StdModul::ToAnsiBytes(http.Document));
    } else if (http.Returnvalue != 404) {
        logBodyLines(http.Document);
        LastError = httpErrorText();
        return QString();
    } else {
        Missing = true;
    }
    raiseStatus(QString());
    return result;
}

bool vuskConnection::ScriptReplyFailed()
{
    if (http.Returnvalue == 0) {
        // Never an empty text: the caller takes an empty LastError for success.
        LastError = http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer) : http.LastError;
        return true;
    }
    if (http.Document.startsWith(QLatin1String("ERROR"))) {
        QString body = http.Document;
        LastError = StdModul::GetLine(body);
        return true;
    }
    // The server answered with a login form.
    if (http.Document.contains(QLatin1String("type=\"password\""))) {
        LastError = StdRes::GetText(Text::HttpAuthenticationFailed);
        return true;
    }
    return false;
}
