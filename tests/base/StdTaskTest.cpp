#include "base/StdTask.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A script that writes each of its arguments on a line of its own into the file named by $1.
QString argumentWriter(const TempDir& dir)
{
    const QString script = dir.write(QStringLiteral("bin/args writer"),
                                     "#!/bin/sh\nout=\"$1\"\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                     "\"$out\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

} // namespace

TEST(StdTask, RunAndWaitPassesTheArgumentsWithoutAShell)
{
    TempDir dir;
    const QString script = argumentWriter(dir);
    const QString out = dir.file(QStringLiteral("out.txt"));
    const QString line =
        u'"' + script + QStringLiteral("\" \"") + out + QStringLiteral("\" \"a b\" c\\\"d $(touch x) ;id `id` \"\" e*");
    ASSERT_TRUE(StdTask::RunAndWait(line, false));
    EXPECT_EQ(dir.read(QStringLiteral("out.txt")), QByteArray("a b\nc\"d\n$(touch\nx)\n;id\n`id`\n\ne*\n"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("x"))));
}

TEST(StdTask, RunAndWaitFailsAtOnceWhenNothingCanBeStarted)
{
    TempDir dir;
    const QString notExecutable = dir.write(QStringLiteral("plain.sh"), "#!/bin/sh\n");
    const QString cases[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("no-such-program-4711 x"),
        dir.file(QStringLiteral("missing")),
        notExecutable,
    };
    for (const QString& line : cases)
        EXPECT_FALSE(StdTask::RunAndWait(line, true)) << line.toStdString();
}

TEST(StdTask, RunAndWaitHandlesEventsAndStopsWaitingOnCancel)
{
    // The programs wait for a file of the test (at most 30 s), so what they do follows the test's events,
    // not a guess of how long a busy machine takes.
    TempDir dir;
    const auto waitingFor = [](const QString& file, const QString& then) {
        return QStringLiteral("sh -c \"for i in $(seq 300); do [ -e '%1' ] && break; sleep 0.1; done; %2\"")
            .arg(file, then);
    };

    // The program ends once the timer has run a few times: only the wait's handling of events lets it.
    StdTask::CancelFlag = true; // cleared by the start
    const QString go = dir.file(QStringLiteral("go"));
    int ticks = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] {
        if (++ticks == 5)
            dir.write(QStringLiteral("go"), {});
    });
    counter.start(10);
    ASSERT_TRUE(StdTask::RunAndWait(waitingFor(go, QStringLiteral("true"))));
    counter.stop();
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(StdTask::CancelFlag);

    // The wait stops on the cancel; the program goes on and writes its marker once released.
    const QString marker = dir.file(QStringLiteral("marker"));
    const QString release = dir.file(QStringLiteral("release"));
    QTimer::singleShot(100, [] { StdTask::CancelFlag = true; });
    ASSERT_TRUE(StdTask::RunAndWait(waitingFor(release, QStringLiteral("touch '") + marker + QLatin1Char('\''))));
    EXPECT_TRUE(StdTask::CancelFlag);
    EXPECT_FALSE(QFile::exists(marker));
    dir.write(QStringLiteral("release"), {});
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(marker) && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(QFile::exists(marker));
    StdTask::CancelFlag = false;
}
