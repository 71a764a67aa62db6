// The roads of recovery, with two and three computers and deletions travelling both ways: a data file that
// went missing, an index taken back from its backup, an older copy of the exchange folder, a damaged count of
// saves, a configuration pointed at another exchange folder, a file deleted only in the exchange folder, two
// runs whose work overlaps, and an upload a server script acknowledged without storing it. On none of them is
// a file deleted that nobody deleted.
#include "RecoveryFixture.h"
#include "core/ScriptedSyncDialogs.h"

#include <QProcess>

using namespace recovery;

namespace {

// The count of saves a configuration keeps beside the index's line, replaced in its file as it stands on disk,
// and the configuration read again from there. count "" leaves the line alone.
bool damageSeenCount(RunComputer& c, const QString& count)
{
    SyncDocument& doc = c.settings();
    const QString line = doc.IndexSeen.section(QLatin1Char(' '), 0, 0);
    if (line.isEmpty() || !doc.Save())
        return false;
    const QByteArray before = fileBytes(doc.filename());
    QByteArray after = before;
    // The file keeps the token on a line of its own.
    after.replace(("IndexSeen=" + doc.IndexSeen.section(QLatin1Char(' '), 0, 1) + "\r\n").toUtf8(),
                  ("IndexSeen=" + line + (count.isEmpty() ? QString() : QLatin1Char(' ') + count) + "\r\n").toUtf8());
    if (after == before || !writeBytes(doc.filename(), after))
        return false;
    doc.Load(doc.filename());
    return doc.IndexSeen.startsWith(line);
}

// The count of saves an index file holds, replaced.
bool damageIndexCount(const QString& index, const QString& count)
{
    const QString before = QString::fromUtf8(fileBytes(index));
    QString after = before;
    after.replace(QRegularExpression(QStringLiteral("\\|IndexSeq=[0-9]+")), QStringLiteral("|IndexSeq=") + count);
    return after != before && writeBytes(index, withoutSum(after.toUtf8()));
}

// The files in the exchange folder that are no document of the index (its backups, uploads, lock), sorted.
QStringList dataFilesOn(const QString& disk)
{
    QStringList files = filesBelow(disk);
    files.removeIf([](const QString& file) { return file.startsWith(QStringLiteral("index.dat")); });
    return files;
}

} // namespace

// The data file of f2 goes missing (deleted by hand, a copy cut short). A new computer's fetch of it fails
// and says so, but the index keeps f2's record as it was; the computers that hold f2 upload it again
// instead of deleting it, and the new computer gets it at its next run.
TEST_P(Recovery, AFetchThatFindsTheDataFileMissingKeepsTheRecordAndAHolderUploadsItAgain)
{
    for (int i = 1; i <= 3; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("Inhalt ") + QByteArray::number(i), kMonday);
    a->run(kDeleteBothWays);
    c->run(kDeleteBothWays);
    ASSERT_EQ(c->read(QStringLiteral("f2.txt")), QByteArray("Inhalt 2")) << eventsOf(*c);
    ASSERT_TRUE(QFile::remove(onServer(QStringLiteral("f2.txt"))));

    b->run(kDeleteBothWays);
    EXPECT_FALSE(ranClean(*b)) << eventsOf(*b);
    EXPECT_FALSE(b->exists(QStringLiteral("f2.txt")));
    EXPECT_EQ(b->read(QStringLiteral("f3.txt")), QByteArray("Inhalt 3"));
    EXPECT_TRUE(index().contains("f2.txt")) << index().toStdString();
    b->run(kDeleteBothWays);
    EXPECT_FALSE(ranClean(*b)) << eventsOf(*b);

    // C holds f2 as it was synchronised: it uploads it again, and A, which uploaded it first, keeps it.
    c->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*c)) << eventsOf(*c);
    EXPECT_TRUE(deletes(*c).isEmpty()) << eventsOf(*c);
    EXPECT_EQ(c->recorder.events.filter(QStringLiteral("ListStartAction(upload")).size(), 1) << eventsOf(*c);
    EXPECT_TRUE(QFileInfo::exists(onServer(QStringLiteral("f2.txt"))));
    a->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    expectInStep({{QStringLiteral("f1.txt"), "Inhalt 1"},
                  {QStringLiteral("f2.txt"), "Inhalt 2"},
                  {QStringLiteral("f3.txt"), "Inhalt 3"}});

    // Deletions still travel: gone on B, gone everywhere.
    expectDeletionsTravel({{b.get(), QStringLiteral("f2.txt")}}, {b.get(), a.get(), c.get()});
}

// The data file of f2 is there but cut short (a copy that broke off): B's fetch of it fails and says so, the
// index keeps f2's record, and neither A nor C, which hold f2, deletes it. Once A changes f2, its new data file
// reaches B, and deletions travel among all three again.
TEST_P(Recovery, AFetchOfADataFileCutShortFailsAndNoComputerDeletesTheFile)
{
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->settings().flags = QStringLiteral("zip encrypt");
        each->settings().EncryptExtension = QStringLiteral(".bf");
        each->settings().SavedKey = QStringLiteral("Schlüssel für alle");
    }
    for (int i = 1; i <= 3; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray(3000, char('0' + i)), kMonday);
    a->run(kDeleteBothWays);
    c->run(kDeleteBothWays);
    ASSERT_EQ(c->read(QStringLiteral("f2.txt")), QByteArray(3000, '2')) << eventsOf(*c);
    const QStringList dataFiles = QDir(server.disk()).entryList({QStringLiteral("f2*")}, QDir::Files);
    ASSERT_EQ(dataFiles.size(), 1) << dataFiles.join(u' ').toStdString();
    QFile cut(onServer(dataFiles.first()));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    cut.close();

    b->run(kDeleteBothWays);
    EXPECT_FALSE(ranClean(*b)) << eventsOf(*b);
    // One failed action, for f2, named as damaged, never as a wrong key.
    EXPECT_EQ(b->recorder.events.filter(QRegularExpression(QStringLiteral("^ListEndAction\\(.+\\)$"))).size(), 1)
        << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(QStringLiteral("unvollständig")).size(), 1) << eventsOf(*b);
    EXPECT_FALSE(b->exists(QStringLiteral("f2.txt")));
    EXPECT_EQ(b->read(QStringLiteral("f3.txt")), QByteArray(3000, '3'));
    EXPECT_TRUE(index().contains("f2.txt")) << index().toStdString();
    for (RunComputer* each : {a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("f2.txt")), QByteArray(3000, '2')) << eventsOf(*each);
    }

    a->write(QStringLiteral("f2.txt"), QByteArray(2000, 'n'), kTuesday);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
    }
    expectInStep({{QStringLiteral("f1.txt"), QByteArray(3000, '1')},
                  {QStringLiteral("f2.txt"), QByteArray(2000, 'n')},
                  {QStringLiteral("f3.txt"), QByteArray(3000, '3')}});

    expectDeletionsTravel({{b.get(), QStringLiteral("f1.txt")}, {c.get(), QStringLiteral("f3.txt")}},
                          {b.get(), c.get(), a.get(), b.get(), c.get()});
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        EXPECT_EQ(each->read(QStringLiteral("f2.txt")), QByteArray(2000, 'n')) << eventsOf(*each);
}

// A, B and C in step; A adds neu.txt, A and C run, B does not; the index is damaged. B's run refuses it
// and says what to do; done as it says, the runs B A C B A C delete nothing: the index taken back from the
// backup lacks neu.txt, and A and C, which hold it, bring it back. Afterwards deletions travel as before.
TEST_P(Recovery, FollowingTheDamagedIndexRefusalDeletesNoFileOnAnyComputer)
{
    allThreeHaveTheOldFile();
    a->write(QStringLiteral("neu.txt"), "neu", kTuesday);
    a->run(kDeleteBothWays);
    c->run(kDeleteBothWays);
    ASSERT_EQ(c->read(QStringLiteral("neu.txt")), QByteArray("neu")) << eventsOf(*c);

    {
        QFile damaged(onServer(QStringLiteral("index.dat")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("ID={abgeschnitt");
    }
    b->run(kDeleteBothWays);
    ASSERT_EQ(b->recorder.errors.size(), 1) << eventsOf(*b);
    EXPECT_EQ(b->recorder.errors.first(),
              QStringLiteral("index.dat: Index beschädigt (abgeschnitten) - index.dat beiseitelegen (zum Beispiel in "
                             "index.dat.damaged umbenennen): der nächste Lauf holt den Index aus index.dat.backup1 "
                             "zurück und löscht keine Datei; was darin fehlt, laden die Computer, die es haben, "
                             "wieder hoch"));
    ASSERT_TRUE(QFile::rename(onServer(QStringLiteral("index.dat")), onServer(QStringLiteral("index.dat.damaged"))));

    for (RunComputer* each : {b.get(), a.get(), c.get(), b.get(), a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
    }
    EXPECT_TRUE(index().contains("neu.txt")) << index().toStdString();
    expectInStep({{QStringLiteral("alt.txt"), "alt"}, {QStringLiteral("neu.txt"), "neu"}});

    ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("neu.txt"))));
    a->write(QStringLiteral("alt.txt"), "alt, geändert", kTuesday.addDays(1));
    for (RunComputer* each : {c.get(), a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_FALSE(each->exists(QStringLiteral("neu.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("alt.txt")), QByteArray("alt, geändert")) << eventsOf(*each);
    }
}

// "nur im Sync-Verzeichnis löschen" on A, as the window does it: the data file and the record go, the
// file stays on A (it no longer counts as synchronised) and on B, whichever runs first.
TEST_P(Recovery, DeletingOnlyInTheExchangeFolderKeepsTheFileOnEveryComputer)
{
    for (const bool otherFirst : {false, true}) {
        SCOPED_TRACE(otherFirst ? "the other computer runs first" : "this computer runs first");
        const QString name = otherFirst ? QStringLiteral("zwei.txt") : QStringLiteral("eins.txt");
        a->write(name, name.toUtf8(), kMonday);
        a->run(kDeleteBothWays);
        b->run(kDeleteBothWays);
        ASSERT_TRUE(b->exists(name)) << eventsOf(*b);

        SyncEngine& engine = a->engine();
        ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true)) << engine.LastError.toStdString();
        const vuskSync_ItemPtr item = a->item(name);
        ASSERT_TRUE(item);
        engine.DeleteItemInSyncFolder(*item);
        engine.SaveAndDisconnect(true);
        EXPECT_FALSE(QFileInfo::exists(onServer(name)));
        EXPECT_FALSE(index().contains(name.toUtf8())) << index().toStdString();
        EXPECT_FALSE(item->HasParameterVersion());

        const QList<RunComputer*> order =
            otherFirst ? QList<RunComputer*>{b.get(), a.get()} : QList<RunComputer*>{a.get(), b.get()};
        for (RunComputer* each : order) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
            EXPECT_EQ(each->read(name), name.toUtf8()) << eventsOf(*each);
        }
        for (RunComputer* each : {a.get(), b.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
            EXPECT_EQ(each->read(name), name.toUtf8());
        }
    }
}

// B's configuration keeps a damaged count of the saves it saw, and the exchange folder comes back from a copy
// older than what B saw, without zwei.txt. Read as 0, the count would trust the older index and B would
// delete zwei.txt; it trusts no index instead, names the damage, and brings zwei.txt back. Afterwards the
// configuration holds a readable count again, A and C delete nothing either, and deletions travel both ways
// among all three.
TEST_P(Recovery, ADamagedCountOfSavesInTheConfigurationDeletesNoFile)
{
    a->write(QStringLiteral("eins.txt"), "eins", kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    c->run(kDeleteBothWays);
    ASSERT_EQ(b->read(QStringLiteral("eins.txt")), QByteArray("eins")) << eventsOf(*b);
    ASSERT_EQ(c->read(QStringLiteral("eins.txt")), QByteArray("eins")) << eventsOf(*c);
    TempDir copy;
    ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
    b->write(QStringLiteral("zwei.txt"), "zwei", kTuesday);
    b->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    c->run(kDeleteBothWays);
    ASSERT_EQ(a->read(QStringLiteral("zwei.txt")), QByteArray("zwei")) << eventsOf(*a);
    ASSERT_EQ(c->read(QStringLiteral("zwei.txt")), QByteArray("zwei")) << eventsOf(*c);

    ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
    ASSERT_TRUE(damageSeenCount(*b, QStringLiteral("12x"))) << b->settings().IndexSeen.toStdString();
    const QString damaged = b->settings().IndexSeen;
    b->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->recorder.warnings,
              QStringList{QStringLiteral("index.dat: der Stand, den diese Konfiguration zuletzt gesehen hat, ist "
                                         "unlesbar (IndexSeen=„") +
                          damaged +
                          QStringLiteral("“): der Index gilt als älter, was darin fehlt, wird wieder hochgeladen, "
                                         "nicht gelöscht")})
        << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("zwei.txt")), QByteArray("zwei"));
    EXPECT_TRUE(QFileInfo::exists(onServer(QStringLiteral("zwei.txt"))));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\S+ [0-9]+ [0-9a-f]{8}$")).match(b->settings().IndexSeen).hasMatch())
        << b->settings().IndexSeen.toStdString();
    // A and C saw more saves than the older copy holds: neither deletes what it lacks.
    for (RunComputer* each : {a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(each->recorder.warnings.isEmpty()) << eventsOf(*each);
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("eins.txt")), QByteArray("eins"));
        EXPECT_EQ(each->read(QStringLiteral("zwei.txt")), QByteArray("zwei"));
    }

    expectDeletionsTravel({{a.get(), QStringLiteral("eins.txt")}, {b.get(), QStringLiteral("zwei.txt")}},
                          {a.get(), b.get(), c.get(), a.get()});
}

// A configuration pointed at the exchange folder of another group: none of its states belong to that
// index. Its files go up, the group's come down, nothing is deleted on either side, also not a file A
// deleted while it still worked with its own folder; then deletions travel in the new folder as usual.
TEST_P(Recovery, AConfigurationPointedAtAnotherExchangeFolderDeletesNothing)
{
    TempDir otherRoot;
    ExchangeServer other(GetParam());
    ASSERT_TRUE(other.start(otherRoot)) << other.error.toStdString();
    RunComputer x(otherRoot, QStringLiteral("x"), other.location());
    x.write(QStringLiteral("x1.txt"), "von x", kMonday);
    x.write(QStringLiteral("a3.txt"), "a3 von x", kMonday);
    x.run(kDeleteBothWays);

    a->write(QStringLiteral("a1.txt"), "eins", kMonday);
    a->write(QStringLiteral("a2.txt"), "zwei", kMonday);
    a->write(QStringLiteral("a3.txt"), "a3 von a", kMonday);
    a->run(kDeleteBothWays);
    ASSERT_TRUE(QFile::remove(a->path(QStringLiteral("a3.txt"))));

    a->setExchange(other.location());
    a->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->recorder.warnings.filter(QStringLiteral("nennt keine Datei, die diese Konfiguration")).size(), 1)
        << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("a1.txt")), QByteArray("eins"));
    EXPECT_EQ(a->read(QStringLiteral("a2.txt")), QByteArray("zwei"));
    EXPECT_EQ(a->read(QStringLiteral("x1.txt")), QByteArray("von x"));
    EXPECT_EQ(a->read(QStringLiteral("a3.txt")), QByteArray("a3 von x"));

    x.run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(x)) << eventsOf(x);
    EXPECT_TRUE(deletes(x).isEmpty()) << eventsOf(x);
    EXPECT_EQ(x.read(QStringLiteral("a1.txt")), QByteArray("eins"));
    EXPECT_EQ(x.read(QStringLiteral("x1.txt")), QByteArray("von x"));
    EXPECT_EQ(x.read(QStringLiteral("a3.txt")), QByteArray("a3 von x"));

    ASSERT_TRUE(QFile::remove(x.path(QStringLiteral("x1.txt"))));
    ASSERT_TRUE(QFile::remove(a->path(QStringLiteral("a1.txt"))));
    x.run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    x.run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), &x}) {
        EXPECT_FALSE(each->exists(QStringLiteral("x1.txt"))) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("a1.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("a2.txt")), QByteArray("zwei"));
    }
}

// The exchange folder is put back from a copy made before A changed eins.txt (a server restored from last
// week's backup). The computer that runs first finds the index went back: no date tells whether the record's
// version or its own came later, so both stay and the file is named, never "older in the exchange folder, no
// action" on every computer for good nor the record's version fetched. Once the user sends the copy up, every
// run succeeds, a new computer gets the new text, and deletions travel among all.
TEST_P(Recovery, ACopyOfARecordAnOlderExchangeFolderHoldsStaysAndGoesUpOnceTheUserDecides)
{
    a->write(QStringLiteral("eins.txt"), "alt", kMonday);
    a->write(QStringLiteral("zwei.txt"), "zwei", kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    TempDir copy;
    ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
    a->write(QStringLiteral("eins.txt"), "neu", kTuesday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    ASSERT_EQ(c->read(QStringLiteral("eins.txt")), QByteArray("neu")) << eventsOf(*c);

    ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
    b->run(kDeleteBothWays);
    EXPECT_EQ(b->read(QStringLiteral("eins.txt")), QByteArray("neu")) << eventsOf(*b);
    expectConflict(*b, QStringLiteral("eins.txt"));
    b->run(kMineGoesUp);
    EXPECT_EQ(b->recorder.events.filter(QStringLiteral("ListStartAction(upload")).size(), 1) << eventsOf(*b);
    EXPECT_FALSE(reportedFailure(*b)) << eventsOf(*b);
    RunComputer d(root, QStringLiteral("d"), server.location());
    for (RunComputer* each : {a.get(), c.get(), b.get(), &d, a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_TRUE(each->recorder.events.filter(QStringLiteral("keine Aktion")).isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get(), &d}) {
        EXPECT_EQ(each->read(QStringLiteral("eins.txt")), QByteArray("neu")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("zwei.txt")), QByteArray("zwei")) << eventsOf(*each);
    }

    ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("zwei.txt"))));
    for (RunComputer* each : {c.get(), a.get(), b.get(), &d})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get(), &d}) {
        EXPECT_FALSE(each->exists(QStringLiteral("zwei.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("eins.txt")), QByteArray("neu")) << eventsOf(*each);
    }
}

// Two runs on one exchange folder at the same time, for real: B's whole run lies inside A's (the user
// answered B's lock question with "ignore"). Whichever saves second must not replace the index the other
// saved, or the first computer's next run deletes its own new file. Afterwards three computers come into step
// and deletions travel among them as before.
TEST_P(Recovery, TheLaterSaveNeverReplacesTheOtherRunsIndexAndNoComputerDeletesItsNewFile)
{
    allThreeHaveTheOldFile();
    ASSERT_EQ(c->read(QStringLiteral("alt.txt")), QByteArray("alt")) << eventsOf(*c);

    a->write(QStringLiteral("a-neu.txt"), "von A", kTuesday);
    b->write(QStringLiteral("b-neu.txt"), "von B", kTuesday);
    ScriptedPrompter prompter;
    runAWithBInside(prompter);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().text.startsWith(QStringLiteral("Verzeichnis gesperrt seit")));
    EXPECT_FALSE(reportedFailure(*b)) << eventsOf(*b);
    // A says that it left the save out, and fails.
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")).size(), 1)
        << eventsOf(*a);

    // B's next run keeps its new file; A's brings its own up again and fetches B's.
    b->run(kDeleteBothWays);
    EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("b-neu.txt")), QByteArray("von B"));
    a->run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("a-neu.txt")), QByteArray("von A"));
    EXPECT_EQ(a->read(QStringLiteral("b-neu.txt")), QByteArray("von B"));
    for (RunComputer* each : {b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("a-neu.txt")), QByteArray("von A")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*each);
    }

    // Deletions travel among all three afterwards.
    expectDeletionsTravel({{c.get(), QStringLiteral("alt.txt")}, {a.get(), QStringLiteral("b-neu.txt")}},
                          {c.get(), a.get(), b.get(), c.get()});
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        EXPECT_EQ(each->read(QStringLiteral("a-neu.txt")), QByteArray("von A")) << eventsOf(*each);
}

// A's save is refused because B saved while A uploaded (B ignored A's lock). The data file A uploaded for
// its new file has a name of its own that only A's unsaved index gave it: it goes again at once, where it
// would stay behind named by no index. The data file of the changed file keeps its name, which B's index
// names: it stays. Afterwards the three computers come into step.
TEST_P(Recovery, ARefusedSaveTakesBackTheDataFilesItUploadedUnderNewNames)
{
    allThreeHaveTheOldFile();
    ASSERT_EQ(dataFilesOn(server.disk()), QStringList{QStringLiteral("alt.txt")});

    a->write(QStringLiteral("Neu/a-neu.txt"), "von A", kTuesday);
    a->write(QStringLiteral("alt.txt"), "alt, von A geändert", kTuesday);
    b->write(QStringLiteral("b-neu.txt"), "von B", kTuesday);
    ScriptedPrompter prompter;
    runAWithBInside(prompter);
    ASSERT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")).size(), 1)
        << eventsOf(*a);
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("ListStartAction(Datendatei Neu")).size(), 1) << eventsOf(*a);
    // Named by its data file and by the file it holds.
    EXPECT_EQ(
        a->recorder.events
            .filter(
                QStringLiteral("ListStartAction(Datendatei Neu/a-neu.txt im Sync-Verzeichnis löschen (Upload von ") +
                a->path(QStringLiteral("Neu/a-neu.txt")) + QStringLiteral(" zurückgenommen, die Datei hier bleibt))"))
            .size(),
        1)
        << eventsOf(*a);
    // Every data file is one that the index names, and every one it names is there.
    const QStringList named = dataFilesNamedBy(index());
    EXPECT_EQ(named, (QStringList{QStringLiteral("alt.txt"), QStringLiteral("b-neu.txt")}));
    EXPECT_EQ(dataFilesOn(server.disk()), named) << eventsOf(*a);
    EXPECT_EQ(named, namedOnServer());

    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    expectInStep({{QStringLiteral("alt.txt"), "alt, von A geändert"},
                  {QStringLiteral("Neu/a-neu.txt"), "von A"},
                  {QStringLiteral("b-neu.txt"), "von B"}});
    EXPECT_EQ(dataFilesOn(server.disk()), dataFilesNamedBy(index()));
    EXPECT_EQ(dataFilesOn(server.disk()).size(), 3);
}

// The same in a folder that keeps versions: A's changed file went up as a new version under a name of its own
// (the new record's ID) and goes again. The data file of the version before, which B's index names, stays.
TEST_P(Recovery, ARefusedSaveOfAFolderWithVersionsTakesBackTheNewVersionsDataFile)
{
    const QString flags = kDeleteBothWays + QStringLiteral(" version");
    allThreeHaveTheOldFile(flags);
    const QStringList first = dataFilesOn(server.disk());
    ASSERT_EQ(first.size(), 1) << eventsOf(*a);

    a->write(QStringLiteral("alt.txt"), "alt, von A geändert", kTuesday);
    b->write(QStringLiteral("b-neu.txt"), "von B", kTuesday);
    ScriptedPrompter prompter;
    runAWithBInside(prompter, flags);
    ASSERT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")).size(), 1)
        << eventsOf(*a);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("ListStartAction(Datendatei alt")).size(), 1) << eventsOf(*a);
    const QStringList files = dataFilesOn(server.disk());
    EXPECT_EQ(files, namedOnServer()) << eventsOf(*a);
    EXPECT_EQ(files.size(), 2) << eventsOf(*a);
    EXPECT_TRUE(files.contains(first.first())) << eventsOf(*a);

    for (int round = 0; round < 2; ++round) {
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            each->run(flags);
            EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        }
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(each->read(QStringLiteral("alt.txt")), QByteArray("alt, von A geändert")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*each);
    }
    EXPECT_EQ(dataFilesOn(server.disk()), namedOnServer());
}

// Another run took A's lock over while A uploaded (A stood still past its lease). Right before A's index would
// take its place A reads its lock again and finds the other's: it saves nothing, writes nothing more, leaves
// the other's lock as it is and says so, with its failed result as its last word. Its next run does the work,
// and deletions travel among three computers afterwards.
TEST_P(Recovery, ARunWhoseLockWasTakenOverWritesNothingMore)
{
    allThreeHaveTheOldFile();
    const QByteArray before = index();
    const QByteArray other = "01.01.2030 10:00:00 (anderswo, 4711) 2030-01-01T09:00:00Z";
    a->write(QStringLiteral("a-neu.txt"), "von A", kTuesday);
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.triggerAtEnd = true;
    a->recorder.trigger = [&] { ASSERT_TRUE(writeBytes(onServer(QStringLiteral("index.dat.lock")), other)); };
    a->run(kDeleteBothWays);
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_EQ(a->recorder.events
                  .filter(QStringLiteral("index.dat nicht gespeichert: die Sperre des Sync-Verzeichnisses gehört "
                                         "nicht mehr diesem Lauf (jetzt: 01.01.2030 10:00:00 (anderswo, 4711)"))
                  .size(),
              1)
        << eventsOf(*a);
    EXPECT_EQ(index(), before);
    EXPECT_EQ(fileBytes(onServer(QStringLiteral("index.dat.lock"))), other);
    // The result is the run's last word.
    const QStringList results = a->recorder.events.filter(QStringLiteral("LogResult("));
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(a->recorder.events.last(), results.last()) << eventsOf(*a);
    EXPECT_TRUE(a->recorder.results.filter(QStringLiteral("erfolgreich abgeschlossen")).size() ==
                a->recorder.results.filter(QStringLiteral("nicht erfolgreich")).size())
        << eventsOf(*a);

    // The other run is over: A's next run brings its file up, and the others get it.
    ASSERT_TRUE(QFile::remove(onServer(QStringLiteral("index.dat.lock"))));
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("a-neu.txt")), QByteArray("von A")) << eventsOf(*each);
    }
    expectDeletionsTravel({{b.get(), QStringLiteral("alt.txt")}, {c.get(), QStringLiteral("a-neu.txt")}},
                          {b.get(), c.get(), a.get(), b.get()});
}

// The index is gone when A looks again (removed while A uploaded): A cannot tell what the index that comes
// back will name, so the data file of its new file stays, and the run names it.
TEST_P(Recovery, ANewDataFileStaysAndIsNamedWhenTheIndexIsGoneAtTheRefusedSave)
{
    a->write(QStringLiteral("alt.txt"), "alt", kMonday);
    a->run(kDeleteBothWays);
    a->write(QStringLiteral("a-neu.txt"), "von A", kTuesday);
    a->recorder.triggerOn = QStringLiteral("upload");
    a->recorder.trigger = [this] { ASSERT_TRUE(QFile::remove(onServer(QStringLiteral("index.dat")))); };
    a->run(kDeleteBothWays);
    ASSERT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert")).size(), 1) << eventsOf(*a);
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_TRUE(a->recorder.events.filter(QStringLiteral("ListStartAction(Datendatei")).isEmpty()) << eventsOf(*a);
    EXPECT_TRUE(QFile::exists(onServer(QStringLiteral("a-neu.txt"))));
    const QStringList named = a->recorder.events.filter(QStringLiteral("ListWarning(Datendatei a-neu.txt ("));
    ASSERT_EQ(named.size(), 1) << eventsOf(*a);
    EXPECT_TRUE(named.first().startsWith(QStringLiteral("ListWarning(Datendatei a-neu.txt (") +
                                         a->path(QStringLiteral("a-neu.txt")) + QLatin1Char(')')))
        << eventsOf(*a);
    EXPECT_TRUE(named.first().endsWith(QStringLiteral(") bleibt im Sync-Verzeichnis, obwohl kein gespeicherter Index "
                                                      "sie nennt: index.dat fehlt gerade)")))
        << eventsOf(*a);
}

// A changes alt.txt while B saves inside A's run: A's save is refused. The index still names the data file
// of alt.txt for the old content, and that data file keeps it, packed and encrypted as it was: A's new
// content waited beside it and goes. A computer that joins now gets the old content whole; A's next run
// sends the new one, which reaches every computer, and deletions travel among all of them afterwards.
TEST_P(Recovery, ARefusedSaveLeavesTheChangedFilesDataFileAsTheIndexNamesIt)
{
    auto d = std::make_unique<RunComputer>(root, QStringLiteral("d"), server.location());
    for (RunComputer* each : {a.get(), b.get(), c.get(), d.get()}) {
        each->settings().flags = QStringLiteral("zip encrypt");
        each->settings().EncryptExtension = QStringLiteral(".bf");
        each->settings().SavedKey = QStringLiteral("Schlüssel für alle");
    }
    a->write(QStringLiteral("alt.txt"), QByteArray(3000, 'a'), kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    const QStringList first = dataFilesOn(server.disk());
    ASSERT_EQ(first.size(), 1) << eventsOf(*a);
    const QByteArray before = fileBytes(onServer(first.first()));

    a->write(QStringLiteral("alt.txt"), QByteArray(5000, 'n'), kTuesday);
    b->write(QStringLiteral("b-neu.txt"), "von B", kTuesday);
    ScriptedPrompter prompter;
    runAWithBInside(prompter);
    ASSERT_EQ(a->recorder.events.filter(QStringLiteral("index.dat nicht gespeichert: ein anderer Lauf")).size(), 1)
        << eventsOf(*a);
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_TRUE(fileBytes(onServer(first.first())) == before) << eventsOf(*a);
    EXPECT_EQ(dataFilesOn(server.disk()), namedOnServer()) << eventsOf(*a);

    d->run(kDeleteBothWays);
    EXPECT_FALSE(reportedFailure(*d)) << eventsOf(*d);
    EXPECT_TRUE(d->read(QStringLiteral("alt.txt")) == QByteArray(3000, 'a')) << eventsOf(*d);
    EXPECT_EQ(d->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*d);

    for (RunComputer* each : {a.get(), b.get(), c.get(), d.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get(), d.get()}) {
        EXPECT_TRUE(each->read(QStringLiteral("alt.txt")) == QByteArray(5000, 'n')) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*each);
    }
    EXPECT_EQ(dataFilesOn(server.disk()), namedOnServer());

    ASSERT_TRUE(QFile::remove(d->path(QStringLiteral("alt.txt"))));
    for (RunComputer* each : {d.get(), a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get(), d.get()}) {
        EXPECT_FALSE(each->exists(QStringLiteral("alt.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("b-neu.txt")), QByteArray("von B")) << eventsOf(*each);
    }
}

// A run stopped right after its save, before its new content took the data file's place: the saved index
// names the new content, which still waits beside the old. A read-only run leaves it there and fetches it from
// there; the next run of another computer puts it in place before it fetches: each gets the new content, never
// the old one under the new record.
TEST_P(Recovery, ANewContentAStoppedRunLeftBesideItsDataFileIsPutInPlaceByTheNextRun)
{
    a->write(QStringLiteral("alt.txt"), "alt", kMonday);
    a->run(kDeleteBothWays);
    const QByteArray old = fileBytes(onServer(QStringLiteral("alt.txt")));
    a->write(QStringLiteral("alt.txt"), "alt, geändert", kTuesday);
    a->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);
    EXPECT_EQ(dataFilesOn(server.disk()), QStringList{QStringLiteral("alt.txt")});
    const QRegularExpressionMatch note =
        QRegularExpression(QStringLiteral("\\|DataReplace=([0-9a-f]{8}) ")).match(QString::fromUtf8(index()));
    ASSERT_TRUE(note.hasMatch()) << index().toStdString();
    const QString side = onServer(QStringLiteral("alt.txt.~") + note.captured(1));
    ASSERT_TRUE(QFile::rename(onServer(QStringLiteral("alt.txt")), side));
    ASSERT_TRUE(writeBytes(onServer(QStringLiteral("alt.txt")), old));

    b->run(kDeleteBothWays + QStringLiteral(" readonly"));
    EXPECT_TRUE(ranClean(*b)) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("alt.txt")), QByteArray("alt, geändert")) << eventsOf(*b);
    EXPECT_TRUE(QFileInfo::exists(side));

    c->run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(*c)) << eventsOf(*c);
    EXPECT_EQ(c->read(QStringLiteral("alt.txt")), QByteArray("alt, geändert")) << eventsOf(*c);
    EXPECT_FALSE(QFileInfo::exists(side));
    EXPECT_EQ(dataFilesOn(server.disk()), QStringList{QStringLiteral("alt.txt")});
}

// C deletes f.txt. B's run asks whether to delete it too; while the question stands open, B's user saves
// the file, then answers "delete". The save stays on B, named, and the run says it did not do all it was
// asked; B's next run sends it, and it comes back to A and C. Deletions travel among the three afterwards.
TEST_P(Recovery, ASaveWhileTheLocalDeleteWaitsStaysAndTravels)
{
    a->write(QStringLiteral("f.txt"), "f", kMonday);
    a->write(QStringLiteral("g.txt"), "g", kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("f.txt"))));
    c->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    ASSERT_FALSE(a->exists(QStringLiteral("f.txt"))) << eventsOf(*a);

    {
        ScriptedSyncDialogs dialogs;
        dialogs.answerMsgBox = [this](vuskSyncMsgBoxFields& box) {
            b->write(QStringLiteral("f.txt"), "von B gespeichert", kTuesday);
            box.Option1.Value = false;
            box.Option2.Value = true;
            box.Option3.Value = false;
            box.Tag.clear();
        };
        b->run();
        ASSERT_EQ(dialogs.shownMsgBoxes.size(), 1) << eventsOf(*b);
    }
    ASSERT_EQ(deletes(*b).size(), 1) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("f.txt")), QByteArray("von B gespeichert")) << eventsOf(*b);
    EXPECT_TRUE(reportedFailure(*b)) << eventsOf(*b);
    EXPECT_EQ(b->recorder.events.filter(QStringLiteral("während des Laufs geändert - bleibt erhalten")).size(), 1)
        << eventsOf(*b);

    for (RunComputer* each : {b.get(), a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        EXPECT_EQ(each->read(QStringLiteral("f.txt")), QByteArray("von B gespeichert")) << eventsOf(*each);

    expectDeletionsTravel({{a.get(), QStringLiteral("f.txt")}, {c.get(), QStringLiteral("g.txt")}},
                          {a.get(), c.get(), b.get(), a.get(), c.get()});
}

// B's save stops while the index's name stands empty: the new index lies under B's upload, which B's own
// pointer names, the one before under ".backup1"; an upload a save stopped long ago left is there too, with its
// pointer. A's next run takes B's upload back, so C's deletion made before still travels and B's new file stays;
// no computer deletes a file nobody deleted, and a deletion made afterwards reaches all three.
TEST_P(Recovery, ASaveStoppedWhileTheIndexNameStoodEmptyLosesNothingOnThreeComputers)
{
    for (const char* name : {"f.txt", "g.txt", "h.txt"})
        a->write(QString::fromLatin1(name), name, kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    const QString stale = QStringLiteral("index.dat.upload~0a0a0a");
    ASSERT_TRUE(writeBytes(onServer(stale), index()));
    ASSERT_TRUE(writeBytes(onServer(QStringLiteral("index.dat.upload~~0a0a0a")), stale.toUtf8()));
    ASSERT_TRUE(QFile::remove(c->path(QStringLiteral("g.txt"))));
    c->run(kDeleteBothWays);
    b->write(QStringLiteral("neu.txt"), "von B", kTuesday);
    b->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);

    const QString upload = QStringLiteral("index.dat.upload~00c0de");
    ASSERT_TRUE(QFile::rename(onServer(QStringLiteral("index.dat")), onServer(upload)));
    ASSERT_TRUE(writeBytes(onServer(QStringLiteral("index.dat.upload~~00c0de")), upload.toUtf8()));
    a->run(kDeleteBothWays);
    EXPECT_EQ(a->recorder.events.filter(QStringLiteral("aus ") + upload + QStringLiteral(" zurückgeholt")).size(), 1)
        << eventsOf(*a);
    for (RunComputer* each : {b.get(), c.get(), a.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
    }
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(each->read(QStringLiteral("neu.txt")), QByteArray("von B")) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("f.txt")), QByteArray("f.txt")) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("g.txt"))) << eventsOf(*each);
    }

    ASSERT_TRUE(QFile::remove(b->path(QStringLiteral("h.txt"))));
    for (RunComputer* each : {b.get(), a.get(), c.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        EXPECT_FALSE(each->exists(QStringLiteral("h.txt"))) << eventsOf(*each);
        EXPECT_TRUE(each->exists(QStringLiteral("f.txt"))) << eventsOf(*each);
    }
}

// A save moved the index aside and its run, hearing no answer, left it there (as runs of earlier versions do): the
// name stands empty, and ".backup1" holds the newest saved index, with B's deletion made one run before. Taken
// back, it is no step back: C, which had not seen that save yet, deletes the file as well instead of sending it
// up again, and no run on the way sends it up, fetches it or deletes it once more. Taken back from a point a computer
// had passed, it is one: what that computer saved since and the index lacks goes up again, and nothing is lost.
TEST_P(Recovery, ABackupTakenBackThatIsTheNewestSaveBringsNoDeletionBack)
{
    for (const char* name : {"f.txt", "g.txt", "h.txt"})
        a->write(QString::fromLatin1(name), name, kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    ASSERT_TRUE(QFile::remove(b->path(QStringLiteral("g.txt"))));
    b->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
    // The save that moved the index aside: the backups one place on, the index under ".backup1".
    QFile::remove(onServer(QStringLiteral("index.dat.backup3")));
    QFile::rename(onServer(QStringLiteral("index.dat.backup2")), onServer(QStringLiteral("index.dat.backup3")));
    QFile::rename(onServer(QStringLiteral("index.dat.backup1")), onServer(QStringLiteral("index.dat.backup2")));
    ASSERT_TRUE(QFile::rename(onServer(QStringLiteral("index.dat")), onServer(QStringLiteral("index.dat.backup1"))));

    // Each step on the way: C and A take B's deletion over, and no run sends g.txt up again, fetches it or
    // deletes it once more.
    const auto actionsOnG = [](const RunComputer& each) {
        return each.recorder.events.filter(QStringLiteral("ListStartAction(")).filter(QStringLiteral("g.txt"));
    };
    for (RunComputer* each : {c.get(), a.get(), b.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(each->recorder.warnings.filter(QStringLiteral("nicht der Stand")).isEmpty()) << eventsOf(*each);
        const QStringList actions = actionsOnG(*each);
        if (each == b.get()) {
            EXPECT_TRUE(actions.isEmpty()) << eventsOf(*each);
        } else {
            ASSERT_EQ(actions.size(), 1) << eventsOf(*each);
            EXPECT_TRUE(actions.first().startsWith(QStringLiteral("ListStartAction(delete ") + each->path({})))
                << eventsOf(*each);
        }
    }
    EXPECT_EQ(c->recorder.events.filter(QStringLiteral("aus index.dat.backup1 zurückgeholt")).size(), 1)
        << eventsOf(*c);
    for (RunComputer* each : {a.get(), b.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(actionsOnG(*each).isEmpty()) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("g.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("h.txt")), QByteArray("h.txt")) << eventsOf(*each);
    }

    // A real step back: B saved a new file, then its index was lost; the backup lacks the file, B brings it back.
    b->write(QStringLiteral("neu.txt"), "von B", kTuesday);
    b->run(kDeleteBothWays);
    ASSERT_TRUE(QFile::remove(onServer(QStringLiteral("index.dat"))));
    a->run(kDeleteBothWays);
    EXPECT_TRUE(deletes(*a).isEmpty()) << eventsOf(*a);
    b->run(kDeleteBothWays);
    EXPECT_EQ(b->recorder.warnings.filter(QStringLiteral("nicht der Stand")).size(), 1) << eventsOf(*b);
    EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
    for (RunComputer* each : {c.get(), a.get(), b.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_EQ(each->read(QStringLiteral("neu.txt")), QByteArray("von B")) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("g.txt"))) << eventsOf(*each);
    }
}

// The exchange folder comes back from a copy made before C added neu.txt, which A fetched since. B, which had not
// run since the copy, saves on it first: its save has the count of saves C's had. A and C saw C's save: they must
// not take B's for a later one, which lacks neu.txt as if someone had deleted it. They bring neu.txt back, and
// every computer ends with every file.
TEST_P(Recovery, ASaveOnAnOlderCopyWithTheCountALaterSaveHadIsNoSaveAfterIt)
{
    a->write(QStringLiteral("alt.txt"), "alt", kMonday);
    for (RunComputer* each : {a.get(), b.get(), c.get()})
        each->run(kDeleteBothWays);
    TempDir copy;
    ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
    c->write(QStringLiteral("neu.txt"), "von C", kTuesday);
    c->run(kDeleteBothWays);
    a->run(kDeleteBothWays);
    ASSERT_EQ(a->read(QStringLiteral("neu.txt")), QByteArray("von C")) << eventsOf(*a);

    ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
    b->write(QStringLiteral("b.txt"), "von B", kTuesday);
    b->run(kDeleteBothWays);
    ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
    for (RunComputer* each : {a.get(), c.get()}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->recorder.warnings.filter(QStringLiteral("ist nicht der Stand")).size(), 1) << eventsOf(*each);
    }
    for (RunComputer* each : {b.get(), a.get(), c.get()})
        each->run(kDeleteBothWays);
    expectInStep(
        {{QStringLiteral("alt.txt"), "alt"}, {QStringLiteral("neu.txt"), "von C"}, {QStringLiteral("b.txt"), "von B"}});
}

// C adds a file and saves; the exchange folder is then brought back from a copy made before, and C stays away while A
// saves on it many times (a computer off for weeks of hourly runs). Back, C must not take the index for a later save
// of the one it saw: it lacks C's file because of the copy, not because anyone deleted it. C keeps the file and
// uploads it again, deletes nothing, and the file reaches the others. Most of A's saves are written into the index's
// mark as they would have been made; the first and last are real runs.
TEST_P(Recovery, AComputerBackAfterManySavesOnAnOlderCopyKeepsItsNewFile)
{
    allThreeHaveTheOldFile();
    QMap<QString, QByteArray> files{{QStringLiteral("alt.txt"), "alt"}};
    // Beyond the saves the trail keeps, C cannot tell whether the index follows what it saw, and says so rather
    // than calling what it fetches deleted files come back.
    for (const int saves : {70, 1000, 5000}) {
        SCOPED_TRACE(saves);
        const QString n = QString::number(saves);
        const QString mine = QStringLiteral("c") + n + QStringLiteral(".txt");
        TempDir copy;
        ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
        c->write(mine, "von C", kTuesday);
        c->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*c)) << eventsOf(*c);
        ASSERT_TRUE(index().contains(mine.toUtf8()));

        ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
        const QString first = QStringLiteral("a") + n + QStringLiteral(".txt");
        const QString last = QStringLiteral("a") + n + QStringLiteral("-letzte.txt");
        a->write(first, first.toUtf8(), kTuesday);
        a->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);
        ASSERT_TRUE(saveMarkOn(onServer(QStringLiteral("index.dat")), saves - 2));
        a->write(last, last.toUtf8(), kTuesday);
        a->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*a)) << eventsOf(*a);
        ASSERT_FALSE(index().contains(mine.toUtf8()));

        c->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*c)) << eventsOf(*c);
        EXPECT_TRUE(deletes(*c).isEmpty()) << eventsOf(*c);
        EXPECT_EQ(c->read(mine), QByteArray("von C")) << eventsOf(*c);
        EXPECT_TRUE(index().contains(mine.toUtf8())) << eventsOf(*c);
        const bool untold = saves > 4096;
        EXPECT_EQ(c->recorder.warnings.filter(QStringLiteral("ist nicht zu erkennen")).size(), untold ? 1 : 0)
            << eventsOf(*c);
        EXPECT_EQ(c->recorder.warnings.filter(QStringLiteral("wieder da")).isEmpty(), untold) << eventsOf(*c);
        for (RunComputer* each : {a.get(), b.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        }
        files.insert(mine, "von C");
        files.insert(first, first.toUtf8());
        files.insert(last, last.toUtf8());
        expectInStep(files);
    }
}

// B deleted two files by mistake and A took the deletions over; the exchange folder is brought back from a copy
// made before (its index alone, or the whole folder) to undo them. C, away since the copy, changes one of them and
// runs first. Nobody deletes anything again: the files come back on A and B, each run naming how many, C keeps its
// copies, C's change reaches all three. A's change of a third file, made after the deletions, stays beside the
// copy's older version (a conflict A and B name) and goes up again once the user decides.
TEST_P(Recovery, ARestoreMadeToUndoAMistakenDeletionBringsTheFilesBackEverywhere)
{
    const struct
    {
        const char* what;
        bool deleterFirst;
    } rows[] = {
        {"A runs first", false},
        {"B, the deleter, runs first", true},
    };
    const QString cameBack =
        QStringLiteral("2 gelöschte Dateien sind wieder da: index.dat ist auf einen älteren Stand zurückgegangen");
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString n = QString::number(++round);
        const QString gone = QStringLiteral("weg") + n + QStringLiteral(".txt");
        const QString changed = QStringLiteral("geaendert") + n + QStringLiteral(".txt");
        const QString edited = QStringLiteral("bearbeitet") + n + QStringLiteral(".txt");
        for (const QString& name : {gone, changed, edited})
            a->write(name, name.toUtf8(), kMonday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        ASSERT_EQ(c->read(edited), edited.toUtf8()) << eventsOf(*c);
        TempDir copy;
        ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
        ASSERT_TRUE(QFile::remove(b->path(gone)));
        ASSERT_TRUE(QFile::remove(b->path(edited)));
        b->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);
        a->run(kDeleteBothWays);
        ASSERT_FALSE(a->exists(gone)) << eventsOf(*a);
        a->write(changed, "von A geändert", kTuesday);
        a->run(kDeleteBothWays);
        b->run(kDeleteBothWays);
        ASSERT_EQ(b->read(changed), QByteArray("von A geändert")) << eventsOf(*b);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            ASSERT_TRUE(startedAgain(*each)) << each->settings().LastError.toStdString();

        ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
        ASSERT_TRUE(index().contains(gone.toUtf8()));
        c->write(edited, "von C nach dem Rückschritt", kTuesday.addDays(1));
        c->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*c)) << eventsOf(*c);
        EXPECT_TRUE(deletes(*c).isEmpty()) << eventsOf(*c);
        EXPECT_TRUE(c->recorder.warnings.filter(QStringLiteral("wieder da")).isEmpty()) << eventsOf(*c);

        RunComputer* first = row.deleterFirst ? b.get() : a.get();
        RunComputer* second = row.deleterFirst ? a.get() : b.get();
        for (RunComputer* each : {first, second}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
            EXPECT_EQ(each->recorder.warnings.filter(cameBack).size(), 1) << eventsOf(*each);
            EXPECT_EQ(each->read(gone), gone.toUtf8()) << eventsOf(*each);
            // The copy's older version of A's change and the change itself: no date tells which came later.
            EXPECT_EQ(each->read(changed), QByteArray("von A geändert")) << eventsOf(*each);
            expectConflict(*each, changed);
        }
        // The user sends A's change up.
        first->run(kMineGoesUp);
        EXPECT_TRUE(ranClean(*first)) << eventsOf(*first);
        for (RunComputer* each : {c.get(), a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        }
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            EXPECT_EQ(each->read(gone), gone.toUtf8()) << eventsOf(*each);
            EXPECT_EQ(each->read(changed), QByteArray("von A geändert")) << eventsOf(*each);
            EXPECT_EQ(each->read(edited), QByteArray("von C nach dem Rückschritt")) << eventsOf(*each);
        }
        EXPECT_TRUE(index().contains(gone.toUtf8()));
    }
}

// A deletes f by mistake, B and C take the deletion over; the exchange folder is brought back from a copy made
// before, and the user puts f back on A from the trash (the same bytes, the same date). Whichever of A and B runs
// first, no run deletes anything: f is a file like any other again and ends on all three.
TEST_P(Recovery, AFilePutBackAfterARestoreStaysOnEveryComputerInEitherOrder)
{
    const struct
    {
        const char* what;
        bool putBackFirst;
    } rows[] = {
        {"A, where f was put back, runs first", true},
        {"B runs first", false},
    };
    const QString cameBack =
        QStringLiteral("1 gelöschte Datei ist wieder da: index.dat ist auf einen älteren Stand zurückgegangen");
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString f = QStringLiteral("f") + QString::number(++round) + QStringLiteral(".txt");
        a->write(f, "f", kMonday);
        a->write(QStringLiteral("bleibt.txt"), "bleibt", kMonday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        ASSERT_EQ(c->read(f), QByteArray("f")) << eventsOf(*c);
        TempDir copy;
        ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
        ASSERT_TRUE(QFile::remove(a->path(f)));
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            ASSERT_TRUE(ranClean(*each)) << eventsOf(*each);
            ASSERT_FALSE(each->exists(f)) << eventsOf(*each);
        }
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            ASSERT_TRUE(startedAgain(*each)) << each->settings().LastError.toStdString();

        ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
        a->write(f, "f", kMonday);
        const QList<RunComputer*> order = row.putBackFirst ? QList<RunComputer*>{a.get(), b.get(), c.get()}
                                                           : QList<RunComputer*>{b.get(), a.get(), c.get()};
        for (RunComputer* each : order) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
            EXPECT_EQ(each->recorder.warnings.filter(cameBack).size(), each == a.get() ? 0 : 1) << eventsOf(*each);
        }
        for (RunComputer* each : {a.get(), b.get(), c.get(), a.get(), b.get(), c.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
            EXPECT_EQ(each->read(f), QByteArray("f")) << eventsOf(*each);
        }
        EXPECT_TRUE(index().contains(f.toUtf8()));
    }
}

INSTANTIATE_TEST_SUITE_P(Run, Recovery, pathFtpEveryDavServerAndFuse(), kindName);

namespace {

// Two computers whose configurations name their exchange folder relative to the configuration file.
struct OlderCopy : ::testing::Test
{
    TempDir root;
    RunComputer a{root, QStringLiteral("a"), root.file(QStringLiteral("b/ex"))};
    RunComputer b{root, QStringLiteral("b"), QStringLiteral("ex")};
};

} // namespace

// B's configuration names "ex/" beside it. Copied next to an older copy of that folder, its next run finds
// an index with fewer saves than B saw: the file made after the copy goes up again, nothing is deleted,
// and from then on deletions travel in the copy as usual.
TEST_F(OlderCopy, AnIndexOlderThanTheOneThisComputerSawIsNeverReadAsDeletions)
{
    a.write(QStringLiteral("vorher.txt"), "vorher", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    const QString copy = root.file(QStringLiteral("kopie"));
    ASSERT_TRUE(QDir().mkpath(copy));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root.file(QStringLiteral("b/ex")), copy}),
              0);
    b.write(QStringLiteral("nachher.txt"), "nachher", kTuesday);
    b.run(kDeleteBothWays);
    a.run(kDeleteBothWays);
    ASSERT_EQ(a.read(QStringLiteral("nachher.txt")), QByteArray("nachher")) << eventsOf(a);

    ASSERT_TRUE(b.settings().Save()) << b.settings().LastError.toStdString();
    ASSERT_TRUE(QFile::copy(b.settings().filename(), copy + QStringLiteral("/b.sync")));
    b.settings().Load(copy + QStringLiteral("/b.sync"));
    ASSERT_EQ(b.settings().SyncFolder, QStringLiteral("ex/"));
    a.setExchange(copy + QStringLiteral("/ex"));

    b.run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(b)) << eventsOf(b);
    EXPECT_TRUE(deletes(b).isEmpty()) << eventsOf(b);
    EXPECT_EQ(b.recorder.warnings.filter(QStringLiteral("ist nicht der Stand, den dieser Computer")).size(), 1)
        << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("nachher.txt")), QByteArray("nachher"));
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/ex/nachher.txt")));
    a.run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(a)) << eventsOf(a);
    EXPECT_TRUE(deletes(a).isEmpty()) << eventsOf(a);
    EXPECT_EQ(a.read(QStringLiteral("nachher.txt")), QByteArray("nachher"));

    ASSERT_TRUE(QFile::remove(a.path(QStringLiteral("vorher.txt"))));
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    EXPECT_FALSE(b.exists(QStringLiteral("vorher.txt"))) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("nachher.txt")), QByteArray("nachher"));
}

// The same older copy, its count of saves damaged in B's configuration or in the copy's index: B names the
// damaged value, deletes nothing and brings nachher.txt back; the next save writes a readable count.
TEST_F(OlderCopy, AnUnreadableCountOfSavesIsNamedAndNeverTrustsAnOlderIndex)
{
    const QStringList counts = {QString(),
                                QStringLiteral("abc"),
                                QStringLiteral("-1"),
                                QStringLiteral("12x"),
                                QStringLiteral("99999999999999999999")};
    const QString exchange = root.file(QStringLiteral("b/ex"));
    const QString index = exchange + QStringLiteral("/index.dat");
    a.write(QStringLiteral("vorher.txt"), "vorher", kMonday);
    a.run(kDeleteBothWays);
    b.run(kDeleteBothWays);
    TempDir copy;
    ASSERT_TRUE(replaceFolder(copy.path(), exchange));
    int round = 0;
    for (const bool inIndex : {false, true}) {
        for (const QString& count : counts) {
            SCOPED_TRACE((inIndex ? "index.dat: IndexSeq=" : "configuration: IndexSeen=line ") + count.toStdString());
            // Something B saw after the copy, which the copy lacks.
            const QString name = QStringLiteral("nachher%1.txt").arg(++round);
            b.write(name, name.toUtf8(), kTuesday);
            b.run(kDeleteBothWays);
            a.run(kDeleteBothWays);
            ASSERT_EQ(a.read(name), name.toUtf8()) << eventsOf(a);
            ASSERT_TRUE(replaceFolder(exchange, copy.path()));
            if (inIndex)
                ASSERT_TRUE(damageIndexCount(index, count)) << fileBytes(index).toStdString();
            else
                ASSERT_TRUE(damageSeenCount(b, count)) << b.settings().IndexSeen.toStdString();

            const QString named = inIndex
                                      ? QStringLiteral("(IndexSeq=„") + count + QStringLiteral("“)")
                                      : QStringLiteral("(IndexSeen=„") + b.settings().IndexSeen + QStringLiteral("“)");
            b.run(kDeleteBothWays);
            EXPECT_TRUE(ranClean(b)) << eventsOf(b);
            EXPECT_TRUE(deletes(b).isEmpty()) << eventsOf(b);
            EXPECT_EQ(b.recorder.warnings.filter(named).size(), 1) << eventsOf(b);
            EXPECT_EQ(b.read(name), name.toUtf8());
            EXPECT_TRUE(QFileInfo::exists(exchange + QLatin1Char('/') + name));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("\\|IndexSeq=[0-9]+[|\\r]"))
                            .match(QString::fromUtf8(fileBytes(index)))
                            .hasMatch());
            for (RunComputer* each : {&a, &b}) {
                each->run(kDeleteBothWays);
                EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
                EXPECT_TRUE(each->exists(name)) << eventsOf(*each);
                EXPECT_TRUE(each->exists(QStringLiteral("vorher.txt"))) << eventsOf(*each);
            }
        }
    }
}

namespace {

// Two computers on a server script's exchange folder, eins.txt on both.
class ScriptUploads : public ::testing::Test
{
protected:
    TempDir root;
    ScriptTestServer script;
    std::unique_ptr<RunComputer> computerA;
    std::unique_ptr<RunComputer> computerB;

    void SetUp() override
    {
        ASSERT_TRUE(script.start(root.path())) << script.error.toStdString();
        const QString exchange = script.url(QStringLiteral("/s.php?"));
        computerA = std::make_unique<RunComputer>(root, QStringLiteral("a"), exchange);
        computerB = std::make_unique<RunComputer>(root, QStringLiteral("b"), exchange);
        computerA->write(QStringLiteral("eins.txt"), "eins", kMonday);
        computerA->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*computerA)) << eventsOf(*computerA);
        computerB->run(kDeleteBothWays);
        ASSERT_EQ(computerB->read(QStringLiteral("eins.txt")), QByteArray("eins")) << eventsOf(*computerB);
    }
};

} // namespace

// A server script that answers "OK" to an upload but stores nothing: the run names the file, which does not
// count as synchronised, and goes up again at the next run; it is never read as deleted elsewhere.
TEST_F(ScriptUploads, AnUploadTheScriptsIndexNeverShowsIsUploadedAgainNeverDeleted)
{
    RunComputer& a = *computerA;
    RunComputer& b = *computerB;
    const QString lose = script.recordsFolder() + QStringLiteral("/lose-uploads");
    ASSERT_TRUE(QFile(lose).open(QIODevice::WriteOnly));
    a.write(QStringLiteral("zwei.txt"), "zwei", kTuesday);
    a.write(QStringLiteral("eins.txt"), "eins, geändert", kTuesday);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        a.run(kDeleteBothWays);
        EXPECT_FALSE(ranClean(a)) << eventsOf(a);
        EXPECT_EQ(a.recorder.errors.filter(QStringLiteral("nach dem Hochladen nicht im Index")).size(), 2)
            << eventsOf(a);
        EXPECT_TRUE(deletes(a).isEmpty()) << eventsOf(a);
        EXPECT_EQ(a.read(QStringLiteral("zwei.txt")), QByteArray("zwei"));
        EXPECT_EQ(a.read(QStringLiteral("eins.txt")), QByteArray("eins, geändert"));
    }
    b.run(kDeleteBothWays);
    EXPECT_TRUE(deletes(b).isEmpty()) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("eins.txt")), QByteArray("eins"));

    ASSERT_TRUE(QFile::remove(lose));
    a.run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(a)) << eventsOf(a);
    b.run(kDeleteBothWays);
    EXPECT_TRUE(ranClean(b)) << eventsOf(b);
    EXPECT_EQ(b.read(QStringLiteral("zwei.txt")), QByteArray("zwei"));
    EXPECT_EQ(b.read(QStringLiteral("eins.txt")), QByteArray("eins, geändert"));
    for (RunComputer* each : {&a, &b}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(each->recorder.results.contains(kUpToDate)) << eventsOf(*each);
    }
}

// "nur im Sync-Verzeichnis löschen" over a server script, the configuration not saved afterwards (as the
// window leaves it): the note of earlier runs must not give the file its synchronised state back, or the
// next run deletes it here. It goes up again, and the other computer keeps its copy.
TEST_F(ScriptUploads, DeletingOnlyInTheExchangeFolderKeepsTheFileHereAndItGoesUpAgain)
{
    RunComputer& a = *computerA;
    RunComputer& b = *computerB;
    ASSERT_TRUE(a.settings().Save()) << a.settings().LastError.toStdString();
    SyncEngine& engine = a.engine();
    ASSERT_TRUE(engine.ConnectAndLoad(QString(), QString(), true)) << engine.LastError.toStdString();
    ASSERT_TRUE(a.item(QStringLiteral("eins.txt")));
    engine.DeleteItemInSyncFolder(*a.item(QStringLiteral("eins.txt")));
    engine.SaveAndDisconnect(true);
    EXPECT_FALSE(QFileInfo::exists(script.root() + QStringLiteral("/eins.txt")));
    // The program closed without saving the configuration, and started again.
    a.settings().Load(a.settings().filename());
    ASSERT_TRUE(a.item(QStringLiteral("eins.txt")));
    EXPECT_FALSE(a.item(QStringLiteral("eins.txt"))->HasParameterVersion());

    for (RunComputer* each : {&a, &b, &a, &b}) {
        each->run(kDeleteBothWays);
        EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("eins.txt")), QByteArray("eins")) << eventsOf(*each);
    }
    EXPECT_TRUE(QFileInfo::exists(script.root() + QStringLiteral("/eins.txt")));
}
