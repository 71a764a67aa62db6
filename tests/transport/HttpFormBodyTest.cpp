/*
 * Checks the bytes an HTTP client sends as a request body, by posting to a test server that
 * records each request whole. A test fills the client with parts, form data or a post file, calls
 * GetDocument, then takes the recorded request apart and compares headers and body with text built
 * here by hand. The multipart boundary differs from request to request, so it is read from the
 * recorded Content-Type before an expected body can be built. Attachments stay on the client
 * between requests, so a test that sends several forms has to clear them itself.
 */
#include "transport/HttpClient.h"

#include "HttpPeers.h"
#include "base/StdLog.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct HttpFormBodyTest : ::testing::Test
{
    // gtest builds a new fixture for each test, so no attachments or recorded requests carry over.
    // Members are destroyed in reverse order: the server, started on this directory's path, goes
    // before the directory does.
    TempDir dir;
    HttpTestServer server;
    HttpClient client;

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.start(dir.path())) << server.error.toStdString();
        client.ResponseTimeout = 5000;
    }

    // Runs after the test body but before the members are destroyed, so the directory that held a
    // trace file still exists when the log is reset.
    void TearDown() override { StdLog::OpenLog(QString(), -1); }

    // Gives an empty array when nothing was recorded, so a test fails on its comparison instead of
    // reading past the end of the list.
    QByteArray lastRequest() const
    {
        const QList<QByteArray> all = server.requests();
        return all.isEmpty() ? QByteArray() : all.last();
    }

    // Looks only above the blank line, so the part headers inside a form are not mistaken for
    // request headers. The name is matched with its exact case. A missing header gives an empty
    // result and a repeated one gives "(twice)", which makes any comparison with a real value also
    // a check that the header was sent once.
    static QByteArray headerLine(const QByteArray& request, const QByteArray& name)
    {
        const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
        QByteArray found;
        for (const QByteArray& line : head.split('\n')) {
            if (line.startsWith(QByteArray(name + ": "))) {
                if (!found.isEmpty())
                    return "(twice)";
                // The head is split at the line feed alone, so trimmed() also takes off the
                // carriage return left at the end.
                found = line.mid(name.size() + 2).trimmed();
            }
        }
        return found;
    }

    // Needs a request that contains the blank line; the 4 skips its two line ends.
    static QByteArray body(const QByteArray& request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    // The boundary of a multipart request, checked for its form.
    static QByteArray boundaryOf(const QByteArray& request)
    {
        const QByteArray type = headerLine(request, "Content-Type");
        const QByteArray prefix = "multipart/form-data; boundary=";
        EXPECT_TRUE(type.startsWith(prefix)) << type.toStdString();
        const QByteArray boundary = type.mid(prefix.size());
        // Six dashes and 16 digits make 22 characters, the number the length formula in a later
        // test counts with.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^------[0-9]{16}$")).match(QString::fromLatin1(boundary)).hasMatch())
            << boundary.toStdString();
        return boundary;
    }
};

// One expected part of a form, written out independently of the client.
struct ExpectedPart
{
    // Holds each header line with its own line end but not the blank line after them, which
    // expectedForm adds.
    QByteArray header;
    QByteArray content;
};

// Form data goes straight before the first delimiter with no line end between, so "x=1&y=2" is
// followed at once by "--" and the boundary. Each part ends with a line end that is not part of
// its content, and the last delimiter has two more dashes.
QByteArray expectedForm(const QByteArray& boundary, const QList<ExpectedPart>& parts, const QByteArray& data = {})
{
    QByteArray out = data;
    for (const ExpectedPart& part : parts)
        out += "--" + boundary + "\r\n" + part.header + "\r\n" + part.content + "\r\n";
    return out + "--" + boundary + "--\r\n";
}

TEST_F(HttpFormBodyTest, MultipartBodiesAreExactlyWhatTheirLengthAnnounces)
{
    QByteArray big(70001, '\0');
    // 7 and 256 have no common factor, so each run of 256 bytes holds every byte value once, zero
    // and both line end characters included. A body treated as text or cut at a zero byte would
    // not compare equal.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    const QString bigFile = dir.write(QStringLiteral("big.bin"), big);
    const QString emptyFile = dir.write(QStringLiteral("empty.bin"), QByteArray());
    const QString missing = dir.file(QStringLiteral("missing.bin"));

    const QByteArray textHead = "Content-Disposition: form-data; name=\"%1\"\r\n";
    // Works on a copy, so the placeholder is still there for the next name.
    auto text = [&](const char* name) -> QByteArray { return QByteArray(textHead).replace("%1", name); };
    auto fileHead = [](const char* name, const QByteArray& filename) -> QByteArray {
        return "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"; filename=\"" + filename +
               "\"\r\nContent-Type: application/x-msdownload\r\n";
    };
    // Data handed over as a string is expected with a transfer encoding line and another content
    // type than a file read from disk.
    auto dataHead = [](const char* name, const QByteArray& filename) -> QByteArray {
        return "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"; filename=\"" + filename +
               "\"\r\nContent-Transfer-Encoding: binary\r\nContent-Type: application/octet-stream\r\n";
    };

    struct Case
    {
        const char* what;
        // The lambdas may capture the file paths by reference because they run in the loop below,
        // while those locals still exist.
        std::function<void(HttpClient&)> add;
        QString postData;
        QList<ExpectedPart> expected;
    };
    const QList<Case> cases = {
        {"two text parts, no data",
         [](HttpClient& c) {
             c.AddAttachment(QStringLiteral("save"), QStringLiteral("{1234}"));
             c.AddAttachment(QStringLiteral("text"), QStringLiteral("$a\\\\b c"));
         },
         QString(),
         {{text("save"), "{1234}"}, {text("text"), "$a\\\\b c"}}},
        {"empty text part",
         [](HttpClient& c) { c.AddAttachment(QStringLiteral("empty"), QString()); },
         QString(),
         {{text("empty"), ""}}},
        {"a file of 70001 bytes, an empty file and a missing one",
         [&](HttpClient& c) {
             c.AddFileAttachment(QStringLiteral("file"), QStringLiteral("sub/big.bin"), bigFile);
             c.AddFileAttachment(QStringLiteral("file2"), QStringLiteral("e.bin"), emptyFile);
             // The missing file still gives a part with its header and no content, and the request
             // as a whole succeeds.
             c.AddFileAttachment(QStringLiteral("file3"), QStringLiteral("m.bin"), missing);
         },
         QString(),
         {{fileHead("file", "sub/big.bin"), big}, {fileHead("file2", "e.bin"), ""}, {fileHead("file3", "m.bin"), ""}}},
        {"document data with umlauts stays Windows-1252",
         [](HttpClient& c) {
             // ü and ß are expected as the single bytes FC and DF. The expected literal is split
             // after \xdf because the following "e" would otherwise be read as another hex digit.
             c.AddFileDataAttachment(
                 QStringLiteral("savefile"), QStringLiteral("index.dat"), QStringLiteral("ID=x|Text=Grüße\r\n"));
         },
         QString(),
         {{dataHead("savefile", "index.dat"),
           "ID=x|Text=Gr\xfc\xdf"
           "e\r\n"}}},
        {"a character without an ANSI code makes the part UTF-8 instead of losing it",
         [](HttpClient& c) {
             // Here ä is expected as the two bytes C3 A4, where Windows-1252 would have the one
             // byte E4; the file name is expected in UTF-8 as well.
             c.AddFileDataAttachment(QStringLiteral("savefile"), QStringLiteral("Ωmega.dat"), QStringLiteral("Ω ä"));
         },
         QString(),
         {{dataHead("savefile", "\xce\xa9mega.dat"), "\xce\xa9 \xc3\xa4"}}},
        {"form data before the parts",
         [](HttpClient& c) { c.AddAttachment(QStringLiteral("a"), QStringLiteral("1")); },
         QStringLiteral("x=1&y=2"),
         {{text("a"), "1"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the parts of the earlier cases would be sent again in front of the new
        // ones.
        client.ClearAttachments();
        c.add(client);
        client.GetDocument(server.url(QStringLiteral("/echo")), c.postData);
        ASSERT_EQ(client.Returnvalue, 200) << client.LastError.toStdString();
        const QByteArray request = lastRequest();
        EXPECT_TRUE(request.startsWith("POST /echo HTTP/1.1\r\n"));
        const QByteArray boundary = boundaryOf(request);
        // Compares the announced length with the bytes recorded, while the next check compares
        // those bytes with the expected form, so a wrong length and a wrong content show up
        // separately.
        EXPECT_EQ(headerLine(request, "Content-Length"), QByteArray::number(body(request).size()));
        EXPECT_EQ(body(request), expectedForm(boundary, c.expected, c.postData.toLatin1()));
    }
}

TEST_F(HttpFormBodyTest, TwoTextPartsAnnounceTheLengthTheFormulaGives)
{
    client.AddAttachment(QStringLiteral("a"), QStringLiteral("12345"));
    client.AddAttachment(QStringLiteral("bb"), QStringLiteral("x"));
    client.GetDocument(server.url(QStringLiteral("/echo")));
    const qint64 header1 = QByteArray("Content-Disposition: form-data; name=\"a\"\r\n").size();
    const qint64 header2 = QByteArray("Content-Disposition: form-data; name=\"bb\"\r\n").size();
    // Each opening delimiter is the boundary of 22 plus two dashes and a line end; each part adds
    // its header, its content and 4 for the blank line and the closing line end; the last
    // delimiter is 22 + 6. With headers of 42 and 43 bytes that is 52 + 51 + 48 + 28 = 179.
    const qint64 expected = 2 * (22 + 4) + (header1 + 5 + 4) + (header2 + 1 + 4) + 22 + 6;
    EXPECT_EQ(headerLine(lastRequest(), "Content-Length"), QByteArray::number(expected));
    EXPECT_EQ(client.Document.size(), expected) << "the echo holds every byte sent";
}

TEST_F(HttpFormBodyTest, PlainFormDataAndTheContentTypeHeader)
{
    client.GetDocument(server.url(QStringLiteral("/echo")), QStringLiteral("a=b"));
    QByteArray request = lastRequest();
    EXPECT_EQ(headerLine(request, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(headerLine(request, "Content-Length"), "3");
    EXPECT_EQ(body(request), "a=b");

    client.AddHeader(QStringLiteral("Content-Type"), QStringLiteral("text/xml"));
    client.GetDocument(server.url(QStringLiteral("/echo")), QStringLiteral("<a/>"));
    // Had the default type been sent along with the added one, headerLine would return "(twice)"
    // and the check would fail.
    EXPECT_EQ(headerLine(lastRequest(), "Content-Type"), "text/xml") << "only the added one";

    // A form keeps its own Content-Type: a second one would hide the boundary from the server.
    client.AddAttachment(QStringLiteral("a"), QStringLiteral("1"));
    client.GetDocument(server.url(QStringLiteral("/echo")));
    request = lastRequest();
    EXPECT_TRUE(headerLine(request, "Content-Type").startsWith("multipart/form-data; boundary=------"));
}

TEST_F(HttpFormBodyTest, PartsStayUntilClearedAndEachBodyDrawsItsOwnBoundary)
{
    client.AddAttachment(QStringLiteral("a"), QStringLiteral("1"));
    client.GetDocument(server.url(QStringLiteral("/echo")));
    client.GetDocument(server.url(QStringLiteral("/echo")));
    client.ClearAttachments();
    // With neither parts nor form data the request is expected to go out as GET.
    client.GetDocument(server.url(QStringLiteral("/plain")));
    const QList<QByteArray> requests = server.requests();
    // Has to be fatal, as the lines below index the list up to 2.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].startsWith("POST "));
    EXPECT_TRUE(requests[1].startsWith("POST ")) << "a request does not use the parts up";
    EXPECT_TRUE(requests[2].startsWith("GET /plain "));
    EXPECT_NE(boundaryOf(requests[0]), boundaryOf(requests[1]));
}

TEST_F(HttpFormBodyTest, NamesCannotBreakOutOfTheirQuotesOrAddHeaderLines)
{
    // A quote, carriage return and line feed are expected as %22, %0D and %0A, while the colon and
    // the space stay as they are.
    client.AddAttachment(QStringLiteral("na\"me\r\nX-Evil: 1"), QStringLiteral("v"));
    // Uses a line feed on its own, which must be encoded even without a carriage return before it.
    client.AddFileDataAttachment(
        QStringLiteral("savefile"), QStringLiteral("a\".dat\"; name=\"other\nX-Evil: 2"), QStringLiteral("d"));
    client.GetDocument(server.url(QStringLiteral("/echo")));
    const QByteArray form = body(lastRequest());
    EXPECT_FALSE(form.contains("\nX-Evil")) << form.toStdString();
    EXPECT_TRUE(form.contains("Content-Disposition: form-data; name=\"na%22me%0D%0AX-Evil: 1\"\r\n\r\nv\r\n"));
    EXPECT_TRUE(form.contains("name=\"savefile\"; filename=\"a%22.dat%22; name=%22other%0AX-Evil: 2\"\r\n"));
}

TEST_F(HttpFormBodyTest, UrlEncodedPostFileSendsEachLineWithItsLineEnd)
{
    const QString file = dir.write(QStringLiteral("lines.txt"), "erste Zeile=1&\r\nzweite \xe4\r\n");
    client.GetDocument(
        server.url(QStringLiteral("/echo")), QStringLiteral("data="), QStringLiteral("urlencode://") + file);
    const QByteArray request = lastRequest();
    // Only the file's content is encoded: the "=" of "data=" stays, the one in the file becomes
    // %3D. The byte E4 is encoded as it stands in the file, not as UTF-8. The announced length
    // must be that of the encoded text, 49, and not the 5 + 26 bytes of the prefix and the file.
    const QByteArray expected = "data=erste%20Zeile%3D1%26%0D%0Azweite%20%E4%0D%0A";
    EXPECT_EQ(body(request), expected);
    EXPECT_EQ(headerLine(request, "Content-Length"), QByteArray::number(expected.size()));
    EXPECT_EQ(headerLine(request, "Content-Type"), "application/x-www-form-urlencoded");

    // A plain post file goes out byte for byte, so its size is what is announced.
    const QByteArray raw = "no line end\nat all";
    const QString plain = dir.write(QStringLiteral("raw.txt"), raw);
    client.GetDocument(server.url(QStringLiteral("/echo")), QStringLiteral("d="), plain);
    EXPECT_EQ(body(lastRequest()), "d=" + raw);
    // 2 bytes of form data and 18 of the file make 20.
    EXPECT_EQ(headerLine(lastRequest(), "Content-Length"), QByteArray::number(2 + raw.size()));

    // An unreadable URL-encoded post file sends no body that could pass for complete.
    const int before = int(server.requests().size());
    client.GetDocument(server.url(QStringLiteral("/echo")),
                       QStringLiteral("d="),
                       QStringLiteral("urlencode://") + dir.file(QStringLiteral("none")));
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_FALSE(client.LastError.isEmpty());
    // Looks only at requests recorded since the count was taken, and passes as well when none
    // arrived; a request whose head was sent without the data is allowed.
    for (int i = before; i < server.requests().size(); ++i)
        EXPECT_FALSE(server.requests()[i].contains("\r\n\r\nd=")) << "no body reached the server";
}

TEST_F(HttpFormBodyTest, TraceShowsLongDataAndFilesOnlyByTheirSize)
{
    const QString log = dir.file(QStringLiteral("http.log"));
    client.setLogFilename(log);
    const QString file = dir.write(QStringLiteral("f.bin"), QByteArray(1234, 'q'));
    client.AddFileAttachment(QStringLiteral("file"), QStringLiteral("f.bin"), file);
    // The value equals the file's size in digits, but it cannot satisfy the check for the size
    // note below, which looks for the brackets and the word "Bytes" too.
    client.AddAttachment(QStringLiteral("size"), QStringLiteral("1234"));
    client.GetDocument(server.url(QStringLiteral("/echo")), QString(501, QLatin1Char('z')));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<..data 501...>"));
    EXPECT_FALSE(text.contains(QByteArray(501, 'z')));
    EXPECT_TRUE(text.contains("<...1234 Bytes...>"));
    // Looks for a run of 100, not the full 1234, so an excerpt of the file in the trace would fail
    // as well.
    EXPECT_FALSE(text.contains(QByteArray(100, 'q')));
    EXPECT_TRUE(text.contains("Content-Disposition: form-data; name=\"size\""));
}

} // namespace
