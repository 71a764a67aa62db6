// After the exchange folder went back (brought back from a copy) or where a computer cannot place its index after
// the save it saw, no date decides between two versions of a file: a file reverted by hand carries an old date,
// an edit of the older copy a new one. Three computers in either order: a record that differs from what a computer
// saw and its own copy are both kept, the file is named as a conflict and the run does not end well, until the
// user decides; a change a computer made on what it saw travels.
#include "RecoveryFixture.h"

using namespace recovery;

namespace {

class StepBack : public Recovery
{
protected:
    void restartAll()
    {
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            ASSERT_TRUE(startedAgain(*each)) << each->settings().LastError.toStdString();
    }
    // The version the user's answer replaced stays beside the file under its dated name: a run of the computer
    // that decided and a round carry it to every computer.
    void expectKeptEverywhere(RunComputer& decided, const QString& name, const QByteArray& replaced)
    {
        for (RunComputer* each : {&decided, a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        for (RunComputer* each : {a.get(), b.get(), c.get()}) {
            const QStringList kept = QDir(each->path(QString())).entryList({name + QStringLiteral("_*")}, QDir::Files);
            ASSERT_EQ(kept.size(), 1) << eventsOf(*each);
            EXPECT_EQ(each->read(kept.first()), replaced) << eventsOf(*each);
        }
    }
};

} // namespace

// B reverts a file to an older copy (its old date with it) after a copy of the exchange folder was made; asked
// about it, B's user keeps it, and A and C take the revert over. The folder is then brought back from that copy.
// Whichever computer runs first, nobody gets the copy's version over the revert: every computer keeps the revert and
// names the file, the exchange folder keeps its version, run after run, until the user decides on one computer. Then
// all three are in step, the copy's version kept beside the file under its dated name.
TEST_P(StepBack, AFileRevertedAfterTheCopyIsNeverReplacedByTheCopysVersion)
{
    const struct
    {
        const char* what;
        bool reverterFirst;
    } rows[] = {
        {"B, which reverted it, runs first", true},
        {"A runs first", false},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString f = QStringLiteral("zurueck") + QString::number(++round) + QStringLiteral(".txt");
        a->write(f, "Stand Dienstag", kTuesday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        ASSERT_EQ(c->read(f), QByteArray("Stand Dienstag")) << eventsOf(*c);
        TempDir copy;
        ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
        b->write(f, "alter Stand", kMonday);
        for (RunComputer* each : {b.get(), a.get(), c.get()}) {
            each->run(each == b.get() ? kPutBackGoesUp : kDeleteBothWays);
            ASSERT_TRUE(ranClean(*each)) << eventsOf(*each);
            ASSERT_EQ(each->read(f), QByteArray("alter Stand")) << eventsOf(*each);
        }
        restartAll();

        ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
        const QList<RunComputer*> order = row.reverterFirst ? QList<RunComputer*>{b.get(), a.get(), c.get()}
                                                            : QList<RunComputer*>{a.get(), b.get(), c.get()};
        for (int again = 0; again < 2; ++again) {
            for (RunComputer* each : order) {
                each->run(kDeleteBothWays);
                EXPECT_EQ(each->read(f), QByteArray("alter Stand")) << eventsOf(*each);
                expectConflict(*each, f);
            }
            EXPECT_EQ(fileBytes(onServer(f)), QByteArray("Stand Dienstag"));
        }

        // The user keeps the revert.
        order.first()->run(kMineGoesUp);
        EXPECT_TRUE(ranClean(*order.first())) << eventsOf(*order.first());
        expectKeptEverywhere(*order.first(), f, "Stand Dienstag");
        expectInStep({{f, "alter Stand"}});
    }
}

// B edits a file after a copy of the exchange folder was made, A takes the edit over, C is away. The folder is
// brought back from the copy, and C edits the copy's version. Whichever of B and C runs first, the outcome is
// the same: C's edit of what it saw goes up, B and A keep B's edit and name the file, until the user decides; B's edit
// then stays beside the file under its dated name.
TEST_P(StepBack, AnEditOfTheCopysVersionAndAnEditMadeSinceAreAConflictInEitherOrder)
{
    const struct
    {
        const char* what;
        bool awayFirst;
    } rows[] = {
        {"C, away since the copy, runs first", true},
        {"B, which edited since, runs first", false},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString f = QStringLiteral("plan") + QString::number(++round) + QStringLiteral(".txt");
        a->write(f, "Anfang", kMonday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        ASSERT_EQ(c->read(f), QByteArray("Anfang")) << eventsOf(*c);
        TempDir copy;
        ASSERT_TRUE(replaceFolder(copy.path(), server.disk()));
        b->write(f, "von B", kTuesday);
        b->run(kDeleteBothWays);
        a->run(kDeleteBothWays);
        ASSERT_EQ(a->read(f), QByteArray("von B")) << eventsOf(*a);
        restartAll();

        ASSERT_TRUE(replaceFolder(server.disk(), copy.path()));
        c->write(f, "von C, länger", kTuesday.addDays(1));
        const QList<RunComputer*> order = row.awayFirst ? QList<RunComputer*>{c.get(), b.get(), a.get()}
                                                        : QList<RunComputer*>{b.get(), c.get(), a.get()};
        for (int again = 0; again < 2; ++again) {
            for (RunComputer* each : order) {
                each->run(kDeleteBothWays);
                if (each == c.get()) {
                    EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
                    EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
                    EXPECT_EQ(each->read(f), QByteArray("von C, länger")) << eventsOf(*each);
                } else {
                    EXPECT_EQ(each->read(f), QByteArray("von B")) << eventsOf(*each);
                    expectConflict(*each, f);
                }
            }
            EXPECT_EQ(fileBytes(onServer(f)), QByteArray("von C, länger"));
        }

        // The user takes C's edit on both computers that held B's.
        for (RunComputer* each : {b.get(), a.get()}) {
            each->run(kTheirsComesDown);
            EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
        }
        expectKeptEverywhere(*b, f, "von B");
        expectInStep({{f, "von C, länger"}});
    }
}

// A is away while B reverts a file to an older copy and the index is saved on many times. Back, A cannot tell
// whether the index follows the save it saw when more saves came since than the index's trail keeps, and says
// so; its copy never goes up over the revert. The revert's record names the version it was made on, A's own:
// whether the trail reaches or not, A knows the revert for a later change and takes it.
TEST_P(StepBack, AComputerThatCannotPlaceTheIndexNeverSendsItsCopyOverARevertMadeSince)
{
    const struct
    {
        const char* what;
        int saves;
    } rows[] = {
        {"the trail reaches", 70},
        {"more saves than the trail keeps", 5000},
    };
    QMap<QString, QByteArray> files;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString n = QString::number(row.saves);
        const QString f = QStringLiteral("vertrag") + n + QStringLiteral(".txt");
        const QString later = QStringLiteral("b") + n + QStringLiteral(".txt");
        a->write(f, "Stand Dienstag", kTuesday);
        for (RunComputer* each : {a.get(), b.get(), c.get()})
            each->run(kDeleteBothWays);
        b->write(f, "alter Stand", kMonday);
        b->run(kPutBackGoesUp);
        c->run(kDeleteBothWays);
        ASSERT_EQ(c->read(f), QByteArray("alter Stand")) << eventsOf(*c);
        ASSERT_TRUE(saveMarkOn(onServer(QStringLiteral("index.dat")), row.saves - 2));
        b->write(later, later.toUtf8(), kTuesday);
        b->run(kDeleteBothWays);
        ASSERT_TRUE(ranClean(*b)) << eventsOf(*b);

        const bool untold = row.saves > 4096;
        for (int again = 0; again < (untold ? 2 : 1); ++again) {
            a->run(kDeleteBothWays);
            // Said by the run that meets the index; the next one knows it and keeps the doubt for the file alone.
            EXPECT_EQ(a->recorder.warnings.filter(QStringLiteral("ist nicht zu erkennen")).size(),
                      untold && again == 0 ? 1 : 0)
                << eventsOf(*a);
            EXPECT_EQ(a->read(f), QByteArray("alter Stand")) << eventsOf(*a);
            EXPECT_TRUE(ranClean(*a)) << eventsOf(*a);
            EXPECT_EQ(fileBytes(onServer(f)), QByteArray("alter Stand"));
            for (RunComputer* each : {b.get(), c.get()}) {
                each->run(kDeleteBothWays);
                EXPECT_TRUE(ranClean(*each)) << eventsOf(*each);
                EXPECT_EQ(each->read(f), QByteArray("alter Stand")) << eventsOf(*each);
            }
        }
        files.insert(f, "alter Stand");
        files.insert(later, later.toUtf8());
        expectInStep(files);
    }
}

INSTANTIATE_TEST_SUITE_P(Run, StepBack, pathFtpAndEveryDavServer(), kindName);
