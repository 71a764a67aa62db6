/*
 * Copies single files through vuskConnection::CopyDocument and checks content, dates, sizes,
 * progress and error texts. The endings of the two names decide the work: ".zip" on the
 * destination packs and ".bf" encrypts, and the same endings on the source undo it. The `copy`
 * helper makes nearly all the calls; a copy that encrypts or decrypts takes its key from an
 * earlier Connect on the same connection. Stored files are also opened with unzip and an OpenSSL
 * helper, so an error that writing and reading share cannot cancel itself out. Failing copies are
 * checked for their message and for what they leave on disk.
 */
#include "ConnectionEvents.h"
#include "core/ScriptedSyncDialogs.h"
#include "support/OpenSslBlowfish.h"
#include "support/TempDir.h"

#include "base/StdModul.h"
#include "core/vuskSyncModule.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Ext = QStringLiteral(".bf");
// The text has 17 characters and is cut to 16. The umlaut is one byte in Latin-1, so
// `opensslDecrypt` gets exactly 16 key bytes from toLatin1(); in UTF-8 it would be 17.
const QString Key = QStringLiteral("Tandrel-Schlüssel").left(16);

// Repeatable bytes whose pattern shifts along the file. i * 7 alone repeats every 256 bytes; i /
// 251 breaks that: byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1. A block that is lost,
// doubled or swapped therefore shows in a comparison, yet the data still packs well.
QByteArray sample(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + i / 251) & 0xff));
    return bytes;
}

// Arguments go to the program as a list without a shell, so names with spaces, quotes or "#" need
// no escaping. Waits up to 60 seconds and returns only the standard output.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// Decrypts with the standard tool; an empty text (and a failed expectation) when it cannot.
QByteArray opensslDecrypt(const QString& file, const QString& key)
{
    QString error;
    const std::optional<QByteArray> plain = OpenSslBlowfishDecrypt(file, key.toLatin1(), &error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void. The empty text returned on failure then fails the caller's comparison too.
    EXPECT_TRUE(plain) << "openssl could not decrypt " << file.toStdString() << ": " << error.toStdString();
    return plain.value_or(QByteArray());
}

// With -p unzip writes only the member's bytes to standard output, so nothing has to be unpacked
// to disk. unzip reads the member name as a pattern: keep "*", "?" and "[" out of names passed
// here.
QByteArray unzipMember(const QString& archive, const QString& member)
{
    int code = -1;
    const QByteArray content = run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member}, &code);
    EXPECT_EQ(code, 0) << "unzip could not open " << archive.toStdString();
    return content;
}

void setDate(const QString& file, const QDateTime& when)
{
    QFile f(file);
    // ReadWrite keeps the content; WriteOnly alone would empty the file. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QDateTime dateOf(const QString& file)
{
    return QFileInfo(file).lastModified();
}

// The sizes start at -1 so that a size the copy never set differs from the 0 of an empty file.
struct Copy
{
    bool ok = false;
    qint64 uncompressed = -1;
    qint64 compressed = -1;
};

// Passes Ext as the ending that marks encrypted files and no key, so encrypted names need a
// connection that was given one by Connect.
Copy copy(vuskConnection& connection, const QString& src, const QString& dst, bool allowzip = true)
{
    Copy result;
    result.ok = connection.CopyDocument(
        src, dst, QString(), allowzip, QString(), QString(), Ext, result.uncompressed, result.compressed);
    return result;
}

} // namespace

TEST(ConnectionTransfer, LocalCopyKeepsDateAndPermissionsWithBlockProgress)
{
    TempDir dir;
    // Percent sign, "#" and quotes would be damaged if the path were treated as a URL or passed
    // through a shell somewhere on the way.
    const QString src = dir.write(QStringLiteral("local/Bericht 100% #1 \"final\".doc"), sample(12001));
    const QDateTime when(QDate(2020, 5, 6), QTime(7, 8, 9));
    setDate(src, when);
    QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // The folders "exchange/ä ö" do not exist yet; the copy has to create them.
    const QString dst = dir.file(QStringLiteral("exchange/ä ö/Bericht 100% #1 \"final\".doc"));

    vuskConnection connection;
    ConnectionEvents events(connection);
    const Copy result = copy(connection, src, dst);

    ASSERT_TRUE(result.ok) << connection.LastError.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("exchange/ä ö/Bericht 100% #1 \"final\".doc")), sample(12001));
    EXPECT_EQ(dateOf(dst), when);
    EXPECT_EQ(QFile::permissions(dst), QFile::permissions(src));
    EXPECT_EQ(result.uncompressed, 12001);
    EXPECT_EQ(result.compressed, 12001);
    // Pairs of bytes done and total. The copy reports after each block of 5000 bytes: 12001 gives
    // 5000, 10000 and a last step of 2001 bytes. The order and the repeated {0, 0} are part of the
    // comparison.
    const QList<QPair<qint64, qint64>> expected = {
        {0, 0}, {0, 0}, {0, 12001}, {5000, 12001}, {10000, 12001}, {12001, 12001}};
    EXPECT_EQ(events.progress, expected);
    EXPECT_EQ(QFileInfo(dst).dir().entryList(QDir::Files | QDir::Hidden).size(), 1) << "no side file left";
}

TEST(ConnectionTransfer, SameFileMissingSourceAndNoZip)
{
    TempDir dir;
    vuskConnection connection;
    const QString file = dir.write(QStringLiteral("a.doc"), "same");
    // Source and destination are the same path. Opening the destination for writing before
    // noticing that would empty the file, hence the check of its content.
    EXPECT_TRUE(copy(connection, file, file).ok);
    EXPECT_EQ(dir.read(QStringLiteral("a.doc")), QByteArray("same"));

    EXPECT_FALSE(copy(connection, dir.file(QStringLiteral("none.doc")), dir.file(QStringLiteral("b.doc"))).ok);
    EXPECT_EQ(connection.LastError, QStringLiteral("Quelldatei existiert nicht"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.doc"))));

    // allowzip false: a ".zip" name is just a name.
    const QString zip = dir.write(QStringLiteral("x.zip"), "not really a zip");
    // With zipping allowed, a source ending in ".zip" and a destination without it would mean
    // unpacking, which these 16 bytes could not survive.
    const Copy plain = copy(connection, zip, dir.file(QStringLiteral("y")), false);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(dir.read(QStringLiteral("y")), QByteArray("not really a zip"));
    EXPECT_EQ(plain.uncompressed, 16);
    EXPECT_EQ(plain.compressed, 16);
}

TEST(ConnectionTransfer, ZipOnTheWayUpUnzipOnTheWayDown)
{
    TempDir dir;
    vuskConnection connection;
    // The unique part lets the last check look for this test's own file in the shared temporary
    // folder without meeting one from another run.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = QStringLiteral("Büro %# ") + unique + QStringLiteral(".doc");
    const QString src = dir.write(QStringLiteral("local/") + name, sample(30000));
    // An even second: dates inside a zip archive have steps of two seconds, so an odd one could
    // not be kept there exactly.
    const QDateTime when(QDate(2021, 1, 2), QTime(3, 4, 6));
    setDate(src, when);

    const QString data = dir.file(QStringLiteral("exchange/") + name + QStringLiteral(".zip"));
    // Only the destination ends in ".zip", so the file is packed, under the source's own file name
    // as member name.
    const Copy up = copy(connection, src, data);
    ASSERT_TRUE(up.ok) << connection.LastError.toStdString();
    EXPECT_EQ(unzipMember(data, name), sample(30000));
    EXPECT_EQ(up.uncompressed, 30000);
    EXPECT_EQ(up.compressed, int(QFileInfo(data).size()));
    EXPECT_LT(up.compressed, 30000);

    // Download to the local name with "~", which the core then moves into place.
    setDate(data, when);
    const QString back = dir.file(QStringLiteral("restore/") + name + QStringLiteral("~"));
    const Copy down = copy(connection, data, back);
    ASSERT_TRUE(down.ok) << connection.LastError.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("restore/") + name + QStringLiteral("~")), sample(30000));
    EXPECT_EQ(dateOf(back), when);
    EXPECT_EQ(down.uncompressed, 30000);
    EXPECT_EQ(down.compressed, up.compressed);
    // The unzipped temporary is gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(vuskSyncModule::NewTempFile(QString(), QString())).absolutePath() +
                                   QLatin1Char('/') + name));
}

TEST(ConnectionTransfer, DestinationWithTildeCountsByItsName)
{
    TempDir dir;
    vuskConnection connection;
    const QString src = dir.write(QStringLiteral("b.doc"), sample(1000));
    // The trailing "~" is left out when the ending is judged: "b.zip~" counts as "b.zip" and
    // becomes an archive, while the file on disk keeps the "~".
    const Copy result = copy(connection, src, dir.file(QStringLiteral("out/b.zip~")));
    ASSERT_TRUE(result.ok) << connection.LastError.toStdString();
    EXPECT_EQ(unzipMember(dir.file(QStringLiteral("out/b.zip~")), QStringLiteral("b.doc")), sample(1000));
}

TEST(ConnectionTransfer, EncryptedZipOpensWithTheStandardTools)
{
    // Sizes of the plain file: empty, a single byte, one below, at and above the copy's block of
    // 5000 bytes, and one of many blocks.
    for (int size : {0, 1, 4999, 5000, 5001, 70000}) {
        SCOPED_TRACE(size);
        TempDir dir;
        ScriptedSyncDialogs dialogs;
        vuskConnection connection;
        ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), Key));
        const QString src = dir.write(QStringLiteral("local/b b.doc"), sample(size));
        const QString data = dir.file(QStringLiteral("exchange/x/b b.doc.zip.bf"));

        ASSERT_TRUE(copy(connection, src, data).ok) << connection.LastError.toStdString();

        const QString zip = dir.file(QStringLiteral("plain.zip"));
        QFile out(zip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(opensslDecrypt(data, Key));
        // Closing writes out what QFile still buffers; unzip is a separate process and would
        // otherwise find an incomplete archive.
        out.close();
        EXPECT_EQ(unzipMember(zip, QStringLiteral("b b.doc")), sample(size));

        // And back through the connection.
        const Copy down = copy(connection, data, dir.file(QStringLiteral("local/b b.doc~")));
        ASSERT_TRUE(down.ok) << connection.LastError.toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("local/b b.doc~")), sample(size));
        EXPECT_EQ(down.uncompressed, size);
    }
}

TEST(ConnectionTransfer, EncryptedWithoutZip)
{
    TempDir dir;
    ScriptedSyncDialogs dialogs;
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), Key));
    const QString src = dir.write(QStringLiteral("a.txt"), "Geheimer Text");
    const QString data = dir.file(QStringLiteral("exchange/a.txt.bf"));
    const QDateTime when(QDate(2019, 12, 31), QTime(23, 59, 58));
    setDate(src, when);
    ASSERT_TRUE(copy(connection, src, data).ok) << connection.LastError.toStdString();
    EXPECT_EQ(opensslDecrypt(data, Key), QByteArray("Geheimer Text"));
    EXPECT_EQ(dateOf(data), when);
    // Reads the raw bytes in the exchange folder: a copy that skipped the encryption would leave
    // the plain text there.
    EXPECT_NE(dir.read(QStringLiteral("exchange/a.txt.bf")), QByteArray("Geheimer Text"));
}

TEST(ConnectionTransfer, WrongKeyAndMissingKey)
{
    TempDir dir;
    {
        // The block ends the writer before the reader starts, so the reader can take nothing but
        // the file from it.
        vuskConnection writer;
        ASSERT_TRUE(writer.Connect(dir.file(QStringLiteral("exchange/")), Key));
        ASSERT_TRUE(
            copy(writer, dir.write(QStringLiteral("a.txt"), "text"), dir.file(QStringLiteral("exchange/a.txt.bf"))).ok);
    }
    vuskConnection reader;
    ASSERT_TRUE(reader.Connect(dir.file(QStringLiteral("exchange/")), QStringLiteral("anderer Schlüssel")));
    // The wrong key must be noticed before anything appears under the destination name, even the
    // one with "~"; otherwise garbage could be taken for a finished download.
    EXPECT_FALSE(copy(reader, dir.file(QStringLiteral("exchange/a.txt.bf")), dir.file(QStringLiteral("b.txt~"))).ok);
    EXPECT_EQ(reader.LastError, QStringLiteral("Entschlüsseln fehlgeschlagen (falscher Schlüssel)"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.txt~"))));

    // No key in the configuration and the prompt cancelled.
    ScriptedSyncDialogs dialogs;
    dialogs.answerKey = [](SyncKeyFields& fields) { fields.Tag.clear(); };
    vuskConnection nokey;
    // Connecting without a key succeeds. The key is only missed, and asked for, when a copy has to
    // encrypt.
    ASSERT_TRUE(nokey.Connect(dir.file(QStringLiteral("exchange/")), QString()));
    EXPECT_FALSE(copy(nokey, dir.file(QStringLiteral("a.txt")), dir.file(QStringLiteral("exchange/c.txt.bf"))).ok);
    EXPECT_EQ(nokey.LastError, QStringLiteral("Schlüssel undefiniert"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("exchange/c.txt.bf"))));
}

TEST(ConnectionTransfer, EncryptedStoreThatCannotBeWrittenFails)
{
    TempDir dir;
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), Key));
    // A file in the place of a folder stops the store for every user, root included, which
    // withdrawn write permission would not.
    dir.write(QStringLiteral("exchange/blocker"), "a file where a folder should be");
    const QString src = dir.write(QStringLiteral("a.txt"), "text");
    EXPECT_FALSE(copy(connection, src, dir.file(QStringLiteral("exchange/blocker/a.txt.bf"))).ok);
    EXPECT_NE(connection.LastError, QString());

    // An existing data file is replaced only by a complete new one.
    const QString data = dir.write(QStringLiteral("exchange/sub/a.txt.bf"), "old data file");
    QDir().mkpath(data + QStringLiteral(".~blocked")); // irrelevant clutter beside it
    ASSERT_TRUE(copy(connection, src, data).ok);
    EXPECT_EQ(opensslDecrypt(data, Key), QByteArray("text"));
}

TEST(ConnectionTransfer, FailedCopyKeepsTheOldDestination)
{
    TempDir dir;
    const QString src = dir.write(QStringLiteral("big.doc"), sample(200000));
    const QString dst = dir.write(QStringLiteral("out/big.doc"), "old content");
    // Each limit stops the 200000 bytes at another point: before the first byte, after exactly one
    // block of 5000, and inside the 25th block (24 blocks are 120000, 3456 bytes short of the
    // limit).
    for (rlim_t limit : {rlim_t(0), rlim_t(5000), rlim_t(123456)}) {
        SCOPED_TRACE(limit);
        // The file size limit holds for the whole process, and a lowered hard limit cannot be
        // raised again without privileges, so only a child process takes it on.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the
            // write fail with EFBIG, which the copy can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            vuskConnection connection;
            qint64 a = 0;
            qint64 b = 0;
            const bool ok = connection.CopyDocument(src, dst, QString(), true, QString(), QString(), Ext, a, b);
            // The system's own reason, as for a full disk, never "Unknown error".
            const QString reason = QStringLiteral("Kopieren: ") + QString::fromLocal8Bit(std::strerror(EFBIG));
            // _exit skips destructors and gtest's own ending: the child holds a copy of `dir`,
            // whose cleanup would belong to the parent. The verdict travels as the exit code, 0
            // for the expected failure and 3 for anything else.
            _exit(!ok && connection.LastError == reason ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // False when a signal ended the child; its exit code would then mean nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failure not reported as a copy error with its reason";
        EXPECT_EQ(dir.read(QStringLiteral("out/big.doc")), QByteArray("old content"));
        // Counts hidden files as well, so a partly written side file would show as a second entry.
        EXPECT_EQ(QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

// Items of a connector this computer has no program for (Outlook): kept in memory by name.
class MemoryConnector : public vuskConnectorBackend
{
public:
    explicit MemoryConnector(QHash<QString, QByteArray>& items)
        : items_(items)
    {}
    bool Connect(const QString&) override { return true; }
    QList<vuskConnectorItem> ListItems(const QString&) override { return {}; }
    QStringList ListFolders(const QString&) override { return {}; }
    bool GetItem(const QString& url, const QString& file) override
    {
        // A missing item fails with a text in Message, which the connection passes on as its
        // LastError. Nothing is created at `file` in that case.
        if (!items_.contains(url)) {
            Message = QStringLiteral("kein Element ") + url;
            return false;
        }
        QFile out(file);
        // Comparing the number of bytes written makes a partial write a failure.
        return out.open(QIODevice::WriteOnly) && out.write(items_.value(url)) == items_.value(url).size();
    }
    bool SetItem(QString& url, const QString& file) override
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        // The full location is the key, compared exactly, and an item already stored under it is
        // replaced.
        items_.insert(url, in.readAll());
        return true;
    }

private:
    // A reference to the test's own table: all backends the factory makes share it, and the test
    // can fill and inspect it directly. The table must outlive them.
    QHash<QString, QByteArray>& items_;
};

TEST(ConnectionTransfer, ConnectorLocationsGoThroughTheCallersConnectors)
{
    TempDir dir;
    QHash<QString, QByteArray> items;
    vuskConnector::SetFactory(vuskConnector::Kind::Outlook,
                              [&items] { return std::make_unique<MemoryConnector>(items); });
    vuskConnection connection;
    const QString src = dir.write(QStringLiteral("a.txt"), "x");

    // Without connectors from the caller there is no way to such a location.
    EXPECT_FALSE(copy(connection, src, QStringLiteral("outlook://Kontakte/a.txt")).ok);
    EXPECT_EQ(connection.LastError, QStringLiteral("Verbindung nicht möglich"));
    EXPECT_FALSE(copy(connection, QStringLiteral("outlook://Kontakte/a.txt"), dir.file(QStringLiteral("b.txt"))).ok);
    EXPECT_EQ(connection.LastError, QStringLiteral("Verbindung nicht möglich"));

    vuskConnector source;
    vuskConnector destination;
    ASSERT_TRUE(destination.Connect(QStringLiteral("outlook://Kontakte")));
    ASSERT_TRUE(source.Connect(QStringLiteral("outlook://Kontakte")));
    // The first connector serves locations that are read, the second those that are written.
    connection.setLocalConnectors(&source, &destination);

    // Up into the exchange folder zipped and encrypted, back out into the connector, and out again.
    items.insert(QStringLiteral("outlook://Kontakte/Meier.msg"), sample(6000));
    ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), Key));
    const QString data = dir.file(QStringLiteral("exchange/Meier.msg.zip.bf"));
    // The backslash is deliberate: the item is stored under "/" and the table compares exactly, so
    // the copy succeeds only if the separator is converted before GetItem.
    ASSERT_TRUE(copy(connection, QStringLiteral("outlook://Kontakte\\Meier.msg"), data).ok)
        << connection.LastError.toStdString();
    ASSERT_TRUE(copy(connection, data, QStringLiteral("outlook://Kopien/Meier.msg")).ok)
        << connection.LastError.toStdString();
    EXPECT_EQ(items.value(QStringLiteral("outlook://Kopien/Meier.msg")), sample(6000));

    EXPECT_FALSE(
        copy(connection, QStringLiteral("outlook://Kontakte/fehlt.msg"), dir.file(QStringLiteral("b.txt"))).ok);
    EXPECT_EQ(connection.LastError, QStringLiteral("kein Element outlook://Kontakte/fehlt.msg"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.txt"))));
    // The factory captures the local `items` by reference and is shared beyond this test, so it is
    // taken out before the table goes away.
    vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {});
}

TEST(ConnectionTransfer, FailedStoreLeavesNoPlainCopyBehind)
{
    TempDir dir;
    vuskConnection connection;
    ASSERT_TRUE(connection.Connect(dir.file(QStringLiteral("exchange/")), Key));
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString plain = dir.write(unique + QStringLiteral(".doc"), "geheim");
    const QString data = dir.file(QStringLiteral("exchange/") + unique + QStringLiteral(".doc.zip.bf"));
    // This first copy has to succeed: it supplies the valid encrypted archive that the failing
    // download below starts from.
    ASSERT_TRUE(copy(connection, plain, data).ok) << connection.LastError.toStdString();

    // Decrypted and unzipped into temporaries, then the store fails: a file stands where a folder should be.
    dir.write(QStringLiteral("blocker"), "x");
    EXPECT_FALSE(copy(connection, data, dir.file(QStringLiteral("blocker/") + unique + QStringLiteral(".doc~"))).ok);
    // The prefix shows that the failure came from the final copy and not from decrypting or
    // unpacking, so the temporaries had really been made.
    EXPECT_TRUE(connection.LastError.startsWith(QStringLiteral("Kopieren: "))) << connection.LastError.toStdString();
    // NewTempFile is called only to learn which folder the temporaries go to; the file name is
    // dropped.
    const QString temp = QFileInfo(vuskSyncModule::NewTempFile(QString(), QString())).absolutePath();
    EXPECT_TRUE(QDir(temp).entryList({unique + QStringLiteral("*")}, QDir::Files | QDir::Hidden).isEmpty());
}
