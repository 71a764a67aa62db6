// What stopped runs leave in an exchange folder on a path, on FTP and on WebDAV: a lock whose text names no
// time and side files of killed uploads (where the kind writes them), a damaged index. Unattended runs get past each of
// them without losing a file, or name what the user has to do.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
const QString kFlags = QStringLiteral("scanadd ?=ABaaaABABbC");
const QString kUpToDate = QStringLiteral("alle Dateien sind auf dem aktuellen Stand");

struct File
{
    QString name;
    QByteArray bytes;
};

const QList<File> kFiles{{QStringLiteral("Brief.txt"), "brief"},
                         {QStringLiteral("Mappe/Plan.txt"), "plan"},
                         // A user's file named like a side file: its data file must never be taken for one.
                         {QStringLiteral("Notiz.~abcdef"), "notiz"}};

class Leftovers : public ::testing::TestWithParam<ExchangeKind>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam()};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(root)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        b = std::make_unique<RunComputer>(computers, QStringLiteral("b"), server.location());
        for (const File& file : kFiles)
            a->write(file.name, file.bytes, kMonday);
        a->run(kFlags);
        b->run(kFlags);
        expectAllOn(*b);
    }

    static std::string eventsOf(RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    static void expectAllOn(RunComputer& c)
    {
        for (const File& file : kFiles)
            EXPECT_EQ(c.read(file.name), file.bytes) << file.name.toStdString() << "\n" << eventsOf(c);
    }
    // A file put straight into the exchange folder on the server's disk, last changed hoursAgo.
    void plant(const QString& name, const QByteArray& bytes, int hoursAgo) const
    {
        const QString path = server.disk() + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-qint64(hoursAgo) * 3600),
                         QFileDevice::FileModificationTime);
    }
    bool onServer(const QString& name) const { return QFileInfo::exists(server.disk() + name); }
};

// The kinds of exchange folder that take a lock and whose uploads write side files.
class LockedLeftovers : public Leftovers
{
};

} // namespace

// A lock whose text holds no time is judged by its file's date: a fresh one still stops an unattended run
// with its date named, one older than twelve hours is taken over. That run also removes the side files of
// killed uploads that are as old, and nothing else.
TEST_P(LockedLeftovers, AnOldLockWithoutATimeIsTakenOverAndOldSideFilesGo)
{
    plant(QStringLiteral("index.dat.lock"), "kein Datum", 1);
    b->write(QStringLiteral("Neu.txt"), "neu", kTuesday);
    b->run(kFlags);
    ASSERT_EQ(b->recorder.errors.size(), 1) << eventsOf(*b);
    const QString since = QFileInfo(server.disk() + QStringLiteral("index.dat.lock"))
                              .lastModified()
                              .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    EXPECT_TRUE(b->recorder.errors.first().startsWith(QStringLiteral("Verzeichnis gesperrt seit ") + since))
        << eventsOf(*b);
    EXPECT_TRUE(onServer(QStringLiteral("index.dat.lock")));

    const QStringList old{QStringLiteral("Brief.txt.~0123abcd"),
                          QStringLiteral("Mappe/Plan.txt.~00aa11ff"),
                          QStringLiteral("index.dat.upload~a1b2c3")};
    const QStringList fresh{QStringLiteral("Brief.txt.~fedcba98"), QStringLiteral("Mappe/Plan.txt.~0a0b0c")};
    for (const QString& name : old)
        plant(name, "abgebrochen", 13);
    for (const QString& name : fresh)
        plant(name, "vielleicht noch im Gang", 1);
    plant(QStringLiteral("index.dat.lock"), "kein Datum", 13);
    // The user's file that only looks like a side file is as old, and its data file stays.
    const QString notiz = server.disk() + QStringLiteral("Notiz.~abcdef");
    ASSERT_TRUE(QFileInfo(notiz).isFile());
    QFile touch(notiz);
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touch.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    touch.close();

    b->run(kFlags);
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->recorder.warnings.filter(QStringLiteral("Sperre übernommen, älter als 12 Stunden")).size(), 1)
        << eventsOf(*b);
    EXPECT_FALSE(onServer(QStringLiteral("index.dat.lock")));
    for (const QString& name : old)
        EXPECT_FALSE(onServer(name)) << name.toStdString();
    for (const QString& name : fresh)
        EXPECT_TRUE(onServer(name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(notiz).isFile());

    a->run(kFlags);
    EXPECT_EQ(a->read(QStringLiteral("Neu.txt")), "neu") << eventsOf(*a);
    RunComputer c(computers, QStringLiteral("c"), server.location());
    c.run(kFlags);
    EXPECT_TRUE(c.recorder.errors.isEmpty()) << eventsOf(c);
    expectAllOn(c);
    for (RunComputer* each : {a.get(), b.get(), &c}) {
        each->run(kFlags);
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
        expectAllOn(*each);
    }
}

// Every kind of exchange folder keeps the index's backups: a damaged index is refused with the way back,
// and the way back loses no file.
TEST_P(Leftovers, ADamagedIndexIsRefusedWithTheWayBackToItsBackup)
{
    a->write(QStringLiteral("Neu.txt"), "neu", kTuesday);
    a->run(kFlags);
    b->run(kFlags);
    EXPECT_EQ(b->read(QStringLiteral("Neu.txt")), "neu") << eventsOf(*b);
    EXPECT_TRUE(onServer(QStringLiteral("index.dat.backup1")));

    plant(QStringLiteral("index.dat"), "kaputt", 0);
    a->run(kFlags);
    ASSERT_FALSE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_TRUE(a->recorder.errors.first().contains(QStringLiteral("Index beschädigt")));
    EXPECT_TRUE(a->recorder.errors.join(u'\n').contains(
        QStringLiteral("index.dat beiseitelegen (zum Beispiel in index.dat.damaged umbenennen): der nächste Lauf "
                       "holt den Index aus index.dat.backup1 zurück und löscht keine Datei")))
        << eventsOf(*a);

    // What the message says, done on the server's disk.
    ASSERT_TRUE(QFile::rename(server.disk() + QStringLiteral("index.dat"),
                              server.disk() + QStringLiteral("index.dat.damaged")));
    a->run(kFlags);
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_FALSE(a->recorder.warnings.filter(QStringLiteral("aus index.dat.backup1 zurückgeholt")).isEmpty())
        << eventsOf(*a);
    for (RunComputer* each : {a.get(), b.get(), a.get(), b.get()})
        each->run(kFlags);
    for (RunComputer* each : {a.get(), b.get()}) {
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("Neu.txt")), "neu");
        expectAllOn(*each);
    }
}

INSTANTIATE_TEST_SUITE_P(Run,
                         Leftovers,
                         ::testing::Values(ExchangeKind::Path, ExchangeKind::Ftp, ExchangeKind::WebDav),
                         kindName);
INSTANTIATE_TEST_SUITE_P(Run,
                         LockedLeftovers,
                         ::testing::Values(ExchangeKind::Path,
                                           ExchangeKind::Ftp,
                                           ExchangeKind::WebDav,
                                           ExchangeKind::WebDavNginx,
                                           ExchangeKind::WebDavRclone),
                         kindName);
