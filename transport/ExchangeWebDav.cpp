#include "transport/ExchangeWebDav.h"

#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncDatabase.h"
#include "core/vuskSyncModule.h"
#include "transport/DocumentRotation.h"
#include "transport/SocketModule.h"
#include "transport/WebDavNames.h"
#include "transport/vuskConnector_WebDAV.h"

#include "transport/WebAnswer.h"
#include "transport/vuskConnection.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTimeZone>

#include <algorithm>

#include <optional>

namespace {

using WebAnswer::logBodyLines;
using WebAnswer::success;

// A WebDAV answer below 400 is success; no answer at all (0) is not.
bool accepted(qint16 status)
{
    return status > 0 && status < 400;
}

// A listed modification time, "Tue, 15 Dec 2026 02:31:47 GMT", in UTC; invalid in any other form.
QDateTime httpDate(const QString& listed)
{
    const QString text = listed.trimmed();
    if (!text.endsWith(QLatin1String(" GMT")))
        return {};
    QDateTime when = QLocale::c().toDateTime(text.chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    when.setTimeZone(QTimeZone::utc());
    return when;
}

} // namespace

QString ExchangeWebDav::davRequestUrl(const QString& location) const
{
    // The exchange folder is used as the user wrote it; the names below it come from the system (documents,
    // data files, sub-folders of data files) and are encoded, so blanks, "%", "#" and umlauts arrive intact.
    const bool folderEnds = connectUrl().endsWith(QLatin1Char('/')) || connectUrl().endsWith(QLatin1Char('\\'));
    if (folderEnds && vuskConnection::IsWebKind(vuskConnection::KindOf(connectUrl())) &&
        location.startsWith(connectUrl()) && location.size() > connectUrl().size()) {
        QString rest = location.mid(connectUrl().size());
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QStringList segments = rest.split(QLatin1Char('/'));
        for (QString& segment : segments)
            segment = WebDavNames::EncodeSegment(segment);
        return connectUrl() + segments.join(QLatin1Char('/'));
    }
    // A name keeps the blanks at its ends: " a.txt" is another file than "a.txt".
    return PathNames::ParentPath(location) + WebDavNames::EncodeSegment(PathNames::FileName(location));
}

QString ExchangeWebDav::getDocument(const QString& name)
{
    const QString url = davRequestUrl(name);
    c.http.GetDocument(url);
    if (c.http.Returnvalue / 100 == 3)
        c.http.FollowRedirect(url, [this](const QString& target) { c.http.GetDocument(target); });
    proxyWarning();
    if (ScriptReplyFailed())
        return QString();
    return documentFromAnswer();
}

QByteArray ExchangeWebDav::getDocumentUtf8(const QString& name)
{
    const QString url = davRequestUrl(name);
    QString tag;
    QByteArray bytes = documentViaFile([this, &url, &tag](const QString& file) {
        c.http.GetFile(url, file);
        if (c.http.Returnvalue / 100 == 3)
            c.http.FollowRedirect(url, [this, &file](const QString& target) { c.http.GetFile(target, file); });
        // A weak tag does not say the bytes are the same.
        tag = c.http.HeaderField(QStringLiteral("ETag"));
        if (tag.startsWith(QLatin1String("W/")))
            tag.clear();
        proxyWarning();
    });
    // The tag of what was read, for a save that replaces only that.
    if (c.LastError.isEmpty() && !c.Missing)
        rememberTag(name, SyncDatabase::Stamp(bytes), tag);
    return bytes;
}

// The rotation of transport/DocumentRotation.cpp over WebDAV: PUT to the save's own upload, DELETE and MOVE of
// the backups, MOVE of the document to ".backup1" and of the upload to the document. Every step is
// judged, so a failed upload or final MOVE is reported and the old document stays under its name.
QString ExchangeWebDav::saveDocument(const QString& urlstr, const QString& text, bool nohttp)
{
    Q_UNUSED(nohttp);
    class Store : public DocumentStore
    {
    public:
        explicit Store(ExchangeWebDav& kind)
            : dav(kind)
            , http(kind.c.http)
        {}
        bool putDocument(const QString& name, const QString& data) override
        {
            http.PutDocument(dav.davRequestUrl(name), StdModul::FromAnsiBytes(TextFile::encode(data)));
            return judge(success(http.Returnvalue));
        }
        bool removeDocument(const QString& name) override
        {
            http.DeleteDocument(dav.davRequestUrl(name));
            return judge(accepted(http.Returnvalue));
        }
        bool renameDocument(const QString& from, const QString& to) override
        {
            http.RenameDocument(dav.davRequestUrl(from), dav.davRequestUrl(to));
            return judge(success(http.Returnvalue));
        }
        PutBack putBack(const QString& from, const QString& to) override
        {
            http.RenameDocument(dav.davRequestUrl(from), dav.davRequestUrl(to), false);
            if (http.Returnvalue == 412)
                return PutBack::NameTaken;
            return judge(success(http.Returnvalue)) ? PutBack::Done : PutBack::Failed;
        }
        QString lastError() const override { return error; }
        bool outcomeUnknown() const override { return unknown; }
        Holds holds(const QString& name, const QString& stamp) override
        {
            const QString before = dav.c.LastError;
            dav.c.LastError.clear();
            dav.c.Missing = false;
            const QByteArray now = dav.getDocumentUtf8(name);
            const bool read = dav.c.LastError.isEmpty();
            const bool missing = read && dav.c.Missing;
            looked = dav.c.LastError;
            dav.c.LastError = before;
            dav.c.Missing = false;
            if (!read)
                return Holds::Unknown;
            if (missing)
                return Holds::Nothing;
            return !stamp.isEmpty() && SyncDatabase::Stamp(now) == stamp ? Holds::Stamp : Holds::Other;
        }
        QString stillOwn() override
        {
            const QString lost = dav.c.LockLost(dav.c.SaveOnlyOver.has_value());
            if (!lost.isEmpty())
                dav.c.SaveLost = true;
            return lost;
        }
        // With the entity tag of the document the run read, a server that honours If-Match refuses a move of
        // any other (412); on a server that ignores it (nginx, rclone), or without a tag, what was moved is read
        // and put back when it is another. A move whose answer did not come, and rclone's 403 for the move of a
        // missing document, are judged by a look.
        Aside moveAsideIf(const QString& name, const QString& aside, const QString& stamp) override
        {
            QString tag = dav.tagOf(name, stamp);
            if (!tag.isEmpty() && !dav.ifMatchHonoured(name))
                tag.clear();
            http.RenameDocument(dav.davRequestUrl(name), dav.davRequestUrl(aside), true, tag);
            if (http.Returnvalue == 412)
                return Aside::Other;
            if (http.Returnvalue == 404)
                return Aside::Missing;
            if (!judge(success(http.Returnvalue)) && !unknown && http.Returnvalue != 403)
                return Aside::Failed;
            if (!success(http.Returnvalue))
                return lookAside(name, aside, stamp);
            if (!tag.isEmpty())
                return Aside::Done;
            switch (holds(aside, stamp)) {
            case Holds::Stamp:
                return Aside::Done;
            case Holds::Nothing:
                // Moved on at once: another save is between its steps.
                return Aside::Missing;
            case Holds::Other:
                putBack(aside, name);
                return Aside::Other;
            case Holds::Unknown:
                break;
            }
            // Moved, and not read back: it goes back, and the save fails with the reason, whatever the put-back
            // answers.
            const QString unread = looked;
            const PutBack back = putBack(aside, name);
            const bool backUnknown = back == PutBack::Failed && unknown;
            error = StdModul::FileName(aside) + QStringLiteral(" ließ sich nicht zurücklesen (") +
                    (unread.isEmpty() ? dav.httpErrorText() : unread) + QLatin1Char(')');
            unknown = false;
            if (back != PutBack::Failed)
                return Aside::Failed;
            return backUnknown && holds(name, QString()) != Holds::Other ? Aside::Unknown : Aside::Failed;
        }

    private:
        bool judge(bool ok)
        {
            error = ok ? QString() : dav.httpErrorText();
            unknown = !ok && (http.Returnvalue == 0 || http.Returnvalue >= 500);
            return ok;
        }
        // The move of the document aside was not answered (or rclone answered 403): moved when its name stands
        // empty and aside holds it; not moved while it stands under its name.
        Aside lookAside(const QString& name, const QString& aside, const QString& stamp)
        {
            const QString answer = error;
            const bool lostAnswer = unknown;
            const auto keep = qScopeGuard([&] {
                error = answer;
                unknown = false;
            });
            switch (holds(name, QString())) {
            case Holds::Stamp:
            case Holds::Other:
                return Aside::Failed;
            case Holds::Unknown:
                return lostAnswer ? Aside::Unknown : Aside::Failed;
            case Holds::Nothing:
                break;
            }
            switch (holds(aside, stamp)) {
            case Holds::Stamp:
                return Aside::Done;
            case Holds::Unknown:
                return lostAnswer ? Aside::Unknown : Aside::Failed;
            case Holds::Other:
            case Holds::Nothing:
                break;
            }
            return Aside::Missing;
        }
        ExchangeWebDav& dav;
        HttpClient& http;
        QString error;
        bool unknown = false;
        // Why the last look could not read.
        QString looked;
    };

    Store store(*this);
    if (!c.SaveOnlyOver)
        return SaveWithBackups(store, urlstr, text);
    bool lost = false;
    const QString error = SaveReplacingOnly(store, urlstr, text, *c.SaveOnlyOver, lost);
    c.SaveLost = lost;
    return error;
}

bool ExchangeWebDav::judged()
{
    if (accepted(c.http.Returnvalue))
        return true;
    c.LastError = httpErrorText();
    return false;
}

bool ExchangeWebDav::copyDocument(const QString& from, const QString& to)
{
    c.http.CopyDocument(davRequestUrl(from), davRequestUrl(to));
    return judged();
}

bool ExchangeWebDav::renameDocument(const QString& from, const QString& to)
{
    c.http.RenameDocument(davRequestUrl(from), davRequestUrl(to));
    c.Missing = c.http.Returnvalue == 404;
    return judged();
}

// A move with "Overwrite: F", which every server tried refuses with 412 when the name is taken.
bool ExchangeWebDav::putBack(const QString& from, const QString& to)
{
    c.http.RenameDocument(davRequestUrl(from), davRequestUrl(to), false);
    if (c.http.Returnvalue == 412) {
        c.LastError.clear();
        return false;
    }
    return judged();
}

bool ExchangeWebDav::deleteDocument(const QString& name, const QString& id)
{
    Q_UNUSED(id);
    c.http.DeleteDocument(davRequestUrl(name));
    return judged();
}

bool ExchangeWebDav::removeDocument(const QString& nameId)
{
    return deleteDocument(nameId, QString());
}

bool ExchangeWebDav::fetch(DataFileTransfer& copy)
{
    // The client's cancel lasts one request: one heard before the transfer began is looked at here.
    if (c.Cancel()) {
        c.LastError = StdRes::GetText(Text::DownloadCancelled);
        return false;
    }
    const QString target = fetchTarget(copy, vuskConnection::LocalDataName(copy.source, copy.encryptext));
    copy.content = target;
    StdModul::MakePath(StdModul::ParentPath(target));
    // The client decrypts while receiving and leaves no file when the data does not decrypt.
    c.http.Key = copy.sourceEncrypted ? c.TmpKey : QString();
    const QString url = davRequestUrl(copy.source);
    c.http.GetFile(url, target);
    if (c.http.Returnvalue / 100 == 3)
        c.http.FollowRedirect(url, [this, &target](const QString& redirected) { c.http.GetFile(redirected, target); });
    proxyWarning();
    c.http.Key.clear();
    return downloadArrived(target);
}

bool ExchangeWebDav::store(DataFileTransfer& copy)
{
    ScopedTempFile encrypted;
    const QString file = fileToSend(copy, encrypted);
    if (file.isEmpty())
        return false;
    const QString url = davRequestUrl(copy.destination);
    // A large upload can be cancelled while it goes: a file it leaves under a name that was free is named by
    // no index and goes again. Looked at only for large files, where one request more costs nothing.
    const bool ftpProxy = vuskConnection::KindOf(copy.destination) == vuskConnection::LocationKind::FtpProxy;
    const qint64 size = QFileInfo(file).size();
    const bool large = !ftpProxy && size >= LookBeforeUploadFrom;
    const bool nameWasFree = large && !c.Cancel() && listed(url) == Listed::No;
    // A large file goes once: a missing folder is made before it, not after a PUT refused at its end.
    if (nameWasFree && !c.Cancel() && listed(url.left(url.lastIndexOf(QLatin1Char('/')) + 1)) == Listed::No)
        makeFolders(url);
    // The bytes of the file that went out (as the client counts them): a server that got all of them may
    // still be storing the file.
    const qint64 counted = size;
    qint64 sent = 0;
    const QMetaObject::Connection sending =
        QObject::connect(&c.http, &HttpClient::Progress, &c.http, [&sent, counted](qint64 bytes, qint64 total) {
            if (total == counted)
                sent = bytes;
        });
    const auto stopWatching = qScopeGuard([&sending] { QObject::disconnect(sending); });
    const auto cancelled = [&] {
        if (nameWasFree)
            removeCancelledUpload(url, sent == counted);
        c.LastError = StdRes::GetText(Text::UploadCancelled);
        return false;
    };
    // A cancel heard before the request goes: the request would start afresh and send the whole file.
    if (c.Cancel())
        return cancelled();
    c.http.Key.clear();
    c.http.PutFile(url, file);
    if (!c.Cancel() && missingFolder()) {
        // A missing folder: the folders, then once more.
        makeFolders(url);
        if (!c.Cancel())
            c.http.PutFile(url, file);
    }
    if (c.Cancel())
        return cancelled();
    if (success(c.http.Returnvalue)) {
        // FTP through a proxy knows no PROPFIND; its answer is all there is.
        if (ftpProxy)
            return true;
        return storedWhole(url, copy.destination, size);
    }
    logBodyLines(c.http.Document);
    c.LastError = httpErrorText();
    return false;
}

void ExchangeWebDav::makeFolders(const QString& url)
{
    // Every folder on the way, from the top; a folder's address ends in "/" (nginx makes none without it).
    const QString server = WebDavNames::ServerPart(url);
    const QStringList segments = url.mid(server.size()).split(QLatin1Char('/'));
    QString folder = server.left(server.size() - 1);
    for (qsizetype i = 0; i + 1 < segments.size() && !c.Cancel(); ++i) {
        if (segments.at(i).isEmpty())
            continue;
        folder += QLatin1Char('/') + segments.at(i);
        c.http.MakePath(folder + QLatin1Char('/'));
    }
}

ExchangeWebDav::Listed ExchangeWebDav::listed(const QString& url)
{
    c.http.GetDirectory(url, 0);
    if (c.http.Returnvalue == 207)
        return Listed::Yes;
    return c.http.Returnvalue == 404 ? Listed::No : Listed::Unknown;
}

void ExchangeWebDav::removeCancelledUpload(const QString& url, bool wholeSent)
{
    // The user's cancel stopped the upload, not this clean-up: the client's own cancel is lifted for it.
    c.http.setCancel(false);
    // A server that got the whole file may store it only after the connection closed, or refuse to delete
    // it while it still writes: it is looked at (and deleted) for a short while, until it is gone.
    const QDeadlineTimer patience(wholeSent ? 1500 : 0);
    // A server that has not yet seen the cut connection end still writes what came, under the upload's name,
    // and keeps it once it has (rclone): it answers the look with 500 and the DELETE with 423 meanwhile. That
    // end is waited for, as long as a silent server is given for an answer.
    const QDeadlineTimer stillWriting(c.http.ResponseTimeout > 0 ? c.http.ResponseTimeout : 120000);
    bool deleted = false;
    Listed now = Listed::Unknown;
    for (;;) {
        now = listed(url);
        bool busy = now == Listed::Unknown && c.http.Returnvalue >= 500;
        if (now == Listed::Unknown && !busy)
            break;
        if (now == Listed::Yes) {
            c.http.DeleteDocument(url);
            deleted = accepted(c.http.Returnvalue);
            busy = c.http.Returnvalue == 423;
            StdLog::WriteLog(QStringLiteral("(cancelled upload removed: ") + url + QStringLiteral(", ") +
                                 QString::number(c.http.Returnvalue) + QLatin1Char(')'),
                             3);
        } else if (now == Listed::No && deleted) {
            return;
        }
        if (patience.hasExpired() && (!busy || stillWriting.hasExpired()))
            break;
        SocketModule::PumpMessage(100);
    }
    if (now == Listed::Unknown || (now == Listed::Yes && !deleted))
        StdLog::WriteLog(QStringLiteral("(cancelled upload perhaps left: ") + url + QStringLiteral(", ") +
                             QString::number(c.http.Returnvalue) + QLatin1Char(')'),
                         3);
}

// A full or broken server may answer a PUT with 201 and have stored nothing or part of it: the file
// counts as stored only when the server lists it with the size that was sent.
bool ExchangeWebDav::storedWhole(const QString& url, const QString& destination, qint64 size)
{
    c.http.GetDirectory(url, 0);
    const QString prefix =
        StdRes::GetText(Text::UploadOf) + QLatin1Char(' ') + StdModul::FileName(destination) + QLatin1Char(' ');
    if (c.http.Returnvalue != 207) {
        logBodyLines(c.http.Document);
        c.LastError = prefix + QStringLiteral("nicht bestätigt: ") + httpErrorText();
        return false;
    }
    QString stored;
    for (const vuskConnector_WebDAV::Resource& resource :
         vuskConnector_WebDAV::ParseMultiStatus(StdModul::ToAnsiBytes(c.http.Document))) {
        if (!resource.collection) {
            stored = resource.getcontentlength;
            break;
        }
    }
    bool number = false;
    const qint64 length = stored.toLongLong(&number);
    if (number && length == size)
        return true;
    c.LastError = prefix + QStringLiteral("nicht bestätigt: der Server hält ") +
                  (number ? QString::number(length) : QStringLiteral("keine")) + QStringLiteral(" statt ") +
                  QString::number(size) + QStringLiteral(" Bytes");
    return false;
}

bool ExchangeWebDav::missingFolder() const
{
    return c.http.Returnvalue == 403 || c.http.Returnvalue == 404 || c.http.Returnvalue == 409;
}

bool ExchangeWebDav::locksFolder() const
{
    return vuskConnection::KindOf(connectUrl()) == vuskConnection::LocationKind::WebDav;
}

// TAKING THE LOCK OF A WEBDAV FOLDER
//
// Two runs that find the folder free at the same moment must not both write the lock. Servers differ in
// what they refuse: a conditional PUT ("If-None-Match: *") only apache; a MKCOL of a folder that exists apache
// and nginx (one mkdir, which never makes a folder twice), but rclone makes it again; a MOVE that must not
// replace ("Overwrite: F", 412 when the target exists) all three, though as a look before the move. So:
//   1. the run enters a gate, the folder "<lock>~", made by MKCOL, and leaves a document of its own inside;
//      while another run is inside it (405) it waits; a gate whose content stays the same for ten seconds
//      was left by a run that died inside it and goes (one whose content changed has another run inside);
//   2. inside, the lock is read: one with a run's text is held; otherwise the lock's text goes to a document
//      of the run's own and is moved to the lock's name without replacing (a server that replaces anyway
//      replaces only what was free a moment ago); the lock read back must be this text;
//   3. the run leaves the gate.
// A lock document that stays empty (or "-") for a second is no run's: something else left it, and it goes.
// Waiting is timed, the window answers meanwhile, and the user's cancel ends it.
ExchangeKind::Lock ExchangeWebDav::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    const QString url = davRequestUrl(name);
    const QString gate = davRequestUrl(name + QLatin1Char('~')) + QLatin1Char('/');
    const QDeadlineTimer giveUp(30000);
    QDeadlineTimer gateLeft(10000);
    QString inside;
    // Whether the gate was ever found standing (405): only then did another run hold it.
    bool seenInside = false;
    for (int attempt = 0;; ++attempt) {
        c.http.MakePath(gate);
        if (c.http.Returnvalue == 201) {
            // This run's mark inside: a run waiting at the gate sees a new run in it as a change.
            c.http.PutDocument(gate + StdModul::RandomHex(6), QStringLiteral("-"));
            break;
        }
        if (cancelledLock())
            return Lock::Failed;
        // The exchange folder is made by the first run that writes into it.
        if (missingFolder() && attempt == 0) {
            makeFolders(url);
            continue;
        }
        // 405: the gate stands, another run is inside; 423: another run is making it right now (rclone holds
        // a name for the length of a request).
        const bool busy = c.http.Returnvalue == 405 || c.http.Returnvalue == 423;
        seenInside = seenInside || c.http.Returnvalue == 405;
        if (busy && giveUp.hasExpired() && !seenInside)
            return lockedByServer(name, heldText);
        if (!busy || giveUp.hasExpired()) {
            c.LastError = busy ? StdRes::GetText(Text::FolderLockedSince) : httpErrorText();
            return Lock::Failed;
        }
        // The gate's content as the server lists it: names, sizes and times.
        c.http.GetDirectory(gate, 1);
        QString now;
        if (c.http.Returnvalue == 207) {
            for (const vuskConnector_WebDAV::Resource& resource :
                 vuskConnector_WebDAV::ParseMultiStatus(StdModul::ToAnsiBytes(c.http.Document)))
                now += resource.href + QLatin1Char('|') + resource.getcontentlength + QLatin1Char('|') +
                       resource.getlastmodified + QLatin1Char('\n');
        }
        if (now != inside) {
            inside = now;
            gateLeft.setRemainingTime(10000);
        }
        if (gateLeft.hasExpired()) {
            c.http.DeleteDocument(gate);
            inside.clear();
            gateLeft.setRemainingTime(10000);
        } else if (!pauseForLock()) {
            return Lock::Failed;
        }
    }
    const Lock outcome = moveLockIntoPlace(name, url, stamp, heldText);
    const QString error = c.LastError;
    c.http.DeleteDocument(gate);
    c.LastError = error;
    return outcome;
}

// A server that answered 423 to every attempt at the gate, never 405: no run was seen inside it. A lock that
// stands under its name is another run's (held); otherwise the lock is the server's (a WebDAV lock on the
// folder, a server that refuses every change), and the message says so, not that a run holds the folder.
ExchangeKind::Lock ExchangeWebDav::lockedByServer(const QString& name, QString& heldText)
{
    c.LastError.clear();
    c.Missing = false;
    const QString text = c.GetDocument(name);
    const QString unread = c.LastError;
    const bool missing = c.Missing;
    c.Missing = false;
    if (unread.isEmpty() && !missing && !text.isEmpty() && text != QLatin1String("-")) {
        c.LastError.clear();
        heldText = text;
        return Lock::Held;
    }
    c.LastError =
        StdModul::FileName(name) +
        QStringLiteral(": der Server beantwortet jedes Anlegen der Sperre (MKCOL) mit HTTP 423 Locked; ") +
        (unread.isEmpty() ? QStringLiteral("eine Sperrdatei eines anderen Laufs steht dort nicht")
                          : QStringLiteral("die Sperrdatei ließ sich nicht lesen (") + unread + QLatin1Char(')'));
    return Lock::Failed;
}

ExchangeKind::Lock
ExchangeWebDav::moveLockIntoPlace(const QString& name, const QString& url, const QString& stamp, QString& heldText)
{
    const QString side = davRequestUrl(name + QStringLiteral(".~") + StdModul::RandomHex(6));
    c.http.PutDocument(side, StdModul::FromAnsiBytes(TextFile::encode(stamp)));
    if (!success(c.http.Returnvalue)) {
        c.LastError = httpErrorText();
        c.http.DeleteDocument(side);
        return Lock::Failed;
    }
    // Moved, the side document is gone; otherwise it goes here.
    auto dropSide = qScopeGuard([this, &side] { c.http.DeleteDocument(side); });
    const QDeadlineTimer giveUp(5000);
    std::optional<QDeadlineTimer> blankGoes;
    for (;;) {
        Lock outcome = Lock::Failed;
        if (!lockFree(name, outcome, heldText)) {
            cancelledLock();
            return outcome;
        }
        if (c.Missing) {
            blankGoes.reset();
        } else if (!blankGoes) {
            blankGoes = QDeadlineTimer(1000);
        } else if (blankGoes->hasExpired()) {
            blankGoes.reset();
            c.http.DeleteDocument(url);
            continue;
        }
        c.http.RenameDocument(side, url, false);
        if (success(c.http.Returnvalue)) {
            dropSide.dismiss();
            const QString after = c.GetDocument(name);
            if (!c.LastError.isEmpty()) {
                // Inside the gate, onto a name found free, the move was granted: the lock is ours though the
                // read-back failed. Counted as taken, the run removes it at its end (only while it holds our
                // text); reported as failed, it would stay on the server and keep every computer waiting.
                StdLog::WriteLog(
                    QStringLiteral("(lock moved into place, not read back: ") + c.LastError + QLatin1Char(')'), 3);
                c.LastError.clear();
                return Lock::Taken;
            }
            if (after.startsWith(stamp))
                return Lock::Taken;
            heldText = after;
            return Lock::Held;
        }
        // 412: a lock stands there now; 423: another run's move onto the same name is under way (rclone
        // holds a name for the length of a request). Either way the next look finds whose lock it is.
        if (c.http.Returnvalue != 412 && c.http.Returnvalue != 423) {
            c.LastError = httpErrorText();
            return Lock::Failed;
        }
        if (giveUp.hasExpired()) {
            c.LastError = StdRes::GetText(Text::FolderLockedSince);
            return Lock::Failed;
        }
        if (!pauseForLock())
            return Lock::Failed;
    }
}

bool ExchangeWebDav::pauseForLock()
{
    const QDeadlineTimer pause(100);
    while (!pause.hasExpired() && !c.Cancel())
        SocketModule::PumpMessage(int(pause.remainingTime()));
    return !cancelledLock();
}

bool ExchangeWebDav::cancelledLock()
{
    if (!c.Cancel())
        return false;
    c.LastError = StopSignals::CutText();
    return true;
}

bool ExchangeWebDav::renewLock(const QString& name, const QString& stamp)
{
    const QString url = davRequestUrl(name);
    c.http.GetDocument(url);
    const QString tag = c.http.HeaderField(QStringLiteral("ETag"));
    const QString text = c.http.Document;
    if (!success(c.http.Returnvalue) || !TextFile::decode(StdModul::ToAnsiBytes(text)).startsWith(stamp))
        return false;
    if (tag.isEmpty() || tag.startsWith(QLatin1String("W/")) || !ifMatchHonoured(name))
        return renewAside(name, stamp);
    c.http.AddHeader(QStringLiteral("If-Match"), tag);
    c.http.PutDocument(url, text);
    c.http.ClearHeaders();
    return success(c.http.Returnvalue);
}

// A PUT whose condition the server ignores would write over a lock another run put there since the look. A
// MOVE aside takes whatever lock is there in one step; only this run's own text is written fresh (its time is
// the lease's) and moved back without replacing. While it is aside another run may take the free name: then
// the lock is lost, and the fence says so.
bool ExchangeWebDav::renewAside(const QString& name, const QString& stamp)
{
    const QString url = davRequestUrl(name);
    const QString aside = davRequestUrl(name + QStringLiteral(".~") + StdModul::RandomHex(6));
    c.http.RenameDocument(url, aside, false);
    if (!success(c.http.Returnvalue))
        return false;
    c.http.GetDocument(aside);
    const QString text = c.http.Document;
    const bool own = success(c.http.Returnvalue) && TextFile::decode(StdModul::ToAnsiBytes(text)).startsWith(stamp);
    if (own) {
        c.http.PutDocument(aside, text);
        if (!success(c.http.Returnvalue))
            c.http.PutDocument(aside, text);
    }
    c.http.RenameDocument(aside, url, false);
    if (success(c.http.Returnvalue))
        return own;
    // The name was taken meanwhile: what stands there is another run's lock now.
    c.http.DeleteDocument(aside);
    return false;
}

// nginx and rclone serve webdav move a document whatever its If-Match says (204, 201); apache answers 412. A
// condition counts only once the server was seen to refuse a wrong one: a document of this run's own is moved
// with a tag no document has.
bool ExchangeWebDav::ifMatchHonoured(const QString& beside)
{
    const QString server = WebDavNames::ServerPart(davRequestUrl(beside));
    if (const std::optional<bool> known = honoursIfMatch(server))
        return *known;
    const QString probe = davRequestUrl(beside + QStringLiteral(".~") + StdModul::RandomHex(6));
    const QString moved = davRequestUrl(beside + QStringLiteral(".~") + StdModul::RandomHex(6));
    const QString error = c.LastError;
    c.http.PutDocument(probe, QStringLiteral("-"));
    if (!success(c.http.Returnvalue)) {
        c.LastError = error;
        return false;
    }
    c.http.RenameDocument(probe, moved, false, QStringLiteral("\"vusk-kein-solcher-tag\""));
    const bool refused = c.http.Returnvalue == 412;
    // Neither refused nor done: the server said nothing about the condition; asked again next time.
    const bool said = refused || success(c.http.Returnvalue);
    c.http.DeleteDocument(refused || !said ? probe : moved);
    c.LastError = error;
    if (said)
        noteIfMatch(server, refused);
    return refused;
}

bool ExchangeWebDav::writeProbe(const QString& name)
{
    c.http.PutDocument(davRequestUrl(name), QStringLiteral("-"));
    return success(c.http.Returnvalue);
}

bool ExchangeWebDav::listFiles(const QString& folder, QList<ListedFile>& files)
{
    c.http.GetDirectory(davRequestUrl(folder), 1);
    if (c.http.Returnvalue != 207)
        return false;
    for (const vuskConnector_WebDAV::Resource& resource :
         vuskConnector_WebDAV::ParseMultiStatus(StdModul::ToAnsiBytes(c.http.Document))) {
        const QString& href = resource.href;
        if (resource.collection || href.endsWith(QLatin1Char('/')))
            continue;
        files.append(
            {WebDavNames::DecodeSegment(href.mid(href.lastIndexOf(QLatin1Char('/')) + 1)), resource.getlastmodified});
    }
    return true;
}

QStringList ExchangeWebDav::listNames(const QString& folder, const QString& start)
{
    QStringList names;
    QList<ListedFile> files;
    if (!listFiles(folder, files)) {
        // A folder that is not there holds no names.
        if (c.http.Returnvalue != 404)
            c.LastError = httpErrorText();
        return names;
    }
    for (const ListedFile& file : std::as_const(files)) {
        if (file.name.startsWith(start))
            names.append(file.name);
    }
    names.sort();
    return names;
}

QList<SyncConnection::FolderFile> ExchangeWebDav::listSideFiles(const QString& folder)
{
    QList<SyncConnection::FolderFile> sides;
    QList<ListedFile> files;
    listFiles(folder, files);
    for (const ListedFile& file : std::as_const(files)) {
        if (SideFiles::LooksLikeSideName(file.name))
            sides.append({file.name, httpDate(file.modified)});
    }
    std::sort(sides.begin(), sides.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    return sides;
}

QDateTime ExchangeWebDav::documentDate(const QString& name)
{
    c.http.GetDirectory(davRequestUrl(name), 0);
    if (c.http.Returnvalue != 207)
        return {};
    for (const vuskConnector_WebDAV::Resource& resource :
         vuskConnector_WebDAV::ParseMultiStatus(StdModul::ToAnsiBytes(c.http.Document))) {
        if (!resource.collection)
            return httpDate(resource.getlastmodified);
    }
    return {};
}
