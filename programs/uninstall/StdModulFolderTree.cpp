#include "programs/uninstall/StdModulFolderTree.h"

#include "base/StdModulFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace StdModul {

namespace {

bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeTree(const QString& folder, dev_t device, bool fileFlag, bool folderFlag)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat st;
    if (!lstatOf(folder, st) || !S_ISDIR(st.st_mode) || st.st_dev != device)
        return;
    // Windows ignores the read-only bit of a folder for its contents; here the folder must be writable
    // (and searchable) for its entries to go.
    if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        ::chmod(encoded.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR);

    // The whole listing first, before anything goes.
    QStringList folders;
    QStringList files;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        struct stat entry;
        if (!lstatOf(folder + u'/' + name, entry))
            continue;
        if (S_ISDIR(entry.st_mode))
            folders << name;
        else
            files << name; // links, whatever they point to, are files here
    }
    for (const QString& name : std::as_const(folders))
        removeTree(folder + u'/' + name, device, true, true);
    if (fileFlag) {
        for (const QString& name : std::as_const(files)) {
            const QString path = folder + u'/' + name;
            // Only this exact name: a Linux name may hold "*" or "?" and must not widen into a pattern.
            if (!QFileInfo(path).isSymLink())
                SetAttributes(path, 0);
            ::unlink(QFile::encodeName(path).constData());
        }
    }
    if (folderFlag)
        ::rmdir(encoded.constData());
}

} // namespace

void DeleteFolderTree(const QString& folder, bool fileFlag, bool folderFlag)
{
    const QString path = RemoveSeparator(folder);
    struct stat st;
    if (path.isEmpty() || !lstatOf(path, st))
        return;
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes as the link; what it points to stays.
        if (folderFlag)
            ::unlink(QFile::encodeName(path).constData());
        return;
    }
    removeTree(path, st.st_dev, fileFlag, folderFlag);
}

} // namespace StdModul
