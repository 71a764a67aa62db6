// The README's first steps, typed as printed by a new user on two computers that share a stick mounted at
// /media/stick: the real program, without a display, as cron starts it. Every run ends with status 0, prints
// nothing (but the note a program that others may change gives its user once), and a file deleted on one
// computer goes on the other. A run that cannot lock the folder says why, once.
#include "AppFixture.h"

#include "app/SyncStick.h"
#include "core/SyncFolderLock.h"
#include "support/PlaceNotice.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The lines of the README between "By hand," and the first blank line after its commands, without their indent.
QStringList firstSteps()
{
    QFile readme(QStringLiteral(VUSK_SOURCE_TREE "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    QStringList steps;
    bool byHand = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("By hand,")))
            byHand = true;
        else if (byHand && line.startsWith(QLatin1String("    ")))
            steps << line.mid(4);
        else if (!steps.isEmpty())
            break;
    }
    return steps;
}

// One computer: a home of its own, in which the steps are typed into a shell started in the source tree (where
// `build/bin/sync` is the build's program).
struct Desk
{
    QString home;
    QString tree;

    // Types the lines into bash as the user; what the shell printed, standard error after standard output.
    ProgramRun type(const QStringList& lines) const
    {
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY",
                                 "WAYLAND_DISPLAY",
                                 "QT_QPA_PLATFORM",
                                 "VUSK_REGISTRY_FILE",
                                 "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(tree);
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), lines.join(u'\n')});
        ProgramRun run;
        if (!shell.waitForFinished(-1))
            return run;
        run.status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        run.out = QString::fromLocal8Bit(shell.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(shell.readAllStandardError());
        return run;
    }
    QString documents() const { return home + QStringLiteral("/Dokumente/"); }
};

std::string shown(const ProgramRun& run, const Desk& desk)
{
    QFile log(desk.home + QStringLiteral("/Büro.log"));
    const QString text = log.open(QIODevice::ReadOnly) ? TextFile::decode(log.readAll()) : QString();
    const QString all = QStringLiteral("stdout: ") + run.out + QStringLiteral("\nstderr: ") + run.err +
                        QStringLiteral("\nlog:\n") + text;
    return all.toStdString();
}

} // namespace

TEST(FirstSteps, TypedAsPrintedTheyCarryADeletionAndEveryRunEndsWithZero)
{
    const QStringList steps = firstSteps();
    ASSERT_EQ(steps.size(), 3) << steps.join(u'\n').toStdString();
    ASSERT_TRUE(steps.last().startsWith(QLatin1String("build/bin/sync "))) << steps.last().toStdString();
    ASSERT_TRUE(steps.last().endsWith(QLatin1String("; echo $?"))) << steps.last().toStdString();

    // The stick at /media/stick, seen by this test and its processes only; a stick in use holds a file.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a stick";
    if (!QFileInfo(QStringLiteral("/media")).isDir())
        GTEST_SKIP() << "no /media on this machine";
    PrivateMounts mounts;
    if (!mounts.tmpfs(QStringLiteral("/media")) || !QDir().mkpath(QStringLiteral("/media/stick")) ||
        !mounts.tmpfs(QStringLiteral("/media/stick")))
        GTEST_SKIP() << mounts.reason().toStdString();
    writeFileAt(QStringLiteral("/media/stick/Fotos/Urlaub.txt"), "Strand");

    TempDir root;
    const QString tree = root.file(QStringLiteral("vusk-sync"));
    QDir().mkpath(tree + QStringLiteral("/build"));
    ASSERT_TRUE(
        QFile::link(QFileInfo(QStringLiteral(SYNC_PROGRAM)).absolutePath(), tree + QStringLiteral("/build/bin")));
    Desk a{root.file(QStringLiteral("a")), tree};
    Desk b{root.file(QStringLiteral("b")), tree};
    for (const Desk* desk : {&a, &b})
        ASSERT_TRUE(QDir().mkpath(desk->home));

    // Where the checkout lies decides whether the program may register for the desktop; where it may not, each
    // user's first run says so once, and nothing else.
    const QString program = QFileInfo(QStringLiteral(SYNC_PROGRAM)).canonicalFilePath();
    const bool noted = !SyncStick::WhyNotRegistrable(program).isEmpty();
    const auto expectZero = [](const ProgramRun& run, const Desk& desk, bool withNote = false) {
        EXPECT_EQ(run.status, 0) << shown(run, desk);
        EXPECT_EQ(run.out, QStringLiteral("0\n")) << shown(run, desk);
        EXPECT_EQ(withNote ? withoutPlaceNotice(run.err) : run.err, QString()) << shown(run, desk);
        if (withNote) {
            EXPECT_NE(run.err, QString()) << shown(run, desk);
        }
    };
    writeFileAt(a.documents() + QStringLiteral("Brief.txt"), "Sehr geehrte Damen und Herren");
    writeFileAt(a.documents() + QStringLiteral("Rechnung.txt"), "42 Euro");
    expectZero(a.type(steps), a, noted);
    expectZero(b.type(steps), b, noted);
    EXPECT_TRUE(QFileInfo::exists(b.documents() + QStringLiteral("Brief.txt")));
    ASSERT_TRUE(QFileInfo::exists(b.documents() + QStringLiteral("Rechnung.txt")));

    // Each night after: a deletion on B, then runs on both computers, twice.
    ASSERT_TRUE(QFile::remove(b.documents() + QStringLiteral("Rechnung.txt")));
    for (int night = 1; night <= 2; ++night) {
        SCOPED_TRACE(night);
        expectZero(b.type({steps.last()}), b);
        expectZero(a.type({steps.last()}), a);
    }
    EXPECT_FALSE(QFileInfo::exists(a.documents() + QStringLiteral("Rechnung.txt")));
    EXPECT_FALSE(QFileInfo::exists(b.documents() + QStringLiteral("Rechnung.txt")));
    EXPECT_TRUE(QFileInfo::exists(a.documents() + QStringLiteral("Brief.txt")));
    EXPECT_TRUE(QFileInfo::exists(b.documents() + QStringLiteral("Brief.txt")));
    QFile log(a.home + QStringLiteral("/Büro.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = TextFile::decode(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("erfolgreich abgeschlossen"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("ERROR"))) << logged.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/media/stick/Fotos/Urlaub.txt")));
}

// A run without a display that finds the exchange folder locked, or cannot make its lock there, ends with status 1
// and says why on stderr once, the step named once.
TEST(FirstSteps, ALockThatFailsIsNamedOnceOnStderr)
{
    enum class Failure { AnothersLock, ImmutableFolder };
    const struct
    {
        const char* what;
        Failure failure;
        QString said;
    } cases[] = {
        {"another computer's lock", Failure::AnothersLock, QStringLiteral("Verzeichnis gesperrt seit ")},
        {"an immutable exchange folder",
         Failure::ImmutableFolder,
         QStringLiteral("index.dat.lock nicht angelegt: Operation not permitted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange);
        a.write(QStringLiteral("Brief.txt"), "Liebe Grüße");
        const QStringList exit{QStringLiteral("-sync"), QStringLiteral("-exit")};
        const ProgramRun first = runSync(a, exit);
        ASSERT_EQ(first.status, 0) << shown(first, a);
        a.write(QStringLiteral("Neu.txt"), "neu");

        std::unique_ptr<Immutable> immutable;
        if (c.failure == Failure::AnothersLock) {
            ASSERT_TRUE(
                TextFile::write(exchange + QStringLiteral("index.dat.lock"),
                                SyncFolderLock::Text(QDateTime::currentDateTime(), QStringLiteral("anderer"), 4711)));
        } else {
            if (::geteuid() != 0)
                continue; // only root makes a folder immutable
            immutable = std::make_unique<Immutable>(exchange);
            if (!immutable->ok)
                continue; // the file system refuses chattr +i
        }
        const ProgramRun refused = runSync(a, exit);
        EXPECT_EQ(refused.status, 1) << shown(refused, a);
        EXPECT_EQ(refused.err.count(c.said), 1) << shown(refused, a);
        EXPECT_FALSE(refused.err.contains(QStringLiteral("nicht angelegt: index.dat.lock"))) << shown(refused, a);
    }
}
