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
    StdTask::CancelFlag = true; // cleared by the start
    int ticks = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] { ++ticks; });
    counter.start(10);
    ASSERT_TRUE(StdTask::RunAndWait(QStringLiteral("sleep 0.3")));
    EXPECT_GT(ticks, 3); // the timer ran during the wait
    EXPECT_FALSE(StdTask::CancelFlag);

    TempDir dir;
    const QString marker = dir.file(QStringLiteral("marker"));
    QTimer::singleShot(100, [] { StdTask::CancelFlag = true; });
    QElapsedTimer clock;
    clock.start();
    // The program goes on after the cancel: it writes its marker later.
    ASSERT_TRUE(StdTask::RunAndWait(QStringLiteral("sh -c \"sleep 0.5; touch '") + marker + QStringLiteral("'\"")));
    EXPECT_LT(clock.elapsed(), 450);
    EXPECT_TRUE(StdTask::CancelFlag);
    EXPECT_FALSE(QFile::exists(marker));
    while (!QFile::exists(marker) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(QFile::exists(marker));
    StdTask::CancelFlag = false;
}
