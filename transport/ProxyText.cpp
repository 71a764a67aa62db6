/*
 * Cuts a proxy setting from left to right into credentials, server and port, and builds the Basic
 * header value from the result.
 */
#include "transport/ProxyText.h"

#include "base/StdHttp.h"
#include "base/StdModulText.h"

ProxyText ProxyText::Parse(const QString& text)
{
    ProxyText result;
    QString rest = text;
    // The position counts from 1: in "u:p@srv:8080" it is 4, so left(3) is "u:p" and mid(4) is
    // "srv:8080".
    const qint32 at = StdModul::FindUnescaped(rest, QStringLiteral("@"));
    if (at > 0) {
        result.HasCredentials = true;
        QString credentials = rest.left(at - 1);
        rest = rest.mid(at);
        const QString user = StdModul::GetEscapedToken(credentials, QStringLiteral(":"));
        result.User = StdHttp::UnscramblePassword(user);
        result.Password = StdHttp::UnscramblePassword(credentials);
        StdHttp::RememberSecret(result.Password);
    }
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        result.Server = rest;
        result.Port = 80;
        return result;
    }
    result.Server = rest.left(colon);
    const QString after = rest.mid(colon + 1);
    qsizetype digits = 0;
    // isDigit also accepts digits of other scripts, hence the limit to ASCII. "8080/x" gives 8080,
    // "x" gives 0.
    while (digits < after.size() && after.at(digits).isDigit() && after.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    const qint32 port = after.left(digits).toInt(&ok);
    result.Port = ok ? port : 0;
    return result;
}

QString ProxyText::BasicCredentials() const
{
    return QStringLiteral("Basic ") + StdHttp::Base64Encode(User + QLatin1Char(':') + Password);
}
