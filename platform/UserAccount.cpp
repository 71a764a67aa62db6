#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace UserAccount {

namespace {

// One entry of an access ACL as the kernel keeps it in "system.posix_acl_access" (little endian).
struct AclEntry
{
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};

constexpr std::uint16_t AclUser = 0x02;
constexpr std::uint16_t AclGroupOwner = 0x04;
constexpr std::uint16_t AclGroup = 0x08;
constexpr std::uint16_t AclMask = 0x10;
constexpr std::uint16_t AclWrite = 0x02;

std::uint32_t littleEndian(const unsigned char* bytes, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// The entries of an access ACL as get (getxattr of a path, fgetxattr of an open file) reads it: none for a
// file without one (or a file system that keeps none), nothing when it cannot be read.
template <typename Get>
std::optional<std::vector<AclEntry>> accessAcl(const Get& get)
{
    const char* attribute = "system.posix_acl_access";
    std::vector<unsigned char> bytes(256);
    for (;;) {
        const ssize_t size = get(attribute, bytes.data(), bytes.size());
        if (size >= 0) {
            bytes.resize(std::size_t(size));
            break;
        }
        if (errno == ENODATA || errno == ENOTSUP || errno == ENOSYS)
            return std::vector<AclEntry>();
        if (errno != ERANGE)
            return std::nullopt;
        const ssize_t needed = get(attribute, nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        bytes.resize(std::size_t(needed) + 64);
    }
    // A version word (2), then entries of a tag, the permissions and an id.
    if (bytes.size() < 4 || littleEndian(bytes.data(), 4) != 2 || (bytes.size() - 4) % 8 != 0)
        return std::nullopt;
    std::vector<AclEntry> entries;
    for (std::size_t at = 4; at < bytes.size(); at += 8)
        entries.push_back({std::uint16_t(littleEndian(&bytes[at], 2)),
                           std::uint16_t(littleEndian(&bytes[at + 2], 2)),
                           littleEndian(&bytes[at + 4], 4)});
    return entries;
}

} // namespace

QString name()
{
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name &&
        *result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

bool isPrivateGroup(gid_t group)
{
    const uid_t user = geteuid();
    std::vector<char> buffer(1 << 16);
    struct group entry
    {
    };
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    int members = 0;
    // Every account that has the group as its primary one must be the user.
    setpwent();
    bool others = false;
    while (const passwd* account = getpwent()) {
        if (account->pw_gid != group)
            continue;
        ++members;
        others = others || account->pw_uid != user;
    }
    endpwent();
    if (others)
        return false;
    // The group's list names the user alone, or nobody.
    if (found->gr_mem && found->gr_mem[0]) {
        std::vector<char> own(4096);
        passwd mine{};
        passwd* me = nullptr;
        if (getpwuid_r(user, &mine, own.data(), own.size(), &me) != 0 || !me ||
            std::strcmp(found->gr_mem[0], me->pw_name) != 0 || found->gr_mem[1])
            return false;
        ++members;
    }
    // A group without members is typically one of a setgid program's.
    return members > 0;
}

namespace {

bool onlyUserMayWrite(const struct stat& info, const std::optional<std::vector<AclEntry>>& acl)
{
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return false;
    if ((info.st_mode & S_IWOTH) != 0)
        return false;
    if (!acl)
        return false;
    if (acl->empty())
        return (info.st_mode & S_IWGRP) == 0 || isPrivateGroup(info.st_gid);
    // With an ACL the group bits are its mask: every named user and group, and the owning group, write only
    // where the mask lets them.
    std::uint16_t mask = AclWrite;
    for (const AclEntry& entry : *acl) {
        if (entry.tag == AclMask)
            mask = entry.permissions;
    }
    for (const AclEntry& entry : *acl) {
        if ((entry.permissions & mask & AclWrite) == 0)
            continue;
        if (entry.tag == AclUser && entry.id != 0 && entry.id != geteuid())
            return false;
        if (entry.tag == AclGroup && !isPrivateGroup(gid_t(entry.id)))
            return false;
        if (entry.tag == AclGroupOwner && !isPrivateGroup(info.st_gid))
            return false;
    }
    return true;
}

} // namespace

bool onlyUserMayWrite(const QString& path, const struct stat& info)
{
    const QByteArray name = QFile::encodeName(path);
    return onlyUserMayWrite(info, accessAcl([&name](const char* attribute, void* bytes, std::size_t size) {
                                return ::getxattr(name.constData(), attribute, bytes, size);
                            }));
}

bool onlyUserMayWrite(int descriptor, const struct stat& info)
{
    return onlyUserMayWrite(info, accessAcl([descriptor](const char* attribute, void* bytes, std::size_t size) {
                                return ::fgetxattr(descriptor, attribute, bytes, size);
                            }));
}

bool keepsUsersEntries(const QString& folder, const struct stat& info)
{
    if (onlyUserMayWrite(folder, info))
        return true;
    return (info.st_uid == ::geteuid() || info.st_uid == 0) && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

QString whyOthersMayChange(const QString& resolved, const QString& upTo)
{
    for (QString path = resolved;; path = QFileInfo(path).absolutePath()) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (path != resolved && !S_ISDIR(info.st_mode))
            return path + QStringLiteral(" ist kein Ordner");
        if (!keepsUsersEntries(path, info))
            return path + QStringLiteral(" gehört einem anderen Benutzer, oder andere dürfen hineinschreiben");
        if (path == QLatin1String("/") || path == upTo)
            return {};
    }
}

QString whyOthersMayChangeNamed(const QString& path)
{
    const QString named = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString namedHome = QDir::cleanPath(QDir::homePath());
    const bool belowHome = named.startsWith(namedHome + QLatin1Char('/'));
    const QString home = belowHome ? QFileInfo(namedHome).canonicalFilePath() : QString();
    // Each part as named, from the path up: where it leads (a link's folder is its own part's folder, judged
    // as the next one up), so a link on the way counts with the folder that holds it and with its target.
    for (QString part = named;; part = QFileInfo(part).absolutePath()) {
        const QString resolved = QFileInfo(part).canonicalFilePath();
        if (!resolved.isEmpty()) {
            const QString why = whyOthersMayChange(resolved, home);
            if (!why.isEmpty())
                return why;
        }
        if (part == QLatin1String("/") || (belowHome && part == namedHome))
            return {};
    }
}

void makeBaseFolders()
{
    for (const auto location : {QStandardPaths::GenericConfigLocation,
                                QStandardPaths::GenericDataLocation,
                                QStandardPaths::GenericCacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!QDir::isAbsolutePath(folder))
            continue;
        // The missing folders, from the one nearest to what is there down to the base folder itself.
        QStringList missing;
        for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at) && at != QLatin1String("/");
             at = QFileInfo(at).absolutePath())
            missing.prepend(at);
        for (const QString& at : std::as_const(missing)) {
            if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
                break;
        }
    }
}

} // namespace UserAccount
