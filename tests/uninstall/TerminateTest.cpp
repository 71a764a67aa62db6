#include "platform/Processes.h"
#include "platform/WindowTitles.h"
#include "programs/uninstall/StdTaskProcesses.h"
#include "programs/uninstall/UninstallModule.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Programs of the test, copies of /bin/sleep (or of the watcher) under names of the test's own, so
// nothing else on the machine shares them. Each runs below a shell that writes its process id to
// "<name>.<n>.pid" and how it ended to "<name>.<n>.status" (0 ended by itself, 143 by SIGTERM, 137 by
// SIGKILL): the uninstaller reaps no child of the test that way, as it is no parent of these programs on a
// real machine either.
class Programs
{
public:
    // Starts a copy of the source program under the name in the folder and waits until that process itself
    // runs the copy (another one of the same name may run there already); the file that tells its end.
    QString start(const QString& folder,
                  const QString& name,
                  const QString& source = QStringLiteral("/bin/sleep"),
                  const QStringList& arguments = {QStringLiteral("60")},
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QDir().mkpath(folder);
        const QString program = folder + '/' + name;
        if (!QFileInfo::exists(program))
            QFile::copy(source, program);
        programs_ << program;
        const QString stem = program + '.' + QString::number(shells_.size());
        const QString status = stem + ".status";
        auto shell = std::make_unique<QProcess>();
        shell->setProcessEnvironment(environment);
        shell->start("/bin/sh",
                     QStringList{"-c",
                                 "\"$0\" \"$@\" & echo $! > \"" + stem + ".pid\"; wait $!; echo $? > \"" + status + '"',
                                 program} +
                         arguments);
        EXPECT_TRUE(shell->waitForStarted(10000));
        shells_.push_back(std::move(shell));
        const qint64 pid = runs(stem + ".pid", program);
        EXPECT_GT(pid, 0) << program.toStdString() << " did not start";
        pids_.insert(status, pid);
        return status;
    }

    ~Programs()
    {
        for (const Processes::Entry& entry : Processes::snapshot()) {
            if (programs_.contains(entry.path))
                Processes::terminate(entry.pid, 1000);
        }
        for (auto& shell : shells_) {
            shell->kill();
            shell->waitForFinished(5000);
        }
    }

    static bool running(const QString& name, const QString& folder)
    {
        for (const Processes::Entry& entry : Processes::snapshot()) {
            if (entry.name == name && entry.path.startsWith(folder + '/'))
                return true;
        }
        return false;
    }

    // Ends the program of the status file with SIGKILL: its status then tells whether something else
    // ended it before.
    void kill(const QString& status) const
    {
        if (const qint64 pid = pids_.value(status); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }

private:
    // The id of the process the shell wrote, once that process runs the program (the shell forks before it
    // runs it); 0 when it does not within the time.
    static qint64 runs(const QString& pidFile, const QString& program)
    {
        const QDeadlineTimer deadline(30000);
        qint64 pid = 0;
        do {
            QFile file(pidFile);
            if (pid == 0 && file.open(QIODevice::ReadOnly))
                pid = file.readAll().trimmed().toLongLong();
            if (pid > 0) {
                for (const Processes::Entry& entry : Processes::snapshot()) {
                    if (entry.pid == pid && entry.path == program)
                        return pid;
                }
            }
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return 0;
    }

    std::vector<std::unique_ptr<QProcess>> shells_;
    QStringList programs_;
    QHash<QString, qint64> pids_;
};

// How the program ended ("" while it runs). The limit only bites when the program never ends; a busy
// machine may take seconds to run the shell that writes the status.
QString endOf(const QString& status, int waitMs = 30000)
{
    QDeadlineTimer deadline(waitMs);
    do {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll().trimmed();
            if (!text.isEmpty())
                return QString::fromUtf8(text);
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return {};
}

} // namespace

TEST(TerminateProcessByName, EndsOnlyTheInstallationsPrograms)
{
    TempDir dir;
    Programs programs;
    const QString name = "firma-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString first = programs.start(dir.file("install"), name);
    const QString second = programs.start(dir.file("install"), name);
    const QString elsewhere = programs.start(dir.file("elsewhere"), name);
    const QString other = programs.start(dir.file("install"), name + "-x");
    ASSERT_TRUE(StdTask::GetProcessList().join(' ').contains('|' + name + ' '));

    // Any case of the name; only the ones in the installation.
    StdTask::TerminateProcessByName(name.toUpper(), {dir.file("install")});
    EXPECT_EQ(endOf(first), QString("143"));
    EXPECT_EQ(endOf(second), QString("143"));
    EXPECT_TRUE(Programs::running(name, dir.file("elsewhere")));
    EXPECT_TRUE(Programs::running(name + "-x", dir.file("install")));

    // A program of that name elsewhere is another program, also when none runs from the installation any
    // more; the switch, from the program's own folder, ends nothing outside it and shows nothing.
    StdTask::TerminateProcessByName(name, {dir.file("install")});
    ScriptedPrompter prompter;
    EXPECT_EQ(UninstallModule::Main({"-terminate", name}), 0);
    EXPECT_TRUE(Programs::running(name, dir.file("elsewhere")));
    EXPECT_TRUE(Programs::running(name + "-x", dir.file("install")));
    EXPECT_TRUE(prompter.messages.isEmpty());
    // Ended now by the test: a termination sent before would be the end its status names.
    programs.kill(elsewhere);
    EXPECT_EQ(endOf(elsewhere), QString("137"));
    Q_UNUSED(other);
}

TEST(TerminateProcessByName, AsksTheWindowToCloseBeforeEndingIt)
{
    TempDir dir;
    Programs programs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.file("config"));
    environment.insert("VUSK_DRIVE_TABLE", dir.file("drives.txt"));
    environment.insert("VUSK_EVENT_LOG", dir.file("events.log"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString watcher = programs.start(dir.file("install"), "tamrix", TAMRIX_PROGRAM, {}, environment);
    QDeadlineTimer deadline(30000);
    while (!WindowTitles::exists("Tandrel USB-Memorystick-Erkenner") && !deadline.hasExpired())
        QThread::msleep(25);
    const QString silent = programs.start(dir.file("install"), "tamrix-sleep");

    // The watcher ends by itself on the close request; a program without a window is ended.
    StdTask::TerminateProcessByName("tamrix", {dir.file("install")});
    EXPECT_EQ(endOf(watcher), QString("0"));
    StdTask::TerminateProcessByName("tamrix-sleep", {dir.file("install")});
    EXPECT_EQ(endOf(silent), QString("143"));
}
