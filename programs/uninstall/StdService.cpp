/*
 * Writes, enables, stops and removes one systemd unit, and translates the manager's states and
 * failures into Windows service numbers. The public fields are the input: ServiceName picks the
 * unit, and InstallService turns the others into unit-file text, passing the command line through
 * ExecStartOf. That text opens with a mark which IsOwnUnit looks for later, and UninstallService
 * refuses a unit without it. To remove a service without running its stop action, call
 * StopServiceWithoutStopAction first, then UninstallService, then DropStopOverride.
 */
#include "programs/uninstall/StdService.h"

#include "base/StdRegistry.h"
#include "platform/CommandLine.h"
#include "platform/ServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSaveFile>

namespace {

QString unit(const QString& serviceName)
{
    return ServiceManager::unitName(serviceName);
}

// Unit-file values are single lines.
QString oneLine(QString text)
{
    // A line break left in a description or account would end the value, and systemd would read
    // the rest as a further directive.
    return text.replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
}

} // namespace

qint32 StdService::ServiceStatus() const
{
    ServiceManager::UnitState state;
    // The query can succeed for a unit that does not exist, so the load state has to be checked as
    // well as the return code.
    if (ServiceManager::state(ServiceManager::scope(), unit(ServiceName), state) != 0 ||
        state.loadState == QLatin1String("not-found"))
        return 0;
    const QString& active = state.activeState;
    // A unit that ended with a failure counts as stopped, since nothing of it runs.
    if (active == QLatin1String("inactive") || active == QLatin1String("failed"))
        return 1;
    if (active == QLatin1String("activating"))
        return 2;
    if (active == QLatin1String("deactivating"))
        return 3;
    if (active == QLatin1String("active") || active == QLatin1String("reloading"))
        return 4;
    return 0;
}

bool StdService::IsInstalled()
{
    LastError = 0;
    ServiceManager::UnitState state;
    LastError = ServiceManager::state(ServiceManager::scope(), unit(ServiceName), state);
    if (LastError == 0) {
        // A successful query only says that the manager answered. The load state decides: "masked"
        // becomes ServiceDisabled, and anything else but "loaded", such as "error", becomes
        // InvalidData.
        if (state.loadState == QLatin1String("not-found"))
            LastError = ServiceManager::ServiceDoesNotExist;
        else if (state.loadState == QLatin1String("masked"))
            LastError = ServiceManager::ServiceDisabled;
        else if (state.loadState != QLatin1String("loaded"))
            LastError = ServiceManager::InvalidData;
    }
    return LastError == 0;
}

// Splits the line by Windows rules and writes each argument again by systemd's. The arguments app,
// "a b", 50% and an empty one become: app "a b" 50%% "".
QString StdService::ExecStartOf(const QString& commandLine)
{
    QStringList parts;
    for (const QString& arg : CommandLine::split(commandLine.trimmed())) {
        QString part;
        // An empty argument needs its quotes, or it would vanish when the parts are joined with
        // blanks.
        bool quote = arg.isEmpty();
        for (QChar c : arg) {
            if (c == u'%' || c == u'$') {
                part += c;
                part += c;
            } else if (c == u'"' || c == u'\\') {
                // systemd treats a backslash as the start of an escape, so C:\x is written as
                // "C:\\x".
                part += u'\\';
                part += c;
                quote = true;
            } else {
                // A bare blank would split the argument, a single quote would open a quoted
                // string, and a lone semicolon would separate two commands.
                if (c.isSpace() || c == u'\'' || c == u';')
                    quote = true;
                part += c;
            }
        }
        parts << (quote ? u'"' + part + u'"' : part);
    }
    return parts.join(u' ');
}

qint32 StdService::InstallService()
{
    // The completed name is stored in the field, so a second call finds the backslash and adds
    // nothing. With no domain, max becomes .\max.
    if (Account != QLatin1String("LocalSystem") && !Account.contains(u'\\')) {
        const QString domain = GetDomainName();
        Account = (domain.isEmpty() ? QStringLiteral(".") : domain) + u'\\' + Account;
    }
    const ServiceManager::Scope scope = ServiceManager::scope();
    const QString folder = ServiceManager::unitFolder(scope);
    const QString file = folder + u'/' + unit(ServiceName);
    qint32 error = 0;
    ServiceManager::UnitState state;
    // The name becomes part of a file path, so a slash could lead out of the unit folder. The
    // manager is asked too, because a unit of that name may be loaded from another folder.
    if (ServiceName.isEmpty() || ServiceName.contains(u'/'))
        error = ServiceManager::InvalidData;
    else if (QFileInfo::exists(file) || (ServiceManager::state(scope, unit(ServiceName), state) == 0 &&
                                         state.loadState == QLatin1String("loaded")))
        error = ServiceManager::ServiceExists;

    if (error == 0) {
        const QString description = ServiceDescription.isEmpty() ? ServiceDisplayName : ServiceDescription;
        // The mark has to stay at the very start of the file, because IsOwnUnit compares only the
        // first line.
        QString text = QString::fromLatin1(ServiceManager::OwnUnitMark) +
                       QStringLiteral("installation; the uninstaller removes it.\n[Unit]\n");
        if (!description.isEmpty())
            text += QStringLiteral("Description=") + oneLine(description) + u'\n';
        text += QStringLiteral("\n[Service]\nExecStart=") + oneLine(ExecStartOf(ServiceFilename)) + u'\n';
        // A system unit runs as the named account; "LocalSystem" is root. A user unit runs as its user.
        if (scope == ServiceManager::Scope::System && Account != QLatin1String("LocalSystem"))
            text += QStringLiteral("User=") + oneLine(Account.section(u'\\', -1)) + u'\n';
        // Enabling hooks the unit to this target. A user manager has no multi-user.target, so its
        // units use default.target.
        text += QStringLiteral("\n[Install]\nWantedBy=") +
                (scope == ServiceManager::Scope::System ? QStringLiteral("multi-user.target")
                                                        : QStringLiteral("default.target")) +
                u'\n';
        QDir().mkpath(folder);
        // QSaveFile puts the file in place only on commit, so a failed write leaves no
        // half-written unit behind.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
            error = ServiceManager::AccessDenied;
    }
    // The manager has to read the new file before the unit is enabled; the first failing step ends
    // the chain and gives the result.
    if (error == 0)
        error = ServiceManager::reload(scope);
    if (error == 0)
        error = ServiceManager::enableUnitFiles(scope, {unit(ServiceName)});

    StdRegistry::WriteText(StdRegistry::HKEY_LOCAL_MACHINE,
                           QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + ServiceName,
                           QStringLiteral("Description"),
                           ServiceDescription);
    return error;
}

qint32 StdService::UninstallService()
{
    const ServiceManager::Scope scope = ServiceManager::scope();
    const QString name = unit(ServiceName);
    ServiceManager::UnitState state;
    if (const int error = ServiceManager::state(scope, name, state))
        return error;
    if (state.loadState == QLatin1String("not-found"))
        return ServiceManager::ServiceDoesNotExist;
    // A unit a package installed is neither stopped nor deleted.
    if (!IsOwnUnit())
        return ServiceManager::AccessDenied;
    ServiceManager::stopUnit(scope, name);

    const QString entry = ServiceManager::unitFolder(scope) + u'/' + name;
    // Removing the file is tried even when disabling failed, and the earlier error is the one
    // kept.
    qint32 error = ServiceManager::disableUnitFiles(scope, {name});
    if (!QFile::remove(entry) && error == 0)
        error = ServiceManager::AccessDenied;
    // Reloads even after an error, so the manager's view matches what is left on disk; this result
    // counts only if the earlier steps succeeded.
    const qint32 reloaded = ServiceManager::reload(scope);
    return error ? error : reloaded;
}

bool StdService::IsOwnUnit() const
{
    // Only an entry of the folder this system writes units to, which begins with the mark this system
    // writes, is ours: the user's own units lie in the same folder.
    if (ServiceName.isEmpty() || ServiceName.contains(u'/'))
        return false;
    QFile file(ServiceManager::unitFolder(ServiceManager::scope()) + u'/' + unit(ServiceName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readLine(1024).startsWith(ServiceManager::OwnUnitMark);
}

QString StdService::GetDomainName() const
{
    return QHostInfo::localDomainName();
}

qint32 StdService::StartService()
{
    return ServiceManager::startUnit(ServiceManager::scope(), unit(ServiceName));
}

qint32 StdService::StopService()
{
    return ServiceManager::stopUnit(ServiceManager::scope(), unit(ServiceName));
}

namespace {

// Expects the full unit name with its suffix, because systemd looks for drop-ins in a folder such
// as name.service.d.
QString stopOverrideFolder(const QString& unit)
{
    return ServiceManager::runtimeUnitFolder(ServiceManager::scope()) + u'/' + unit + QStringLiteral(".d");
}

const QString StopOverrideName = QStringLiteral("/vusk-uninstall.conf");

} // namespace

qint32 StdService::StopServiceWithoutStopAction()
{
    const ServiceManager::Scope scope = ServiceManager::scope();
    const QString name = unit(ServiceName);
    const QString folder = stopOverrideFolder(name);
    // An empty ExecStop= clears the list the unit file gives; the manager reads it with its unit files.
    QSaveFile file(folder + StopOverrideName);
    // The folder must exist before the file is opened, and the reload must come before the stop,
    // or the manager would still use the old ExecStop list.
    if (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write("[Service]\nExecStop=\n") > 0 &&
        file.commit())
        ServiceManager::reload(scope);
    return ServiceManager::stopUnit(scope, name);
}

void StdService::DropStopOverride()
{
    const QString folder = stopOverrideFolder(unit(ServiceName));
    // rmdir removes only an empty folder, so drop-ins put there by others stay.
    if (QFile::remove(folder + StopOverrideName))
        QDir().rmdir(folder);
}

QString StdService::GetStatus() const
{
    // The index is the number ServiceStatus returns, so the order must not change: 4 gives
    // "Running".
    static const char* const texts[] = {
        "", "Stopped", "Start pending", "Stop pending", "Running", "Continue pending", "Pause pending", "Paused"};
    const qint32 status = ServiceStatus();
    return status >= 1 && status <= 7 ? QString::fromLatin1(texts[status]) : QString();
}
