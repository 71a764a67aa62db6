#include "app/SyncStick.h"

#include "core/vuskSyncModuleSettings.h"
#include "platform/AutostartEntries.h"
#include "platform/DriveTable.h"
#include "platform/RegistryStore.h"

namespace SyncStick {

namespace {
bool& onStick()
{
    static bool value = false;
    return value;
}
} // namespace

bool Runs()
{
    return onStick();
}

QString RegistryFile()
{
    return vuskSyncModule::ProgramFolder() + QStringLiteral("registry.txt");
}

bool KeepSettingsOnStick()
{
    onStick() = DriveTable::isOnRemovableDrive(vuskSyncModule::ProgramFile());
    if (onStick()) {
        RegistryStore::instance().setLocation(RegistryFile());
        AutostartEntries::setFolder(vuskSyncModule::ProgramFolder() + QStringLiteral("autostart"));
    }
    return onStick();
}

} // namespace SyncStick
