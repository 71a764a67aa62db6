#include "transport/ExchangeWeb.h"

#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "transport/WebAnswer.h"
#include "transport/vuskConnection.h"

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

QString ExchangeWeb::httpErrorText() const
{
    const QString reason = c.http.Returnvalue == 0 && c.http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer)
                                                                                 : c.http.LastError;
    return StdRes::GetText(Text::HttpError) + QLatin1Char(' ') + QString::number(c.http.Returnvalue) +
           QStringLiteral(": ") + reason;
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
    if (!success(c.http.Returnvalue)) {
        c.LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(". (") +
                      StdRes::GetText(Text::HttpReturn) + QLatin1Char('=') + QString::number(c.http.Returnvalue) +
                      QLatin1Char(')');
        c.Missing = c.http.Returnvalue == 404;
        return false;
    }
    if (!QFileInfo(target).isFile()) {
        c.LastError = StdRes::GetText(Text::DownloadFailed) + QLatin1Char('.');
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

bool ExchangeWeb::ScriptReplyFailed()
{
    if (c.http.Returnvalue == 0) {
        // Never an empty text: the caller takes an empty c.LastError for success.
        c.LastError = c.http.LastError.isEmpty() ? StdRes::GetText(Text::NoServerAnswer) : c.http.LastError;
        return true;
    }
    if (c.http.Document.startsWith(QLatin1String("ERROR"))) {
        QString body = c.http.Document;
        c.LastError = StdModul::GetLine(body);
        return true;
    }
    // The server answered with a login form.
    if (c.http.Document.contains(QLatin1String("type=\"password\""))) {
        c.LastError = StdRes::GetText(Text::HttpAuthenticationFailed);
        return true;
    }
    return false;
}
