// Moving one data file between two locations, changing its form on the way: fetch into a local file,
// decrypt, unzip or zip, encrypt, store.
#include "transport/vuskConnection.h"

#include "base/DateFields.h"
#include "base/SparseWrite.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/StdZipUnzip.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/vuskSyncModule.h"
#include "platform/FileSystem.h"
#include "transport/ExchangeKind.h"
#include "transport/FileReplace.h"
#include "transport/SocketModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The date (as StdModul::GetFileDate gives it), size and permissions a copy of the file takes, from one look
// at it, which `seen` gets; false when there was nothing to look at. Without withRights the permissions are
// left to the caller.
bool lookAtContent(DataFileTransfer& copy, struct stat& seen, bool withRights)
{
    copy.date.clear();
    copy.size = 0;
    copy.permissions = {};
    // An archive decrypted on its way has the rights a new file of the user's has, as one decrypted into a file.
    if (copy.decryptedOnTheWay) {
        copy.size = copy.decryptedFile ? qint64(::lseek(copy.decryptedFile->handle(), 0, SEEK_END))
                                       : qint64(copy.decrypted.size());
        copy.permissions = FileReplace::rightsOfMode(0666, false);
        return false;
    }
    // Content read through a descriptor is what its look showed; anything else is asked by its name.
    struct stat& st = seen;
    if (copy.contentOpened && copy.contentLooked) {
        st = copy.contentStat;
    } else {
        const QByteArray name = QFile::encodeName(copy.content);
        if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
            return false;
    }
    copy.size = st.st_size;
    copy.date =
        DateFields::dateText(DateFields::utcToLocalNow(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC)));
    // A content read through its descriptor is named only where its mode bits do not answer.
    if (withRights)
        copy.permissions = FileReplace::rightsOfCopy(
            [&copy] {
                QString unproven;
                copy.nameContent(unproven);
                return copy.content;
            },
            st,
            copy.contentOpened ? copy.source : QString());
    return true;
}

// The rights of a file fetched from the exchange folder: those its sender recorded (recorded, -1 for none),
// else those of a data file on a path that nobody but the user could have given it its mode, else read and
// write for the user alone. A data file on a disk that keeps no modes gives no execute right.
QFileDevice::Permissions rightsOfFetch(const DataFileTransfer& copy, int recorded)
{
    const bool onPath = copy.source.startsWith(QLatin1Char('/'));
    if (recorded >= 0)
        return FileReplace::rightsOfMode(mode_t(recorded), !onPath || FileSystem::keepsModes(copy.source));
    // The data file the fetch opened, else the one its name holds.
    struct stat st;
    if (copy.opened && copy.contentLooked)
        st = copy.contentStat;
    const bool looked = copy.opened ? copy.contentLooked || ::fstat(*copy.opened, &st) == 0
                                    : onPath && ::stat(QFile::encodeName(copy.source).constData(), &st) == 0;
    if (looked && (st.st_uid == ::geteuid() || st.st_uid == 0))
        return FileReplace::rightsOfCopy(
            copy.opened ? FileSystem::openFilePath(*copy.opened) : copy.source, st, copy.source);
    return FileReplace::rightsOfMode(0600, false);
}

// Local copies go in blocks of this size, letting the window work in between.
constexpr qint64 CopyBlock = 5000;
// A multiple of CopyBlock.
constexpr qint64 CopyChunk = 13 * CopyBlock;
// "Kopiervorgang abgebrochen": a copy, a packing or an unpacking stopped by "Abbrechen".
constexpr int CopyCancelled = 9020;
// Files up to this size are packed in memory on their way into the cipher.
constexpr qint64 PackInMemory = 64 << 20;
// From this size on, packing and the cipher take long enough that the window names the step.
constexpr qint64 NameStepsFrom = 1 << 20;

qint64 fileLength(const QString& file)
{
    return QFileInfo(file).size();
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

// The client bounds of one download, lifted again on every way out of the call.
class DownloadBound
{
public:
    DownloadBound(FtpClient& ftp, HttpClient& http, qint64 bound)
        : m_ftp(ftp)
        , m_http(http)
    {
        m_ftp.MaxDownload = bound;
        m_http.MaxDownload = bound;
    }
    DownloadBound(const DownloadBound&) = delete;
    DownloadBound& operator=(const DownloadBound&) = delete;
    ~DownloadBound()
    {
        m_ftp.MaxDownload = -1;
        m_http.MaxDownload = -1;
    }

private:
    FtpClient& m_ftp;
    HttpClient& m_http;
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

// The text of a failed zip or unzip: the step's text and the library's message, or its error number.
QString zipFailure(int stepText, int numberText, int rc)
{
    return StdRes::GetText(stepText) + QLatin1Char(' ') +
           (rc == 0 ? StdZipUnzip::LastMessage()
                    : QLatin1Char('(') + StdRes::GetText(numberText) + QLatin1Char(' ') + QString::number(rc) +
                          QLatin1Char(')'));
}

// Packs or unpacks on a worker thread (the window keeps answering, "Abbrechen" stops the work); the
// library's code, and its last message as this thread's. `failed` gets the failure of a work that threw
// (its output is then of no use), "" when it ended normally.
int zipAway(vuskConnection& conn,
            qint64 size,
            const QString& step,
            const std::function<int(const StdZipUnzip::ZipWatch&)>& zip,
            QString& failed)
{
    int rc = StdZipUnzip::ZipWriteError;
    QString message = StdZipUnzip::LastMessage();
    failed = conn.WorkAway(size, step, [&](WorkTicket& ticket) {
        StdZipUnzip::SetLastMessage(message);
        const StdZipUnzip::ZipWatch watch{[&](double share) { ticket.progress(qint64(share * double(size)), size); },
                                          [&] { return ticket.cancelled(); }};
        rc = zip(watch);
        message = StdZipUnzip::LastMessage();
    });
    StdZipUnzip::SetLastMessage(message);
    return rc;
}

// What packing the copy's file is called in a failure.
QString packing(const DataFileTransfer& copy)
{
    return QStringLiteral("Komprimieren von ") + StdModul::FileName(copy.source);
}

// The name of the packed entry: the content's own, or the source's where the content is read through its
// descriptor.
QString entryOf(const DataFileTransfer& copy)
{
    return copy.contentOpened ? QFileInfo(copy.source).fileName() : QString();
}

// Packs the content into a new temporary archive, which copy.own then holds; "" or the failure.
QString zipContent(vuskConnection& conn, DataFileTransfer& copy, qint64& bytesuncompr, qint64& bytescompr)
{
    const QString archive = vuskSyncModule::NewTempFile(QString(), QStringLiteral(".zip"));
    StdZipUnzip::SetLastMessage(StdRes::GetText(Text::ZipLibraryMissing));
    const QString content = copy.content;
    const QString entry = entryOf(copy);
    QString failed;
    const int rc = zipAway(
        conn,
        copy.size,
        packing(copy),
        [&](const StdZipUnzip::ZipWatch& watch) { return StdZipUnzip::ZipFile(content, archive, &watch, entry); },
        failed);
    if (QFileInfo::exists(copy.content))
        bytesuncompr = fileLength(copy.content);
    if (QFileInfo::exists(archive))
        bytescompr = fileLength(archive);
    copy.own.reset(archive);
    if (!failed.isEmpty())
        return failed;
    if (rc == StdZipUnzip::ZipCancelled)
        return StdRes::GetText(CopyCancelled);
    if (!StdModul::FileExists(archive))
        return zipFailure(4058, 9001, rc);
    copy.content = archive;
    copy.contentOpened = false;
    copy.zippedHere = true;
    return {};
}

// Packs the content into an archive in memory (copy.packed), for a destination that encrypts it straight
// into its file; "" or the failure.
QString zipContentToMemory(vuskConnection& conn, DataFileTransfer& copy, qint64& bytesuncompr, qint64& bytescompr)
{
    StdZipUnzip::SetLastMessage(StdRes::GetText(Text::ZipLibraryMissing));
    int rc = 0;
    if (!copy.packedAhead) {
        const QString content = copy.content;
        const QString entry = entryOf(copy);
        QByteArray packed;
        QString failed;
        rc = zipAway(
            conn,
            copy.size,
            packing(copy),
            [&](const StdZipUnzip::ZipWatch& watch) {
                return StdZipUnzip::ZipFileToBytes(content, packed, &watch, entry);
            },
            failed);
        if (!failed.isEmpty())
            return failed;
        copy.packed = packed;
    }
    bytesuncompr = copy.size;
    bytescompr = copy.packed.size();
    if (rc == StdZipUnzip::ZipCancelled)
        return StdRes::GetText(CopyCancelled);
    if (rc != 0)
        return zipFailure(4058, 9001, rc);
    copy.zippedHere = true;
    return {};
}

// The archive's entry unpacked straight into the side file the caller holds, from the archive decrypted on the
// way, the descriptor the fetch read through, or the file content names; the library's code. `archiveSize`
// gets the archive's bytes.
int unzipIntoHeld(
    vuskConnection& conn, DataFileTransfer& copy, const QString& entry, qint64& archiveSize, QString& failed)
{
    QFile named;
    int archive = copy.decryptedFile ? copy.decryptedFile->handle() : copy.contentHandle();
    if (!copy.decryptedOnTheWay && archive < 0) {
        named.setFileName(copy.content);
        if (!named.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            StdZipUnzip::SetLastMessage(QStringLiteral("unzip: cannot find or open ") + copy.content);
            return StdZipUnzip::UnzipNotAnArchive;
        }
        archive = int(named.handle());
    }
    const bool inMemory = copy.decryptedOnTheWay && !copy.decryptedFile;
    archiveSize = inMemory ? qint64(copy.decrypted.size()) : copy.size;
    const QByteArray& bytes = copy.decrypted;
    const int target = copy.destinationHandle;
    const qint64 expected = copy.expected;
    qint64 unpacked = 0;
    const int rc = zipAway(
        conn,
        archiveSize,
        QStringLiteral("Entpacken von \"") + entry + QLatin1Char('"'),
        [&](const StdZipUnzip::ZipWatch& watch) {
            return inMemory ? StdZipUnzip::UnzipInto(bytes, target, entry, expected, unpacked, &watch)
                            : StdZipUnzip::UnzipInto(archive, target, entry, expected, unpacked, &watch);
        },
        failed);
    copy.unpacked = unpacked;
    // The archive has done its work.
    copy.decrypted = QByteArray();
    copy.decryptedFile.reset();
    return rc;
}

// Unpacks the archive's entry into a new temporary, which copy.own then holds, or straight into the side file
// the caller holds; never more bytes than the index records. "" or the failure.
QString unzipContent(vuskConnection& conn, DataFileTransfer& copy, qint64& bytesuncompr, qint64& bytescompr)
{
    const bool intoHeld = copy.unpacksIntoHeld();
    const QString unpacked =
        intoHeld
            ? QString()
            : vuskSyncModule::NewTempFile(vuskConnection::LocalDataName(copy.destinationForm, QString()), QString());
    // The member is the file's name as it stands: blanks at either end belong to it.
    const QString entry = copy.entry.isEmpty() ? PathNames::FileName(copy.destinationForm) : copy.entry;
    StdZipUnzip::SetLastMessage(StdRes::GetText(Text::UnzipLibraryMissing));
    const QString content = copy.content;
    const qint64 expected = copy.expected;
    QString failed;
    int rc = 0;
    if (intoHeld) {
        rc = unzipIntoHeld(conn, copy, entry, bytescompr, failed);
        bytesuncompr = copy.unpacked;
    } else {
        rc = zipAway(
            conn,
            QFileInfo(content).size(),
            QStringLiteral("Entpacken von \"") + entry + QLatin1Char('"'),
            [&](const StdZipUnzip::ZipWatch& watch) {
                return StdZipUnzip::UnzipFile(content, unpacked, entry, expected, &watch);
            },
            failed);
        if (QFileInfo::exists(unpacked))
            bytesuncompr = fileLength(unpacked);
        if (QFileInfo::exists(copy.content))
            bytescompr = fileLength(copy.content);
        copy.own.reset(unpacked);
    }
    if (!failed.isEmpty())
        return failed;
    if (rc == StdZipUnzip::ZipCancelled)
        return StdRes::GetText(CopyCancelled);
    // The failure names the file, quoted: blanks at its ends are part of it.
    const QString named = QStringLiteral(": \"") + entry + QLatin1Char('"');
    if (rc == StdZipUnzip::UnzipTooLarge)
        return StdRes::GetText(Text::UnzipFailed) + named + QStringLiteral(", mehr als die im Index verzeichneten ") +
               QString::number(copy.expected) + QStringLiteral(" Bytes");
    if (intoHeld ? rc != 0 : !StdModul::FileExists(unpacked))
        return zipFailure(4042, 4044, rc) + named;
    if (intoHeld) {
        copy.storedInto = true;
        return {};
    }
    copy.content = unpacked;
    copy.contentOpened = false;
    return {};
}

// The content brought into the destination's packed form; "" or the failure. A content of another size than
// the index records is not the file the index describes: cut short on the way, or not the data it claims
// to be.
QString changeForm(vuskConnection& conn, DataFileTransfer& copy, qint64& bytesuncompr, qint64& bytescompr)
{
    QString failure;
    if (!copy.sourceZipped && copy.destinationZipped && copy.packInMemory)
        failure = zipContentToMemory(conn, copy, bytesuncompr, bytescompr);
    else if (!copy.sourceZipped && copy.destinationZipped)
        failure = zipContent(conn, copy, bytesuncompr, bytescompr);
    else if (copy.sourceZipped && !copy.destinationZipped)
        failure = unzipContent(conn, copy, bytesuncompr, bytescompr);
    else
        bytesuncompr = bytescompr = copy.size;
    // A content kept as fetched has the size the look at it gave.
    const bool asFetched = !copy.sourceZipped && !copy.destinationZipped;
    const auto contentSize = [&] {
        return copy.storedInto         ? copy.unpacked
               : !copy.packed.isNull() ? qint64(copy.packed.size())
               : asFetched             ? copy.size
                                       : QFileInfo(copy.content).size();
    };
    if (failure.isEmpty() && copy.expected >= 0 && contentSize() != copy.expected)
        failure = ExchangeKind::sizeMismatch(contentSize(), copy.expected);
    return failure;
}

} // namespace

// "" when each local disk that the content of `bytes` bytes passes through has room for it (one copy per
// folder, counted together where two lie on one disk), else the refusal, which names the first folder of
// the disk. Refused before the first byte: a download that cannot fit would only fill the disk. A disk's room
// is asked once and counted down by what the copies through it took; it is asked again once the copies since
// would take more than half of what it had: near the limit every copy asks. (A copy that does not fit all
// the same fails on its write and leaves the old file.)
QString vuskConnection::roomFor(qint64 bytes, const QStringList& folders)
{
    struct Need
    {
        quint64 device = 0;
        QString folder;
        qint64 bytes = 0;
    };
    QList<Need> needs;
    for (const QString& folder : folders) {
        const auto known = m_roomDevice.constFind(folder);
        quint64 device = known != m_roomDevice.constEnd() ? *known : 0;
        const auto counted = [&] {
            return std::find_if(needs.begin(), needs.end(), [device](const Need& n) { return n.device == device; });
        };
        const auto room = known != m_roomDevice.constEnd() ? m_room.constFind(device) : m_room.constEnd();
        const qint64 before = counted() != needs.end() ? counted()->bytes : 0;
        if (room == m_room.constEnd() || room->taken + before + bytes > room->free / 2) {
            const qint64 free = FileSystem::freeBytes(folder, &device);
            if (free < 0)
                continue;
            m_roomDevice.insert(folder, device);
            m_room.insert(device, {free, 0});
        }
        if (const auto same = counted(); same != needs.end())
            same->bytes += bytes;
        else
            needs.append({device, StdModul::RemoveSeparator(folder), bytes});
    }
    for (const Need& need : std::as_const(needs)) {
        const Room& room = m_room[need.device];
        const qint64 free = room.free - room.taken;
        if (need.bytes > free)
            return QStringLiteral("nicht genug Platz in ") + need.folder + QStringLiteral(": ") +
                   QString::number(need.bytes) + QStringLiteral(" Bytes nötig, ") + QString::number(free) +
                   QStringLiteral(" Bytes frei");
    }
    for (const Need& need : std::as_const(needs))
        m_room[need.device].taken += need.bytes;
    return {};
}

// Fetch, change of form, store: the source's kind brings the content into a local file (decrypted), the
// change of form packs or unpacks it, the destination's kind stores it (encrypted). Each stage's temporary
// is deleted once the next stage has its own copy, and on every way out.
bool vuskConnection::CopyDocument(const QString& namesrc,
                                  const QString& namedst,
                                  const QString& unzipfile,
                                  bool allowzip,
                                  const QString& id,
                                  const QString& txt,
                                  const QString& encryptext,
                                  qint64& bytesuncompr,
                                  qint64& bytescompr)
{
    Missing = false;
    NameTaken = false;
    SourceReadAs.reset();
    DataFileTransfer copy;
    copy.source = namesrc;
    copy.destination = namedst;
    copy.destinationForm = DestinationForm;
    if (copy.destinationForm.isEmpty()) {
        copy.destinationForm = namedst;
        if (copy.destinationForm.endsWith(QLatin1Char('~')))
            copy.destinationForm.chop(1);
    }
    copy.intoSide = !DestinationForm.isEmpty() && DestinationForm != namedst;
    DestinationForm.clear();
    copy.destinationHandle = std::exchange(DestinationHandle, -1);
    copy.heldByCaller = copy.destinationHandle >= 0;
    copy.sourceHandle = std::exchange(SourceHandle, -1);
    copy.onFreeName = std::exchange(PlaceOnFreeName, false);
    if (const std::optional<struct stat> judged = std::exchange(SourceStat, std::nullopt);
        judged && copy.sourceHandle >= 0) {
        copy.contentStat = *judged;
        copy.contentLooked = true;
    }
    copy.entry = unzipfile;
    copy.encryptext = encryptext;
    copy.id = id;
    copy.text = txt;
    copy.sourceZipped = isZipName(namesrc, allowzip, encryptext);
    copy.destinationZipped = isZipName(copy.destinationForm, allowzip, encryptext);
    copy.sourceEncrypted = isEncryptedName(namesrc, encryptext);
    copy.destinationEncrypted = isEncryptedName(copy.destinationForm, encryptext);

    // The index's word on the content, good for this call only. It is a size in bytes only where the content's
    // own place counts in bytes: a connector's item records its own length, also when fetched into a side file.
    ExchangeKind& destination = exchange(namedst);
    copy.expected = exchange(copy.destinationForm).sizeInBytes() ? ExpectedSize : -1;
    ExpectedSize = -1;
    const std::optional<int> fetchedRights = std::exchange(FetchedRights, std::nullopt);
    copy.bound = transferBound(copy.expected, copy.sourceZipped, copy.sourceEncrypted);
    copy.maxSize = MaxSize;
    MaxSize = -1;
    if (copy.maxSize >= 0)
        copy.bound = copy.bound < 0 ? copy.maxSize : std::min(copy.bound, copy.maxSize);
    const DownloadBound clientBound(ftp, http, copy.bound);

    if ((copy.sourceEncrypted || copy.destinationEncrypted) && !SetKey()) {
        LastError = StdRes::GetText(TmpKey == QLatin1String("-") ? Text::KeyRefused : Text::KeyInvalid);
        return false;
    }
    raiseProgress(0, 0);

    ExchangeKind& source = exchange(namesrc);
    if (copy.expected > 0) {
        QStringList folders;
        if (namedst.startsWith(QLatin1Char('/')))
            folders << PathNames::ParentPath(namedst);
        // An archive unpacked into the side file from memory passes no temporary folder.
        const bool throughMemory = copy.unpacksIntoHeld() && Kind(namesrc) == LocationKind::Path &&
                                   (!copy.sourceEncrypted || (copy.bound >= 0 && copy.bound <= copy.DecryptInMemory));
        if ((source.remote() || copy.sourceEncrypted || copy.sourceZipped) && !throughMemory)
            folders << vuskSyncModule::TempPath();
        const QString refusal = roomFor(copy.expected, folders);
        if (!refusal.isEmpty()) {
            LastError = StdModul::FileName(copy.destinationForm) + QStringLiteral(": ") + refusal;
            return false;
        }
    }

    const QString localName = StdModul::FileName(copy.destinationForm);
    if (copy.sourceEncrypted && copy.expected >= NameStepsFrom)
        raiseStatus(QStringLiteral("entschlüssele ") + localName + QStringLiteral(" ..."));
    if (!source.fetch(copy)) {
        // A key the folder's key test accepts is the folder's key: data that does not decrypt under it is
        // damaged or cut short, and "wrong key" would send the user to change a correct key.
        if (LastError == StdRes::GetText(Text::DecryptWrongKey) && !TmpKeyTest.isEmpty() &&
            KeyCheckValue(TmpKey) == TmpKeyTest)
            LastError = StdRes::GetText(Text::DownloadFailed) + QStringLiteral(": ") + StdModul::FileName(namesrc) +
                        QStringLiteral(" ist beschädigt oder unvollständig (der Schlüssel passt zum Sync-Verzeichnis)");
        return false;
    }
    copy.fetchedRemotely = source.remote();
    // A content read through its descriptor is named only for a step that reads it by name: all but a copy
    // into the caller's file that packs nothing, and a plain copy into a local exchange folder, which both read
    // the descriptor.
    const bool byDescriptor = copy.destinationHandle >= 0 ? !copy.destinationZipped && !copy.destinationEncrypted
                                                          : !copy.sourceZipped && !copy.destinationZipped &&
                                                                !copy.sourceEncrypted && !copy.destinationEncrypted &&
                                                                !copy.intoSide && Kind(namedst) == LocationKind::Path;
    if (!byDescriptor && !copy.nameContent(LastError))
        return false;
    struct stat looked = {};
    const bool lookedAt = lookAtContent(copy, looked, !fetchedRights);
    if (fetchedRights)
        copy.permissions = rightsOfFetch(copy, *fetchedRights);
    copy.packInMemory = copy.destinationEncrypted && destination.encryptsFromMemory() && copy.size <= PackInMemory;
    // A local file packed into memory: the next ones can be packed ahead on workers, and this one may have
    // been.
    // What the caller judged of its source: an archive packed ahead is taken only for that very file. The look
    // at the content just made is the look at the caller's descriptor where the content names it.
    struct stat judged = {};
    const bool judgedLooked = lookedAt && copy.sourceHandle >= 0 && copy.contentHandle() == copy.sourceHandle;
    if (judgedLooked)
        judged = looked;
    if (copy.packInMemory && !copy.sourceZipped && copy.destinationZipped && !copy.fetchedRemotely &&
        (copy.content == namesrc ||
         (copy.sourceHandle >= 0 && (judgedLooked || ::fstat(copy.sourceHandle, &judged) == 0)))) {
        if (!m_packAhead && PackAheadFiles > 0) {
            m_packAhead = std::make_unique<PackAhead>(PackAheadFiles);
            // A local exchange folder takes the encrypted archives written ahead, still without a name.
            m_packAhead->setWriteFolder(m_localRoot);
        } else if (struct stat afterRead = {};
                   m_packAhead && m_packAhead->take(namesrc,
                                                    copy.packed,
                                                    keyBytes(),
                                                    &copy.encrypted,
                                                    &copy.written,
                                                    copy.sourceHandle >= 0 ? &judged : nullptr,
                                                    copy.sourceHandle,
                                                    &afterRead)) {
            copy.packedAhead = true;
            // Nothing reads the caller's file after this look.
            if (copy.sourceHandle >= 0)
                SourceReadAs = afterRead;
            ++PackedAhead;
            if (!copy.encrypted.isNull())
                ++EncryptedAhead;
            if (copy.written)
                ++WrittenAhead;
        }
    }

    if (copy.size >= NameStepsFrom && copy.sourceZipped != copy.destinationZipped)
        raiseStatus((copy.destinationZipped ? QStringLiteral("komprimiere ") : QStringLiteral("entpacke ")) +
                    StdModul::FileName(copy.destinationZipped ? namesrc : copy.destinationForm) +
                    QStringLiteral(" ..."));
    const QString failure = changeForm(*this, copy, bytesuncompr, bytescompr);
    if (!failure.isEmpty()) {
        LastError = failure;
        return false;
    }
    // A cancel heard while the content was fetched or packed: nothing of it reaches the destination.
    if (CancelFlag) {
        LastError = StdRes::GetText(CopyCancelled);
        return false;
    }

    // Unpacked into the side file already: it gets its rights and goes to the disk, as a copy into it would.
    if (copy.storedInto)
        return finishHeld(copy);

    raiseProgress(0, 0);
    // Named for every file: the bytes the destination reports while it encrypts are this step's.
    if (copy.destinationEncrypted)
        raiseStatus(QStringLiteral("verschlüssele ") + StdModul::FileName(namesrc) + QStringLiteral(" ..."));
    return destination.store(copy);
}

bool vuskConnection::finishHeld(const DataFileTransfer& copy)
{
    const QString failure = copy.heldByCaller ? QString() : FileReplace::flushData(copy.destinationHandle);
    if (!failure.isEmpty()) {
        LastError = QStringLiteral("Kopieren: ") + failure;
        return false;
    }
    // A file system that keeps no modes (a FAT stick) refuses the rights: the copy goes all the same.
    ::fchmod(copy.destinationHandle, FileReplace::modeOf(copy.permissions));
    if (!copy.fetchedRemotely)
        raiseProgress(copy.unpacked, copy.unpacked);
    return true;
}

// Everything from in to out in large blocks, holes kept as holes; the progress moves in steps of CopyBlock
// bytes where asked for, and "Abbrechen" or a stop cuts the copy at the next block, not at the file's end.
// "" or the failure.
QString vuskConnection::copyBlocks(int in, int out, bool progress, const struct stat* seen)
{
    struct stat st;
    if (seen)
        st = *seen;
    else if (::fstat(in, &st) != 0)
        return qt_error_string(errno);
    const qint64 total = st.st_size;
    if (progress)
        raiseProgress(0, total);
    qint64 done = 0;
    // The window gets a pass every few milliseconds, not one per block: a pass costs more than a block.
    QElapsedTimer sincePass;
    const auto passAndCancel = [&]() -> QString {
        if (!sincePass.isValid() || sincePass.elapsed() >= 10) {
            QCoreApplication::processEvents();
            sincePass.start();
        }
        return CancelFlag ? StdRes::GetText(CopyCancelled) : QString();
    };
    QByteArray buffer(CopyChunk, Qt::Uninitialized);
    SparseWrite::DescriptorWriter writer(out);
    QString failure = SparseWrite::ReadBlocks(
        in,
        total,
        buffer,
        [&](const char* data, qint64 n) {
            QString failed = passAndCancel();
            if (failed.isEmpty())
                failed = writer.write(data, n);
            if (!failed.isEmpty())
                return failed;
            for (qint64 step = CopyBlock; progress; step += CopyBlock) {
                const qint64 at = std::min(step, n);
                raiseProgress(done + at, total);
                if (at == n)
                    break;
            }
            done += n;
            return QString();
        },
        [&](qint64 n) {
            QString failed = passAndCancel();
            if (failed.isEmpty())
                failed = writer.skip(n);
            done += n;
            if (failed.isEmpty() && progress)
                raiseProgress(done, total);
            return failed;
        },
        SparseWrite::MayHaveHoles(st));
    if (failure.isEmpty())
        failure = writer.finish();
    return failure;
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
        if (failure.isEmpty())
            failure = copyBlocks(int(in.handle()), int(out.handle()), true);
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

QString vuskConnection::CopyIntoOpen(
    const QString& source, int target, bool progress, int sourceHandle, const struct stat* sourceStat, bool toDisk)
{
    // Descriptors are copied between as they are: a QFile around one asks the system what it already knows.
    QFile in;
    if (sourceHandle < 0) {
        in.setFileName(source);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return in.errorString();
    }
    QString failure = copyBlocks(sourceHandle >= 0 ? sourceHandle : int(in.handle()),
                                 target,
                                 progress,
                                 sourceHandle >= 0 ? sourceStat : nullptr);
    if (failure.isEmpty() && toDisk)
        failure = FileReplace::flushData(target);
    return failure;
}

QString vuskConnection::WorkAway(qint64 bytes, const QString& step, const std::function<void(WorkTicket&)>& work)
{
    const QString reason = bytes < WorkAwayFrom ? OffThread::runHere(work)
                                                : OffThread::run(
                                                      work,
                                                      [this] { return CancelFlag; },
                                                      [this](qint64 done, qint64 total) {
                                                          if (!m_quietProgress)
                                                              raiseProgress(done, total);
                                                      });
    return reason.isEmpty() ? QString() : step + QStringLiteral(" fehlgeschlagen: ") + reason;
}

bool vuskConnection::WantsUploadsAhead() const
{
    return m_packAhead && !m_packAhead->full();
}

void vuskConnection::PrepareUpload(const QString& localfile)
{
    if (m_packAhead)
        m_packAhead->prepare(localfile, keyBytes());
}

QByteArray vuskConnection::keyBytes()
{
    if (TmpKey.isEmpty() || TmpKey == QLatin1String("-"))
        return {};
    if (TmpKey != m_keyBytesOf || m_keyBytes.isEmpty()) {
        m_keyBytes = SocketModule::KeyBytes(TmpKey);
        m_keyBytesOf = TmpKey;
    }
    return m_keyBytes;
}

void vuskConnection::ForgetUpload(const QString& localfile)
{
    if (m_packAhead)
        m_packAhead->forget(localfile);
}

void vuskConnection::DropPreparedUploads()
{
    if (m_packAhead)
        m_packAhead->drop();
}
