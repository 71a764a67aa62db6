/*
 * Sorts a location by its text in a fixed order: web addresses first, where a query outranks the
 * "ftp" scheme, then FTP, other schemes, and last paths.
 */
#include "base/LocationKind.h"

#include "base/StdHttp.h"

LocationKind KindOf(const QString& location)
{
    if (StdHttp::IsWebUrl(location)) {
        if (StdHttp::HasUrlQuery(location))
            return LocationKind::Script;
        if (location.section(QStringLiteral("://"), 0, 0).compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
            return LocationKind::FtpProxy;
        return LocationKind::WebDav;
    }
    if (StdHttp::IsFtpUrl(location))
        return LocationKind::Ftp;
    if (location.contains(QLatin1String("://")))
        return LocationKind::Connector;
    return LocationKind::Path;
}
