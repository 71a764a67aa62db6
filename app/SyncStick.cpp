#include "app/SyncStick.h"

#include "base/StdRegistry.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace SyncStick {

namespace {

const QString SettingsKey = QStringLiteral("Software\\vusk\\Sync");
const QString ProgramValue = QStringLiteral("Program");

struct State
{
    bool decided = false;
    bool guest = false;
    QString noted; // the user's installation as the user's settings name it
    QString place; // a guest's own place
};

State& state()
{
    static State value;
    return value;
}

bool below(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString canonical(const QString& file)
{
    return QFileInfo(file).canonicalFilePath();
}

// A path as it is meant: with its links resolved as far as it exists.
QString resolved(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString part = absolute;
    QString where = canonical(part);
    while (where.isEmpty() && part.size() > 1) {
        part = QFileInfo(part).absolutePath();
        where = canonical(part);
    }
    return where.isEmpty() ? absolute : where + absolute.mid(part.size());
}

QString notedProgram()
{
    if (state().decided)
        return state().noted;
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, QString());
}

QString installedFolder()
{
    return canonical(QStringLiteral(VUSK_INSTALL_BINDIR));
}

// The computer's own disk: no stick, share or CD by the drive table, no disk image, nothing mounted where
// a desktop puts strangers' disks, and not the temporary folder a download or an unpacked archive lies in.
bool onComputersOwnDisk(const QString& program)
{
    if (program.isEmpty() || below(program, canonical(QDir::tempPath())) ||
        below(program, canonical(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))))
        return false;
    if (DriveTable::driveHolding(program).type != DriveTable::Fixed)
        return false;
    const QStorageInfo storage(program);
    if (QString::fromLocal8Bit(storage.device()).startsWith(QLatin1String("/dev/loop")))
        return false;
    for (const char* strangers : {"/media", "/run/media", "/mnt"}) {
        if (below(program, QLatin1String(strangers)) || below(storage.rootPath(), QLatin1String(strangers)))
            return false;
    }
    return true;
}

QString placeOf(const QString& program)
{
    const DriveTable::Drive drive = DriveTable::driveHolding(program);
    if (drive.type == DriveTable::Removable || drive.type == DriveTable::Remote || drive.type == DriveTable::CdRom) {
        const QString mount = canonical(drive.mountPoint);
        return mount.isEmpty() ? QDir::cleanPath(drive.mountPoint) : mount;
    }
    // A mount of its own (a disk image) that does not hold the user's home is the guest's; else its folder.
    const QString root = QStorageInfo(program).rootPath();
    if (!root.isEmpty() && root != QLatin1String("/") && !below(canonical(QDir::homePath()), root))
        return root;
    return QFileInfo(program).absolutePath();
}

} // namespace

bool Runs()
{
    return state().guest;
}

QString RegistryFile()
{
    return vuskSyncModule::ProgramFolder() + QStringLiteral("registry.txt");
}

bool IsUsersInstallation(const QString& program)
{
    const QString file = canonical(program);
    if (file.isEmpty())
        return false;
    const QString noted = canonical(notedProgram());
    if (!noted.isEmpty() && file == noted)
        return true;
    const QString installed = installedFolder();
    return !installed.isEmpty() && QFileInfo(file).absolutePath() == installed;
}

bool KeepSettingsOnStick()
{
    State& s = state();
    s = State();
    const QString program = canonical(vuskSyncModule::ProgramFile());
    const QString noted = notedProgram();
    const bool notedLives = !noted.isEmpty() && QFileInfo(noted).isExecutable();
    bool own = IsUsersInstallation(program);
    // The first program on the computer's own disk is the user's installation while none is noted.
    if (!own && !notedLives)
        own = onComputersOwnDisk(program);
    if (own && !notedLives && !program.isEmpty()) {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, program);
        s.noted = program;
    } else {
        s.noted = noted;
    }
    s.decided = true;
    s.guest = !own;
    if (s.guest) {
        s.place = placeOf(program.isEmpty() ? vuskSyncModule::ProgramFile() : program);
        RegistryStore::instance().setLocation(RegistryFile());
        AutostartEntries::setFolder(vuskSyncModule::ProgramFolder() + QStringLiteral("autostart"));
        UserPlaces::SetNotesFolder(vuskSyncModule::ProgramFolder());
    }
    return s.guest;
}

QString GuestPlace()
{
    return state().guest ? state().place : QString();
}

bool IsGuestsOwn(const QString& path)
{
    if (!state().guest)
        return true;
    return !path.isEmpty() && below(resolved(path), state().place);
}

bool IsUsersConfiguration(const QString& file)
{
    if (file.isEmpty())
        return false;
    const QString path = resolved(file);
    const QString home = canonical(QDir::homePath());
    const QString temp = canonical(QDir::tempPath());
    const bool mine = below(path, home) || (!state().guest && below(path, canonical(vuskSyncModule::DataFolder())));
    // The temporary folder is no place of the user's, unless the home itself lies in it.
    if (!mine || (below(path, temp) && !below(home, temp)) ||
        below(path, canonical(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))))
        return false;
    const int type = DriveTable::driveHolding(path).type;
    if (type == DriveTable::Removable || type == DriveTable::Remote || type == DriveTable::CdRom)
        return false;
    return !QString::fromLocal8Bit(QStorageInfo(QFileInfo(path).absolutePath()).device())
                .startsWith(QLatin1String("/dev/loop"));
}

} // namespace SyncStick
