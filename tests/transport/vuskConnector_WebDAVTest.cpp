/*
 * Runs ConnectorSuite against three WebDAV servers, checks the parsing of multistatus answers and
 * the encoding of URLs on fixed text, and then drives vuskConnector against running servers. The
 * parsing and encoding tests need no server. The server tests put files straight into the server's
 * folder on disk and read them back through its URL, so an expected name has not passed through
 * the connector on its way in. A server is started before its URLs are used, by the peer's start()
 * in the suite and by SetUp() in the two fixtures.
 */
#include "ConnectorSuite.h"

#include "WebDavPeer.h"
#include "platform/FileSystem.h"
#include "support/ScriptedPrompter.h"
#include "transport/WebDavNames.h"
#include "transport/vuskConnector.h"
#include "transport/vuskConnector_WebDAV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Joins one WebDavServer to the suite's peer interface. root() and disk() name the same folder
// "area", once as a URL and once as a path, so a file put under disk() is expected under root().
// Both must keep the same last segment.
class DavPeer : public ConnectorPeer
{
public:
    explicit DavPeer(DavServer server)
        : server_(server)
    {}
    bool start(QString& error) override
    {
        // The server's own error text is handed on, so that a failed start can be told from a
        // failed test.
        if (!server_.start()) {
            error = server_.error;
            return false;
        }
        // The folder "area" is made only after the server has started, and before the caller gets
        // true: root() points into it from then on.
        QDir().mkpath(disk());
        return true;
    }
    QString root() const override { return server_.url(QStringLiteral("/area/")); }
    QString disk() const override { return server_.disk() + QStringLiteral("area/"); }
    // A port nobody listens on.
    QString unreachable() const override { return QStringLiteral("http://127.0.0.1:1/folder/"); }
    bool describesItems() const override { return true; }
    bool setsDates() const override { return false; }
    bool storesItems() const override { return false; }
    bool connectChecksReach() const override { return false; }

private:
    WebDavServer server_;
};

// Pairs the server's name with a factory. The lambda holds its own copy of the enum value, so it
// can be called long after davKind() has returned, and each call makes a new peer with a server of
// its own.
ConnectorKind davKind(DavServer server)
{
    return {davServerName(server), [server] { return std::make_unique<DavPeer>(server); }};
}

} // namespace

// The values hold factories and not peers, so listing the kinds here starts no server.
INSTANTIATE_TEST_SUITE_P(WebDAV,
                         ConnectorSuite,
                         testing::Values(davKind(DavServer::Apache),
                                         davKind(DavServer::Nginx),
                                         davKind(DavServer::Rclone)),
                         ConnectorKindName);

namespace {

using Resource = vuskConnector_WebDAV::Resource;

// One answer written with the prefixes of different servers: apache ("D:" and "lp1:" for the same
// namespace), IIS ("a:"), a default namespace, and one that uses "a:" for something else.
TEST(WebDavListing, ResourcesAreReadByNamespaceWhateverThePrefix)
{
    // The three answers describe the same listing: the folder "dir" and one file in it. The file's
    // size is 5368709120, that is 5 * 1024 * 1024 * 1024, which does not fit into 32 bits.
    const struct
    {
        const char* name;
        QByteArray xml;
    } answers[] = {
        {"apache",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n"
         "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\">\n"
         "<D:href>/dir/</D:href><D:propstat><D:prop><lp1:resourcetype><D:collection/></lp1:resourcetype>"
         "<lp1:getlastmodified>Sat, 12 Dec 2026 18:45:52 GMT</lp1:getlastmodified></D:prop></D:propstat>"
         "</D:response>\n"
         "<D:response xmlns:lp1=\"DAV:\"><D:href>/dir/Gr%c3%bc%c3%9fe%20%231.txt</D:href><D:propstat><D:prop>"
         "<lp1:resourcetype/><lp1:getcontentlength>5368709120</lp1:getcontentlength>"
         "<lp1:getlastmodified>Mon, 04 Jan 2021 05:06:07 GMT</lp1:getlastmodified>"
         "</D:prop></D:propstat></D:response>\n</D:multistatus>"},
        {"iis",
         "<?xml version=\"1.0\"?><a:multistatus xmlns:b=\"urn:uuid:c2f41010-65b3-11d1-a29f-00aa00c14882/\" "
         "xmlns:a=\"DAV:\"><a:response><a:href>http://h/dir/</a:href><a:propstat><a:prop>"
         "<a:displayname>dir</a:displayname><a:resourcetype><a:collection/></a:resourcetype>"
         "<a:getlastmodified b:dt=\"dateTime.rfc1123\">Sat, 12 Dec 2026 18:45:52 GMT</a:getlastmodified>"
         "</a:prop></a:propstat></a:response><a:response><a:href>http://h/dir/Gr%FC%DFe%20%231.txt</a:href>"
         "<a:propstat><a:prop><a:displayname>Grüße #1.txt</a:displayname><a:resourcetype/>"
         "<a:getcontentlength b:dt=\"int\">5368709120</a:getcontentlength>"
         "<a:getlastmodified b:dt=\"dateTime.rfc1123\">Mon, 04 Jan 2021 05:06:07 GMT</a:getlastmodified>"
         "</a:prop></a:propstat></a:response></a:multistatus>"},
        {"default namespace",
         "<multistatus xmlns=\"DAV:\"><response><href>/dir/</href><propstat><prop><resourcetype>"
         "<collection/></resourcetype></prop></propstat></response><response>"
         "<href>/dir/Gr%C3%BC%C3%9Fe%20%231.txt</href><propstat><prop><resourcetype/>"
         "<getcontentlength>5368709120</getcontentlength>"
         "<getlastmodified>Mon, 04 Jan 2021 05:06:07 GMT</getlastmodified></prop></propstat></response>"
         "</multistatus>"},
    };
    for (const auto& answer : answers) {
        // The expectations below are shared by the three answers, and the trace tells which of
        // them failed.
        SCOPED_TRACE(answer.name);
        const QList<Resource> resources = vuskConnector_WebDAV::ParseMultiStatus(answer.xml);
        // Fatal on purpose, as the lines below index both entries.
        ASSERT_EQ(resources.size(), 2);
        EXPECT_TRUE(resources[0].collection);
        EXPECT_EQ(resources[0].name(), QStringLiteral("dir"));
        EXPECT_FALSE(resources[1].collection);
        // The href spells the name in three ways: %c3%bc in small letters, %C3%BC in capitals, and
        // %FC%DF in the iis answer. The last is not UTF-8, but that answer's displayname holds the
        // readable name, and the result has to be the same.
        EXPECT_EQ(resources[1].name(), QStringLiteral("Grüße #1.txt"));
        // Size and date are compared as the text the answer held; no conversion to a number or a
        // time is part of this step.
        EXPECT_EQ(resources[1].getcontentlength, QStringLiteral("5368709120"));
        EXPECT_EQ(resources[1].getlastmodified, QStringLiteral("Mon, 04 Jan 2021 05:06:07 GMT"));
    }

    // "a:" bound to another namespace is no DAV answer; a broken answer keeps what was complete.
    EXPECT_TRUE(vuskConnector_WebDAV::ParseMultiStatus("<a:multistatus xmlns:a=\"urn:other\"><a:response>"
                                                       "<a:href>/x</a:href></a:response></a:multistatus>")
                    .isEmpty());
    // The second response breaks off inside the end tag of its href. It was never closed, so "/b"
    // is dropped, while "/a" was closed before the break and stays.
    const QList<Resource> cut = vuskConnector_WebDAV::ParseMultiStatus(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href></D:response>"
        "<D:response><D:href>/b</D:hr");
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].href, QStringLiteral("/a"));
}

// nginx writes a name's control characters into the display name as they are, which makes the answer no
// XML: the resources around it are still read, and the name comes from the href.
TEST(WebDavListing, AControlCharacterInADisplayNameCostsNoResource)
{
    const QList<Resource> resources = vuskConnector_WebDAV::ParseMultiStatus(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/d/Glocke%07.txt</D:href><D:propstat><D:prop>"
        "<D:displayname>Glocke\a.txt</D:displayname><D:getcontentlength>3</D:getcontentlength></D:prop>"
        "</D:propstat></D:response><D:response><D:href>/d/b.txt</D:href></D:response></D:multistatus>");
    ASSERT_EQ(resources.size(), 2);
    // "\a" is the byte 07, the same one the href writes as %07. The size that follows the bad
    // display name must survive too, as must the whole second response.
    EXPECT_EQ(resources[0].name(), QStringLiteral("Glocke\a.txt"));
    EXPECT_EQ(resources[0].getcontentlength, QStringLiteral("3"));
    EXPECT_EQ(resources[1].name(), QStringLiteral("b.txt"));
}

// nginx writes a name's own bytes into the display name: one name that is not UTF-8 must not cost the rest of
// the answer, and the name is the href's, byte for byte, blanks at its ends included. Sent back, it names the
// same bytes again.
TEST(WebDavListing, TheHrefNamesTheFileAsTheServerHoldsIt)
{
    // The literal is split after \xfc because a hex escape takes in every hex digit that follows:
    // the "f" of "fung" would become part of the number. The same split is needed wherever a hex
    // digit comes next.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:multistatus xmlns:D=\"DAV:\">\n"
                           "<D:response><D:href>/d/Pr%FCfung.txt</D:href><D:propstat><D:prop>"
                           "<D:displayname>Pr\xfc"
                           "fung.txt</D:displayname><D:getcontentlength>3</D:getcontentlength></D:prop>"
                           "</D:propstat></D:response>\n"
                           "<D:response><D:href>/d/%20vorn.txt</D:href><D:propstat><D:prop>"
                           "<D:displayname> vorn.txt</D:displayname></D:prop></D:propstat></D:response>\n"
                           "<D:response><D:href>/d/hinten.txt%20%20</D:href><D:propstat><D:prop>"
                           "<D:displayname>hinten.txt  </D:displayname></D:prop></D:propstat></D:response>\n"
                           "<D:response><D:href>\n    /d/Gr%C3%BC%C3%9Fe.txt\n  </D:href></D:response>\n"
                           "<D:response><D:href>/d/Grenze\xc3</D:href></D:response>\n"
                           "</D:multistatus>";
    const QList<Resource> resources = vuskConnector_WebDAV::ParseMultiStatus(xml);
    ASSERT_EQ(resources.size(), 5);
    const QString latin1 = resources[0].name();
    // The byte FC alone is not UTF-8. The name keeps it in a form that shownName() writes as the
    // visible text \xFC and EncodeSegment() turns back into %FC, so a request built from the
    // listed name reaches the same file.
    EXPECT_TRUE(FileSystem::hasUndecodedBytes(latin1));
    EXPECT_EQ(FileSystem::shownName(latin1), QStringLiteral("Pr\\xFCfung.txt"));
    EXPECT_EQ(resources[0].getcontentlength, QStringLiteral("3"));
    EXPECT_EQ(WebDavNames::EncodeSegment(latin1), QStringLiteral("Pr%FCfung.txt"));
    EXPECT_EQ(resources[1].name(), QStringLiteral(" vorn.txt"));
    // The two blanks come from %20%20 and belong to the name. Trimming here would make the encoded
    // name below lose them and point at another file.
    EXPECT_EQ(resources[2].name(), QStringLiteral("hinten.txt  "));
    EXPECT_EQ(WebDavNames::EncodeSegment(resources[2].name()), QStringLiteral("hinten.txt%20%20"));
    // Line breaks around an href are the answer's layout, not the name's.
    EXPECT_EQ(resources[3].name(), QStringLiteral("Grüße.txt"));
    // A byte the answer itself holds outside UTF-8 is read as U+FFFD.
    EXPECT_EQ(resources[4].name(), QStringLiteral("Grenze\ufffd"));
    // Two names that differ in such a byte alone stay two names.
    const QList<Resource> two = vuskConnector_WebDAV::ParseMultiStatus(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/d/M%E4rz</D:href></D:response>"
        "<D:response><D:href>/d/M%F6rz</D:href></D:response></D:multistatus>");
    ASSERT_EQ(two.size(), 2);
    EXPECT_NE(two[0].name(), two[1].name());
}

// The input is taken as plain text, so a blank becomes %20, "#" becomes %23 and "%" becomes %25,
// while scheme, port and slashes stay. The second case shows the rule's other side: "a%20b" turns
// into "a%2520b", so a path that is already encoded must not be passed in again.
TEST(WebDavListing, EncodeUrlPathEncodesEverySegmentOnce)
{
    EXPECT_EQ(vuskConnector_WebDAV::EncodeUrlPath(QStringLiteral("http://h:8/a b/c#d/e%f.txt")),
              QStringLiteral("http://h:8/a%20b/c%23d/e%25f.txt"));
    EXPECT_EQ(vuskConnector_WebDAV::EncodeUrlPath(QStringLiteral("http://h/a%20b/")),
              QStringLiteral("http://h/a%2520b/"));
}

// Gives each test a freshly started server and a connector of its own, so files and selections do
// not carry over from one test to the next.
struct WebDavConnector : ::testing::Test
{
    WebDavServer server;
    vuskConnector connector;

    // A fatal failure in SetUp() keeps the test body from running, so no test talks to a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error.toStdString(); }

    // Writes a file below the server's folder, making the folders on the way. The file is closed
    // when f goes out of scope, so its bytes are on disk before the next request is sent.
    void put(const QString& relative, const QByteArray& bytes)
    {
        const QString full = server.disk() + relative;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(WebDavConnector, AFolderWithHostileNamesListsItsOwnNamesAndNotItself)
{
    put(QStringLiteral("50% #1 'x'/Grüße.txt"), "12345");
    put(QStringLiteral("50% #1 'x'/Ünter ordner/x.txt"), "x");
    // The folder's URL is handled unencoded, with "%", "#", quotes and blanks as they are. The
    // items' Path must come back in that same form, since the test appends names to it.
    const QString folder = server.url(QStringLiteral("/50% #1 'x'/"));

    const QList<vuskConnectorItem> items = connector.ListItems(folder);
    // One entry means that neither the subfolder nor the folder asked for is counted as an item.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Name, QStringLiteral("Grüße.txt"));
    // The length is the size in bytes of "12345".
    EXPECT_EQ(items[0].length, 5);
    EXPECT_EQ(items[0].Path, folder);
    EXPECT_EQ(connector.ListFolders(folder), QStringList{QStringLiteral("Ünter ordner")});

    // The item's date is the server's, as a date text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(items[0].Datum)
                    .hasMatch())
        << items[0].Datum.toStdString();

    // Fatal on failure, because the next line follows the SelectedItem pointer.
    ASSERT_TRUE(connector.SelectItem(folder + QStringLiteral("Grüße.txt")));
    EXPECT_EQ(connector.SelectedItem->filename(), folder + QStringLiteral("Grüße.txt"));
    // No file of this name was put there, and the call still gives back the date text it was
    // given.
    EXPECT_EQ(connector.SetDateTime(folder + QStringLiteral("missing.txt"), QStringLiteral("01.02.2003")),
              QStringLiteral("01.02.2003"));
}

TEST_F(WebDavConnector, ExistsNeedsAnAnswerAndShowsARefusal)
{
    put(QStringLiteral("here.txt"), "h");
    ScriptedPrompter prompter;
    EXPECT_TRUE(connector.Exists(server.url(QStringLiteral("/here.txt"))));
    EXPECT_TRUE(prompter.messages.isEmpty());

    // The answer is queued before the call that asks for it.
    prompter.answer(Prompter::Answer::Ok);
    EXPECT_FALSE(connector.Exists(server.url(QStringLiteral("/not here.txt"))));
    ASSERT_EQ(prompter.messages.size(), 1);
    // The title is the status code followed by the URL as it was sent, so the blank shows as %20
    // although the caller passed it plain.
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("404 ") + server.url(QStringLiteral("/not%20here.txt")));

    // No server at all: no answer is no proof.
    EXPECT_FALSE(connector.Exists(QStringLiteral("http://127.0.0.1:1/x.txt")));
    // Still the one message from the 404 above: a failed connection gives false without a second
    // prompt.
    EXPECT_EQ(prompter.messages.size(), 1);
}

} // namespace

namespace {

// A folder item on each server holding a name of Latin-1 bytes beside names with blanks at their ends: every
// name is listed, each as the server holds it.
class WebDavNamesOnServer : public ::testing::TestWithParam<DavServer>
{
protected:
    WebDavServer server{GetParam()};
    vuskConnector connector;

    // Paths of the created files as raw bytes, kept so that TearDown() can remove exactly these.
    QList<QByteArray> made;

    void SetUp() override { ASSERT_TRUE(server.start()) << server.error.toStdString(); }
    // What the server's temporary folder cannot name, it cannot remove.
    void TearDown() override
    {
        // TearDown() runs before the fixture's members are destroyed, so the files are gone by the
        // time the server goes away.
        for (const QByteArray& path : std::as_const(made))
            std::remove(path.constData());
    }

    // A file made by its bytes' name, as another program leaves it.
    void put(const QByteArray& name, const QByteArray& bytes)
    {
        // Only the folder passes through encodeName(). The name is appended as it is, so a byte
        // such as FC reaches the file system unchanged.
        const QByteArray path = QFile::encodeName(server.disk() + QStringLiteral("namen/")) + name;
        QDir().mkpath(server.disk() + QStringLiteral("namen"));
        FILE* file = std::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr) << path.constData();
        // Noted only once the file is open, so TearDown() tries to remove nothing that was not
        // made.
        made << path;
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fclose(file);
    }
};

TEST_P(WebDavNamesOnServer, EveryNameIsListedAsTheServerHoldsIt)
{
    put("Pr\xfc"
        "fung.txt",
        "latin");
    put(" vorn.txt", "vorn");
    put("hinten.txt ", "hinten");
    put("gut.txt", "gut");
    QStringList names;
    for (const vuskConnectorItem& item : connector.ListItems(server.url(QStringLiteral("/namen/"))))
        names << FileSystem::shownName(item.Name);
    // Sorting makes the result independent of the order in which a server lists its files. It goes
    // by character code: the blank comes before "P", and capitals before small letters.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral(" vorn.txt"),
                           QStringLiteral("Pr\\xFCfung.txt"),
                           QStringLiteral("gut.txt"),
                           QStringLiteral("hinten.txt ")}));
}

INSTANTIATE_TEST_SUITE_P(Servers,
                         WebDavNamesOnServer,
                         testing::Values(DavServer::Apache, DavServer::Nginx, DavServer::Rclone),
                         [](const testing::TestParamInfo<DavServer>& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(davServerName(info.param));
                         });

} // namespace
