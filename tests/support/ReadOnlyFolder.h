#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>

#include <unistd.h>

// A folder that cannot be written: a read-only file system for root (whom permissions do not stop), a
// folder without write permission for anybody else. The given files (name -> bytes) are put in first.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder, const QMap<QString, QByteArray>& files = {})
        : folder_(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0) {
            ok_ = writeFiles(files) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
        ok_ = mounted_ && writeFiles(files) && QProcess::execute("mount", {"-o", "remount,ro", folder}) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (mounted_)
            QProcess::execute("umount", {folder_});
        else
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return ok_; }

private:
    bool writeFiles(const QMap<QString, QByteArray>& files) const
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(folder_ + u'/' + it.key());
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
                return false;
        }
        return true;
    }

    QString folder_;
    bool mounted_ = false;
    bool ok_ = false;
};
