/*
 * Runs StdService and UninstallModule::UninstallService against FakeSystemd on a private bus and
 * checks three things: the returned codes, the unit files on disk and the fake's log of the calls
 * that change something. The log grows over a whole test, so a comparison with it also shows what
 * was not sent. Unit files written to the unit folder are what the fake takes as existing units,
 * so installing and deleting files changes its later answers. The environment variables, the
 * RegistryStore location and StopWaitLimitMs belong to the process, not to a test object.
 */
#include "programs/uninstall/StdService.h"
#include "ServiceFixture.h"
#include "base/StdRegistry.h"
#include "platform/RegistryStore.h"
#include "programs/uninstall/UninstallModule.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Returns an empty string when systemd-analyze accepts the unit file and its output otherwise, so
// that comparing with QString() prints the complaint in the failure message. A tool that cannot be
// started also makes waitForFinished return false, and so fails the test instead of passing it.
QString verify(const QString& unitFile)
{
    QProcess analyze;
    // readAll reads standard output only; merging the channels brings in what the tool writes to
    // standard error.
    analyze.setProcessChannelMode(QProcess::MergedChannels);
    analyze.start("systemd-analyze", {"--user", "verify", unitFile});
    if (!analyze.waitForFinished(60000))
        return "systemd-analyze did not run";
    return analyze.exitCode() == 0 ? QString() : QString::fromUtf8(analyze.readAll());
}

class StdServiceTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        RegistryStore::instance().setLocation(busDir.file("registry.txt"));
    }
    void TearDown() override
    {
        // The store is one instance for the process and outlives the fixture, so it must not keep
        // pointing into this test's folder.
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
        ServiceFixture::TearDown();
    }
};

} // namespace

TEST_F(StdServiceTest, StatusFollowsTheActiveState)
{
    addUnit("firma-agent.service", "inactive");
    struct Case
    {
        const char* active;
        qint32 status;
        const char* text;
    };
    // Several manager states fall together: "failed" counts as stopped and "reloading" as running.
    // A state without a counterpart, here "maintenance", gives 0 and an empty text, not an error.
    const Case cases[] = {
        {"inactive", 1, "Stopped"},
        {"failed", 1, "Stopped"},
        {"activating", 2, "Start pending"},
        {"deactivating", 3, "Stop pending"},
        {"active", 4, "Running"},
        {"reloading", 4, "Running"},
        {"maintenance", 0, ""},
    };
    // One object serves all the cases, so a status kept from an earlier read would fail the second
    // differing case.
    StdService service;
    service.ServiceName = "firma-agent"; // ".service" is added
    for (const Case& c : cases) {
        systemd->setActiveState("firma-agent.service", c.active);
        EXPECT_EQ(service.ServiceStatus(), c.status) << c.active;
        EXPECT_EQ(service.GetStatus(), QString(c.text)) << c.active;
    }
    // The unit is still in "maintenance" here with status 0: that status alone does not mean that
    // the unit is missing. IsInstalled and LastError tell the two apart, as the missing unit below
    // shows with 1060.
    EXPECT_TRUE(service.IsInstalled());
    EXPECT_EQ(service.LastError, 0);
    EXPECT_TRUE(service.IsNT());

    StdService missing;
    missing.ServiceName = "fehlt";
    EXPECT_EQ(missing.ServiceStatus(), 0);
    EXPECT_EQ(missing.GetStatus(), QString());
    EXPECT_FALSE(missing.IsInstalled());
    EXPECT_EQ(missing.LastError, 1060);
    EXPECT_EQ(missing.StartService(), 1060);
    EXPECT_EQ(missing.UninstallService(), 1060);

    service.StartService();
    EXPECT_EQ(service.ServiceStatus(), 4);
    service.StopService();
    EXPECT_EQ(service.ServiceStatus(), 1);
    // The start of the missing unit did reach the manager, but its UninstallService ended with
    // 1060 before any stop, disable or reload. The status reads leave no entry.
    EXPECT_EQ(systemd->calls(),
              QStringList({"StartUnit fehlt.service replace",
                           "StartUnit firma-agent.service replace",
                           "StopUnit firma-agent.service replace"}));
}

TEST_F(StdServiceTest, InstallWritesAndEnablesAUnitTheManagerAccepts)
{
    // The space in the folder name makes the quoting of ExecStart= matter, and the copied program
    // gives systemd-analyze a real executable to find at that path.
    const QString program = busDir.file("Firma App/agent");
    QDir().mkpath(busDir.file("Firma App"));
    QFile::copy("/bin/sleep", program);

    StdService service;
    service.ServiceName = "firma-agent";
    service.ServiceDisplayName = "Firma Agent";
    service.ServiceDescription = "Hält Firma in Gang";
    // The quoted path stays one argument, while 100% must become 100%% and $HOME must become
    // $$HOME: systemd would otherwise expand the percent sign as a specifier and the dollar as a
    // variable.
    service.ServiceFilename = "\"" + program + "\" 1000 100% $HOME";
    service.Account = "agent";
    service.Password = "geheim-123";
    EXPECT_EQ(service.InstallService(), 0);
    const QString domain = service.GetDomainName();
    // InstallService rewrites the Account field of the object: "agent" gets the domain in front,
    // or a dot when there is none, giving ".\agent".
    EXPECT_EQ(service.Account, (domain.isEmpty() ? QStringLiteral(".") : domain) + "\\agent");

    const QString file = unitFolder + "/firma-agent.service";
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray bytes = text.readAll();
    // Marked as this system's, so that the uninstaller may remove it.
    EXPECT_TRUE(bytes.startsWith("# Written by the vusk installation; the uninstaller removes it.\n[Unit]\n"))
        << bytes.constData();
    EXPECT_TRUE(service.IsOwnUnit());
    EXPECT_TRUE(bytes.contains("Description=Hält Firma in Gang\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(QByteArray("ExecStart=\"" + program.toUtf8() + "\" 1000 100%% $$HOME\n")))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("WantedBy=default.target\n"));
    // The password must reach neither the unit file nor, as checked further down, the registry
    // store.
    EXPECT_FALSE(bytes.contains("geheim"));
    // An account is set, yet a unit of the user scope gets no User= line; the system scope test
    // covers the units that do.
    EXPECT_FALSE(bytes.contains("User="));
    EXPECT_EQ(verify(file), QString());
    EXPECT_EQ(systemd->calls(), QStringList({"Reload", "EnableUnitFiles firma-agent.service"}));
    EXPECT_EQ(StdRegistry::ReadValue(
                  StdRegistry::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\firma-agent", "Description"),
              QString("Hält Firma in Gang"));
    EXPECT_FALSE(RegistryStore::instance().toText().contains("geheim"));

    // A unit that exists stays as it is; the description is written all the same.
    service.ServiceDescription = "Neu";
    // A different program makes an overwritten unit file show up in the comparison of the bytes
    // below.
    service.ServiceFilename = "/bin/false";
    EXPECT_EQ(service.InstallService(), 1073);
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), bytes);
    EXPECT_EQ(StdRegistry::ReadValue(
                  StdRegistry::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\firma-agent", "Description"),
              QString("Neu"));
}

TEST_F(StdServiceTest, OnlyUnitsThisSystemWroteAreDeleted)
{
    const QString file = addUnit("firma-agent.service", "active");
    StdService service;
    // The name already ends in ".service" here and must not get the suffix twice, as the logged
    // calls show.
    service.ServiceName = "firma-agent.service";
    EXPECT_EQ(service.UninstallService(), 0);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(systemd->calls(),
              QStringList({"StopUnit firma-agent.service replace", "DisableUnitFiles firma-agent.service", "Reload"}));

    // A unit that a package installed is not ours to delete; a link to it in the user's folder goes as
    // the link.
    QDir().mkpath(busDir.file("package"));
    QFile packaged(busDir.file("package/vendor.service"));
    ASSERT_TRUE(packaged.open(QIODevice::WriteOnly));
    packaged.write("[Service]\nExecStart=/bin/true\n");
    packaged.close();
    systemd->addPackagedUnit("vendor.service", packaged.fileName());
    StdService vendor;
    vendor.ServiceName = "vendor";
    EXPECT_TRUE(vendor.IsInstalled());
    EXPECT_EQ(vendor.UninstallService(), 5);
    EXPECT_TRUE(QFileInfo::exists(packaged.fileName()));
    // nor stopped, first of all: checked before anything is sent
    systemd->setActiveState("vendor.service", "active");
    UninstallModule::UninstallService("vendor");
    // The log is searched from the start of the test, so this also covers the direct
    // UninstallService call above that returned 5.
    EXPECT_FALSE(systemd->calls().join(" ").contains("vendor")) << systemd->calls().join(", ").toStdString();
    EXPECT_EQ(systemd->activeState("vendor.service"), QString("active"));

    // Nor is a link to it in the user's folder, nor a unit the user wrote there by hand: neither carries
    // the mark of this system, and neither is stopped.
    QFile::link(packaged.fileName(), unitFolder + "/linked.service");
    // Passing false leaves out the mark line, the only difference from a unit that addUnit writes
    // as installed by this system.
    const QString own = addUnit("eigene.service", "active", false);
    for (const QString& name : {QStringLiteral("linked"), QStringLiteral("eigene")}) {
        SCOPED_TRACE(name.toStdString());
        StdService other;
        other.ServiceName = name;
        EXPECT_FALSE(other.IsOwnUnit());
        EXPECT_EQ(other.UninstallService(), 5);
        UninstallModule::UninstallService(name);
        EXPECT_FALSE(systemd->calls().join(" ").contains(name)) << systemd->calls().join(", ").toStdString();
    }
    EXPECT_TRUE(QFileInfo(unitFolder + "/linked.service").isSymLink());
    EXPECT_EQ(systemd->activeState("eigene.service"), QString("active"));
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST_F(StdServiceTest, UninstallWaitsForTheStopAndGivesUpInTime)
{
    struct Case
    {
        const char* state;
        int stopReads;
        bool stopAsked;
    };
    const Case cases[] = {
        {"inactive", 0, false}, // stopped already: no stop request, no wait
        {"active", 3, true},    // read at once, then every 500 ms until stopped
        {"active", -1, true},   // never stops: deleted all the same after the limit
    };
    // Three of the 500 ms intervals; the unit that never stops holds up the test for about this
    // long.
    UninstallModule::StopWaitLimitMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.stopReads));
        // The case before deleted the file, so each case writes the unit anew.
        const QString file = addUnit("firma-agent.service", c.state);
        systemd->setStopReads("firma-agent.service", c.stopReads);
        // The fake and its log are shared by the cases, so only the calls from here on belong to
        // this one.
        const int callsBefore = systemd->calls().size();
        UninstallModule::UninstallService("firma-agent");
        // The removal itself sends one stop request more, whatever the state; a stop asked for comes after the
        // manager has read the override that empties the stop action.
        const QStringList calls = systemd->calls().mid(callsBefore);
        const QStringList asked{"Reload", "StopUnit firma-agent.service replace"};
        // An active unit gives Reload and StopUnit first and two stops in all, one from the
        // waiting and one from the removal. The inactive unit has only the removal's stop, so the
        // count is 1 and the expression is false.
        EXPECT_EQ(calls.mid(0, 2) == asked && calls.count(asked[1]) == 2, c.stopAsked)
            << calls.join(", ").toStdString();
        EXPECT_TRUE(calls.contains("DisableUnitFiles firma-agent.service"));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    UninstallModule::UninstallService("fehlt"); // nothing there: nothing happens
    EXPECT_FALSE(systemd->calls().join(" ").contains("StopUnit fehlt"));
}

TEST(StdServiceWithoutManager, AnswersThatTheManagerCannotBeReached)
{
    TempDir dir;
    // Nothing listens at this path, so the connection itself fails. The status is 0 as for a
    // missing unit, but LastError is 1722 instead of 1060.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.file("no-bus")));
    qputenv("VUSK_SERVICE_SCOPE", "user");
    StdService service;
    service.ServiceName = "firma-agent";
    EXPECT_EQ(service.ServiceStatus(), 0);
    EXPECT_FALSE(service.IsInstalled());
    EXPECT_EQ(service.LastError, 1722);
    EXPECT_EQ(service.StopService(), 1722);
}

TEST(StdServiceExecStart, QuotesWhatSystemdWouldReadOtherwise)
{
    struct Case
    {
        const char* commandLine;
        const char* execStart;
    };
    // Only arguments that need it get quotes: % and $ are doubled without any, while d\e becomes
    // "d\\e", quoted and with its backslash doubled. Single quotes are plain characters in the
    // command line but quoting to systemd, so it's and '' are put in double quotes.
    const Case cases[] = {
        {"/usr/bin/agent", "/usr/bin/agent"},
        {"\"/opt/Firma App/agent\" -x", "\"/opt/Firma App/agent\" -x"},
        {"/a 50% $PATH ${X}", "/a 50%% $$PATH $${X}"},
        {"/a \"b \\\"c\\\"\" d\\e", "/a \"b \\\"c\\\"\" \"d\\\\e\""},
        {"/a it's ''", "/a \"it's\" \"''\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StdService::ExecStartOf(QString::fromUtf8(c.commandLine)), QString::fromUtf8(c.execStart))
            << c.commandLine;
}

TEST(StdServiceSystemScope, SystemUnitsRunAsTheirAccount)
{
    TempDir dir;
    PrivateBus bus(dir.file("bus"));
    ASSERT_FALSE(bus.address().isEmpty());
    const QString folder = dir.file("system");
    QDir().mkpath(folder);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("VUSK_SERVICE_SCOPE", "system");
    // Must name the same folder as the fake is given below, or the fake would not find the units
    // that InstallService writes.
    qputenv("VUSK_SYSTEM_UNIT_FOLDER", QFile::encodeName(folder));
    RegistryStore::instance().setLocation(dir.file("registry.txt"));
    // Declared after the bus and so destroyed before it, the order that the fixture's TearDown
    // keeps by hand.
    FakeSystemd systemd(bus.address(), folder);
    ASSERT_TRUE(systemd.serving());

    struct Case
    {
        const char* name;
        const char* account;
        const char* userLine;
    };
    // The domain is dropped for the unit file: "DOMAIN\firma" gives User=firma. LocalSystem gets
    // no User= line at all.
    const Case cases[] = {
        {"firma-local", "LocalSystem", ""},
        {"firma-user", "DOMAIN\\firma", "User=firma\n"},
    };
    for (const Case& c : cases) {
        StdService service;
        service.ServiceName = c.name;
        service.ServiceFilename = "/bin/sleep 1000";
        service.Account = c.account;
        EXPECT_EQ(service.InstallService(), 0);
        QFile file(folder + '/' + c.name + ".service");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // This check carries the LocalSystem case: its userLine is empty, and the next check finds
        // an empty text in any file.
        EXPECT_EQ(text.contains("User="), *c.userLine != 0) << text.constData();
        EXPECT_TRUE(text.contains(c.userLine)) << text.constData();
        EXPECT_TRUE(text.contains("WantedBy=multi-user.target\n"));
        // The result 0 also shows that installed system units carry the mark, since a unit without
        // it is refused with 5.
        EXPECT_EQ(service.UninstallService(), 0);
        EXPECT_FALSE(file.exists());
    }
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
}
