/*
 * Checks the text and hash helpers behind HTTP and proxy logins by comparing their results with
 * fixed expected values. The hash function is tested first by algorithm number, then through the
 * client's lookup by algorithm name, followed by the parsing of authentication challenges and of
 * proxy settings. Most cases sit in tables walked by a loop, and the tests share no state, so they
 * can run in any order and need no server.
 */
#include "transport/HttpClient.h"
#include "transport/ProxyText.h"
#include "transport/StdHash.h"

#include "NetTestSupport.h"
#include "base/StdHttp.h"

#include <gtest/gtest.h>

namespace {

TEST(StdHashTest, KnownDigests)
{
    struct Case
    {
        qint32 algorithm;
        const char* text;
        const char* digest;
    };
    // The digests are upper case and the comparison is case-sensitive, so the letter case of the
    // result is pinned too. The last row uses a number outside the named constants and expects no
    // digest instead of a fallback hash.
    const Case cases[] = {
        {StdHash::CALG_MD2, "", "8350E5A3E24C153DF2275C9F80692773"},
        {StdHash::CALG_MD2, "abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
        {StdHash::CALG_MD2, "message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
        {StdHash::CALG_MD2, "abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B"},
        {StdHash::CALG_MD4, "", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {StdHash::CALG_MD4, "abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {StdHash::CALG_MD5, "", "D41D8CD98F00B204E9800998ECF8427E"},
        {StdHash::CALG_MD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {StdHash::CALG_SHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {0x8005, "abc", ""},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace tells which row failed. Several rows
        // share the text "abc"; there the expected digest identifies the algorithm.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StdHash::HashText(QString::fromLatin1(c.text), c.algorithm), QString::fromLatin1(c.digest));
    }
    // Characters of the ANSI code page hash as their single bytes.
    EXPECT_EQ(StdHash::HashText(QStringLiteral("ä"), StdHash::CALG_MD5),
              StdHash::HashText(QString(QChar(0xE4)), StdHash::CALG_MD5));
    // The comparison above would also hold if both sides were hashed as UTF-8, so a fixed digest
    // pins the single byte E4.
    EXPECT_EQ(StdHash::HashText(QStringLiteral("ä"), StdHash::CALG_MD5),
              QStringLiteral("C15BCC5577F9FADE4B4A3256190A59B0"));
}

TEST(HttpDigestTest, AlgorithmNameSelectsTheHash)
{
    // These are the digests of "abc" from the test above, but in lower case, which is the form
    // DigestHash has to return.
    const QString md5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    const QString sha1 = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    struct Case
    {
        const char* name;
        QString digest;
    };
    // Names match in either letter case, and names without a hash of their own, such as "SHA-256",
    // give the MD5 digest. "md5-sess" also yields the plain MD5 of the text.
    const Case cases[] = {
        {"MD5", md5},
        {"", md5},
        {"md5-sess", md5},
        {"SHA-256", md5},
        {"sha1", sha1},
        {"SHA1", sha1},
        {"MD4", QStringLiteral("a448017aaf21d8525fc10ae87aa6729d")},
        {"md2", QStringLiteral("da853b0d3f88d99b30283a69e6ded6bb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpClient::DigestHash(QStringLiteral("abc"), QString::fromLatin1(c.name)), c.digest);
    }
}

TEST(HttpDigestTest, ChallengeParameters)
{
    // The quoted realm contains a comma and "nonce=x", so a plain search for the name or a split
    // at commas would return the wrong nonce. The real one has an upper-case name and an escaped
    // quote in its value.
    const QString challenge = QStringLiteral(
        "Digest realm=\"Team, nonce=x\", NONCE=\"abc\\\"d\", qop='auth', algorithm=SHA1, opaque=\"\", stale=FALSE");
    struct Case
    {
        const char* name;
        const char* value;
    };
    // "cnonce" must not match inside another name, and the scheme word "Digest" is no parameter.
    // QString compares null and empty as equal, so an absent parameter and the empty opaque look
    // the same here.
    const Case cases[] = {
        {"realm", "Team, nonce=x"},
        {"nonce", "abc\"d"},
        {"qop", "auth"},
        {"algorithm", "SHA1"},
        {"opaque", ""},
        {"stale", "FALSE"},
        {"cnonce", ""},
        {"Digest", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpClient::ChallengeParameter(challenge, QString::fromLatin1(c.name)), QString::fromLatin1(c.value));
    }
    EXPECT_EQ(HttpClient::ChallengeParameter(QStringLiteral("Digest algorithm = MD5"), QStringLiteral("algorithm")),
              QStringLiteral("MD5"));
    // A doubled quote inside a quoted value stands for one quote and does not end the value.
    EXPECT_EQ(HttpClient::ChallengeParameter(QStringLiteral("Basic realm=\"a\"\"b\""), QStringLiteral("realm")),
              QStringLiteral("a\"b"));
}

TEST(ProxyTextTest, Parts)
{
    // Both parts are scrambled separately and joined unescaped below, although the plain password
    // contains both separators. Parse has to return the plain text.
    const QString scrambledUser = StdHttp::ScramblePassword(QStringLiteral("anna"));
    const QString scrambledPassword = StdHttp::ScramblePassword(QStringLiteral("ge:h@im"));
    struct Case
    {
        QString text;
        const char* user;
        const char* password;
        const char* server;
        qint32 port;
        bool credentials;
    };
    // Without a colon the port is 80, with nothing after the colon it is 0, and "81x" gives its
    // leading digits, 81. A backslash keeps a separator literal: "a\@b\:c:p\@w@" splits into user
    // "a@b:c" and password "p@w". An unescaped @ marks a login even when both parts are empty; in
    // the last row the only @ is escaped, so the whole text stays the server, backslash included.
    const Case cases[] = {
        {QStringLiteral("proxy.local"), "", "", "proxy.local", 80, false},
        {QStringLiteral("proxy.local:3128"), "", "", "proxy.local", 3128, false},
        {QStringLiteral("proxy.local:"), "", "", "proxy.local", 0, false},
        {QStringLiteral("proxy.local:81x"), "", "", "proxy.local", 81, false},
        {QStringLiteral("anna:geheim@proxy.local:8080"), "anna", "geheim", "proxy.local", 8080, true},
        {QStringLiteral("a\\@b\\:c:p\\@w@proxy.local"), "a@b:c", "p@w", "proxy.local", 80, true},
        {scrambledUser + QLatin1Char(':') + scrambledPassword + QStringLiteral("@10.0.0.1:3128"),
         "anna",
         "ge:h@im",
         "10.0.0.1",
         3128,
         true},
        {QStringLiteral(":@proxy.local:"), "", "", "proxy.local", 0, true},
        {QStringLiteral("not\\@a-login"), "", "", "not\\@a-login", 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProxyText p = ProxyText::Parse(c.text);
        EXPECT_EQ(p.User, QString::fromLatin1(c.user));
        EXPECT_EQ(p.Password, QString::fromLatin1(c.password));
        EXPECT_EQ(p.Server, QString::fromLatin1(c.server));
        EXPECT_EQ(p.Port, c.port);
        EXPECT_EQ(p.HasCredentials, c.credentials);
    }
    // The header value is the Base64 form of "anna:geheim", whose 11 bytes give 16 characters
    // including one padding sign.
    EXPECT_EQ(ProxyText::Parse(QStringLiteral("anna:geheim@p")).BasicCredentials(),
              QStringLiteral("Basic YW5uYTpnZWhlaW0="));
}

} // namespace
