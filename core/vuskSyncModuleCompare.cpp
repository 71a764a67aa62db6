#include "core/vuskSyncModuleCompare.h"

#include "base/StdTime.h"
#include "core/vuskSync_FileInfo.h"

namespace vuskSyncModule {

namespace {

// The digits yyyymmddhhMMss of a UtcStamp as one number; 0 when it has none.
qint64 stampNumber(const QString& date)
{
    const QString stamp = StdTime::LocalTextToUtc(date);
    qint64 number = 0;
    for (const QChar c : stamp) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

// Equal stamps, or one hour apart on the same day (10000) or from 23 o'clock to 0 o'clock of the next day
// in the same month (770000: day + 1, hour - 23).
bool sameTime(qint64 a, qint64 b)
{
    const qint64 difference = a > b ? a - b : b - a;
    return difference == 0 || difference == 10000 || difference == 770000;
}

} // namespace

qint16 CompareFileInfo(const vuskSync_FileInfo& first, const vuskSync_FileInfo& second, qint32 method)
{
    if (method & 1) {
        if (!first.Datum.isEmpty() && second.Datum.isEmpty())
            return 1;
        if (first.Datum.isEmpty() && !second.Datum.isEmpty())
            return -1;
        if (first.Datum != second.Datum) {
            const qint64 a = stampNumber(first.Datum);
            const qint64 b = stampNumber(second.Datum);
            if (!sameTime(a, b))
                return a > b ? 1 : -1;
        }
    }
    if ((method & 2) && first.size > 0 && second.size > 0 && first.size != second.size)
        return 2;
    if ((method & 4) && !(first.CRC == 0 && second.CRC == 0) && first.CRC != second.CRC)
        return 2;
    return 0;
}

} // namespace vuskSyncModule
