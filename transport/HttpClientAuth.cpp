/*
 * Decides whether a request goes out again and builds the values that log it in. The request
 * methods loop on NextAttempt, which grants the first pass and then judges the Returnvalue of the
 * one before: with ProxyAsk set it leaves the choice to ProxyDialog, otherwise a 401 is repeated
 * only if it taught a new way to log in. Attempted and LastAttempt carry that state from pass to
 * pass. ResolveLogin replaces "?" placeholders, and the credentials methods turn User and Password
 * into header values, Digest with the parameters and hashes of the two helpers at the end.
 */
#include "transport/HttpClient.h"

#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "transport/ProxyPrompt.h"
#include "transport/StdHash.h"

namespace {

const QString SavedProxyKey = QStringLiteral("Software\\KAVOR AG");
const QString SavedProxyValue = QStringLiteral("Proxy");

// A quoted-string of an Authorization header.
QString quoted(const QString& text)
{
    QString q = text;
    // Backslashes go first: the other order would double the backslash just put before a quote.
    // The text a"b becomes a\"b between the outer quotes.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

struct CookieEntry
{
    QString name;
    QString value;
};

} // namespace

// "?" in the credentials, or in the "user" or "passwd" entry of the cookie, is answered by the owner.
void HttpClient::ResolveLogin()
{
    const QString ask = QStringLiteral("?");
    if (User == ask || Password == ask) {
        Q_EMIT GetLogin(User, Password);
        return;
    }
    if (!Cookie.contains(ask))
        return;
    QList<CookieEntry> entries;
    QString user;
    QString passwd;
    for (const QString& part : Cookie.split(QLatin1Char(';'))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // An entry without "=" is kept as a name with an empty value, so a rebuilt cookie carries
        // "flag" as "flag=".
        CookieEntry e{eq < 0 ? entry : entry.left(eq).trimmed(), eq < 0 ? QString() : entry.mid(eq + 1).trimmed()};
        if (e.name == QLatin1String("user") && user.isEmpty())
            user = e.value;
        if (e.name == QLatin1String("passwd") && passwd.isEmpty())
            passwd = e.value;
        entries.append(e);
    }
    // A "?" elsewhere, as in "q=a?b", passes the quick test above but ends here with Cookie
    // untouched.
    if (user != ask && passwd != ask)
        return;
    // The rebuild uses user and passwd as they stand after the signal, so the answer must be
    // written into them before the emit returns.
    Q_EMIT GetLogin(user, passwd);
    QStringList rebuilt;
    // Entries keep their order, and each one of these two names gets the answer, repeated ones
    // included.
    for (CookieEntry& e : entries) {
        if (e.name == QLatin1String("user"))
            e.value = user;
        else if (e.name == QLatin1String("passwd"))
            e.value = passwd;
        rebuilt.append(e.name + QLatin1Char('=') + e.value);
    }
    Cookie = rebuilt.join(QStringLiteral("; "));
}

bool HttpClient::NextAttempt()
{
    // Zero means no request is under way. With ProxyAsk the saved proxy replaces the current one
    // here, and becomes empty when none is stored.
    if (Attempted == 0) {
        Attempted = 1;
        if (ProxyAsk)
            Proxy = StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SavedProxyKey, SavedProxyValue, QString());
        // Recorded with an empty challenge, so that the first Digest challenge answered to this
        // request counts as new.
        LastAttempt = AttemptRecord{AuthType, QString()};
        ResetRequest();
        return true;
    }
    // Cleared before the decision: each refusal below thereby ends the caller's loop and leaves
    // the object ready for its next request. A repetition sets it to 1 again.
    Attempted = 0;
    // A cancelled request stays cancelled; no repetition starts it again.
    if (Cancelled)
        return false;
    if (ProxyAsk) {
        if (Returnvalue == 0 || Returnvalue == 403 || Returnvalue == 407)
            return ProxyDialog();
        return false;
    }
    // Something is learnt only when it differs from what the last pass was sent with. A first 401
    // with a Digest challenge finds the record empty and is repeated; the challenge is then
    // recorded, so a second 401 with AuthType 2 finds it filled and ends the loop instead of
    // sending the same login again.
    const bool digestLearnt = LastAttempt.Challenge.isEmpty() && !Challenge.isEmpty() && AuthType == 2;
    const bool basicLearnt = LastAttempt.AuthType != 1 && AuthType == 1;
    if (Returnvalue != 401 || !(digestLearnt || basicLearnt))
        return false;
    Trace(QStringLiteral("Second request with Auth, AuthType=") + QString::number(AuthType));
    LastAttempt = AttemptRecord{AuthType, Challenge};
    Attempted = 1;
    ResetRequest();
    return true;
}

// The connection-failed dialog; true when the user wants the request again (through the proxy chosen).
bool HttpClient::ProxyDialog()
{
    StdProxyFields fields;
    fields.C_OfflineVisible = Offline > 0;
    fields.Proxy = Proxy;
    fields.Caption = ProxyCaption;
    fields.Status = Returnvalue;
    fields.Reason = StdHttp::MaskCredentials(LastError);
    ProxyPrompt::Current().ShowProxy(fields);
    // Tag is the dialog's answer: empty gives up, "-" gives up and sets Offline to 2, and other
    // text asks for a new attempt.
    if (fields.Tag.isEmpty())
        return false;
    if (fields.Tag == QLatin1String("-")) {
        Offline = 2;
        return false;
    }
    Proxy = fields.Proxy;
    if (fields.SaveProxy)
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SavedProxyKey, SavedProxyValue, Proxy);
    ResetRequest();
    // Without this the next NextAttempt would take its first branch and overwrite the proxy just
    // chosen with the saved one.
    Attempted = 1;
    return true;
}

QString HttpClient::BasicCredentials() const
{
    // The trace gets the user name but a fixed mask for the password.
    Trace(QStringLiteral("[") + User + QStringLiteral(":***]"), 4);
    return QStringLiteral("Basic ") + StdHttp::Base64Encode(User + QLatin1Char(':') + Password);
}

// RFC 2617 with qop "auth" when the challenge offers a qop, else the older form without it. The uri is the
// target the request line carries to the server (blanks as "%20").
QString HttpClient::DigestCredentials() const
{
    const QString realm = ChallengeParameter(Challenge, QStringLiteral("realm"));
    const QString nonce = ChallengeParameter(Challenge, QStringLiteral("nonce"));
    const QString qop = ChallengeParameter(Challenge, QStringLiteral("qop"));
    const QString opaque = ChallengeParameter(Challenge, QStringLiteral("opaque"));
    const QString algorithm = ChallengeParameter(Challenge, QStringLiteral("algorithm"));
    // The same string enters the hash and the uri parameter; the server compares its own
    // calculation with both, so they must not differ.
    const QString uri = OriginTarget();
    QString cnonce = StdModul::NewGuid();
    cnonce.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    const QString nc = QStringLiteral("00000001");
    const QChar colon = QLatin1Char(':');

    // The hashes take the plain values; escaping by quoted applies only to the header text. Method
    // must be the verb of the request line, or the server arrives at another response.
    const QString ha1 = DigestHash(User + colon + realm + colon + Password, algorithm);
    const QString ha2 = DigestHash(Method + colon + uri, algorithm);
    const bool withQop = !qop.isEmpty();
    const QString response =
        withQop
            ? DigestHash(ha1 + colon + nonce + colon + nc + colon + cnonce + QStringLiteral(":auth:") + ha2, algorithm)
            : DigestHash(ha1 + colon + nonce + colon + ha2, algorithm);

    QString value = QStringLiteral("Digest username=") + quoted(User) + QStringLiteral(", realm=") + quoted(realm) +
                    QStringLiteral(", nonce=") + quoted(nonce) + QStringLiteral(", uri=") + quoted(uri);
    // cnonce and nc are sent exactly as hashed, nc and qop without quotes. Without a qop neither
    // was hashed, so both stay out.
    if (withQop)
        value += QStringLiteral(", qop=auth, cnonce=") + quoted(cnonce) + QStringLiteral(", nc=") + nc;
    value += QStringLiteral(", response=") + quoted(response);
    if (!opaque.isEmpty())
        value += QStringLiteral(", opaque=") + quoted(opaque);
    return value;
}

// Walks the text once and returns the first value whose name matches, ignoring case. In Digest
// realm="a, b", qop=auth the word Digest has no "=" and is skipped, realm yields "a, b" and qop
// yields "auth". Each value is read to its end even under another name, so commas and "=" inside
// quotes never start a parameter.
QString HttpClient::ChallengeParameter(const QString& challenge, const QString& name)
{
    const qsizetype n = challenge.size();
    qsizetype i = 0;
    // False at the end of the text, which is what stops the skipping loops below.
    auto isBlank = [&](qsizetype at) { return at < n && challenge.at(at).unicode() <= ' '; };
    while (i < n) {
        while (i < n && (isBlank(i) || challenge.at(i) == QLatin1Char(',')))
            ++i;
        const qsizetype start = i;
        while (i < n && !isBlank(i) && challenge.at(i) != QLatin1Char('=') && challenge.at(i) != QLatin1Char(','))
            ++i;
        const QString token = challenge.mid(start, i - start);
        while (isBlank(i))
            ++i;
        if (i >= n || challenge.at(i) != QLatin1Char('='))
            continue; // the scheme, or a word without a value
        ++i;
        while (isBlank(i))
            ++i;
        QString value;
        if (i < n && challenge.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                const QChar c = challenge.at(i);
                if (c == QLatin1Char('\\') && i + 1 < n) {
                    value += challenge.at(i + 1);
                    i += 2;
                } else if (c == QLatin1Char('"') && i + 1 < n && challenge.at(i + 1) == QLatin1Char('"')) {
                    // A doubled quote inside a quoted value stands for one quote and does not end
                    // it.
                    value += c;
                    i += 2;
                } else if (c == QLatin1Char('"')) {
                    ++i;
                    break;
                } else {
                    value += c;
                    ++i;
                }
            }
        } else if (i < n && challenge.at(i) == QLatin1Char('\'')) {
            ++i;
            const qsizetype end = challenge.indexOf(QLatin1Char('\''), i);
            // Single quotes know no escapes; without a closing one the value is the whole rest,
            // and the scan ends.
            value = challenge.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype vstart = i;
            while (i < n && !isBlank(i) && challenge.at(i) != QLatin1Char(','))
                ++i;
            value = challenge.mid(vstart, i - vstart);
        }
        if (token.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

QString HttpClient::DigestHash(const QString& text, const QString& algorithm)
{
    const QString name = algorithm.toUpper();
    // MD5 stays in force when the challenge names no algorithm.
    qint32 id = StdHash::CALG_MD5;
    if (name == QLatin1String("MD2"))
        id = StdHash::CALG_MD2;
    else if (name == QLatin1String("MD4"))
        id = StdHash::CALG_MD4;
    else if (name == QLatin1String("SHA1"))
        id = StdHash::CALG_SHA1;
    // Lower case matters beyond looks: the first two hashes are hashed again as text, so other
    // letters would change the response.
    return StdHash::HashText(text, id).toLower();
}
