// The session end as an X11 session manager delivers it (XSMP): a real X server (Xvfb) and xsm, the
// session manager of X.Org, with the real runner as its client through Qt's session management.
#include "autostart/Runner.h"
#include "platform/WindowTitles.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A limit for a busy machine, where the X server and the session manager may take many seconds to start.
bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(20);
    return condition();
}

// Xvfb and xsm in a home of the test's own, while this lives.
class XsmSession
{
public:
    explicit XsmSession(const TempDir& dir)
        : xvfb_(QStringLiteral("640x480x24"))
    {
        for (const char* tool : {"xsm", "iceauth"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                why_ = QStringLiteral("no %1 on this machine").arg(QString::fromLatin1(tool));
                return;
            }
        }
        home_ = dir.file("xsm-home");
        QDir().mkpath(home_);
        // xsm starts the lines of .xsmstartup in the new session; this one tells the test the session's
        // address and its own process id, and stays. It must not hold the test's output open, or ctest
        // waits for it after the test.
        const QString address = dir.file("session-manager.txt");
        sleeper_ = dir.file("sleeper.pid");
        QFile startup(home_ + "/.xsmstartup");
        startup.open(QIODevice::WriteOnly);
        startup.write("/bin/sh -c 'echo $$ > \"" + sleeper_.toUtf8() + "\"; echo \"$SESSION_MANAGER\" > \"" +
                      address.toUtf8() + "\"; exec sleep 300 </dev/null >/dev/null 2>&1'\n");
        startup.close();

        if (xvfb_.display().isEmpty()) {
            why_ = xvfb_.why();
            return;
        }
        display_ = xvfb_.display();

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("HOME", home_);
        environment_.insert("DISPLAY", display_);
        environment_.remove("SESSION_MANAGER");
        xsm_.setProcessEnvironment(environment_);
        xsm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xsm_.start("xsm", QStringList());
        if (!waitFor([&] { return QFileInfo(address).size() > 0; })) {
            why_ = QStringLiteral("xsm did not start its session");
            return;
        }
        QFile file(address);
        file.open(QIODevice::ReadOnly);
        environment_.insert("SESSION_MANAGER", QString::fromUtf8(file.readAll().trimmed()));
    }
    ~XsmSession()
    {
        // xsm leaves the programs of .xsmstartup running when it ends.
        QFile pid(sleeper_);
        if (pid.open(QIODevice::ReadOnly)) {
            const int sleeper = pid.readAll().trimmed().toInt();
            if (sleeper > 0)
                ::kill(pid_t(sleeper), SIGTERM);
        }
        if (xsm_.state() != QProcess::NotRunning) {
            xsm_.terminate();
            if (!xsm_.waitForFinished(5000)) {
                xsm_.kill();
                xsm_.waitForFinished(5000);
            }
        }
    }

    QString why() const { return why_; }
    // The file xsm writes once every client of the session has finished saving (a checkpoint).
    QString saveFile() const { return home_ + "/.XSM-Default"; }
    // What a client of the session is started with: the display, the home with the session's
    // authority file, and the session manager's address.
    QProcessEnvironment environment() const { return environment_; }
    QProcess& xsm() { return xsm_; }

private:
    QString why_;
    QString home_;
    QString sleeper_;
    QString display_;
    VirtualDisplay xvfb_;
    QProcess xsm_;
    QProcessEnvironment environment_;
};

} // namespace

// xsm's fast shutdown saves locally, so Qt asks the runner for no commit; the session manager's "die"
// is the only sign of the end, and the runner runs its list before it lets it through.
TEST(AutoStartXsmp, AFastShutdownOfTheSessionWaitsForTheShutdownList)
{
    TempDir dir;
    XsmSession session(dir);
    if (!session.why().isEmpty())
        GTEST_SKIP() << session.why().toStdString();

    const QString folder = dir.file("Programm");
    QDir().mkpath(folder);
    const QString program = folder + "/autostart";
    ASSERT_TRUE(QFile::copy(QStringLiteral(AUTOSTART_PROGRAM), program));
    QDir().mkpath(dir.file("work"));
    // The second entry takes a while and notes whether the session manager still waits for it.
    const QByteArray xsm = QByteArray::number(session.xsm().processId());
    dir.write("Programm/autostart.ini",
              "[start]\r\n[shutdown]\r\n/bin/sh -c \"echo eins >> out.txt\"\r\n"
              "/bin/sh -c \"sleep 1; kill -0 " +
                  xsm + " && echo zwei >> out.txt\"\r\n");

    QProcessEnvironment environment = session.environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
    environment.insert("VUSK_SYSTEMCTL", "/bin/false");
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.setWorkingDirectory(dir.file("work"));
    runner.setProcessChannelMode(QProcess::ForwardedChannels);
    runner.start(program, {"-load"});
    ASSERT_TRUE(runner.waitForStarted(10000));
    // The application window registers after Qt has joined the session.
    ASSERT_TRUE(waitFor([] { return WindowTitles::exists("Tandrel Scheduler"); }));

    // A checkpoint (SIGUSR1: a local save without shutdown, as at every registration) is no end. xsm
    // writes its save file only when every client, the runner too, has answered.
    QFile::remove(session.saveFile());
    ::kill(pid_t(session.xsm().processId()), SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(session.saveFile()); })) << "xsm did not finish its checkpoint";
    EXPECT_EQ(runner.state(), QProcess::Running);
    EXPECT_TRUE(dir.read("work/out.txt").isNull());

    // xsm answers SIGTERM with a shutdown that allows no interaction (the machine goes down).
    ::kill(pid_t(session.xsm().processId()), SIGTERM);
    ASSERT_TRUE(runner.waitForFinished(30000)) << "the runner did not end with the session";
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("eins\nzwei\n"));
    EXPECT_TRUE(session.xsm().waitForFinished(15000)) << "xsm did not end its session";

    // The stop of the runner's unit that follows finds the list done.
    QProcess stop;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    stop.setProcessEnvironment(environment);
    stop.setWorkingDirectory(dir.file("work"));
    stop.start(program, {"-shutdown"});
    ASSERT_TRUE(stop.waitForFinished(20000));
    EXPECT_EQ(stop.exitCode(), 0);
    EXPECT_EQ(dir.read("work/out.txt"), QByteArray("eins\nzwei\n"));
}
