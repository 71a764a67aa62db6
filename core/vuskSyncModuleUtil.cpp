#include "core/vuskSyncModuleUtil.h"

namespace vuskSyncModule {

bool HasWord(const QString& list, const QString& word)
{
    const QChar blank(QLatin1Char(' '));
    const QString padded = blank + list + blank;
    return padded.contains(blank + word + blank, Qt::CaseSensitive);
}

} // namespace vuskSyncModule
