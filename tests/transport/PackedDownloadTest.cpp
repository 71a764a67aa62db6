// A zipped and encrypted download is decrypted and unpacked on its way into the side file that takes the user's
// file's place: no decrypted archive or unpacked copy of the user's data is ever named in the temporary folder,
// for a small file, one unpacked on a worker or one too large for memory. A data file cut short or damaged
// fails the file with its message and leaves the user's file as it was.
#include "TwoOnOneFolder.h"

#include "core/vuskSyncModule.h"
#include "support/MadeIn.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Schlüssel für alle");
const QDateTime kMonday(QDate(2026, 3, 2), QTime(9, 0, 0));

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.generate());
    return bytes;
}

void packedWithKey(RunComputer& c)
{
    SyncDocument& doc = c.settings();
    doc.flags = QStringLiteral("zip encrypt");
    doc.EncryptExtension = QStringLiteral(".bf");
    doc.SavedKey = kKey;
}

QString eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n');
}

} // namespace

TEST(PackedDownload, ComesWholeAndNamesNoCopyInTheTemporaryFolder)
{
    TwoOnOneFolder two;
    packedWithKey(two.a);
    packedWithKey(two.b);
    struct File
    {
        QString name;
        QByteArray bytes;
    };
    const File files[] = {
        {QStringLiteral("leer.txt"), QByteArray()},
        {QStringLiteral("Brief an Müller.txt"), QByteArray("Sehr geehrter Herr Müller,\n").repeated(200)},
        // Unpacked on a worker.
        {QStringLiteral("Bilder/zufall.bin"), randomBytes(1500000, 7)},
        // Decrypted beyond what memory takes.
        {QStringLiteral("Bilder/groß.bin"), randomBytes(17 << 20, 8)},
    };
    for (const File& f : files)
        two.a.write(f.name, f.bytes);
    two.a.run();
    ASSERT_TRUE(two.a.recorder.errors.isEmpty()) << eventsOf(two.a).toStdString();

    MadeIn temporary(vuskSyncModule::TempPath());
    ASSERT_TRUE(temporary.watching());
    two.b.run();
    EXPECT_TRUE(two.b.recorder.errors.isEmpty()) << eventsOf(two.b).toStdString();
    for (const File& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        ASSERT_TRUE(two.b.exists(f.name));
        EXPECT_TRUE(two.b.read(f.name) == f.bytes);
        EXPECT_EQ(two.b.modified(f.name).toSecsSinceEpoch(), two.a.modified(f.name).toSecsSinceEpoch());
    }
    EXPECT_EQ(temporary.names(), QStringList());
}

TEST(PackedDownload, ADataFileCutShortOrDamagedFailsAndLeavesTheUsersFile)
{
    struct Case
    {
        const char* what;
        std::function<void(QByteArray&)> spoil;
        QString failure;
    };
    const Case cases[] = {
        {"cut short",
         [](QByteArray& data) { data.chop(3); },
         QStringLiteral("ist beschädigt oder unvollständig (der Schlüssel passt zum Sync-Verzeichnis)")},
        {"damaged in the middle",
         [](QByteArray& data) { data[data.size() / 2] = char(data[data.size() / 2] ^ 0x5a); },
         QStringLiteral("Unzip fehlgeschlagen (Unzip-Fehler 2): \"Bericht.txt\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoOnOneFolder two;
        packedWithKey(two.a);
        packedWithKey(two.b);
        two.a.write(QStringLiteral("Bericht.txt"), randomBytes(40000, 1).toHex(), kMonday);
        two.a.run();
        two.b.run();
        ASSERT_TRUE(two.b.recorder.errors.isEmpty()) << eventsOf(two.b).toStdString();
        const QByteArray first = two.b.read(QStringLiteral("Bericht.txt"));

        two.a.write(QStringLiteral("Bericht.txt"), randomBytes(30000, 2).toHex(), kMonday.addDays(1));
        two.a.run();
        ASSERT_TRUE(two.a.recorder.errors.isEmpty()) << eventsOf(two.a).toStdString();
        QFile data(two.exchange + QStringLiteral("/Bericht.zip.bf"));
        ASSERT_TRUE(data.exists()) << filesBelow(two.exchange).join(u' ').toStdString();
        ASSERT_TRUE(data.open(QIODevice::ReadWrite));
        QByteArray bytes = data.readAll();
        c.spoil(bytes);
        ASSERT_TRUE(data.resize(0));
        ASSERT_TRUE(data.seek(0));
        ASSERT_EQ(data.write(bytes), bytes.size());
        data.close();

        MadeIn temporary(vuskSyncModule::TempPath());
        two.b.run();
        EXPECT_TRUE(eventsOf(two.b).contains(c.failure)) << eventsOf(two.b).toStdString();
        EXPECT_TRUE(two.b.read(QStringLiteral("Bericht.txt")) == first);
        EXPECT_EQ(QDir(two.b.docs()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Bericht.txt")});
        EXPECT_EQ(temporary.names(), QStringList());
    }
}
