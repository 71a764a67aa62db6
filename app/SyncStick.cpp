#include "app/SyncStick.h"

#include "base/ProfileFile.h"
#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/CommandLine.h"
#include "platform/CronTimerBackend.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"
#include "platform/RunnerEntry.h"
#include "platform/SystemdTimerBackend.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include <functional>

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
           shellWord(source + QStringLiteral("/.")) + QStringLiteral(" ~") + target +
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
        if (!UserAccount::onlyUserMayWrite(info))
            return QStringLiteral("liegt in ") + at + QStringLiteral(", in das auch andere schreiben dürfen");
        if (at == QLatin1String("/") || at == home)
            break;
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
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, ProgramValue, program);
    return false;
}

namespace {

const QString MarkValue = QStringLiteral("StatesMark");
const QString EarlierMarksValue = QStringLiteral("EarlierStatesMarks");
const QString TakenOverValue = QStringLiteral("EarlierStoreTakenOver");
const QString DeclinedValue = QStringLiteral("EarlierInstallationDeclined");
const QString ToldHowValue = QStringLiteral("EarlierInstallationToldHow");
const QString DifferValue = QStringLiteral("EarlierSettingsDiffer");
const QString UnprovedValue = QStringLiteral("EarlierInstallationUnproved");
// The keys of the program's own settings an earlier store holds (the proxies among them).
const QStringList ProgramKeys{QStringLiteral("Software\\vusk"), QStringLiteral("Software\\KAVOR AG")};
// Notes about the user's settings themselves and the installation's own values, which travel as below,
// never value by value.
const QStringList NotCopied{ProgramValue,
                            ToldValue,
                            TakenOverValue,
                            DeclinedValue,
                            ToldHowValue,
                            DifferValue,
                            UnprovedValue,
                            QStringLiteral("CommandsAllowedOnUpdate"),
                            QStringLiteral("ID"),
                            QStringLiteral("Path"),
                            MarkValue,
                            EarlierMarksValue};

QString usersSetting(const QString& name)
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name, QString());
}

void setUsersSetting(const QString& name, const QString& value)
{
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name, value);
}

// Whether a file beside the program is the user's: nobody but the user or root may change it.
bool usersFile(const QString& file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           UserAccount::onlyUserMayWrite(info);
}

// Whether a file holds only what the user wrote: the user's own file, no link, that nobody else may change.
bool usersOwnFile(const QString& file)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid() && UserAccount::onlyUserMayWrite(info);
}

// A word of a shell or unit line with the home written out as the shell would.
QString withHome(const QString& word)
{
    for (const QLatin1String prefix : {QLatin1String("~/"), QLatin1String("$HOME/"), QLatin1String("${HOME}/")}) {
        if (word.startsWith(prefix))
            return QDir::homePath() + word.mid(prefix.size() - 1);
    }
    return word;
}

// Whether a word of a line is the program, its links resolved; a relative word is taken in folder.
bool namesProgram(const QStringList& words, const QString& program, const QString& folder)
{
    for (const QString& word : words) {
        const QString path = withHome(word);
        if (path.contains(QLatin1Char('/')) && canonical(QDir(folder).absoluteFilePath(path)) == program)
            return true;
    }
    return false;
}

// Whether a line the user set up names the program: the runner of the user's login entry lies beside it or
// its list (when nobody else may change it) starts it, or a timed task, a crontab line or a systemd user
// unit of the user's starts it.
bool usersLinesName(const QString& program)
{
    const QString folder = QFileInfo(program).absolutePath();
    const QString runner = RunnerEntry::folderOf(RunnerEntry::read().value_or(QString()));
    if (QDir::isAbsolutePath(runner)) {
        if (canonical(runner) == folder)
            return true;
        const QString list = StdModul::AddSeparator(runner) + QStringLiteral("autostart.ini");
        QString text;
        if (WhyNotRegistrable(list).isEmpty() && TextFile::read(list, text)) {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                if (namesProgram(CommandLine::split(line.trimmed()), program, runner))
                    return true;
            }
        }
    }
    TaskScheduler scheduler;
    for (const QString& item : scheduler.workItems()) {
        TaskDefinition task;
        QString error;
        const QString file = QDir(TaskScheduler::folder()).filePath(item);
        if (usersOwnFile(file) && TaskFile::load(file, task, error) &&
            namesProgram({task.program}, program, task.workingDirectory))
            return true;
    }
    const QString home = QDir::homePath();
    const QString crontab = qEnvironmentVariable("VUSK_CRONTAB", QStringLiteral("crontab"));
    QByteArray table;
    QString error;
    if (!QStandardPaths::findExecutable(crontab).isEmpty() && CronTimerBackend(crontab).readTable(table, error)) {
        for (const QStringList& words : CronTimerBackend::jobCommands(table)) {
            if (namesProgram(words, program, home))
                return true;
        }
    }
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        const QDir units(QStandardPaths::writableLocation(location) + QStringLiteral("/systemd/user"));
        for (const QString& name : units.entryList({QStringLiteral("*.service")}, QDir::Files, QDir::Name)) {
            QFile unit(units.filePath(name));
            if (!usersOwnFile(unit.fileName()) || !unit.open(QIODevice::ReadOnly))
                continue;
            for (const SystemdTimerBackend::Start& start : SystemdTimerBackend::serviceStarts(unit.readAll(), home)) {
                if (namesProgram(
                        start.words, program, start.workingDirectory.isEmpty() ? home : start.workingDirectory))
                    return true;
            }
        }
    }
    return false;
}

// The program folders found beside the user's settings' note without proof.
QStringList unprovedFolders()
{
    return usersSetting(UnprovedValue).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether the user's own settings prove the program the user's earlier installation: the program they
// noted (unless it was found unproved before: this release notes any program the user starts), the
// build's install prefix, or a line the user set up that starts it. The shape of a folder (uninstall.ini and
// vorlund.ini beside the program) proves nothing: every unpacked archive has it.
bool provedTheUsers(const State& s, const QString& program)
{
    const QString folder = QFileInfo(program).absolutePath();
    return (program == canonical(s.notedBefore) && !unprovedFolders().contains(folder)) ||
           folder == installedFolder() || usersLinesName(program);
}

// Whether the program may be the user's earlier installation at all: not portable, nobody else may change
// it, and an installed prefix outside the download and temporary folders (or proved otherwise).
bool mayBeEarlierInstallation(const State& s, const QString& program)
{
    if (s.portable || !s.why.isEmpty() || program.isEmpty())
        return false;
    const QString temp = canonical(QDir::tempPath());
    const bool homeInTemp = below(canonical(QDir::homePath()), temp);
    return isInstallation(program) && !(below(program, temp) && !homeInTemp) &&
           !below(program, canonical(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

// A data folder the user's data may lie in: nobody but the user or root owns or may write it or a folder
// above it.
bool usersDataFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() && WhyOthersMayChange(folder).isEmpty();
}

// A proxy text without its login: what a question may show.
QString proxyServer(const QString& proxy)
{
    return proxy.mid(proxy.lastIndexOf(QLatin1Char('@')) + 1);
}

// One setting of an ini file: its section and key as written, and its value.
struct IniSetting
{
    QString section;
    QString key;
    QString value;
};

// The settings of an ini file by "[section] key" in lower case; the window's layouts left out (no run
// reads them). The first section of a name and the first key in it decide, as the profile functions read.
QMap<QString, IniSetting> iniSettings(const QString& file)
{
    QMap<QString, IniSetting> settings;
    QString text;
    if (!TextFile::read(file, text))
        return settings;
    QString section;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty() || section.compare(QLatin1String("Layout"), Qt::CaseInsensitive) == 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString name = QLatin1Char('[') + section.toLower() + QStringLiteral("] ") + key.toLower();
        if (!settings.contains(name))
            settings.insert(name, {section, key, ProfileFile::ReadString(file, section, key, QString())});
    }
    return settings;
}

// What lies beside the program for the user's settings: its settings file and its registry store, each
// only when nobody but the user or root may change it.
struct Earlier
{
    QString folder; // with its separator
    QString ini;
    QString store;
    bool storeToTake = false;

    bool empty() const { return ini.isEmpty() && !storeToTake; }
};

Earlier earlierBeside()
{
    Earlier e;
    e.folder = vuskSyncModule::ProgramFolder();
    if (usersFile(e.folder + QStringLiteral("sync.ini")))
        e.ini = e.folder + QStringLiteral("sync.ini");
    if (usersFile(e.folder + QStringLiteral("registry.txt"))) {
        e.store = e.folder + QStringLiteral("registry.txt");
        e.storeToTake = usersSetting(TakenOverValue) != e.store;
    }
    return e;
}

// What taking the earlier installation over would give the user's settings, for the question: the proxy,
// the programs, the folders and the installation ID.
QStringList whatWouldBeTaken(const Earlier& e)
{
    QStringList items;
    if (!e.ini.isEmpty()) {
        items << QStringLiteral("Einstellungsdatei: ") + e.ini;
        for (const IniSetting& setting : iniSettings(e.ini)) {
            const QString section = setting.section.toLower();
            if (section == QLatin1String("global") &&
                setting.key.compare(QLatin1String("Proxy"), Qt::CaseInsensitive) == 0)
                items << QStringLiteral("Proxy: ") + proxyServer(setting.value);
            else if (section == QLatin1String("externals"))
                items << QStringLiteral("Programm ") + setting.key + QStringLiteral(": ") + setting.value;
            else if (section == QLatin1String("path"))
                items << QStringLiteral("Ordner ") + setting.key + QStringLiteral(": ") + setting.value;
        }
    }
    if (e.storeToTake) {
        RegistryStore earlier(e.store);
        for (const QString& key : ProgramKeys) {
            for (const QString& name : {QStringLiteral("Proxy")}) {
                const auto value = earlier.value(StdRegistry::HKEY_CURRENT_USER, key, name);
                if (value)
                    items << QStringLiteral("Proxy: ") + proxyServer(QString(value->data).remove(QChar(0)));
            }
        }
        const auto text = [&earlier](const QString& name) {
            const auto value = earlier.value(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name);
            return value ? QString(value->data).remove(QChar(0)) : QString();
        };
        if (!text(QStringLiteral("Path")).isEmpty())
            items << QStringLiteral("Datenordner: ") + text(QStringLiteral("Path"));
        if (!text(QStringLiteral("ID")).isEmpty())
            items << QStringLiteral("Installations-ID: ") + text(QStringLiteral("ID"));
    }
    return items;
}

// Whether the user says, in the window, that an installation their settings do not name is theirs; without
// a display the run says once how to take it over. A "Nein" is kept: that folder is not asked about again.
bool confirmedByTheUser(const Earlier& e, bool display)
{
    const QString folder = QFileInfo(canonical(vuskSyncModule::ProgramFile())).absolutePath();
    if (usersSetting(DeclinedValue) == folder)
        return false;
    if (!display) {
        if (usersSetting(ToldHowValue) != folder) {
            setUsersSetting(ToldHowValue, folder);
            sayOnStderr(QStringLiteral("In ") + folder +
                        QStringLiteral(" liegt eine frühere Installation, die Ihre Einstellungen nicht als Ihre "
                                       "nennen; nichts davon wurde übernommen. Ist es Ihre, starten Sie ") +
                        shellWord(e.folder + QStringLiteral("sync")) +
                        QStringLiteral(" einmal mit Bildschirm und bestätigen Sie die Übernahme."));
        }
        return false;
    }
    Prompter::Message message;
    message.text = QStringLiteral("In ") + folder +
                   QStringLiteral(" liegt eine frühere Installation, die Ihre Einstellungen nicht als Ihre nennen. "
                                  "Sollen Ihre Einstellungen das Folgende von ihr übernehmen? Antworten Sie nur "
                                  "mit Ja, wenn Sie sie selbst installiert haben.");
    message.verbatim = whatWouldBeTaken(e).join(QLatin1Char('\n'));
    message.title = QStringLiteral("Tandrel");
    message.buttons = Prompter::Buttons::YesNo;
    message.icon = Prompter::Icon::Question;
    message.defaultButton = 2;
    if (Prompter::current().message(message) == Prompter::Answer::Yes)
        return true;
    setUsersSetting(DeclinedValue, folder);
    return false;
}

// Calls visit(path, name, value) for every value below the key of an earlier store.
void visitValues(RegistryStore& store,
                 const QString& key,
                 const std::function<void(const QString&, const QString&, const RegistryStore::Value&)>& visit)
{
    for (const QString& name : store.valueNames(StdRegistry::HKEY_CURRENT_USER, key)) {
        if (const auto value = store.value(StdRegistry::HKEY_CURRENT_USER, key, name))
            visit(key, name, *value);
    }
    for (const QString& sub : store.subkeyNames(StdRegistry::HKEY_CURRENT_USER, key))
        visitValues(store, key + QLatin1Char('\\') + sub, visit);
}

// A value of the user's settings as it is named to the user.
QString valueName(const QString& key, const QString& name)
{
    return key + QLatin1Char(' ') + (name.isEmpty() ? QStringLiteral("@") : name);
}

// What an earlier release kept in its store beside the program: every value of the program's settings the
// user's lack (the proxy among them), the installation ID, the mark its configurations' states name and the
// data folder. A mark the user's settings cannot take (the user's own installation has one) still counts as
// this installation's, so that no run starts afresh. All of it and its "taken over" mark go into the user's
// store in one save: a stop before it leaves everything to the next start.
void takeOverEarlierStore(const QString& store, QStringList& told, QStringList& left)
{
    if (store.isEmpty() || usersSetting(TakenOverValue) == store)
        return;
    RegistryStore earlier(store);
    RegistryStore& users = RegistryStore::instance();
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
    const QString earlierFolder = StdModul::AddSeparator(data) + id + QLatin1Char('/');
    QStringList said;
    QStringList notTaken;
    {
        const RegistryStore::Batch batch(users);
        QStringList taken;
        for (const QString& key : ProgramKeys) {
            visitValues(earlier, key, [&](const QString& path, const QString& name, const RegistryStore::Value& value) {
                // The program's folder as a directory variable is each program's own, and a store that came
                // with a program allows no command.
                const bool own =
                    (path.compare(SettingsKey, Qt::CaseInsensitive) == 0 &&
                     NotCopied.contains(name, Qt::CaseInsensitive)) ||
                    (path.compare(SettingsKey + QStringLiteral("\\Path"), Qt::CaseInsensitive) == 0 &&
                     name.compare(QLatin1String("Tandrel"), Qt::CaseInsensitive) == 0) ||
                    path.startsWith(SettingsKey + QStringLiteral("\\AllowedCommands"), Qt::CaseInsensitive);
                if (own)
                    return;
                const std::optional<RegistryStore::Value> mine =
                    users.value(StdRegistry::HKEY_CURRENT_USER, path, name);
                if (mine) {
                    if (*mine != value)
                        notTaken << valueName(path, name) +
                                        QStringLiteral(" (Ihre Einstellungen haben einen eigenen Wert)");
                    return;
                }
                if (users.createKey(StdRegistry::HKEY_CURRENT_USER, QString(), path) &&
                    users.setValue(StdRegistry::HKEY_CURRENT_USER, path, name, value))
                    taken << valueName(path, name);
            });
        }
        if (!taken.isEmpty())
            said << QStringLiteral("Aus ") + store + QStringLiteral(": ") + taken.join(QStringLiteral(", ")) +
                        QLatin1Char('.');
        const bool dataIsTheUsers = !data.isEmpty() && usersDataFolder(data) &&
                                    (!QFileInfo::exists(earlierFolder) || usersDataFolder(earlierFolder));
        if (!data.isEmpty() && !dataIsTheUsers)
            notTaken << QStringLiteral("Der Datenordner ") + data +
                            QStringLiteral(" (er gehört einem anderen Benutzer, oder andere dürfen hineinschreiben)");
        QString usersId = usersSetting(QStringLiteral("ID"));
        if (!id.isEmpty() && usersId.isEmpty()) {
            setUsersSetting(QStringLiteral("ID"), id);
            usersId = id;
            if (dataIsTheUsers && usersSetting(QStringLiteral("Path")).isEmpty())
                setUsersSetting(QStringLiteral("Path"), data);
        }
        if (!id.isEmpty() && !mark.isEmpty()) {
            if (usersId == id && usersSetting(MarkValue).isEmpty())
                setUsersSetting(MarkValue, mark);
            const QString full = id + QLatin1Char('/') + mark;
            QStringList marks = usersSetting(EarlierMarksValue).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (full != usersId + QLatin1Char('/') + usersSetting(MarkValue) && !marks.contains(full)) {
                marks << full;
                setUsersSetting(EarlierMarksValue, marks.join(QLatin1Char(';')));
            }
            said << QStringLiteral(
                "Die Dateizustände der Konfigurationen gelten weiter: der Abgleich geht weiter, wo er stand.");
        }
        // The earlier configuration folder (the start list among them) is the user's while the user's own
        // holds no start list; else it is named.
        if (!id.isEmpty() && dataIsTheUsers && QFileInfo(earlierFolder).isDir() &&
            earlierFolder != vuskSyncModule::DataFolderWithId()) {
            if (usersId == id && !QFileInfo::exists(vuskSyncModule::DataFolderWithId() + QStringLiteral("index.dat"))) {
                setUsersSetting(QStringLiteral("Path"), data);
                said << QStringLiteral("Die Konfigurationen und die Startliste gelten weiter aus ") + earlierFolder +
                            QLatin1Char('.');
            } else {
                said << QStringLiteral("Die Konfigurationen der früheren Installation liegen weiter in ") +
                            earlierFolder + QStringLiteral(" (nicht in Ihrer Startliste; öffnen Sie sie von dort).");
            }
        }
        setUsersSetting(TakenOverValue, store);
    }
    if (!users.saveProblem().isEmpty()) {
        left << QStringLiteral("Ihre Einstellungen konnten nicht gespeichert werden (") + users.saveProblem() +
                    QStringLiteral("); der nächste Start übernimmt ") + store + QStringLiteral(" wieder.");
        return;
    }
    told << said;
    for (const QString& item : std::as_const(notTaken))
        left << item + QLatin1Char('.');
}

// Brings the user's settings file to hold what the earlier one held: a copy when the user has none, else the
// settings it lacks. True when it holds them all afterwards (a proxy the user's store holds counts, as the
// window moves it there); what differs or could not be written goes into left.
bool usersIniHolds(const QString& old, QStringList& told, QStringList& left)
{
    const QString users = UsersIniFile();
    if (!QFileInfo::exists(users)) {
        QDir().mkpath(QFileInfo(users).absolutePath());
        QFile copy(old);
        if (!copy.copy(users)) {
            left << QStringLiteral("Die Einstellungen aus ") + old + QStringLiteral(" konnten nicht nach ") + users +
                        QStringLiteral(" kopiert werden (") + copy.errorString() +
                        QStringLiteral("); die geplanten Aufgaben und die Anmeldung lesen weiter ") + old +
                        QStringLiteral(", der nächste Start versucht es wieder.");
            return false;
        }
        told << QStringLiteral("Die Einstellungen aus ") + old + QStringLiteral(" gelten jetzt aus ") + users +
                    QLatin1Char('.');
    }
    const bool storeHasProxy = !StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER,
                                                       QStringLiteral("Software\\vusk"),
                                                       QStringLiteral("Proxy"))
                                    .isEmpty();
    const QMap<QString, IniSetting> mine = iniSettings(users);
    QStringList added;
    QStringList differ;
    QStringList failed;
    const QMap<QString, IniSetting> earlier = iniSettings(old);
    for (auto it = earlier.begin(); it != earlier.end(); ++it) {
        const IniSetting& setting = it.value();
        if (it.key() == QLatin1String("[global] proxy") && storeHasProxy)
            continue;
        const QString name = QLatin1Char('[') + setting.section + QStringLiteral("] ") + setting.key;
        if (!mine.contains(it.key())) {
            if (ProfileFile::WriteString(users, setting.section, setting.key, setting.value))
                added << name;
            else
                failed << name;
        } else if (mine.value(it.key()).value != setting.value) {
            differ << name;
        }
    }
    if (!added.isEmpty())
        told << QStringLiteral("Aus ") + old + QStringLiteral(" nach ") + users + QStringLiteral(": ") +
                    added.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!failed.isEmpty())
        left << QStringLiteral("Nicht nach ") + users + QStringLiteral(" geschrieben: ") +
                    failed.join(QStringLiteral(", ")) +
                    QStringLiteral("; die geplanten Aufgaben und die Anmeldung lesen weiter ") + old +
                    QStringLiteral(", der nächste Start versucht es wieder.");
    if (!differ.isEmpty()) {
        // Said once for the same differences; the lines keep the earlier file until they agree.
        const QString note = old + QLatin1Char('|') + differ.join(QLatin1Char(','));
        if (usersSetting(DifferValue) != note) {
            setUsersSetting(DifferValue, note);
            left << QStringLiteral("Ihre Einstellungen in ") + users + QStringLiteral(" weichen von ") + old +
                        QStringLiteral(" ab (") + differ.join(QStringLiteral(", ")) +
                        QStringLiteral("); die geplanten Aufgaben und die Anmeldung lesen weiter ") + old +
                        QLatin1Char('.');
        }
    }
    return failed.isEmpty() && differ.isEmpty();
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

// The runner's lines and the timed tasks (named with or without ".job") that still name the settings file
// an earlier release kept beside the program read the user's from now on: otherwise logon and timed runs
// would keep reading the old one.
void pointRunsAtUsersSettings(const QString& old, QStringList& told, QStringList& left)
{
    const QStringList names = QStringList{old, canonical(old)}.filter(QRegularExpression(QStringLiteral(".")));
    const QString users = UsersIniFile();
    const QString value = RunnerEntry::read().value_or(QString());
    const QString folder = value.isEmpty() ? vuskSyncModule::ProgramFolder() : RunnerEntry::folderOf(value);
    const QString list = StdModul::AddSeparator(folder) + QStringLiteral("autostart.ini");
    QString text;
    if (usersFile(list) && TextFile::read(list, text) && renameSettingsFile(text, names, users)) {
        if (TextFile::write(list, text))
            told << QStringLiteral("Die Zeilen der Anmeldung in ") + list + QStringLiteral(" lesen jetzt ") + users +
                        QStringLiteral(" statt ") + old + QLatin1Char('.');
        else
            left << QStringLiteral("Die Zeilen der Anmeldung in ") + list +
                        QStringLiteral(" konnten nicht geändert werden; sie lesen weiter ") + old + QLatin1Char('.');
    }
    TaskScheduler scheduler;
    const QString extension = QStringLiteral(".job");
    for (const QString& item : scheduler.workItems()) {
        const QString name = item.endsWith(extension) ? item.chopped(extension.size()) : item;
        TaskDefinition task;
        if (!scheduler.activate(name, task) || !renameSettingsFile(task.parameters, names, users))
            continue;
        if (scheduler.save(name, task))
            told << QStringLiteral("Die geplante Aufgabe ") + name + QStringLiteral(" liest jetzt ") + users +
                        QStringLiteral(" statt ") + old + QLatin1Char('.');
        else
            left << QStringLiteral("Die geplante Aufgabe ") + name + QStringLiteral(" konnte nicht geändert werden (") +
                        scheduler.lastError() + QStringLiteral("); sie liest weiter ") + old + QLatin1Char('.');
    }
}

} // namespace

void TakeOverEarlierSettings(bool display)
{
    State& s = state();
    const QString program = canonical(vuskSyncModule::ProgramFile());
    if (s.portable || !s.why.isEmpty() || program.isEmpty())
        return;
    const Earlier earlier = earlierBeside();
    if (earlier.empty())
        return;
    if (!provedTheUsers(s, program)) {
        // Found unproved: the note this release writes for the program it starts proves nothing later.
        const QString folder = QFileInfo(program).absolutePath();
        QStringList unproved = unprovedFolders();
        if (!unproved.contains(folder))
            setUsersSetting(UnprovedValue, (unproved << folder).join(QLatin1Char('\n')));
        if (!mayBeEarlierInstallation(s, program) || !confirmedByTheUser(earlier, display))
            return;
        unproved.removeAll(folder);
        setUsersSetting(UnprovedValue, unproved.join(QLatin1Char('\n')));
    }
    QStringList told;
    QStringList left;
    // The settings file first, then the store; the lines that name the earlier file follow only once the
    // user's holds what it held, so that a stop anywhere leaves the rest to the next start.
    const bool holds = !earlier.ini.isEmpty() && usersIniHolds(earlier.ini, told, left);
    takeOverEarlierStore(earlier.store, told, left);
    if (holds)
        pointRunsAtUsersSettings(earlier.ini, told, left);
    if (told.isEmpty() && left.isEmpty())
        return;
    QString text = QStringLiteral("Von der früheren Installation in ") + vuskSyncModule::ProgramFolder();
    if (!told.isEmpty())
        text += QStringLiteral(" übernommen:\n") + told.join(QLatin1Char('\n'));
    if (!left.isEmpty())
        text += (told.isEmpty() ? QStringLiteral(" nicht übernommen:\n") : QStringLiteral("\nNicht übernommen:\n")) +
                left.join(QLatin1Char('\n'));
    s.takenOver = text;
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
