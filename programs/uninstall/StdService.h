#pragma once

#include <QString>

// One service of the service manager (a systemd unit), named by ServiceName. Operations answer 0 or the
// Windows error code of the step that failed (see platform/ServiceManager.h); none shows anything.
//
// The unit is a user unit of the current user, or a system unit when the program runs as root. A name
// without a unit suffix means "<name>.service".
class StdService
{
public:
    qint32 LastError = 0; // left by IsInstalled
    QString ServiceName;
    QString ServiceDisplayName;
    QString ServiceDescription;
    QString ServiceFilename; // the command line of the service's program (Windows quoting rules)
    QString Account;
    QString Password; // accepted for the interface; never written anywhere

    // 1 stopped, 2 start pending, 3 stop pending, 4 running; 0 when it cannot be read.
    qint32 ServiceStatus() const;
    // True when the unit exists and its file was read (LastError 0); else LastError tells why.
    bool IsInstalled();
    // Writes the unit file (Description, ExecStart; started with the session or the system) and enables
    // it; a unit that exists already is left as it is (1073). The description also goes to the registry
    // value "Description" of HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\<name>", whether or
    // not the unit could be written. An account without "\" is completed to "<domain or .>\<account>".
    qint32 InstallService();
    // Stops the unit without looking at the outcome, disables it and deletes its file. Only a unit of this
    // system (IsOwnUnit) is stopped and deleted; any other unit is left alone and answers 5.
    qint32 UninstallService();
    // True when the unit's file lies in the folder this system writes units to and begins with the mark
    // this system writes (ServiceManager::OwnUnitMark).
    bool IsOwnUnit() const;
    // The DNS domain of this computer; "" when it has none.
    QString GetDomainName() const;
    qint32 StartService();
    qint32 StopService();
    // Stops the unit without its stop action (ExecStop=): a drop-in of the manager's runtime folder empties
    // it first. The runner's unit runs the user's shutdown list as its stop, which an uninstall must not
    // run. DropStopOverride removes the drop-in once the unit is gone.
    qint32 StopServiceWithoutStopAction();
    void DropStopOverride();
    bool IsNT() const { return true; }
    // "Stopped", "Start pending", "Stop pending", "Running", ...; "" when the state cannot be read.
    QString GetStatus() const;

    // The ExecStart value that runs the command line: each argument quoted where needed, "%" and "$"
    // doubled so systemd expands nothing in them.
    static QString ExecStartOf(const QString& commandLine);
};
