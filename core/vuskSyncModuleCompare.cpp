#include "core/vuskSyncModuleCompare.h"

#include "base/StdTime.h"
#include "core/vuskSync_FileInfo.h"

#include <QDateTime>
#include <QTimeZone>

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

// The seconds since 1970 of a stamp number yyyymmddhhMMss.
qint64 secondsOf(qint64 stamp)
{
    const auto part = [stamp](qint64 divisor, qint64 modulo) { return int(stamp / divisor % modulo); };
    const QDateTime time(QDate(int(stamp / 10000000000), part(100000000, 100), part(1000000, 100)),
                         QTime(part(10000, 100), part(100, 100), part(1, 100)),
                         QTimeZone::utc());
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

// Equal stamps; where the dates are kept in local time also one hour apart on the same day (10000) or from
// 23 o'clock to 0 o'clock of the next day in the same month (770000: day + 1, hour - 23); and stamps within
// one step of the file system's dates.
bool sameTime(qint64 a, qint64 b, const FileSystem::DateKeeping& dates)
{
    const qint64 difference = a > b ? a - b : b - a;
    if (difference == 0 || (dates.localTime && (difference == 10000 || difference == 770000)))
        return true;
    if (dates.step <= 1)
        return false;
    const qint64 seconds = qAbs(secondsOf(a) - secondsOf(b));
    return seconds < dates.step || (dates.localTime && qAbs(seconds - 3600) < dates.step);
}

} // namespace

qint16 CompareFileInfo(const vuskSync_FileInfo& first,
                       const vuskSync_FileInfo& second,
                       qint32 method,
                       const FileSystem::DateKeeping& dates)
{
    if (method & 1) {
        if (!first.Datum.isEmpty() && second.Datum.isEmpty())
            return 1;
        if (first.Datum.isEmpty() && !second.Datum.isEmpty())
            return -1;
        if (first.Datum != second.Datum) {
            const qint64 a = stampNumber(first.Datum);
            const qint64 b = stampNumber(second.Datum);
            if (!sameTime(a, b, dates))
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
