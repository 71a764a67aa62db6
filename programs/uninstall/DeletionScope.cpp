#include "programs/uninstall/DeletionScope.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool inside(const QString& path, const QString& folder)
{
    return folder == QLatin1String("/") ? path.size() > 1 : path.startsWith(folder + u'/');
}

QString realFolder(const QString& folder)
{
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

// The mount a folder belongs to (0 when it cannot be read): a bind mount of a folder of the same disk shares
// the disk's device number, but not its mount ID.
quint64 mountIdOf(const QString& folder)
{
    struct statx st;
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_NO_AUTOMOUNT, STATX_MNT_ID | STATX_INO, &st) != 0)
        return 0;
    return (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : (quint64(st.stx_dev_major) << 32 | st.stx_dev_minor);
}

} // namespace

DeletionScope::DeletionScope(const QString& installFolder,
                             const QString& desktopFolder,
                             const QString& menuFolder,
                             const QString& windowsFolder)
    : m_install(realFolder(installFolder))
{
    const QString realHome = realFolder(QDir::homePath());
    const QString home = realHome.isEmpty() ? QDir::cleanPath(QDir::homePath()) : realHome;
    const QStringList others = {realFolder(desktopFolder), realFolder(menuFolder), realFolder(windowsFolder)};
    for (const QString& folder : others) {
        if (folder.isEmpty())
            continue;
        m_kept << folder;
        // A desktop that is the home folder (what xdg-user-dirs writes for a removed desktop) holds the
        // user's own files: no room to delete in.
        if (folder != home && !inside(home, folder))
            m_roots << folder;
    }
    m_kept << home;
    // An installation folder that holds one of those folders ("/", "/home") gives no room at all.
    for (const QString& folder : std::as_const(m_kept)) {
        if (m_install == folder || inside(folder, m_install))
            m_install.clear();
    }
    if (!m_install.isEmpty())
        m_roots << m_install;
    for (const QString& root : std::as_const(m_roots))
        m_rootMounts << mountIdOf(root);
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const DriveTable::Mount& mount : DriveTable::parseMountInfo(table.readAll()))
            m_mounts << mount.mountPoint;
    }
}

QString DeletionScope::realPath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = realFolder(info.absolutePath());
    if (folder.isEmpty() || info.fileName().isEmpty())
        return {};
    return (folder == QLatin1String("/") ? QString() : folder) + u'/' + info.fileName();
}

bool DeletionScope::allows(const QString& path) const
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString real = realPath(path);
    if (real.isEmpty() || real == QLatin1String("/") || m_mounts.contains(real))
        return false;
    for (const QString& folder : m_kept) {
        if (real == folder || inside(folder, real))
            return false;
    }
    if (real == m_install)
        return true;
    // Inside by its path, and on the root's own mount: a mount below the root leads elsewhere.
    const quint64 mount = mountIdOf(QFileInfo(real).path());
    for (qsizetype i = 0; i < m_roots.size(); ++i) {
        if (inside(real, m_roots[i]) && m_rootMounts[i] != 0 && mount == m_rootMounts[i])
            return true;
    }
    return false;
}
