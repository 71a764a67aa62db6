/*
 * Checks what a connection does without an exchange server: sorting location texts into kinds,
 * opening folders, relaying client events, asking for a login and passing work to registered
 * handlers. Tests that need a connection build their own, so no login or handler carries over. A
 * handler is registered with AddProtocol before its location is used; the connection then finds it
 * by the scheme, calls it with the full location and turns a non-empty answer into LastError.
 * RecordingHandler logs these calls for comparison, and ScriptedSyncDialogs takes the place of the
 * user at the login box.
 */
#include "ConnectionEvents.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/TempDir.h"

#include "core/vuskSyncModuleSettings.h"
#include "transport/vuskConnection.h"
#include "transport/vuskProtocolHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Kind = vuskConnection::LocationKind;

// A handler that records its calls and answers with a preset text.
class RecordingHandler : public vuskProtocolHandler
{
public:
    // The answer works as an error text: with the empty default every call succeeds, while any
    // other text makes a Connect through this handler fail with it.
    explicit RecordingHandler(QString answer = QString())
        : answer_(std::move(answer))
    {}

    // One entry per call in the order of arrival: the method name, a blank, then the arguments.
    // Tests compare these texts literally, so a changed format breaks them.
    QStringList calls;

    QString Connect(const QString& location) override { return record(QStringLiteral("Connect ") + location); }
    QString LoadFile(const QString& location, const QString& file) override
    {
        return record(QStringLiteral("LoadFile ") + location + QLatin1Char(' ') + file);
    }
    QString SaveFile(const QString& file, const QString& location) override
    {
        return record(QStringLiteral("SaveFile ") + file + QLatin1Char(' ') + location);
    }
    QString DeleteFile(const QString& location) override { return record(QStringLiteral("DeleteFile ") + location); }
    QString SetParameter(const QString& name, const QString& value) override
    {
        return record(QStringLiteral("SetParameter ") + name + QLatin1Char('=') + value);
    }
    // Logs the call like the others but returns an empty string whatever the preset answer is,
    // because the result here is a value and not an error text.
    QString GetParameter(const QString& name) override
    {
        record(QStringLiteral("GetParameter ") + name);
        return QString();
    }

private:
    QString record(const QString& call)
    {
        calls.append(call);
        return answer_;
    }
    QString answer_;
};

} // namespace

TEST(ConnectionKinds, LocationTextsByKind)
{
    const struct
    {
        const char* location;
        Kind kind;
    } cases[] = {
        {"HTTP://host/dir/", Kind::WebDav},
        {"https://host/dir/index.dat", Kind::WebDav},
        {"http://host/d/s.php?", Kind::Script},
        {"http://host/d/s.php?sub/a b.zip", Kind::Script},
        {"ftp://proxy:8080!host/dir/", Kind::FtpProxy},
        {"ftp://host/dir/", Kind::Ftp},
        {"FTP://host/dir/", Kind::Ftp},
        {"ftp://user:pw@host/dir?x", Kind::Ftp},
        {"outlook://Kontakte/", Kind::Connector},
        {"abc://x/y", Kind::Connector},
        {"/home/user/exchange/", Kind::Path},
        {"/home/user/my files/index.dat", Kind::Path},
        {"relative/index.dat", Kind::Path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(vuskConnection::KindOf(QString::fromUtf8(c.location)), c.kind);
    }
}

TEST(ConnectionKinds, RegisteredHandlersComeAfterWebAndFtp)
{
    vuskConnection connection;
    auto first = std::make_shared<RecordingHandler>();
    auto second = std::make_shared<RecordingHandler>();
    // The scheme is registered in two spellings, and two built-in schemes are registered as well,
    // to see which side wins in each case.
    connection.AddProtocol(QStringLiteral("abc"), first);
    connection.AddProtocol(QStringLiteral("ABC"), second);
    connection.AddProtocol(QStringLiteral("ftp"), second);
    connection.AddProtocol(QStringLiteral("http"), second);

    int nr = 0;
    EXPECT_TRUE(connection.GetProtocolHandler(QStringLiteral("Abc://x"), nr));
    EXPECT_EQ(nr, 1);
    // The whole scheme has to match: "abcd" is not taken for "abc" although it begins with it, and
    // "ab" is neither complete nor followed by "://".
    EXPECT_FALSE(connection.GetProtocolHandler(QStringLiteral("abcd://x"), nr));
    EXPECT_FALSE(connection.GetProtocolHandler(QStringLiteral("ab"), nr));

    // The handlers registered for ftp and http are passed over, as the built-in kinds are tested
    // first. A scheme nobody registered falls through to Connector.
    EXPECT_EQ(connection.Kind(QStringLiteral("Abc://x")), Kind::Handler);
    EXPECT_EQ(connection.Kind(QStringLiteral("ftp://host/x")), Kind::Ftp);
    EXPECT_EQ(connection.Kind(QStringLiteral("http://host/x")), Kind::WebDav);
    EXPECT_EQ(connection.Kind(QStringLiteral("xyz://host/x")), Kind::Connector);
}

TEST(ConnectionKinds, LocalDataName)
{
    // The name starts after the last slash or the script's "?", then the given extension is cut
    // once if it matches exactly. "abc.doc.zip.bf" with ".bf" gives "abc.doc.zip", where ".zip"
    // stays; ".BF" does not match ".bf" and stays too.
    const struct
    {
        const char* text;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"http://host/s.php?abc.doc.zip.bf", ".bf", "abc.doc.zip"},
        {"ftp://h/d/file.txt.bf", ".bf", "file.txt"},
        {"ftp://h/d/file.txt.bf", "", "file.txt.bf"},
        {"ftp://h/d/file.txt.BF", ".bf", "file.txt.BF"},
        {"/home/u/x/b.doc.zip", ".bf", "b.doc.zip"},
        {"http://h/s.php?sub/a.doc", "", "a.doc"},
        {"http://h/s.php?x=y", "", "x=y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vuskConnection::LocalDataName(QString::fromUtf8(c.text), QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ConnectionConnect, PathCreatesTheFolder)
{
    TempDir dir;
    vuskConnection connection;
    // The blank, the umlaut, "%" and "#" have to land in the folder name as they are, since a path
    // is not an address to be decoded. The slash at the end marks the last part as a folder.
    const QString folder = dir.file(QStringLiteral("ex change/ä%#/sub/"));
    EXPECT_TRUE(connection.Connect(folder, QString()));
    EXPECT_TRUE(connection.Connected);
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A file name counts up to its folder.
    EXPECT_TRUE(connection.Connect(dir.file(QStringLiteral("other/index.dat")), QString()));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("other"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("other/index.dat"))));
}

TEST(ConnectionConnect, UncreatableFolderFails)
{
    TempDir dir;
    // A plain file stands where a folder would be needed, so creating "file/sub" fails whatever
    // rights the test runs with.
    dir.write(QStringLiteral("file"), "x");
    vuskConnection connection;
    const QString folder = dir.file(QStringLiteral("file/sub/"));
    EXPECT_FALSE(connection.Connect(folder, QString()));
    EXPECT_FALSE(connection.Connected);
    EXPECT_EQ(connection.LastError, QStringLiteral("Zugriff auf Pfad nicht möglich: ") + folder);

    // The next Connect starts clean.
    EXPECT_TRUE(connection.Connect(dir.file(QStringLiteral("ok/")), QString()));
    EXPECT_EQ(connection.LastError, QString());
}

TEST(ConnectionConnect, DisconnectAndClear)
{
    TempDir dir;
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(dir.path() + QStringLiteral("/"), QString()));
    connection.SavedFilename = QStringLiteral("x");
    connection.TmpUser = QStringLiteral("u");
    connection.TmpKey = QStringLiteral("-");
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected);
    // Set after Disconnect, so that it is surely Clear that empties it.
    connection.LastError = QStringLiteral("e");
    connection.Clear();
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(connection.SavedFilename, QString());
    // Login and key outlive Clear.
    EXPECT_EQ(connection.TmpUser, QStringLiteral("u"));
    EXPECT_EQ(connection.TmpKey, QStringLiteral("-"));
}

TEST(ConnectionConnect, HandlerLocations)
{
    vuskConnection connection;
    // The preset text comes back as LastError word for word. The location is written "Store" and
    // the registration "store", so the match ignores case on this way too.
    auto refusing = std::make_shared<RecordingHandler>(QStringLiteral("no such store"));
    connection.AddProtocol(QStringLiteral("store"), refusing);
    EXPECT_FALSE(connection.Connect(QStringLiteral("Store://a/b/"), QString()));
    EXPECT_EQ(connection.LastError, QStringLiteral("no such store"));
    EXPECT_FALSE(connection.Connected);

    vuskConnection other;
    auto accepting = std::make_shared<RecordingHandler>();
    other.AddProtocol(QStringLiteral("store"), accepting);
    EXPECT_TRUE(other.Connect(QStringLiteral("store://a/b/"), QString()));
    // Comparing the whole list shows that Connect makes exactly one call and hands the location on
    // unchanged.
    EXPECT_EQ(accepting->calls, QStringList{QStringLiteral("Connect store://a/b/")});
    EXPECT_TRUE(other.DeleteDocument(QStringLiteral("store://a/b/x"), QString()));
    EXPECT_EQ(accepting->calls.last(), QStringLiteral("DeleteFile store://a/b/x"));
}

TEST(ConnectionConnect, WebLocationsConnectAtOnceFtpLogsIn)
{
    vuskConnection connection;
    // Nothing is sent to a web location: the first request shows whether its server answers.
    for (const char* location : {"http://127.0.0.1:9/x/", "http://h/s.php?", "ftp://proxy:9!h/x/"}) {
        // These addresses would fail if they were contacted in earnest, so a true result with an
        // empty LastError shows that Connect only accepted them.
        SCOPED_TRACE(location);
        EXPECT_TRUE(connection.Connect(QString::fromLatin1(location), QString()));
        EXPECT_EQ(connection.LastError, QString());
    }
    // FTP logs in with its client: nobody listens on the discard port.
    EXPECT_FALSE(connection.Connect(QStringLiteral("ftp://127.0.0.1:9/x/"), QString()));
    EXPECT_EQ(connection.LastError, QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:9)"));
}

TEST(ConnectionEventsRelay, ProgressOfTheLockSizeIsDropped)
{
    vuskConnection connection;
    ConnectionEvents events(connection);
    // 18 and 20 enclose the one dropped total, so a comparison with "less than" or "greater than"
    // in place of equality would show. Six calls leave four events, ftp before http for each
    // total.
    for (int total : {18, 19, 20}) {
        connection.ftp_Progress(7, total);
        connection.http_Progress(8, total);
    }
    const QList<QPair<qint64, qint64>> expected = {{7, 18}, {8, 18}, {7, 20}, {8, 20}};
    EXPECT_EQ(events.progress, expected);
}

TEST(ConnectionEventsRelay, ClosedClientDisconnects)
{
    TempDir dir;
    vuskConnection connection;
    ConnectionEvents events(connection);
    ASSERT_TRUE(connection.Connect(dir.path() + QStringLiteral("/"), QString()));
    connection.ftp_Closed();
    EXPECT_FALSE(connection.Connected);
    // The connection is already down from the first event, yet the second is still passed on,
    // which makes two.
    connection.http_Closed();
    EXPECT_EQ(events.closed, 2);
}

TEST(ConnectionLogin, AskedOnceForQuestionMarks)
{
    ScriptedSyncDialogs dialogs;
    dialogs.answerAuth = [](SyncAuthFields& fields) {
        fields.T_User = QStringLiteral("anna");
        fields.T_Passwd = QStringLiteral("geheim");
    };
    vuskConnection connection;

    QString user = QStringLiteral("?");
    QString passwd = QStringLiteral("?");
    // Both arguments are read and written: a "?" asks for the value, and the answer replaces it in
    // place.
    connection.http_GetLogin(user, passwd);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(passwd, QStringLiteral("geheim"));
    ASSERT_EQ(dialogs.shownAuths.size(), 1);
    // The "?" is a marker and must not turn up in the box as if it were a name, so both fields
    // start empty.
    EXPECT_EQ(dialogs.shownAuths[0].T_User, QString());
    EXPECT_EQ(dialogs.shownAuths[0].T_Passwd, QString());

    // The second prompt answers from what was given, without a dialog.
    user = QStringLiteral("?");
    passwd = QStringLiteral("?");
    connection.http_GetLogin(user, passwd);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(passwd, QStringLiteral("geheim"));
    EXPECT_EQ(dialogs.shownAuths.size(), 1);
}

TEST(ConnectionLogin, KnownUserIsShownAndEmptyBoxAsksAgain)
{
    ScriptedSyncDialogs dialogs;
    // The user confirms the box with no password, and the name is left as shown.
    dialogs.answerAuth = [](SyncAuthFields& fields) { fields.T_Passwd = QString(); };
    vuskConnection connection;

    QString user = QStringLiteral("bert");
    QString passwd = QStringLiteral("?");
    connection.http_GetLogin(user, passwd);
    ASSERT_EQ(dialogs.shownAuths.size(), 1);
    EXPECT_EQ(dialogs.shownAuths[0].T_User, QStringLiteral("bert"));
    EXPECT_EQ(passwd, QString());

    passwd = QStringLiteral("?");
    // An empty password is not kept as an answer, so the same question brings up the dialog again,
    // in contrast to the test above.
    connection.http_GetLogin(user, passwd);
    EXPECT_EQ(dialogs.shownAuths.size(), 2);

    // Neither is "?": no dialog at all.
    QString plainUser = QStringLiteral("c");
    QString plainPasswd = QStringLiteral("d");
    // A new connection has no login remembered, so the missing dialog can only come from the two
    // plain values.
    vuskConnection fresh;
    fresh.http_GetLogin(plainUser, plainPasswd);
    EXPECT_EQ(dialogs.shownAuths.size(), 2);
}

TEST(ConnectionCopy, AHandlersFetchedCopyLeavesNoTemporaryBehind)
{
    // A handler that hands out a copy of its one item.
    class CopyingHandler : public RecordingHandler
    {
    public:
        QString LoadFile(const QString& location, const QString& file) override
        {
            // Called for its log entry alone; the preset answer is not used here.
            RecordingHandler::LoadFile(location, file);
            QFile out(file);
            // The file counts as handed out only if it opened and all 4 bytes of "item" were
            // written. It is closed, and its buffer written out, when "out" goes out of scope on
            // return.
            return out.open(QIODevice::WriteOnly) && out.write("item") == 4 ? QString() : QStringLiteral("no copy");
        }
    };
    TempDir dir;
    vuskConnection connection;
    connection.AddProtocol(QStringLiteral("store"), std::make_shared<CopyingHandler>());
    const QString target = dir.file(QStringLiteral("item.txt"));
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    ASSERT_TRUE(connection.CopyDocument(
        QStringLiteral("store://a/item.txt"), target, QString(), false, {}, {}, QString(), uncompressed, compressed))
        << connection.LastError.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("item.txt")), QByteArray("item"));
    // Hidden files are listed too, so a temporary with a leading dot would also be noticed.
    // Subfolders are not listed, and a file left there by something else would fail the check as
    // well.
    EXPECT_EQ(QDir(vuskSyncModule::TempPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
