// The version history stays true whatever its list went through: a list taken back from a companion older than
// the sets on the disk, or lost with every companion, lists those sets again from their own indexes, and no
// number ever receives another set's index; a number whose old index cannot be read is not taken for free; an
// expiry whose change list could not be saved leaves that set whole.
#include "ExchangeKinds.h"
#include "FuseMount.h"
#include "RunComputer.h"

#include "base/StdModul.h"
#include "base/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The records of a document of the exchange folder as lines ("" when it is not there).
QStringList recordsOf(const QString& file)
{
    QString text;
    TextFile::read(file, text);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The version records of the list in the folder, oldest first.
QStringList versionRecords(const QString& folder)
{
    QStringList versions;
    for (const QString& record : recordsOf(folder + QStringLiteral("index.dat.versions")))
        if (StdModul::GetPropertyValue(record, QStringLiteral("Type")) == QLatin1String("version"))
            versions << record;
    return versions;
}

QStringList fieldOf(const QStringList& records, const QString& name)
{
    QStringList values;
    for (const QString& record : records)
        values << StdModul::GetPropertyValue(record, name);
    return values;
}

QString setName(int n)
{
    return QStringLiteral("index.dat.") + QString::number(n).rightJustified(5, QLatin1Char('0'));
}

// A computer's backups of one folder: each changes a.txt and adds a file.
class Backups
{
public:
    Backups(const TempDir& computers, const QString& location)
        : a(computers, QStringLiteral("a"), location)
    {
        a.settings().typ = QStringLiteral("galdern");
        a.settings().FilePattern = QStringLiteral("[ID][EXT]");
    }

    void backup(bool succeeds = true)
    {
        ++made;
        a.write(QStringLiteral("a.txt"), "Stand " + QByteArray::number(made), kMonday.addDays(made));
        a.write(QStringLiteral("neu %1.txt").arg(made), "neu " + QByteArray::number(made), kMonday.addDays(made));
        a.recorder.clear();
        a.engine().Galdern(QStringLiteral("scanadd version"), QString());
        if (succeeds)
            ASSERT_TRUE(a.recorder.errors.isEmpty()) << eventsOf(a);
        else
            ASSERT_TRUE(reportedFailure(a)) << eventsOf(a);
    }

    RunComputer a;
    int made = 0;
};

// What a list's companions went through before the next backup, on five sets.
struct ListState
{
    const char* name;
    // Sets the companion under ".backup1" names (0: no companion at all); the list itself is gone.
    int companionSets;
    // A save of the list stopped between its last two renames while the sixth backup saved: the live index
    // copied to the fifth set's name, the sixth change list written, the list it loaded under ".backup1".
    bool stoppedSave;
    // The sets the backup lists again from their own indexes.
    QStringList relisted;
};

class TakenBackVersionList : public ::testing::TestWithParam<ListState>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::Path};
    std::unique_ptr<Backups> b;
    // The live index after each backup: what that set's old index must hold.
    QList<QByteArray> setIndex{QByteArray()};

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        b = std::make_unique<Backups>(computers, server.location());
        for (int n = 1; n <= 5; ++n) {
            ASSERT_NO_FATAL_FAILURE(b->backup());
            setIndex << bytesOf(disk(QStringLiteral("index.dat")));
        }
    }

    QString disk(const QString& name) const { return server.disk() + name; }
};

} // namespace

TEST_P(TakenBackVersionList, NoNumberReceivesAnotherSetsIndex)
{
    const ListState& state = GetParam();
    const QStringList records = versionRecords(server.disk());
    ASSERT_EQ(records.size(), 5);
    for (const char* gone : {"index.dat.versions.backup1", "index.dat.versions.backup2", "index.dat.versions.backup3"})
        QFile::remove(disk(QString::fromLatin1(gone)));
    if (state.stoppedSave) {
        ASSERT_TRUE(QFile::copy(disk(QStringLiteral("index.dat")), disk(setName(5))));
        ASSERT_TRUE(TextFile::write(disk(QStringLiteral("index.dat.00006.changes")),
                                    QStringLiteral("new {0B1E4A6C-1111-4D2B-9C3A-5E6F70819203}\r\n")));
        ASSERT_TRUE(QFile::rename(disk(QStringLiteral("index.dat.versions")),
                                  disk(QStringLiteral("index.dat.versions.backup1"))));
    } else if (state.companionSets > 0) {
        // As a writer without the completeness marks left it.
        ASSERT_TRUE(
            TextFile::write(disk(QStringLiteral("index.dat.versions.backup1")),
                            records.first(state.companionSets).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    QFile::remove(disk(QStringLiteral("index.dat.versions")));

    ASSERT_NO_FATAL_FAILURE(b->backup());
    const QStringList relisted = b->a.recorder.warnings.filter(QStringLiteral("wieder aufgenommen"));
    if (state.relisted.isEmpty()) {
        EXPECT_TRUE(relisted.isEmpty()) << eventsOf(b->a);
    } else {
        ASSERT_EQ(relisted.size(), 1) << eventsOf(b->a);
        EXPECT_TRUE(relisted.first().contains(state.relisted.join(QStringLiteral(", ")))) << eventsOf(b->a);
    }
    if (state.companionSets > 0) {
        EXPECT_EQ(b->a.recorder.warnings.filter(QStringLiteral("aus index.dat.versions.backup1 zurückgeholt")).size(),
                  1)
            << eventsOf(b->a);
    }

    // Every set under its own number, its own index under that number, the new one after them.
    const QStringList now = versionRecords(server.disk());
    QStringList expected;
    for (int n = 1; n <= 6; ++n)
        expected << setName(n);
    EXPECT_EQ(fieldOf(now, QStringLiteral("DataFile")), expected);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(bytesOf(disk(setName(n))), setIndex[n]) << setName(n).toStdString() << " holds another set's index";
    // What the lost list alone knew comes back as never expiring.
    for (int n = 1; n <= 5; ++n) {
        const bool again = state.relisted.contains(setName(n));
        EXPECT_EQ(StdModul::GetPropertyValue(now.value(n - 1), QStringLiteral("DataStatus")).isEmpty(), !again)
            << setName(n).toStdString();
        EXPECT_EQ(StdModul::GetPropertyValue(now.value(n - 1), QStringLiteral("Text")),
                  QStringLiteral("Version ") + setName(n).right(5));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Path,
    TakenBackVersionList,
    ::testing::Values(ListState{"StoppedSave", 5, true, {}},
                      ListState{"OlderCopy", 2, false, {setName(3), setName(4), setName(5)}},
                      ListState{"OneBehind", 4, false, {setName(5)}},
                      ListState{"AllLost", 0, false, {setName(1), setName(2), setName(3), setName(4), setName(5)}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ReadFault
{
    const char* name;
    ExchangeKind kind;
    // Through the front before the server, or (on linkless_fuse) the open that fails.
    RequestFront::Failure how;
    const char* fuseFault;
};

class UnreadableNumber : public ::testing::TestWithParam<ReadFault>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{GetParam().kind};

    QString disk(const QString& name) const { return server.disk() + name; }
    QString fuseFaults() const { return FuseMount::faultsOf(root.file(QStringLiteral("fuse-folder"))); }

    // The next read of the old index fails as the case says.
    void failRead(const QString& name)
    {
        if (GetParam().fuseFault) {
            QFile faults(fuseFaults());
            ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
            faults.write(QByteArray(GetParam().fuseFault) + ' ' + name.toUtf8() + '\n');
            return;
        }
        ASSERT_TRUE(server.failRequest(1,
                                       GetParam().how,
                                       QStringLiteral(R"(^(GET|RETR) \S*)") + QRegularExpression::escape(name) +
                                           QStringLiteral("( |$)")))
            << server.error.toStdString();
    }
    bool readFailed() const
    {
        return GetParam().fuseFault ? !QFileInfo::exists(fuseFaults()) : !server.failed().isEmpty();
    }
};

} // namespace

// A set of a lost list stands under the next number; its index does not answer when the backup looks at it.
TEST_P(UnreadableNumber, IsNoFreeNumber)
{
    startOrSkip(server, root);
    if (IsSkipped() || HasFailure())
        return;
    if (!GetParam().fuseFault) {
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, QStringLiteral("keine Anfrage")))
            << server.error.toStdString();
        server.failNone();
    }
    Backups b(computers, server.location());
    for (int n = 1; n <= 3; ++n)
        ASSERT_NO_FATAL_FAILURE(b.backup());
    ASSERT_TRUE(QFile::copy(disk(setName(1)), disk(setName(4))));
    const QByteArray planted = bytesOf(disk(setName(4)));
    const QByteArray live = bytesOf(disk(QStringLiteral("index.dat")));

    ASSERT_NO_FATAL_FAILURE(failRead(setName(4)));
    ASSERT_NO_FATAL_FAILURE(b.backup(false));
    ASSERT_TRUE(readFailed()) << eventsOf(b.a);
    server.failNone();
    EXPECT_FALSE(b.a.recorder.events
                     .filter(QStringLiteral("index.dat nicht gespeichert: index.dat.00004 ließ sich "
                                            "nicht lesen"))
                     .isEmpty())
        << eventsOf(b.a);
    EXPECT_EQ(bytesOf(disk(setName(4))), planted);
    EXPECT_FALSE(QFileInfo::exists(disk(QStringLiteral("index.dat.00004.changes"))));
    EXPECT_EQ(bytesOf(disk(QStringLiteral("index.dat"))), live) << "the set's work was saved without its version";
    EXPECT_EQ(versionRecords(server.disk()).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(disk(QStringLiteral("index.dat.lock"))));

    // Once it answers, the number is seen taken.
    ASSERT_NO_FATAL_FAILURE(b.backup());
    EXPECT_EQ(fieldOf(versionRecords(server.disk()), QStringLiteral("DataFile")).mid(2),
              (QStringList{setName(3), setName(5)}));
    EXPECT_EQ(bytesOf(disk(setName(4))), planted);
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    UnreadableNumber,
    ::testing::Values(ReadFault{"Apache503", ExchangeKind::WebDav, RequestFront::Failure::ServerError, nullptr},
                      ReadFault{"ApacheCut", ExchangeKind::WebDav, RequestFront::Failure::Cut, nullptr},
                      ReadFault{"Proftpd451", ExchangeKind::FtpProftpd, RequestFront::Failure::ServerError, nullptr},
                      ReadFault{"FuseEio", ExchangeKind::LinklessFuse, RequestFront::Failure::Cut, "open-eio"},
                      ReadFault{"FuseEacces", ExchangeKind::LinklessFuse, RequestFront::Failure::Cut, "open-eacces"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class UnsavedChangeList : public ::testing::TestWithParam<RequestFront::Failure>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::WebDav};

    QString disk(const QString& name) const { return server.disk() + name; }
};

} // namespace

// The set's lines go to the next set's change list before the set goes: a change list not saved keeps the set
// listed with its index and change list (data files only it named may be gone, as after a killed expiry), and the
// next expiry finishes it.
TEST_P(UnsavedChangeList, KeepsTheSetListed)
{
    startOrSkip(server, root);
    if (IsSkipped() || HasFailure())
        return;
    ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, QStringLiteral("keine Anfrage")))
        << server.error.toStdString();
    server.failNone();
    Backups b(computers, server.location());
    for (int n = 1; n <= 4; ++n)
        ASSERT_NO_FATAL_FAILURE(b.backup());

    b.a.settings().BackupCycles = 1;
    ASSERT_TRUE(server.failRequest(1, GetParam(), QStringLiteral(R"(^PUT \S*/index\.dat\.\d{5}\.changes)")))
        << server.error.toStdString();
    b.a.recorder.clear();
    b.a.engine().DeleteVersions(QStringLiteral("*"));
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(b.a);
    server.failNone();
    EXPECT_FALSE(b.a.recorder.errors.filter(QStringLiteral(".changes nicht gespeichert")).isEmpty()) << eventsOf(b.a);
    EXPECT_EQ(versionRecords(server.disk()).size(), 4);
    EXPECT_TRUE(QFileInfo::exists(disk(setName(1))));
    EXPECT_TRUE(QFileInfo::exists(disk(setName(1) + QStringLiteral(".changes"))));
    EXPECT_FALSE(QFileInfo::exists(disk(QStringLiteral("index.dat.lock"))));

    b.a.recorder.clear();
    b.a.engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(b.a.recorder.errors.isEmpty()) << eventsOf(b.a);
    EXPECT_EQ(versionRecords(server.disk()).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Apache,
                         UnsavedChangeList,
                         ::testing::Values(RequestFront::Failure::ServerError, RequestFront::Failure::Cut),
                         [](const auto& info) {
                             return std::string(info.param == RequestFront::Failure::ServerError ? "ServerError"
                                                                                                 : "Cut");
                         });
