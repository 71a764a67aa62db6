#pragma once

#include <QString>

// The kinds of exchange location, told apart by the location's text alone.
enum class LocationKind { Script, WebDav, FtpProxy, Ftp, Handler, Connector, Path };

// The kind a location's text names: a web address with a query is a server script, an "ftp://" address
// through a proxy ("ftp://proxy!host/") a web kind, any other scheme a connector, no scheme a path of the
// file system. Handler is never returned: which schemes have a protocol handler is the transport's to know.
LocationKind KindOf(const QString& location);

// True for a folder of the file system (a local folder, a memory stick, a share), false for a location
// reached through a scheme.
inline bool IsPathLocation(const QString& location)
{
    return KindOf(location) == LocationKind::Path;
}
