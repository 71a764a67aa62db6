// Archives packed on worker threads ahead of an upload: handed out only for the unchanged file, and then
// byte for byte the archive the caller would make itself.
#include "transport/PackAhead.h"

#include "base/StdZipUnzip.h"
#include "support/TempDir.h"
#include "transport/SocketModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(135);
    for (char& c : bytes)
        c = char(generator.generate());
    return bytes;
}

QByteArray archiveNow(const QString& file)
{
    QByteArray archive;
    EXPECT_EQ(StdZipUnzip::ZipFileToBytes(file, archive), 0);
    return archive;
}

const QString kKey = QStringLiteral("Schlüssel für alle");

// What the one-by-one upload writes of an archive: encrypted into a file.
QByteArray encryptNow(const QByteArray& archive, const QString& key)
{
    TempDir dir;
    QFile out(dir.file(QStringLiteral("verschlüsselt")));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_EQ(SocketModule::EncryptBytes(archive, out, key), SocketModule::CipherDone);
    out.close();
    EXPECT_TRUE(out.open(QIODevice::ReadOnly));
    return out.readAll();
}

void setModified(const QString& file, const QDateTime& when)
{
    QFile dated(file);
    ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
    ASSERT_TRUE(dated.setFileTime(when, QFileDevice::FileModificationTime));
}

// Files are packed ahead only when last changed a while before.
void settle()
{
    QThread::msleep(150);
}

} // namespace

TEST(PackAhead, HandsOutOnlyTheArchiveOfTheUnchangedFile)
{
    TempDir dir;
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0, 0));
    const QByteArray text = QByteArray("Zeile für Zeile\n").repeated(500);
    struct Case
    {
        const char* name;
        QByteArray content;
        // Done after the worker packed the file, before the caller takes it.
        std::function<void(const QString&)> meanwhile;
        bool taken;
    } cases[] = {
        {"leer.txt", QByteArray(), nullptr, true},
        {"klein.txt", QByteArray("x"), nullptr, true},
        {"text.txt", text, nullptr, true},
        {"zufall.bin", randomBytes(300000), nullptr, true},
        // Larger than the workers take: packed by the caller.
        {"groß.bin", randomBytes(1100000), nullptr, false},
        // The same size and date, other bytes: only the change time tells.
        {"gleich groß.txt",
         text,
         [&](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             out.write("Y");
             out.close();
             setModified(file, monday);
         },
         false},
        {"rechte.txt", text, [](const QString& file) { ::chmod(QFile::encodeName(file).constData(), 0600); }, false},
        {"weg.txt", text, [](const QString& file) { QFile::remove(file); }, false},
        // Replaced by a file of the same bytes and date: another inode.
        {"ersetzt.txt",
         text,
         [&](const QString& file) {
             const QString other = file + QStringLiteral(".neu");
             QFile::copy(file, other);
             setModified(other, monday);
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
         },
         false},
    };
    PackAhead ahead(int(std::size(cases)) + 1);
    QStringList files;
    for (const Case& c : cases) {
        files << dir.write(QString::fromUtf8(c.name), c.content);
        setModified(files.last(), monday);
    }
    settle();
    for (const QString& file : files)
        ahead.prepare(file, SocketModule::KeyBytes(kKey));
    ahead.wait();
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].meanwhile)
            cases[i].meanwhile(files.at(int(i)));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        QByteArray archive;
        QByteArray encrypted;
        ASSERT_EQ(ahead.take(files.at(int(i)), archive, SocketModule::KeyBytes(kKey), &encrypted), cases[i].taken);
        if (cases[i].taken) {
            EXPECT_EQ(archive, archiveNow(files.at(int(i))));
            EXPECT_FALSE(encrypted.isEmpty());
            EXPECT_TRUE(encrypted == encryptNow(archive, kKey));
        } else {
            EXPECT_TRUE(encrypted.isNull());
        }
        EXPECT_EQ(ahead.queued(), int(std::size(cases) - i - 1));
    }
    // A file changed just before it is read is not packed ahead: a change right after could not be told.
    const QString fresh = dir.write(QStringLiteral("frisch.txt"), QByteArray("frisch"));
    ahead.prepare(fresh);
    QByteArray archive;
    EXPECT_FALSE(ahead.take(fresh, archive));
}

// Taken for the caller's own open file, the archive is judged by that descriptor, not by the way its name takes
// now: a change to the file after the worker read it refuses the archive even where the caller's look came
// before the change, and the look that proves it is handed to the caller.
TEST(PackAhead, JudgesTheArchiveByTheCallersOpenFile)
{
    TempDir dir;
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0, 0));
    const QByteArray text = QByteArray("Zeile für Zeile\n").repeated(500);
    struct Case
    {
        const char* name;
        // Done after the worker packed the file and the caller looked at its open file.
        std::function<void(const QString&)> meanwhile;
        bool taken;
    } cases[] = {
        {"unverändert.txt", nullptr, true},
        {"gleich groß.txt",
         [&](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             out.write("Y");
             out.close();
             setModified(file, monday);
         },
         false},
        {"rechte.txt", [](const QString& file) { ::chmod(QFile::encodeName(file).constData(), 0600); }, false},
        // Another file under the name: the open one lost its name, which shows in its change time.
        {"ersetzt.txt",
         [&](const QString& file) {
             const QString other = file + QStringLiteral(".neu");
             QFile::copy(file, other);
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
         },
         false},
        // Its folder moved away: the name leads nowhere, the open file is the one read and unchanged.
        {"Ordner/verschoben.txt",
         [&](const QString& file) {
             const QString folder = QFileInfo(file).path();
             ASSERT_EQ(::rename(QFile::encodeName(folder).constData(),
                                QFile::encodeName(folder + QStringLiteral(" alt")).constData()),
                       0);
         },
         true},
    };
    PackAhead ahead(int(std::size(cases)));
    QStringList files;
    for (const Case& c : cases) {
        files << dir.write(QString::fromUtf8(c.name), text);
        setModified(files.last(), monday);
    }
    settle();
    struct Opened
    {
        int fd = -1;
        struct stat judged = {};
    };
    std::vector<Opened> opened(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        opened[i].fd = ::open(QFile::encodeName(files.at(int(i))).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened[i].fd, 0);
        ASSERT_EQ(::fstat(opened[i].fd, &opened[i].judged), 0);
        ahead.prepare(files.at(int(i)));
    }
    ahead.wait();
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].meanwhile)
            cases[i].meanwhile(files.at(int(i)));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        QByteArray archive;
        struct stat after = {};
        EXPECT_EQ(ahead.take(files.at(int(i)), archive, {}, nullptr, nullptr, &opened[i].judged, opened[i].fd, &after),
                  cases[i].taken);
        if (cases[i].taken) {
            QByteArray expected;
            ASSERT_EQ(StdZipUnzip::ZipOpenFileToBytes(
                          opened[i].fd, opened[i].judged, QFileInfo(files.at(int(i))).fileName(), expected),
                      0);
            EXPECT_EQ(archive, expected);
            EXPECT_EQ(after.st_ino, opened[i].judged.st_ino);
            EXPECT_EQ(after.st_ctim.tv_nsec, opened[i].judged.st_ctim.tv_nsec);
        }
        ::close(opened[i].fd);
    }
}

TEST(PackAhead, HoldsAFewFilesAndDropsWhatTheRunPassed)
{
    TempDir dir;
    PackAhead ahead(3);
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << dir.write(QStringLiteral("f%1.txt").arg(i), QByteArray("Inhalt ").repeated(i + 1));
    settle();

    // Bounded, and a file queued once.
    for (const QString& file : files)
        ahead.prepare(file);
    ahead.prepare(files.at(0));
    EXPECT_EQ(ahead.queued(), 3);
    EXPECT_TRUE(ahead.full());

    // Taking the second drops the first unused; a file never queued is not handed out and drops nothing.
    QByteArray archive;
    EXPECT_FALSE(ahead.take(files.at(4), archive));
    EXPECT_EQ(ahead.queued(), 3);
    ASSERT_TRUE(ahead.take(files.at(1), archive));
    EXPECT_EQ(archive, archiveNow(files.at(1)));
    EXPECT_EQ(ahead.queued(), 1);
    EXPECT_FALSE(ahead.take(files.at(0), archive));

    // Forgetting a file drops it and those before it; a drop drops the rest.
    ahead.prepare(files.at(3));
    ahead.prepare(files.at(4));
    ahead.forget(files.at(3));
    EXPECT_EQ(ahead.queued(), 1);
    ahead.drop();
    EXPECT_EQ(ahead.queued(), 0);
    EXPECT_FALSE(ahead.take(files.at(4), archive));

    // Dropped while the workers still read (a cancelled run): nothing is handed out, nothing waits.
    for (const QString& file : files)
        ahead.prepare(file);
    ahead.drop();
    EXPECT_FALSE(ahead.take(files.at(0), archive));
}

// The encrypted archive is handed out only under the key it was made with; under another key, or queued
// without one, the caller gets the archive alone and encrypts it itself. Written into the exchange folder's
// file system ahead, it is handed out with the encrypted archive only, and no name shows in the folder.
TEST(PackAhead, HandsOutTheEncryptedArchiveOnlyUnderItsKey)
{
    TempDir dir;
    const QByteArray key = SocketModule::KeyBytes(kKey);
    const QString other = QStringLiteral("Schlüssel für alle!");
    struct Case
    {
        const char* name;
        QByteArray queuedUnder;
        QByteArray takenUnder;
        bool encrypted;
    } cases[] = {
        {"gleich", key, key, true},
        {"anders", key, SocketModule::KeyBytes(other), false},
        // The same text in other bytes (UTF-8 instead of Windows-1252) is another key.
        {"andere Bytes", key, kKey.toUtf8(), false},
        {"ohne beim Packen", {}, key, false},
        {"ohne beim Nehmen", key, {}, false},
    };
    PackAhead ahead(int(std::size(cases)));
    const QString exchange = dir.file(QStringLiteral("austausch"));
    ASSERT_TRUE(QDir().mkpath(exchange));
    ahead.setWriteFolder(exchange);
    QStringList files;
    for (const Case& c : cases)
        files << dir.write(QString::fromUtf8(c.name), QByteArray(c.name).repeated(1000));
    settle();
    for (size_t i = 0; i < std::size(cases); ++i)
        ahead.prepare(files.at(int(i)), cases[i].queuedUnder);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        QByteArray archive;
        QByteArray encrypted("alt");
        std::shared_ptr<UnnamedFile> written;
        ASSERT_TRUE(ahead.take(files.at(int(i)), archive, cases[i].takenUnder, &encrypted, &written));
        EXPECT_EQ(archive, archiveNow(files.at(int(i))));
        EXPECT_EQ(encrypted.isNull(), !cases[i].encrypted);
        EXPECT_EQ(written != nullptr, cases[i].encrypted);
        if (cases[i].encrypted) {
            EXPECT_TRUE(encrypted == encryptNow(archive, kKey));
            QFile unnamed(QStringLiteral("/proc/self/fd/%1").arg(written->handle()));
            ASSERT_TRUE(unnamed.open(QIODevice::ReadOnly));
            EXPECT_TRUE(unnamed.readAll() == encrypted);
        }
    }
    EXPECT_EQ(QDir(exchange).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST(PackAhead, WorkersLeaveTheCallersZipMessageAlone)
{
    TempDir dir;
    StdZipUnzip::SetLastMessage(QStringLiteral("vorher"));
    PackAhead ahead;
    const QString file = dir.write(QStringLiteral("da.txt"), QByteArray("da"));
    settle();
    ahead.prepare(file);
    ahead.wait();
    EXPECT_EQ(StdZipUnzip::LastMessage(), QStringLiteral("vorher"));
    QByteArray archive;
    EXPECT_TRUE(ahead.take(file, archive));
}
