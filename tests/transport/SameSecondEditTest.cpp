// Dates have whole seconds: an edit that keeps a file's size and falls in the second of the run before it
// still travels.
#include "RunComputer.h"

#include "platform/FileSystem.h"
#include "transport/WrittenSecond.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Waits for the start of a new second, so that what follows falls within one second where it can.
void startOfSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(2);
}

TEST(SameSecondEdit, AnEditOfTheSameSizeInTheSecondOfTheRunBeforeTravels)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange/"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);
    a.write(QStringLiteral("old.txt"), "written long ago", QDateTime(QDate(2024, 1, 2), QTime(3, 4)));

    // Each write keeps the size and, where the runs are quick, falls in the second of the run before it.
    const QList<QByteArray> versions{"version 1", "version 2", "version 3"};
    startOfSecond();
    a.write(QStringLiteral("note.txt"), versions.at(0));
    a.run();
    for (qsizetype i = 1; i < versions.size(); ++i) {
        a.write(QStringLiteral("note.txt"), versions.at(i));
        a.run();
        b.run();
        EXPECT_EQ(b.read(QStringLiteral("note.txt")), versions.at(i));
    }
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b.read(QStringLiteral("old.txt")), QByteArray("written long ago"));
}

// FAT keeps dates in steps of two seconds: a write a second after the last one still has its date, so the
// wait lasts until that step is over.
TEST(SameSecondEdit, TheWaitLastsTheFileSystemsDateStep)
{
    qint64 second = 0;
    do {
        startOfSecond();
        QThread::msleep(200);
        second = QDateTime::currentSecsSinceEpoch();
    } while (QDateTime::currentMSecsSinceEpoch() > second * 1000 + 800);

    struct Case
    {
        qint64 modified;
        qint64 step;
        bool waits;
    };
    const Case cases[] = {
        {second - 3, 2, false}, {second - 1, 1, false}, {second + 5, 2, false}, {second - 1, 2, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(WaitOutWrittenSecond(c.modified, c.step), c.waits) << c.modified - second << " " << c.step;
        if (c.waits) {
            EXPECT_GT(QDateTime::currentMSecsSinceEpoch(), (c.modified + c.step) * 1000);
        }
    }

    TempDir root;
    EXPECT_EQ(FileSystem::dateStepSeconds(root.path()), 1);
}

} // namespace
