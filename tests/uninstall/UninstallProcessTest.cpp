#include "platform/Processes.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral(UNINSTALL_PROGRAM);

// The uninstaller as a user starts it from an installation, in a home of the test's own and without a
// screen, so every box takes its unattended answer and the system log (a file here) says which.
class UninstallProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", dir.file("home"));
        environment.insert("XDG_CONFIG_HOME", dir.file("home/.config"));
        environment.insert("XDG_DATA_HOME", dir.file("home/.local/share"));
        environment.insert("VUSK_WINDOWS_FOLDER", dir.file("windows"));
        environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("VUSK_REGISTRY_FILE");
        app = dir.file("Firma Programme");
        dir.write("Firma Programme/uninstall.ini", "name=Firma\r\n[actions]\r\ndeletepath %APPPATH%\r\n");
        QFile::copy(Program, app + "/uninstall");
    }

    // Runs the program in the installation as it was started there; its exit code.
    int run()
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(app);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(app + "/uninstall", {});
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    }

    QStringList events(int count) const
    {
        QStringList lines;
        QDeadlineTimer deadline(20000);
        do {
            QFile file(dir.file("events.log"));
            if (file.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(25);
        } while (!deadline.hasExpired());
        return lines;
    }

    static bool copyRuns(const QString& copy)
    {
        for (const Processes::Entry& entry : Processes::snapshot()) {
            if (entry.path == copy)
                return true;
        }
        return false;
    }

    TempDir dir;
    QProcessEnvironment environment;
    QString app;
};

} // namespace

TEST_F(UninstallProcessTest, StartsItsCopyWhichDeletesNothingWithoutAScreen)
{
    const QString copy = dir.file("windows/sync_rm");
    // An older copy still runs: the new one is written beside it and renamed over it.
    QDir().mkpath(dir.file("windows"));
    QFile::copy("/bin/sleep", copy);
    const qint64 older = Processes::start({copy, "30"});

    // The program waits for its copy: nothing was removed, so the status says so.
    EXPECT_EQ(run(), 1);
    const QString asked = "uninstall|info|Ohne Rückfrage beantwortet: Meldung „Firma entfernen“: Wollen Sie das "
                          "Programm 'Firma' wirklich entfernen? -> Nein";
    EXPECT_EQ(events(1), QStringList({asked}));
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile original(Program);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), original.readAll());
    EXPECT_TRUE(Processes::isRunning(older));
    Processes::terminate(older, 1000);

    QDeadlineTimer deadline(20000);
    while (copyRuns(copy) && !deadline.hasExpired())
        QThread::msleep(25);
    EXPECT_FALSE(copyRuns(copy));
    EXPECT_TRUE(QFileInfo::exists(app + "/uninstall.ini"));
    EXPECT_TRUE(QFileInfo::exists(app + "/uninstall"));
    EXPECT_FALSE(QFileInfo::exists(copy + ".new"));
}

TEST_F(UninstallProcessTest, AFailedCopyIsReportedAndRunsNothing)
{
    dir.write("windows", "a file where the folder should be");
    environment.insert("VUSK_WINDOWS_FOLDER", dir.file("windows/bin"));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(events(1).join('\n').toStdString(),
              QString("uninstall|info|Ohne Rückfrage beantwortet: Meldung „Programm entfernen“: Das Programm kann "
                      "nicht in den Ordner kopiert werden:  " +
                      dir.file("windows/bin") + " -> OK")
                  .toStdString());
    EXPECT_TRUE(QFileInfo::exists(app + "/uninstall.ini"));
}

// Without its action file there is nothing to remove: no copy is made, the user reads why, status 1.
TEST_F(UninstallProcessTest, WithoutItsActionFileNoCopyIsMadeAndTheStatusSaysSo)
{
    QFile::remove(app + "/uninstall.ini");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(events(1).join('\n').toStdString(),
              QString("uninstall|info|Ohne Rückfrage beantwortet: Meldung „Programm entfernen“: "
                      "Konfigurationsdatei existiert nicht:  " +
                      app + "/uninstall.ini -> OK")
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/sync_rm")));
    EXPECT_TRUE(QFileInfo::exists(app + "/uninstall"));
}
