// Users keep working while a run goes on: a file saved while its new version arrives, two edits of one
// size in one second, links to files and folders, a file that became a folder. Two computers share an
// exchange folder on a path, an FTP and a WebDAV server, and a server script; real processes write the files.
#include "TwoComputers.h"
#include "TwoOnOneFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QDateTime kMonday(QDate(2025, 6, 2), QTime(9, 0, 4));
const QDateTime kTuesday(QDate(2025, 6, 3), QTime(14, 30, 10));
const QDateTime kWednesday(QDate(2025, 6, 4), QTime(8, 15, 20));

// The run's result is not a success: it named something it left (a file without action or an error).
bool endedBadly(const RunComputer& c)
{
    for (const QString& event : c.recorder.events) {
        if (event.startsWith(QStringLiteral("LogResult(")) && !event.endsWith(QStringLiteral(",0)")))
            return true;
    }
    return false;
}

class UserFileDuringRun : public TwoComputers
{
protected:
    static std::string eventsOf(const RunComputer& c) { return c.recorder.events.join(u'\n').toStdString(); }
    static bool ranClean(const RunComputer& c) { return c.recorder.errors.isEmpty() && !endedBadly(c); }
    // The files a computer's folder holds besides the expected ones: side files left behind.
    static QStringList leftovers(const QString& folder, const QStringList& expected)
    {
        QStringList extra = filesBelow(folder);
        for (const QString& name : expected)
            extra.removeAll(name);
        return extra;
    }
};

std::string paramName(const ::testing::TestParamInfo<ExchangeParam>& info)
{
    return exchangeName(info.param);
}

// A program of its own that saves the file as soon as the run's side file for it appears, and then ends.
class SavingProgram
{
public:
    SavingProgram(const QString& file, const QByteArray& text)
    {
        const QString script = QStringLiteral(R"(
import glob, sys, time
target, text = sys.argv[1], sys.argv[2]
deadline = time.time() + 60
while not glob.glob(glob.escape(target) + ".~*"):
    if time.time() > deadline:
        sys.exit(3)
    time.sleep(0.002)
with open(target, "wb") as out:
    out.write(text.encode())
)");
        m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, QString::fromUtf8(text)});
        m_process.waitForStarted();
    }
    ~SavingProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits until it has saved; false when it never saw the side file.
    bool saved()
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(60000);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// True while the run sends the file: the last action begun and not yet ended names it (A's run only sends it).
bool sending(const RunComputer& c, const QString& name)
{
    for (qsizetype i = c.recorder.events.size() - 1; i >= 0; --i) {
        const QString& event = c.recorder.events.at(i);
        if (event.startsWith(QStringLiteral("ListEndAction(")))
            return false;
        if (event.startsWith(QStringLiteral("ListStartAction(")))
            return event.endsWith(QLatin1Char('/') + name + QLatin1Char(')'));
    }
    return false;
}

// Another program's save in place: the same size, every byte the letter, the file kept open under its name.
bool rewriteInPlace(const QString& file, char letter, qint64 size)
{
    QProcess program;
    program.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys\n"
                                  "with open(sys.argv[1], 'r+b') as f:\n"
                                  "    f.write(sys.argv[2].encode() * int(sys.argv[3]))\n"),
                   file,
                   QString(QLatin1Char(letter)),
                   QString::number(size)});
    return program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

// One run of c while another program saves the file in place once in each read of it, at most `most` times,
// as soon as the run's progress says the read is under way (a packed file is read whole before its first
// step). The letters saved are added to states; returns how many saves there were.
int runSavingDuringReads(RunComputer& c, const QString& name, qint64 size, int most, QList<char>& states)
{
    int saves = 0;
    bool newRead = false;
    bool failed = false;
    c.recorder.duringTransfer = [&] {
        const auto step = c.recorder.byteSteps.last();
        if (step.first == 0 && step.second == 0)
            newRead = true;
        if (!newRead || step.first <= 0 || saves >= most || !sending(c, name))
            return;
        newRead = false;
        const char letter = char('c' + saves++);
        failed = failed || !rewriteInPlace(c.path(name), letter, size);
        states << letter;
    };
    c.run();
    c.recorder.duringTransfer = nullptr;
    return failed ? 0 : saves;
}

} // namespace

// A program rewrites a file in place while A's run sends it, the same size every time. B gets a state the
// file had on A and never a mix of two: the file goes again once it holds still, and a file that changes on
// every read keeps its old record, is named, and goes with the next run.
TEST_P(UserFileDuringRun, AFileRewrittenWhileSentNeverReachesTheOtherMixed)
{
    struct Case
    {
        const char* what;
        int saves;  // how many reads of the file a save meets at most
        bool known; // B has the file's older state
    };
    const Case cases[] = {
        {"saved during the first read", 1, true},
        {"saved during every read", 10, true},
        {"a new file saved during every read", 10, false},
    };
    const qint64 size = 4 << 20;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("film%1.dat").arg(++n);
        if (c.known) {
            a->write(name, QByteArray(size, 'a'), kMonday);
            a->run();
            b->run();
            ASSERT_TRUE(b->read(name) == QByteArray(size, 'a')) << eventsOf(*b);
        }
        a->write(name, QByteArray(size, 'b'), kTuesday);

        QList<char> states = {'a', 'b'};
        const int saves = runSavingDuringReads(*a, name, size, c.saves, states);
        ASSERT_GT(saves, 0) << eventsOf(*a);
        const bool settled = c.saves == 1;
        EXPECT_EQ(endedBadly(*a), !settled) << eventsOf(*a);
        EXPECT_EQ(a->recorder.events.filter(name + QStringLiteral(": während des Hochladens geändert")).size(),
                  settled ? 0 : 1)
            << eventsOf(*a);

        b->run();
        const QByteArray got = b->read(name);
        const bool oneState = c.known
                                  ? got.size() == size && got.count(got.front()) == size && states.contains(got.front())
                                  : !b->exists(name);
        EXPECT_TRUE(oneState) << "B got " << got.size() << " bytes beginning with " << got.left(1).toStdString()
                              << " and ending with " << got.right(1).toStdString();
        if (settled) {
            EXPECT_TRUE(got == a->read(name)) << eventsOf(*b);
        }

        // The next run sends the state the file has now. A server script took the mixed copy's record with
        // the copy (its file is gone): both sides changed, named on A, and neither text is lost.
        const QByteArray now = a->read(name);
        const bool recordTaken = !settled && c.known && GetParam().kind == ExchangeKind::Script;
        a->run();
        // (A conflict the table's earlier file left on a server script is named on every run.)
        EXPECT_EQ((a->recorder.errors + a->recorder.warnings).filter(name).isEmpty(), !recordTaken) << eventsOf(*a);
        EXPECT_TRUE(a->read(name) == now);
        b->run();
        if (recordTaken) {
            EXPECT_EQ(a->recorder.warnings.filter(name + QStringLiteral(": lokal+im Sync-Folder verändert")).size(), 1);
            EXPECT_TRUE(b->read(name) == got) << eventsOf(*b);
        } else {
            EXPECT_TRUE(b->read(name) == now) << eventsOf(*b);
        }
    }
}

// A's upload of a file rewritten in place during every read is refused, the data files packed and encrypted.
// The copy the index names stays whole in the exchange folder: a computer that joins now gets it (it
// decrypts), and A's next run sends the file as it is then, which reaches both. Deletions travel afterwards.
TEST_P(UserFileDuringRun, ARefusedUploadKeepsTheGoodCopyForAComputerThatJoins)
{
    if (GetParam().kind == ExchangeKind::Script)
        GTEST_SKIP() << "a server script takes the record with the copy in one request";
    auto c = computer(QStringLiteral("c"));
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->settings().flags = QStringLiteral("zip encrypt");
        each->settings().EncryptExtension = QStringLiteral(".bf");
        each->settings().SavedKey = QStringLiteral("Schlüssel für alle");
    }
    const QString name = QStringLiteral("film.dat");
    const qint64 size = 4 << 20;
    a->write(name, QByteArray(size, 'a'), kMonday);
    a->write(QStringLiteral("notiz.txt"), "bleibt", kMonday);
    a->run();
    b->run();
    ASSERT_TRUE(b->read(name) == QByteArray(size, 'a')) << eventsOf(*b);

    a->write(name, QByteArray(size, 'b'), kTuesday);
    QList<char> states = {'a', 'b'};
    ASSERT_GT(runSavingDuringReads(*a, name, size, 10, states), 1) << eventsOf(*a);
    EXPECT_TRUE(endedBadly(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(name + QStringLiteral(": während des Hochladens geändert")).size(), 1)
        << eventsOf(*a);

    c->run();
    EXPECT_TRUE(ranClean(*c)) << eventsOf(*c);
    EXPECT_TRUE(c->read(name) == QByteArray(size, 'a')) << eventsOf(*c);

    const QByteArray now = a->read(name);
    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    for (RunComputer* each : {b.get(), c.get()}) {
        each->run();
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(each->read(name) == now) << eventsOf(*each);
    }

    ASSERT_TRUE(QFile::remove(c->path(name)));
    for (RunComputer* each : {c.get(), a.get(), b.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_FALSE(each->exists(name)) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("notiz.txt")), QByteArray("bleibt")) << eventsOf(*each);
    }
}

// With versions, a file saved during every read of its new version keeps the version before as the newest:
// B gets that one, and the next run adds the file's present state as a version of its own.
TEST(UserFileDuringRunVersions, ANewVersionSavedDuringEveryReadIsNotAdded)
{
    TwoOnOneFolder two(QStringLiteral("version"));
    RunComputer& a = two.a;
    RunComputer& b = two.b;
    const QString name = QStringLiteral("film.dat");
    const qint64 size = 4 << 20;
    a.write(name, QByteArray(size, 'a'), kMonday);
    a.run();
    a.write(name, QByteArray(size, 'b'), kTuesday);
    QList<char> states = {'a', 'b'};
    ASSERT_GT(runSavingDuringReads(a, name, size, 10, states), 1) << a.recorder.events.join(u'\n').toStdString();
    EXPECT_TRUE(endedBadly(a));
    EXPECT_EQ(a.recorder.events.filter(name + QStringLiteral(": während des Hochladens geändert")).size(), 1)
        << a.recorder.events.join(u'\n').toStdString();

    b.run();
    EXPECT_TRUE(b.read(name) == QByteArray(size, 'a')) << b.recorder.events.join(u'\n').toStdString();
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    b.run();
    EXPECT_TRUE(b.read(name) == a.read(name)) << b.recorder.events.join(u'\n').toStdString();
}

// B's run fetches A's newer version while B's user saves the file: the save is the newest state and stays,
// the run names the file and ends with status 1, and no side file is left.
TEST_P(UserFileDuringRun, ASaveWhileTheNewVersionArrivesIsKeptAndNamed)
{
    const QString name = QStringLiteral("postfach.dat");
    a->write(name, QByteArray(3 << 20, 'a'), kMonday);
    a->run();
    b->run();
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
    a->write(name, QByteArray(3 << 20, 'n'), kTuesday);
    a->run();
    ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);

    // The fetch goes on until the program has saved: it waits for the side file, not for a time.
    const QByteArray save = "Posteingang, gerade gespeichert";
    SavingProgram program(b->path(name), save);
    bool sawSave = false;
    b->recorder.duringTransfer = [&] {
        if (!sawSave && !QDir(b->docs()).entryList({name + QStringLiteral(".~*")}, QDir::Files).isEmpty())
            sawSave = program.saved();
    };
    b->run();
    b->recorder.duringTransfer = nullptr;
    ASSERT_TRUE(sawSave) << eventsOf(*b);

    EXPECT_TRUE(b->read(name) == save);
    EXPECT_TRUE(endedBadly(*b)) << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(name + QStringLiteral(": während des Herunterladens geändert")).size(), 1)
        << eventsOf(*b);
    EXPECT_EQ(leftovers(b->docs(), {name}), QStringList()) << eventsOf(*b);

    // The next run finds both sides changed: a conflict, and neither text is lost.
    b->run();
    EXPECT_TRUE(endedBadly(*b)) << eventsOf(*b);
    EXPECT_TRUE(b->read(name) == save);
    a->run();
    EXPECT_TRUE(a->read(name) == QByteArray(3 << 20, 'n'));
}

// B's run fetches a file new to B while B's user saves a file of that name: the user's file stays, the run names
// it and ends with status 1, and no side file is left.
TEST_P(UserFileDuringRun, AFileSavedUnderANewFilesNameWhileItArrivesIsKept)
{
    const QString name = QStringLiteral("neu.dat");
    a->write(name, QByteArray(3 << 20, 'n'), kMonday);
    a->run();
    ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);

    const QByteArray save = "eigene Notiz, gerade gespeichert";
    SavingProgram program(b->path(name), save);
    bool sawSave = false;
    b->recorder.duringTransfer = [&] {
        if (!sawSave && !QDir(b->docs()).entryList({name + QStringLiteral(".~*")}, QDir::Files).isEmpty())
            sawSave = program.saved();
    };
    b->run();
    b->recorder.duringTransfer = nullptr;
    ASSERT_TRUE(sawSave) << eventsOf(*b);

    EXPECT_TRUE(b->read(name) == save);
    EXPECT_TRUE(endedBadly(*b)) << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(name + QStringLiteral(": während des Herunterladens geändert")).size(), 1)
        << eventsOf(*b);
    EXPECT_EQ(leftovers(b->docs(), {name}), QStringList()) << eventsOf(*b);
}

// Two computers write texts of one size dated the same second. Their contents differ: a conflict, named on
// every run, and both texts stay. The same bytes on both sides are no conflict.
TEST_P(UserFileDuringRun, TwoEditsOfOneSizeInOneSecondAreComparedByContent)
{
    struct Case
    {
        const char* what;
        bool knownBefore; // synchronised once before both edits, or made new on both computers
        QByteArray textA;
        QByteArray textB;
    };
    // The conflicts stay: a case whose run must end well comes first.
    const Case cases[] = {
        {"the same edit on both", true, "Text von Rechner A", "Text von Rechner A"},
        {"edited on both", true, "Text von Rechner A", "Text von Rechner B"},
        {"new on both", false, "Text von Rechner A", "Text von Rechner B"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("notiz%1.txt").arg(++n);
        if (c.knownBefore) {
            a->write(name, "Anfang", kMonday);
            a->run();
            b->run();
            ASSERT_EQ(b->read(name), QByteArray("Anfang"));
        }
        a->write(name, c.textA, kTuesday);
        b->write(name, c.textB, kTuesday);
        a->run();
        ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);
        const bool differ = c.textA != c.textB;
        for (int round = 0; round < 2; ++round) {
            b->run();
            EXPECT_EQ(endedBadly(*b), differ) << eventsOf(*b);
            EXPECT_EQ(b->recorder.warnings.filter(name + QStringLiteral(": lokal+im Sync-Folder verändert - ")).size(),
                      differ ? 1 : 0)
                << eventsOf(*b);
            EXPECT_EQ(b->read(name), c.textB);
            a->run();
            EXPECT_EQ(a->read(name), c.textA);
        }
        // A third computer gets A's text, which reached the exchange folder first.
        auto third = computer(QStringLiteral("c%1").arg(n));
        third->run();
        EXPECT_EQ(third->read(name), c.textA);
    }
}

// The user saves the file after the run decided to send it and before its bytes are read (a question stood
// open, or other files went first): what goes up carries the record of what is sent, and the other computer
// gets it whole with its date.
TEST_P(UserFileDuringRun, ASaveBetweenTheDecisionAndTheUploadGoesWithItsOwnRecord)
{
    const QString name = QStringLiteral("brief.txt");
    a->write(name, "erster Stand", kMonday);
    a->run();
    b->run();
    ASSERT_EQ(b->read(name), QByteArray("erster Stand"));
    a->write(name, "zweiter Stand", kTuesday);
    a->recorder.triggerOn = QStringLiteral("upload ");
    a->recorder.trigger = [&] { a->write(name, "dritter Stand, länger", kWednesday); };
    a->run();
    EXPECT_FALSE(a->recorder.trigger) << "never uploaded\n" << eventsOf(*a);
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(name), a->read(name));
    EXPECT_EQ(b->modified(name), kWednesday);
}

// A file of the folder is a link to a file elsewhere that another program reads and writes: a new version
// replaces the content of that file, the link stays a link, and the program's writes travel. The user's link
// holds in the user's own folder and in a sticky folder open to all (as /tmp), where nobody else may replace it.
TEST_P(UserFileDuringRun, ALinkedFileGetsTheNewContentAndStaysALink)
{
    const struct
    {
        const char* what;
        mode_t folder;
    } cases[] = {
        {"the user's own folder", 0755},
        {"a sticky folder open to all", 01777},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(b->docs()).constData(), c.folder), 0);
        const QString name = QStringLiteral("konto%1.txt").arg(++n);
        a->write(name, "Stand Montag", kMonday);
        a->run();
        b->run();
        ASSERT_EQ(b->read(name), QByteArray("Stand Montag"));
        // B keeps the file elsewhere and links to it (the rename keeps its date).
        const QString real = root.file(QStringLiteral("b/extern%1/").arg(n) + name);
        QDir().mkpath(QFileInfo(real).absolutePath());
        ASSERT_TRUE(QFile::rename(b->path(name), real));
        ASSERT_TRUE(QFile::link(QStringLiteral("../extern%1/").arg(n) + name, b->path(name)));
        b->run();
        ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);

        a->write(name, "Stand Dienstag, neu", kTuesday);
        a->run();
        b->run();
        EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
        EXPECT_TRUE(QFileInfo(b->path(name)).isSymLink());
        EXPECT_EQ(b->read(name), QByteArray("Stand Dienstag, neu"));
        EXPECT_EQ(leftovers(QFileInfo(real).absolutePath() + QLatin1Char('/'), {name}), QStringList());

        // The other program writes the real file; the change travels to A.
        QProcess program;
        program.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("printf 'Stand Mittwoch' > \"$1\""), QStringLiteral("sh"), real});
        ASSERT_TRUE(program.waitForFinished());
        b->run();
        EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
        a->run();
        EXPECT_EQ(a->read(name), QByteArray("Stand Mittwoch"));
    }
}

// A link back to a folder the walk is inside is named once and not followed: the run ends, leaves no lock,
// and no file travels twice.
TEST(UserFileDuringRunWalk, ALinkToAFolderAboveIsNamedOnceAndNotFollowed)
{
    struct Case
    {
        const char* what;
        QList<QPair<QString, QString>> links; // link below the folder, what it points to
    };
    const Case cases[] = {
        {"one link to the parent", {{QStringLiteral("Projekt/zurueck"), QStringLiteral("..")}}},
        {"two links",
         {{QStringLiteral("Projekt/zurueck"), QStringLiteral("..")},
          {QStringLiteral("Projekt/hier"), QStringLiteral(".")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        const QString exchange = place.file(QStringLiteral("exchange/"));
        QDir().mkpath(exchange);
        RunComputer first(place, QStringLiteral("a"), exchange);
        RunComputer second(place, QStringLiteral("b"), exchange);
        first.write(QStringLiteral("Projekt/plan.txt"), "Plan", kMonday);
        first.write(QStringLiteral("brief.txt"), "Brief", kMonday);
        for (const auto& [link, to] : c.links)
            ASSERT_TRUE(QFile::link(to, first.path(link)));

        first.run();
        EXPECT_TRUE(endedBadly(first)) << first.recorder.events.join(u'\n').toStdString();
        for (const auto& [link, to] : c.links)
            EXPECT_EQ(first.recorder.errors.filter(link).size(), 1) << first.recorder.events.join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(exchange + QStringLiteral("index.dat.lock")))
            << filesBelow(exchange).join(u' ').toStdString();
        second.run();
        EXPECT_EQ(filesBelow(second.docs()),
                  QStringList({QStringLiteral("Projekt/plan.txt"), QStringLiteral("brief.txt")}));
    }
}

// B turned the file Kunden into a folder while A edited it: the download fails and names the file, and
// its side file goes with it, so nothing travels under its name.
TEST_P(UserFileDuringRun, AFetchThatCannotTakeItsPlaceLeavesNoSideFile)
{
    const QString name = QStringLiteral("Kunden");
    a->write(name, "Kundenliste 1", kMonday);
    a->run();
    b->run();
    ASSERT_EQ(b->read(name), QByteArray("Kundenliste 1"));
    ASSERT_TRUE(QFile::remove(b->path(name)));
    b->write(QStringLiteral("Kunden/mueller.txt"), "Müller", kTuesday);
    a->write(name, "Kundenliste 2, länger", kWednesday);
    a->run();

    b->run();
    EXPECT_TRUE(endedBadly(*b)) << eventsOf(*b);
    EXPECT_EQ(leftovers(b->docs(), {QStringLiteral("Kunden/mueller.txt")}), QStringList()) << eventsOf(*b);
    b->run();
    a->run();
    for (const QString& file : filesBelow(a->docs()))
        EXPECT_FALSE(file.contains(QStringLiteral(".~"))) << file.toStdString();
}

// An hourly job rewrites a file with the same size: an hour later is a change on a file system that keeps
// its dates in UTC, and the new text travels.
TEST_P(UserFileDuringRun, AnEditAnHourLaterTravels)
{
    const QString name = QStringLiteral("stunde.txt");
    a->write(name, "Stand 09 Uhr", kMonday);
    a->run();
    b->run();
    ASSERT_EQ(b->read(name), QByteArray("Stand 09 Uhr"));
    a->write(name, "Stand 10 Uhr", kMonday.addSecs(3600));
    a->run();
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    b->run();
    EXPECT_EQ(b->read(name), QByteArray("Stand 10 Uhr")) << eventsOf(*b);
    EXPECT_EQ(b->modified(name), kMonday.addSecs(3600));
}

INSTANTIATE_TEST_SUITE_P(Run,
                         UserFileDuringRun,
                         ::testing::Values(ExchangeParam{ExchangeKind::Path, false},
                                           ExchangeParam{ExchangeKind::Path, true},
                                           ExchangeParam{ExchangeKind::Ftp, false},
                                           ExchangeParam{ExchangeKind::WebDav, false},
                                           ExchangeParam{ExchangeKind::WebDavNginx, false},
                                           ExchangeParam{ExchangeKind::WebDavRclone, false},
                                           ExchangeParam{ExchangeKind::Script, false},
                                           ExchangeParam{ExchangeKind::LinklessFuse, false},
                                           ExchangeParam{ExchangeKind::RcloneMount, false}),
                         paramName);
