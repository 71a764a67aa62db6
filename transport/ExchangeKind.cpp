#include "transport/ExchangeKind.h"

#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/vuskSyncModule.h"
#include "platform/OpenFileName.h"
#include "transport/SocketModule.h"
#include "transport/vuskConnection.h"
#include "transport/vuskProtocolHandler.h"

#include <QFileInfo>

#include <unistd.h>

ExchangeKind::ExchangeKind(vuskConnection& connection)
    : c(connection)
{}

ExchangeKind::~ExchangeKind() = default;

bool ExchangeKind::copyDocument(const QString& from, const QString& to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
    return true;
}

bool ExchangeKind::removeDocument(const QString& nameId)
{
    Q_UNUSED(nameId);
    c.LastError = StdRes::GetText(Text::NotSupported);
    return false;
}

bool ExchangeKind::putBack(const QString& from, const QString& to)
{
    c.LastError.clear();
    c.Missing = false;
    c.GetDocument(to);
    if (!c.Missing || !c.LastError.isEmpty())
        return false;
    return renameDocument(from, to);
}

ExchangeKind::Lock ExchangeKind::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    Lock outcome = Lock::Failed;
    if (!lockFree(name, outcome, heldText))
        return outcome;
    c.SaveDocument(name, stamp, false);
    // A lock that was not written protects nothing: say so instead of working unlocked.
    return c.LastError.isEmpty() ? Lock::Taken : Lock::Failed;
}

// AN ANSWER THAT DID NOT COME IS NO "NO"
//
// A request that puts the lock in place may have been done by the server although its answer was lost (no
// answer, the connection closed, a 5xx of a front before the server). Reported as failed, such a lock would
// stand with this run's text while nobody knows it for theirs, and stop every computer until it is stale.
// So after a failure the run reads what stands there: its own text first is the lock taken; another's is
// that run's lock (a text of this run's behind it goes with the holder's unlock); none is no lock. When even
// that look fails, unknown is set: the lock may be this run's, and its note stays.
ExchangeKind::Lock
ExchangeKind::takeLockLooking(const QString& name, const QString& stamp, QString& held, bool& unknown)
{
    unknown = false;
    const Lock outcome = takeLock(name, stamp, held);
    if (outcome != Lock::Failed)
        return outcome;
    const QString error = c.LastError;
    c.LastError.clear();
    c.Missing = false;
    const QString text = getDocument(name);
    const QString unread = c.LastError;
    const bool missing = c.Missing;
    c.LastError = error;
    c.Missing = false;
    if (!unread.isEmpty()) {
        unknown = true;
        StdLog::WriteLog(QStringLiteral("(lock not confirmed, not read: ") + unread + QLatin1Char(')'), 3);
        return outcome;
    }
    if (text.startsWith(stamp)) {
        StdLog::WriteLog(QStringLiteral("(lock in place although its request failed: ") + error + QLatin1Char(')'), 3);
        c.LastError.clear();
        return Lock::Taken;
    }
    if (missing || text.isEmpty() || text == QLatin1String("-"))
        return outcome;
    held = text;
    held.remove(stamp);
    if (held.isEmpty())
        held = text;
    return Lock::Held;
}

bool ExchangeKind::lockFree(const QString& name, Lock& outcome, QString& heldText)
{
    const QString text = c.GetDocument(name);
    if (!c.LastError.isEmpty()) {
        outcome = Lock::Failed;
        return false;
    }
    if (!text.isEmpty() && text != QLatin1String("-")) {
        heldText = text;
        outcome = Lock::Held;
        return false;
    }
    return true;
}

QString ExchangeKind::getPointer(const QString& name)
{
    // The clients stop an answer at their document bound, before its bytes lie in memory.
    const qint64 ftpBound = c.ftp.MaxDocument;
    const qint64 httpBound = c.http.MaxDocument;
    c.ftp.MaxDocument = SyncConnection::PointerBound;
    c.http.MaxDocument = SyncConnection::PointerBound;
    const QString text = getDocument(name);
    c.ftp.MaxDocument = ftpBound;
    c.http.MaxDocument = httpBound;
    return text;
}

int DataFileTransfer::contentHandle() const
{
    if (!contentOpened)
        return -1;
    if (sourceHandle >= 0)
        return sourceHandle;
    return opened ? *opened : -1;
}

std::shared_ptr<const int> DataFileTransfer::hold(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
}

bool DataFileTransfer::nameContent(QString& error)
{
    const int fd = contentHandle();
    if (fd < 0 || !content.isEmpty())
        return true;
    content = contentLooked ? OpenFileName::of(fd, contentStat) : OpenFileName::of(fd);
    if (content.isEmpty())
        error = source + QStringLiteral(": ") + OpenFileName::problem(fd, contentLooked ? &contentStat : nullptr);
    return !content.isEmpty();
}

QString ExchangeKind::fetchTarget(DataFileTransfer& copy, const QString& fileName)
{
    copy.own.reset(vuskSyncModule::NewTempFile(fileName, QString()));
    return copy.own.path();
}

namespace {

// The message of a cipher's answer; empty when it is done.
QString cipherMessage(int rc, const QString& error)
{
    if (rc == SocketModule::CipherNoLibrary)
        return StdRes::GetText(Text::EncryptLibraryMissing);
    if (rc != SocketModule::CipherDone)
        return QLatin1String("encrypt: ") + error;
    return {};
}

} // namespace

QString ExchangeKind::encryptInto(const DataFileTransfer& copy, const QString& target)
{
    // On a worker: a large file takes seconds, and the window answers meanwhile.
    QString error;
    int rc = SocketModule::CipherFileError;
    const QString key = c.TmpKey;
    const QString plain = copy.content;
    const QString failed =
        c.WorkAway(QFileInfo(plain).size(),
                   QStringLiteral("Verschlüsseln von ") + StdModul::FileName(copy.source),
                   [&](WorkTicket& ticket) { rc = SocketModule::EncryptFileAway(plain, target, key, ticket, &error); });
    if (!failed.isEmpty())
        return failed;
    if (rc == SocketModule::CipherCancelled)
        return StdRes::GetText(Text::UploadCancelled);
    return cipherMessage(rc, error);
}

QString ExchangeKind::encryptInto(const QByteArray& plain, QFile& target)
{
    QString error;
    const int rc = SocketModule::EncryptBytes(plain, target, c.TmpKey, &error);
    return cipherMessage(rc, error);
}

QString ExchangeKind::encryptPackedInto(const DataFileTransfer& copy, QFile& target)
{
    if (copy.encrypted.isNull())
        return encryptInto(copy.packed, target);
    QString error;
    const int rc = SocketModule::WriteEncryptedBytes(copy.encrypted, target, &error);
    return cipherMessage(rc, error);
}

QString ExchangeKind::fileToSend(const DataFileTransfer& copy, ScopedTempFile& encrypted)
{
    if (!copy.destinationEncrypted)
        return copy.content;
    encrypted.reset(vuskSyncModule::NewTempFile(QString(), QString()));
    c.LastError = encryptInto(copy, encrypted.path());
    return c.LastError.isEmpty() ? encrypted.path() : QString();
}

QString ExchangeKind::sizeMismatch(qint64 size, qint64 expected)
{
    return QStringLiteral("Die Datei hat nicht die im Index verzeichnete Größe (") + QString::number(size) +
           QStringLiteral(" statt ") + QString::number(expected) + QStringLiteral(" Bytes)");
}

QString ExchangeKind::tooLarge(qint64 size, qint64 bound)
{
    return QStringLiteral("Die Datei ist zu groß (") + QString::number(size) + QStringLiteral(" Bytes, höchstens ") +
           QString::number(bound) + QStringLiteral(")");
}

void ExchangeKind::progress(qint64 bytes, qint64 bytestotal)
{
    c.raiseProgress(bytes, bytestotal);
}

void ExchangeKind::status(const QString& text)
{
    c.raiseStatus(text);
}

bool ExchangeKind::refuseLink(const QString& path)
{
    return c.refuseLink(path);
}

void ExchangeKind::setLocalRoot(const QString& folder)
{
    c.m_localRoot = folder;
}

const QString& ExchangeKind::localRoot() const
{
    return c.m_localRoot;
}

const QString& ExchangeKind::connectUrl() const
{
    return c.ConnectUrl;
}

vuskProtocolHandler& ExchangeKind::handlerFor(const QString& location)
{
    int nr = 0;
    c.GetProtocolHandler(location, nr);
    c.Handler = c.Handlers.at(nr - 1);
    return *c.Handler;
}

QList<SyncConnection::FolderFile> ExchangeKind::listSideFiles(const QString& folder)
{
    Q_UNUSED(folder);
    return {};
}

QStringList ExchangeKind::listNames(const QString& folder, const QString& start)
{
    Q_UNUSED(folder);
    Q_UNUSED(start);
    return {};
}

bool ExchangeKind::renewLock(const QString& name, const QString& stamp)
{
    Q_UNUSED(name);
    Q_UNUSED(stamp);
    return false;
}

bool ExchangeKind::writeProbe(const QString& name)
{
    Q_UNUSED(name);
    return false;
}

QDateTime ExchangeKind::documentDate(const QString& name)
{
    Q_UNUSED(name);
    return {};
}

void ExchangeKind::rememberTag(const QString& name, const QString& stamp, const QString& tag)
{
    if (tag.isEmpty())
        c.m_seenTags.remove(name);
    else
        c.m_seenTags.insert(name, {stamp, tag});
}

QString ExchangeKind::tagOf(const QString& name, const QString& stamp) const
{
    const auto seen = c.m_seenTags.constFind(name);
    return seen != c.m_seenTags.constEnd() && seen->stamp == stamp ? seen->tag : QString();
}

std::optional<bool> ExchangeKind::honoursIfMatch(const QString& server) const
{
    const auto known = c.m_ifMatchHonoured.constFind(server);
    return known == c.m_ifMatchHonoured.constEnd() ? std::nullopt : std::optional<bool>(*known);
}

void ExchangeKind::noteIfMatch(const QString& server, bool honoured)
{
    c.m_ifMatchHonoured.insert(server, honoured);
}
