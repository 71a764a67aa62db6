#include "platform/UserAccount.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace UserAccount {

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

bool onlyUserMayWrite(const struct stat& info)
{
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return false;
    if ((info.st_mode & S_IWOTH) != 0)
        return false;
    return (info.st_mode & S_IWGRP) == 0 || isPrivateGroup(info.st_gid);
}

QString whyOthersMayChange(const QString& resolved)
{
    for (QString path = resolved;; path = QFileInfo(path).absolutePath()) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (path != resolved && !S_ISDIR(info.st_mode))
            return path + QStringLiteral(" ist kein Ordner");
        const bool usersOrRoots = info.st_uid == ::geteuid() || info.st_uid == 0;
        if (!onlyUserMayWrite(info) && !(usersOrRoots && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0))
            return path + QStringLiteral(" gehört einem anderen Benutzer, oder andere dürfen hineinschreiben");
        if (path == QLatin1String("/"))
            return {};
    }
}

} // namespace UserAccount
