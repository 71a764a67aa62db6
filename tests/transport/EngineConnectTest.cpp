#include "TestEngine.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "core/SyncFolderLock.h"
#include "support/RecordingOwner.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The engine on the real connection, with the dial-up layer and the pause steps recorded instead of done.
class Engine : public TestEngine
{
public:
    bool dialResult = true;
    QStringList dialed;
    QStringList hungUp;
    int pauseSteps = 0;
    // Runs at every pause step (the place where the window's "Abbrechen" arrives).
    std::function<void(int step)> onPause;

protected:
    bool DialUp(const QString& entry) override
    {
        dialed << entry;
        return dialResult;
    }
    void HangUp(const QString& entry) override { hungUp << entry; }
    void PauseStep() override
    {
        ++pauseSteps;
        if (onPause)
            onPause(pauseSteps);
    }
};

// A prompter that does something (the other computer unlocking) when a question is asked.
class ActingPrompter : public ScriptedPrompter
{
public:
    std::function<void()> onQuestion;
    Answer message(const Message& message) override
    {
        if (onQuestion)
            onQuestion();
        return ScriptedPrompter::message(message);
    }
};

const QString kRecordA = QStringLiteral("ID={A}|Type=file|Text=a.txt");
const QString kRecordB = QStringLiteral("ID={B}|Type=file|Text=b.txt");

class EngineConnect : public ::testing::Test
{
protected:
    TempDir dir;
    Engine engine;
    RecordingOwner owner{{QStringLiteral("StatusText"), QStringLiteral("ListError"), QStringLiteral("ListWarning")}};
    QString exchange;

    void SetUp() override
    {
        engine.setOwner(&owner);
        exchange = dir.path() + QStringLiteral("/exchange/");
        QDir().mkpath(exchange);
        engine.Settings.SyncFolder = exchange;
    }

    void writeDocument(const QString& name, const QString& text)
    {
        ASSERT_TRUE(TextFile::write(exchange + name, text));
    }
    QString readDocument(const QString& name) const
    {
        QString text;
        TextFile::read(exchange + name, text);
        return text;
    }
    // The records of a saved document, without the completeness marks around them.
    QString readRecords(const QString& name) const
    {
        QStringList lines = readDocument(name).split(QStringLiteral("\r\n"));
        lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("|Type=index")); });
        return lines.join(QStringLiteral("\r\n"));
    }
    // A folder below a plain file: it can never be created, so every attempt fails.
    QString unreachable() const
    {
        dir.write(QStringLiteral("blocker"), "x");
        return dir.file(QStringLiteral("blocker")) + QStringLiteral("/sub/");
    }
    QStringList warnings() const { return owner.events.filter(QStringLiteral("ListWarning(")); }
};

TEST_F(EngineConnect, AttemptsAndPausesFollowTheReconnectSetting)
{
    const struct
    {
        const char* reconnect;
        int attempts;
        int steps;
    } cases[] = {
        {"3/1000", 3, 20}, // ten steps between each two attempts, none after the last
        {"", 1, 0},
        {"0/500", 1, 0},
        {"5", 5, 0},
        {"2/250", 2, 2}, // 2.5 steps round to the even 2
        {"2/350", 2, 4}, // 3.5 steps round to the even 4
        {"2.6/100", 3, 2},
    };
    const QString folder = unreachable();
    const QString log = dir.file(QStringLiteral("run.log"));
    for (const auto& c : cases) {
        owner.events.clear();
        engine.pauseSteps = 0;
        engine.Settings.Reconnect = QString::fromUtf8(c.reconnect);
        QFile::remove(log);
        StdLog::OpenLog(log, 3);
        EXPECT_FALSE(engine.Connect(folder)) << c.reconnect;
        StdLog::OpenLog(QString(), -1);
        // Each try is in the log; the failure is said once, by the caller, with the number of tries.
        QString logged;
        TextFile::read(log, logged);
        for (int i = 1; i <= c.attempts + 1; ++i)
            EXPECT_EQ(logged.contains(QStringLiteral("Versuch %1: Zugriff auf Pfad nicht möglich:").arg(i)),
                      i <= c.attempts)
                << c.reconnect << "\n"
                << logged.toStdString();
        EXPECT_EQ(warnings(), QStringList()) << c.reconnect;
        EXPECT_EQ(engine.pauseSteps, c.steps) << c.reconnect;
        EXPECT_TRUE(engine.LastError.startsWith(QStringLiteral("Zugriff auf Pfad nicht möglich:")));
        // Then the way out: a folder all computers reach is meant.
        EXPECT_EQ(
            engine.LastError.contains(QStringLiteral(", nach %1 Versuchen; gemeint ist ein Ordner").arg(c.attempts)),
            c.attempts > 1)
            << engine.LastError.toStdString();
    }
}

// A try that gets through after failed ones goes on with the run; the failed tries are warnings of it.
TEST_F(EngineConnect, TriesThatFailedBeforeOneGotThroughAreWarnings)
{
    engine.Settings.Reconnect = QStringLiteral("3/100");
    const QString folder = unreachable();
    engine.onPause = [this](int) {
        QFile::remove(dir.file(QStringLiteral("blocker")));
        QDir().mkpath(dir.file(QStringLiteral("blocker/sub")));
    };
    EXPECT_TRUE(engine.Connect(folder));
    const QStringList lines = warnings();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("ListWarning(Versuch 1: Zugriff auf Pfad nicht möglich:")))
        << lines.first().toStdString();
}

TEST_F(EngineConnect, FirstGoodAttemptEndsTheTries)
{
    engine.Settings.Reconnect = QStringLiteral("3/1000");
    EXPECT_TRUE(engine.Connect(exchange));
    EXPECT_TRUE(engine.transport().Connected);
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_EQ(engine.pauseSteps, 0);
}

TEST_F(EngineConnect, CancelDuringThePauseStopsAfterOneStep)
{
    engine.Settings.Reconnect = QStringLiteral("3/1000");
    engine.onPause = [this](int) { engine.setCancel(true); };
    EXPECT_FALSE(engine.Connect(unreachable()));
    EXPECT_EQ(engine.pauseSteps, 1);
    EXPECT_EQ(warnings(), QStringList());
    EXPECT_EQ(engine.LastError, QStringLiteral("Verbindung manuell abgebrochen"));
    EXPECT_FALSE(engine.transport().Connected);

    // The next connect starts with the flag cleared.
    engine.onPause = nullptr;
    EXPECT_TRUE(engine.Connect(exchange));
    EXPECT_FALSE(engine.Cancel());
}

TEST_F(EngineConnect, DialUpBeforeConnectingAndHangUpOnlyWhenAsked)
{
    engine.Settings.PPPConnect = QStringLiteral("Modem|disconnect");
    EXPECT_TRUE(engine.Connect(exchange));
    EXPECT_EQ(engine.dialed, QStringList{QStringLiteral("Modem")});
    engine.Disconnect();
    EXPECT_EQ(engine.hungUp, QStringList{QStringLiteral("Modem")});
    EXPECT_FALSE(engine.transport().Connected);

    engine.Settings.PPPConnect = QStringLiteral("Modem");
    engine.hungUp.clear();
    EXPECT_TRUE(engine.Connect(exchange));
    engine.Disconnect();
    EXPECT_TRUE(engine.hungUp.isEmpty());

    // A failed dial makes no attempt at all.
    engine.dialResult = false;
    owner.events.clear();
    EXPECT_FALSE(engine.Connect(exchange));
    EXPECT_EQ(engine.LastError, QStringLiteral("PPP-Verbindung fehlgeschlagen"));
    EXPECT_FALSE(engine.transport().Connected);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(EngineConnect, WithoutADialUpLayerAnEntryCannotBeDialled)
{
    SyncEngine plain(std::make_unique<vuskConnection>());
    plain.Settings.PPPConnect = QStringLiteral("Modem");
    EXPECT_FALSE(plain.Connect(exchange));
    EXPECT_EQ(plain.LastError, QStringLiteral("PPP-Verbindung fehlgeschlagen"));
}

TEST_F(EngineConnect, CredentialsOfTheLocationNeverReachTheWarnings)
{
    engine.Settings.Reconnect = QStringLiteral("1");
    EXPECT_FALSE(engine.Connect(QStringLiteral("ftp://anna:geheim@127.0.0.1:1/sync/")));
    for (const QString& line : owner.events)
        EXPECT_FALSE(line.contains(QStringLiteral("geheim"))) << line.toStdString();
    owner.events.clear();
    engine.LastError = QStringLiteral("cannot reach ftp://anna:geheim@127.0.0.1:1/sync/");
    engine.PrintError();
    EXPECT_EQ(owner.events.first(), QStringLiteral("ListError(cannot reach ftp://anna:***@127.0.0.1:1/sync/)"));
}

TEST_F(EngineConnect, IsConnectedReconnectsALostConnection)
{
    ASSERT_TRUE(engine.Connect(exchange));
    EXPECT_TRUE(engine.isConnected(exchange));
    EXPECT_TRUE(owner.events.isEmpty());

    engine.transport().Disconnect();
    EXPECT_TRUE(engine.isConnected(exchange));
    EXPECT_EQ(owner.events,
              QStringList{QStringLiteral("ListWarning(Verbindung abgebrochen - versuche Wiederaufbau...)")});
    EXPECT_TRUE(engine.transport().Connected);

    engine.transport().Disconnect();
    owner.events.clear();
    engine.Settings.Reconnect = QStringLiteral("1");
    EXPECT_FALSE(engine.isConnected(unreachable()));
    EXPECT_EQ(owner.events.size(), 3); // the loss, the error, the cleared status
    EXPECT_EQ(owner.events.last(), QStringLiteral("StatusText()"));
}

TEST_F(EngineConnect, LoadOnceKeepsWhatIsLoaded)
{
    writeDocument(QStringLiteral("index.dat"), kRecordA + QStringLiteral("\r\n"));
    const QString location = exchange + QStringLiteral("index.dat");
    ASSERT_TRUE(engine.Load(location, false, QString()));
    EXPECT_EQ(engine.index().Count(), 1);

    engine.flags = QStringLiteral("x loadonce");
    engine.index().Add(kRecordB);
    writeDocument(QStringLiteral("index.dat"), QStringLiteral("-"));
    EXPECT_TRUE(engine.Load(location.toUpper().replace(exchange.toUpper(), exchange), false, QString()));
    EXPECT_EQ(engine.index().Count(), 2); // nothing read, the change in memory kept

    engine.flags.clear();
    EXPECT_TRUE(engine.Load(location, false, QString()));
    EXPECT_EQ(engine.index().Count(), 0);
}

TEST_F(EngineConnect, LoadOfTheVersionListAndOfADocumentThatIsNoIndex)
{
    writeDocument(QStringLiteral("index.dat.versions"),
                  QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat.00001\r\n"));
    ASSERT_TRUE(engine.Load(exchange + QStringLiteral("index.dat"), true, QString()));
    EXPECT_EQ(engine.versions().Count(), 1);
    EXPECT_EQ(engine.index().Count(), 0);

    // A document that is no index is an error naming it, never quoting what it holds.
    const QString page = QStringLiteral("<html><body>Internal error\nof the server</body></html>\r\n");
    writeDocument(QStringLiteral("index.dat"), page);
    EXPECT_FALSE(engine.Load(exchange + QStringLiteral("index.dat"), false, QString()));
    EXPECT_EQ(engine.LastError, QStringLiteral("index.dat: Index beschädigt (keine Datensätze)"));
    EXPECT_EQ(engine.index().Count(), 0);
}

TEST_F(EngineConnect, ConnectAndLoadAnOldIndexOfTheEnginesFolder)
{
    writeDocument(QStringLiteral("index.dat"), kRecordA + QStringLiteral("\r\n"));
    writeDocument(QStringLiteral("index.dat.00003"),
                  kRecordA + QStringLiteral("\r\n") + kRecordB + QStringLiteral("\r\n"));
    EXPECT_TRUE(engine.ConnectAndLoad(QString(), QStringLiteral("index.dat.00003"), false));
    EXPECT_EQ(engine.index().Count(), 2);
    EXPECT_EQ(engine.index().LoadedUrl, exchange + QStringLiteral("index.dat.00003"));
    EXPECT_TRUE(engine.ConnectAndLoad(QString(), QString(), false));
    EXPECT_EQ(engine.index().Count(), 1);
}

TEST_F(EngineConnect, UnreadableVersionListIsReportedAndDisconnects)
{
    writeDocument(QStringLiteral("index.dat.versions"), QStringLiteral("Server down\r\nplease retry later\r\n"));
    EXPECT_FALSE(engine.ConnectLoadVersions(QString(), false, false));
    EXPECT_EQ(owner.events.filter(QStringLiteral("ListError(")),
              (QStringList{QStringLiteral("ListError(index.dat.versions: Index beschädigt (keine Datensätze))")}));
    EXPECT_EQ(owner.events.last(), QStringLiteral("StatusText()"));
    EXPECT_FALSE(engine.transport().Connected);
    EXPECT_EQ(engine.LastError, QStringLiteral("index.dat.versions: Index beschädigt (keine Datensätze)"));
}

TEST_F(EngineConnect, SavingAndUnlockingWriteTheFolderDocuments)
{
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
    engine.index().Add(kRecordA);
    engine.SaveAndDisconnect(true);
    EXPECT_EQ(readRecords(QStringLiteral("index.dat")), kRecordA + QStringLiteral("\r\n"));
    EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
    EXPECT_FALSE(engine.transport().Connected);

    ASSERT_TRUE(engine.ConnectLoadVersions(QString(), true, false));
    EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
    engine.versions().Add(QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat.00001"));
    engine.SaveUnlockDisconnectVersions(QString());
    EXPECT_TRUE(readRecords(QStringLiteral("index.dat.versions")).startsWith(QStringLiteral("ID={V1}")));
    EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
    EXPECT_FALSE(engine.transport().Connected);
}

TEST_F(EngineConnect, LockedFolderAbortGivesUp)
{
    writeDocument(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Abort);
    EXPECT_FALSE(engine.ConnectAndLoad(QString(), QString(), true));
    ASSERT_EQ(prompter.messages.size(), 1);
    const Prompter::Message& question = prompter.messages.first();
    EXPECT_EQ(question.title, QStringLiteral("Verzeichnis gesperrt"));
    EXPECT_EQ(question.text, QStringLiteral("Verzeichnis gesperrt seit 01.02.2024 10:00:00"));
    EXPECT_EQ(question.buttons, Prompter::Buttons::AbortRetryIgnore);
    EXPECT_EQ(question.icon, Prompter::Icon::Question);
    EXPECT_EQ(owner.events.last(), QStringLiteral("ListError(Verzeichnis gesperrt seit 01.02.2024 10:00:00)"));
    EXPECT_FALSE(engine.transport().Connected);
    EXPECT_EQ(readDocument(QStringLiteral("index.dat.lock")), QStringLiteral("01.02.2024 10:00:00"));
}

TEST_F(EngineConnect, LockedFolderRetryTakesTheLockOnceItIsFree)
{
    writeDocument(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00"));
    ActingPrompter prompter;
    prompter.answer(Prompter::Answer::Retry).answer(Prompter::Answer::Retry);
    int asked = 0;
    // The other computer finishes while the second question is open.
    prompter.onQuestion = [&] {
        if (++asked == 2)
            QFile::remove(exchange + QStringLiteral("index.dat.lock"));
    };
    EXPECT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    EXPECT_EQ(asked, 2);
    const QString ours = readDocument(QStringLiteral("index.dat.lock"));
    EXPECT_NE(ours, QStringLiteral("01.02.2024 10:00:00"));
    EXPECT_FALSE(ours.isEmpty());
    engine.SaveAndDisconnect(true);
    EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
}

TEST_F(EngineConnect, LockedFolderIgnoreTakesTheStaleLockOver)
{
    writeDocument(QStringLiteral("index.dat"), kRecordA + QStringLiteral("\r\n"));
    writeDocument(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ignore);
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true));
    EXPECT_EQ(engine.index().Count(), 1);
    // The user called the lock stale: the run holds the lock now, and its unlock leaves none behind.
    EXPECT_NE(readDocument(QStringLiteral("index.dat.lock")), QStringLiteral("01.02.2024 10:00:00"));
    engine.SaveAndDisconnect(true);
    EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));

    // A lock the engine did not take (no question asked) is the other computer's own to remove.
    writeDocument(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00"));
    ASSERT_TRUE(engine.ConnectLoadVersions(QString(), false, false));
    engine.SaveUnlockDisconnectVersions(QString());
    EXPECT_EQ(readDocument(QStringLiteral("index.dat.lock")), QStringLiteral("01.02.2024 10:00:00"));
}

TEST_F(EngineConnect, UnattendedRunsGiveUpBeforeAFreshLockAndTakeOverAStaleOne)
{
    Prompter* before = Prompter::install(nullptr);
    const QString fresh =
        SyncFolderLock::Text(QDateTime::currentDateTime().addSecs(-11 * 3600), QStringLiteral("other-computer"), 4711);
    // The lock's age is its file's on the exchange folder, by the exchange's clock: the time in its text is
    // another computer's clock and only shown.
    struct Case
    {
        QString lock;
        int fileHoursOld;
        bool taken;
    };
    const QDateTime now = QDateTime::currentDateTime();
    // A lock written in another zone: its local time says one moment, its UTC another.
    const auto zoned = [](const QDateTime& local, const QDateTime& utc) -> QString {
        return local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" (other-computer, 4711) ") +
               utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    };
    // A crashed run of this installation: its process is gone.
    const QString crashed = SyncFolderLock::Text(now, SyncFolderLock::ThisComputer(), 999999999);
    SyncFolderLock::Claim(crashed);
    SyncFolderLock::Unclaim(crashed);
    const QString old = SyncFolderLock::Text(now.addSecs(-13 * 3600), QStringLiteral("other-computer"), 4711);
    const Case cases[] = {
        {fresh, 11, false},
        {crashed, 0, true},
        // Another installation of the same host name (a cloned machine): its process is not ours to judge.
        {SyncFolderLock::Text(now.addSecs(1), SyncFolderLock::ThisComputer(), 999999999), 0, false},
        {now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" (") + SyncFolderLock::ThisComputer() +
             QStringLiteral(", 999999999)"),
         0,
         false},
        // Unchanged for more than twelve hours, also in the form of older installations.
        {old, 13, true},
        {QStringLiteral("01.02.2020 10:00:00"), 13, true},
        {zoned(now, now.addSecs(-13 * 3600)), 13, true},
        // A text that says thirteen hours on a lock written a moment ago: the writer's clock is behind (or
        // this computer's ahead), and its run is working.
        {old, 0, false},
        {QStringLiteral("01.02.2020 10:00:00"), 0, false},
        {zoned(now.addSecs(-13 * 3600), now.addSecs(-13 * 3600)), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock.toStdString() + " written " + std::to_string(c.fileHoursOld) + " h ago");
        owner.events.clear();
        writeDocument(QStringLiteral("index.dat.lock"), c.lock);
        {
            QFile lock(exchange + QStringLiteral("index.dat.lock"));
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-c.fileHoursOld * 3600),
                                         QFileDevice::FileModificationTime));
        }
        EXPECT_EQ(engine.ConnectAndLoad(QString(), QString(), true), c.taken);
        EXPECT_EQ(engine.transport().Connected, c.taken);
        EXPECT_EQ(owner.events.filter(QStringLiteral("Sperre übernommen")).size(), c.taken ? 1 : 0)
            << owner.events.join(u'\n').toStdString();
        if (c.taken) {
            EXPECT_NE(readDocument(QStringLiteral("index.dat.lock")), c.lock);
            engine.SaveAndDisconnect(true);
            EXPECT_FALSE(QFile::exists(exchange + QStringLiteral("index.dat.lock")));
        } else {
            EXPECT_EQ(readDocument(QStringLiteral("index.dat.lock")), c.lock);
        }
    }
    // Nothing of the looks is left beside the lock.
    for (const QString& file : QDir(exchange).entryList(QDir::Files))
        EXPECT_FALSE(file.contains(QStringLiteral(".~"))) << file.toStdString();
    Prompter::install(before);

    // A person is still asked about a stale lock.
    writeDocument(QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2020 10:00:00"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Abort);
    EXPECT_FALSE(engine.ConnectAndLoad(QString(), QString(), true));
    EXPECT_EQ(prompter.messages.size(), 1);
}

TEST_F(EngineConnect, PrintErrorReportsEachLineAndKeepsTheError)
{
    ASSERT_TRUE(engine.Connect(exchange));
    engine.LastError = QStringLiteral("first\r\nsecond\nthird");
    engine.PrintError();
    EXPECT_EQ(owner.events,
              (QStringList{QStringLiteral("ListError(first)"),
                           QStringLiteral("ListError(second)"),
                           QStringLiteral("ListError(third)"),
                           QStringLiteral("StatusText()")}));
    EXPECT_EQ(engine.LastError, QStringLiteral("first\r\nsecond\nthird"));
    EXPECT_FALSE(engine.transport().Connected);
}

TEST_F(EngineConnect, TestOffersTheStoredFlags)
{
    writeDocument(QStringLiteral("index.dat"),
                  kRecordA + QStringLiteral("\r\nID={P}|Type=parameter|Text=zip encrypt\r\n"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::No);
    EXPECT_EQ(engine.Test(exchange), QStringLiteral("zip encrypt "));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text,
              QStringLiteral("Verbindung erfolgreich.\n\nSync-Verzeichnis enthält 2 Datensätze\n\nParameter: zip "
                             "encrypt\n\nSollen diese Parameter übernommen werden?"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Verbindungstest"));
    EXPECT_EQ(prompter.messages.first().buttons, Prompter::Buttons::YesNo);
    EXPECT_FALSE(engine.transport().Connected);

    EXPECT_EQ(engine.Test(exchange), QString());
}

TEST_F(EngineConnect, TestOfAnEmptyAndOfAnUnreachableFolder)
{
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok).answer(Prompter::Answer::Ok).answer(Prompter::Answer::Ok);
    EXPECT_EQ(engine.Test(exchange), QString());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.at(0).text,
              QStringLiteral("Verbindung erfolgreich.\n\nSync-Verzeichnis enthält 0 Datensätze"));
    EXPECT_EQ(prompter.messages.at(0).icon, Prompter::Icon::Information);

    engine.Settings.Reconnect = QStringLiteral("1");
    EXPECT_EQ(engine.Test(unreachable()), QString());
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages.at(1).text.startsWith(
        QStringLiteral("Verbindungsfehler\n\nZugriff auf Pfad nicht möglich:")));
    EXPECT_EQ(prompter.messages.at(1).icon, Prompter::Icon::Critical);

    writeDocument(QStringLiteral("index.dat"), QStringLiteral("<html>broken page</html>\nsecond line\n"));
    EXPECT_EQ(engine.Test(exchange), QString());
    ASSERT_EQ(prompter.messages.size(), 3);
    EXPECT_EQ(prompter.messages.at(2).text,
              QStringLiteral("Fehler beim Laden der Index-Daten\n\nindex.dat: Index beschädigt (keine Datensätze)"));
}

TEST_F(EngineConnect, ClearEmptiesEverything)
{
    writeDocument(QStringLiteral("index.dat"), kRecordA + QStringLiteral("\r\n"));
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), false));
    engine.setProxy(QStringLiteral("proxy:8080"));
    engine.transport().TmpUser = QStringLiteral("anna");
    engine.transport().TmpPasswd = QStringLiteral("pw");
    engine.transport().TmpKey = QStringLiteral("key");
    EXPECT_EQ(engine.Find(QStringLiteral("text"), QStringLiteral("A.TXT")), QString());
    EXPECT_EQ(engine.Find(QStringLiteral("Text"), QStringLiteral("A.TXT")), kRecordA);

    engine.Reset();
    EXPECT_TRUE(engine.transport().TmpUser.isEmpty());
    EXPECT_TRUE(engine.transport().TmpPasswd.isEmpty());
    EXPECT_TRUE(engine.transport().TmpKey.isEmpty());
    EXPECT_EQ(engine.Proxy(), QStringLiteral("proxy:8080"));

    engine.Clear();
    EXPECT_EQ(engine.index().Count(), 0);
    EXPECT_TRUE(engine.Settings.SyncFolder.isEmpty());
    EXPECT_FALSE(engine.transport().Connected);
}

} // namespace
