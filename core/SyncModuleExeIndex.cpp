/*
 * Decides from the last character whether a location still needs the index name; an empty location
 * or a local path ending in "?" comes back unchanged.
 */
#include "core/SyncModuleExeIndex.h"

namespace SyncModuleExe {

QString IndexUrl(const QString& folder, bool notPreview)
{
    Q_UNUSED(notPreview)
    const bool isFolder = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
    const bool isScript = folder.endsWith(QLatin1Char('?')) && folder.contains(QLatin1String("://"));
    if (isFolder || isScript)
        return folder + QLatin1String("index.dat");
    return folder;
}

} // namespace SyncModuleExe
