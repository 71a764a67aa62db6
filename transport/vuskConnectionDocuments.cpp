// Whole documents of an exchange folder: reading them and replacing them without ever losing one.
#include "transport/vuskConnection.h"

#include "transport/ExchangeKind.h"

namespace {

bool isLockName(const QString& name)
{
    return name.endsWith(QLatin1String(".lock"), Qt::CaseSensitive);
}

} // namespace

QString vuskConnection::GetDocument(const QString& name)
{
    LastError.clear();
    Missing = false;
    // Handler and connector locations are read as local or network files, as paths are.
    return exchange(name).getDocument(name);
}

void vuskConnection::SaveDocument(const QString& urlstr, const QString& data, bool nohttp)
{
    LastError.clear();
    const QString text = data.isEmpty() ? QStringLiteral("-") : data;
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = exchange(urlstr).saveDocument(urlstr, text, nohttp);
}
