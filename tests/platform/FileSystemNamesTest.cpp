// Names of directory entries as text: UTF-8 names as they are, names of bytes that are not UTF-8 told apart
// from every other name and shown byte by byte.
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(FileSystemNames, BytesThatAreNotUtf8AreKeptApartAndShown)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        // Also picks the checks below: an empty text expects undecoded bytes and skips the
        // comparison and the way back to bytes.
        QString text; // "" when the name is not UTF-8
        QString shown;
    };
    // Some literals are split, as in "Pr\xfc" "fung.txt", because a hex escape takes in every hex
    // digit that follows and would swallow the "f". The invalid rows include C0 AF, an overlong
    // form of "/", and ED B3 BC, which would be the surrogate U+DCFC. A genuine U+FFFD in a name
    // is valid and must not be taken for a sign of failed decoding.
    const Case cases[] = {
        {"ASCII", "plain.txt", QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
        {"ASCII control and last characters",
         "a\x01 b\x7f~",
         QStringLiteral("a\u0001 b\u007f~"),
         QStringLiteral("a\u0001 b\u007f~")},
        {"UTF-8 umlaut",
         "Pr\xc3\xbc"
         "fung.txt",
         QStringLiteral("Prüfung.txt"),
         QStringLiteral("Prüfung.txt")},
        {"leading byte-order mark", "\xef\xbb\xbfvorn", QStringLiteral("\ufeffvorn"), QStringLiteral("\ufeffvorn")},
        {"four-byte character",
         "\xf0\x9f\x98\x80.txt",
         QStringLiteral("\U0001F600.txt"),
         QStringLiteral("\U0001F600.txt")},
        {"a real replacement character",
         "\xef\xbf\xbd.txt",
         QStringLiteral("\ufffd.txt"),
         QStringLiteral("\ufffd.txt")},
        {"Latin-1 umlaut",
         "Pr\xfc"
         "fung.txt",
         QString(),
         QStringLiteral("Pr\\xFCfung.txt")},
        {"Latin-1 beside UTF-8", "\xc3\xa4\xe4", QString(), QStringLiteral("ä\\xE4")},
        {"sequence cut short", "ab\xe2\x82", QString(), QStringLiteral("ab\\xE2\\x82")},
        {"overlong slash", "a\xc0\xaf", QString(), QStringLiteral("a\\xC0\\xAF")},
        {"encoded surrogate", "\xed\xb3\xbc", QString(), QStringLiteral("\\xED\\xB3\\xBC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = FileSystem::decodeName(c.bytes);
        EXPECT_EQ(FileSystem::hasUndecodedBytes(name), c.text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(name, c.text);
            // The decoded name has to lead back to the same bytes, or the file could not be opened
            // by it.
            EXPECT_EQ(QFile::encodeName(name), c.bytes);
        }
        // Each undecodable byte is shown by itself: the cut sequence E2 82 becomes \xE2\x82, while
        // valid characters beside it stay readable.
        EXPECT_EQ(FileSystem::shownName(name), c.shown);
    }
    // Two names that differ in such a byte alone stay two names.
    EXPECT_NE(FileSystem::decodeName("M\xe4rz.txt"), FileSystem::decodeName("M\xf6rz.txt"));
}

TEST(FileSystemNames, AFolderListingTellsNamesThatAreNotUtf8)
{
    TempDir dir;
    for (const QByteArray& name : {QByteArray("Pr\xfc"
                                              "fung.txt"),
                                   QByteArray("gut.txt")}) {
        // The path is joined as bytes and opened with fopen, so the byte FC reaches the file
        // system without passing through a QString.
        FILE* file = std::fopen(QByteArray(QFile::encodeName(dir.path()) + '/' + name).constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    QList<FileSystem::Entry> entries;
    ASSERT_TRUE(FileSystem::listFolder(dir.path(), entries));
    // gut.txt is in the folder too, so the comparison with a list of one also shows that a valid
    // name is not reported.
    QStringList undecoded;
    for (const FileSystem::Entry& entry : std::as_const(entries)) {
        if (FileSystem::hasUndecodedBytes(entry.name))
            undecoded << FileSystem::shownName(entry.name);
    }
    EXPECT_EQ(undecoded, QStringList{QStringLiteral("Pr\\xFCfung.txt")});
    // What QTemporaryDir cannot name, it cannot remove.
    std::remove(QByteArray(QFile::encodeName(dir.path()) + "/Pr\xfc"
                                                           "fung.txt")
                    .constData());
}

} // namespace
