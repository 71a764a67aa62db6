/*
 * Tests SyncEngine without any real transfer: how its entry points start a run, how it works out
 * the exchange folder, and how it passes events on and collects the mail text. The scripted
 * connection at one end raises events on request, and the recording owner at the other end keeps
 * what arrives as text. RecordingEngine replaces Sync, so a started run leaves only its arguments
 * behind. The fixture joins these three, and tests that need mail set it up with startRunWithMail
 * first.
 */
#include "core/SyncEngine.h"
#include "support/RecordingOwner.h"

#include <gtest/gtest.h>

namespace {

// A connection that only records what the engine asks of it and raises its events on request.
class ScriptedConnection : public SyncConnection
{
public:
    // Keeps the last value the engine handed to setCancel, so a test can read it.
    bool cancel = false;

    // The state is changed before the signal goes out, so whoever handles Closed already sees the
    // connection as down.
    void raiseClosed()
    {
        Connected = false;
        Q_EMIT Closed();
    }
    void raiseProgress(qint64 bytes, qint64 total) { Q_EMIT ProgressBytes(bytes, total); }
    void raiseStatus(QString txt) { Q_EMIT StatusText(txt); }

    // An empty text alone could also be an empty document, so Missing is set to tell the two
    // apart.
    QString GetDocument(const QString&) override
    {
        Missing = true;
        return {};
    }
    void SaveDocument(const QString&, const QString&, bool) override {}
    bool Connect(const QString&, const QString&) override { return Connected = true; }
    void Disconnect() override { Connected = false; }
    void Clear() override { Disconnect(); }
    void setCancel(bool value) override { cancel = value; }
    // Reports failure and leaves both number references as the caller set them.
    bool CopyDocument(const QString&,
                      const QString&,
                      const QString&,
                      bool,
                      const QString&,
                      const QString&,
                      const QString&,
                      qint64&,
                      qint64&) override
    {
        return false;
    }
    bool DublicateDocument(const QString&, const QString&, bool) override { return true; }
    bool RenameDocument(const QString&, const QString&, bool) override { return true; }
    bool PutBackDocument(const QString&, const QString&) override { return true; }
    bool DeleteDocument(const QString&, const QString&) override { return false; }
    bool RemoveDocument(const QString&) override { return false; }
    bool DeleteToRecycleBin(const QString&) override { return false; }
    bool DeleteToFolder(const QString&, const QString&) override { return false; }
    bool FolderLock(const QString&) override { return true; }
    void FolderUnlock(const QString&) override {}
    bool RegSvr(const QString&) override { return false; }
};

// An engine whose run only records how it was started, with the per-run state open to the test.
class RecordingEngine : public SyncEngine
{
public:
    // The pointer is taken by reference because the connection is made inside this constructor,
    // and the test needs to reach it afterwards. The engine owns the connection, so the pointer is
    // good only as long as the engine lives.
    explicit RecordingEngine(ScriptedConnection*& connection)
        : SyncEngine(makeConnection(connection))
    {}

    // The document is kept as a pointer and not as a copy, so a test can check that it is the very
    // same object.
    struct Run
    {
        SyncDocument* syncdoc = nullptr;
        QString SyncFolder, flgs, TargetDir, SyncFiles;
    };
    QList<Run> runs;

    // The base class is not called, so no file or connection is touched by a run.
    void Sync(SyncDocument& syncdoc,
              const QString& SyncFolder,
              const QString& flgs,
              const QString& TargetDir,
              const QString& SyncFiles) override
    {
        runs.append({&syncdoc, SyncFolder, flgs, TargetDir, SyncFiles});
    }

    using SyncEngine::m_mailOn;
    using SyncEngine::m_mailText;
    using SyncEngine::m_statistics;
    using SyncEngine::ResetRunState;

private:
    // It has to be static, since it runs while the base class is still waiting for its argument
    // and the engine does not exist yet. The raw pointer is taken before the ownership is given
    // away.
    static std::unique_ptr<SyncConnection> makeConnection(ScriptedConnection*& out)
    {
        auto connection = std::make_unique<ScriptedConnection>();
        out = connection.get();
        return connection;
    }
};

class SyncEngineTest : public ::testing::Test
{
protected:
    // This has to stand before the engine. Members are initialised in the order of declaration,
    // and the engine's constructor writes the pointer; declared later, the nullptr here would
    // overwrite it.
    ScriptedConnection* connection = nullptr;
    RecordingEngine engine{connection};
    RecordingOwner owner{{QStringLiteral("StatusText"),
                          QStringLiteral("ProgressBytes"),
                          QStringLiteral("ListError"),
                          QStringLiteral("ListStartAction"),
                          QStringLiteral("ListEndAction"),
                          QStringLiteral("ListSyncStatus")}};

    void SetUp() override { engine.setOwner(&owner); }

    void startRunWithMail()
    {
        // The setting must be in place before ResetRunState, because that call decides from it
        // whether mail is on.
        engine.Settings.SendMail = QStringLiteral("smtp://mail.example.com/me@example.com/you@example.com");
        engine.ResetRunState();
    }
};

TEST_F(SyncEngineTest, EntryPointsJoinTheConfigurationFlagsWithTheCallersFlags)
{
    struct Case
    {
        const char* configured;
        const char* given;
        bool backup;
        const char* expected;
    };
    // The parts are joined with a single space and nothing is trimmed, so an empty part still
    // leaves its space: "zip", an empty text and "writeonly" give "zip  writeonly" with two
    // spaces.
    const Case cases[] = {
        {"zip", "", true, "zip  writeonly"},
        {"zip", "", false, "zip "},
        {"zip encrypt", "preview", false, "zip encrypt preview"},
        // A word in both parts stays twice.
        {"zip", "zip", true, "zip zip writeonly"},
        {"", "preview", false, " preview"},
    };
    engine.Settings.SyncFolder = QStringLiteral("/srv/exchange/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        engine.runs.clear();
        engine.Settings.flags = QString::fromUtf8(c.configured);
        // Galdern adds the word writeonly after the caller's flags; Pellvar passes them on without
        // it.
        if (c.backup)
            engine.Galdern(QString::fromUtf8(c.given), QStringLiteral("/home/a/x.txt"));
        else
            engine.Pellvar(QString::fromUtf8(c.given), QStringLiteral("/home/a/x.txt"));
        // The run must exist before it is read, as first() may not be called on an empty list.
        ASSERT_EQ(engine.runs.size(), 1);
        const RecordingEngine::Run& run = engine.runs.first();
        EXPECT_EQ(run.flgs, QString::fromUtf8(c.expected));
        // The addresses are compared: the run has to work on the engine's own Settings and not on
        // a copy.
        EXPECT_EQ(run.syncdoc, &engine.Settings);
        EXPECT_EQ(run.SyncFolder, QStringLiteral("/srv/exchange/"));
        EXPECT_EQ(run.TargetDir, QString());
        EXPECT_EQ(run.SyncFiles, QStringLiteral("/home/a/x.txt"));
    }
}

TEST_F(SyncEngineTest, ExchangeFolderOfTheConfiguration)
{
    struct Case
    {
        const char* syncFolder;
        const char* expected;
    };
    // A leading "%" is replaced by SourceSelected, so "%sync/" becomes "/media/stick/sync/".
    // Absolute paths, addresses, network shares and drive paths stay as they are. A relative
    // folder is taken from where the configuration file lies, here "/home/u/configs/".
    const Case cases[] = {
        {"%sync/", "/media/stick/sync/"},
        {"/srv/exchange/", "/srv/exchange/"},
        {"ftp://user@host/sync/", "ftp://user@host/sync/"},
        {"\\\\server\\share\\sync\\", "\\\\server\\share\\sync\\"},
        {"X:\\sync\\", "X:\\sync\\"},
        {"exchange/", "/home/u/configs/exchange/"},
    };
    engine.SourceSelected = QStringLiteral("/media/stick/");
    engine.Settings.setFilename(QStringLiteral("/home/u/configs/work.sync"));
    for (const Case& c : cases) {
        engine.Settings.SyncFolder = QString::fromUtf8(c.syncFolder);
        EXPECT_EQ(engine.folder(), QString::fromUtf8(c.expected)) << c.syncFolder;
    }
}

TEST_F(SyncEngineTest, ActionsWithoutMailOnlyReachTheOwner)
{
    engine.ResetRunState();
    ASSERT_FALSE(engine.m_mailOn);
    engine.StartAction(QStringLiteral("upload a.txt"));
    engine.EndAction(QString());
    engine.EndAction(QStringLiteral("disk full"));
    // An empty text in EndAction means success, and the event is still raised so that the owner
    // sees the action end.
    EXPECT_EQ(owner.events,
              QStringList({QStringLiteral("ListStartAction(upload a.txt)"),
                           QStringLiteral("ListEndAction()"),
                           QStringLiteral("ListEndAction(disk full)")}));
    EXPECT_EQ(engine.m_mailText, QString());
}

TEST_F(SyncEngineTest, ActionsWithMailBecomeMailLinesInTheirOrder)
{
    startRunWithMail();
    ASSERT_TRUE(engine.m_mailOn);
    engine.StartAction(QStringLiteral("upload a.txt"));
    engine.EndAction(QString());
    engine.StartAction(QStringLiteral("upload b.txt"));
    engine.EndAction(QStringLiteral("disk full"));
    engine.StartAction(QStringLiteral("save index"));
    engine.EndAction(QString());
    // Each pair of calls ends as one line. After a success it is the text from StartAction alone;
    // after a failure it gets "ERROR: " in front and the reason behind the arrow.
    EXPECT_EQ(engine.m_mailText,
              QStringLiteral("upload a.txt\r\n"
                             "ERROR: upload b.txt -> disk full\r\n"
                             "save index\r\n"));
    // Three actions with a start and an end each make six events, so writing the mail text takes
    // nothing away from the owner.
    EXPECT_EQ(owner.events.size(), 6);

    // The next run starts with an empty mail text and no statistics; without a mail setting mail is off.
    engine.m_statistics.Add(3, 100.0, 1);
    engine.Settings.SendMail.clear();
    engine.ResetRunState();
    EXPECT_EQ(engine.m_mailText, QString());
    EXPECT_FALSE(engine.m_mailOn);
    // Index 3 is the one passed to Add above, so these checks look at the entry that was used.
    EXPECT_EQ(engine.m_statistics.count[3], 0);
    EXPECT_EQ(engine.m_statistics.bytes[3], 0.0);
}

TEST_F(SyncEngineTest, ConnectionEventsAreRelayedEvenWithoutARun)
{
    connection->raiseClosed();
    connection->raiseProgress(5000, 12000);
    connection->raiseStatus(QStringLiteral("index.dat"));
    // A closed connection arrives as a warning and not among the events, while progress and status
    // are passed on with their values. None of this needs ResetRunState or Sync to be called
    // first.
    EXPECT_EQ(owner.warnings, QStringList(QStringLiteral("Der Server hat die Verbindung beendet")));
    EXPECT_EQ(owner.events,
              QStringList({QStringLiteral("ProgressBytes(5000,12000)"), QStringLiteral("StatusText(index.dat)")}));
}

TEST_F(SyncEngineTest, CancelReachesTheConnection)
{
    engine.setCancel(true);
    // The engine keeps the value itself and also hands it to the connection, both when it is set
    // and when it is taken back.
    EXPECT_TRUE(engine.Cancel());
    EXPECT_TRUE(connection->cancel);
    engine.setCancel(false);
    EXPECT_FALSE(connection->cancel);
}

TEST_F(SyncEngineTest, EventsCarryTheirValues)
{
    const QString txt = QStringLiteral("a.txt");
    engine.ListSyncStatus(QStringLiteral("file"), txt, 2, QStringLiteral("neu"), QStringLiteral("id"), 3);
    // The values arrive in the order of the parameters, so two numbers swapped on the way would
    // show here.
    EXPECT_EQ(owner.events, QStringList(QStringLiteral("ListSyncStatus(file,a.txt,2,neu,id,3)")));
    EXPECT_EQ(txt, QStringLiteral("a.txt"));
}

TEST_F(SyncEngineTest, EventsWithoutOwnerAreLost)
{
    // SetUp has already set an owner, so it has to be taken away again before anything is raised.
    engine.setOwner(nullptr);
    startRunWithMail();
    engine.StartAction(QStringLiteral("upload a.txt"));
    engine.EndAction(QString());
    // With nobody to tell, a lost connection must pass quietly, as must the event raised next.
    connection->raiseClosed();
    engine.ListVersion(QString(), QString(), QString(), QString(), QString());
    EXPECT_TRUE(owner.events.isEmpty());
    // The mail report does not depend on anyone listening.
    EXPECT_EQ(engine.m_mailText, QStringLiteral("upload a.txt\r\n"));
}

TEST(SyncEngine, LocalConnectorIsMadeOnFirstUseOnly)
{
    // The factory below captures this counter by reference, so it shows how often a connector was
    // really made.
    int made = 0;
    class NoFiles : public SyncLocalConnector
    {
    public:
        bool SelectItem(const QString&) override { return false; }
        QString SelectedDatum() const override { return {}; }
        qint64 SelectedLength() const override { return 0; }
        qint32 SelectedCRC() override { return 0; }
    };
    SyncEngine engine(std::make_unique<ScriptedConnection>(), [&made] {
        ++made;
        return std::make_unique<NoFiles>();
    });
    EXPECT_EQ(made, 0);
    // The first call runs the factory and keeps the result; the second returns the same pointer,
    // so the count stays at 1.
    SyncLocalConnector* first = engine.connectorLocal();
    EXPECT_EQ(engine.connectorLocal(), first);
    EXPECT_EQ(made, 1);

    // Without a factory there is nothing to make, and connectorLocal returns null, which its
    // callers have to expect.
    SyncEngine without(std::make_unique<ScriptedConnection>());
    EXPECT_EQ(without.connectorLocal(), nullptr);
}

} // namespace
