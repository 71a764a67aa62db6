// A folder shown again through FUSE as FAT sticks, rclone mounts and many NAS shares show theirs: no hard
// links (EPERM) and no flags of renameat2 (EINVAL). With --no-exclusive it refuses every exclusive create as
// well (EINVAL), a file system that offers nothing create-only. With --faults FILE it fails the call that FILE
// names, once, as a share whose answer got lost: a line "rename FROM TO" makes the next rename of a file named
// FROM to a name beginning with TO happen and return EIO all the same, "rename-eio FROM TO" fail with EIO
// without happening, "create NAME" make the next exclusive create of a file named NAME happen and return EIO
// (FILE then goes), "create-enoent NAME" fail it with ENOENT without happening; "rename-refused FROM TO" fails every
// such rename with EIO while FILE lies there. "open-eio NAME" and "open-eacces NAME" fail the next open of a file named
// NAME with EIO or EACCES (a disk's read error, a share's refusal, which no permission bit gives root), once;
// "open-zeros NAME" lets the next open of NAME read zeros in place of its bytes (the size of a file just written
// shown before its bytes, as fusefat does), once; "read-eperm NAME" lets the reads of the next open of NAME fail
// with EPERM (as fusefat's sometimes do), once. While a file FOLDER.throttle holds a number, every read goes at
// that many bytes a second, as from a slow share; FOLDER.throttled is made once reads have gone so for a second.
//
//     linkless_fuse [--no-exclusive] [--faults FILE] FOLDER MOUNTPOINT
//
// Runs in the foreground until unmounted; with auto_unmount the mount also goes when the process is killed.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string folder;
bool noExclusive = false;
std::string faults;

std::string real(const char* path)
{
    return folder + path;
}

int result(int rc)
{
    return rc < 0 ? -errno : 0;
}

void* onInit(fuse_conn_info*, fuse_config* config)
{
    // The folder's own inode numbers, and no cache: every process sees each change at once.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int onGetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    return result(fi ? ::fstat(int(fi->fh), st) : ::lstat(real(path).c_str(), st));
}

int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st = {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    ::closedir(dir);
    return 0;
}

int onMkdir(const char* path, mode_t mode)
{
    return result(::mkdir(real(path).c_str(), mode));
}

int onUnlink(const char* path)
{
    return result(::unlink(real(path).c_str()));
}

int onRmdir(const char* path)
{
    return result(::rmdir(real(path).c_str()));
}

int onSymlink(const char* target, const char* path)
{
    return result(::symlink(target, real(path).c_str()));
}

int onReadlink(const char* path, char* buffer, size_t size)
{
    const ssize_t n = ::readlink(real(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

std::string baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

enum class Fault { None, DoneButEio, Eio };

// The fault the faults file names for this call: "rename FROM TO" for a rename of FROM to a name beginning with
// TO (it goes, and the call says EIO), "rename-eio FROM TO" (it does not go, EIO), "rename-refused FROM TO" (the
// same for every such rename while the file lies there), "create NAME" for an exclusive create of NAME (it goes,
// and the call says EIO), "create-enoent NAME" (it does not go, and the call says ENOENT).
Fault faultOf(const std::string& call, const char* from, const char* to)
{
    if (faults.empty())
        return Fault::None;
    std::FILE* file = std::fopen(faults.c_str(), "r");
    if (!file)
        return Fault::None;
    char word[64] = {};
    char source[1024] = {};
    char target[1024] = {};
    const int fields = std::fscanf(file, "%63s %1023s %1023s", word, source, target);
    std::fclose(file);
    const std::string kind = word;
    if (fields < 2 || baseName(from) != source)
        return Fault::None;
    if (call == "create" || call == "create-enoent"
            ? kind != call
            : (fields != 3 || (kind != "rename" && kind != "rename-eio" && kind != "rename-refused") ||
               baseName(to).rfind(target, 0) != 0))
        return Fault::None;
    if (kind == "rename-refused")
        return Fault::Eio;
    ::unlink(faults.c_str());
    return kind == "rename-eio" || kind == "create-enoent" ? Fault::Eio : Fault::DoneButEio;
}

int onRename(const char* from, const char* to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    const Fault fault = faultOf("rename", from, to);
    if (fault == Fault::Eio)
        return -EIO;
    const int rc = result(::rename(real(from).c_str(), real(to).c_str()));
    return rc == 0 && fault == Fault::DoneButEio ? -EIO : rc;
}

int onLink(const char*, const char*)
{
    return -EPERM;
}

int onChmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    return result(fi ? ::fchmod(int(fi->fh), mode) : ::chmod(real(path).c_str(), mode));
}

int onChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    return result(fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(real(path).c_str(), uid, gid));
}

int onTruncate(const char* path, off_t size, fuse_file_info* fi)
{
    return result(fi ? ::ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size));
}

int onUtimens(const char* path, const timespec times[2], fuse_file_info* fi)
{
    return result(fi ? ::futimens(int(fi->fh), times)
                     : ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int onCreate(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (noExclusive && (fi->flags & O_EXCL))
        return -EINVAL;
    if ((fi->flags & O_EXCL) && faultOf("create-enoent", path, path) == Fault::Eio)
        return -ENOENT;
    const int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    if ((fi->flags & O_EXCL) && faultOf("create", path, path) == Fault::DoneButEio) {
        ::close(fd);
        return -EIO;
    }
    fi->fh = uint64_t(fd);
    return 0;
}

// The open files that read zeros, and those whose reads fail.
std::mutex zeroedLock;
std::set<uint64_t> zeroed;
std::set<uint64_t> refused;

// The error the faults file asks for this open ("open-eio NAME", "open-eacces NAME"), once; 0 for none; 1 for
// "open-zeros NAME", 2 for "read-eperm NAME".
int openFault(const char* path)
{
    if (faults.empty())
        return 0;
    std::FILE* file = std::fopen(faults.c_str(), "r");
    if (!file)
        return 0;
    char word[64] = {};
    char name[1024] = {};
    const int fields = std::fscanf(file, "%63s %1023s", word, name);
    std::fclose(file);
    const std::string kind = word;
    if (fields != 2 || baseName(path) != name ||
        (kind != "open-eio" && kind != "open-eacces" && kind != "open-zeros" && kind != "read-eperm"))
        return 0;
    ::unlink(faults.c_str());
    if (kind == "open-zeros")
        return 1;
    if (kind == "read-eperm")
        return 2;
    return kind == "open-eio" ? -EIO : -EACCES;
}

int onOpen(const char* path, fuse_file_info* fi)
{
    const int fault = openFault(path);
    if (fault < 0)
        return fault;
    const int fd = ::open(real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    if (fault > 0) {
        // Nothing of this open is kept for another.
        fi->direct_io = 1;
        const std::lock_guard<std::mutex> hold(zeroedLock);
        (fault == 1 ? zeroed : refused).insert(fi->fh);
    }
    return 0;
}

// The pace the throttle file asks for, in bytes a second; 0 for none.
long readPace()
{
    std::FILE* file = std::fopen((folder + ".throttle").c_str(), "r");
    if (!file)
        return 0;
    long pace = 0;
    if (std::fscanf(file, "%ld", &pace) != 1)
        pace = 0;
    std::fclose(file);
    return pace;
}

// Waits as long as size bytes take at the pace, and tells once the reads have gone at it for a second.
void slowDown(size_t size, long pace)
{
    static std::mutex paceLock;
    static timespec first = {};
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    {
        const std::lock_guard<std::mutex> hold(paceLock);
        if (first.tv_sec == 0)
            first = now;
        else if (now.tv_sec - first.tv_sec >= 1)
            std::fclose(std::fopen((folder + ".throttled").c_str(), "w"));
    }
    ::usleep(useconds_t(double(size) * 1e6 / double(pace)));
}

int onRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (const long pace = readPace(); pace > 0)
        slowDown(size, pace);
    {
        const std::lock_guard<std::mutex> hold(zeroedLock);
        if (refused.count(fi->fh))
            return -EPERM;
    }
    const ssize_t n = ::pread(int(fi->fh), buffer, size, offset);
    if (n > 0) {
        const std::lock_guard<std::mutex> hold(zeroedLock);
        if (zeroed.count(fi->fh))
            std::memset(buffer, 0, size_t(n));
    }
    return n < 0 ? -errno : int(n);
}

int onWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(int(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int onStatfs(const char* path, struct statvfs* st)
{
    return result(::statvfs(real(path).c_str(), st));
}

int onRelease(const char*, fuse_file_info* fi)
{
    {
        const std::lock_guard<std::mutex> hold(zeroedLock);
        zeroed.erase(fi->fh);
        refused.erase(fi->fh);
    }
    ::close(int(fi->fh));
    return 0;
}

int onFsync(const char*, int dataOnly, fuse_file_info* fi)
{
    return result(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words.front() == "--no-exclusive") {
        noExclusive = true;
        words.erase(words.begin());
    }
    if (words.size() > 1 && words.front() == "--faults") {
        faults = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() != 2) {
        std::fprintf(stderr, "usage: linkless_fuse [--no-exclusive] [--faults FILE] FOLDER MOUNTPOINT\n");
        return 2;
    }
    // Absolute: the daemon may change its working folder.
    char* absolute = ::realpath(words[0].c_str(), nullptr);
    if (!absolute) {
        std::perror(words[0].c_str());
        return 2;
    }
    folder = absolute;
    std::free(absolute);
    fuse_operations operations = {};
    operations.init = onInit;
    operations.getattr = onGetattr;
    operations.readdir = onReaddir;
    operations.mkdir = onMkdir;
    operations.unlink = onUnlink;
    operations.rmdir = onRmdir;
    operations.symlink = onSymlink;
    operations.readlink = onReadlink;
    operations.rename = onRename;
    operations.link = onLink;
    operations.chmod = onChmod;
    operations.chown = onChown;
    operations.truncate = onTruncate;
    operations.utimens = onUtimens;
    operations.create = onCreate;
    operations.open = onOpen;
    operations.read = onRead;
    operations.write = onWrite;
    operations.statfs = onStatfs;
    operations.release = onRelease;
    operations.fsync = onFsync;
    // Foreground, one request at a time.
    std::vector<char*> args{argv[0],
                            words[1].data(),
                            const_cast<char*>("-f"),
                            const_cast<char*>("-s"),
                            const_cast<char*>("-o"),
                            const_cast<char*>("fsname=linkless,auto_unmount")};
    return fuse_main(int(args.size()), args.data(), &operations, nullptr);
}
