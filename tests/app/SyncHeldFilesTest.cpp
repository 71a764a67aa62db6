// Files whose deletion A holds back, on three computers whose deletions travel both ways: whatever runs A's
// configuration next (an earlier release, a run whose configuration cannot be saved), no copy on B or C goes.
// The message names the narrowest folder that holds them, the switch it prints confirms exactly them, also for
// a folder emptied on purpose; the preview and the file list show them as held.
#include "ConfigViews.h"

#include "ExchangeRoads.h"
#include "base/StdModulText.h"
#include "support/PrivateMounts.h"
#include "support/Screenshot.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QString kGuard = QStringLiteral("fehlen auf einmal");

struct LoggedRun
{
    ProgramRun run;
    QString log; // what this run added to the computer's log
};

LoggedRun runLogged(const Computer& computer,
                    const QStringList& switches = kSyncAndExit,
                    const QString& program = QStringLiteral(SYNC_PROGRAM))
{
    const qsizetype before = computer.log().size();
    LoggedRun logged{runSync(computer, switches, program), {}};
    logged.log = computer.log().mid(before);
    return logged;
}

std::string shownRun(const LoggedRun& logged)
{
    const QString text = QStringLiteral("status ") + QString::number(logged.run.status) + QStringLiteral("\nstderr: ") +
                         logged.run.err + QStringLiteral("\nlog of the run:\n") + logged.log;
    return text.toStdString();
}

// The words of a command line as a POSIX shell splits it: blanks between words, '…' quotes, '\'' a quote.
QStringList shellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u' ') {
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            word += line.mid(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == u'\\' && i + 1 < line.size()) {
            word += line.at(++i);
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// The headless command a run's message prints, as the user types it: its words after "sync".
QStringList printedCommand(const QString& log)
{
    static const QRegularExpression printed(QStringLiteral("mit dem Schalter -deletevanished \\(sync (.+? -exit)\\)"));
    const QRegularExpressionMatch match = printed.match(log);
    return match.hasMatch() ? shellWords(match.captured(1)) : QStringList();
}

// The printed command run on the computer (its ini file beside it, as every run of the computer has it).
LoggedRun runPrinted(const Computer& computer, const QStringList& words)
{
    const qsizetype before = computer.log().size();
    QStringList arguments = words;
    arguments.insert(1, QStringLiteral("-ini"));
    arguments.insert(2, computer.ini);
    LoggedRun logged{runProgram(QStringLiteral(SYNC_PROGRAM), arguments, computer.home), {}};
    logged.log = computer.log().mid(before);
    return logged;
}

QStringList heldNames(qsizetype count, const QString& folder = QStringLiteral("sub"))
{
    QStringList names;
    for (qsizetype i = 1; i <= count; ++i)
        names << QStringLiteral("%1/h%2.txt").arg(folder).arg(i);
    return names;
}

// Three computers in step on B's files: the held ones and two beside them.
struct Scene
{
    TempDir root;
    Exchange exchange;
    std::optional<Computer> a;
    std::optional<Computer> b;
    std::optional<Computer> c;
    QStringList held = heldNames(10);
    QStringList kept{QStringLiteral("r1.txt"), QStringLiteral("r2.txt")};

    QString start(Road road)
    {
        const QString why = exchange.start(road, root);
        if (!why.isEmpty())
            return why;
        a.emplace(root, QStringLiteral("a"), exchange.location, kFlags);
        b.emplace(root, QStringLiteral("b"), exchange.location, kFlags);
        c.emplace(root, QStringLiteral("c"), exchange.location, kFlags);
        for (const QString& name : held + kept)
            b->write(name, name.toUtf8());
        for (const Computer* each : {&*b, &*a, &*c}) {
            const LoggedRun run = runLogged(*each);
            if (run.run.status != 0)
                return QString::fromStdString(shownRun(run));
        }
        return {};
    }
    // How many computers hold each held file as B made it.
    QList<int> copies() const
    {
        QList<int> counts;
        for (const QString& name : held) {
            int count = 0;
            for (const Computer* each : {&*a, &*b, &*c})
                count += each->read(name) == name.toUtf8() ? 1 : 0;
            counts << count;
        }
        return counts;
    }
};

QList<int> everywhere(qsizetype files)
{
    return QList<int>(files, 3);
}

} // namespace

// A holds 10 files gone at once, over two runs; A's user edits r1.txt and goes back to an earlier release (or two,
// one after the other). Every earlier run takes the held files as not known on A and fetches them: B and C keep
// theirs, A has all ten again, and A's edit travels. Back on this release nothing is held and every run ends well.
TEST(HeldFiles, AnEarlierReleaseFetchesHeldFilesInsteadOfDeletingThem)
{
    const QString e915901 = qEnvironmentVariable("VUSK_SYNC_E915901");
    const QString r73001d6 = qEnvironmentVariable("VUSK_SYNC_73001D6");
    struct Case
    {
        const char* what;
        QStringList releases;
    };
    QList<Case> cases;
    if (QFileInfo(r73001d6).isExecutable())
        cases << Case{"73001d6", {r73001d6}};
    if (QFileInfo(e915901).isExecutable())
        cases << Case{"e915901", {e915901}};
    if (cases.size() == 2)
        cases << Case{"e915901, then 73001d6", {e915901, r73001d6}};
    if (cases.isEmpty())
        GTEST_SKIP() << "VUSK_SYNC_E915901 and VUSK_SYNC_73001D6 name no sync built from commits e915901 and 73001d6";
    for (const Case& k : cases) {
        for (const Road road : {Road::Path, Road::Nginx}) {
            SCOPED_TRACE(std::string(k.what) + (road == Road::Path ? " on a path" : " on nginx"));
            Scene s;
            const QString why = s.start(road);
            ASSERT_TRUE(why.isEmpty()) << why.toStdString();
            ASSERT_TRUE(QDir(s.a->docs + QStringLiteral("/sub")).removeRecursively());
            for (int round = 0; round < 2; ++round) {
                const LoggedRun byA = runLogged(*s.a);
                EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
                EXPECT_TRUE(byA.log.contains(kGuard)) << shownRun(byA);
            }
            s.a->write(QStringLiteral("r1.txt"), "von A");

            for (const QString& release : k.releases) {
                const LoggedRun earlier = runLogged(*s.a, kSyncAndExit, release);
                EXPECT_FALSE(earlier.log.contains(QStringLiteral("deletesync"))) << shownRun(earlier);
            }
            for (int round = 0; round < 2; ++round) {
                for (const Computer* each : {&*s.b, &*s.c}) {
                    const LoggedRun run = runLogged(*each);
                    EXPECT_EQ(run.run.status, 0) << shownRun(run);
                }
            }
            EXPECT_EQ(s.copies(), everywhere(s.held.size()));
            for (const Computer* each : {&*s.a, &*s.b, &*s.c})
                EXPECT_EQ(each->read(QStringLiteral("r1.txt")), QByteArray("von A"));

            for (const Computer* each : {&*s.a, &*s.b, &*s.c}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_FALSE(run.log.contains(kGuard)) << shownRun(run);
            }
            EXPECT_EQ(s.copies(), everywhere(s.held.size()));
        }
    }
}

// A's configuration cannot be replaced (immutable, else a bind mount on it): A's runs name the failed save, while
// B saves four new files each round, so that the held ten are soon fewer than half of what A has in step. Three
// rounds on, nothing held is gone on B or C; once the file can be written, the hold is still there, and the word
// the message prints deletes exactly the ten everywhere.
TEST(HeldFiles, AHoldStandsWhenTheConfigurationCannotBeSaved)
{
    Scene s;
    const QString why = s.start(Road::Path);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    std::optional<PrivateMounts> mounts;
    std::optional<Immutable> immutable;
    immutable.emplace(s.a->config);
    if (!immutable->ok) {
        immutable.reset();
        mounts.emplace();
        if (!mounts->bind(s.a->config, s.a->config))
            GTEST_SKIP() << "neither chattr +i nor a bind mount: " << mounts->reason().toStdString();
    }
    ASSERT_TRUE(QDir(s.a->docs + QStringLiteral("/sub")).removeRecursively());

    QStringList saved;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 1; i <= 4; ++i) {
            saved << QStringLiteral("neu%1-%2.txt").arg(round).arg(i);
            s.b->write(saved.last(), "von B");
        }
        LoggedRun run = runLogged(*s.b);
        EXPECT_EQ(run.run.status, 0) << shownRun(run);
        const LoggedRun byA = runLogged(*s.a);
        EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
        EXPECT_TRUE(byA.log.contains(QStringLiteral("kann nicht geschrieben werden"))) << shownRun(byA);
        EXPECT_FALSE(byA.log.contains(QStringLiteral("deletesync"))) << shownRun(byA);
        for (const Computer* each : {&*s.c, &*s.b}) {
            run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
        }
        QList<int> onBAndC;
        for (const QString& name : s.held)
            onBAndC << (s.b->read(name) == name.toUtf8() ? 1 : 0) + (s.c->read(name) == name.toUtf8() ? 1 : 0);
        EXPECT_EQ(onBAndC, QList<int>(s.held.size(), 2));
        for (const QString& name : saved)
            EXPECT_EQ(s.a->read(name), QByteArray("von B")) << name.toStdString();
    }

    immutable.reset();
    mounts.reset();
    LoggedRun byA = runLogged(*s.a);
    EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
    EXPECT_TRUE(byA.log.contains(s.a->docs + QStringLiteral("/sub: 10 Dateien"))) << shownRun(byA);
    const QStringList word = printedCommand(byA.log);
    ASSERT_FALSE(word.isEmpty()) << shownRun(byA);
    byA = runPrinted(*s.a, word);
    EXPECT_EQ(byA.run.status, 0) << shownRun(byA);
    EXPECT_EQ(byA.log.count(QStringLiteral("deletesync")), s.held.size()) << shownRun(byA);
    for (const Computer* each : {&*s.b, &*s.c, &*s.a}) {
        const LoggedRun run = runLogged(*each);
        EXPECT_EQ(run.run.status, 0) << shownRun(run);
    }
    EXPECT_EQ(s.copies(), QList<int>(s.held.size(), 0));
    for (const Computer* each : {&*s.a, &*s.b, &*s.c}) {
        for (const QString& name : s.kept + saved)
            EXPECT_TRUE(QFileInfo::exists(each->docs + QLatin1Char('/') + name)) << name.toStdString();
    }
}

// A folder whose files are all gone while the configuration says they were in step: a configured folder emptied
// on purpose (on a path, on nginx, one named with a blank and an umlaut), or a subfolder emptied before the last
// save (as after a run of an earlier release). Each run names it and prints the switch; the switch as printed
// deletes its files once everywhere, every later run ends well, and a file B saves there later reaches A.
TEST(HeldFiles, TheWordAnEmptiedFoldersMessagePrintsConfirmsIt)
{
    struct Case
    {
        const char* what;
        Road road;
        const char* docs;  // A's configured folder, "" for the fixture's
        const char* below; // the emptied folder below it, "" for the configured folder itself
    };
    const Case cases[] = {
        {"a configured folder on a path", Road::Path, "", ""},
        {"a configured folder on nginx", Road::Nginx, "", ""},
        {"a configured folder with a blank and an umlaut", Road::Path, "Zweite Ablage Ü", ""},
        {"a subfolder emptied before the last save", Road::Path, "", "Bilder/Urlaub"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(k.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        Computer made(root, QStringLiteral("a"), exchange.location, kFlags);
        if (*k.docs) {
            made.docs = made.folder + QString::fromUtf8(k.docs);
            QDir().mkpath(made.docs);
            made.writeConfig(exchange.location, kFlags);
        }
        const Computer& a = made;
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        const QString below = QString::fromUtf8(k.below);
        const QStringList files = heldNames(6, below.isEmpty() ? QStringLiteral("Fotos") : below);
        const QString beside = QStringLiteral("Brief.txt");
        for (const QString& name : files)
            b.write(name, name.toUtf8());
        if (!below.isEmpty())
            b.write(beside, "Brief");
        for (const Computer* each : {&b, &a, &c}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        const QString emptied = below.isEmpty() ? a.docs : a.docs + QLatin1Char('/') + below;
        if (below.isEmpty()) {
            ASSERT_TRUE(QDir(a.docs).removeRecursively() && QDir().mkpath(a.docs));
        } else {
            for (const QString& name : files)
                ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + name));
            // Emptied before the configuration was last saved.
            const QString before = QString::number(QFileInfo(a.config).lastModified().toSecsSinceEpoch() - 3600);
            ASSERT_EQ(
                QProcess::execute(QStringLiteral("touch"),
                                  {QStringLiteral("-m"), QStringLiteral("-d"), QLatin1Char('@') + before, emptied}),
                0);
        }
        LoggedRun byA = runLogged(a);
        EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
        EXPECT_TRUE(byA.log.contains(emptied + QStringLiteral(": nicht erreichbar (leer"))) << shownRun(byA);
        const QStringList word = printedCommand(byA.log);
        ASSERT_EQ(word.mid(0, 4),
                  (QStringList{a.config, QStringLiteral("-sync"), QStringLiteral("-deletevanished"), emptied}))
            << shownRun(byA);

        byA = runPrinted(a, word);
        EXPECT_EQ(byA.run.status, 0) << shownRun(byA);
        EXPECT_EQ(byA.log.count(QStringLiteral("deletesync")), files.size()) << shownRun(byA);
        for (const Computer* each : {&b, &c, &a}) {
            const LoggedRun run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
            for (const QString& name : files)
                EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + name)) << name.toStdString();
            if (!below.isEmpty()) {
                EXPECT_EQ(each->read(beside), QByteArray("Brief"));
            }
        }
        b.write(QStringLiteral("später.txt"), "von B");
        for (const Computer* each : {&b, &a}) {
            const LoggedRun run = runLogged(*each);
            EXPECT_EQ(run.run.status, 0) << shownRun(run);
        }
        EXPECT_EQ(a.read(QStringLiteral("später.txt")), QByteArray("von B"));
    }
}

// 50 photos gone at once from Fotos beside five documents elsewhere: the run names Fotos (not the whole folder)
// with its count and the switch for Fotos, and each photo in the log; the preview lists the photos as held, never
// as deletions, and the run after it deletes none; the file list shows Fotos and its photos as held.
TEST(HeldFiles, ThePreviewAndTheFileListShowWhatIsHeld)
{
    ConfigWindow w;
    QStringList photos;
    for (int i = 1; i <= 50; ++i)
        photos << QStringLiteral("Fotos/bild%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& name : photos)
        writeFileAt(w.docs + QLatin1Char('/') + name, name.toUtf8());
    for (int i = 1; i <= 5; ++i)
        writeFileAt(w.docs + QStringLiteral("/Briefe/brief%1.txt").arg(i), "Brief");
    w.writeConfig(kFlags, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
    b.run(kDeleteBothWays);
    ASSERT_EQ(b.read(photos.first()), photos.first().toUtf8());

    const QString fotos = w.docs + QStringLiteral("/Fotos");
    ASSERT_TRUE(QDir(fotos).removeRecursively());
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_NE(w.control.ResultType, 0);
    const QString result = w.control.ResultText;
    EXPECT_TRUE(result.contains(fotos + QStringLiteral(": 50 von 50 Dateien, die hier abgeglichen waren, ") + kGuard))
        << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral(" -sync -deletevanished ") + StdModul::ShellWord(fotos) +
                                QStringLiteral(" -exit")))
        << result.toStdString();
    EXPECT_FALSE(result.contains(w.docs + QStringLiteral(": "))) << result.toStdString();
    const QStringList logged = rowTexts(w.sheet).filter(QStringLiteral(": fehlt hier, zurückgehalten"));
    EXPECT_EQ(logged.size(), photos.size()) << rowTexts(w.sheet).join(u'\n').toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Vorschau")));
    const QStringList rows = rowTexts(w.sheet);
    EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^\\$Docs/Fotos/.*\tzurückgehalten, bis Sie es "
                                                            "bestätigen$")))
                  .size(),
              photos.size())
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.filter(QStringLiteral("Datei im Sync-Folder löschen")).size(), 0) << rows.join(u'\n').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-held-files-preview"));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    b.run(kDeleteBothWays);
    for (const QString& name : photos)
        EXPECT_EQ(b.read(name), name.toUtf8()) << name.toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    w.clickButton(QStringLiteral("EDITSYNC"));
    w.open(QStringLiteral("$Docs"));
    EXPECT_EQ(w.row(QStringLiteral("$Docs"))->GetSubText(3),
              QStringLiteral("50 Dateien zurückgehalten, bis Sie es "
                             "bestätigen"));
    EXPECT_EQ(w.row(QStringLiteral("Fotos"))->GetSubText(3),
              QStringLiteral("50 Dateien zurückgehalten, bis Sie es "
                             "bestätigen"));
    EXPECT_EQ(w.row(QStringLiteral("Briefe"))->GetSubText(3), QString());
    w.open(QStringLiteral("Fotos"));
    EXPECT_EQ(w.row(QStringLiteral("bild01.jpg"))->GetSubText(3),
              QStringLiteral("zurückgehalten, bis Sie es bestätigen"));
    // Until the user confirms, no run deletes it: the list says no action, not a deletion.
    EXPECT_EQ(w.row(QStringLiteral("bild01.jpg"))->GetSubText(4), QStringLiteral("keine Aktion"));
    SaveScreenshot(&w.form, QStringLiteral("sync-held-files-listed"));
}
