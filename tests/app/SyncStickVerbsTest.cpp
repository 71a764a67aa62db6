// A program started from a stick may name itself for nobody's desktop: it registers and removes no
// file-manager verb of the user's own, and the desktop files of the installed program's actions stay when
// its start list changes.
#include "app/SyncStartList.h"
#include "app/SyncStick.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(SyncStickVerbs, AStickProgramLeavesTheUsersDesktopFilesAsTheyAre)
{
    TempDir dir;
    // The folder of this program is a stick.
    const QString table = dir.write(
        QStringLiteral("drives"),
        QStringLiteral("C\t3\t/\r\nE\t2\t%1\tSTICK\tvfat\r\n").arg(QCoreApplication::applicationDirPath()).toUtf8());
    qputenv("VUSK_DRIVE_TABLE", table.toUtf8());
    ASSERT_FALSE(SyncStick::KeepSettingsOnStick());
    ASSERT_FALSE(SyncStick::MayRegister());
    // The settings of the test stay in its own folder, not beside the test program.
    RegistryStore::instance().setLocation(dir.file(QStringLiteral("stick-registry.txt")));
    vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), dir.file(QStringLiteral("Tandrel/")));
    QDir().mkpath(dir.file(QStringLiteral("Tandrel")));

    // The installed program's verb of the action "Sichern".
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/");
    QDir().mkpath(applications);
    const QString mine = applications + QStringLiteral("vusk-action-") +
                         QString::fromLatin1(QByteArray("Sichern").toHex()) + QStringLiteral("-1.desktop");
    QFile entry(mine);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Sichern\nExec=/usr/bin/sync -backup\n");
    entry.close();
    const QStringList before = QDir(applications).entryList(QDir::Files);

    SyncStartList list;
    list.Add(dir.file(QStringLiteral("Archiv.sync")), 0);
    ASSERT_TRUE(list.SetAction(1, QStringLiteral("Sichern")));
    ASSERT_TRUE(list.SetAction(1, QStringLiteral("-")));
    ASSERT_TRUE(list.Remove(1));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_EQ(QDir(applications).entryList(QDir::Files), before);
    qunsetenv("VUSK_DRIVE_TABLE");
}
