/*
 * Prepares a folder with a copy of the runner and helper scripts, then starts processes there and
 * tracks them until the test ends. setUpRunner() must come first, because writeIni() and start()
 * use the paths and environment it fills in.
 */
#include "autostart/Runner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

QString writeStandIns(const TempDir& dir)
{
    const QString standIn =
        dir.write("bin/stand-in", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    // exec keeps the process id, so the number in pid.txt is that of the running sleep.
    const QString sleeper =
        dir.write("bin/sleeper", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.txt\"\nexec sleep 60\n");
    for (const QString& file : {standIn, sleeper})
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    return dir.file("bin");
}

void RunnerProcessTest::setUpRunner(const QString& folderName)
{
    folder = dir.file(folderName);
    program = folder + QStringLiteral("/autostart");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(AUTOSTART_PROGRAM), program));
    QDir().mkpath(dir.file("work"));
    bin = writeStandIns(dir);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
}

void RunnerProcessTest::TearDown()
{
    for (QProcess* p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
}

void RunnerProcessTest::writeIni(const QStringList& lines)
{
    QFile file(folder + QStringLiteral("/autostart.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each line ends in CRLF, the last one too: "[start]" and "a" become "[start]\r\na\r\n".
    file.write(lines.join("\r\n").toUtf8() + "\r\n");
}

QProcess*
RunnerProcessTest::start(const QStringList& arguments, const QString& runner, const std::function<void()>& inChild)
{
    auto* p = new QProcess;
    processes << p;
    // Has to be set before start(), which creates the child.
    if (inChild)
        p->setChildProcessModifier(inChild);
    p->setProcessEnvironment(environment);
    p->setWorkingDirectory(dir.file("work"));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(runner.isEmpty() ? program : runner, arguments);
    // A failed start is reported but p is still returned, and TearDown() deletes it.
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
}

bool RunnerProcessTest::waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(20);
    // Asked once more, so a condition met during the last sleep still counts; it must bear
    // repeated calls.
    return condition();
}
