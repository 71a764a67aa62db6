#include "base/ApplicationPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace StdModul {

QString ApplicationFilePath()
{
    const QString file = QCoreApplication::applicationFilePath();
    if (!file.isEmpty())
        return file;
    // Started from memory (a sealed copy): the kernel names no file, the starter gave the one it checked.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QStringList arguments = QCoreApplication::arguments();
    if (!exe.startsWith(QLatin1String("/memfd:")) || arguments.isEmpty() || !QDir::isAbsolutePath(arguments.first()))
        return file;
    return QDir::cleanPath(arguments.first());
}

QString ApplicationDirPath()
{
    const QString file = ApplicationFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

} // namespace StdModul
