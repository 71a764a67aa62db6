#include "core/vuskSyncModuleUtil.h"

#include "base/StdModulText.h"

namespace vuskSyncModule {

bool HasWord(const QString& list, const QString& word)
{
    const QChar blank(QLatin1Char(' '));
    const QString padded = blank + list + blank;
    return padded.contains(blank + word + blank, Qt::CaseSensitive);
}

QString CrcSuffix(const QString& crc)
{
    if (crc.isEmpty() || StdModul::ParseNumber(crc).value_or(0.0) == 0.0)
        return {};
    return QStringLiteral(", CRC=") + crc;
}

} // namespace vuskSyncModule
