#pragma once

#include "support/TempDir.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

// Stand-ins for the programs a command list starts: "stand-in" appends its arguments to args.txt beside
// it, one per line; "sleeper" writes its process id to pid.txt and sleeps for a minute.
QString writeStandIns(const TempDir& dir);

// Copies of the real runner in a program folder of the test's own (the runner reads autostart.ini beside
// itself), started in the working folder "work", offscreen, with the stand-ins in bin. Whatever still runs
// at the end is killed.
class RunnerProcessTest : public ::testing::Test
{
protected:
    // Copies the runner into the folder of that name below the test's folder.
    void setUpRunner(const QString& folderName);
    void TearDown() override;

    void writeIni(const QStringList& lines);
    // Starts the runner (or another program) with the arguments and the environment; inChild runs in the
    // new process before the program.
    QProcess*
    start(const QStringList& arguments, const QString& runner = QString(), const std::function<void()>& inChild = {});
    // Limits of a busy machine, where a program may take many seconds to start and run.
    static bool waitFor(const std::function<bool()>& condition, int ms = 30000);

    TempDir dir;
    QString folder;
    QString program;
    QString bin;
    QProcessEnvironment environment;
    QList<QProcess*> processes;
};
