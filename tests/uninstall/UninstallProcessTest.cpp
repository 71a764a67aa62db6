#include "platform/Processes.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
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

    // What xdotool says on the test's screen, "" when it failed.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // The uninstaller's boxes on the screen now ("… entfernen" is the title of each).
    QStringList boxes() const
    {
        return xdotool({QStringLiteral("search"),
                        QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"),
                        QStringLiteral("entfernen$")})
            .split(u'\n', Qt::SkipEmptyParts);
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

// With a screen the user answers: "Ja" removes the installation, and the copy in ~/.local/bin that did the
// work goes with it once everything is removed. What lies beside the copy and outside the installation stays.
TEST_F(UninstallProcessTest, AfterJaTheInstallationAndTheCopyGoAndNothingElse)
{
    const VirtualDisplay screen(QStringLiteral("1024x768x24"));
    if (screen.display().isEmpty())
        GTEST_SKIP() << screen.why().toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool on this machine";
    environment.insert("DISPLAY", screen.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    dir.write("windows/tamrix", "ein anderes Programm");
    dir.write("home/Dokumente/brief.txt", "bleibt");
    dir.write("Firma Programme/daten/notiz.txt", "geht");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(app);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(app + "/uninstall", {});
    ASSERT_TRUE(process.waitForStarted(30000));
    // Each box as a user answers it: the question with Alt+J ("Ja"), the report with Enter. Every box that
    // opens is counted until the program ends.
    QSet<QString> opened;
    const QStringList keys{QStringLiteral("alt+j"), QStringLiteral("Return")};
    qsizetype answered = 0;
    QDeadlineTimer deadline(120000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        for (const QString& box : boxes()) {
            if (opened.contains(box))
                continue;
            opened.insert(box);
            if (answered < keys.size()) {
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
                xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys.at(answered++)});
            }
        }
        process.waitForFinished(100);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning) << "a box stayed unanswered";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(events(1), QStringList{"uninstall|info|Gelöscht: " + app + " (deletepath %APPPATH%)"});

    EXPECT_FALSE(QFileInfo::exists(app));
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/sync_rm")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/sync_rm.new")));
    EXPECT_EQ(dir.read("windows/tamrix"), QByteArray("ein anderes Programm"));
    EXPECT_EQ(dir.read("home/Dokumente/brief.txt"), QByteArray("bleibt"));
}
