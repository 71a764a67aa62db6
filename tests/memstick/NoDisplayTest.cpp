#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Ended
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int status = -1;
    QString errors; // what it wrote to stderr
};

// Copies of the runner with one entry in its start list and of the uninstaller with its action file, so each
// finds its file beside itself.
bool installCopies(const TempDir& dir, const QByteArray& startEntry)
{
    dir.write("runner/autostart.ini", "[start]\r\n" + startEntry + "\r\n\r\n[shutdown]\r\n");
    dir.write("app/uninstall.ini", "name=Firma\r\n[actions]\r\ndeletepath %APPPATH%\r\n");
    return QFile::copy(AUTOSTART_PROGRAM, dir.file("runner/autostart")) &&
           QFile::copy(UNINSTALL_PROGRAM, dir.file("app/uninstall"));
}

// The program started where there is no display at all, with a home, logs and folders below dir.
Ended runWithoutDisplay(const TempDir& dir, const QString& program, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(name, dir.file(QString::fromLatin1(name).toLower()));
    environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
    environment.insert("VUSK_WINDOWS_FOLDER", dir.file("windows"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    Ended ended;
    ended.finished = process.waitForFinished(60000);
    ended.exitStatus = process.exitStatus();
    ended.status = process.exitCode();
    ended.errors = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

} // namespace

// The small programs started where there is no display at all (no DISPLAY, no WAYLAND_DISPLAY, no
// platform chosen): each runs headless or ends with a message and a non-zero status; none aborts.
TEST(ProgramsWithoutDisplay, RunHeadlessOrSayWhyTheyEnd)
{
    TempDir dir;
    ASSERT_TRUE(installCopies(dir, "msgbox Guten Morgen"));

    struct Case
    {
        QString program;
        QStringList arguments;
        int status;
        QString says; // in what it writes to stderr
    };
    const QList<Case> cases = {
        {dir.file("app/uninstall"), {dir.file("app/uninstall.ini")}, 1, "wirklich entfernen? -> Nein"},
        {UNINSTALL_PROGRAM, {"-terminate", "kein-solches-programm"}, 0, ""},
        {dir.file("runner/autostart"), {"-run"}, 0, "Guten Morgen"},
        {dir.file("runner/autostart"), {}, 1, "Die Einstellungen brauchen einen Bildschirm"},
        {VORLUND_PROGRAM, {}, 1, "braucht einen Bildschirm"},
        {TAMRIX_PROGRAM, {}, 1, "braucht einen Bildschirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(QFileInfo(c.program).fileName() + ' ' + c.arguments.join(' ')).toStdString());
        const Ended ended = runWithoutDisplay(dir, c.program, c.arguments);
        ASSERT_TRUE(ended.finished);
        const QString& errors = ended.errors;
        EXPECT_EQ(ended.exitStatus, QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(ended.status, c.status) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.says)) << errors.toStdString();
    }
    // The unattended "Nein" removed nothing.
    EXPECT_TRUE(QFileInfo::exists(dir.file("app/uninstall.ini")));
}

// A user whose primary group others share works under umask 002: a base folder a small program makes on its
// way (the registry, the runner's unit) must still be the user's alone, or the main program rightly refuses
// the settings below it.
TEST(ProgramsWithoutDisplay, MissingBaseFoldersAreMadeTheUsersAlone)
{
    struct Case
    {
        QString program;
        QString argument;
        bool aFile; // the argument names a file beside the program
    };
    const QList<Case> cases = {
        {"app/uninstall", "app/uninstall.ini", true},
        {"runner/autostart", "-run", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        TempDir dir;
        ASSERT_TRUE(installCopies(dir, "msgbox Guten Morgen"));
        const mode_t before = ::umask(002);
        const Ended ended = runWithoutDisplay(dir, dir.file(c.program), {c.aFile ? dir.file(c.argument) : c.argument});
        ::umask(before);
        ASSERT_TRUE(ended.finished);
        for (const char* base : {"xdg_config_home", "xdg_data_home"}) {
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.file(base)).constData(), &info), 0) << base;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << base;
        }
    }
}

// A word a small program does not know runs nothing, as with `sync`: stderr names it and the status is 2.
// The uninstaller asks nothing (an unattended "Nein" would be said on stderr), the runner opens no
// settings page and runs no list.
TEST(ProgramsWithoutDisplay, AWordAProgramDoesNotKnowRunsNothing)
{
    TempDir dir;
    ASSERT_TRUE(installCopies(dir, "/bin/sh -c \"echo gelaufen > lief.txt\""));

    struct Case
    {
        QString program;
        QStringList arguments;
        QString says;
    };
    const QList<Case> cases = {
        {dir.file("runner/autostart"), {"-rnu"}, "autostart: Unbekannter Schalter: -rnu"},
        {dir.file("runner/autostart"), {"-run", "jetzt"}, "autostart: Unbekanntes Argument: jetzt"},
        {VORLUND_PROGRAM, {"-x"}, "vorlund: Unbekannter Schalter: -x"},
        {TAMRIX_PROGRAM, {"-x"}, "tamrix: Unbekannter Schalter: -x"},
        {dir.file("app/uninstall"), {"-x"}, "uninstall: Unbekannter Schalter: -x"},
        {dir.file("app/uninstall"), {"-terminate"}, "uninstall: -terminate braucht den Namen eines Programms"},
        {dir.file("app/uninstall"), {dir.file("app/uninstall.ini"), "-x"}, "uninstall: Unbekannter Schalter: -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(QFileInfo(c.program).fileName() + ' ' + c.arguments.join(' ')).toStdString());
        const Ended ended = runWithoutDisplay(dir, c.program, c.arguments);
        ASSERT_TRUE(ended.finished);
        const QString& errors = ended.errors;
        EXPECT_EQ(ended.exitStatus, QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(ended.status, 2) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.says)) << errors.toStdString();
        EXPECT_TRUE(errors.contains("Nichts ausgeführt")) << errors.toStdString();
        EXPECT_FALSE(errors.contains("entfernen")) << errors.toStdString();
        EXPECT_FALSE(errors.contains("Bildschirm")) << errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("lief.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/sync_rm")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("app/uninstall.ini")));
}
