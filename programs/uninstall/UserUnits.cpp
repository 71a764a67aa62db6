#include "programs/uninstall/UserUnits.h"

#include "platform/ServiceManager.h"
#include "platform/SystemdTimerBackend.h"
#include "programs/uninstall/FolderHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserUnits {

namespace {

QList<Unit> users()
{
    QList<Unit> result;
    const QByteArray other = qgetenv("VUSK_PASSWD");
    FILE* file = other.isEmpty() ? nullptr : std::fopen(other.constData(), "r");
    if (other.isEmpty())
        ::setpwent();
    else if (!file)
        return result;
    while (const passwd* entry = file ? ::fgetpwent(file) : ::getpwent()) {
        if (entry->pw_dir && entry->pw_dir[0] == '/')
            result.append({QString::fromLocal8Bit(entry->pw_name),
                           entry->pw_uid,
                           entry->pw_gid,
                           QFile::decodeName(entry->pw_dir),
                           QString(),
                           QByteArray(),
                           0,
                           0});
    }
    if (file)
        std::fclose(file);
    else
        ::endpwent();
    return result;
}

// True when an Exec line runs a program in one of the folders (each given as "<folder>/").
bool runsFrom(const QByteArray& text, const QStringList& folders)
{
    for (const QByteArray& line : text.split('\n')) {
        const QString value = QString::fromUtf8(line).trimmed();
        if (!value.startsWith(QLatin1String("ExecStart=")) && !value.startsWith(QLatin1String("ExecStop=")))
            continue;
        for (const QString& word : SystemdTimerBackend::splitExecWords(value.section(u'=', 1)))
            for (const QString& inside : folders)
                if (word.startsWith(inside))
                    return true;
    }
    return false;
}

// The command run as the unit's user, in that user's session environment. False with what it said.
bool runAs(const Unit& unit, const QStringList& command, QString& said)
{
    const QString runtime = QStringLiteral("/run/user/%1").arg(unit.uid);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), unit.home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QStringLiteral("/"));
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=%1").arg(unit.uid),
                        QStringLiteral("--regid=%1").arg(unit.gid),
                        QStringLiteral("--clear-groups")} +
                command);
    // A stop waits for the unit's processes to end, within the unit's own time limit.
    if (!p.waitForFinished(330000)) {
        p.kill();
        p.waitForFinished();
        said = p.errorString();
        return false;
    }
    said = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// systemctl --user run as the unit's user, against that user's manager. False with what it said.
bool systemctl(const Unit& unit, const QStringList& args, QString& said)
{
    QString program = qEnvironmentVariable("VUSK_SYSTEMCTL");
    if (program.isEmpty())
        program = QStringLiteral("systemctl");
    return runAs(unit, QStringList{program, QStringLiteral("--user")} + args, said);
}

// The drop-in of the user's runtime unit folder that empties the unit's ExecStop=, so that its stop runs
// no stop action (the runner's is the user's shutdown list). Written and removed as the user: the folder
// is the user's, and root follows no link put there.
QString stopOverrideFolder(const Unit& unit, const QString& name)
{
    return QStringLiteral("/run/user/%1/systemd/user/").arg(unit.uid) + name + QStringLiteral(".d");
}

bool writeStopOverride(const Unit& unit, const QString& name, QString& said)
{
    return runAs(unit,
                 {QStringLiteral("/bin/sh"),
                  QStringLiteral("-c"),
                  QStringLiteral("umask 022 && mkdir -p \"$1\" && printf '[Service]\\nExecStop=\\n' > "
                                 "\"$1/vusk-uninstall.conf\""),
                  QStringLiteral("sh"),
                  stopOverrideFolder(unit, name)},
                 said);
}

void dropStopOverride(const Unit& unit, const QString& name)
{
    QString said;
    runAs(unit,
          {QStringLiteral("/bin/sh"),
           QStringLiteral("-c"),
           QStringLiteral("rm -f \"$1/vusk-uninstall.conf\" && rmdir \"$1\" 2>/dev/null; true"),
           QStringLiteral("sh"),
           stopOverrideFolder(unit, name)},
          said);
}

// The unit file in its folder, opened without following a link and without waiting on a pipe put in
// its place: its text (at most 1 MB) and which file it is; false when it is no plain file.
bool readUnitFile(int folderFd, const QByteArray& entry, QByteArray& text, quint64& device, quint64& inode)
{
    const int fd = ::openat(folderFd, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    QFile file;
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!plain) {
        ::close(fd);
        return false;
    }
    text = file.read(1 << 20);
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

} // namespace

QList<Unit> ofInstallation(const QString& unit, const QString& folder)
{
    const QString name = ServiceManager::unitName(unit);
    QList<Unit> result;
    if (name.contains(u'/'))
        return result;
    // The unit names the runner by its real path; the installation may have been reached through a link.
    QStringList folders{QDir::cleanPath(folder) + u'/'};
    if (const QString real = QFileInfo(folder).canonicalFilePath(); !real.isEmpty() && !folders.contains(real + u'/'))
        folders << real + u'/';
    QStringList seen;
    for (Unit user : users()) {
        const QFileInfo info(user.home + QStringLiteral("/.config/systemd/user/") + name);
        // Only a file of the user's own folder: no link leads the deletion elsewhere.
        const QString home = QFileInfo(user.home).canonicalFilePath();
        user.file = info.canonicalFilePath();
        if (info.isSymLink() || !info.isFile() || home.isEmpty() || !user.file.startsWith(home + u'/'))
            continue;
        // Users sharing one home share its unit: it goes once.
        if (seen.contains(user.file))
            continue;
        const FolderHandle unitFolder(QFileInfo(user.file).path());
        if (unitFolder.fd() < 0 ||
            !readUnitFile(unitFolder.fd(), QFile::encodeName(name), user.text, user.device, user.inode) ||
            !user.text.startsWith(ServiceManager::OwnUnitMark))
            continue;
        if (runsFrom(user.text, folders)) {
            seen << user.file;
            result.append(user);
        }
    }
    return result;
}

QString remove(const Unit& unit)
{
    const QFileInfo info(unit.file);
    const QString name = info.fileName();
    const QByteArray entry = QFile::encodeName(name);
    const bool managerRuns = QFileInfo::exists(QStringLiteral("/run/user/%1/systemd").arg(unit.uid));
    QString said;
    // Its stop would run the user's shutdown list: the manager forgets the stop action first. A manager that
    // is not running has nothing to stop.
    if (managerRuns && writeStopOverride(unit, name, said))
        systemctl(unit, {QStringLiteral("daemon-reload")}, said);
    if (managerRuns)
        dropStopOverride(unit, name);
    if (!systemctl(unit, {QStringLiteral("stop"), name}, said) && managerRuns)
        return QStringLiteral("nicht angehalten: ") + said;
    // The folder is the user's, who may have swapped a folder of it for a link since it was found: every
    // deletion goes through folders reached without following one.
    const FolderHandle folder(info.path());
    if (folder.fd() < 0)
        return QStringLiteral("nicht gelöscht: %1 (%2)").arg(unit.file, folder.error());
    QStringList failed;
    auto fail = [&failed](const QString& path, const QString& why) {
        failed << path + QStringLiteral(" (") + why + u')';
    };
    auto reason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    // Disabled: the links of the targets that want it.
    QList<QByteArray> targets;
    const int listFd = folder.openForListing();
    if (DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const dirent* item = ::readdir(listing)) {
            const QByteArray target(item->d_name);
            if (target.endsWith(".wants") || target.endsWith(".requires"))
                targets << target;
        }
        ::closedir(listing);
    } else {
        if (listFd >= 0)
            ::close(listFd);
        fail(info.path(), reason());
    }
    for (const QByteArray& target : std::as_const(targets)) {
        const QString path = info.path() + u'/' + QFile::decodeName(target);
        struct stat st;
        if (::fstatat(folder.fd(), target.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link in place of the folder is not followed, what it leads to may be anybody's: named when
            // it holds the unit's name.
            if (::fstatat(folder.fd(), QByteArray(target + '/' + entry).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                fail(path + u'/' + name, QStringLiteral("der Ordner ist ein Verweis, nicht gefolgt"));
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        const int wants = ::openat(folder.fd(), target.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (wants < 0) {
            fail(path, reason());
            continue;
        }
        if (::fstatat(wants, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            ::unlinkat(wants, entry.constData(), 0) != 0)
            fail(path + u'/' + name, reason());
        ::close(wants);
    }
    // The stop may have taken minutes in the user's hands: only the file found, with the text found, goes.
    QByteArray text;
    quint64 device = 0;
    quint64 inode = 0;
    struct stat now;
    if (::fstatat(folder.fd(), entry.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        ; // gone already
    else if (!readUnitFile(folder.fd(), entry, text, device, inode) || device != unit.device || inode != unit.inode ||
             text != unit.text)
        fail(unit.file, QStringLiteral("seit der Prüfung geändert oder ersetzt, bleibt"));
    else if (::unlinkat(folder.fd(), entry.constData(), 0) != 0)
        fail(unit.file, reason());
    systemctl(unit, {QStringLiteral("daemon-reload")}, said);
    return failed.isEmpty() ? QString() : QStringLiteral("nicht gelöscht: ") + failed.join(QStringLiteral(", "));
}

} // namespace UserUnits
