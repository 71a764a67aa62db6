#include "app/SyncStick.h"

#include "base/Prompter.h"
#include "base/StdRegistry.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace SyncStick {

namespace {

const QString SettingsKey = QStringLiteral("Software\\vusk\\Sync");
const QString ProgramValue = QStringLiteral("Program");
const QString ToldValue = QStringLiteral("NotRegistered");

struct State
{
    bool decided = false;
    bool portable = false;
    QString why;         // why this program may not register; "" when it may
    QString notedBefore; // the program the user's settings named when this one started
    QString place;       // a portable program's own place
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
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, QString());
}

QString installedFolder()
{
    return canonical(QStringLiteral(VUSK_INSTALL_BINDIR));
}

// A folder the install rules made: they put the uninstaller's actions beside the programs, as a build tree
// has them not.
bool isInstallation(const QString& program)
{
    const QString folder = QFileInfo(program).absolutePath();
    return QFileInfo(folder + QStringLiteral("/uninstall.ini")).isFile() && !IsPortableFolder(folder);
}

// Why the file system holding a path is none of this computer's own disks; "" when it is one.
QString notLocal(const QString& path)
{
    const DriveTable::Drive drive = DriveTable::driveHolding(path);
    const QStorageInfo storage(path);
    const DriveTable::Mount mount{storage.rootPath(),
                                  QString::fromLatin1(storage.fileSystemType()),
                                  QString::fromLocal8Bit(storage.device()),
                                  QString()};
    const QString device = mount.source;
    for (const int type : {drive.type, DriveTable::typeOfMount(mount, false)}) {
        switch (type) {
        case DriveTable::Removable:
            return QStringLiteral("liegt auf einem Wechseldatenträger");
        case DriveTable::Remote:
            return QStringLiteral("liegt auf einem Netzlaufwerk");
        case DriveTable::CdRom:
            return QStringLiteral("liegt auf einer CD oder DVD");
        default:
            break;
        }
    }
    if (drive.fileSystem.startsWith(QLatin1String("fuse")) || mount.fileSystem.startsWith(QLatin1String("fuse")))
        return QStringLiteral("liegt in einem FUSE-Dateisystem (etwa einer im Dateimanager geöffneten Freigabe)");
    if (device.startsWith(QLatin1String("/dev/loop")))
        return QStringLiteral("liegt in einem Datenträgerabbild");
    return {};
}

// The place a portable program calls its own.
QString placeOf(const QString& program)
{
    const DriveTable::Drive drive = DriveTable::driveHolding(program);
    if (drive.type == DriveTable::Removable || drive.type == DriveTable::Remote || drive.type == DriveTable::CdRom) {
        const QString mount = canonical(drive.mountPoint);
        return mount.isEmpty() ? QDir::cleanPath(drive.mountPoint) : mount;
    }
    // A mount of its own (a disk image) that does not hold the user's home is the program's; else its folder.
    const QString root = QStorageInfo(program).rootPath();
    if (!root.isEmpty() && root != QLatin1String("/") && !below(canonical(QDir::homePath()), root))
        return root;
    return QFileInfo(program).absolutePath();
}

bool ownedByUserOrRoot(const struct stat& info)
{
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

bool ownedByUserOrRoot(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && ownedByUserOrRoot(info);
}

void sayOnStderr(const QString& text)
{
    std::fprintf(stderr, "sync: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QString MarkerName()
{
    return vuskSyncModule::PortableMarkerName();
}

bool IsPortableFolder(const QString& folder)
{
    const QString beside = QDir::cleanPath(folder) + QLatin1Char('/');
    // Only the user (or root) declares: a marker another user put beside the program (in /var/tmp, or in
    // that user's folder) would hand that user the program's settings, its allowed commands among them.
    const auto declared = [&](const QString& file) {
        return QFileInfo(beside + file).isFile() && ownedByUserOrRoot(beside) && ownedByUserOrRoot(beside + file);
    };
    if (declared(MarkerName()))
        return true;
    // What an earlier vorlund put on a stick: the files of its list, the uninstaller's actions among them,
    // never the installer's own list, which every installed prefix holds.
    return declared(QStringLiteral("uninstall.ini")) && !QFileInfo::exists(beside + QStringLiteral("vorlund.ini"));
}

bool Runs()
{
    return state().portable;
}

QString RegistryFile()
{
    return vuskSyncModule::ProgramFolder() + QStringLiteral("registry.txt");
}

QString UsersIniFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vusk/sync.ini");
}

QString DefaultIniFile()
{
    return Runs() ? vuskSyncModule::ProgramFolder() + QStringLiteral("sync.ini") : UsersIniFile();
}

QString WhyNotRegistrable(const QString& program)
{
    const QString file = canonical(program);
    if (file.isEmpty())
        return QStringLiteral("ist nicht da");
    const QString home = canonical(QDir::homePath());
    // The file, then each folder above it up to the root, or to the home when it lies below it.
    for (QString path = file;; path = QFileInfo(path).absolutePath()) {
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (!ownedByUserOrRoot(info))
            return QStringLiteral("liegt in ") + path + QStringLiteral(", das einem anderen Benutzer gehört");
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return QStringLiteral("liegt in ") + path + QStringLiteral(", in das auch andere schreiben dürfen");
        if (path == QLatin1String("/") || path == home)
            break;
    }
    return notLocal(file);
}

bool MayRegister()
{
    return !state().portable && state().why.isEmpty();
}

QString NotedProgram()
{
    return canonical(notedProgram());
}

bool IsUsersInstallation(const QString& program)
{
    return QFileInfo(program).isExecutable() && !IsPortableFolder(QFileInfo(program).absolutePath()) &&
           WhyNotRegistrable(program).isEmpty();
}

bool KeepSettingsOnStick()
{
    State& s = state();
    s = State();
    const QString program = canonical(vuskSyncModule::ProgramFile());
    s.portable = IsPortableFolder(vuskSyncModule::ProgramFolder());
    s.decided = true;
    if (s.portable) {
        s.place = placeOf(program.isEmpty() ? vuskSyncModule::ProgramFile() : program);
        RegistryStore::instance().setLocation(RegistryFile());
        AutostartEntries::setFolder(vuskSyncModule::ProgramFolder() + QStringLiteral("autostart"));
        UserPlaces::SetNotesFolder(vuskSyncModule::ProgramFolder());
        return true;
    }
    s.why = WhyNotRegistrable(vuskSyncModule::ProgramFile());
    s.notedBefore = notedProgram();
    // The note names the user's installation: a registrable program takes it over when the noted one is
    // gone or no longer one nobody else can change, and an installed one from a program that is none (the
    // build tree's).
    const QString noted = canonical(s.notedBefore);
    const bool takeOver =
        noted.isEmpty() || !IsUsersInstallation(noted) || (isInstallation(program) && !isInstallation(noted));
    if (MayRegister() && takeOver && noted != program)
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, program);
    return false;
}

void TakeOverEarlierSettings()
{
    const State& s = state();
    if (s.portable || !s.why.isEmpty() || QFileInfo::exists(UsersIniFile()))
        return;
    const QString program = canonical(vuskSyncModule::ProgramFile());
    const bool own = (!program.isEmpty() && program == canonical(s.notedBefore)) ||
                     QFileInfo(program).absolutePath() == installedFolder();
    const QString beside = vuskSyncModule::ProgramFolder() + QStringLiteral("sync.ini");
    if (!own || !QFileInfo(beside).isFile())
        return;
    QDir().mkpath(QFileInfo(UsersIniFile()).absolutePath());
    if (QFile::copy(beside, UsersIniFile()))
        sayOnStderr(QStringLiteral("Die Einstellungen aus ") + beside + QStringLiteral(" gelten jetzt aus ") +
                    UsersIniFile() + QLatin1Char('.'));
}

void TellWhenNotRegistered(bool display)
{
    const State& s = state();
    if (!s.decided || s.portable || s.why.isEmpty())
        return;
    const QString program = vuskSyncModule::ProgramFile();
    if (StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ToldValue, QString()) == program)
        return;
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ToldValue, program);
    const QString text =
        QStringLiteral("Dieses Programm wird nicht beim Desktop angemeldet (keine Dateizuordnung, keine "
                       "Desktop-Dateien, kein Autostart): ") +
        program + QLatin1Char(' ') + s.why +
        QStringLiteral(". Installieren Sie es in einen Ordner auf einer lokalen Festplatte, der nur Ihnen oder root "
                       "gehört und in den niemand sonst schreiben darf, zum Beispiel mit: cmake --install build "
                       "--prefix ~/.local");
    if (display)
        Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Information, QStringLiteral("Tandrel"));
    else
        sayOnStderr(text);
}

QString GuestPlace()
{
    return state().portable ? state().place : QString();
}

bool IsGuestsOwn(const QString& path)
{
    if (!state().portable)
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
    const bool mine = below(path, home) || (!state().portable && below(path, canonical(vuskSyncModule::DataFolder())));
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
