// An exchange folder behind a server script (tests/peers/script_server.py) through the connection: the
// addresses asked, documents, data files zipped and encrypted on the way, copies and deletes, the failure
// signs of an answer, and names that must not leave the folder.
#include "ConnectionEvents.h"
#include "HttpPeers.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The umlaut and the two trailing blanks belong to the key, so the round trip in the data file
// test covers more than a plain ASCII key. SetUp connects with an empty key; a test that wants
// encryption has to connect again with this one.
const QString Key = QStringLiteral("Schlüssel 1234  ");

// C++ destroys members in reverse order: the connection goes first, then the script server, and
// the temporary folder last. Keep this order, since the server is started on that folder and the
// connection talks to the server.
struct ConnectionScript : ::testing::Test
{
    TempDir local;
    ScriptTestServer script;
    vuskConnection connection;

    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start or a connection that was refused.
    void SetUp() override
    {
        ASSERT_TRUE(script.start(local.path())) << script.error.toStdString();
        connection.http.ResponseTimeout = 15000;
        ASSERT_TRUE(connection.Connect(folder(), QString()));
    }

    // The address ends in "?", so a test appends the file name directly: folder() + "index.dat"
    // gives /s.php?index.dat. The script name picks the server's behaviour and may hold a slash,
    // as "status/500" gives /status/500.php?.
    QString folder(const QString& scriptName = QStringLiteral("s")) const
    {
        return script.url(QLatin1Char('/') + scriptName + QStringLiteral(".php?"));
    }
    // Reads straight from the server's folder on disk, past the connection, so it adds no request
    // to the list the tests count. A missing file and an empty one both give an empty array; use
    // remoteExists where the difference matters.
    QByteArray remote(const QString& name) const
    {
        QFile f(script.root() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool remoteExists(const QString& name) const { return QFileInfo::exists(script.root() + QLatin1Char('/') + name); }
    // Places a file without an upload: no request is counted and no id is sent for it, so later
    // steps can address it by name only. A failed ASSERT leaves just this helper, and the calling
    // test runs on.
    void putRemote(const QString& name, const QByteArray& bytes) const
    {
        const QString path = script.root() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // One call for both directions: an upload passes the script location as "to", a download
    // passes it as "from". The id and text are for uploads and stay empty otherwise. The extension
    // handed on is ".bf" in both directions, whether or not the name ends in it.
    bool copy(const QString& from,
              const QString& to,
              const QString& id = QString(),
              const QString& txt = QString(),
              qint64* uncompressed = nullptr,
              qint64* compressed = nullptr)
    {
        // With -1 as the start value, a count that CopyDocument leaves untouched can be told from
        // a real count of 0.
        qint64 u = -1;
        qint64 c = -1;
        const bool ok = connection.CopyDocument(from, to, QString(), true, id, txt, QStringLiteral(".bf"), u, c);
        if (uncompressed)
            *uncompressed = u;
        if (compressed)
            *compressed = c;
        return ok;
    }
    // Checks for an empty list first, because QList::last() must not be called on one. A
    // comparison with an expected request line then simply fails when nothing was sent.
    QByteArray lastLine() const
    {
        const QList<QByteArray> lines = script.requestLines();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }
    // The parts of a multipart request as (disposition line, content), in order.
    static QList<QPair<QByteArray, QByteArray>> parts(const QByteArray& request)
    {
        // The 9 is the length of "boundary=". The value is taken up to the line end as it stands,
        // so the boundary has to be the last parameter of its header line and must not be quoted.
        // In the body each delimiter is this value with "--" in front.
        const qsizetype at = request.indexOf("boundary=") + 9;
        const QByteArray boundary = "--" + request.mid(at, request.indexOf("\r\n", at) - at);
        const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
        QList<QPair<QByteArray, QByteArray>> result;
        qsizetype from = body.indexOf(boundary);
        while (from >= 0) {
            const qsizetype start = from + boundary.size();
            // Two dashes right after a delimiter mark the closing one, and no part follows it.
            if (body.mid(start, 2) == "--")
                break;
            const qsizetype next = body.indexOf(boundary, start);
            // After the delimiter comes a line break of two bytes, and another two stand before
            // the next delimiter; neither belongs to the part. With start 10 and next 50 the piece
            // begins at 12 and is 36 bytes long, so it ends before the line break at 48 and 49.
            const QByteArray piece = body.mid(start + 2, next - start - 4);
            const qsizetype split = piece.indexOf("\r\n\r\n");
            // Keeps the first header line alone, which the tests expect to be the disposition;
            // further header lines of the part are dropped. The content begins four bytes after
            // the start of the blank line's "\r\n\r\n" and may itself be binary.
            result.append({piece.left(piece.indexOf("\r\n")), piece.mid(split + 4)});
            from = next;
        }
        return result;
    }
};

} // namespace

TEST(ScriptAddresses, CommandNameAndEncoding)
{
    struct Case
    {
        QString location;
        // Decides what an "=" in the name means: with false "x=y" stays a ready command, with true
        // "x=y.zip" is a file name, gets "open=" in front and has its "=" written as %3D.
        bool dataFile;
        QString expected;
    };
    // The slash and the blank are encoded too, so "sub/a b.zip" becomes sub%2Fa%20b.zip. Letters
    // found in Latin-1 go out as one byte, as ü does with %FC and ß with %DF, while Ω, which
    // Latin-1 lacks, goes out as its UTF-8 bytes %CE%A9. Options in braces pass through unchanged,
    // question marks included.
    const QList<Case> cases = {
        {QStringLiteral("http://host/d/s.php?sub/a b.zip"),
         false,
         QStringLiteral("http://host/d/s.php?open=sub%2Fa%20b.zip")},
        {QStringLiteral("http://host/d/s.php?y"), false, QStringLiteral("http://host/d/s.php?open=y")},
        {QStringLiteral("http://host/d/s.php?x=y"), false, QStringLiteral("http://host/d/s.php?x=y")},
        // A data file's name never becomes a command of its own.
        {QStringLiteral("http://host/d/s.php?x=y.zip"), true, QStringLiteral("http://host/d/s.php?open=x%3Dy.zip")},
        {QStringLiteral("http://host/d/s.php?Grüße 100% #1 & \"q\"+\\.txt"),
         true,
         QStringLiteral("http://host/d/s.php?open=Gr%FC%DFe%20100%25%20%231%20%26%20%22q%22%2B%5C.txt")},
        {QStringLiteral("https://{user=?;passwd=?}host:8443/s.php?Ω.txt"),
         true,
         QStringLiteral("https://{user=?;passwd=?}host:8443/s.php?open=%CE%A9.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vuskConnection::ScriptRequestUrl(c.location, c.dataFile), c.expected) << c.location.toStdString();

    // A "?" inside the options in braces makes no script location; one in the path does.
    EXPECT_EQ(vuskConnection::KindOf(QStringLiteral("http://{user=?;passwd=?}host/d/")),
              vuskConnection::LocationKind::WebDav);
    EXPECT_EQ(vuskConnection::KindOf(QStringLiteral("http://{user=?;passwd=?}host/d/s.php?")),
              vuskConnection::LocationKind::Script);
}

TEST_F(ConnectionScript, DocumentsAreSavedAsOnePartAndReadWithOpen)
{
    // Attached before the first save, so that the status list checked further down covers the save
    // and the read together.
    ConnectionEvents events(connection);
    EXPECT_TRUE(script.requests().isEmpty()) << "Connect sends nothing";

    const QString name = folder() + QStringLiteral("index.dat.versions");
    const QString text = QStringLiteral("ID=1|Text=Grüße aus Köln\r\nID=2|Text=Ω\r\n");
    connection.SaveDocument(name, text, false);
    EXPECT_EQ(connection.LastError, QString());
    const QByteArray upload = script.requests().last();
    EXPECT_TRUE(upload.startsWith("POST /s.php HTTP/1.1\r\n"));
    const auto sent = parts(upload);
    // A document travels as a single "savefile" part without text fields, unlike a data file,
    // which brings five fields describing its record.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, "Content-Disposition: form-data; name=\"savefile\"; filename=\"index.dat.versions\"");
    EXPECT_EQ(QString::fromUtf8(remote(QStringLiteral("index.dat.versions"))), text);

    EXPECT_EQ(connection.GetDocument(name), text);
    EXPECT_EQ(lastLine(), "GET /s.php?open=index.dat.versions HTTP/1.1");
    // A list with one empty string means exactly one status event with an empty text, which is not
    // the same as no event at all. The check stands before the later saves, as it compares the
    // whole list.
    EXPECT_EQ(events.status, QStringList{QString()});

    // An empty document is stored as "-"; a missing one reads as "" without an error.
    connection.SaveDocument(folder() + QStringLiteral("empty.dat"), QString(), false);
    EXPECT_EQ(connection.GetDocument(folder() + QStringLiteral("empty.dat")), QStringLiteral("-"));
    EXPECT_EQ(connection.GetDocument(folder() + QStringLiteral("missing.dat")), QString());
    EXPECT_EQ(connection.LastError, QString());

    // The main index is saved with nohttp: nothing is sent.
    const qsizetype before = script.requests().size();
    // The last argument is what keeps this save local. It still counts as a success, so LastError
    // has to stay empty although the server has no such file.
    connection.SaveDocument(folder() + QStringLiteral("index.dat"), QStringLiteral("x"), true);
    EXPECT_EQ(script.requests().size(), before);
    EXPECT_EQ(connection.LastError, QString());

    // The next request after an upload is a plain GET again.
    EXPECT_TRUE(lastLine().startsWith("GET "));
}

TEST_F(ConnectionScript, FourSavesLeaveTheLastThreeAsBackupsOnTheServer)
{
    const QString name = folder() + QStringLiteral("sub/index.dat.versions");
    // Each save moves the older texts up by one. After "B", backup1 holds A; after "C", backup1
    // holds B and backup2 holds A; after "D" the three backups hold C, B and A. Different letters
    // make a skipped or doubled step visible.
    for (const char* content : {"A", "B", "C", "D"})
        connection.SaveDocument(name, QString::fromLatin1(content), false);
    EXPECT_EQ(remote(QStringLiteral("sub/index.dat.versions")), "D");
    EXPECT_EQ(remote(QStringLiteral("sub/index.dat.versions.backup1")), "C");
    EXPECT_EQ(remote(QStringLiteral("sub/index.dat.versions.backup2")), "B");
    EXPECT_EQ(remote(QStringLiteral("sub/index.dat.versions.backup3")), "A");
    EXPECT_EQ(connection.GetDocument(name + QStringLiteral(".backup2")), QStringLiteral("B"));
}

TEST_F(ConnectionScript, DataFilesTravelZippedAndEncryptedWithTheirRecordParts)
{
    // SetUp has already connected with an empty key; this second Connect replaces it before
    // anything is copied.
    ASSERT_TRUE(connection.Connect(folder(), Key));
    QByteArray content;
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: 13, 20, 27
    // and so on. The content therefore holds zero bytes and line breaks, which a step treating it
    // as text would spoil, and it repeats often enough to compress well.
    for (int i = 0; i < 30000; ++i)
        content.append(char((i * 7 + 13) % 256));
    const QString source = local.write(QStringLiteral("b.doc"), content);
    StdModul::SetFileDate(source, QStringLiteral("06.03.2023 10:15:30"));
    const QString data = folder() + QStringLiteral("sub dir/b.doc.zip.bf");

    qint64 uncompressed = 0;
    qint64 compressed = 0;
    ASSERT_TRUE(
        copy(source, data, QStringLiteral("{ID-1}"), QStringLiteral("$Docs\\b.doc"), &uncompressed, &compressed))
        << connection.LastError.toStdString();
    // The first count is the plain size of 30000 bytes. The second is only checked to be above
    // zero, because the exact size of an archive depends on the compressor.
    EXPECT_EQ(uncompressed, content.size());
    EXPECT_GT(compressed, 0);

    const QByteArray upload = script.requests().last();
    EXPECT_TRUE(upload.startsWith("POST /s.php HTTP/1.1\r\n"));
    const auto sent = parts(upload);
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0].first, "Content-Disposition: form-data; name=\"file\"; filename=\"sub dir/b.doc.zip.bf\"");
    // The fields are compared in this order, shifted by one because the file itself is part 0. The
    // backslash in the text is doubled on the wire: $Docs\b.doc arrives as $Docs\\b.doc. The size
    // is that of the plain source, not of the bytes sent.
    const QList<QPair<QByteArray, QByteArray>> texts = {
        {"save", "{ID-1}"},
        {"filename", "sub dir/b.doc.zip.bf"},
        {"text", "$Docs\\\\b.doc"},
        {"date", StdModul::GetFileDate(source).toLatin1()},
        {"size", QByteArray::number(content.size())},
    };
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(sent[i + 1].first, "Content-Disposition: form-data; name=\"" + texts[i].first + "\"");
        EXPECT_EQ(sent[i + 1].second, texts[i].second);
    }
    // The stored file equals the uploaded part byte for byte, so zipping and encrypting happen
    // before sending and the server keeps what it gets. A zip archive starts with "PK"; its
    // absence shows that the outer layer is not the bare archive.
    const QByteArray stored = remote(QStringLiteral("sub dir/b.doc.zip.bf"));
    EXPECT_EQ(sent[0].second, stored);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.startsWith("PK")) << "encrypted, not a bare archive";

    // Back again: fetched with "open", decrypted, unzipped, written under the name with "~".
    const QString target = local.file(QStringLiteral("back/b.doc~"));
    ASSERT_TRUE(copy(data, target)) << connection.LastError.toStdString();
    EXPECT_EQ(lastLine(), "GET /s.php?open=sub%20dir%2Fb.doc.zip.bf HTTP/1.1");
    EXPECT_EQ(local.read(QStringLiteral("back/b.doc~")), content);
}

TEST_F(ConnectionScript, HostileNamesArriveAsTheyAre)
{
    // The names hold characters with a meaning of their own in an address or a form header: "#",
    // "%", "&", "=", "+", ";", "?" and quotes, besides letters outside Latin-1. Each has to
    // survive the upload's header and the address of the download and the delete.
    const QStringList names = {
        QStringLiteral("Ordner #1/Grüße 100% & \"Zitat\" = gut.txt"),
        QStringLiteral("x=y.txt"),
        QStringLiteral("a+b;c'd?e.txt"),
        QStringLiteral("Ωmega 東京.txt"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The name is part of the content, so the texts differ from round to round. As back.txt is
        // reused, a download that wrote nothing would leave the previous round's text there and
        // fail the comparison.
        const QByteArray content = name.toUtf8() + " content";
        const QString source = local.write(QStringLiteral("src.txt"), content);
        // An ASSERT ends the whole test, so names after a failing one are not tried; the scoped
        // trace tells which name it was.
        ASSERT_TRUE(copy(source, folder() + name, QStringLiteral("{1}"), name)) << connection.LastError.toStdString();
        EXPECT_EQ(remote(name), content);
        const QString target = local.file(QStringLiteral("back.txt"));
        ASSERT_TRUE(copy(folder() + name, target)) << connection.LastError.toStdString();
        EXPECT_EQ(local.read(QStringLiteral("back.txt")), content);
        EXPECT_TRUE(connection.DeleteDocument(folder() + name, QString())) << connection.LastError.toStdString();
        EXPECT_FALSE(remoteExists(name));
    }
}

TEST_F(ConnectionScript, CopyDeleteAndRemoveSendTheirCommands)
{
    putRemote(QStringLiteral("index.dat"), "ID=1|Type=file\r\n");
    EXPECT_TRUE(connection.DublicateDocument(
        folder() + QStringLiteral("index.dat"), folder() + QStringLiteral("index.dat.00001"), true));
    EXPECT_EQ(lastLine(), "GET /s.php?copy=index.dat&to=index.dat.00001 HTTP/1.1");
    EXPECT_EQ(remote(QStringLiteral("index.dat.00001")), "ID=1|Type=file\r\n");

    // Renaming is nothing a script does.
    const qsizetype before = script.requests().size();
    // The result is true although neither "a" nor "b" exists on the server, so success here says
    // only that there was nothing to do.
    EXPECT_TRUE(connection.RenameDocument(folder() + QStringLiteral("a"), folder() + QStringLiteral("b"), true));
    EXPECT_EQ(script.requests().size(), before);

    // With an empty id the file is addressed by its name through "deletefile".
    EXPECT_TRUE(connection.DeleteDocument(folder() + QStringLiteral("index.dat.00001"), QString()));
    EXPECT_EQ(lastLine(), "GET /s.php?deletefile=index.dat.00001 HTTP/1.1");
    EXPECT_FALSE(remoteExists(QStringLiteral("index.dat.00001")));

    // With an id only the id is sent.
    const QString source = local.write(QStringLiteral("f.txt"), "f");
    // The upload hands the server the id along with the file. The delete that follows sends no
    // name, so the server can find the file only by this id. The braces and the blank in it must
    // be encoded, as %7B, %20 and %7D.
    ASSERT_TRUE(copy(source, folder() + QStringLiteral("f.txt"), QStringLiteral("{A B}")));
    EXPECT_TRUE(connection.DeleteDocument(folder() + QStringLiteral("f.txt"), QStringLiteral("{A B}")));
    EXPECT_EQ(lastLine(), "GET /s.php?delete=%7BA%20B%7D HTTP/1.1");
    EXPECT_FALSE(remoteExists(QStringLiteral("f.txt")));

    ASSERT_TRUE(copy(source, folder() + QStringLiteral("g.txt"), QStringLiteral("{G}")));
    // A leftover error is planted to show that a successful RemoveDocument also empties LastError.
    connection.LastError = QStringLiteral("old");
    EXPECT_TRUE(connection.RemoveDocument(folder() + QStringLiteral("{G}")));
    EXPECT_EQ(lastLine(), "GET /s.php?remove=%7BG%7D HTTP/1.1");
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_TRUE(remoteExists(QStringLiteral("g.txt"))) << "remove drops the record, not the file";

    // Web folders have no lock: nothing is sent.
    const qsizetype beforeLock = script.requests().size();
    EXPECT_TRUE(connection.FolderLock(folder()));
    connection.FolderUnlock(folder());
    EXPECT_EQ(script.requests().size(), beforeLock);
}

TEST_F(ConnectionScript, FailureSignsOfAnAnswer)
{
    // A login page is a login the server wants, said with the server (the engine adds where it is set).
    const QString login =
        StdRes::GetText(4023) + QStringLiteral(": der Server 127.0.0.1:%1 verlangt eine Anmeldung").arg(script.port());
    // One row is one failing call: the server script to ask, the operation, and the text LastError
    // must hold afterwards. The fixture and the folder come in as parameters, so one lambda can
    // serve several rows with different scripts.
    struct Case
    {
        const char* what;
        QString scriptName;
        std::function<bool(ConnectionScript&, const QString&)> call;
        QString error; // "" = any text
    };
    // GetDocument has no separate success flag, so an empty text counts as failure here. An
    // existing but empty text would look the same.
    auto get = [](ConnectionScript& t, const QString& f) {
        return !t.connection.GetDocument(f + QStringLiteral("index.dat")).isEmpty();
    };
    // Success is judged by LastError alone, which is why the loop has to clear it before each
    // call.
    auto save = [](ConnectionScript& t, const QString& f) {
        t.connection.SaveDocument(f + QStringLiteral("v.dat"), QStringLiteral("x"), false);
        return t.connection.LastError.isEmpty();
    };
    auto remove = [](ConnectionScript& t, const QString& f) {
        return t.connection.RemoveDocument(f + QStringLiteral("{none}"));
    };
    auto upload = [](ConnectionScript& t, const QString& f) {
        return t.copy(t.local.write(QStringLiteral("u.txt"), "u"), f + QStringLiteral("u.txt"));
    };
    auto download = [](ConnectionScript& t, const QString& f) {
        return t.copy(f + QStringLiteral("u.txt"), t.local.file(QStringLiteral("d.txt")));
    };
    // The same status gives different texts by operation: a 500 on a read names code and reason,
    // on a save it names the file that was not uploaded. A changed message in one operation
    // therefore touches only its own rows.
    const QList<Case> cases = {
        {"ERROR body", QStringLiteral("s"), remove, QStringLiteral("ERROR id not found")},
        {"delete of a missing file",
         QStringLiteral("s"),
         [](ConnectionScript& t, const QString& f) {
             return t.connection.DeleteDocument(f + QStringLiteral("nix"), QString());
         },
         QStringLiteral("ERROR file not found")},
        {"copy of a missing file",
         QStringLiteral("s"),
         [](ConnectionScript& t, const QString& f) {
             return t.connection.DublicateDocument(f + QStringLiteral("nix"), f + QStringLiteral("y"), true);
         },
         QStringLiteral("ERROR copy: source not found")},
        {"login form on read", QStringLiteral("login"), get, login},
        {"login form on save", QStringLiteral("login"), save, login},
        {"login form on remove", QStringLiteral("login"), remove, login},
        {"login form on upload", QStringLiteral("login"), upload, login},
        {"closed without answer, read", QStringLiteral("close"), get, QString()},
        {"closed without answer, save", QStringLiteral("close"), save, QString()},
        {"closed without answer, upload", QStringLiteral("close"), upload, QString()},
        {"cut short, read", QStringLiteral("cut"), get, QStringLiteral("Download fehlgeschlagen.")},
        {"cut short, download", QStringLiteral("cut"), download, QString()},
        {"status 500, read", QStringLiteral("status/500"), get, QStringLiteral("HTTP-Fehler 500: Reason 500")},
        {"status 500, save",
         QStringLiteral("status/500"),
         save,
         QStringLiteral("Upload von v.dat fehlgeschlagen. /HTTP")},
        {"status 500, remove", QStringLiteral("status/500"), remove, QStringLiteral("HTTP-Fehler 500: Reason 500")},
        {"status 500, upload", QStringLiteral("status/500"), upload, QStringLiteral("HTTP-Fehler 500: Reason 500")},
        {"status 404, download",
         QStringLiteral("status/404"),
         download,
         QStringLiteral("Download fehlgeschlagen. (HTTP-Return=404)")},
        {"status 403, copy",
         QStringLiteral("status/403"),
         [](ConnectionScript& t, const QString& f) {
             return t.connection.DublicateDocument(f + QStringLiteral("a"), f + QStringLiteral("b"), true);
         },
         QStringLiteral("Umbenennen fehlgeschlagen. /HTTP 403")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the text of the previous row could satisfy a row that accepts any error.
        connection.LastError.clear();
        EXPECT_FALSE(c.call(*this, folder(c.scriptName)));
        if (c.error.isEmpty())
            EXPECT_FALSE(connection.LastError.isEmpty());
        else
            EXPECT_EQ(connection.LastError, c.error);
    }

    // Only "ERROR" in capitals at the very start fails; a document may begin with the word otherwise.
    putRemote(QStringLiteral("notes.txt"), "error: lower case is no failure\r\nERROR later neither");
    // The loop above ended with an error set, so the empty LastError expected after this read also
    // shows that a good read resets it.
    EXPECT_EQ(connection.GetDocument(folder() + QStringLiteral("notes.txt")),
              QStringLiteral("error: lower case is no failure\r\nERROR later neither"));
    EXPECT_EQ(connection.LastError, QString());
}

TEST_F(ConnectionScript, ARedirectIsFollowedOnce)
{
    putRemote(QStringLiteral("index.dat.versions"), "versions");
    EXPECT_EQ(connection.GetDocument(folder(QStringLiteral("moved")) + QStringLiteral("index.dat.versions")),
              QStringLiteral("versions"));
    const QList<QByteArray> lines = script.requestLines();
    // Guards the access to the last but one line below, which needs two entries.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "GET /moved.php?open=index.dat.versions HTTP/1.1");
    EXPECT_EQ(lines.last(), "GET /s.php?open=index.dat.versions HTTP/1.1");

    const QString target = local.file(QStringLiteral("v~"));
    // The same redirect through CopyDocument, since a download to a file has to follow it just as
    // the read into a text does.
    ASSERT_TRUE(copy(folder(QStringLiteral("moved")) + QStringLiteral("index.dat.versions"), target))
        << connection.LastError.toStdString();
    EXPECT_EQ(local.read(QStringLiteral("v~")), "versions");

    // Only "open" follows: a delete answered with a redirect is not sent again (and counts as done).
    const qsizetype before = script.requests().size();
    EXPECT_TRUE(connection.DeleteDocument(folder(QStringLiteral("moved")) + QStringLiteral("index.dat.versions"), {}));
    // One more request means the redirect target was not asked. The file is still there
    // afterwards, so a true from DeleteDocument does not prove the deletion in this case.
    EXPECT_EQ(script.requests().size(), before + 1);
    EXPECT_TRUE(remoteExists(QStringLiteral("index.dat.versions")));

    // A redirect to another host is asked without the location's login and cookie.
    const QString withLogin = QStringLiteral("http://{user=anna;passwd=geheim}127.0.0.1:") +
                              QString::number(script.port()) + QStringLiteral("/away.php?index.dat.versions");
    EXPECT_EQ(connection.GetDocument(withLogin), QStringLiteral("versions")) << connection.LastError.toStdString();
    const QList<QByteArray> requests = script.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_TRUE(requests[requests.size() - 2].contains("\r\nCookie: user=anna;passwd=geheim\r\n"));
    // The Host line has to follow the request line directly, so the comparison covers the order of
    // the first two lines as well as the new host name.
    EXPECT_TRUE(requests.last().startsWith(
        QByteArray(QByteArray("GET /s.php?open=index.dat.versions HTTP/1.1\r\nHost: localhost:") +
                   QByteArray::number(script.port()) + "\r\n")))
        << requests.last().toStdString();
    EXPECT_FALSE(requests.last().contains("geheim"));
}

TEST_F(ConnectionScript, NamesLeavingTheFolderAreNeverSent)
{
    const QString source = local.write(QStringLiteral("s.txt"), "s");
    putRemote(QStringLiteral("inside.txt"), "inside");
    // The ways out differ: a leading "..", more steps up than down ("sub/../../" ends one level
    // above the folder), backslashes as separators, absolute paths, a drive letter, and a name
    // that already carries its own "open=" command.
    const QStringList hostile = {
        QStringLiteral("../outside.txt"),
        QStringLiteral("sub/../../outside.txt"),
        QStringLiteral("sub\\..\\..\\outside.txt"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("\\windows\\x"),
        QStringLiteral("C:/x"),
        QStringLiteral("open=../outside.txt"),
    };
    const qsizetype before = script.requests().size();
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // A missing document also reads as an empty text, but without an error. The check of
        // LastError is what tells a refused name from a missing one.
        EXPECT_EQ(connection.GetDocument(folder() + name), QString());
        EXPECT_FALSE(connection.LastError.isEmpty());
        connection.SaveDocument(folder() + name, QStringLiteral("x"), false);
        EXPECT_FALSE(connection.LastError.isEmpty());
        EXPECT_FALSE(copy(source, folder() + name));
        EXPECT_FALSE(copy(folder() + name, local.file(QStringLiteral("t"))));
        EXPECT_FALSE(connection.DeleteDocument(folder() + name, QString()));
        // The source exists and is a good name, so the copy can fail only because of its target.
        EXPECT_FALSE(connection.DublicateDocument(folder() + QStringLiteral("inside.txt"), folder() + name, true));
    }
    EXPECT_EQ(script.requests().size(), before) << "none of them reached the server";

    // And the server refuses them too, whoever asks.
    HttpClient raw;
    // A bare HttpClient takes the address as given, without the connection's check of names, so
    // this request does reach the script. The names are already encoded here, with %2F for the
    // slash.
    raw.GetDocument(folder() + QStringLiteral("open=..%2F..%2Fetc%2Fpasswd"));
    EXPECT_TRUE(raw.Document.startsWith(QStringLiteral("ERROR bad name"))) << raw.Document.toStdString();
    raw.GetDocument(folder() + QStringLiteral("copy=inside.txt&to=..%2Fescaped.txt"));
    EXPECT_TRUE(raw.Document.startsWith(QStringLiteral("ERROR bad name")));
    // The error text alone would not show that nothing was copied, hence the look at the disk.
    EXPECT_FALSE(QFileInfo::exists(local.file(QStringLiteral("escaped.txt"))));
}
