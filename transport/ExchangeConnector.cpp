/*
 * Moves data files through the connection's connectors: fetch reads with connector_src, store
 * writes with connector_dst. Each step returns false with the reason in c.LastError, which is the
 * connector's own Message once a connector was asked.
 */
#include "transport/ExchangeConnector.h"

#include "base/StdModul.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

bool ExchangeConnector::connect(const QString& url)
{
    if (vuskConnector::KindOf(url) != vuskConnector::Kind::None)
        return ExchangePath::connect(url);
    // Only the scheme is named: the rest of the location may hold a password.
    const QString scheme = url.left(url.indexOf(QLatin1String("://")) + 3);
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("ftps://") || lower == QLatin1String("ftpes://"))
        c.LastError = QStringLiteral("FTP über TLS (FTPS) wird nicht angeboten: ") + scheme +
                      QStringLiteral(" ist keine mögliche Art des Sync-Folders");
    else
        c.LastError = QStringLiteral("Art des Sync-Folders nicht angeboten: ") + scheme;
    c.Connected = false;
    return false;
}

bool ExchangeConnector::fetch(DataFileTransfer& copy)
{
    vuskConnector* connector = c.connector_src;
    if (!connector) {
        c.LastError = QStringLiteral("Verbindung nicht möglich");
        return false;
    }
    // Set before the item is read, so copy.content names the local target even when GetItem fails.
    copy.content = fetchTarget(copy, StdModul::FileName(copy.source));
    QString item = copy.source;
    // Only the local item gets forward slashes ("a\b.txt" becomes "a/b.txt"); copy.source keeps
    // its spelling.
    item.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!connector->GetItem(item, copy.content)) {
        c.LastError = connector->Message;
        return false;
    }
    return true;
}

bool ExchangeConnector::store(DataFileTransfer& copy)
{
    vuskConnector* connector = c.connector_dst;
    if (!connector) {
        c.LastError = QStringLiteral("Verbindung nicht möglich");
        return false;
    }
    QString item = copy.destination;
    // copy.content goes out as it stands; nothing is packed or encrypted at this step.
    if (!connector->SetItem(item, copy.content)) {
        c.LastError = connector->Message;
        return false;
    }
    return true;
}

ExchangeKind::Lock ExchangeConnector::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    // Names ExchangeKind explicitly, so a lock method of ExchangePath in between is passed over.
    return ExchangeKind::takeLock(name, stamp, heldText);
}
