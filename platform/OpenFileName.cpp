#include "platform/OpenFileName.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace OpenFileName {

namespace {

QByteArray nameOf(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace

QString problem(int fd, const struct stat* open)
{
    // A real proc once seen stays: only a mount in this process's own namespace could put another over it. What
    // is not proven is asked again, so a missing /proc is named at each use.
    static bool procSeen = false;
    if (!procSeen) {
        struct statfs fs;
        if (::statfs("/proc/self/fd", &fs) != 0)
            return QStringLiteral("/proc ist nicht eingehängt (/proc/self/fd fehlt): eine geöffnete Datei lässt "
                                  "sich nicht benennen");
        procSeen = fs.f_type == PROC_SUPER_MAGIC;
    }
    // What the name opens must be what the descriptor holds: the same file on the same device.
    struct stat held;
    struct stat named;
    if (!procSeen || (!open && ::fstat(fd, &held) != 0) || ::stat(nameOf(fd).constData(), &named) != 0 ||
        (open ? *open : held).st_dev != named.st_dev || (open ? *open : held).st_ino != named.st_ino)
        return QString::fromLatin1(nameOf(fd)) +
               QStringLiteral(" führt nicht zur geöffneten Datei (/proc ist kein echtes proc-Dateisystem): nichts wird "
                              "darüber gelesen oder geschrieben");
    return {};
}

QString of(int fd)
{
    return fd >= 0 && problem(fd).isEmpty() ? QString::fromLatin1(nameOf(fd)) : QString();
}

QString of(int fd, const struct stat& open)
{
    return fd >= 0 && problem(fd, &open).isEmpty() ? QString::fromLatin1(nameOf(fd)) : QString();
}

} // namespace OpenFileName
