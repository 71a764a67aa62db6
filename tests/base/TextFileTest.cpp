#include "base/TextFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(TextFile, DecodesUtf8OnlyWhenValidAndMultiByte)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain\r\n", QStringLiteral("plain\r\n")},
        {"M\xc3\xbcller", QStringLiteral(u"Müller")},       // valid UTF-8
        {"M\xfcller", QStringLiteral(u"Müller")},           // Windows-1252
        {"\x80 \x93x\x94", QStringLiteral(u"€ “x”")},       // 1252 punctuation, invalid as UTF-8
        {"\xc3\xbc and \xfc", QStringLiteral(u"Ã¼ and ü")}, // not valid UTF-8 as a whole: 1252
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFile::decode(c.bytes), c.text) << c.bytes.toStdString();
}

TEST(TextFile, EncodesAnsiWhenEverythingFitsElseUtf8)
{
    EXPECT_EQ(TextFile::encode(QStringLiteral(u"Müller €")), QByteArray("M\xfcller \x80"));
    EXPECT_EQ(TextFile::encode(QStringLiteral(u"Łódź")), QStringLiteral(u"Łódź").toUtf8());
    EXPECT_TRUE(TextFile::fitsAnsi(QStringLiteral(u"äöüß")));
    EXPECT_FALSE(TextFile::fitsAnsi(QStringLiteral(u"日本")));
}

TEST(TextFile, RoundTripKeepsCharactersOutsideTheCodePage)
{
    TempDir dir;
    const QString path = dir.file("a.txt");
    const QString text = QStringLiteral(u"Name=Łódź 日本.txt\r\nZeile 2 ä\r\n");
    ASSERT_TRUE(TextFile::write(path, text));
    QString back;
    ASSERT_TRUE(TextFile::read(path, back));
    EXPECT_EQ(back, text);
}

// A leading U+FEFF is a byte-order mark at the start of a whole file, but a character of a name or a value.
TEST(TextFile, ALeadingFeffIsKeptInTextsAndDroppedOnlyAtTheStartOfAFile)
{
    EXPECT_EQ(TextFile::decode(QByteArray("\xEF\xBB\xBF"
                                          "Name=x\r\n")),
              QStringLiteral("Name=x\r\n"));
    for (const QString& text : {QStringLiteral(u"\ufeffvorn.txt"),
                                QStringLiteral(u"\ufeff\ufeffä"),
                                QStringLiteral(u"\ufeff"),
                                QStringLiteral(u"a\ufeff")}) {
        EXPECT_EQ(TextFile::fromUtf8(text.toUtf8()), text) << text.toStdString();
        EXPECT_EQ(TextFile::decodeText(text.toUtf8()), text) << text.toStdString();
        EXPECT_EQ(TextFile::decodeText(TextFile::encode(text)), text) << text.toStdString();
    }
    // Windows-1252 bytes stay Windows-1252.
    EXPECT_EQ(TextFile::decodeText("\xEF\xBB\xBF\xE4"), QStringLiteral(u"ï»¿ä"));
}

TEST(TextFile, AppendKeepsOneEncodingPerFile)
{
    TempDir dir;
    const QString path = dir.file("log.txt");
    ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ä\r\n")));
    EXPECT_EQ(dir.read("log.txt"), QByteArray("\xe4\r\n"));
    ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"Ł\r\n")));
    QString back;
    ASSERT_TRUE(TextFile::read(path, back));
    EXPECT_EQ(back, QStringLiteral(u"ä\r\nŁ\r\n"));
    ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ö\r\n")));
    ASSERT_TRUE(TextFile::read(path, back));
    EXPECT_EQ(back, QStringLiteral(u"ä\r\nŁ\r\nö\r\n"));
}

TEST(TextFile, ReadOfMissingFileFailsAndWriteIntoMissingFolderFails)
{
    TempDir dir;
    QString text = QStringLiteral("x");
    EXPECT_FALSE(TextFile::read(dir.file("none.txt"), text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(TextFile::read(QString(), text));
    EXPECT_FALSE(TextFile::write(dir.file("no/such/folder/a.txt"), QStringLiteral("x")));
}

TEST(TextFile, AppendNoticesAFileChangedBySomebodyElse)
{
    TempDir dir;
    const QString path = dir.file("log.txt");
    ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ä\r\n")));
    // Another program rewrites the file as UTF-8 between two appends.
    dir.write("log.txt", QStringLiteral(u"Łódź, now longer\r\n").toUtf8());
    ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ö\r\n")));
    QString back;
    ASSERT_TRUE(TextFile::read(path, back));
    EXPECT_EQ(back, QStringLiteral(u"Łódź, now longer\r\nö\r\n"));
}

// The file is replaced by one of the same size and date between two appends: in place, and by a rename over
// it. The append looks at the file itself, not at what it remembered.
TEST(TextFile, AppendNoticesAFileReplacedByOneOfTheSameSizeAndDate)
{
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "renamed over" : "rewritten in place");
        TempDir dir;
        const QString path = dir.file("log.txt");
        // "ŁŁ" as UTF-8 is four bytes, "ÄÖÜß" in Windows-1252 too.
        ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ŁŁ")));
        const QDateTime date = QFileInfo(path).lastModified();
        QStringEncoder ansi("windows-1252");
        const QByteArray other = ansi.encode(QStringLiteral(u"ÄÖÜß"));
        ASSERT_EQ(other.size(), QFileInfo(path).size());
        const QString written = byRename ? dir.file("other.txt") : path;
        dir.write(byRename ? "other.txt" : "log.txt", other);
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
        file.close();
        if (byRename) {
            ASSERT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()), 0);
        }

        ASSERT_TRUE(TextFile::append(path, QStringLiteral(u"ö")));
        QString back;
        ASSERT_TRUE(TextFile::read(path, back));
        EXPECT_EQ(back, QStringLiteral(u"ÄÖÜßö"));
    }
}

TEST(TextFile, WhateverIsWrittenOrAppendedReadsBackIdentical)
{
    // Texts whose Windows-1252 bytes are themselves valid multi-byte UTF-8 ("ß°", "Ã¤"), a file that ends
    // in the first byte of such a sequence ("Ã"), and the neighbours that must keep their short form.
    const QString texts[] = {
        QStringLiteral(u"ß°"),
        QStringLiteral(u"Ã¤ Ordner"),
        QStringLiteral(u"endet mit Ã"),
        QStringLiteral(u"¤ am Anfang"),
        QStringLiteral(u"€"),
        QStringLiteral(u"Müller"),
        QStringLiteral(u"Łódź"),
        QStringLiteral("plain\r\n"),
    };
    TempDir dir;
    int n = 0;
    for (const QString& first : texts) {
        const QString written = dir.file(QStringLiteral("w%1.txt").arg(++n));
        ASSERT_TRUE(TextFile::write(written, first));
        QString back;
        ASSERT_TRUE(TextFile::read(written, back));
        EXPECT_EQ(back, first) << first.toStdString();
        EXPECT_EQ(TextFile::decode(TextFile::encode(first)), first) << first.toStdString();
        for (const QString& second : texts) {
            const QString appended = dir.file(QStringLiteral("a%1.txt").arg(++n));
            ASSERT_TRUE(TextFile::append(appended, first));
            ASSERT_TRUE(TextFile::append(appended, second));
            ASSERT_TRUE(TextFile::read(appended, back));
            EXPECT_EQ(back, first + second) << first.toStdString() << " + " << second.toStdString();
        }
    }
    // Plain Windows-1252 keeps its bytes.
    EXPECT_EQ(TextFile::encode(QStringLiteral(u"Müller €")), QByteArray("M\xfcller \x80"));
}

TEST(TextFile, PiecesAreComparedAndWrittenAsTheBytesTheyJoinTo)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("copy.dat"));
    // A file over two read buffers, compared with pieces that cross the buffers' border.
    QByteArray stored(150000, Qt::Uninitialized);
    for (qsizetype i = 0; i < stored.size(); ++i)
        stored[i] = char('a' + i % 26);
    const auto inPieces = [](const QByteArray& bytes, qsizetype piece) -> TextFile::Pieces {
        return [bytes, piece](const auto& write) {
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                if (!write(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at))))
                    return false;
            }
            return true;
        };
    };
    ASSERT_TRUE(TextFile::writePrivatePieces(path, inPieces(stored, 7)));
    EXPECT_EQ(dir.read(QStringLiteral("copy.dat")), stored);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());

    QByteArray changedLast = stored;
    changedLast[stored.size() - 1] = 'X';
    QByteArray changedAtBorder = stored;
    changedAtBorder[1 << 16] = 'X';
    const struct
    {
        QByteArray bytes;
        qsizetype size;
        bool holds;
    } cases[] = {
        {stored, stored.size(), true},
        {changedLast, stored.size(), false},
        {changedAtBorder, stored.size(), false},
        {stored.first(stored.size() - 1), stored.size(), false}, // the size said is the file's, the bytes fewer
        {stored + "x", stored.size(), false},                    // more bytes than said
        {stored.first(10), 10, false},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(1000), qsizetype(1 << 16), qsizetype(200000)}) {
            EXPECT_EQ(TextFile::holdsPieces(path, c.size, inPieces(c.bytes, piece)), c.holds)
                << c.bytes.size() << " in pieces of " << piece;
        }
    }
    EXPECT_TRUE(TextFile::holdsBytes(path, stored));
    EXPECT_FALSE(TextFile::holdsBytes(path, changedAtBorder));
    EXPECT_TRUE(TextFile::piecesAscii(inPieces(stored, 1000)));
    EXPECT_FALSE(TextFile::piecesAscii(inPieces(stored + "\xc3\xa4", 1000)));
    EXPECT_EQ(TextFile::joinPieces(stored.size(), inPieces(stored, 999)), stored);

    // An empty file holds no bytes and nothing else.
    ASSERT_TRUE(TextFile::writePrivatePieces(path, inPieces(QByteArray(), 1)));
    EXPECT_TRUE(TextFile::holdsPieces(path, 0, inPieces(QByteArray(), 1)));
    EXPECT_FALSE(TextFile::holdsPieces(path, 0, inPieces(QByteArray("x"), 1)));
}

TEST(TextFile, CopyForDiagnosisReplacesItsNameForItsOwnerOnly)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("index1.dat"));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere.dat"));
    dir.write(QStringLiteral("elsewhere.dat"), "not to be touched");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QByteArray first = "ID=a|Type=file\r\n";
    const QByteArray second = QByteArray(70000, 'b');
    const auto whole = [](const QByteArray& bytes) -> TextFile::Pieces {
        return [bytes](const auto& write) { return write(bytes); };
    };
    // Where the name was missing, an older copy open to others, and a link to another file: each time the name
    // holds the new bytes alone, for its owner only, and nothing beside it is left or changed.
    for (const char* const before : {"", "copy", "link"}) {
        QFile::remove(path);
        if (QByteArray(before) == "copy") {
            dir.write(QStringLiteral("index1.dat"), first);
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther);
        } else if (QByteArray(before) == "link") {
            ASSERT_TRUE(QFile::link(elsewhere, path));
        }
        ASSERT_TRUE(TextFile::writePrivateCopyPieces(path, whole(second))) << before;
        EXPECT_EQ(dir.read(QStringLiteral("index1.dat")), second) << before;
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << before;
        EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << before;
        EXPECT_EQ(dir.read(QStringLiteral("elsewhere.dat")), QByteArray("not to be touched")) << before;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2) << before;
    }
    // A copy that cannot be written leaves nothing behind.
    EXPECT_FALSE(TextFile::writePrivateCopyPieces(dir.file(QStringLiteral("missing/index1.dat")), whole(first)));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("missing"))));
}

namespace {

// Whether the process waits for a lock: /proc/locks lists a waiter as "N: -> FLOCK ... PID ...".
bool waitsForALock(pid_t pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray waiter = " " + QByteArray::number(pid) + " ";
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains(waiter))
            return true;
    }
    return false;
}

} // namespace

// Two processes append to one log (a run in the window and a timed one). While one of them converts the log to
// UTF-8 for a line that needs it, the other's line in Windows-1252 waits and then goes in as UTF-8: it is
// neither lost with the file the conversion replaced nor written in the other encoding.
TEST(TextFile, AnAppendWaitsForAnotherProcesssConversionOfTheFile)
{
    TempDir dir;
    const QString log = dir.file(QStringLiteral("Büro.log"));
    ASSERT_TRUE(TextFile::write(log, QStringLiteral("Protokoll\r\n")));

    // The other process's append: it holds the file's lock and has read the file it converts.
    const int held = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QString before;
    ASSERT_TRUE(TextFile::read(log, before));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process's lock is not this one's.
        ::close(held);
        ::_exit(TextFile::append(log, QStringLiteral("Zugriff nicht möglich\r\n")) ? 0 : 1);
    }
    // The line waits for the lock, or (unguarded) went in already.
    int status = 0;
    pid_t ended = 0;
    for (int looks = 0; looks < 60000 && ended == 0 && !waitsForALock(child); ++looks) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            ::usleep(1000);
    }
    ASSERT_TRUE(TextFile::write(log, before + QStringLiteral("Łódź-日本.txt hochgeladen\r\n")));
    ::close(held);
    if (ended == 0) {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QFile in(log);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_EQ(TextFile::decode(bytes),
              QStringLiteral("Protokoll\r\nŁódź-日本.txt hochgeladen\r\nZugriff nicht möglich\r\n"))
        << bytes.toStdString();
}
