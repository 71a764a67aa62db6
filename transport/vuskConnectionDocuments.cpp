// Whole documents of an exchange folder: reading them and replacing them without ever losing one.
#include "transport/vuskConnection.h"

#include "base/DeferredSync.h"
#include "base/StdModul.h"
#include "base/TextFile.h"
#include "transport/ExchangeLinks.h"
#include "transport/FileReplace.h"

#include <QFile>
#include <climits>

namespace {

// Local writes go out in pieces of this many bytes, one progress report each.
constexpr int SavePiece = 5000;

bool isLockName(const QString& name)
{
    return name.endsWith(QLatin1String(".lock"), Qt::CaseSensitive);
}

} // namespace

QString vuskConnection::GetDocument(const QString& name)
{
    LastError.clear();
    Missing = false;
    const LocationKind kind = Kind(name);
    if (kind == LocationKind::Ftp)
        return ftpGetDocument(name);
    if (kind == LocationKind::WebDav || kind == LocationKind::FtpProxy)
        return davGetDocument(name);
    if (kind == LocationKind::Script)
        return scriptGetDocument(name);
    // Any other location, handler locations included, is a local or network file.
    const QByteArray bytes = pathDocumentBytes(name);
    if (bytes.isNull())
        return QString();
    const QString result = TextFile::decode(bytes);
    raiseStatus(QString());
    return result;
}

QByteArray vuskConnection::GetDocumentUtf8(const QString& name)
{
    const LocationKind kind = Kind(name);
    if (kind == LocationKind::Ftp || kind == LocationKind::WebDav || kind == LocationKind::FtpProxy ||
        kind == LocationKind::Script)
        return GetDocument(name).toUtf8();
    LastError.clear();
    Missing = false;
    QByteArray bytes = pathDocumentBytes(name);
    if (bytes.isNull())
        return QByteArray();
    // Valid UTF-8 (ASCII included) is what decode reads as UTF-8; anything else is Windows-1252.
    if (!bytes.isValidUtf8())
        bytes = TextFile::decode(bytes).toUtf8();
    raiseStatus(QString());
    return bytes;
}

QByteArray vuskConnection::pathDocumentBytes(const QString& name)
{
    if (refuseLink(name))
        return QByteArray();
    if (!StdModul::FileExists(name)) {
        Missing = true;
        return QByteArray();
    }
    QFile file;
    QString error;
    if (!ExchangeLinks::OpenForReading(file, name, error)) {
        // Reported, so that an unreadable index is never taken for an empty one.
        LastError = error;
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LastError = file.errorString();
        return QByteArray();
    }
    // An empty file is a document too.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

void vuskConnection::SaveDocument(const QString& urlstr, const QString& data, bool nohttp)
{
    LastError.clear();
    const QString text = data.isEmpty() ? QStringLiteral("-") : data;
    if (!isLockName(urlstr))
        raiseProgress(0, 0);

    const LocationKind kind = Kind(urlstr);
    if (kind == LocationKind::Script && nohttp)
        return;
    if (kind == LocationKind::Ftp) {
        LastError = ftpSaveDocument(urlstr, text);
        return;
    }
    if (kind == LocationKind::WebDav || kind == LocationKind::FtpProxy) {
        LastError = davSaveDocument(urlstr, text);
        return;
    }
    if (kind == LocationKind::Script) {
        LastError = scriptSaveDocument(urlstr, text);
        return;
    }
    // One encoding for the whole document, chosen as the system's text files choose it, so that it reads
    // back as exactly this text.
    LastError = savePathDocument(urlstr, TextFile::encode(text));
}

void vuskConnection::SaveDocumentUtf8(const QString& urlstr, const QByteArray& data, bool nohttp)
{
    const LocationKind kind = Kind(urlstr);
    if (data.isEmpty() || kind == LocationKind::Ftp || kind == LocationKind::WebDav || kind == LocationKind::FtpProxy ||
        kind == LocationKind::Script) {
        SaveDocument(urlstr, QString::fromUtf8(data), nohttp);
        return;
    }
    LastError.clear();
    if (!isLockName(urlstr))
        raiseProgress(0, 0);
    LastError = savePathDocument(urlstr, TextFile::encodeUtf8(data));
}

// A document on a path is written whole to a new file beside it ("<name>.upload" and a random suffix,
// created exclusively, so nothing lying there under that name is written through), flushed to the disk,
// and only then renamed over the document in one step. A reader therefore finds either the old or the new
// document, never a partial or missing one; any failure before the rename leaves the old document byte for
// byte as it was. Paths keep no backups.
QString vuskConnection::savePathDocument(const QString& urlstr, const QByteArray& bytes)
{
    if (refuseLink(urlstr))
        return LastError;
    QFile file;
    const QString opened = FileReplace::createSide(urlstr + QLatin1String(".upload"), file);
    if (!opened.isEmpty())
        return opened;
    const QString upload = file.fileName();

    const bool progress = !isLockName(urlstr);
    const qsizetype total = bytes.size();
    QString error;
    for (qsizetype done = 0; done < total;) {
        const qsizetype piece = qMin<qsizetype>(SavePiece, total - done);
        error = StdModul::WriteAll(file, bytes.constData() + done, piece);
        if (!error.isEmpty())
            break;
        done += piece;
        if (progress)
            raiseProgress(int(qMin<qsizetype>(done, INT_MAX)), int(qMin<qsizetype>(total, INT_MAX)));
    }
    if (error.isEmpty())
        error = FileReplace::flushToDisk(file);
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError)
        error = file.errorString();
    if (!error.isEmpty()) {
        QFile::remove(upload);
        return error;
    }
    // Every data file this document may name is on the disk before the document itself is replaced.
    if (progress)
        error = DeferredSync::settle();
    if (error.isEmpty())
        error = FileReplace::renameOver(upload, urlstr);
    if (!error.isEmpty())
        QFile::remove(upload);
    return error;
}
