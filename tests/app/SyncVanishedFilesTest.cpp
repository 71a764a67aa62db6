// Most of a folder's files gone at once, on one of three computers whose deletions travel both ways: the real
// program without a display, and the window. The files that vanished are held, named at every run and deleted
// nowhere, however many files arrive or leave meanwhile; everything else in the folder travels as ever. They go
// only at the user's word (the switch the message names, or its way in the window), or come back.
#include "ConfigViews.h"

#include "ExchangeRoads.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "support/LoopDisk.h"
#include "support/ModalScript.h"
#include "support/PrivateMounts.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>

#include <optional>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QString kGuard = QStringLiteral("fehlen auf einmal");
const QString kOnPurpose = QStringLiteral("„markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen“");

QStringList documents(qsizetype count)
{
    QStringList names;
    for (qsizetype i = 1; i <= count; ++i)
        names << QStringLiteral("dokument%1.txt").arg(i);
    return names;
}

struct LoggedRun
{
    ProgramRun run;
    QString log; // what this run added to the computer's log
};

LoggedRun runLogged(const Computer& computer, const QStringList& more = {})
{
    const qsizetype before = computer.log().size();
    LoggedRun logged{
        runSync(computer, QStringList{QStringLiteral("-sync")} + more + QStringList{QStringLiteral("-exit")}), {}};
    logged.log = computer.log().mid(before);
    return logged;
}

std::string shownRun(const LoggedRun& logged)
{
    const QString text = QStringLiteral("status ") + QString::number(logged.run.status) + QStringLiteral("\nstderr: ") +
                         logged.run.err + QStringLiteral("\nlog of the run:\n") + logged.log;
    return text.toStdString();
}

// The words of the held files' line, from its folder on.
QString heldLine(const Computer& computer, const QString& count)
{
    return computer.docs + QStringLiteral(": ") + count + QStringLiteral(" Dateien, die hier abgeglichen waren, ") +
           kGuard;
}

bool copyWithDates(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to + QLatin1Char('/')}) == 0;
}

} // namespace

// Five of A's eight documents vanish at once: by a user's rm (on a path and on an FTP exchange folder), or as a
// stick made with the UUID of A's stick, holding the other three, is mounted in its place. Over three rounds A
// and B save new files whose names sort before and after the vanished ones: each round they reach every
// computer, while the five stay in the exchange folder and on B and C, and A's run names them and ends 1. Then
// the user's word without a display deletes them once everywhere; or A's own stick is back, the five are in step
// again, and what was saved on the other stick is held in its turn.
TEST(VanishedFiles, HeldFilesStayHeldWhateverArrivesUntilTheUsersWord)
{
    struct Case
    {
        const char* what;
        Road road;
        bool clone;
    };
    // The stick last: a machine without loop devices skips it alone.
    const Case cases[] = {
        {"path", Road::Path, false},
        {"FTP", Road::Ftp, false},
        {"WebDAV on nginx", Road::Nginx, false},
        {"a stick with the user's UUID", Road::Path, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir root;
        std::optional<PrivateMounts> mounts;
        std::optional<LoopDisk::OnAnotherDevice> mounted;
        const QString stick = root.file(QStringLiteral("stick.img"));
        const QString clone = root.file(QStringLiteral("klon.img"));
        if (k.clone) {
            mounts.emplace();
            if (!mounts->reason().isEmpty())
                GTEST_SKIP() << mounts->reason().toStdString();
            const QString why = LoopDisk::make(stick, QStringLiteral("ext4"));
            if (!why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            ASSERT_EQ(LoopDisk::make(clone, QStringLiteral("ext4"), LoopDisk::uuidOf(stick)), QString());
        }
        Exchange exchange;
        const QString why = exchange.start(k.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const Computer a(root, QStringLiteral("a"), exchange.location, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange.location, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange.location, kFlags);
        if (k.clone) {
            mounted.emplace(stick, a.docs, QStringList());
            ASSERT_TRUE(mounted->mounted());
        }
        const QStringList vanished{QStringLiteral("m1.txt"),
                                   QStringLiteral("m2.txt"),
                                   QStringLiteral("m3.txt"),
                                   QStringLiteral("m4.txt"),
                                   QStringLiteral("m5.txt")};
        const QStringList kept{QStringLiteral("r1.txt"), QStringLiteral("r2.txt"), QStringLiteral("r3.txt")};
        for (const QString& name : vanished + kept)
            b.write(name, name.toUtf8());
        for (const Computer* each : {&b, &a, &c}) {
            const LoggedRun run = runLogged(*each);
            ASSERT_EQ(run.run.status, 0) << shownRun(run);
        }
        if (k.clone) {
            const QString copy = root.file(QStringLiteral("kopie"));
            for (const QString& name : kept)
                ASSERT_TRUE(copyWithDates(a.docs + QLatin1Char('/') + name, copy));
            mounted.reset();
            mounted.emplace(clone, a.docs, QStringList());
            ASSERT_TRUE(mounted->mounted());
            ASSERT_TRUE(copyWithDates(copy + QStringLiteral("/."), a.docs));
        } else {
            for (const QString& name : vanished)
                ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + name));
        }

        QStringList saved;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            for (const char* first : {"a", "z"}) {
                for (const Computer* each : {&a, &b}) {
                    const QString name = QStringLiteral("%1%2-%3.txt")
                                             .arg(QLatin1String(first))
                                             .arg(round)
                                             .arg(each == &a ? QLatin1Char('a') : QLatin1Char('b'));
                    each->write(name, name.toUtf8());
                    saved << name;
                }
            }
            const LoggedRun byB = runLogged(b);
            EXPECT_EQ(byB.run.status, 0) << shownRun(byB);
            const LoggedRun byA = runLogged(a);
            EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
            EXPECT_TRUE(byA.log.contains(heldLine(a, round == 1 ? QStringLiteral("5 von 8") : QStringLiteral("5"))))
                << shownRun(byA);
            EXPECT_TRUE(byA.log.contains(QStringLiteral("-deletevanished"))) << shownRun(byA);
            EXPECT_FALSE(byA.log.contains(QStringLiteral("Datenträger"))) << shownRun(byA);
            for (const Computer* each : {&c, &b}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
            }
            for (const Computer* each : {&b, &c}) {
                for (const QString& name : vanished)
                    EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString();
            }
            for (const Computer* each : {&a, &b, &c}) {
                for (const QString& name : saved)
                    EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString();
            }
        }

        if (k.clone) {
            // The twelve files saved on the other stick are not on A's own: they are held now, counted against
            // the twenty in step, the five among them, which are back and in step.
            mounted.reset();
            mounted.emplace(stick, a.docs, QStringList());
            ASSERT_TRUE(mounted->mounted());
            LoggedRun byA = runLogged(a);
            EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
            EXPECT_TRUE(byA.log.contains(heldLine(a, QStringLiteral("12 von 20")))) << shownRun(byA);
            // A deletion made now is judged apart from the held files and travels.
            ASSERT_TRUE(QFile::remove(a.docs + QStringLiteral("/r1.txt")));
            byA = runLogged(a);
            EXPECT_TRUE(byA.log.contains(heldLine(a, QStringLiteral("12")))) << shownRun(byA);
            for (const Computer* each : {&b, &c}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_FALSE(QFileInfo::exists(each->docs + QStringLiteral("/r1.txt")));
                for (const QString& name : vanished + saved)
                    EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString();
            }
            for (const QString& name : vanished)
                EXPECT_EQ(a.read(name), name.toUtf8()) << name.toStdString();
            continue;
        }
        // The user's word without a display: each of the five is deleted once, then on B and C.
        LoggedRun byA = runLogged(a, {QStringLiteral("-deletevanished"), a.docs});
        EXPECT_EQ(byA.run.status, 0) << shownRun(byA);
        EXPECT_EQ(byA.log.count(QStringLiteral("deletesync")), vanished.size()) << shownRun(byA);
        for (int round = 1; round <= 2; ++round) {
            for (const Computer* each : {&b, &c, &a}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_FALSE(run.log.contains(kGuard)) << shownRun(run);
                for (const QString& name : vanished)
                    EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + name)) << name.toStdString();
                for (const QString& name : saved + kept)
                    EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString();
            }
        }
    }
}

// Where the files a folder had in step go: a few, or half, are deleted everywhere as ever; more than half, and
// more than a handful, delete nothing.
TEST(VanishedFiles, OnlyMoreThanHalfAndMoreThanAHandfulAreHeld)
{
    // Beside the documents one file stays: a folder emptied whole is named as emptied.
    struct Case
    {
        const char* what;
        qsizetype documents;
        qsizetype deleted;
        bool guarded;
    };
    const Case cases[] = {
        {"3 of 4", 3, 3, false},
        {"4 of 8", 7, 4, false},
        {"4 of 7", 6, 4, true},
        {"20 of 21", 20, 20, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange, kFlags);
        const QStringList names = documents(k.documents);
        for (const QString& name : names)
            a.write(name, name.toUtf8());
        a.write(QStringLiteral("bleibt.txt"), "bleibt");
        for (const Computer* each : {&a, &b})
            ASSERT_EQ(runSync(*each, {QStringLiteral("-sync"), QStringLiteral("-exit")}).status, 0);
        for (const QString& name : names.mid(0, k.deleted))
            ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + name));
        LoggedRun run = runLogged(a);
        EXPECT_EQ(run.run.status, k.guarded ? 1 : 0) << shownRun(run);
        EXPECT_EQ(run.log.contains(kGuard), k.guarded) << shownRun(run);
        run = runLogged(b);
        EXPECT_EQ(run.run.status, 0) << shownRun(run);
        for (const QString& name : names.mid(0, k.deleted))
            EXPECT_EQ(QFileInfo::exists(b.docs + QLatin1Char('/') + name), k.guarded) << name.toStdString();
    }
}

// A's documents hold a folder Alt of 20 files beside 10 others. The user renames Alt, removes it with rm -rf, or
// removes its files and leaves the folder: the 20 are held and named in the same words at every run, while in
// those runs A's new files and its own later deletions leave, and B's edits and C's deletions arrive. The switch
// naming the folder then deletes the 20 once, on every computer.
TEST(VanishedFiles, WhileAFolderIsHeldTheRestOfItTravels)
{
    enum class How { Renamed, Removed, Emptied };
    const std::pair<const char*, How> cases[] = {
        {"renamed", How::Renamed},
        {"rm -rf", How::Removed},
        {"its files removed", How::Emptied},
    };
    for (const auto& [what, how] : cases) {
        SCOPED_TRACE(what);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange, kFlags);
        QStringList old;
        for (int i = 1; i <= 20; ++i)
            old << QStringLiteral("Alt/d%1.txt").arg(i);
        for (const QString& name : old)
            a.write(name, name.toUtf8());
        for (int i = 1; i <= 10; ++i)
            a.write(QStringLiteral("n%1.txt").arg(i), "n");
        for (const Computer* each : {&a, &b, &c})
            ASSERT_EQ(runLogged(*each).run.status, 0);

        const QString folder = a.docs + QStringLiteral("/Alt");
        if (how == How::Renamed) {
            ASSERT_TRUE(QDir().rename(folder, a.docs + QStringLiteral("/Neu")));
        } else if (how == How::Removed) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder}), 0);
        } else {
            for (const QString& name : old)
                ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + name));
        }

        QStringList gone;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            const QString edited = QStringLiteral("n%1.txt").arg(round);
            b.write(edited, "von B");
            const QString deletedByC = QStringLiteral("n%1.txt").arg(round + 3);
            ASSERT_TRUE(QFile::remove(c.docs + QLatin1Char('/') + deletedByC));
            gone << deletedByC;
            const QString made = QStringLiteral("neu%1.txt").arg(round);
            a.write(made, "von A");
            if (round > 1) {
                gone << QStringLiteral("n%1.txt").arg(round + 6);
                ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + gone.last()));
            }
            for (const Computer* each : {&b, &c}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
            }
            const LoggedRun byA = runLogged(a);
            EXPECT_EQ(byA.run.status, 1) << shownRun(byA);
            // Named by the folder that holds them, and counted against its own files.
            const QString held = round == 1 ? QStringLiteral("20 von 20") : QStringLiteral("20");
            EXPECT_TRUE(byA.log.contains(folder + QStringLiteral(": ") + held +
                                         QStringLiteral(" Dateien, die hier abgeglichen waren, ") + kGuard))
                << shownRun(byA);
            EXPECT_FALSE(byA.log.contains(QStringLiteral("nicht erreichbar"))) << shownRun(byA);
            EXPECT_EQ(a.read(edited), QByteArray("von B"));
            for (const Computer* each : {&b, &c}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_EQ(each->read(made), QByteArray("von A"));
                for (const QString& name : old)
                    EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString();
                if (how == How::Renamed) {
                    EXPECT_EQ(each->read(QStringLiteral("Neu/d1.txt")), QByteArray("Alt/d1.txt"));
                }
            }
            for (const Computer* each : {&a, &b, &c}) {
                for (const QString& name : gone)
                    EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + name)) << name.toStdString();
            }
        }

        LoggedRun byA = runLogged(a, {QStringLiteral("-deletevanished"), folder});
        EXPECT_EQ(byA.run.status, 0) << shownRun(byA);
        EXPECT_EQ(byA.log.count(QStringLiteral("deletesync")), old.size()) << shownRun(byA);
        for (int round = 1; round <= 2; ++round) {
            for (const Computer* each : {&b, &c, &a}) {
                const LoggedRun run = runLogged(*each);
                EXPECT_EQ(run.run.status, 0) << shownRun(run);
                EXPECT_FALSE(run.log.contains(kGuard)) << shownRun(run);
                EXPECT_FALSE(run.log.contains(QStringLiteral("deletesync"))) << shownRun(run);
                for (const QString& name : old)
                    EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + name)) << name.toStdString();
                EXPECT_EQ(each->read(QStringLiteral("neu1.txt")), QByteArray("von A"));
            }
        }
    }
}

// The switch names a folder of the configuration and goes with a run; anything else runs nothing.
TEST(VanishedFiles, TheSwitchNamesAFolderOfTheConfiguration)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("austausch/"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange, kFlags);
    a.write(QStringLiteral("eins.txt"), "1");
    const struct
    {
        QStringList line;
        int status;
        const char* said;
    } rows[] = {
        {{QStringLiteral("-sync"), QStringLiteral("-deletevanished"), root.file(QStringLiteral("anderswo"))},
         1,
         "liegt in keinem Ordner der Konfiguration. Nichts ausgeführt"},
        {{QStringLiteral("-deletevanished"), a.docs}, 1, "-deletevanished braucht -sync"},
        {{QStringLiteral("-sync"), QStringLiteral("-deletevanished")}, 1, "-deletevanished braucht einen Ordner"},
        // Nothing held there: the run goes as ever and says so.
        {{QStringLiteral("-sync"), QStringLiteral("-deletevanished"), a.docs + QStringLiteral("/Alt")},
         0,
         "darin hält dieser Lauf keine Datei zurück"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.join(u' ').toStdString());
        const ProgramRun run = runSync(a, row.line + QStringList{QStringLiteral("-exit")});
        EXPECT_EQ(run.status, row.status) << shown(run, a);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(row.said))) << shown(run, a);
        EXPECT_EQ(QFileInfo::exists(exchange + QStringLiteral("eins.txt")), row.status == 0);
    }
}

namespace {

// The captions a message names in the window („…“), in their order.
QStringList captionsOf(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("„([^“]+)“"));
    QStringList captions;
    for (auto match = quoted.globalMatch(text); match.hasNext();)
        captions << match.next().captured(1);
    return captions;
}

// "Ja" to the delete question of the entry, the question pictured first.
void deleteAnsweredYes(ConfigWindow& w, const QString& bar, const QString& entry, const QString& picture)
{
    // The question as the program shows it, with its German buttons.
    EXPECT_TRUE(InstallQtTranslations());
    DialogPrompter dialogs;
    Prompter* before = Prompter::install(&dialogs);
    PopupSeen seen;
    answerPopup(seen, entry);
    ModalScript script(30000);
    script.then<QMessageBox>([picture](QMessageBox* box) {
        SaveScreenshot(box, picture);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(clickCaption(*w.control.vuskMenuBar1, bar));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    Prompter::install(before);
    InstallQtTranslations(QStringLiteral("English"));
}

} // namespace

// The way the message names, answered "Ja" in the window with the files marked: they leave the list and the
// exchange folder, A's runs succeed again and B and C delete their copies. The names are deleted, not excluded:
// a new file under one of them later travels.
TEST(VanishedFiles, TheWayTheMessageNamesDeletesThemEverywhere)
{
    ConfigWindow w;
    const QStringList names = documents(5);
    for (const QString& name : names)
        writeFileAt(w.docs + QLatin1Char('/') + name, name.toUtf8());
    writeFileAt(w.docs + QStringLiteral("/bleibt.txt"), "bleibt");
    w.writeConfig(kFlags, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
    RunComputer cc(w.world.root, QStringLiteral("c"), w.exchange);
    b.run(kDeleteBothWays);
    cc.run(kDeleteBothWays);
    ASSERT_EQ(cc.read(names.first()), names.first().toUtf8());

    for (const QString& name : names)
        ASSERT_TRUE(QFile::remove(w.docs + QLatin1Char('/') + name));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_NE(w.control.ResultType, 0);
    EXPECT_TRUE(w.control.ResultText.contains(w.docs + QStringLiteral(": 5 von 6 Dateien")))
        << w.control.ResultText.toStdString();
    EXPECT_TRUE(w.control.ResultText.contains(kOnPurpose)) << w.control.ResultText.toStdString();
    b.run(kDeleteBothWays);
    ASSERT_EQ(b.read(names.first()), names.first().toUtf8());

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    w.clickButton(QStringLiteral("EDITSYNC"));
    w.open(QStringLiteral("$Docs"));
    w.select(names.first());
    for (const QString& name : names.mid(1))
        w.select(name, Qt::ControlModifier);
    deleteAnsweredYes(w,
                      QStringLiteral("Löschen"),
                      QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen"),
                      QStringLiteral("sync-held-files-deleted-question"));
    EXPECT_FALSE(configured(w.config).join(u' ').contains(QStringLiteral("dokument")))
        << configured(w.config).join(u' ').toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    for (RunComputer* other : {&b, &cc}) {
        other->run(kDeleteBothWays);
        for (const QString& name : names)
            EXPECT_FALSE(other->exists(name)) << name.toStdString();
        EXPECT_EQ(other->read(QStringLiteral("bleibt.txt")), QByteArray("bleibt"));
    }

    writeFileAt(w.docs + QLatin1Char('/') + names.first(), "ein neues Dokument");
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    b.run(kDeleteBothWays);
    EXPECT_EQ(b.read(names.first()), QByteArray("ein neues Dokument"));
}

// A folder removed with its 20 files, beside 10 others; the message's way in the window, its captions clicked as
// it names them, with the folder's row marked (never opened): "Ja" deletes the folder's files in the exchange
// folder and they go on B and C; the folder leaves the configuration, and a new Alt/d1.txt later travels.
TEST(VanishedFiles, TheWayTheMessageNamesDeletesAMarkedFoldersFilesEverywhere)
{
    ConfigWindow w;
    QStringList old;
    for (int i = 1; i <= 20; ++i)
        old << QStringLiteral("Alt/d%1.txt").arg(i);
    for (const QString& name : old)
        writeFileAt(w.docs + QLatin1Char('/') + name, name.toUtf8());
    for (int i = 1; i <= 10; ++i)
        writeFileAt(w.docs + QStringLiteral("/n%1.txt").arg(i), "n");
    w.writeConfig(kFlags, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    RunComputer b(w.world.root, QStringLiteral("b"), w.exchange);
    RunComputer cc(w.world.root, QStringLiteral("c"), w.exchange);
    b.run(kDeleteBothWays);
    cc.run(kDeleteBothWays);
    ASSERT_EQ(cc.read(old.first()), old.first().toUtf8());

    ASSERT_TRUE(QDir(w.docs + QStringLiteral("/Alt")).removeRecursively());
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_NE(w.control.ResultType, 0);
    const QString result = w.control.ResultText;
    EXPECT_TRUE(result.contains(w.docs + QStringLiteral("/Alt: 20 von 20 Dateien"))) << result.toStdString();
    // Said once, as the red row under the result.
    EXPECT_EQ(w.tree().filter(w.docs + QStringLiteral("/Alt: 20 von 20 Dateien")).size(), 1)
        << w.tree().join(u'\n').toStdString();
    SaveScreenshot(&w.form, QStringLiteral("sync-held-files-named"));

    // The captions the message names are the ones clicked here, in this order.
    const QStringList way{
        QStringLiteral("Konfiguration"),
        QStringLiteral("Datei-Liste"),
        QStringLiteral("auch Dateien, die bereits im Sync-Verzeichnis enthalten sind, hinzufügen oder löschen"),
        QStringLiteral("Löschen"),
        QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen")};
    EXPECT_EQ(captionsOf(result.mid(result.indexOf(QStringLiteral("im Fenster")))), way) << result.toStdString();
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, way.at(0)));
    PopupSeen seen;
    answerPopup(seen, way.at(2));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, way.at(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.menu.isEmpty(); }, 10000));
    w.open(QStringLiteral("$Docs"));
    w.select(QStringLiteral("Alt"));
    deleteAnsweredYes(w, way.at(3), way.at(4), QStringLiteral("sync-held-folder-deleted-question"));
    SaveScreenshot(&w.form, QStringLiteral("sync-held-folder-deleted"));
    for (const QString& name : old)
        EXPECT_FALSE(QFileInfo::exists(w.exchange + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(w.exchange + QStringLiteral("n1.txt")));
    EXPECT_FALSE(configured(w.config).join(u' ').contains(QStringLiteral("Alt")))
        << configured(w.config).join(u' ').toStdString();

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    for (RunComputer* other : {&b, &cc}) {
        other->run(kDeleteBothWays);
        for (const QString& name : old)
            EXPECT_FALSE(other->exists(name)) << name.toStdString();
        EXPECT_EQ(other->read(QStringLiteral("n1.txt")), QByteArray("n"));
    }

    writeFileAt(w.docs + QLatin1Char('/') + old.first(), "wieder da");
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    b.run(kDeleteBothWays);
    EXPECT_EQ(b.read(old.first()), QByteArray("wieder da"));
}
