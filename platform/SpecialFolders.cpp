/*
 * A fixed table turns each known number into a Qt standard location, a folder below one, or one of
 * the two folders that environment variables can redirect. Nothing is cached or created, so the
 * folder returned need not exist.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace SpecialFolders {

namespace {

QString location(QStandardPaths::StandardLocation where)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(where));
}

QString below(QStandardPaths::StandardLocation where, const char* sub)
{
    // Without this check an unknown base would yield "/autostart", a folder at the root of the
    // file system.
    const QString base = location(where);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(sub);
}

} // namespace

QString path(int number)
{
    // Several numbers may share one folder: 0x00 and 0x10 both give the desktop. A number not
    // listed gives an empty string, which callers must tell from a folder.
    switch (number) {
    case 0x00: // desktop
    case 0x10: // desktop folder
        return location(QStandardPaths::DesktopLocation);
    case 0x02: // start menu programs
    case 0x0b: // start menu
        return location(QStandardPaths::ApplicationsLocation);
    case 0x05: // personal documents
        return location(QStandardPaths::DocumentsLocation);
    case 0x07: // start-up programs
        return below(QStandardPaths::GenericConfigLocation, "autostart");
    case 0x0d: // music
        return location(QStandardPaths::MusicLocation);
    case 0x0e: // videos
        return location(QStandardPaths::MoviesLocation);
    case 0x27: // pictures
        return location(QStandardPaths::PicturesLocation);
    case 0x1a: // application data (roaming)
        return location(QStandardPaths::GenericConfigLocation);
    case 0x1c: // local application data
        return location(QStandardPaths::GenericDataLocation);
    case 0x20: // internet cache
        return location(QStandardPaths::GenericCacheLocation);
    case 0x24: // Windows folder
        return windowsFolder();
    case 0x25: // system folder
        return systemFolder();
    case 0x26: // program files
        return QStringLiteral("/opt");
    case 0x28: // user profile
        return QDir::cleanPath(QDir::homePath());
    default:
        return {};
    }
}

QString windowsFolder()
{
    // A variable set to nothing counts as unset. cleanPath removes a trailing separator, so
    // "/srv/tools/" becomes "/srv/tools".
    const QString set = qEnvironmentVariable("VUSK_WINDOWS_FOLDER");
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/bin"));
}

QString systemFolder()
{
    const QString set = qEnvironmentVariable("VUSK_SYSTEM_FOLDER");
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    return QStringLiteral("/usr/bin");
}

} // namespace SpecialFolders
