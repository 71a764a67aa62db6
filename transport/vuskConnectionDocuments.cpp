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

QByteArray vuskConnection::GetDocumentUtf8(const QString& name)
{
    LastError.clear();
    Missing = false;
    return exchange(name).getDocumentUtf8(name);
}

void vuskConnection::SaveDocumentUtf8(const QString& urlstr, const QByteArray& data, bool nohttp)
{
    if (data.isEmpty()) {
        SaveDocument(urlstr, QString(), nohttp);
        return;
    }
    LastError.clear();
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = exchange(urlstr).saveDocumentUtf8(urlstr, data, nohttp);
}

void vuskConnection::SaveDocumentPieces(const QString& urlstr,
                                        qsizetype size,
                                        const TextFile::Pieces& pieces,
                                        bool nohttp)
{
    if (size == 0) {
        SaveDocument(urlstr, QString(), nohttp);
        return;
    }
    LastError.clear();
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = exchange(urlstr).saveDocumentPieces(urlstr, size, pieces, nohttp);
}
