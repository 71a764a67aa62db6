#include "transport/FileReplace.h"

#include "base/DeferredSync.h"
#include "base/SparseWrite.h"
#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "core/SideFiles.h"
#include "platform/FileSystem.h"
#include "transport/UnnamedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace {

namespace {

QString systemText(int error)
{
    return qt_error_string(error);
}

// Makes a finished rename durable; a folder that cannot be opened or synced is not an error.
void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Everything from in to out, holes kept as holes; "" or the failure.
QString copyContent(QFile& in, QFile& out)
{
    QByteArray buffer(65536, Qt::Uninitialized);
    const QString error = SparseWrite::ReadBlocks(
        in.handle(),
        in.size(),
        buffer,
        [&out](const char* data, qint64 n) { return SparseWrite::Write(out, data, n); },
        [&out](qint64 n) { return SparseWrite::Skip(out, n); });
    return error.isEmpty() ? SparseWrite::Finish(out) : error;
}

} // namespace

QString createSide(const QString& target, QFile& file)
{
    QString error;
    // Six random hex digits keep the name short (a document's own name may be long); the exclusive creation,
    // not the randomness, is what keeps a planted entry from being written through, and a few tries get
    // past one.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // target ends with the "." of ".~": the side name keeps the form of core/SideFiles.h.
        file.setFileName(target.endsWith(QLatin1Char('.')) ? SideFiles::NewName(target.chopped(1), 6)
                                                           : target + QLatin1String("~") + StdModul::RandomHex(6));
        // Unbuffered: a write the system refuses fails at once with its reason, not later in a flush that
        // has lost it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return QString();
        error = file.errorString();
    }
    return error;
}

int linkSide(const QString& target, const UnnamedFile& file, QString& side)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        side = target.endsWith(QLatin1Char('.')) ? SideFiles::NewName(target.chopped(1), 6)
                                                 : target + QLatin1String("~") + StdModul::RandomHex(6);
        error = file.link(side);
    }
    if (error != 0)
        side.clear();
    return error;
}

QString flushToDisk(QFile& file)
{
    if (!file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0)
        return systemText(errno);
    return QString();
}

QString flushData(QFile& file)
{
    if (!DeferredSync::active())
        return flushToDisk(file);
    if (!file.flush())
        return file.errorString();
    DeferredSync::note(file.handle());
    return QString();
}

QString flushData(int fd)
{
    if (DeferredSync::active()) {
        DeferredSync::note(fd);
        return QString();
    }
    return ::fsync(fd) == 0 ? QString() : systemText(errno);
}

QString syncData(const QString& path)
{
    if (DeferredSync::active()) {
        DeferredSync::note(path);
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return ::fsync(file.handle()) == 0 ? QString() : systemText(errno);
}

QString renameData(const QString& from, const QString& to)
{
    if (!DeferredSync::active())
        return renameOver(from, to);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemText(errno);
    return QString();
}

QString renameOver(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemText(errno);
    syncFolder(to);
    return QString();
}

QFileDevice::Permissions rightsOfCopy(const QString& file, const struct stat& st, const QString& named)
{
    return rightsOfCopy([&file] { return file; }, st, named);
}

QFileDevice::Permissions rightsOfCopy(const std::function<QString()>& file, const struct stat& st, const QString& named)
{
    std::optional<QByteArray> asked;
    const auto name = [&] {
        if (!asked)
            asked = QFile::encodeName(file());
        return asked->constData();
    };
    mode_t given = 0777 & ~FileSystem::creationMask();
    if (!FileSystem::keepsModes(named.isEmpty() ? file() : named))
        given &= ~mode_t(0111);
    // The user's own file gives the user its owner's rights and no more (access() asks with the real user and,
    // but for root, no privilege), and a file nobody may execute is executed by nobody, root included: what
    // the bits answer needs no question.
    static const uid_t user = ::getuid();
    const bool owned = user != 0 && st.st_uid == user;
    const bool executedByNobody = S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
    QFileDevice::Permissions permissions;
    const struct
    {
        mode_t owner, group, other;
        QFileDevice::Permission ownerBit, userBit, groupBit, otherBit;
        int access;
    } rights[] = {
        {S_IRUSR,
         S_IRGRP,
         S_IROTH,
         QFileDevice::ReadOwner,
         QFileDevice::ReadUser,
         QFileDevice::ReadGroup,
         QFileDevice::ReadOther,
         R_OK},
        {S_IWUSR,
         S_IWGRP,
         S_IWOTH,
         QFileDevice::WriteOwner,
         QFileDevice::WriteUser,
         QFileDevice::WriteGroup,
         QFileDevice::WriteOther,
         W_OK},
        {S_IXUSR,
         S_IXGRP,
         S_IXOTH,
         QFileDevice::ExeOwner,
         QFileDevice::ExeUser,
         QFileDevice::ExeGroup,
         QFileDevice::ExeOther,
         X_OK},
    };
    for (const auto& right : rights) {
        if ((given & right.owner) != 0) {
            if (st.st_mode & right.owner)
                permissions |= right.ownerBit;
            else if (!owned && !(right.access == X_OK && executedByNobody) && ::access(name(), right.access) == 0)
                permissions |= right.userBit;
        }
        if (st.st_mode & given & right.group)
            permissions |= right.groupBit;
        if (st.st_mode & given & right.other)
            permissions |= right.otherBit;
    }
    return permissions;
}

QFileDevice::Permissions rightsOfMode(mode_t mode, bool execute)
{
    mode &= 0777 & ~FileSystem::creationMask();
    if (!execute)
        mode &= ~mode_t(0111);
    // Qt's owner bits (0x4000 read, 0x2000 write, 0x1000 execute) and those of group and others are the
    // octal digits of the mode, one hex digit each.
    return QFileDevice::Permissions::fromInt(int(((mode & 0700) << 6) | ((mode & 0070) << 1) | (mode & 0007)));
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    const struct
    {
        QFileDevice::Permissions bits;
        mode_t mode;
    } rights[] = {
        {QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR},
        {QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR},
        {QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP},
        {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},
        {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto& right : rights) {
        if (permissions & right.bits)
            mode |= right.mode;
    }
    return mode;
}

QString copyReplacing(const QString& source, const QString& target, bool followLink)
{
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return systemText(errno);
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return in.errorString();
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out;
    const QString failure = createSide(target + QLatin1String("."), out);
    if (!failure.isEmpty())
        return failure;
    const QString side = out.fileName();
    QString error = copyContent(in, out);
    if (error.isEmpty())
        error = flushData(out);
    if (error.isEmpty()) {
        out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
        struct stat st;
        if (::fstat(in.handle(), &st) == 0)
            out.setPermissions(rightsOfCopy(FileSystem::openFilePath(fd), st, source));
    }
    out.close();
    if (error.isEmpty())
        error = renameData(side, target);
    if (!error.isEmpty())
        QFile::remove(side);
    return error;
}

QString moveReplacing(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        if (DeferredSync::active())
            DeferredSync::note(target);
        else
            syncFolder(target);
        return QString();
    }
    if (errno != EXDEV)
        return systemText(errno);
    // Moved, not followed: a link in the source's place is not copied as the file it leads to.
    const QString error = copyReplacing(source, target, false);
    if (!error.isEmpty())
        return error;
    QFile moved(source);
    if (!moved.remove())
        return moved.errorString();
    return QString();
}

QString moveToNewName(const QString& source, const QString& target, QString* placed)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = StdModul::UniqueFileName(target);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return systemText(errno);
        }
        ::close(fd);
        // The empty file that holds the name is what the move replaces.
        const QString error = moveReplacing(source, candidate);
        if (!error.isEmpty()) {
            QFile::remove(candidate);
            return error;
        }
        if (placed)
            *placed = candidate;
        return QString();
    }
    return systemText(EEXIST);
}

} // namespace FileReplace
