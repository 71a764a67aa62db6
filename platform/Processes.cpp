/*
 * Starts child processes, collects their exit status and reads the state of other processes from
 * /proc. A started child must be reaped once: by hasEnded() or isRunning() when the caller keeps
 * asking, or through the shared set of abandoned ids, which is swept on each start and each
 * hasEnded() call. Whichever waitpid() comes first takes the exit status, so the order of these
 * calls decides who sees it. The listing functions work on a moving target and skip processes that
 * vanish while they are being read.
 */
#include "platform/Processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Processes {

namespace {

QSet<qint64>& abandoned()
{
    static QSet<qint64> pids;
    return pids;
}

void reapAbandoned()
{
    // The sweep never blocks: a child still running gives 0 and stays in the set. ECHILD means
    // there is nothing left to reap under that id, so it is dropped as well.
    for (auto it = abandoned().begin(); it != abandoned().end();) {
        const pid_t result = ::waitpid(pid_t(*it), nullptr, WNOHANG);
        if (result == pid_t(*it) || (result < 0 && errno == ECHILD))
            it = abandoned().erase(it);
        else
            ++it;
    }
}

// The ids of the processes that can be seen, in no particular order.
QList<qint64> processIds()
{
    QList<qint64> pids;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // /proc also holds folders such as "sys" and "self", which do not convert to a number.
        if (ok && pid > 0)
            pids.append(pid);
    }
    return pids;
}

} // namespace

qint64 start(const QStringList& args, QString* error)
{
    return startIn(args, QString(), error);
}

namespace {

// The arguments as the exec functions take them; the pointers live as long as the list.
struct Argv
{
    explicit Argv(const QStringList& args)
    {
        // All strings are encoded before the first pointer is taken. data() then gives each
        // entry's own writable buffer, and the null at the end marks the end of the array for
        // exec.
        for (const QString& arg : args)
            encoded.append(QFile::encodeName(arg));
        for (QByteArray& arg : encoded)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
    }
    QList<QByteArray> encoded;
    std::vector<char*> pointers;
};

// Runs in the forked child, so it may use nothing but write(). An int is far below the size a pipe
// writes in one piece, so the parent reads the whole code or nothing.
void writeErrno(int fd, int code)
{
    while (::write(fd, &code, sizeof code) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace {

qint64 spawn(const QStringList& args, const QString& workingFolder, QString* error)
{
    reapAbandoned();
    if (args.isEmpty() || args.first().isEmpty()) {
        if (error)
            *error = QStringLiteral("no program");
        return -1;
    }
    Argv argv(args);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The folder change is an action of the new process; the caller's current folder is not
    // touched.
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp() returns the error number itself, so errno is not consulted here.
    if (rc != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(rc));
        return -1;
    }
    return pid;
}

} // namespace

qint64 startIn(const QStringList& args, const QString& workingFolder, QString* error)
{
    return spawn(args, workingFolder, error);
}

qint64 startOpened(int programFd,
                   const QStringList& args,
                   const QString& workingFolder,
                   QString* error,
                   const QStringList* environment)
{
    reapAbandoned();
    if (programFd < 0 || args.isEmpty()) {
        if (error)
            *error = QStringLiteral("no program");
        return -1;
    }
    Argv argv(args);
    // Made before the fork: the child calls only async-signal-safe functions.
    const std::optional<Argv> variables = environment ? std::optional<Argv>(std::in_place, *environment) : std::nullopt;
    char** const envp = variables ? const_cast<char**>(variables->pointers.data()) : environ;
    const QByteArray folder = QFile::encodeName(workingFolder);
    // The child reports a failed exec through this pipe; a successful exec closes it unwritten.
    int report[2];
    // Close-on-exec on both ends is what turns a successful exec into end of file for the parent.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
            writeErrno(report[1], errno);
            ::_exit(127);
        }
        // The descriptor stays open in the program: a script's interpreter reads the script through it.
        const int flags = ::fcntl(programFd, F_GETFD);
        if (flags >= 0)
            ::fcntl(programFd, F_SETFD, flags & ~FD_CLOEXEC);
        ::fexecve(programFd, argv.pointers.data(), envp);
        writeErrno(report[1], errno);
        ::_exit(127);
    }
    // Saved first, because close() may overwrite errno. The parent must close its write end before
    // reading, or read() would never see end of file.
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(forkError));
        return -1;
    }
    int code = 0;
    ssize_t got = 0;
    // Blocks until the child has executed the program (0 bytes) or sent its error number (a full
    // int).
    do {
        got = ::read(report[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof code) {
        // The child that failed is reaped here, since its id is never handed to the caller.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return -1;
    }
    return pid;
}

bool hasEnded(qint64 pid, int* exitCode)
{
    reapAbandoned();
    int status = 0;
    // The status can be fetched just once: a second call for the same child gets ECHILD and
    // returns true with exit code -1. While the child runs, the result is 0, which gives false and
    // also -1.
    const pid_t result = ::waitpid(pid_t(pid), &status, WNOHANG);
    // A child ended by SIGKILL (9) gives 137, that is 128 + 9.
    if (exitCode)
        *exitCode = result != pid_t(pid)  ? -1
                    : WIFEXITED(status)   ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
    return result == pid_t(pid) || (result < 0 && errno == ECHILD);
}

int endNotifier(qint64 pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    return fd < 0 ? -1 : int(fd);
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

void abandon(qint64 pid)
{
    // The sweep straight after the insertion covers a process that has already ended.
    abandoned().insert(pid);
    reapAbandoned();
}

QList<State> states()
{
    QList<State> result;
    for (const qint64 pid : processIds()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // Two characters past the last ")" begins the state: "42 (my (app)) S 7 ..." gives "S" as
        // field 0 and the parent 7 as field 1.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            result.append({pid, fields.at(1).toLongLong(), fields.at(0) == "Z" || fields.at(0) == "X"});
    }
    return result;
}

void adoptOrphans(bool on)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0, 0, 0, 0);
}

QList<Entry> snapshot()
{
    QList<Entry> result;
    QList<qint64> pids = processIds();
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString base = QStringLiteral("/proc/") + QString::number(pid);
        QString program = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        // The kernel adds this suffix, ten characters long, to the link when the program file has
        // been removed or replaced.
        if (program.endsWith(QLatin1String(" (deleted)")))
            program.chop(10);
        if (program.isEmpty()) {
            // Another user's process: the first word of its command line, else its short name.
            QFile cmdline(base + QStringLiteral("/cmdline"));
            // The arguments are separated by NUL bytes. Kernel threads have an empty command line
            // and fall through to the short name.
            if (cmdline.open(QIODevice::ReadOnly))
                program = QFile::decodeName(cmdline.readAll().split('\0').value(0));
        }
        if (program.isEmpty()) {
            QFile comm(base + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (program.isEmpty())
            continue; // ended meanwhile
        struct stat st;
        // The owner of the process's folder in /proc stands for its user; -1 remains when the
        // process is gone by now.
        const qint64 uid = ::stat(QFile::encodeName(base).constData(), &st) == 0 ? qint64(st.st_uid) : -1;
        result.append({pid, QFileInfo(program).fileName(), program, uid});
    }
    return result;
}

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Our own children must be reaped, or they would stay as zombies.
    int status = 0;
    // This takes the exit status with it, so a later hasEnded() for the same child reports -1 as
    // its code.
    if (::waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold blanks and parentheses, the state follows the last ")".
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

namespace {

bool waitGone(qint64 pid, int ms)
{
    QDeadlineTimer deadline(ms);
    // The state is checked before the deadline, so even a limit of 0 ms makes one check.
    while (isRunning(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

bool terminate(qint64 pid, int graceMs)
{
    // Zero and negative ids would make kill() address whole process groups, so they never reach
    // it; they count as gone. The caller's own id is refused with false.
    if (pid <= 0 || pid == ::getpid() || !isRunning(pid))
        return !isRunning(pid);
    ::kill(pid_t(pid), SIGTERM);
    if (waitGone(pid, graceMs))
        return true;
    ::kill(pid_t(pid), SIGKILL);
    return waitGone(pid, graceMs);
}

} // namespace Processes
