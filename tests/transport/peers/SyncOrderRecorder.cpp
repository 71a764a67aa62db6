// Preloaded into a run's process: records in order every rename, every link that names an unnamed file or
// another name's file (recorded as a rename, which it is to a reader of the folder), and every request to put
// data on the disk (fsync, fdatasync, syncfs) in the file $VUSK_ORDER_LOG, one line each ("rename FROM\tTO",
// "fsync PATH", "syncfs PATH"), and kills the process with SIGKILL right after a rename whose target ends with
// $VUSK_KILL_AFTER_RENAME or whose source ends with $VUSK_KILL_AFTER_RENAME_FROM, or right after an exclusive
// create (O_CREAT|O_EXCL) of a path that ends with $VUSK_KILL_AFTER_CREATE. Right before the first plain rename
// (not renameat2, which takes flags) whose target ends with $VUSK_STOP_BEFORE_RENAME it makes the file
// $VUSK_STOPPED_MARK and stops the process with SIGSTOP, as a laptop closed at that moment; SIGCONT lets it go on.
// Calls go on to the C library unchanged.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void record(const std::string& line)
{
    static const int fd = [] {
        const char* path = std::getenv("VUSK_ORDER_LOG");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    if (fd < 0)
        return;
    const std::string whole = line + '\n';
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(fd, whole.data(), whole.size());
    errno = saved;
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string("?");
}

// path ends with the text of the environment variable, which is set and not empty
bool endsWithAsked(const char* path, const char* variable)
{
    const char* suffix = std::getenv(variable);
    const size_t length = suffix ? std::strlen(suffix) : 0;
    const size_t pathLength = std::strlen(path);
    return length > 0 && pathLength >= length && std::strcmp(path + pathLength - length, suffix) == 0;
}

// A name relative to a folder's descriptor is recorded with that folder's path, as the engine renames both ways.
std::string below(int dir, const char* name)
{
    return name[0] == '/' || dir == AT_FDCWD ? std::string(name) : pathOf(dir) + '/' + name;
}

void renamed(int result, const std::string& from, const std::string& to)
{
    if (result != 0)
        return;
    record("rename " + from + '\t' + to);
    if (endsWithAsked(to.c_str(), "VUSK_KILL_AFTER_RENAME") ||
        endsWithAsked(from.c_str(), "VUSK_KILL_AFTER_RENAME_FROM"))
        ::kill(::getpid(), SIGKILL);
}

void stopBefore(const char* to)
{
    static bool stopped = false;
    if (stopped || !endsWithAsked(to, "VUSK_STOP_BEFORE_RENAME"))
        return;
    stopped = true;
    const int saved = errno;
    if (const char* mark = std::getenv("VUSK_STOPPED_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    ::kill(::getpid(), SIGSTOP);
    errno = saved;
}

void opened(int fd, const char* path, int flags)
{
    if (fd >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && endsWithAsked(path, "VUSK_KILL_AFTER_CREATE"))
        ::kill(::getpid(), SIGKILL);
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    stopBefore(to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    renamed(result, from, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromDir, from, toDir, to);
    renamed(result, below(fromDir, from), below(toDir, to));
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int result = real(fromDir, from, toDir, to, flags);
    renamed(result, below(fromDir, from), below(toDir, to));
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    renamed(result, (flags & AT_EMPTY_PATH) && from[0] == 0 ? pathOf(fromDir) : below(fromDir, from), below(toDir, to));
    return result;
}

int open(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list more;
    va_start(more, flags);
    // The mode comes only with a create (and an unnamed file's).
    const bool created = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = created ? mode_t(va_arg(more, unsigned int)) : 0;
    va_end(more);
    const int fd = real(path, flags, mode);
    opened(fd, path, flags);
    return fd;
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    record("fsync " + pathOf(fd));
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    record("fsync " + pathOf(fd));
    return real(fd);
}

int syncfs(int fd)
{
    static const auto real = next<int (*)(int)>("syncfs");
    record("syncfs " + pathOf(fd));
    return real(fd);
}
}
