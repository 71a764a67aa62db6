// Moving one data file between two locations, changing its form on the way: fetch into a local file,
// decrypt, unzip or zip, encrypt, store.
#include "transport/vuskConnection.h"

#include "transport/vuskConnector.h"

#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/StdZipUnzip.h"
#include "base/Text.h"
#include "core/ScopedTempFile.h"
#include "core/vuskSyncModule.h"
#include "transport/FileReplace.h"
#include "transport/SocketModule.h"
#include "transport/vuskProtocolHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <climits>

namespace {

// Local copies go in blocks of this size, letting the window work in between.
constexpr qint64 CopyBlock = 5000;
// A multiple of CopyBlock.
constexpr qint64 CopyChunk = 13 * CopyBlock;
// Files up to this size are packed in memory on their way into the cipher.
constexpr qint64 PackInMemory = 64 << 20;

int clampInt(qint64 value)
{
    return value > INT_MAX ? INT_MAX : int(value);
}

int fileLength(const QString& file)
{
    return clampInt(QFileInfo(file).size());
}

bool isZipName(const QString& name, bool allowzip, const QString& encryptext)
{
    if (!allowzip)
        return false;
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".zip")))
        return true;
    const QString zipped = QLatin1String(".zip") + encryptext;
    return lower.right(zipped.size()) == zipped;
}

bool isEncryptedName(const QString& name, const QString& encryptext)
{
    return !encryptext.isEmpty() && name.endsWith(encryptext, Qt::CaseSensitive);
}

// plain encrypted with key into a new temporary file that into owns, and deletes on every way out of the
// caller; "" on success, else the message for LastError.
QString encryptToTemporary(const QString& plain, const QString& key, ScopedTempFile& into)
{
    into.reset(vuskSyncModule::NewTempFile(QString(), QString()));
    QString error;
    const int rc = SocketModule::EncryptFile(plain, into.path(), key, &error);
    if (rc == SocketModule::CipherNoLibrary)
        return StdRes::GetText(Text::EncryptLibraryMissing);
    if (rc != SocketModule::CipherDone)
        return QLatin1String("encrypt: ") + error;
    return {};
}

// The client bounds of one download, lifted again on every way out of the call.
class DownloadBound
{
public:
    DownloadBound(FtpClient& ftp, HttpClient& http, qint64 bound)
        : ftp_(ftp)
        , http_(http)
    {
        ftp_.MaxDownload = bound;
        http_.MaxDownload = bound;
    }
    DownloadBound(const DownloadBound&) = delete;
    DownloadBound& operator=(const DownloadBound&) = delete;
    ~DownloadBound()
    {
        ftp_.MaxDownload = -1;
        http_.MaxDownload = -1;
    }

private:
    FtpClient& ftp_;
    HttpClient& http_;
};

// The most bytes that can arrive for a content of `expected` bytes: packing adds little (a stored entry
// and the archive's records of it), encryption at most one block of padding. -1 when nothing is known.
qint64 transferBound(qint64 expected, bool zipped, bool encrypted)
{
    if (expected < 0)
        return -1;
    qint64 bound = expected;
    if (zipped)
        bound += expected / 100 + 65536;
    if (encrypted)
        bound += 16;
    return bound;
}

QString sizeMismatch(qint64 size, qint64 expected)
{
    return QStringLiteral("Die Datei hat nicht die im Index verzeichnete Größe (") + QString::number(size) +
           QStringLiteral(" statt ") + QString::number(expected) + QStringLiteral(" Bytes)");
}

// The text of a failed zip or unzip: the step's text and the library's message, or its error number.
QString zipFailure(int stepText, int numberText, int rc)
{
    return StdRes::GetText(stepText) + QLatin1Char(' ') +
           (rc == 0 ? StdZipUnzip::LastMessage()
                    : QLatin1Char('(') + StdRes::GetText(numberText) + QLatin1Char(' ') + QString::number(rc) +
                          QLatin1Char(')'));
}

} // namespace

bool vuskConnection::CopyDocument(const QString& namesrc,
                                  const QString& namedst,
                                  const QString& unzipfile,
                                  bool allowzip,
                                  const QString& id,
                                  const QString& txt,
                                  const QString& encryptext,
                                  int& bytesuncompr,
                                  int& bytescompr)
{

    Missing = false;
    QString dstForm = namedst;
    if (dstForm.endsWith(QLatin1Char('~')))
        dstForm.chop(1);
    const bool srcZip = isZipName(namesrc, allowzip, encryptext);
    const bool dstZip = isZipName(dstForm, allowzip, encryptext);
    const bool srcEnc = isEncryptedName(namesrc, encryptext);
    const bool dstEnc = isEncryptedName(dstForm, encryptext);

    // The index's word on the content, good for this call only. For an item of a connector location (an
    // Outlook folder) the index holds the connector's own measure of the item, not a count of bytes.
    const qint64 expected = Kind(namedst) == LocationKind::Connector ? -1 : ExpectedSize;
    ExpectedSize = -1;
    const qint64 bound = transferBound(expected, srcZip, srcEnc);
    const DownloadBound clientBound(ftp, http, bound);

    if ((srcEnc || dstEnc) && !SetKey()) {
        LastError = StdRes::GetText(TmpKey == QLatin1String("-") ? Text::KeyRefused : Text::KeyInvalid);
        return false;
    }
    raiseProgress(0, 0);

    // --- fetch: F is the local file holding the source's content, own a temporary of this call ---------
    const LocationKind srcKind = Kind(namesrc);
    QString fetched;
    // The temporary that holds the data between two stages: deleted as soon as the next stage has its own
    // copy, and on every way out of the call, so a failed transfer leaves no plain copy of the data behind.
    ScopedTempFile own;
    switch (srcKind) {
    case LocationKind::WebDav:
    case LocationKind::FtpProxy:
        fetched = vuskSyncModule::NewTempFile(LocalDataName(namesrc, encryptext), QString());
        own.reset(fetched);
        if (!davFetch(namesrc, fetched, srcEnc))
            return false;
        break;
    case LocationKind::Script:
        fetched = vuskSyncModule::NewTempFile(LocalDataName(namesrc, encryptext), QString());
        own.reset(fetched);
        if (!scriptFetch(namesrc, fetched, srcEnc))
            return false;
        break;
    case LocationKind::Ftp:
        fetched = vuskSyncModule::NewTempFile(LocalDataName(namesrc, encryptext), QString());
        own.reset(fetched);
        if (!ftpFetch(namesrc, fetched, srcEnc))
            return false;
        break;
    case LocationKind::Handler: {
        int nr = 0;
        GetProtocolHandler(namesrc, nr);
        Handler = Handlers.at(nr - 1);
        fetched = vuskSyncModule::NewTempFile(StdModul::FileName(namesrc), QString());
        own.reset(fetched);
        LastError = Handler->LoadFile(namesrc, fetched);
        if (!LastError.isEmpty())
            return false;
        break;
    }
    case LocationKind::Connector: {
        if (!connector_src) {
            LastError = QStringLiteral("Verbindung nicht möglich");
            return false;
        }
        fetched = vuskSyncModule::NewTempFile(StdModul::FileName(namesrc), QString());
        own.reset(fetched);
        QString item = namesrc;
        item.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!connector_src->GetItem(item, fetched)) {
            LastError = connector_src->Message;
            return false;
        }
        break;
    }
    case LocationKind::Path:
        if (refuseLink(namesrc))
            return false;
        if (!StdModul::FileExists(namesrc)) {
            Missing = true;
            LastError = srcEnc ? StdRes::GetText(Text::DecryptFailed) + QLatin1Char('.')
                               : StdRes::GetText(Text::SourceFileMissing);
            return false;
        }
        if (bound >= 0 && QFileInfo(namesrc).size() > bound) {
            LastError = sizeMismatch(QFileInfo(namesrc).size(), expected);
            return false;
        }
        if (srcEnc) {
            fetched = vuskSyncModule::NewTempFile(LocalDataName(namesrc, encryptext), QString());
            own.reset(fetched);
            QString error;
            const int rc = SocketModule::DecryptFile(namesrc, fetched, TmpKey, &error);
            if (rc == SocketModule::CipherFileError) {
                LastError = QLatin1String("decrypt: ") + error;
                return false;
            }
            if (rc == SocketModule::CipherBadData) {
                LastError = StdRes::GetText(Text::DecryptWrongKey);
                return false;
            }
            if (rc == SocketModule::CipherNoLibrary) {
                LastError = StdRes::GetText(Text::DecryptLibraryMissing);
                return false;
            }
            if (!StdModul::FileExists(fetched)) {
                LastError = StdRes::GetText(Text::DecryptFailed) + QLatin1Char('.');
                return false;
            }
        } else {
            fetched = namesrc;
            if (!StdModul::FileExists(fetched)) {
                LastError = StdRes::GetText(Text::SourceFileMissing);
                return false;
            }
        }
        break;
    }

    const QString fetchedDate = StdModul::GetFileDate(fetched);
    const qint64 fetchedSize = QFileInfo(fetched).size();
    const QFileDevice::Permissions fetchedPermissions = QFile::permissions(fetched);

    // --- change of form -------------------------------------------------------------------------------
    bool zippedHere = false;
    // An archive that is encrypted into a local file goes from memory straight into the cipher.
    QByteArray packed;
    if (!srcZip && dstZip && dstEnc && Kind(namedst) == LocationKind::Path && fetchedSize <= PackInMemory) {
        StdZipUnzip::SetLastMessage(StdRes::GetText(Text::ZipLibraryMissing));
        const int rc = StdZipUnzip::ZipFileToBytes(fetched, packed);
        bytesuncompr = clampInt(fetchedSize);
        bytescompr = clampInt(packed.size());
        if (rc != 0) {
            LastError = zipFailure(4058, 9001, rc);
            return false;
        }
        zippedHere = true;
    } else if (!srcZip && dstZip) {
        const QString archive = vuskSyncModule::NewTempFile(QString(), QStringLiteral(".zip"));
        StdZipUnzip::SetLastMessage(StdRes::GetText(Text::ZipLibraryMissing));
        const int rc = StdZipUnzip::ZipFile(fetched, archive);
        if (QFileInfo::exists(fetched))
            bytesuncompr = fileLength(fetched);
        if (QFileInfo::exists(archive))
            bytescompr = fileLength(archive);
        own.reset(archive);
        if (!StdModul::FileExists(archive)) {
            LastError = zipFailure(4058, 9001, rc);
            return false;
        }
        fetched = archive;
        zippedHere = true;
    } else if (srcZip && !dstZip) {
        const QString unpacked = vuskSyncModule::NewTempFile(LocalDataName(dstForm, QString()), QString());
        StdZipUnzip::SetLastMessage(StdRes::GetText(Text::UnzipLibraryMissing));
        const int rc = StdZipUnzip::UnzipFile(fetched, unpacked, unzipfile, expected);
        if (QFileInfo::exists(unpacked))
            bytesuncompr = fileLength(unpacked);
        if (QFileInfo::exists(fetched))
            bytescompr = fileLength(fetched);
        own.reset(unpacked);
        if (rc == StdZipUnzip::UnzipTooLarge) {
            LastError = StdRes::GetText(Text::UnzipFailed) + QStringLiteral(": mehr als die im Index verzeichneten ") +
                        QString::number(expected) + QStringLiteral(" Bytes");
            return false;
        }
        if (!StdModul::FileExists(unpacked)) {
            LastError = zipFailure(4042, 4044, rc);
            return false;
        }
        fetched = unpacked;
    } else {
        bytesuncompr = bytescompr = fileLength(fetched);
    }
    // A content of another size than the index records is not the file the index describes: cut short on
    // the way, or not the data it claims to be.
    const auto contentSize = [&] { return packed.isNull() ? QFileInfo(fetched).size() : qint64(packed.size()); };
    if (expected >= 0 && contentSize() != expected) {
        LastError = sizeMismatch(contentSize(), expected);
        return false;
    }

    // --- store ----------------------------------------------------------------------------------------
    raiseProgress(0, 0);
    const LocationKind dstKind = Kind(namedst);
    switch (dstKind) {
    case LocationKind::Script:
    case LocationKind::WebDav:
    case LocationKind::FtpProxy: {
        ScopedTempFile encrypted;
        if (dstEnc) {
            LastError = encryptToTemporary(fetched, TmpKey, encrypted);
            if (!LastError.isEmpty())
                return false;
        }
        const QString& file = dstEnc ? encrypted.path() : fetched;
        const bool stored = dstKind == LocationKind::Script
                                ? scriptStore(file, namedst, id, txt, fetchedDate, fetchedSize)
                                : davStore(file, namedst);
        if (!stored)
            return false;
        break;
    }
    case LocationKind::Ftp:
        if (!ftpStore(fetched, namedst, dstEnc))
            return false;
        break;
    case LocationKind::Handler: {
        int nr = 0;
        GetProtocolHandler(namedst, nr);
        Handler = Handlers.at(nr - 1);
        ScopedTempFile encrypted;
        if (dstEnc) {
            LastError = encryptToTemporary(fetched, TmpKey, encrypted);
            if (!LastError.isEmpty())
                return false;
        }
        const QString& file = dstEnc ? encrypted.path() : fetched;
        Handler->SetParameter(QStringLiteral("Retention"), Retention);
        Handler->SetParameter(QStringLiteral("Metadata"), Metadata);
        LastError = Handler->SaveFile(file, namedst);
        if (!LastError.isEmpty())
            return false;
        const QString saved = Handler->GetParameter(QStringLiteral("SavedFilename"));
        if (!saved.isEmpty()) {
            SavedFilename = saved + QLatin1Char('\\') + StdModul::FileName(namesrc) +
                            (zippedHere ? QStringLiteral(".zip") : QString()) + (dstEnc ? encryptext : QString());
        }
        break;
    }
    case LocationKind::Connector: {
        if (!connector_dst) {
            LastError = QStringLiteral("Verbindung nicht möglich");
            return false;
        }
        QString item = namedst;
        if (!connector_dst->SetItem(item, fetched)) {
            LastError = connector_dst->Message;
            return false;
        }
        break;
    }
    case LocationKind::Path:
        if (refuseLink(namedst))
            return false;
        if (dstEnc) {
            // Encrypted beside the destination, which it replaces only when complete.
            StdModul::MakePath(StdModul::ParentPath(namedst));
            QFile sideFile;
            const QString sideError = FileReplace::createSide(namedst + QLatin1Char('.'), sideFile);
            const QString side = sideFile.fileName();
            if (packed.isNull())
                sideFile.close();
            if (!sideError.isEmpty()) {
                LastError = QLatin1String("encrypt: ") + sideError;
                return false;
            }
            QString error;
            const int rc = packed.isNull() ? SocketModule::EncryptFile(fetched, side, TmpKey, &error)
                                           : SocketModule::EncryptBytes(packed, sideFile, TmpKey, &error);
            if (rc == SocketModule::CipherNoLibrary) {
                QFile::remove(side);
                LastError = StdRes::GetText(Text::EncryptLibraryMissing);
                return false;
            }
            if (rc != SocketModule::CipherDone && error.isEmpty())
                error = QStringLiteral("failed");
            if (rc == SocketModule::CipherDone)
                error = packed.isNull() ? FileReplace::syncData(side) : FileReplace::flushData(sideFile);
            sideFile.close();
            if (error.isEmpty())
                error = FileReplace::renameData(side, namedst);
            if (!error.isEmpty()) {
                QFile::remove(side);
                LastError = QLatin1String("encrypt: ") + error;
                return false;
            }
            QFile::setPermissions(namedst, fetchedPermissions);
            StdModul::SetFileDate(namedst, fetchedDate);
            break;
        }
        if (namedst == fetched)
            break;
        StdModul::MakePath(StdModul::ParentPath(namedst));
        {
            // The shell's copy window of showdialog has no counterpart here; the block copy serves both.
            const bool progress = !IsWebKind(srcKind) && srcKind != LocationKind::Ftp;
            QString error;
            if (!MyFileCopy(fetched, namedst, progress, &error)) {
                LastError = QLatin1String("copy: ") + error;
                return false;
            }
        }
        if (QFileInfo::exists(namedst)) {
            QFile::setPermissions(namedst, fetchedPermissions);
            StdTime::SetFileTimeUtc(namedst, fetchedDate);
        }
        break;
    }

    return true;
}

// The copy goes to a second name beside file2 and replaces file2 only when complete, so a failed or
// interrupted copy never costs the old file2.
bool vuskConnection::MyFileCopy(const QString& File1, const QString& file2, bool progress_enabled, QString* error)
{
    if (File1 == file2)
        return true;
    QString failure;
    if (!progress_enabled) {
        failure = FileReplace::copyReplacing(File1, file2);
    } else {
        QFile in(File1);
        QFile out;
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            failure = in.errorString();
        else
            failure = FileReplace::createSide(file2 + QLatin1Char('.'), out);
        const QString side = out.fileName();
        const qint64 total = in.size();
        if (failure.isEmpty())
            raiseProgress(0, clampInt(total));
        qint64 done = 0;
        // Read and written in large blocks; the progress still moves in steps of CopyBlock bytes. The window
        // gets a pass every few milliseconds, not one per block: a pass costs more than a block.
        QElapsedTimer sincePass;
        QByteArray buffer(CopyChunk, Qt::Uninitialized);
        while (failure.isEmpty()) {
            if (!sincePass.isValid() || sincePass.elapsed() >= 10) {
                QCoreApplication::processEvents();
                sincePass.start();
            }
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0)
                    failure = in.errorString();
                break;
            }
            failure = StdModul::WriteAll(out, buffer.constData(), n);
            if (!failure.isEmpty())
                break;
            for (qint64 step = CopyBlock;; step += CopyBlock) {
                const qint64 at = std::min(step, n);
                raiseProgress(clampInt(done + at), clampInt(total));
                if (at == n)
                    break;
            }
            done += n;
        }
        if (failure.isEmpty())
            failure = FileReplace::flushData(out);
        if (failure.isEmpty())
            out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
        out.close();
        if (failure.isEmpty())
            failure = FileReplace::renameData(side, file2);
        if (!failure.isEmpty())
            QFile::remove(side);
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}
