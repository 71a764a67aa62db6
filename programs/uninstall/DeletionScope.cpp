#include "programs/uninstall/DeletionScope.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool inside(const QString& path, const QString& folder)
{
    return folder == QLatin1String("/") ? path.size() > 1 : path.startsWith(folder + u'/');
}

QString realFolder(const QString& folder)
{
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

} // namespace

DeletionScope::DeletionScope(const QString& installFolder,
                             const QString& desktopFolder,
                             const QString& menuFolder,
                             const QString& windowsFolder)
    : install_(realFolder(installFolder))
{
    const QStringList others = {realFolder(desktopFolder), realFolder(menuFolder), realFolder(windowsFolder)};
    for (const QString& folder : others) {
        if (!folder.isEmpty()) {
            roots_ << folder;
            kept_ << folder;
        }
    }
    const QString home = realFolder(QDir::homePath());
    kept_ << (home.isEmpty() ? QDir::cleanPath(QDir::homePath()) : home);
    // An installation folder that holds one of those folders ("/", "/home") gives no room at all.
    for (const QString& folder : std::as_const(kept_)) {
        if (install_ == folder || inside(folder, install_))
            install_.clear();
    }
    if (!install_.isEmpty())
        roots_ << install_;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const DriveTable::Mount& mount : DriveTable::parseMountInfo(table.readAll()))
            mounts_ << mount.mountPoint;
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
    if (real.isEmpty() || real == QLatin1String("/") || mounts_.contains(real))
        return false;
    for (const QString& folder : kept_) {
        if (real == folder || inside(folder, real))
            return false;
    }
    if (real == install_)
        return true;
    for (const QString& root : roots_) {
        if (inside(real, root))
            return true;
    }
    return false;
}
