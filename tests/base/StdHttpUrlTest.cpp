#include "base/StdHttp.h"

#include <gtest/gtest.h>

using namespace StdHttp;

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

struct Parts
{
    QString scheme, host;
    qint32 port = 0;
    QString options, user, password, proxy, path;
};

Parts parse(const QString& location, bool wantDefaultPort = false)
{
    Parts p;
    ParseUrl(location, p.scheme, p.host, p.port, p.options, p.user, p.password, p.proxy, p.path, wantDefaultPort);
    return p;
}

void expectParts(const QString& location, const Parts& want, bool wantDefaultPort = false)
{
    const Parts got = parse(location, wantDefaultPort);
    SCOPED_TRACE(location.toStdString());
    EXPECT_EQ(got.scheme, want.scheme);
    EXPECT_EQ(got.host, want.host);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.options, want.options);
    EXPECT_EQ(got.user, want.user);
    EXPECT_EQ(got.password, want.password);
    EXPECT_EQ(got.proxy, want.proxy);
    EXPECT_EQ(got.path, want.path);
}

} // namespace

TEST(StdHttpUrl, ParseUrlFullFtpLocation)
{
    const QString scrambled = ScramblePassword("geheim");
    const QString location = "ftp://{passive=1;tls=0}proxyuser:proxypw@proxy.example:8080!anna:" + scrambled +
                             "@ftp.example:2121\\data\\sub";
    expectParts(location,
                {"ftp",
                 "ftp.example",
                 2121,
                 "passive=1;tls=0",
                 "anna",
                 "geheim",
                 "proxyuser:proxypw@proxy.example:8080",
                 "/data/sub"});
}

TEST(StdHttpUrl, ParseUrlForms)
{
    const QString scrambled = ScramblePassword("pw");
    expectParts("http://host", {"http", "host", 0, "", "", "", "", "/"});
    expectParts("ftp://", {"ftp", "", 0, "", "", "", "", "/"});
    expectParts("/home/anna/exchange", {"/home/anna/exchange", "", 0, "", "", "", "", "/"});
    expectParts("ftp://host:abc/x", {"ftp", "host", 0, "", "", "", "", "/x"});
    expectParts("ftp://host:21x/x", {"ftp", "host", 21, "", "", "", "", "/x"});
    // options after the proxy part replace those before it
    expectParts("ftp://{a=1}proxy!{b=2}host/", {"ftp", "host", 0, "b=2", "", "", "proxy", "/"});
    expectParts("ftp://{a=1", {"ftp", "", 0, "a=1", "", "", "", "/"});
    // scrambled option values come back plain, others stay
    expectParts("ftp://{key=" + scrambled + ";x=%Aopen}host/", {"ftp", "host", 0, "key=pw;x=%Aopen", "", "", "", "/"});
    // credentials: "?" asks, no ":" means no password, plain ones are trimmed and unescaped
    expectParts("ftp://anna:?@host/", {"ftp", "host", 0, "", "anna", "?", "", "/"});
    expectParts("ftp://anna@host/", {"ftp", "host", 0, "", "anna", "", "", "/"});
    expectParts("ftp://anna:a\\|b@host/", {"ftp", "anna", 0, "", "", "", "", "/|b@host/"});
    expectParts("ftp://anna: a\\@b @host/", {"ftp", "anna", 0, "", "", "", "", "/@b @host/"});
    expectParts("ftp://anna: p\\|w @host/", {"ftp", "anna", 0, "", "", "", "", "/|w @host/"});
    expectParts("ftp:// anna : p|w @host/", {"ftp", "host", 0, "", "anna", "p|w", "", "/"});
    expectParts("ftp://anna:x:y@host/", {"ftp", "host", 0, "", "anna", "x:y", "", "/"});
    // a plain password holding "/" cuts the host part early
    expectParts("ftp://anna:a/b@host/", {"ftp", "anna", 0, "", "", "", "", "/b@host/"});
    // server script and multi-source marks are left in the path
    expectParts("http://h/dir/script.php?", {"http", "h", 0, "", "", "", "", "/dir/script.php?"});
    expectParts("ftp://h/%", {"ftp", "h", 0, "", "", "", "", "/%"});
    expectParts(S(u"ftp://h/Łódź"), {"ftp", "h", 0, "", "", "", "", S(u"/Łódź")});
}

TEST(StdHttpUrl, DefaultPorts)
{
    struct Case
    {
        QString location;
        qint32 port;
    };
    const Case cases[] = {
        {"http://h/", 80},
        {"https://h/", 443},
        {"HTTPS://h/", 80},
        {"ftp://h/", 21},
        {"FTP://h/", 80},
        {"quesmar://h/", 7000},
        {"outlook://h/", 80},
        {"https://h:8443/", 8443},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.location, true).port, c.port) << c.location.toStdString();
    EXPECT_EQ(parse("https://h/", false).port, 0);
}

TEST(StdHttpUrl, Classification)
{
    EXPECT_TRUE(IsWebUrl("http://h/x"));
    EXPECT_TRUE(IsWebUrl("HTTPS://h/x"));
    EXPECT_FALSE(IsWebUrl("ftp://h/x"));
    EXPECT_TRUE(IsWebUrl("FTP://proxy!h/x"));
    EXPECT_FALSE(IsWebUrl("ftp://h/x!y"));
    EXPECT_FALSE(IsWebUrl("/local/path"));

    EXPECT_TRUE(IsFtpUrl("FTP://h"));
    EXPECT_FALSE(IsFtpUrl("ftps://h"));

    EXPECT_TRUE(HasUrlQuery("ftp://h/a?b"));
    EXPECT_FALSE(HasUrlQuery("http://h?x/a"));
    EXPECT_FALSE(HasUrlQuery("/a?b"));

    EXPECT_TRUE(IsHttpQueryUrl("http://h/script.php?"));
    EXPECT_TRUE(IsHttpQueryUrl("Https://h/s?a=1"));
    EXPECT_FALSE(IsHttpQueryUrl("ftp://h/s?a=1"));
    EXPECT_FALSE(IsHttpQueryUrl("http://h/dir/"));

    EXPECT_TRUE(IsQueryStub("script.php?"));
    EXPECT_FALSE(IsQueryStub("http://h/script.php?"));
    EXPECT_FALSE(IsQueryStub("script.php"));
}

TEST(StdHttpUrl, SplitUrlQuery)
{
    struct Case
    {
        QString location, without, query;
    };
    const Case cases[] = {
        {"http://h/dir/script.php?a=1&b=2", "http://h/dir/script.php", "a=1&b=2"},
        {"http://h", "http://h", ""},
        {"http://h/dir/", "http://h/dir/", ""},
        {"/local?x", "/local?x", ""},
        {"http://h/s?a?b", "http://h/s", "a?b"},
    };
    for (const auto& c : cases) {
        QString location = c.location;
        EXPECT_EQ(SplitUrlQuery(location), c.without) << c.location.toStdString();
        EXPECT_EQ(location, c.query) << c.location.toStdString();
    }
}

TEST(StdHttpUrl, ResolveUrl)
{
    struct Case
    {
        QString link, base, url;
    };
    const Case cases[] = {
        {"img/a.png", "http://h/d/page.html", "http://h/d/img/a.png"},
        {"../x.png", "http://h/d/page.html", "http://h/x.png"},
        {"//cdn/x.js", "https://h/", "https://cdn/x.js"},
        {"//cdn/x.js", "HTTPS://h/", "https://cdn/x.js"},
        {"/abs/y.css", "http://h/d/e/page.html", "http://h/abs/y.css"},
        {"a.png", "http://h", "http://h/a.png"},
        {"a/../../b.png", "http://h/d/e/f.html", "http://h/d/b.png"},
        {"../x", "http://h/p.html", "http://x"}, // behind the host it consumes the host
        {"HTTP://other/x", "http://h/", "HTTP://other/x"},
        {"mailto:a@b", "http://h/", "mailto:a@b"},
        {"", "http://h/", ""},
        {"x.png", "", "x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveUrl(c.link, c.base), c.url) << c.link.toStdString();
}

TEST(StdHttpUrl, Attributes)
{
    EXPECT_EQ(GetHtmlAttribute("src=\"a b.png\" alt='x y'", "SRC"), "a b.png");
    EXPECT_EQ(GetHtmlAttribute("src=\"a b.png\" alt='x y'", "alt"), "x y");
    EXPECT_EQ(GetHtmlAttribute("border=0 src = pic.gif width=3", "src"), "pic.gif");
    EXPECT_EQ(GetHtmlAttribute("checked src=a.gif", "src"), "a.gif");
    EXPECT_EQ(GetHtmlAttribute("checked src=a.gif", "checked"), "");
    EXPECT_EQ(GetHtmlAttribute("src=a.gif", "href"), "");
    EXPECT_EQ(GetHtmlAttribute("src=\"a.gif\"\n\talt=b", "alt"), "b");

    QString tag = "a=1 b=\"2\"";
    QString name, value;
    ParseAttribute(tag, name, value);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value, "1");
    EXPECT_EQ(tag, "b=\"2\"");
}

TEST(StdHttpUrl, ListHtmlLinks)
{
    const QString html = "<html><head><link rel=stylesheet href=\"css/site.css\">"
                         "<script src='/js/app.js'></script></head>\n"
                         "<body background=\"bg.png\">"
                         "<!-- <img src=\"hidden.png\"> -->"
                         "<IMG SRC=\"pics/a.png\"><img src=pics/a.png>"
                         "<input type=IMAGE src=\"btn.png\"><input type=text src=\"no.png\">"
                         "<img src=\"javascript:void(0)\"><img src=\"\"><a href=\"page2.html\">"
                         "<img\tsrc=\"http://other/b.gif\"></body>";
    const QStringList want = {"http://h/d/css/site.css",
                              "http://h/js/app.js",
                              "http://h/d/bg.png",
                              "http://h/d/pics/a.png",
                              "http://h/d/btn.png",
                              "http://other/b.gif"};
    EXPECT_EQ(ListHtmlLinks(html, "http://h/d/index.html"), want);
    EXPECT_TRUE(ListHtmlLinks("no tags at all", "http://h/").isEmpty());
    EXPECT_TRUE(ListHtmlLinks("<!-- unclosed <img src=a.png>", "http://h/").isEmpty());
    EXPECT_EQ(ListHtmlLinks("<img src=a.png", "http://h/"), QStringList{"http://h/a.png"});
}

TEST(StdHttpUrl, UrlEncodeAndDecode)
{
    EXPECT_EQ(UrlEncode("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(UrlEncode("~{}"), "%7E%7B%7D");
    EXPECT_EQ(UrlEncode(S(u"ä€")), "%E4%80");
    EXPECT_EQ(UrlEncode("+%/:&=#\\*?<>|\""), "%2B%25%2F%3A%26%3D%23%5C%2A%3F%3C%3E%7C%22");
    EXPECT_EQ(UrlEncode("a-z_A.Z!0"), "a-z_A.Z!0");
    EXPECT_EQ(UrlEncode(S(u"Ł")), "%C5%81");

    EXPECT_EQ(UrlDecode("a+b%2Fc"), "a b/c");
    EXPECT_EQ(UrlDecode("%2B"), "+");
    EXPECT_EQ(UrlDecode("%2525"), "%25"); // decoded characters are not decoded again
    EXPECT_EQ(UrlDecode("%e4"), S(u"ä"));
    EXPECT_EQ(UrlDecode("%4G"), QString(QChar(4)));
    EXPECT_EQ(UrlDecode("%zz"), QString(QChar(0)));
    EXPECT_EQ(UrlDecode("x%"), QString("x") + QChar(0));
    EXPECT_EQ(UrlDecode("%C3%A4"), S(u"Ã¤")); // bytes of a code-page character stay code-page characters

    const QString names[] = {S(u"Müller & Söhne 100%.txt"), S(u"Łódź 日本 🙂.doc"), "a/b\\c", S(u"Ã¤")};
    for (const auto& name : names)
        EXPECT_EQ(UrlDecode(UrlEncode(name)), name) << name.toStdString();
    EXPECT_NE(UrlEncode(S(u"日")), UrlEncode(S(u"本")));
}

// Every text comes back from its URL form as it left: code-page characters whose codes look like the UTF-8
// bytes of another character, lone surrogates, and random mixes of both with escapes and plain letters.
TEST(StdHttpUrl, UrlDecodeOfUrlEncodeIsTheTextForEveryText)
{
    const QString tricky[] = {
        S(u"\u00c5\u0081"),         // Å and the code 0x81: the UTF-8 bytes of "Ł"
        S(u"\u00c4\u00b9"),         // "Ä¹": the bytes of "Ĺ"
        S(u"x\u00e6\u0097\u00a5y"), // the three bytes of "日" as code-page characters
        S(u"\u00ed\u00a0\u20ac"),   // the three-byte form of a lone surrogate
        QString(QChar(0xD800)) + u'a',
        QString(QChar(0xDC01)),
        S(u"\u00c5\u0081\u0141"), // the look-alike followed by the character itself
        S(u"\u0141\u00c5\u0081"),
        // U+FEFF, which decoders like to drop as a byte-order mark, at the start, twice and inside.
        S(u"\ufeffvorn.txt"),
        S(u"\ufeff\ufeff"),
        S(u"a\ufeff\u00ef\u00bb\u00bf"),
    };
    for (const QString& text : tricky)
        EXPECT_EQ(UrlDecode(UrlEncode(text)), text) << UrlEncode(text).toStdString();

    const QString pool =
        S(u"a %+\u00c2\u00c3\u00c5\u00e2\u00e6\u00ed\u00ef\u00bb\u00f0\u0080\u0081\u00a0\u00a4\u00b9\u00bf\u20ac"
          u"\u0141\u65e5\ufeff") +
        QChar(0xD83D) + QChar(0xDE42) + QChar(0xDC00);
    quint32 seed = 12345;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = 1 + round % 7;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += pool.at((seed >> 16) % pool.size());
        }
        ASSERT_EQ(UrlDecode(UrlEncode(text)), text) << UrlEncode(text).toStdString();
    }
}

TEST(StdHttpUrl, HexPadded)
{
    EXPECT_EQ(HexPadded(10, 2), "0A");
    EXPECT_EQ(HexPadded(0x1FF, 2), "1FF");
}

TEST(StdHttpUrl, MaskCredentialsHidesEverySecretOfALocation)
{
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"ftp://anna:geheim@host:21/sync/", "ftp://anna:***@host:21/sync/"},
        {"ftp://anna@host/sync/", "ftp://anna@host/sync/"},
        {"ftp://host/sync/", "ftp://host/sync/"},
        {"/home/anna/sync/", "/home/anna/sync/"},
        {"C:\\sync\\index.dat", "C:\\sync\\index.dat"},
        // Proxy credentials before "!" and the host's after it.
        {"ftp://pu:pp@proxy:8080!anna:geheim@host/x", "ftp://pu:***@proxy:8080!anna:***@host/x"},
        // Option values in braces may hold scrambled passwords.
        {"ftp://{pasv=1,key=%Aabc%}anna:pw@host/x", "ftp://{pasv=***,key=***}anna:***@host/x"},
        // A plain password with "/" or "\" would end the host part early; it is masked all the same.
        {"ftp://anna:ge/heim@host/x", "ftp://anna:***@host/x"},
        {"ftp:\\\\anna:ge\\heim@host\\x", "ftp:\\\\anna:***@host\\x"},
        // Locations inside a message, and more than one.
        {"Versuch 1: ftp://a:b@h/ failed; http://c:d@w/x?y", "Versuch 1: ftp://a:***@h/ failed; http://c:***@w/x?y"},
        {"mail me at anna@example.com", "mail me at anna@example.com"},
        // A plain password with blanks reaches past the first blank.
        {"Verbinde ftp://anna:gehe im Wald@host/sync/", "Verbinde ftp://anna:***@host/sync/"},
        {"ftp://anna:gehe im Wald@host", "ftp://anna:***@host"},
        {"Fehler: ftp://host: keine Antwort\nmail an@b", "Fehler: ftp://host: keine Antwort\nmail an@b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskCredentials(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
}

// Whatever the parser reads as a password never shows in the masked text, however the password is made:
// braces (the start and end of an options block), "!" (the end of a proxy part), "@", ":" and "/".
TEST(StdHttpUrl, MaskCredentialsHidesEveryPasswordTheParserReads)
{
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"ftp://sync:ab}cdef@host/x", "ftp://sync:***@host/x"},
        {"ftp://sync:ab{cd}ef@host/x", "ftp://sync:***@host/x"},
        {"ftp://sync:{abc}@host/x", "ftp://sync:***@host/x"},
        {"ftp://{pasv=1}sync:ab}cd@host/x", "ftp://{pasv=***}sync:***@host/x"},
        {"ftp://sync:geh@eim@host/x", "ftp://sync:***@host/x"},
        {"ftp://sync:a:b@host/x", "ftp://sync:***@host/x"},
        {"ftp://sync:pa!ss@host/x", "ftp://sync:***@host/x"},
        {"http://pu:p}p@proxy:3128!anna:g{e}h@host/x", "http://pu:***@proxy:3128!anna:***@host/x"},
        {"Fehler bei ftp://sync:ab}cdef@host/x: 530", "Fehler bei ftp://sync:***@host/x: 530"},
        {"smtp://post@firma.de:geheim@mail.firma.de/von@firma.de/an@firma.de",
         "smtp://post@firma.de:***@mail.firma.de/von@firma.de/an@firma.de"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString masked = MaskCredentials(text);
        EXPECT_EQ(masked, QString::fromUtf8(c.masked)) << c.text;
        QString scheme, host, options, user, password, proxy, path;
        qint32 port = 0;
        const QString location = text.split(QLatin1Char(' ')).filter(QStringLiteral("://")).value(0);
        ParseUrl(location, scheme, host, port, options, user, password, proxy, path, false);
        if (!password.isEmpty()) {
            EXPECT_FALSE(masked.contains(password)) << c.text << " shows " << password.toStdString();
        }
    }
}

TEST(StdHttpUrl, MaskSecretsHidesEveryPasswordTheProgramHasRead)
{
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    ParseUrl(QStringLiteral("ftp://anna:%1@host/x").arg(ScramblePassword(QStringLiteral("Waldweg 42"))),
             scheme,
             host,
             port,
             options,
             user,
             password,
             proxy,
             path,
             true);
    ASSERT_EQ(password, QStringLiteral("Waldweg 42"));
    EXPECT_EQ(MaskSecrets(QStringLiteral("530 Kennwort Waldweg 42 falsch")), QStringLiteral("530 Kennwort *** falsch"));
    // Short passwords would mask ordinary words; their locations are masked all the same.
    RememberSecret(QStringLiteral("ab"));
    EXPECT_EQ(MaskSecrets(QStringLiteral("abc")), QStringLiteral("abc"));
}

// What a configuration stores of a location: every password scrambled, and ParseUrl reads the same pieces.
TEST(StdHttpUrl, ScrambleLocationStoresEveryPasswordScrambled)
{
    const QString pw = ScramblePassword(QStringLiteral("geheim"));
    const QString blanks = ScramblePassword(QStringLiteral("gehe im Wald"));
    const QString proxyPw = ScramblePassword(QStringLiteral("pp"));
    const struct
    {
        QString text;
        QString stored;
    } cases[] = {
        {QStringLiteral("ftp://anna:geheim@host/dir/"),
         QStringLiteral("ftp://anna:") + pw + QStringLiteral("@host/dir/")},
        {QStringLiteral("ftp://anna:") + pw + QStringLiteral("@host/dir/"),
         QStringLiteral("ftp://anna:") + pw + QStringLiteral("@host/dir/")},
        {QStringLiteral("ftp://anna:gehe im Wald@host:2121/a b/"),
         QStringLiteral("ftp://anna:") + blanks + QStringLiteral("@host:2121/a b/")},
        {QStringLiteral("http://pu:pp@proxy:8080!anna:geheim@host/x/"),
         QStringLiteral("http://pu:") + proxyPw + QStringLiteral("@proxy:8080!anna:") + pw +
             QStringLiteral("@host/x/")},
        {QStringLiteral("http://{user=anna;passwd=geheim}host/s.php?"),
         QStringLiteral("http://{user=anna;passwd=") + pw + QStringLiteral("}host/s.php?")},
        {QStringLiteral("ftp://anna:?@host/"), QStringLiteral("ftp://anna:?@host/")},
        {QStringLiteral("ftp://anna@host/"), QStringLiteral("ftp://anna@host/")},
        {QStringLiteral("ftp://host/x:y@z"), QStringLiteral("ftp://host/x:y@z")},
        {QStringLiteral("/home/anna/sync:x@y/"), QStringLiteral("/home/anna/sync:x@y/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString stored = ScrambleLocation(c.text);
        EXPECT_EQ(stored, c.stored);
        QString s1, h1, o1, u1, p1, x1, path1, s2, h2, o2, u2, p2, x2, path2;
        qint32 port1 = 0, port2 = 0;
        ParseUrl(c.text, s1, h1, port1, o1, u1, p1, x1, path1, true);
        ParseUrl(stored, s2, h2, port2, o2, u2, p2, x2, path2, true);
        EXPECT_EQ(QStringList({s1, h1, o1, u1, p1, path1}), QStringList({s2, h2, o2, u2, p2, path2}));
        EXPECT_EQ(ScrambleLocation(stored), stored) << "scrambling twice changes nothing";
    }
}
