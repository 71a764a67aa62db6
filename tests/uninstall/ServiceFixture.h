#pragma once

#include "FakeSystemd.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

// The user's service manager of a test: a private bus with the fake systemd on it, serving the user's
// unit folder. Each test runs in a process of its own, so the process's session bus is this one.
class ServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>(busDir.file("bus"));
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("VUSK_SERVICE_SCOPE", "user");
        unitFolder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/systemd/user";
        QDir().mkpath(unitFolder);
        systemd = std::make_unique<FakeSystemd>(bus->address(), unitFolder);
        ASSERT_TRUE(systemd->serving());
    }
    void TearDown() override
    {
        systemd.reset();
        bus.reset();
    }

    // A unit file in the user's folder, as this system's installer would have left it (with its mark), or
    // as the user wrote it by hand.
    QString addUnit(const QString& name, const QString& state, bool ours = true)
    {
        QFile file(unitFolder + '/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (ours)
            file.write("# Written by the vusk installation; the uninstaller removes it.\n");
        file.write("[Unit]\nDescription=Firma\n\n[Service]\nExecStart=/bin/sleep 1000\n");
        systemd->setActiveState(name, state);
        return file.fileName();
    }

    TempDir busDir;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeSystemd> systemd;
    QString unitFolder;
};
