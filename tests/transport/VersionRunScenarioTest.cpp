#include "RunComputer.h"

#include "base/StdModul.h"
#include "base/TextFile.h"
#include "core/SyncModuleExeIndex.h"
#include "support/IndexText.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"
#include "transport/SyncEngineTransport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

// A backup configuration that made three versions of its documents:
//   1: a.txt "one" and b.txt "bee"; 2: a.txt "two"; 3: c.txt "sea".
struct VersionedBackup : ::testing::Test
{
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    RunComputer a{root, QStringLiteral("a"), exchange};

    void SetUp() override
    {
        QDir().mkpath(exchange);
        // Every upload gets a data file of its own, so older versions keep theirs.
        a.settings().typ = QStringLiteral("galdern");
        a.settings().FilePattern = QStringLiteral("[ID][EXT]");
        a.write(QStringLiteral("a.txt"), "one", kMonday);
        a.write(QStringLiteral("b.txt"), "bee", kMonday);
        backup();
        a.write(QStringLiteral("a.txt"), "two", kTuesday);
        backup();
        a.write(QStringLiteral("c.txt"), "sea", kTuesday);
        backup();
        a.recorder.clear();
    }

    void backup()
    {
        a.recorder.clear();
        a.engine().Galdern(QStringLiteral("scanadd version"), QString());
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    }

    bool exists(const QString& name) const { return QFileInfo::exists(exchange + name); }
    // Another computer restores the live version with every file.
    void restoresWhole(const QString& name)
    {
        RunComputer other{root, name, exchange};
        other.settings().typ = QStringLiteral("galdern");
        other.run(QStringLiteral("scanadd readonly"));
        EXPECT_TRUE(other.recorder.errors.isEmpty()) << joined(other.recorder.events).toStdString();
        EXPECT_EQ(other.read(QStringLiteral("a.txt")), QByteArray("two"));
        EXPECT_EQ(other.read(QStringLiteral("b.txt")), QByteArray("bee"));
        EXPECT_EQ(other.read(QStringLiteral("c.txt")), QByteArray("sea"));
    }
    QByteArray read(const QString& path) const
    {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }
    // The versions' own dates replaced, oldest first (as another computer's clock, or the years, dated them).
    void redate(const QStringList& stamps) const
    {
        const QString list = exchange + QStringLiteral("index.dat.versions");
        QString text;
        ASSERT_TRUE(TextFile::read(list, text));
        qsizetype count = 0;
        static const QRegularExpression stamp(QStringLiteral("DataDate=\\d{14}"));
        for (QRegularExpressionMatch found = stamp.match(text); found.hasMatch();
             found = stamp.match(text, found.capturedEnd())) {
            ASSERT_LT(count, stamps.size());
            text.replace(
                found.capturedStart(), found.capturedLength(), QStringLiteral("DataDate=") + stamps.at(count++));
        }
        ASSERT_EQ(count, stamps.size());
        QFile out(list);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(withoutSum(text)));
    }
    static QString daysAgo(qint32 days)
    {
        return QDate::currentDate().addDays(-days).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000");
    }
    // Where this installation notes the days it first saw the versions.
    QString sightings() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/vusk/versions-seen/") +
               QString::fromLatin1(
                   QCryptographicHash::hash(SyncModuleExe::IndexUrl(exchange).toUtf8(), QCryptographicHash::Sha1)
                       .toHex());
    }
    // The DataFile of a file record of an index document of the exchange folder.
    QString dataFileOf(const QString& document, const QString& name) const
    {
        QString text;
        TextFile::read(exchange + document, text);
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (StdModul::GetPropertyValue(line, QStringLiteral("Text")).endsWith(name))
                return StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
        }
        return QString();
    }
};

TEST_F(VersionedBackup, ThreeRunsMakeThreeVersions)
{
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00002")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00003")));
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00003.changes")));
    EXPECT_NE(dataFileOf(QStringLiteral("index.dat.00001"), QStringLiteral("a.txt")),
              dataFileOf(QStringLiteral("index.dat"), QStringLiteral("a.txt")));
}

TEST_F(VersionedBackup, AWholeVersionIsRestoredIntoAChosenFolder)
{
    const QString target = root.file(QStringLiteral("restored"));
    a.engine().Restore(QStringLiteral("index.dat.00001"), QStringLiteral("preview scanadd readonly"), target);
    a.engine().Restore(QStringLiteral("index.dat.00001"), QStringLiteral("readonly"), target);
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    const QStringList files = filesBelow(target);
    ASSERT_EQ(files.size(), 2) << joined(files).toStdString();
    EXPECT_EQ(read(target + QLatin1Char('/') + files.filter(QStringLiteral("a.txt")).value(0)), QByteArray("one"));
    EXPECT_EQ(read(target + QLatin1Char('/') + files.filter(QStringLiteral("b.txt")).value(0)), QByteArray("bee"));
    // The documents themselves are untouched.
    EXPECT_EQ(a.read(QStringLiteral("a.txt")), QByteArray("two"));
}

TEST_F(VersionedBackup, SingleFilesAreRestoredOverTheLocalFileByTheDeleteMode)
{
    const QString deleted = root.file(QStringLiteral("deleted"));
    QDir().mkpath(deleted);
    a.settings().flags = QStringLiteral("deletetofolder");
    a.settings().DeleteFolder = deleted;
    const QString oldA = dataFileOf(QStringLiteral("index.dat.00001"), QStringLiteral("a.txt"));
    ASSERT_FALSE(oldA.isEmpty());
    a.engine().RestoreFiles(oldA + QLatin1Char('|') + a.path(QStringLiteral("a.txt")) +
                            QStringLiteral("|06.03.2023 10:15:30\n") + QStringLiteral("..\\outside|") +
                            a.path(QStringLiteral("x.txt")) + QStringLiteral("|06.03.2023 10:15:30\n"));

    EXPECT_EQ(a.read(QStringLiteral("a.txt")), QByteArray("one"));
    EXPECT_EQ(a.modified(QStringLiteral("a.txt")), kMonday);
    // The replaced content went to the delete folder.
    const QStringList kept = filesBelow(deleted);
    ASSERT_EQ(kept.size(), 1) << joined(kept).toStdString();
    EXPECT_EQ(read(deleted + QLatin1Char('/') + kept.at(0)), QByteArray("two"));
    // The second line's data file would leave the folder: its action ends with an error, nothing is made.
    EXPECT_FALSE(a.exists(QStringLiteral("x.txt")));
    const QStringList ends = a.recorder.events.filter(QStringLiteral("ListEndAction("));
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends.at(0), QStringLiteral("ListEndAction()"));
    EXPECT_NE(ends.at(1), QStringLiteral("ListEndAction()"));
}

TEST_F(VersionedBackup, ExpiryKeepsWhatTheRemainingVersionNeeds)
{
    const QString oldA = dataFileOf(QStringLiteral("index.dat.00001"), QStringLiteral("a.txt"));
    const QString b = dataFileOf(QStringLiteral("index.dat"), QStringLiteral("b.txt"));
    a.settings().BackupCycles = 1;
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    EXPECT_FALSE(exists(oldA)) << oldA.toStdString();
    EXPECT_TRUE(exists(b)) << b.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));

    // The live version restores completely on another computer.
    restoresWhole(QStringLiteral("other"));

    // The next backup makes a new version on the shortened history.
    a.write(QStringLiteral("a.txt"), "three", kTuesday.addDays(1));
    backup();
    QString text;
    TextFile::read(exchange + QStringLiteral("index.dat.versions"), text);
    EXPECT_EQ(text.count(QStringLiteral("Type=version")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("DataFile=index.dat.00004")));
}

// Versions another computer made while its clock read 2001 are old by their dates, yet this installation has
// just seen them: none runs out by age here, though no clock jump lies among them.
TEST_F(VersionedBackup, VersionsDatedByAWrongClockElsewhereDoNotRunOutOnFirstSight)
{
    // This installation looks at the history it has (nothing expires without limits).
    a.engine().DeleteVersions(QStringLiteral("*"));
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    redate({QStringLiteral("20010301120000"), QStringLiteral("20010302120000"), QStringLiteral("20010303120000")});
    const QString list = exchange + QStringLiteral("index.dat.versions");
    QString text;

    a.settings().BackupRetention = QStringLiteral("30 Tage");
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00002")));
    TextFile::read(list, text);
    EXPECT_EQ(text.count(QStringLiteral("Type=version")), 3);

    // Sixty days later by this installation's notes: the two older versions run out, the live one and every
    // data file it names stay, and another computer restores it whole.
    const QString seen = sightings();
    QFile notes(seen);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly)) << seen.toStdString();
    QByteArray days = notes.readAll();
    notes.close();
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    ASSERT_EQ(days.count(today), 3) << days.toStdString();
    days.replace(today, QDate::currentDate().addDays(-60).toString(Qt::ISODate).toLatin1());
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    notes.write(days);
    notes.close();
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    TextFile::read(list, text);
    EXPECT_EQ(text.count(QStringLiteral("Type=version")), 1);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(exists(dataFileOf(QStringLiteral("index.dat"), QLatin1String(name)))) << name;
    restoresWhole(QStringLiteral("other"));
}

// A version rolled back takes its day along: the next backup gives its name again, and that version is new
// here, not one that was there at the first look.
TEST_F(VersionedBackup, ARolledBackVersionsDayGoesWithIt)
{
    a.engine().DeleteVersions(QStringLiteral("*"));
    const auto notes = [this] {
        QFile file(sightings());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Seen here long ago.
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    const QByteArray longAgo = QDate::currentDate().addDays(-1000).toString(Qt::ISODate).toLatin1();
    QByteArray old = notes();
    ASSERT_TRUE(old.contains(QByteArray(today + "\tindex.dat.00003"))) << old.toStdString();
    old.replace(today, longAgo);
    QFile out(sightings());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(old);
    out.close();

    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("index.dat,"));
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    EXPECT_FALSE(notes().contains("index.dat.00003")) << notes().toStdString();
    EXPECT_TRUE(notes().contains(QByteArray(longAgo + "\tindex.dat.00002"))) << notes().toStdString();

    a.write(QStringLiteral("d.txt"), "dee", kTuesday);
    backup();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(notes().contains(QByteArray(today + "\tindex.dat.00003"))) << notes().toStdString();
}

// This installation made two versions, then was left unused for three years (its clock right all along), and
// made the third. It saw the gap open as the dates say: a pause, not a clock jump. The two versions before it
// run out by age; the live one and every data file it names stay. The same dates on versions it saw come in a
// day apart (another computer's wrong clock) are named and not acted on.
TEST_F(VersionedBackup, VersionsBeforeAPauseOfYearsThisInstallationSawRunOutByAge)
{
    a.engine().DeleteVersions(QStringLiteral("*"));
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    redate({daysAgo(1100), daysAgo(1099), daysAgo(0)});
    a.settings().BackupRetention = QStringLiteral("30 Tage");
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_EQ(a.recorder.events.filter(QStringLiteral("falsch gehende Uhr")).size(), 1)
        << joined(a.recorder.events).toStdString();
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_TRUE(exists(QStringLiteral("index.dat.00002")));

    // The days as this installation saw them: the first two when they were made, the third today.
    QFile notes(sightings());
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly)) << sightings().toStdString();
    QList<QByteArray> lines = notes.readAll().split('\n');
    notes.close();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    for (int i = 0; i < 2; ++i)
        lines[i] = QDate::currentDate().addDays(i - 1100).toString(Qt::ISODate).toLatin1() +
                   lines[i].mid(lines[i].indexOf('\t'));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    notes.write(lines.join('\n'));
    notes.close();
    const QString oldA = dataFileOf(QStringLiteral("index.dat.00001"), QStringLiteral("a.txt"));
    a.recorder.clear();
    a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << joined(a.recorder.events).toStdString();
    EXPECT_TRUE(a.recorder.events.filter(QStringLiteral("falsch gehende Uhr")).isEmpty())
        << joined(a.recorder.events).toStdString();
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00001")));
    EXPECT_FALSE(exists(QStringLiteral("index.dat.00002")));
    EXPECT_FALSE(exists(oldA)) << oldA.toStdString();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(exists(dataFileOf(QStringLiteral("index.dat"), QLatin1String(name)))) << name;
    restoresWhole(QStringLiteral("other"));
}

} // namespace

namespace {

// An installation brought up to the state of an update source, with its files saved before.
TEST(UpdateRun, TheInstalledFilesAreBackedUpBeforeTheNewOnesArrive)
{
    const UpdateSigning::TrustedPublisher trusted;
    TempDir root;
    const QString source = root.file(QStringLiteral("source")) + QLatin1Char('/');
    QDir().mkpath(source);
    RunComputer publisher{root, QStringLiteral("pub"), source};
    publisher.write(QStringLiteral("prog.txt"), "new", kTuesday);
    publisher.run(QStringLiteral("scanadd"));
    ASSERT_TRUE(publisher.recorder.errors.isEmpty()) << joined(publisher.recorder.events).toStdString();
    // The publisher's signed manifest beside the index.
    const QByteArray manifest = UpdateSigning::Manifest({{QStringLiteral("$Docs/prog.txt"), "new"}});
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("update.manifest"), manifest},
          std::pair{QStringLiteral("update.manifest.sig"), UpdateSigning::Sign(manifest)}}) {
        QFile out(source + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    const QString install = root.file(QStringLiteral("install"));
    const QString backupFolder = root.file(QStringLiteral("backup")) + QLatin1Char('/');
    QDir().mkpath(install);
    QDir().mkpath(backupFolder);
    {
        QFile old(install + QStringLiteral("/prog.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(kMonday, QFileDevice::FileModificationTime);
    }

    RunRecorder recorder;
    const std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    engine->setOwner(&recorder);
    SyncDocument& doc = engine->Settings;
    doc.Clear();
    doc.typ = QStringLiteral("update");
    doc.SyncFolder = source;
    doc.BackupPath = backupFolder;
    doc.Reconnect = QStringLiteral("1/0");
    doc.FilePattern = QStringLiteral("[ID][EXT]");
    doc.SetDir(QStringLiteral("Docs"), install);

    engine->Update(QStringLiteral("saveversinfo"));
    EXPECT_TRUE(recorder.errors.isEmpty()) << joined(recorder.events).toStdString();

    QFile updated(install + QStringLiteral("/prog.txt"));
    ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
    EXPECT_EQ(updated.readAll(), QByteArray("new"));
    EXPECT_TRUE(doc.isEmpty());

    // The backup folder holds the old content as its first version.
    QString versions;
    TextFile::read(backupFolder + QStringLiteral("index.dat.versions"), versions);
    EXPECT_EQ(versions.count(QStringLiteral("Type=version")), 1) << versions.toStdString();
    bool oldKept = false;
    for (const QString& file : filesBelow(backupFolder)) {
        QFile in(backupFolder + file);
        in.open(QIODevice::ReadOnly);
        oldKept = oldKept || in.readAll() == "old";
    }
    EXPECT_TRUE(oldKept) << joined(filesBelow(backupFolder)).toStdString();

    const QStringList oks = recorder.events.filter(QStringLiteral("ListOk(---"));
    EXPECT_EQ(oks,
              QStringList({QStringLiteral("ListOk(--- create backupset ---)"),
                           QStringLiteral("ListOk(--- create backup ---)"),
                           QStringLiteral("ListOk(--- download new ---)")}));
}

} // namespace
