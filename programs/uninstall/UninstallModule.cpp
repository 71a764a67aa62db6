#include "programs/uninstall/UninstallModule.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdParameter.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "base/ui/CommandWords.h"
#include "platform/EventLog.h"
#include "platform/ServiceManager.h"
#include "platform/SpecialFolders.h"
#include "programs/uninstall/DeletionScope.h"
#include "programs/uninstall/StdModulFolderTree.h"
#include "programs/uninstall/StdService.h"
#include "programs/uninstall/StdTaskProcesses.h"
#include "programs/uninstall/UninstallIni.h"
#include "programs/uninstall/UserUnits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QThread>

#include <cstdio>

namespace UninstallModule {

namespace {

const QString Source = QStringLiteral("uninstall");
const QString ShellFolders = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
const QString Lf = QStringLiteral("\n");

void log(const QString& text)
{
    EventLog::warning(Source, text);
}

// What the uninstaller did to the running system: every process it ended, every unit it stopped or
// removed.
void note(const QString& text)
{
    EventLog::information(Source, text);
}

void endProcesses(const QString& programName, const QStringList& folders)
{
    const QStringList ended = StdTask::TerminateProcessByName(programName, folders);
    for (const QString& process : ended)
        note(QStringLiteral("Beendet: %1").arg(process));
    if (ended.isEmpty())
        note(QStringLiteral("Nichts zu beenden: %1 läuft nicht").arg(programName));
}

// Arguments as one command line that the parameter table reads back into the same words.
QString commandLineOf(const QStringList& arguments)
{
    QStringList words;
    for (QString word : arguments) {
        if (word.isEmpty() || word.contains(u' ') || word.startsWith(u'"') || word.startsWith(u'\''))
            word = u'"' + word.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        words << word;
    }
    return words.join(u' ');
}

// Starts the copy in the Windows folder with the action file beside this program, so the actions can
// delete the installation with the program in it, and waits for it: its exit status is ours. -1 when the
// copy could not be made or started.
int restartAsCopy(const QString& ini)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString windows = SpecialFolders::windowsFolder();
    const QString copy = windows + u'/' + CopyName;
    // Written beside and renamed over the old copy, which may still be running.
    const QString partial = copy + QStringLiteral(".new");
    QDir().mkpath(windows);
    QFile::remove(partial);
    if (!QFile::copy(program, partial))
        return -1;
    QFile::setPermissions(partial,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(copy).constData()) != 0) {
        QFile::remove(partial);
        return -1;
    }
    // Unlike on Windows, the running program's file can be deleted while it waits.
    QProcess process;
    process.setWorkingDirectory(windows);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(copy, {ini});
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
    // Everything is removed: the copy has done its work and goes too. After a "Nein" or with something
    // left it stays, for another try.
    if (status == 0 && !QFile::remove(copy))
        log(QStringLiteral("%1 konnte nicht gelöscht werden").arg(copy));
    return status;
}

// The message about an action file that is missing or cannot be read; status 1.
int iniFailure(const QString& text, const QString& iniPath)
{
    Prompter::MsgBox(text + Lf + Lf + iniPath,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Critical,
                     QStringLiteral("Programm entfernen"));
    return 1;
}

struct Variables
{
    QString iniPath;
    QString appPath;

    // Replaces the variables in their fixed order, each at every occurrence (case-sensitive). False when
    // the text uses one that has no value: "%DESKTOP%\x" would become "\x", a path from the root.
    bool replace(QString& text, QString& missing) const
    {
        auto shellFolder = [](const QString& name, int number) {
            QString folder = StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, ShellFolders, name, QString());
            return folder.isEmpty() ? SpecialFolders::path(number) : folder;
        };
        const QString appRoot = appPath.isEmpty() ? QString() : QStorageInfo(appPath).rootPath();
        const QList<QPair<QString, QString>> values = {
            {QStringLiteral("%DESKTOP%"), shellFolder(QStringLiteral("Desktop"), 0x00)},
            {QStringLiteral("%PROGRAMS%"), shellFolder(QStringLiteral("Programs"), 0x02)},
            {QStringLiteral("%APPPATH%"), appPath},
            {QStringLiteral("%APPROOT%"), appRoot},
            {QStringLiteral("%WINDOWS%"), StdModul::RemoveSeparator(StdModul::WindowsFolder())},
        };
        for (const auto& [name, value] : values) {
            if (value.isEmpty() && text.contains(name)) {
                missing = name;
                return false;
            }
            StdModul::ReplaceText(text, name, value);
        }
        return true;
    }
};

// A path of the action file as a local absolute path: relative to the action file's folder, "\" as "/",
// a drive letter through the drive table.
QString localPath(const QString& iniPath, const QString& argument)
{
    QString path = StdModul::CombinePath(StdModul::ParentPath(iniPath), argument);
    if (path.size() >= 2 && path.at(1) == u':') {
        const QString mountPoint = StdModul::DriveMountPath(path);
        if (mountPoint.isEmpty())
            return {};
        path = mountPoint;
    }
    path = StdModul::LocalPath(path);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

class Run
{
public:
    explicit Run(const QString& iniPath)
        : m_iniPath(iniPath)
        , m_vars{iniPath, StdModul::RemoveSeparator(StdModul::ParentPath(iniPath))}
        , m_scope(QFileInfo(iniPath).absolutePath(),
                  StdRegistry::ShellFolder(QStringLiteral("Desktop")),
                  StdRegistry::ShellFolder(QStringLiteral("Programs")),
                  SpecialFolders::windowsFolder())
    {}

    void action(const QString& line, const QString& title)
    {
        UninstallAction a = UninstallAction::Split(line);
        if (a.option == QLatin1String("/iflastservice") && !IsLastService())
            a.verb = QStringLiteral("-");
        if (a.verb == QLatin1String("-"))
            return;
        QString missing;
        const bool complete = m_vars.replace(a.argument, missing);
        const bool onFiles = a.verb == QLatin1String("deletefile") || a.verb == QLatin1String("deletepath");
        if (onFiles && !complete) {
            log(QStringLiteral("Übersprungen, %1 hat keinen Wert: %2").arg(missing, line));
            m_left << a.argument;
            return;
        }
        // A drive letter this computer has no place for names nothing here: not gone, left.
        const QString path = onFiles ? localPath(m_iniPath, a.argument) : QString();
        if (onFiles && path.isEmpty()) {
            log(QStringLiteral("Übersprungen, das Laufwerk ist hier nicht zu finden: %1").arg(line));
            m_left << a.argument;
            return;
        }
        if (a.verb == QLatin1String("terminate")) {
            endProcesses(a.argument, {QFileInfo(m_iniPath).absolutePath(), SpecialFolders::windowsFolder()});
        } else if (a.verb == QLatin1String("uninstallservice")) {
            if (!UninstallService(a.argument, QFileInfo(m_iniPath).absolutePath()))
                m_left << QStringLiteral("Dienst ") + a.argument;
        } else if (a.verb == QLatin1String("deleteregistry")) {
            QString rest = a.argument;
            const QString hive = StdModul::GetToken(rest, QStringLiteral("\\"));
            StdRegistry::DeleteKey(StdRegistry::RootKeyOf(hive), rest);
        } else if (a.verb == QLatin1String("deleteregistryvalue")) {
            QString rest = a.argument;
            const QString hive = StdModul::GetToken(rest, QStringLiteral("\\"));
            const QString key = StdModul::GetTrimmedToken(rest, QStringLiteral(","));
            StdRegistry::DeleteValue(StdRegistry::RootKeyOf(hive), key, StdModul::TrimBlanks(rest));
        } else if (a.verb == QLatin1String("deletefile")) {
            // A file that is not there is gone already, wherever it would lie.
            if (!present(path) && !StdModul::HasWildcards(StdModul::FileName(path)))
                return;
            if (allowed(path, line)) {
                const bool existed = present(path);
                StdModul::DeleteMatchingFiles(path);
                report(path, existed, {}, line);
            }
        } else if (a.verb == QLatin1String("deletepath")) {
            const QString folder = StdModul::RemoveSeparator(path);
            if (!present(folder))
                return;
            // Judged and deleted as the same real path, reached without following links.
            const QString judged = QDir::isAbsolutePath(folder) ? DeletionScope::realPath(folder) : QString();
            if (allowed(judged.isEmpty() ? folder : judged, line)) {
                const bool existed = present(folder);
                QStringList left;
                StdModul::DeleteFolderTree(judged, true, true, &left);
                report(folder, existed, left, line);
            }
        } else {
            Prompter::MsgBox(QStringLiteral("Unbekannter Befehl:") + Lf + Lf + a.verb + u' ' + a.argument,
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Exclamation,
                             title);
        }
    }

private:
    static bool present(const QString& path)
    {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }

    // What a deletion did, and what it left and why.
    void report(const QString& path, bool existed, const QStringList& left, const QString& line)
    {
        for (const QString& entry : left) {
            log(QStringLiteral("Geblieben: %1 (%2)").arg(entry, line));
            m_left << entry.section(QStringLiteral(": "), 0, 0);
        }
        if (present(path)) {
            if (left.isEmpty()) {
                log(QStringLiteral("Nicht gelöscht: %1 (%2)").arg(path, line));
                m_left << path;
            }
        } else if (existed) {
            EventLog::information(Source, QStringLiteral("Gelöscht: %1 (%2)").arg(path, line));
        }
    }

    bool allowed(const QString& path, const QString& line)
    {
        if (m_scope.allows(path))
            return true;
        log(QStringLiteral("Abgelehnt, außerhalb dessen, was gelöscht werden darf: %1 (%2)").arg(path, line));
        m_left << path;
        return false;
    }

public:
    // What the actions named but was not removed.
    const QStringList& Left() const { return m_left; }

private:
    QStringList m_left;
    QString m_iniPath;
    Variables m_vars;
    DeletionScope m_scope;
};

} // namespace

namespace {

// What is wrong with the command line: an action file, "-terminate PROGRAMM" or nothing, and no more.
QStringList Problems(const QStringList& arguments)
{
    QStringList problems;
    qsizetype known = 0;
    if (arguments.value(0) == QLatin1String("-terminate")) {
        if (arguments.value(1).trimmed().isEmpty())
            problems << QStringLiteral("-terminate braucht den Namen eines Programms");
        known = 2;
    } else if (!arguments.isEmpty() && !arguments.first().startsWith(u'-')) {
        known = 1; // the action file
    }
    for (qsizetype i = known; i < arguments.size(); ++i)
        problems << CommandWords::Unknown(arguments.at(i));
    return problems;
}

} // namespace

int Main(const QStringList& arguments)
{
    // A word the uninstaller does not know runs nothing: least of all the removal it would otherwise ask for.
    if (const QStringList problems = Problems(arguments); !problems.isEmpty())
        return CommandWords::Refuse("uninstall", problems);
    StdParameter::ParseCommandLine(commandLineOf(arguments));
    const QString terminate = StdParameter::GetParameter(QStringLiteral("terminate"));
    if (!terminate.isEmpty()) {
        endProcesses(terminate, {QCoreApplication::applicationDirPath(), SpecialFolders::windowsFolder()});
        return 0;
    }

    const QString iniPath = StdParameter::GetParameter(QString());
    if (iniPath.isEmpty()) {
        // Without its action file the copy could remove nothing: no copy is left behind for it.
        const QString ini = QCoreApplication::applicationDirPath() + u'/' + IniName;
        if (!StdModul::FileExists(ini))
            return iniFailure(QStringLiteral("Konfigurationsdatei existiert nicht:"), ini);
        const int status = restartAsCopy(ini);
        if (status < 0) {
            Prompter::MsgBox(QStringLiteral("Das Programm kann nicht in den Ordner kopiert werden:") + Lf + Lf +
                                 SpecialFolders::windowsFolder(),
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Critical,
                             QStringLiteral("Programm entfernen"));
            return 1;
        }
        return status;
    }

    if (!StdModul::FileExists(iniPath))
        return iniFailure(QStringLiteral("Konfigurationsdatei existiert nicht:"), iniPath);
    // The whole file is read before anything happens: the actions may delete it.
    QString text;
    if (!TextFile::read(iniPath, text))
        return iniFailure(QStringLiteral("Konfigurationsdatei kann nicht gelesen werden:"), iniPath);
    const UninstallIni ini = UninstallIni::Parse(text);
    const QString title = ini.name + QStringLiteral(" entfernen");

    // "Nein" is the default: Enter pressed by habit removes nothing, and an unattended run answers "Nein".
    if (Prompter::MsgBox(QStringLiteral("Wollen Sie das Programm '") + ini.name +
                             QStringLiteral("' wirklich entfernen?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         title,
                         2) != Prompter::Answer::Yes)
        return 1;

    Run run(iniPath);
    for (const QString& line : ini.actions)
        run.action(line, title);

    // The report names what stayed, each once (several actions may meet the same mount point); the system
    // log says why.
    QStringList left = run.Left();
    left.removeDuplicates();
    QString report = QStringLiteral("Das Programm '") + ini.name + QStringLiteral("' wurde entfernt.");
    if (!left.isEmpty()) {
        report += Lf + Lf + QStringLiteral("Nicht entfernt wurde (Gründe im Systemprotokoll):") + Lf +
                  left.mid(0, 10).join(Lf) + (left.size() > 10 ? Lf + QStringLiteral("...") : QString());
    }
    Prompter::MsgBox(report,
                     Prompter::Buttons::Ok,
                     left.isEmpty() ? Prompter::Icon::Information : Prompter::Icon::Exclamation,
                     title);
    return left.isEmpty() ? 0 : 1;
}

bool UninstallService(const QString& serviceName, const QString& installationFolder)
{
    StdService service;
    service.Account = QStringLiteral("LocalSystem");
    service.ServiceName = serviceName;
    // Root's manager does not know the units users run themselves: the runner's unit of this installation
    // lies in the folder of each user who ran it.
    bool ok = true;
    bool found = false;
    if (ServiceManager::scope() == ServiceManager::Scope::System && !installationFolder.isEmpty()) {
        for (const UserUnits::Unit& unit : UserUnits::ofInstallation(serviceName, installationFolder)) {
            found = true;
            if (const QString failed = UserUnits::remove(unit); failed.isEmpty()) {
                note(QStringLiteral("Dienst %1 des Benutzers %2 angehalten und entfernt").arg(serviceName, unit.user));
            } else {
                log(QStringLiteral("Dienst %1 des Benutzers %2: %3").arg(serviceName, unit.user, failed));
                ok = false;
            }
        }
    }
    if (!service.IsInstalled()) {
        if (!found)
            note(QStringLiteral("Dienst %1: nicht eingerichtet").arg(serviceName));
        return ok;
    }
    // A unit this system did not write (a package's, the operating system's, the user's own) is neither
    // stopped nor deleted.
    if (!service.IsOwnUnit()) {
        log(QStringLiteral("Abgelehnt, keine Unit dieses Systems: %1").arg(serviceName));
        return ok;
    }
    // Stopped without its stop action: the runner's unit would run the user's shutdown list.
    if (service.ServiceStatus() != 1) {
        const qint32 stopped = service.StopServiceWithoutStopAction();
        if (stopped == 0)
            note(QStringLiteral("Dienst %1 angehalten").arg(serviceName));
        else
            log(QStringLiteral("Dienst %1 konnte nicht angehalten werden (Fehler %2)").arg(serviceName).arg(stopped));
        QElapsedTimer waited;
        waited.start();
        while (service.ServiceStatus() != 1) {
            if (waited.elapsed() >= StopWaitLimitMs) {
                log(QStringLiteral("Der Dienst %1 hat nicht angehalten und wurde trotzdem gelöscht").arg(serviceName));
                break;
            }
            QThread::msleep(500);
        }
    }
    const qint32 error = service.UninstallService();
    service.DropStopOverride();
    if (error == 0) {
        note(QStringLiteral("Dienst %1 entfernt").arg(serviceName));
        return ok;
    }
    log(QStringLiteral("Dienst %1 konnte nicht entfernt werden (Fehler %2)").arg(serviceName).arg(error));
    return false;
}

bool IsLastService()
{
    return StdRegistry::ListSubkeys(StdRegistry::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\vusk\\Service"))
        .isEmpty();
}

} // namespace UninstallModule
