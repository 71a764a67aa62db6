// The window on a screen receives SIGTERM (the session ends, the user logs out) while it runs nothing: on the start
// page, with a configuration open, after a run that did every step. Nothing was stopped, so the program ends with
// status 0 and says nothing: no stop line on stderr and no error in the configuration's log.
#include "AppFixture.h"

#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <csignal>

namespace {

const QString kStopped = QStringLiteral("Durch das Signal SIGTERM angehalten");

// Whether a window titled as the main window is visible on the display.
bool windowShown(const QProcessEnvironment& env)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"),
                  QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"),
                  QStringLiteral("Tandrel")});
    return search.waitForFinished(-1) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

TEST(SyncStoppedWindow, ASignalToAWindowThatRunsNothingEndsItQuietly)
{
    const VirtualDisplay screen(QStringLiteral("1024x768x24"));
    if (screen.display().isEmpty())
        GTEST_SKIP() << screen.why().toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool on this machine";
    const UsersUmask umask;
    struct Case
    {
        const char* what;
        bool configuration;
        bool run;
    };
    const Case cases[] = {
        {"start page", false, false},
        {"configuration open", true, false},
        {"after a finished run", true, true},
    };
    for (const Case& c : cases) {
        TempDir root;
        const QString exchange = root.file(QStringLiteral("exchange/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange);
        a.write(QStringLiteral("Brief.txt"), "Brief");
        QStringList args{QStringLiteral("-ini"), a.ini};
        if (c.configuration)
            args << a.config;
        if (c.run)
            args << QStringLiteral("-sync");
        const QProcessEnvironment env =
            programEnvironment(a.home,
                               {{QStringLiteral("DISPLAY"), screen.display()},
                                {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        // A program in a folder others may write (a checkout below /tmp) says once, in a box, that it is not
        // registered for the desktop; here that was said before, so no box holds the run back.
        writeFileAt(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/vusk/registry.txt"),
                    "[HKEY_CURRENT_USER\\Software\\vusk\\Sync]\nNotRegistered=REG_SZ, " +
                        QFileInfo(QStringLiteral(SYNC_PROGRAM)).canonicalFilePath().toUtf8() + '\n');
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SYNC_PROGRAM), args);
        ASSERT_TRUE(process.waitForStarted(-1)) << c.what;
        // Idle: the window is up, and the run asked for has written its result.
        while (process.state() == QProcess::Running &&
               (!windowShown(env) || (c.run && !a.log().contains(QStringLiteral("erfolgreich")))))
            process.waitForFinished(50);
        ASSERT_EQ(process.state(), QProcess::Running) << c.what << ": " << process.readAllStandardError().toStdString();
        const QString logBefore = a.log();
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(-1);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(process.exitCode(), 0) << c.what << ": " << err.toStdString();
        EXPECT_FALSE(err.contains(kStopped)) << c.what << ": " << err.toStdString();
        // The log goes on as it stood: no stop, no error after the run's result.
        const QString added = a.log().mid(logBefore.size());
        EXPECT_FALSE(added.contains(kStopped)) << c.what << ": " << added.toStdString();
        EXPECT_FALSE(added.contains(QStringLiteral("ERROR"))) << c.what << ": " << added.toStdString();
        if (c.run) {
            EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Brief.txt"))) << c.what;
        }
    }
}
