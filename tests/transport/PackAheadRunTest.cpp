// A packed and encrypted first upload with the next files packed on worker threads writes the same data
// files, byte for byte, as one that packs every file when it comes to it: also when a file changes or goes
// after it was packed ahead, when the key changes, when a data file fails in the middle, and when the run is
// cancelled half-way.
#include "RunComputer.h"
#include "support/ScriptedPrompter.h"

#include "transport/SyncEngineTransport.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2026, 3, 2), QTime(9, 0, 0));
const QString kKey = QStringLiteral("Schlüssel für alle");

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.generate());
    return bytes;
}

// The files of the table, by name, in the order a run comes to them.
QMap<QString, QByteArray> table()
{
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("01 leer.txt"), QByteArray());
    files.insert(QStringLiteral("02 klein.txt"), QByteArray("x"));
    files.insert(QStringLiteral("03 Bericht.txt"), QByteArray("Zeile für Zeile\n").repeated(300));
    files.insert(QStringLiteral("04 geändert.txt"), QByteArray("vorher\n").repeated(200));
    files.insert(QStringLiteral("05 weg.txt"), QByteArray("gleich weg\n").repeated(50));
    for (int i = 10; i < 40; ++i)
        files.insert(QStringLiteral("%1 Notiz.txt").arg(i), QByteArray("Notiz ").repeated(i * 7));
    files.insert(QStringLiteral("50 zufall.bin"), randomBytes(300000, 50));
    files.insert(QStringLiteral("51 groß.bin"), randomBytes(1500000, 51));
    files.insert(QStringLiteral("52 Ende.txt"), QByteArray("Ende\n"));
    return files;
}

// The same size and date, other bytes.
void change(RunComputer& c)
{
    c.write(QStringLiteral("04 geändert.txt"), QByteArray("nachher").repeated(200).left(7 * 200), kMonday);
}

// The data files of an exchange folder, by name, with their bytes.
QMap<QString, QByteArray> dataFiles(const QString& exchange)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : filesBelow(exchange)) {
        if (!name.endsWith(QLatin1String(".zip.bf")))
            continue;
        QFile in(exchange + QLatin1Char('/') + name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        files.insert(name, in.readAll());
    }
    return files;
}

// Equal names and bytes; a difference names the file instead of listing bytes.
void expectSameFiles(const QMap<QString, QByteArray>& actual, const QMap<QString, QByteArray>& expected)
{
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = actual.begin(); it != actual.end(); ++it)
        EXPECT_TRUE(it.value() == expected.value(it.key())) << it.key().toStdString();
}

class PackAheadRun : public ::testing::Test
{
protected:
    TempDir root;
    vuskConnection* aheadConnection = nullptr;
    vuskConnection* oneByOneConnection = nullptr;
    std::unique_ptr<RunComputer> ahead;
    std::unique_ptr<RunComputer> oneByOne;

    void SetUp() override
    {
        ahead = computer(QStringLiteral("a"), 8, aheadConnection);
        oneByOne = computer(QStringLiteral("b"), 0, oneByOneConnection);
        const QMap<QString, QByteArray> files = table();
        for (auto it = files.begin(); it != files.end(); ++it) {
            ahead->write(it.key(), it.value(), kMonday);
            oneByOne->write(it.key(), it.value(), kMonday);
        }
        // Files just written are left to the run itself.
        QThread::msleep(150);
    }

    std::unique_ptr<RunComputer> computer(const QString& name, int filesAhead, vuskConnection*& conn)
    {
        const QString exchange = root.file(name + QStringLiteral("/exchange"));
        QDir().mkpath(exchange);
        auto connection = std::make_unique<vuskConnection>();
        connection->PackAheadFiles = filesAhead;
        conn = connection.get();
        auto engine =
            std::make_unique<SyncEngine>(std::move(connection), [] { return std::make_unique<vuskConnector>(); });
        SyncEngineTransport::Install(*engine);
        auto c = std::make_unique<RunComputer>(root, name, exchange, std::move(engine));
        SyncDocument& doc = c->settings();
        doc.flags = QStringLiteral("zip encrypt");
        doc.EncryptExtension = QStringLiteral(".bf");
        doc.SavedKey = kKey;
        return c;
    }

    QMap<QString, QByteArray> aheadFiles() const { return dataFiles(root.file(QStringLiteral("a/exchange"))); }
    QMap<QString, QByteArray> oneByOneFiles() const { return dataFiles(root.file(QStringLiteral("b/exchange"))); }
};

TEST_F(PackAheadRun, WritesTheDataFilesOfTheOneByOneUpload)
{
    // While the second file is written, the next ones are packed ahead already: one of them changes, one goes.
    ahead->recorder.triggerAt = 2;
    ahead->recorder.trigger = [this] {
        QThread::msleep(300);
        change(*ahead);
        QFile::remove(ahead->path(QStringLiteral("05 weg.txt")));
    };
    ahead->run();
    change(*oneByOne);
    QFile::remove(oneByOne->path(QStringLiteral("05 weg.txt")));
    oneByOne->run();

    EXPECT_FALSE(ahead->recorder.trigger);
    EXPECT_TRUE(oneByOne->recorder.errors.isEmpty()) << oneByOne->recorder.errors.join(u'\n').toStdString();
    const QMap<QString, QByteArray> expected = oneByOneFiles();
    EXPECT_EQ(expected.size(), int(table().size()) - 1);
    expectSameFiles(aheadFiles(), expected);
    // Most archives came from the workers, packed and encrypted: all but the first upload's, the large file's
    // and the two touched.
    EXPECT_GE(aheadConnection->PackedAhead, int(table().size()) - 6);
    EXPECT_EQ(aheadConnection->EncryptedAhead, aheadConnection->PackedAhead);
}

// The key changes while the next files are packed and encrypted under the old one: those are encrypted anew,
// every data file is the one-by-one upload's under the key of its time.
TEST_F(PackAheadRun, AKeyChangedInTheRunNeverTakesTheOldKeysBytes)
{
    const QString otherKey = QStringLiteral("ein anderer Schlüssel");
    for (auto [c, conn] : {std::pair{ahead.get(), &aheadConnection}, std::pair{oneByOne.get(), &oneByOneConnection}}) {
        c->recorder.triggerAt = 6;
        c->recorder.trigger = [conn, otherKey] {
            // Let the workers finish the files queued under the old key.
            QThread::msleep(300);
            (*conn)->TmpKey = otherKey;
        };
    }
    ahead->run();
    oneByOne->run();
    EXPECT_FALSE(ahead->recorder.trigger);
    EXPECT_FALSE(oneByOne->recorder.trigger);
    EXPECT_TRUE(oneByOne->recorder.errors.isEmpty()) << oneByOne->recorder.errors.join(u'\n').toStdString();
    const QMap<QString, QByteArray> expected = oneByOneFiles();
    EXPECT_EQ(expected.size(), int(table().size()));
    expectSameFiles(aheadFiles(), expected);
    // Packed ahead under the old key and taken under the new one: the archive was used, not its encryption.
    EXPECT_GE(aheadConnection->PackedAhead, int(table().size()) - 4);
    EXPECT_LT(aheadConnection->EncryptedAhead, aheadConnection->PackedAhead - 2);
    EXPECT_GT(aheadConnection->EncryptedAhead, 10);
}

TEST_F(PackAheadRun, ACancelledRunLeavesOnlyDataFilesOfTheOneByOneUpload)
{
    // "Änderungen in Index speichern?" answered "Ja": what was sent stays, each file as one by one sends it.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    ahead->recorder.triggerAt = 12;
    ahead->recorder.trigger = [this] { ahead->engine().setCancel(true); };
    ahead->run();
    oneByOne->run();
    EXPECT_EQ(prompter.messages.size(), 1);
    const QMap<QString, QByteArray> expected = oneByOneFiles();
    const QMap<QString, QByteArray> cancelled = aheadFiles();
    EXPECT_GT(cancelled.size(), 5);
    EXPECT_LT(cancelled.size(), expected.size());
    for (auto it = cancelled.begin(); it != cancelled.end(); ++it)
        EXPECT_TRUE(it.value() == expected.value(it.key())) << it.key().toStdString();

    // The next run uploads the rest.
    ahead->engine().setCancel(false);
    ahead->run();
    expectSameFiles(aheadFiles(), expected);
}

// The data file of a file: its name without the extension, packed and encrypted.
QString dataFile(const QString& name)
{
    QString data = QFileInfo(name).completeBaseName();
    data += QStringLiteral(".zip.bf");
    return data;
}

// The files whose upload failed, by name, with the failure.
QMap<QString, QString> failures(const RunRecorder& recorder)
{
    QMap<QString, QString> failed;
    QString action;
    for (const QStringList& call : recorder.calls) {
        if (call.first() == QLatin1String("ListStartAction"))
            action = call.value(1);
        else if (call.first() == QLatin1String("ListEndAction") && !call.value(1).isEmpty())
            failed.insert(QFileInfo(action).fileName(), call.value(1));
    }
    return failed;
}

// In the middle of many files written ahead, one file is saved again while it is sent, and the data file of
// another cannot take its place (a folder stands there): the first goes as it is now, the second fails
// naming its file, and every other file arrives as the one-by-one upload sends it, with nothing
// half-written left behind.
TEST_F(PackAheadRun, AFileSavedWhileSentAndAFailedDataFileLeaveTheOthersAsTheOneByOneUpload)
{
    const QString saved = QStringLiteral("15 Notiz.txt");
    const QString failing = QStringLiteral("25 Notiz.txt");
    for (auto [c, exchange] : {std::pair{ahead.get(), root.file(QStringLiteral("a/exchange"))},
                               std::pair{oneByOne.get(), root.file(QStringLiteral("b/exchange"))}}) {
        ASSERT_TRUE(QDir().mkpath(exchange + QLatin1Char('/') + dataFile(failing) + QStringLiteral("/Ordner")));
        c->recorder.triggerOn = QStringLiteral("upload ") + c->path(saved);
        c->recorder.trigger = [c, saved] {
            // Saved once its transfer began: its archive was made ahead from the bytes before.
            c->recorder.duringTransfer = [c, saved] {
                // Once: the function, and what it holds, lives on until it returns.
                const std::function<void()> once = std::exchange(c->recorder.duringTransfer, nullptr);
                c->write(saved, QByteArray("Neu! ").repeated(21), kMonday);
            };
        };
    }
    ahead->run();
    oneByOne->run();
    EXPECT_FALSE(ahead->recorder.trigger);
    EXPECT_FALSE(oneByOne->recorder.trigger);
    EXPECT_FALSE(ahead->recorder.duringTransfer);
    EXPECT_FALSE(oneByOne->recorder.duringTransfer);

    // The one failure, with its text, is the one-by-one upload's.
    const QMap<QString, QString> failed = failures(ahead->recorder);
    EXPECT_EQ(failed.keys(), QStringList{failing}) << ahead->recorder.events.join(u'\n').toStdString();
    EXPECT_EQ(failed, failures(oneByOne->recorder));
    EXPECT_TRUE(reportedFailure(*ahead));

    const QMap<QString, QByteArray> expected = oneByOneFiles();
    EXPECT_EQ(expected.size(), int(table().size()) - 1);
    EXPECT_TRUE(expected.contains(dataFile(saved)));
    expectSameFiles(aheadFiles(), expected);
    EXPECT_EQ(filesBelow(root.file(QStringLiteral("a/exchange"))).filter(QStringLiteral("~")), QStringList());
    // The files after the failed one were written ahead too, and placed.
    EXPECT_GE(aheadConnection->WrittenAhead, int(table().size()) - 6);

    // A third computer gets the saved file's new bytes and every other file but the failed one.
    RunComputer reader(root, QStringLiteral("c"), root.file(QStringLiteral("a/exchange")));
    reader.settings().flags = QStringLiteral("zip encrypt");
    reader.settings().EncryptExtension = QStringLiteral(".bf");
    reader.settings().SavedKey = kKey;
    reader.run();
    const QMap<QString, QByteArray> files = table();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key() == saved)
            EXPECT_EQ(reader.read(saved), QByteArray("Neu! ").repeated(21));
        else if (it.key() == failing)
            EXPECT_FALSE(reader.exists(failing));
        else
            EXPECT_EQ(reader.read(it.key()), it.value()) << it.key().toStdString();
    }
}

} // namespace
