#include "app/SyncEarlierInstallation.h"

#include "app/SyncStick.h"
#include "base/ProfileFile.h"
#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/SideFiles.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/CommandLine.h"
#include "platform/CronTimerBackend.h"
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

#include <functional>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace SyncEarlierInstallation {

namespace {

const QString SettingsKey = QStringLiteral("Software\\vusk\\Sync");
const QString ProgramValue = QStringLiteral("Program");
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
                            QStringLiteral("NotRegistered"),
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

// What is taken over, to be said once.
QString& takenOver()
{
    static QString text;
    return text;
}

QString canonical(const QString& file)
{
    return QFileInfo(file).canonicalFilePath();
}

bool below(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + QLatin1Char('/'));
}

void sayOnStderr(const QString& text)
{
    std::fprintf(stderr, "sync: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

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
           UserAccount::onlyUserMayWrite(file, info);
}

// Whether a file holds only what the user wrote: the user's own file, no link, that nobody else may change.
bool usersOwnFile(const QString& file)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid() && UserAccount::onlyUserMayWrite(file, info);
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
        if (SyncStick::WhyNotRegistrable(list).isEmpty() && TextFile::read(list, text)) {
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

// Whether the user's own settings, without the note, prove the program the user's: the build's install prefix,
// or a line the user set up that starts it. The shape of a folder (uninstall.ini and vorlund.ini beside the
// program) proves nothing: every unpacked archive has it.
bool provedByTheUsersLines(const QString& program)
{
    return QFileInfo(program).absolutePath() == canonical(QStringLiteral(VUSK_INSTALL_BINDIR)) ||
           usersLinesName(program);
}

// Whether the user's own settings prove the program the user's earlier installation: the program they noted
// (unless its folder is noted unproved: the note of a start that judged nothing, or of an earlier release,
// which noted any program the user started, found without proof), or provedByTheUsersLines.
bool provedTheUsers(const QString& program)
{
    const QString folder = QFileInfo(program).absolutePath();
    return (program == canonical(SyncStick::NotedWhenStarted()) && !unprovedFolders().contains(folder)) ||
           provedByTheUsersLines(program);
}

// Whether the program may be the user's earlier installation at all: an installed prefix outside the
// download and temporary folders.
bool mayBeEarlierInstallation(const QString& program)
{
    const QString temp = canonical(QDir::tempPath());
    const bool homeInTemp = below(canonical(QDir::homePath()), temp);
    return SyncStick::IsInstalledPrefix(program) && !(below(program, temp) && !homeInTemp) &&
           !below(program, canonical(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

// A data folder the user's data may lie in: nobody but the user or root owns or may write it or a folder
// above it.
bool usersDataFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() && SyncStick::WhyOthersMayChange(folder).isEmpty();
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

// Whether a setting is the runs' own bookkeeping (a hash of an exchange folder and a time or digits): taken
// with the rest, but nothing a user could judge in a list.
bool isRunsNote(const IniSetting& setting)
{
    return setting.section.compare(SideFiles::LookedSection(), Qt::CaseInsensitive) == 0 ||
           setting.section.compare(SideFiles::ReplacedSection(), Qt::CaseInsensitive) == 0;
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

Earlier earlierIn(const QString& folder)
{
    Earlier e;
    e.folder = StdModul::AddSeparator(folder);
    if (usersFile(e.folder + QStringLiteral("sync.ini")))
        e.ini = e.folder + QStringLiteral("sync.ini");
    if (usersFile(e.folder + QStringLiteral("registry.txt"))) {
        e.store = e.folder + QStringLiteral("registry.txt");
        e.storeToTake = usersSetting(TakenOverValue) != e.store;
    }
    return e;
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

// Calls visit(path, name, value) for every value of the program's settings in an earlier store that travels
// value by value: all but the notes about the settings themselves, the installation's own values (which
// travel as takeOverEarlierStore says), the program's folder as a directory variable (each program's own)
// and the allowances (a store that came with a program allows no command).
void visitValuesToTake(RegistryStore& earlier,
                       const std::function<void(const QString&, const QString&, const RegistryStore::Value&)>& visit)
{
    for (const QString& key : ProgramKeys) {
        visitValues(earlier, key, [&](const QString& path, const QString& name, const RegistryStore::Value& value) {
            const bool own = (path.compare(SettingsKey, Qt::CaseInsensitive) == 0 &&
                              NotCopied.contains(name, Qt::CaseInsensitive)) ||
                             (path.compare(SettingsKey + QStringLiteral("\\Path"), Qt::CaseInsensitive) == 0 &&
                              name.compare(QLatin1String("Tandrel"), Qt::CaseInsensitive) == 0) ||
                             path.startsWith(SettingsKey + QStringLiteral("\\AllowedCommands"), Qt::CaseInsensitive);
            if (!own)
                visit(path, name, value);
        });
    }
}

// A value of the user's settings as it is named to the user.
QString valueName(const QString& key, const QString& name)
{
    return key + QLatin1Char(' ') + (name.isEmpty() ? QStringLiteral("@") : name);
}

// A value of a store as the question shows it: text as it is (a proxy without its login), a number as one.
QString shownValue(const QString& name, const RegistryStore::Value& value)
{
    switch (value.type) {
    case RegistryStore::Sz:
    case RegistryStore::ExpandSz:
    case RegistryStore::MultiSz: {
        const QString text = QString(value.data).replace(QChar(0), QLatin1Char(' ')).trimmed();
        return name.compare(QLatin1String("Proxy"), Qt::CaseInsensitive) == 0 ? proxyServer(text) : text;
    }
    case RegistryStore::Dword: {
        const QByteArray bytes = value.data.toLatin1();
        quint32 number = 0;
        for (qsizetype i = qMin<qsizetype>(bytes.size(), 4) - 1; i >= 0; --i)
            number = (number << 8) | quint8(bytes.at(i));
        return QString::number(number);
    }
    default:
        return QStringLiteral("(%1 Bytes)").arg(value.data.size());
    }
}

// A text as it is shown to the user: every character that does not show as itself written out, line by line.
QString visible(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = CommandAllowances::Visible(line);
    return lines.join(QLatin1Char('\n'));
}

// What taking the earlier installation over would give the user's settings, for the question: every setting
// of its settings file, and every value of its store the user's settings lack (the proxy, the programs, the
// folder variables among them), its data folder, installation ID and states mark.
QStringList whatWouldBeTaken(const Earlier& e)
{
    QStringList items;
    if (!e.ini.isEmpty()) {
        items << QStringLiteral("Einstellungsdatei: ") + e.ini;
        for (const IniSetting& setting : iniSettings(e.ini)) {
            const QString section = setting.section.toLower();
            if (isRunsNote(setting))
                continue;
            if (section == QLatin1String("global") &&
                setting.key.compare(QLatin1String("Proxy"), Qt::CaseInsensitive) == 0)
                items << QStringLiteral("Proxy: ") + proxyServer(setting.value);
            else if (section == QLatin1String("externals"))
                items << QStringLiteral("Programm ") + setting.key + QStringLiteral(": ") + setting.value;
            else if (section == QLatin1String("path"))
                items << QStringLiteral("Ordner ") + setting.key + QStringLiteral(": ") + setting.value;
            else
                items << QStringLiteral("Einstellung [") + setting.section + QStringLiteral("] ") + setting.key +
                             QStringLiteral(": ") + setting.value;
        }
    }
    if (e.storeToTake) {
        RegistryStore earlier(e.store);
        RegistryStore& users = RegistryStore::instance();
        visitValuesToTake(earlier, [&](const QString& path, const QString& name, const RegistryStore::Value& value) {
            if (users.value(StdRegistry::HKEY_CURRENT_USER, path, name))
                return;
            if (name.compare(QLatin1String("Proxy"), Qt::CaseInsensitive) == 0)
                items << QStringLiteral("Proxy: ") + shownValue(name, value);
            else if (path.compare(SettingsKey + QStringLiteral("\\Path"), Qt::CaseInsensitive) == 0)
                items << QStringLiteral("Ordner ") + name + QStringLiteral(": ") + shownValue(name, value);
            else
                items << valueName(path, name) + QStringLiteral(": ") + shownValue(name, value);
        });
        const auto text = [&earlier](const QString& name) {
            const auto value = earlier.value(StdRegistry::HKEY_CURRENT_USER, SettingsKey, name);
            return value ? QString(value->data).remove(QChar(0)) : QString();
        };
        if (!text(QStringLiteral("Path")).isEmpty())
            items << QStringLiteral("Datenordner: ") + text(QStringLiteral("Path"));
        if (!text(QStringLiteral("ID")).isEmpty())
            items << QStringLiteral("Installations-ID: ") + text(QStringLiteral("ID"));
        if (!text(MarkValue).isEmpty())
            items << QStringLiteral("Markierung der Dateizustände: ") + text(MarkValue);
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
            sayOnStderr(QStringLiteral("In ") + visible(folder) +
                        QStringLiteral(" liegt eine frühere Installation, die Ihre Einstellungen nicht als Ihre "
                                       "nennen; nichts davon wurde übernommen. Ist es Ihre, starten Sie ") +
                        visible(SyncStick::ShellWord(e.folder + QStringLiteral("sync"))) +
                        QStringLiteral(" einmal mit Bildschirm und bestätigen Sie die Übernahme."));
        }
        return false;
    }
    if (Prompter::current().message(Question(folder)) == Prompter::Answer::Yes)
        return true;
    setUsersSetting(DeclinedValue, folder);
    return false;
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
        visitValuesToTake(earlier, [&](const QString& path, const QString& name, const RegistryStore::Value& value) {
            const std::optional<RegistryStore::Value> mine = users.value(StdRegistry::HKEY_CURRENT_USER, path, name);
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
    const QString users = SyncStick::UsersIniFile();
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
            if (!ProfileFile::WriteString(users, setting.section, setting.key, setting.value))
                failed << name;
            else if (!isRunsNote(setting))
                added << name;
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
    const QString users = SyncStick::UsersIniFile();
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

Prompter::Message Question(const QString& folder)
{
    // Each value with the characters that do not show as themselves written out: a folder named with a
    // right-to-left mark shows as it is, not reversed.
    QStringList shown;
    for (const QString& item : whatWouldBeTaken(earlierIn(folder)))
        shown << visible(item);
    Prompter::Message message;
    message.text = QStringLiteral("In ") + visible(QDir::cleanPath(folder)) +
                   QStringLiteral(" liegt eine frühere Installation, die Ihre Einstellungen nicht als Ihre nennen. "
                                  "Sollen Ihre Einstellungen das Folgende von ihr übernehmen? Antworten Sie nur "
                                  "mit Ja, wenn Sie sie selbst installiert haben.");
    message.verbatim = shown.join(QLatin1Char('\n'));
    message.title = QStringLiteral("Tandrel");
    message.buttons = Prompter::Buttons::YesNo;
    message.icon = Prompter::Icon::Question;
    message.defaultButton = 2;
    return message;
}

void NoteProgram(const QString& program)
{
    const bool proved = provedByTheUsersLines(program);
    const RegistryStore::Batch batch(RegistryStore::instance());
    setUsersSetting(ProgramValue, program);
    // A start that judged nothing leaves no proof: what comes to lie beside the program later is asked about.
    const QString folder = QFileInfo(program).absolutePath();
    QStringList unproved = unprovedFolders();
    if (!proved && !unproved.contains(folder))
        setUsersSetting(UnprovedValue, (unproved << folder).join(QLatin1Char('\n')));
}

void TakeOver(bool display)
{
    const QString program = canonical(vuskSyncModule::ProgramFile());
    if (!SyncStick::MayRegister() || program.isEmpty())
        return;
    const Earlier earlier = earlierIn(vuskSyncModule::ProgramFolder());
    if (earlier.empty())
        return;
    if (!provedTheUsers(program)) {
        // Found unproved: the note of a program started before proves nothing later.
        const QString folder = QFileInfo(program).absolutePath();
        QStringList unproved = unprovedFolders();
        if (!unproved.contains(folder))
            setUsersSetting(UnprovedValue, (unproved << folder).join(QLatin1Char('\n')));
        if (!mayBeEarlierInstallation(program) || !confirmedByTheUser(earlier, display))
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
    takenOver() = visible(text);
}

void TellWhatWasTakenOver(bool display)
{
    QString& text = takenOver();
    if (text.isEmpty())
        return;
    if (display)
        Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Information, QStringLiteral("Tandrel"));
    else
        sayOnStderr(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    text.clear();
}

} // namespace SyncEarlierInstallation
