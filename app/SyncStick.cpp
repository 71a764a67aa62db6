#include "app/SyncStick.h"

#include "app/SyncEarlierInstallation.h"
#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "core/CommandAllowances.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"
#include "platform/UserAccount.h"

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

// The place a portable program calls its own: the stick, share, CD or disk image it was started from, or else
// its folder. A mount that holds the user's home (a home on NFS or CIFS) is never it: the user's
// configurations lie there too.
QString placeOf(const QString& program)
{
    const QString home = canonical(QDir::homePath());
    const DriveTable::Drive drive = DriveTable::driveHolding(program);
    if (drive.type == DriveTable::Removable || drive.type == DriveTable::Remote || drive.type == DriveTable::CdRom) {
        QString mount = canonical(drive.mountPoint);
        if (mount.isEmpty())
            mount = QDir::cleanPath(drive.mountPoint);
        if (!below(home, mount))
            return mount;
    }
    const QString root = QStorageInfo(program).rootPath();
    if (!root.isEmpty() && root != QLatin1String("/") && !below(home, root))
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

// How the user makes this program one that may register: the program's folder copied into a new folder of
// the user's own on a local disk. The umask of the command holds whatever the user's is, nothing names a
// build tree, and the folder it names is one that is not there yet: copied into a folder that exists, the
// copy would take that folder's rights (or land inside the program's own folder).
QString installAdvice()
{
    const QString advice = QStringLiteral("Installieren Sie es in einen Ordner auf einer lokalen Festplatte, der nur "
                                          "Ihnen oder root gehört und in den niemand sonst schreiben darf");
    if (!notLocal(QDir::homePath()).isEmpty())
        return advice + QLatin1Char('.');
    const QString home = QDir::homePath();
    const QString source = QFileInfo(vuskSyncModule::ProgramFile()).absolutePath();
    QString target = QStringLiteral("/.local/opt/vusk");
    for (int n = 2; QFileInfo::exists(home + target); ++n)
        target = QStringLiteral("/.local/opt/vusk-") + QString::number(n);
    // A program right in the home (or above the target) would copy the home into itself.
    if (below(canonical(home) + target, resolved(source)))
        return advice + QLatin1Char('.');
    return advice + QStringLiteral(", zum Beispiel mit: (umask 022 && mkdir -p ~/.local/opt && cp -r ") +
           StdModul::ShellWord(source + QStringLiteral("/.")) + QStringLiteral(" ~") + target +
           QStringLiteral(") und starten Sie dann ~") + target + QStringLiteral("/sync");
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

QString WhyOthersMayChange(const QString& path)
{
    const QString file = canonical(path);
    if (file.isEmpty())
        return QStringLiteral("ist nicht da");
    const QString home = canonical(QDir::homePath());
    // The file, then each folder above it up to the root, or to the home when it lies below it.
    for (QString at = file;; at = QFileInfo(at).absolutePath()) {
        struct stat info = {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0)
            return at + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (!ownedByUserOrRoot(info))
            return QStringLiteral("liegt in ") + at + QStringLiteral(", das einem anderen Benutzer gehört");
        // A group that holds only the user (umask 002 of user private groups) is the user's own.
        if (!UserAccount::onlyUserMayWrite(at, info))
            return QStringLiteral("liegt in ") + at + QStringLiteral(", in das auch andere schreiben dürfen");
        if (at == QLatin1String("/") || at == home)
            break;
    }
    return {};
}

QString WhySettingsAreNotTheUsers(const QString& ini)
{
    QStringList files{RegistryStore::defaultLocation()};
    if (ini.isEmpty())
        files << UsersIniFile();
    for (const QString& file : std::as_const(files)) {
        // Made the user's alone at once: a folder made open would be judged so at every start.
        const QString folder = QFileInfo(file).absolutePath();
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        QString why = UserAccount::whyOthersMayChangeNamed(folder);
        // The file itself: the user's or root's; its own write bits count only where others may enter its
        // folder (earlier releases wrote sync.ini under the umask, into a folder of the user's alone).
        struct stat info = {};
        struct stat above = {};
        const QByteArray name = QFile::encodeName(file);
        if (why.isEmpty() && ::lstat(name.constData(), &info) == 0 &&
            ::stat(QFile::encodeName(folder).constData(), &above) == 0) {
            const bool othersEnter = (above.st_mode & S_IXOTH) != 0 ||
                                     ((above.st_mode & S_IXGRP) != 0 && !UserAccount::isPrivateGroup(above.st_gid));
            if (S_ISLNK(info.st_mode))
                why = UserAccount::whyOthersMayChangeNamed(file);
            else if (!ownedByUserOrRoot(info) || (othersEnter && !UserAccount::onlyUserMayWrite(file, info)))
                why = file + QStringLiteral(" gehört einem anderen Benutzer, oder andere dürfen hineinschreiben");
        }
        if (!why.isEmpty())
            return file + QStringLiteral(": ") + why;
    }
    return {};
}

QString WhyNotRegistrable(const QString& program)
{
    const QString why = WhyOthersMayChange(program);
    return why.isEmpty() ? notLocal(canonical(program)) : why;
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
    // Allowed commands stay the user's, given on this computer: a store that came with the program allows nothing.
    CommandAllowances::KeepIn(s.portable ? RegistryStore::defaultLocation() : QString());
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
        SyncEarlierInstallation::NoteProgram(program);
    return false;
}

QString NotedWhenStarted()
{
    return state().notedBefore;
}

bool IsInstalledPrefix(const QString& program)
{
    return isInstallation(program);
}

QString ShellWord(const QString& path)
{
    return StdModul::ShellWord(path);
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
    const QString text = QStringLiteral("Dieses Programm wird nicht beim Desktop angemeldet (keine Dateizuordnung, "
                                        "keine Desktop-Dateien, kein Autostart): ") +
                         program + QLatin1Char(' ') + s.why + QStringLiteral(". ") + installAdvice();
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
