#pragma once

#include <QString>
#include <QStringList>

// Where the uninstaller may delete: inside the installation folder (which may go itself), the desktop, the
// menu folder and the Windows folder; never "/", a mount point or anything on a mount below those folders,
// the home folder or a folder above it, nor the desktop, menu or Windows folder themselves or a folder
// holding one of them. A desktop, menu or Windows folder that is the home folder or holds it gives no room.
//
// A path is judged by its real folder (symbolic links of the folders along it resolved) and its own name
// (a link itself is judged as the link), so no link can carry a deletion outside.
class DeletionScope
{
public:
    DeletionScope(const QString& installFolder,
                  const QString& desktopFolder,
                  const QString& menuFolder,
                  const QString& windowsFolder);

    // True when the file or folder at the absolute path may be deleted.
    bool allows(const QString& path) const;

    // The path as it is judged: the real folder it lies in and its own name; "" when that folder does not
    // exist.
    static QString realPath(const QString& path);

private:
    QString m_install;
    QStringList m_roots;
    QStringList m_kept;          // folders that never go, nor anything above them
    QStringList m_mounts;        // mount points
    QList<quint64> m_rootMounts; // the mount of each root
};
