/*
 * Saves documents through a vuskConnection into a temporary folder and compares what ends up
 * there, byte for byte, with what was handed in. Reads go back through the same connection, whose
 * LastError and Missing tell an absent document from an unreadable one, while a ConnectionEvents
 * object collects the progress and status it raises. A save goes through a neighbouring ".upload"
 * file that is renamed over the document at the end. The later tests break that path with blocked
 * names, a file-size limit and a killed child process, and expect the old document to survive.
 */
#include "ConnectionEvents.h"
#include "support/TempDir.h"

#include "base/TextFile.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Appends whole units until the text is long enough, then cuts it, so the last unit may be
// partial: 18 characters repeated to 12001 make 667 copies, 12006 characters, cut by 5. The unit
// must not be empty, or the loop never ends for a positive length.
QString repeated(const QString& unit, int length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// Names that must survive the trip to disk and back unchanged.
const QStringList HostileNames = {
    QStringLiteral("index with blanks.dat"),
    QStringLiteral("Übersicht ä ö ü ß.dat"),
    QStringLiteral("100% sicher.dat"),
    QStringLiteral("#hash#.dat"),
    QStringLiteral("\"quoted\" 'single'.dat"),
    QStringLiteral("a\\b.dat"),
    repeated(QStringLiteral("lang"), 240),
};

} // namespace

TEST(ConnectionDocuments, EmptyDocumentIsStoredAsDash)
{
    TempDir dir;
    vuskConnection connection;
    const QString name = dir.file(QStringLiteral("index.dat"));
    connection.SaveDocument(name, QString(), false);
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")), QByteArray("-"));
    // The dash is not turned back into an empty text on reading, so a stored empty document stays
    // distinct from a missing one, which reads as empty.
    EXPECT_EQ(connection.GetDocument(name), QStringLiteral("-"));
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".upload")));
}

TEST(ConnectionDocuments, SaveWritesPiecesOf5000WithProgress)
{
    TempDir dir;
    vuskConnection connection;
    ConnectionEvents events(connection);
    const QString text = repeated(QStringLiteral("ID={x}|Type=file\r\n"), 12001);
    connection.SaveDocument(dir.file(QStringLiteral("index.dat")), text, false);
    // Each pair is characters done and total. The opening report is {0, 0}, without the total, and
    // the last piece holds the remaining 2001 characters.
    const QList<QPair<qint64, qint64>> expected = {{0, 0}, {5000, 12001}, {10000, 12001}, {12001, 12001}};
    EXPECT_EQ(events.progress, expected);
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")), text.toLatin1());

    // The same document handed over in pieces of any size is written and reported alike.
    const QByteArray bytes = text.toLatin1();
    // The sizes fall on both sides of the 5000 boundary: 4999 arrives as 4999, 4999 and 2003
    // bytes, yet the reports must still come at 5000 and 10000. One byte at a time and everything
    // at once are the extremes.
    for (const qsizetype piece : {qsizetype(1), qsizetype(18), qsizetype(4999), qsizetype(5001), qsizetype(12001)}) {
        events.progress.clear();
        // The previous round left identical bytes, which would hide a save that wrote nothing.
        QFile::remove(dir.file(QStringLiteral("index.dat")));
        connection.SaveDocumentPieces(
            dir.file(QStringLiteral("index.dat")),
            bytes.size(),
            [&](const auto& write) {
                for (qsizetype at = 0; at < bytes.size(); at += piece) {
                    // The last slice is shortened to what is left, 1999 bytes at offset 10002 for
                    // pieces of 5001, because sliced must stay inside the array. A refused write
                    // ends the supply and is passed on as false.
                    if (!write(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at))))
                        return false;
                }
                return true;
            },
            false);
        EXPECT_EQ(connection.LastError, QString());
        EXPECT_EQ(events.progress, expected) << piece;
        EXPECT_EQ(dir.read(QStringLiteral("index.dat")), bytes) << piece;
    }
}

TEST(ConnectionDocuments, LockDocumentsRaiseNoProgressExactCaseOnly)
{
    TempDir dir;
    vuskConnection connection;
    ConnectionEvents events(connection);
    connection.SaveDocument(dir.file(QStringLiteral("index.dat.lock")), QStringLiteral("01.02.2024 10:11:12"), false);
    EXPECT_TRUE(events.progress.isEmpty());
    // Only the lower-case suffix silences progress. This name counts as an ordinary document, so
    // its 19 characters are reported in one step after the opening pair.
    connection.SaveDocument(dir.file(QStringLiteral("index.dat.LOCK")), QStringLiteral("01.02.2024 10:11:12"), false);
    const QList<QPair<qint64, qint64>> expected = {{0, 0}, {19, 19}};
    EXPECT_EQ(events.progress, expected);
}

TEST(ConnectionDocuments, GetDocumentOfMissingFileIsEmptyWithoutStatus)
{
    TempDir dir;
    vuskConnection connection;
    ConnectionEvents events(connection);
    EXPECT_EQ(connection.GetDocument(dir.file(QStringLiteral("index.dat"))), QString());
    EXPECT_EQ(connection.LastError, QString());
    EXPECT_TRUE(events.status.isEmpty());

    dir.write(QStringLiteral("index.dat"), "ID=1|Type=file\r\n");
    EXPECT_EQ(connection.GetDocument(dir.file(QStringLiteral("index.dat"))), QStringLiteral("ID=1|Type=file\r\n"));
    // A successful read raises one status with an empty text. The list holds nothing from the
    // earlier read, since that one raised none.
    EXPECT_EQ(events.status, QStringList{QString()});
}

TEST(ConnectionDocuments, UnreadableDocumentIsAnErrorNotAnEmptyIndex)
{
    TempDir dir;
    vuskConnection connection;
    // A folder under the document's name cannot be read as a file; FileExists says no, so it is absent.
    // A file that exists but cannot be opened must not pass for an empty index: an entry nobody can open,
    // with any rights, and a file without read rights where the rights count (not for root).
    const QString unopenable = dir.unopenable(QStringLiteral("socket/index.dat"));
    ASSERT_FALSE(unopenable.isEmpty());
    EXPECT_EQ(connection.GetDocument(unopenable), QString());
    EXPECT_NE(connection.LastError, QString());
    // The returned text is empty for an absent and for an unreadable document alike. Missing and
    // LastError are what a caller has to look at before treating the result as an empty index.
    EXPECT_FALSE(connection.Missing);

    const QString name = dir.write(QStringLiteral("index.dat"), "ID=1");
    QFile::setPermissions(name, QFileDevice::Permissions());
    // Opening the file directly shows whether removing the rights had any effect for this user. If
    // it still opens, the remaining checks cannot apply and the test ends with what it has shown
    // so far.
    if (QFile(name).open(QIODevice::ReadOnly))
        return;
    EXPECT_EQ(connection.GetDocument(name), QString());
    EXPECT_NE(connection.LastError, QString());
}

TEST(ConnectionDocuments, TextsRoundTripInTheSystemEncoding)
{
    TempDir dir;
    vuskConnection connection;
    const QString name = dir.file(QStringLiteral("index.dat"));

    const QString ansi = QStringLiteral("Text=$Büro\\\\Maße € 1|DataSize=5\r\n");
    connection.SaveDocument(name, ansi, false);
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")), TextFile::encode(ansi));
    // The euro sign makes this count telling: it is one byte in Windows-1252 but three in UTF-8.
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")).size(), ansi.size()); // one byte per character
    EXPECT_EQ(connection.GetDocument(name), ansi);

    // Characters without a Windows-1252 code, also a pair split across a 5000-character piece.
    const QString wide = repeated(QStringLiteral("x"), 4999) + QStringLiteral("😀 Ωμέγα 日本");
    // The emoji takes two UTF-16 units, at positions 4999 and 5000, so a cut after 5000 units
    // parts them. Halves encoded separately would not give the four UTF-8 bytes expected below.
    connection.SaveDocument(name, wide, false);
    EXPECT_EQ(dir.read(QStringLiteral("index.dat")), wide.toUtf8());
    EXPECT_EQ(connection.GetDocument(name), wide);
}

TEST(ConnectionDocuments, TheUtf8FormsReadAndWriteTheSameBytesAsTheTexts)
{
    TempDir dir;
    vuskConnection connection;
    const QString name = dir.file(QStringLiteral("index.dat"));
    const QString other = dir.file(QStringLiteral("other.dat"));
    // ASCII, Windows-1252, characters without a Windows-1252 code, and a text whose Windows-1252 bytes
    // would read as UTF-8.
    for (const QString& text : {QStringLiteral("ID=1|Text=a\r\n"),
                                QStringLiteral("ID=2|Text=$Büro\\Maße € 1\r\n"),
                                QStringLiteral("ID=3|Text=😀 Ωμέγα 日本\r\n"),
                                QStringLiteral("ID=4|Text=Ã¤\r\n")}) {
        connection.SaveDocument(name, text, false);
        // The text form's file serves as the reference for the UTF-8 form, so both must choose the
        // same encoding for the same characters.
        connection.SaveDocumentUtf8(other, text.toUtf8(), false);
        EXPECT_EQ(connection.LastError, QString());
        EXPECT_EQ(dir.read(QStringLiteral("other.dat")), dir.read(QStringLiteral("index.dat"))) << text.toStdString();
        // In pieces: one per line break, so that the ASCII start comes apart from the rest.
        const QByteArray utf8 = text.toUtf8();
        // The first five bytes, such as "ID=2|", are the same in either encoding, so the choice
        // depends on bytes that come only with the second piece.
        connection.SaveDocumentPieces(
            other,
            utf8.size(),
            [&utf8](const auto& write) { return write(utf8.first(5)) && write(utf8.sliced(5)); },
            false);
        EXPECT_EQ(connection.LastError, QString());
        EXPECT_EQ(dir.read(QStringLiteral("other.dat")), dir.read(QStringLiteral("index.dat"))) << text.toStdString();
        // The fourth text is the critical one: stored as the Windows-1252 bytes C3 A4, its last
        // two characters would be read back as a single ä.
        EXPECT_EQ(connection.GetDocumentUtf8(name), text.toUtf8());
    }
    // Bytes no writer of the system makes: invalid UTF-8 reads as Windows-1252 in both forms.
    for (const QByteArray& bytes : {QByteArray("ID=5|Text=\xfc\xc3\r\n"), QByteArray("ID=6|Text=\xc3\xa4\xff\r\n")}) {
        dir.write(QStringLiteral("index.dat"), bytes);
        // The second sample holds a valid ä before its bad byte FF. The two readers are compared
        // with each other, so they must agree on how such a mixture is treated.
        EXPECT_EQ(connection.GetDocumentUtf8(name), connection.GetDocument(name).toUtf8());
    }
    QFile::remove(name);
    EXPECT_EQ(connection.GetDocumentUtf8(name), QByteArray());
    EXPECT_TRUE(connection.Missing);
    EXPECT_EQ(connection.LastError, QString());
}

TEST(ConnectionDocuments, HostileNamesRoundTrip)
{
    TempDir dir;
    vuskConnection connection;
    for (const QString& fileName : HostileNames) {
        SCOPED_TRACE(fileName.toStdString());
        const QString name = dir.file(fileName);
        connection.SaveDocument(name, QStringLiteral("ID=") + fileName, false);
        EXPECT_EQ(connection.LastError, QString());
        EXPECT_EQ(connection.GetDocument(name), QStringLiteral("ID=") + fileName);
        // The trailing wildcard also matches a leftover such as the name with ".upload", so a
        // count of one shows that the document lies under its own name and nothing was left beside
        // it.
        EXPECT_EQ(QDir(dir.path()).entryList({fileName + QStringLiteral("*")}, QDir::Files).size(), 1);
    }
}

TEST(ConnectionDocuments, FailedSaveKeepsTheOldDocument)
{
    TempDir dir;
    vuskConnection connection;
    const QByteArray old = "ID=old|Type=file\r\n";

    // The label goes into the failure trace. The obstruct function runs after the old document is
    // written and is null where the name itself is the obstacle.
    struct Case
    {
        const char* what;
        QString name;
        std::function<void(const QString&)> obstruct;
    };
    // In the last case 250 characters still fit the usual limit of 255 bytes for a file name, so
    // the old document can be created, but the seven of ".upload" make 257.
    const QList<Case> cases = {
        // The ".upload" file cannot be created: its folder is gone.
        {"upload blocked",
         dir.file(QStringLiteral("a/index.dat")),
         [](const QString& name) { QDir(QFileInfo(name).absolutePath()).removeRecursively(); }},
        // The final rename fails: the document's name is a folder that is not empty.
        {"rename blocked",
         dir.file(QStringLiteral("b/index.dat")),
         [](const QString& name) {
             // The file has to go first, since no folder can be made under a name that a file
             // holds. The inner folder keeps the outer one from being empty, so a rename cannot
             // replace it.
             QFile::remove(name);
             QDir().mkpath(name + QStringLiteral("/inside"));
         }},
        // The name with ".upload" is longer than a file name may be.
        {"name too long", dir.file(QStringLiteral("c/") + repeated(QStringLiteral("n"), 250)), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(c.name).absolutePath());
        QFile file(c.name);
        if (file.open(QIODevice::WriteOnly))
            file.write(old);
        // Closing flushes the buffered bytes, so the old content is on file before the obstruction
        // and the save.
        file.close();
        if (c.obstruct)
            c.obstruct(c.name);
        // Taken after the obstruction, which removes the old file in the first two cases. Should
        // the failed save leave a file there after all, it is compared with empty bytes and the
        // test fails.
        const QByteArray before = QFileInfo(c.name).isFile() ? old : QByteArray();

        connection.SaveDocument(c.name, QStringLiteral("ID=new"), false);

        EXPECT_NE(connection.LastError, QString());
        QFile after(c.name);
        if (QFileInfo(c.name).isFile()) {
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), before);
        }
        EXPECT_FALSE(QFileInfo(c.name + QStringLiteral(".upload")).isFile());
    }
}

// A write that fails after some bytes (the file-size limit of a child process) leaves the old document.
TEST(ConnectionDocuments, WriteFailingAfterNBytesKeepsTheOldDocument)
{
    TempDir dir;
    const QString name = dir.file(QStringLiteral("index.dat"));
    const QByteArray old = QByteArray("ID=old\r\n").repeated(100);
    const QString fresh = repeated(QStringLiteral("ID=new\r\n"), 30000);
    // Each limit is below the 30000 bytes of the new document, so no save can succeed. They stop
    // it at once, around the end of the first 5000 piece, inside the third, and one byte before
    // the end.
    for (rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(4999), rlim_t(5000), rlim_t(12345), rlim_t(29999)}) {
        SCOPED_TRACE(limit);
        dir.write(QStringLiteral("index.dat"), old);
        // The limit is set in a child because it holds for the whole process, and a lowered hard
        // limit cannot be raised again without privileges. The parent must stay able to write the
        // old document for the next round.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal would end the child at the limit. Ignored, it lets the write
            // return an error that the connection can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            vuskConnection connection;
            connection.SaveDocument(name, fresh, false);
            // Leaving through _exit skips destructors and exit handlers, so the child does not
            // clean up its copies of the parent's objects, the temporary folder among them. Code 3
            // means the error was reported, 0 that the save claimed success.
            _exit(connection.LastError.isEmpty() ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write was not reported";
        EXPECT_EQ(dir.read(QStringLiteral("index.dat")), old);
    }
}

// Killing the writer at any moment leaves the document either old or new, never partial or missing.
TEST(ConnectionDocuments, KilledSaveLeavesOldOrNewDocument)
{
    TempDir dir;
    const QString name = dir.file(QStringLiteral("index.dat"));
    const QString first = repeated(QStringLiteral("ID=first|Type=file\r\n"), 2'000'000);
    const QString second = repeated(QStringLiteral("ID=second|Type=file\r\n"), 2'000'000);
    const QByteArray firstBytes = first.toLatin1();
    const QByteArray secondBytes = second.toLatin1();

    vuskConnection connection;
    QElapsedTimer timer;
    timer.start();
    connection.SaveDocument(name, first, false);
    // The first save both creates the starting document and measures how long one takes. The floor
    // of 1000 microseconds keeps the random range below from being empty.
    const qint64 saveMicros = qMax<qint64>(timer.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(connection.LastError, QString());

    int sawOld = 0;
    int sawNew = 0;
    QByteArray current = firstBytes;
    for (int round = 0; round < 40; ++round) {
        // The writer gets the text that is not on disk, so a completed save is always
        // distinguishable from one that had no effect.
        const QString& next = current == firstBytes ? second : first;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vuskConnection writer;
            writer.SaveDocument(name, next, false);
            _exit(0);
        }
        // The delay reaches up to 120 percent of the measured time: for 5000 microseconds it is 0
        // to 5999. Kills thus fall before, during and sometimes after the save.
        usleep(useconds_t(QRandomGenerator::global()->bounded(saveMicros * 12 / 10)));
        kill(child, SIGKILL);
        // Waiting until the child is gone ensures that nothing changes the document while it is
        // read.
        waitpid(child, nullptr, 0);

        const QByteArray onDisk = dir.read(QStringLiteral("index.dat"));
        ASSERT_TRUE(onDisk == firstBytes || onDisk == secondBytes)
            << "round " << round << ": document of " << onDisk.size() << " bytes";
        if (onDisk == current)
            ++sawOld;
        else
            ++sawNew;
        // The next round starts from whatever was found. The folder is not tidied in between, so a
        // later save may meet what a killed one left behind.
        current = onDisk;
    }
    // How the rounds divide depends on timing, so the counts are recorded for the report and not
    // required to have certain values.
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
}
