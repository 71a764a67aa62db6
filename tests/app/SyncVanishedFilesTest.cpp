// Most of a folder's files gone at once, on one of three computers whose deletions travel both ways: a stick
// formatted with the UUID of the user's stick in its place deletes nothing anywhere, and the run says how
// many are gone and how to delete them on purpose; that way, taken in the window, deletes them everywhere.
// Files deleted a few at a time travel as ever.
#include "ConfigViews.h"

#include "base/ui/DialogPrompter.h"
#include "support/LoopDisk.h"
#include "support/ModalScript.h"
#include "support/PrivateMounts.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <optional>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QString kGuard = QStringLiteral("fehlen auf einmal");
const QString kOnPurpose = QStringLiteral("„markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen“");

QStringList documents(qsizetype count)
{
    QStringList names;
    for (qsizetype i = 1; i <= count; ++i)
        names << QStringLiteral("dokument%1.txt").arg(i);
    return names;
}

} // namespace

// A's documents are its stick (ext4, mounted on its folder). Another stick made with the same UUID, one file on
// it, is mounted in its place: A's run deletes nothing in the exchange folder, names the count and the way to
// delete on purpose and ends 1; B and C keep every document. With the user's stick back, all is in step.
TEST(VanishedFiles, AStickWithTheUsersUuidInItsPlaceDeletesNothingAnywhere)
{
    TempDir root;
    PrivateMounts mounts;
    if (!mounts.reason().isEmpty())
        GTEST_SKIP() << mounts.reason().toStdString();
    const QString stick = root.file(QStringLiteral("stick.img"));
    const QString why = LoopDisk::make(stick, QStringLiteral("ext4"));
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString uuid = LoopDisk::uuidOf(stick);
    const QString clone = root.file(QStringLiteral("klon.img"));
    ASSERT_EQ(LoopDisk::make(clone, QStringLiteral("ext4"), uuid), QString());
    ASSERT_EQ(LoopDisk::uuidOf(clone), uuid);

    const QString exchange = root.file(QStringLiteral("austausch/"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange, kFlags);
    const Computer b(root, QStringLiteral("b"), exchange, kFlags);
    const Computer c(root, QStringLiteral("c"), exchange, kFlags);
    std::optional<LoopDisk::OnAnotherDevice> mounted(std::in_place, stick, a.docs, QStringList());
    ASSERT_TRUE(mounted->mounted());
    const QStringList names = documents(5);
    for (const QString& name : names)
        b.write(name, name.toUtf8());
    for (const Computer* each : {&b, &c, &a}) {
        const ProgramRun run = runSync(*each, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, *each);
    }
    ASSERT_EQ(a.read(names.first()), names.first().toUtf8());
    mounted.reset();

    mounted.emplace(clone, a.docs, QStringList());
    ASSERT_TRUE(mounted->mounted());
    a.write(QStringLiteral("fremd.txt"), "vom anderen Stick");
    ProgramRun run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    const QString said = a.docs + QStringLiteral(": 5 von 5 Dateien, die hier abgeglichen waren, ") + kGuard;
    EXPECT_TRUE(a.log().contains(said)) << shown(run, a);
    EXPECT_TRUE(a.log().contains(kOnPurpose)) << shown(run, a);
    EXPECT_FALSE(a.log().contains(QStringLiteral("Datei im Sync-Folder löschen"))) << shown(run, a);
    for (const Computer* each : {&b, &c}) {
        run = runSync(*each, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *each);
        for (const QString& name : names)
            EXPECT_EQ(each->read(name), name.toUtf8()) << name.toStdString() << "\n" << shown(run, *each);
        EXPECT_FALSE(QFileInfo::exists(each->docs + QStringLiteral("/fremd.txt")));
    }
    ASSERT_TRUE(QFile::remove(a.docs + QStringLiteral("/fremd.txt")));
    mounted.reset();

    // The user's stick is back: nothing to do, and a deletion made on it travels.
    mounted.emplace(stick, a.docs, QStringList());
    ASSERT_TRUE(mounted->mounted());
    run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 0) << shown(run, a);
    ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + names.first()));
    for (const Computer* each : {&a, &b, &c}) {
        run = runSync(*each, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *each);
        EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + names.first())) << shown(run, *each);
        EXPECT_EQ(each->read(names.last()), names.last().toUtf8());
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
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
        for (const QString& name : names.mid(0, k.deleted))
            ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + name));
        ProgramRun run = runSync(a, kSyncAndExit);
        EXPECT_EQ(run.status, k.guarded ? 1 : 0) << shown(run, a);
        EXPECT_EQ(a.log().contains(kGuard), k.guarded) << shown(run, a);
        run = runSync(b, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, b);
        for (const QString& name : names.mid(0, k.deleted))
            EXPECT_EQ(QFileInfo::exists(b.docs + QLatin1Char('/') + name), k.guarded) << name.toStdString();
    }
}

// The way the message names, answered "Ja" in the window: the files marked and removed from the list and the
// exchange folder, after which A's runs succeed again and B and C delete their copies.
TEST(VanishedFiles, TheWayTheMessageNamesDeletesThemEverywhere)
{
    ConfigWindow w;
    DialogPrompter dialogs;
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
    Prompter* before = Prompter::install(&dialogs);
    PopupSeen seen;
    answerPopup(seen, QStringLiteral("markierte Datei(en) aus Sync-Liste entfernen + im SyncFolder löschen"));
    ModalScript script(30000);
    script.then<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Löschen")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    Prompter::install(before);

    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Synchronisation")));
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(w.control.ResultType, 0) << w.control.ResultText.toStdString();
    for (RunComputer* other : {&b, &cc}) {
        other->run(kDeleteBothWays);
        for (const QString& name : names)
            EXPECT_FALSE(other->exists(name)) << name.toStdString();
        EXPECT_EQ(other->read(QStringLiteral("bleibt.txt")), QByteArray("bleibt"));
    }
}
