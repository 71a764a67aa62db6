#include "outlook/OutlookClass.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "core/SyncModuleExeHooks.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString Root = QStringLiteral("outlook://");

struct DefaultName
{
    const char* name;
    qint16 number;
};
// In this order the recursive listing names them.
const DefaultName defaultNames[] = {
    {"calendar", 9},
    {"contacts", 10},
    {"notes", 12},
    {"tasks", 13},
    {"inbox", 6},
    {"delitems", 3},
    {"drafts", 16},
    {"outbox", 4},
    {"sent", 5},
};

// Takes the text up to the next "/" (all of it when there is none) and that "/" off the rest.
QString takeSegment(QString& rest)
{
    // "inbox/a/b" gives "inbox" and leaves "a/b"; a text that begins with "/" gives an empty
    // segment.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString segment = slash < 0 ? rest : rest.left(slash);
    rest = slash < 0 ? QString() : rest.mid(slash + 1);
    return segment;
}

// A folder that holds a store: it is itself neither a Maildir nor a folder of a kind, and it holds one.
bool isFolderOfKind(const QString& path)
{
    return QFileInfo(path + QLatin1String("/cur")).isDir() || QFileInfo::exists(path + QLatin1String("/itemtype"));
}

bool isStoreFolder(const QString& path)
{
    // A mail folder inside a store is refused, so the search in OutlookSetFolder goes on up to the
    // folder that holds it.
    if (!QFileInfo(path).isDir() || isFolderOfKind(path))
        return false;
    const QStringList children = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(children.begin(), children.end(), [&](const QString& child) {
        return isFolderOfKind(path + QLatin1Char('/') + child);
    });
}

} // namespace

OutlookClass::OutlookClass() = default;

OutlookClass::~OutlookClass()
{
    SyncModuleExe::CleanupHook();
}

// Gives 0 for an unknown name, which no entry uses as its number; case matters.
qint16 OutlookClass::DefaultFolderNumber(const QString& name)
{
    for (const DefaultName& entry : defaultNames)
        if (name == QLatin1String(entry.name))
            return entry.number;
    return 0;
}

// Locations are split at "/" before their parts are decoded, so a slash within a name must be
// escaped: "a/b" becomes "a%2Fb". "%" is in the list so that a name containing "%2F" itself
// survives decoding.
QString OutlookClass::EscapeFolderName(const QString& name)
{
    // "@" is escaped as well: a raw "@" in a location's first part marks a mailbox.
    static const QString special = QStringLiteral("+%/:&=#\\*?<>|\"@");
    QString escaped;
    escaped.reserve(name.size());
    for (const QChar c : name) {
        if (special.contains(c))
            escaped += QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            escaped += c;
    }
    return escaped;
}

bool OutlookClass::Connect(const QString& location, bool createfolder)
{
    if (!m_store) {
        QString reason;
        int code = 0;
        m_store = MailStore::Open(&reason, &code, MayCreateStore);
        if (!m_store) {
            // The cast shows a negative code as its 32-bit pattern: -1 appears as FFFFFFFF.
            LastError = QLatin1String("No Outlook: ") + reason + QLatin1Char(' ') +
                        QString::number(quint32(code), 16).toUpper();
            return false;
        }
    }
    // Must come before OutlookSetFolder, which sets m_addedStore to 0 and would lose the position
    // of the store still to be removed.
    Disconnect();
    m_location = location;
    m_recursive = location.endsWith(QLatin1String("/*"));
    if (m_recursive)
        m_location.chop(1);
    OutlookSetFolder(m_location, createfolder);
    LastError.clear();
    m_itemIndex = 0;
    if (m_location == Root || fldOutlook)
        return true;
    LastError = QStringLiteral("Verbindung nicht möglich");
    return false;
}

void OutlookClass::Disconnect()
{
    // m_addedStore counts from 1, with 0 for none; the size test covers a list that has become
    // shorter since.
    if (m_addedStore != 0 && m_store) {
        const auto top = m_store->Folders();
        if (m_addedStore <= top.size())
            m_store->RemoveStore(top.at(m_addedStore - 1));
        m_addedStore = 0;
    }
}

// An empty rest gives the folder passed in, a null folder gives null. A missing name ends the walk
// with null unless createfolder is set, in which case it is added and the walk goes on inside it.
std::shared_ptr<MailFolder> OutlookClass::descend(std::shared_ptr<MailFolder> folder, QString rest, bool createfolder)
{
    while (folder && !rest.isEmpty()) {
        const QString name = StdHttp::UrlDecode(takeSegment(rest));
        std::shared_ptr<MailFolder> next;
        for (int i = 1; i <= folder->FolderCount() && !next; ++i) {
            const auto sub = folder->Folder(i);
            if (sub && sub->Name() == name)
                next = sub;
        }
        if (!next && createfolder)
            next = folder->AddFolder(name);
        folder = next;
    }
    return folder;
}

void OutlookClass::OutlookSetFolder(const QString& location, bool createfolder)
{
    fldOutlook.reset();
    m_addedStore = 0;
    if (!m_store || location == Root)
        return;
    if (!location.startsWith(Root)) {
        // A store folder on disk: the longest leading part of the path that is one; the rest are folders.
        const QStringList parts = location.split(QLatin1Char('/'));
        QString path;
        QString rest;
        // With "/mail/store/Inbox" where Inbox holds "cur", the full path is refused,
        // "/mail/store" is taken and "Inbox" remains for descend.
        for (qsizetype n = parts.size(); n >= 1; --n) {
            const QString candidate = parts.mid(0, n).join(QLatin1Char('/'));
            if (!candidate.isEmpty() && isStoreFolder(candidate)) {
                path = candidate;
                rest = parts.mid(n).join(QLatin1Char('/'));
                break;
            }
        }
        // Without a store folder on the way, the whole path goes to AddStore and no folder names
        // remain.
        if (path.isEmpty())
            path = location.endsWith(QLatin1Char('/')) ? location.chopped(1) : location;
        QString reason;
        if (!m_store->AddStore(path, &reason)) {
            Prompter::MsgBox(path + QLatin1String(": ") + reason, Prompter::Buttons::Ok);
            return;
        }
        const auto top = m_store->Folders();
        // The new store is taken to be the last entry, so the size of the list is its position
        // counted from 1.
        m_addedStore = qint32(top.size());
        fldOutlook = descend(top.last(), rest, createfolder);
        return;
    }
    QString rest = location.mid(Root.size());
    QString mailbox;
    QString server;
    // A mailbox only when the first part itself holds a raw "@" (an "@" of a folder name is escaped).
    const QString first = rest.left(rest.indexOf(QLatin1Char('/')) < 0 ? rest.size() : rest.indexOf(QLatin1Char('/')));
    if (first.contains(QLatin1Char('@'))) {
        QString segment = takeSegment(rest);
        mailbox = segment.left(segment.indexOf(QLatin1Char('@')));
        server = segment.mid(segment.indexOf(QLatin1Char('@')) + 1);
        // The slash put back leads into the default folder branch: "box@srv/inbox/x" gives mailbox
        // "box", server "srv" and the rest "/inbox/x".
        rest = QLatin1Char('/') + rest;
    }
    std::shared_ptr<MailFolder> folder;
    if (rest.startsWith(QLatin1Char('/'))) {
        rest = rest.mid(1);
        // For "/inbox/x" this gives 6 and leaves "x" to descend. An unknown name returns before a
        // session is made.
        const qint16 number = DefaultFolderNumber(takeSegment(rest));
        if (number == 0)
            return;
        m_rdoSession = m_store->NewSession();
        if (!m_rdoSession)
            return;
        const bool logon =
            mailbox.isEmpty() ? m_rdoSession->Logon() : m_rdoSession->LogonExchangeMailbox(mailbox, server);
        if (!logon)
            return;
        folder = m_rdoSession->GetDefaultFolder(number);
    } else {
        m_rdoSession = m_store->NewSession();
        if (!m_rdoSession || !m_rdoSession->Logon())
            return;
        // Without a leading slash the first part names a top folder: "Box/Inbox" looks up "\\Box"
        // and leaves "Inbox".
        folder = m_rdoSession->GetFolderFromPath(QLatin1String("\\\\") + StdHttp::UrlDecode(takeSegment(rest)));
    }
    fldOutlook = descend(folder, rest, createfolder);
}
