#include "core/OldDateRecords.h"

#include "core/PathNames.h"
#include "core/SyncDocument.h"
#include "platform/FileSystem.h"

#include <QFile>

void RemoveOldDateRecords(const SyncDocument& doc)
{
    // Only a configuration with states of its own ever had a record.
    const QString states = doc.StateFile();
    if (!states.endsWith(QLatin1String(".state")))
        return;
    QFile::remove(states.chopped(6) + QStringLiteral(".dates"));
    FileSystem::removeAttributesStartingWith(PathNames::ParentPath(states), QByteArrayLiteral("user.vusk.dates."));
}
