#include "app/SyncStick.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/CommandLine.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"
#include "platform/RunnerEntry.h"
#include "platform/TaskScheduler.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    QString takenOver;   // what was taken over from an earlier release, to be said once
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

// A path as one word of a shell's command line.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// How the user makes this program one that may register: the program's folder copied into one of the
// user's own on a local disk. The umask of the command holds whatever the user's is, and nothing names a
// build tree.
QString installAdvice()
{
    const QString advice = QStringLiteral("Installieren Sie es in einen Ordner auf einer lokalen Festplatte, der nur "
                                          "Ihnen oder root gehört und in den niemand sonst schreiben darf");
    if (!notLocal(QDir::homePath()).isEmpty())
        return advice + QLatin1Char('.');
    return advice + QStringLiteral(", zum Beispiel mit: (umask 022 && mkdir -p ~/.local/opt && cp -r ") +
           shellWord(QFileInfo(vuskSyncModule::ProgramFile()).absolutePath()) +
           QStringLiteral(" ~/.local/opt/vusk) und starten Sie dann ~/.local/opt/vusk/sync");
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
        // A group that holds only the user (umask 002 of user private groups) is the user's own.
        if (!UserAccount::onlyUserMayWrite(info))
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
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, program);
    return false;
}

namespace {

const QString MarkValue = QStringLiteral("StatesMark");
const QString EarlierMarksValue = QStringLiteral("EarlierStatesMarks");
const QString TakenOverValue = QStringLiteral("EarlierStoreTakenOver");

// Whether a file beside the program is the user's: nobody but the user or root may change it.
bool usersFile(const QString& file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           UserAccount::onlyUserMayWrite(info);
}

// The user's own installation, whose earlier files are the user's: the program the settings noted, the
// build's install prefix, or a prefix the install rules made (an earlier release took one for a guest when
// another copy had run first), but none that lies in the download or temporary folder.
bool earlierFilesAreTheUsers(const State& s, const QString& program)
{
    if (s.portable || !s.why.isEmpty() || program.isEmpty())
        return false;
    if (program == canonical(s.notedBefore) || QFileInfo(program).absolutePath() == installedFolder())
        return true;
    const QString temp = canonical(QDir::tempPath());
    const bool homeInTemp = below(canonical(QDir::homePath()), temp);
    return isInstallation(program) && !(below(program, temp) && !homeInTemp) &&
           !below(program, canonical(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

QString usersSetting(const QString& name)
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name, QString());
}

void setUsersSetting(const QString& name, const QString& value)
{
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name, value);
}

// The installation ID, the mark its configurations' states name and the data folder an earlier release kept
// in its store beside the program (a guest of its rules). What the user's settings lack is taken; a mark
// they cannot take (the user's own installation has one) still counts as this installation's, so that no
// run starts afresh. Once per store; what was done goes into told.
void takeOverEarlierStore(const QString& store, QStringList& told)
{
    if (!usersFile(store) || usersSetting(TakenOverValue) == store)
        return;
    RegistryStore earlier(store);
    const auto read = [&earlier](const QString& name) {
        const std::optional<RegistryStore::Value> value =
            earlier.value(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name);
        return value && (value->type == RegistryStore::Sz || value->type == RegistryStore::ExpandSz)
                   ? QString(value->data).remove(QChar(0))
                   : QString();
    };
    const QString id = read(QStringLiteral("ID"));
    const QString mark = read(MarkValue);
    const QString data = read(QStringLiteral("Path"));
    if (id.isEmpty())
        return;
    setUsersSetting(TakenOverValue, store);
    QString usersId = usersSetting(QStringLiteral("ID"));
    if (usersId.isEmpty()) {
        setUsersSetting(QStringLiteral("ID"), id);
        usersId = id;
        if (!data.isEmpty() && usersSetting(QStringLiteral("Path")).isEmpty())
            setUsersSetting(QStringLiteral("Path"), data);
    }
    if (!mark.isEmpty()) {
        if (usersId == id && usersSetting(MarkValue).isEmpty())
            setUsersSetting(MarkValue, mark);
        const QString full = id + QLatin1Char('/') + mark;
        QStringList marks = usersSetting(EarlierMarksValue).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (full != usersId + QLatin1Char('/') + usersSetting(MarkValue) && !marks.contains(full)) {
            marks << full;
            setUsersSetting(EarlierMarksValue, marks.join(QLatin1Char(';')));
        }
        told << QStringLiteral(
            "Die Dateizustände der Konfigurationen gelten weiter: der Abgleich geht weiter, wo er stand.");
    }
    // The earlier configuration folder (the start list among them) is the user's while the user's own holds
    // no start list; else it is named.
    const QString earlierFolder = StdModul::AddSeparator(data) + id + QLatin1Char('/');
    if (data.isEmpty() || !QFileInfo(earlierFolder).isDir() || earlierFolder == vuskSyncModule::DataFolderWithId())
        return;
    if (usersId == id && !QFileInfo::exists(vuskSyncModule::DataFolderWithId() + QStringLiteral("index.dat"))) {
        setUsersSetting(QStringLiteral("Path"), data);
        told << QStringLiteral("Die Konfigurationen und die Startliste gelten weiter aus ") + earlierFolder +
                    QLatin1Char('.');
    } else {
        told << QStringLiteral("Die Konfigurationen der früheren Installation liegen weiter in ") + earlierFolder +
                    QStringLiteral(" (nicht in Ihrer Startliste; öffnen Sie sie von dort).");
    }
}

// "-ini FILE" of a command line with FILE one of old, written as CommandLine::quote, plainly quoted or bare
// (followed by a blank or the end), changed to the user's file; true when the line changed.
bool renameSettingsFile(QString& line, const QStringList& old, const QString& users)
{
    bool changed = false;
    for (const QString& file : old) {
        const QStringList forms{CommandLine::quote(file), QLatin1Char('"') + file + QLatin1Char('"'), file};
        for (const QString& written : forms) {
            const QString from = QStringLiteral("-ini ") + written;
            for (qsizetype at = line.indexOf(from, 0, Qt::CaseInsensitive); at >= 0;
                 at = line.indexOf(from, at + 1, Qt::CaseInsensitive)) {
                const qsizetype end = at + from.size();
                if ((at > 0 && !line.at(at - 1).isSpace()) || (end < line.size() && !line.at(end).isSpace()))
                    continue;
                line.replace(at, from.size(), QStringLiteral("-ini ") + CommandLine::quote(users));
                changed = true;
            }
        }
    }
    return changed;
}

// The runner's lines and the timed tasks that still name the settings file an earlier release kept beside
// the program read the user's from now on: otherwise logon runs would keep reading the old one.
void pointRunsAtUsersSettings(const QString& old, QStringList& told)
{
    const QStringList names = QStringList{old, canonical(old)}.filter(QRegularExpression(QStringLiteral(".")));
    const QString users = UsersIniFile();
    const QString value = RunnerEntry::read().value_or(QString());
    const QString folder = value.isEmpty() ? vuskSyncModule::ProgramFolder() : RunnerEntry::folderOf(value);
    const QString list = StdModul::AddSeparator(folder) + QStringLiteral("autostart.ini");
    QString text;
    if (usersFile(list) && TextFile::read(list, text) && renameSettingsFile(text, names, users) &&
        TextFile::write(list, text))
        told << QStringLiteral("Die Zeilen der Anmeldung in ") + list + QStringLiteral(" lesen jetzt ") + users +
                    QStringLiteral(" statt ") + old + QLatin1Char('.');
    TaskScheduler scheduler;
    for (const QString& item : scheduler.workItems()) {
        TaskDefinition task;
        if (!scheduler.activate(item, task) || !renameSettingsFile(task.parameters, names, users))
            continue;
        if (scheduler.save(item, task))
            told << QStringLiteral("Die geplante Aufgabe ") + item + QStringLiteral(" liest jetzt ") + users +
                        QStringLiteral(" statt ") + old + QLatin1Char('.');
    }
}

} // namespace

void TakeOverEarlierSettings()
{
    State& s = state();
    const QString program = canonical(vuskSyncModule::ProgramFile());
    if (!earlierFilesAreTheUsers(s, program))
        return;
    const QString beside = vuskSyncModule::ProgramFolder() + QStringLiteral("sync.ini");
    QStringList told;
    if (!QFileInfo::exists(UsersIniFile()) && usersFile(beside)) {
        QDir().mkpath(QFileInfo(UsersIniFile()).absolutePath());
        if (QFile::copy(beside, UsersIniFile()))
            told << QStringLiteral("Die Einstellungen aus ") + beside + QStringLiteral(" gelten jetzt aus ") +
                        UsersIniFile() + QLatin1Char('.');
    }
    takeOverEarlierStore(RegistryFile(), told);
    if (QFileInfo::exists(beside))
        pointRunsAtUsersSettings(beside, told);
    if (!told.isEmpty())
        s.takenOver = QStringLiteral("Von der früheren Installation in ") + vuskSyncModule::ProgramFolder() +
                      QStringLiteral(" übernommen:\n") + told.join(QLatin1Char('\n'));
}

void TellWhatWasTakenOver(bool display)
{
    State& s = state();
    if (s.takenOver.isEmpty())
        return;
    if (display)
        Prompter::MsgBox(s.takenOver, Prompter::Buttons::Ok, Prompter::Icon::Information, QStringLiteral("Tandrel"));
    else
        sayOnStderr(QString(s.takenOver).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    s.takenOver.clear();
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
