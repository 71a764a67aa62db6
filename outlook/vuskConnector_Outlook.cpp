#include "outlook/vuskConnector_Outlook.h"

#include "base/StdModul.h"
#include "base/StdTime.h"
#include "base/StopSignals.h"
#include "outlook/OutlookClass.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "transport/WrittenSecond.h"
#include "transport/vuskConnector.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The note that this installation has seen a store at the root: a store is made only where none was seen.
QString storeNoteOf(const QString& root)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vusk/stores-seen/") +
           QString::fromLatin1(QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A date as the exchange folder records it (a UtcStamp, or a local DateText) in seconds since 1970.
std::optional<qint64> secondsOf(const QString& dat)
{
    const QString utc = dat.contains(QLatin1Char('.')) ? StdTime::LocalTextToUtc(dat) : dat;
    if (!utc.endsWith(QLatin1String("UTC")))
        return std::nullopt;
    const StdTime::StampFields f = StdTime::ParseStamp(utc);
    const QDateTime time(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::UTC);
    return time.isValid() ? std::optional(time.toSecsSinceEpoch()) : std::nullopt;
}

QString entryIdOf(const QString& url)
{
    return StdModul::FileName(url).chopped(qMin<qsizetype>(4, StdModul::FileName(url).size()));
}

} // namespace

vuskConnector_Outlook::vuskConnector_Outlook() = default;
vuskConnector_Outlook::~vuskConnector_Outlook() = default;

void vuskConnector_Outlook::Register()
{
    vuskConnector::SetFactory(vuskConnector::Kind::Outlook, [] { return std::make_unique<vuskConnector_Outlook>(); });
    MailStore::StopWhen([] { return StopSignals::Received() != 0; });
}

OutlookClass& vuskConnector_Outlook::outlook()
{
    if (!m_outlook) {
        m_outlook = std::make_unique<OutlookClass>();
        // "<folder>/<ID>.msg" asks about the folder's item alone: a copy in another folder is another item.
        m_outlook->FolderOnly = true;
    }
    return *m_outlook;
}

bool vuskConnector_Outlook::connect(const QString& url, bool createfolder)
{
    if (m_connected && url == m_last && !createfolder)
        return true;
    QString location = url;
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Items are read and written in stores that are there; an absent one is named, never made empty, unless
    // the caller allows it (a computer joining) and this installation never saw a store at its place.
    const QString note = storeNoteOf(MailStore::RootPath());
    const bool seen = QFileInfo::exists(note);
    outlook().MayCreateStore = MayMakeStore && !seen;
    m_connected = outlook().Connect(location, createfolder);
    if (m_connected && !seen && QDir().mkpath(QFileInfo(note).absolutePath())) {
        QFile out(note);
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            out.write(MailStore::RootPath().toUtf8());
    }
    Message = outlook().LastError;
    // The system's reason stays beside the likely cause: a file in the store's place or missing rights too.
    if (Message.startsWith(QLatin1String("No Outlook: ")))
        Message = QStringLiteral("Outlook-Speicher ") + MailStore::RootPath() +
                  QStringLiteral(" fehlt oder ist nicht lesbar (Datenträger nicht eingehängt?; ") +
                  Message.mid(12).trimmed() + QLatin1Char(')');
    m_last = url;
    return m_connected;
}

bool vuskConnector_Outlook::Connect(const QString& url)
{
    // The dispatcher connects with the location of the member it calls, which may name an item. The folder of
    // an item may be missing yet: the member that stores the item makes it, the others find no item there.
    if (!url.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
        return connect(url, false);
    if (connect(StdModul::ParentPath(url), false) || !outlook().LastError.startsWith(QLatin1String("Verbindung")))
        return m_connected;
    Message.clear();
    return true;
}

vuskConnectorItem vuskConnector_Outlook::describe(const QString& entryId, const QString& folder)
{
    vuskConnectorItem item;
    item.Name = entryId + QLatin1String(".msg");
    item.Path = folder;
    const auto& current = outlook().Item();
    item.Datum = StdTime::LocalTextToUtc(
        current ? current->Get(QStringLiteral("LastModificationTime")).value_or(QString()) : QString());
    QString keywords;
    QString record = outlook().GetData(false, keywords);
    // The length stands for the item's size: it changes when the record does. The read mark is left out: a
    // mail's flags stay on their computer, so reading a mail changes nothing that travels.
    while (!record.isEmpty()) {
        QString piece = StdModul::GetEscapedToken(record, QStringLiteral("|"));
        if (piece.startsWith(QLatin1String("DataAttribute=")))
            piece.remove(QLatin1Char('R'));
        item.length += piece.size() + 2;
    }
    return item;
}

std::function<void(const QString&)> vuskConnector_Outlook::AfterLook;

QList<vuskConnectorItem> vuskConnector_Outlook::ListItems(const QString& url)
{
    QList<vuskConnectorItem> items;
    if (!connect(url, false))
        return items;
    outlook().EnumInit();
    QSet<QString> ids;
    for (QString id = outlook().GetNextItem(); !id.isEmpty(); id = outlook().GetNextItem()) {
        items.append(describe(id, url));
        ids.insert(id.toUpper());
    }
    const std::shared_ptr<MailFolder> folder = outlook().fldOutlook;
    if (!folder || folder->Type() != FolderType::Mail)
        return items;
    // A move seen half-done would travel as a deletion, and the mail as a new one after it: the folder waits
    // for the next run, which finds the mail in its new place under its ID. Not all was done: the run says so.
    if (const std::optional<QString> moving = halfDoneMove(*folder, ids))
        ListingProblem = QStringLiteral("die Mail \"%1\" wurde während des Abgleichs verschoben - sie wird beim "
                                        "nächsten Abgleich übernommen")
                             .arg(*moving);
    m_listed.insert(folder->dir(), ids);
    if (AfterLook)
        AfterLook(folder->dir());
    return items;
}

std::optional<QString> vuskConnector_Outlook::halfDoneMove(const MailFolder& folder, const QSet<QString>& listed)
{
    const QSet<QString> told = m_told.value(folder.dir());
    const auto found = [&](const QString& dir, const QString& id) {
        const std::shared_ptr<MailFolder> there = folder.store()->FolderAt(dir, folder.view());
        return there ? there->FindItem(id) : nullptr;
    };
    for (auto seen = m_listed.cbegin(); seen != m_listed.cend(); ++seen) {
        if (seen.key() == folder.dir())
            continue;
        for (const QString& id : told) {
            if (listed.contains(id) || seen->contains(id) || m_touched.contains(id))
                continue;
            if (const std::shared_ptr<MailItem> item = found(seen.key(), id))
                return std::optional(item->Get(QStringLiteral("Subject")).value_or(QString()));
        }
    }
    return std::nullopt;
}

void vuskConnector_Outlook::KnowNames(const QString& url, const QStringList& names)
{
    if (!connect(url, false) || !outlook().fldOutlook)
        return;
    QStringList ids;
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
            ids.append(name.chopped(4));
    MailStore::Travelled(outlook().fldOutlook->dir(), ids);
    QSet<QString>& told = m_told[outlook().fldOutlook->dir()];
    told.clear();
    for (const QString& id : std::as_const(ids))
        told.insert(id.toUpper());
}

QStringList vuskConnector_Outlook::ListFolders(const QString& url)
{
    QStringList folders;
    if (!connect(url, false))
        return folders;
    outlook().EnumInit();
    for (QString name = outlook().GetNextFolder(); !name.isEmpty(); name = outlook().GetNextFolder())
        folders.append(name);
    return folders;
}

bool vuskConnector_Outlook::GetItem(const QString& url, const QString& file)
{
    if (!connect(StdModul::ParentPath(url), false))
        return false;
    if (outlook().SaveItem(entryIdOf(url), file))
        return true;
    Message = QStringLiteral("Element nicht gefunden");
    return false;
}

bool vuskConnector_Outlook::SetItem(QString& url, const QString& file)
{
    const QString folder = StdModul::ParentPath(url);
    if (!connect(folder, true))
        return false;
    const QString id = entryIdOf(url);
    m_touched.insert(id.toUpper());
    bool made = false;
    const bool dated = QString(url).replace(QLatin1Char('\\'), QLatin1Char('/')) == std::exchange(m_nextUrl, QString());
    const std::optional<qint64> date = dated ? std::optional(m_nextDate) : std::nullopt;
    // An item that lies only in another folder, or among the deleted items, is made anew in this one. It is
    // written once, whole, with the file's content: a failure leaves no item, and no empty one travels.
    bool changed = false;
    if (!outlook().FindItem(id)) {
        if (outlook().TakeDeletedCopy(id, file, date, &changed) && !changed) {
            url = folder + outlook().currentItem->EntryID() + QLatin1String(".msg");
            return true;
        }
    }
    // A copy taken back from the deleted items with another text gets the file's text below.
    if (!outlook().currentItem) {
        if (!outlook().AddUnwritten()) {
            Message = outlook().LastError;
            return false;
        }
        made = true;
        outlook().currentItem->PinEntryId(id);
    }
    // The item is written with the date it travelled with: a stop leaves it whole or not there.
    if (date)
        outlook().currentItem->DateOnSave(*date);
    if (!outlook().ImportItem(url, file)) {
        Message = outlook().LastError;
        return false;
    }
    if (changed)
        url = folder + outlook().currentItem->EntryID() + QLatin1String(".msg");
    if (made) {
        // The imported text brings the item's own identity, so the new item ends up under the name asked for;
        // the location given back names it as it was made.
        url = folder + outlook().currentItem->EntryID() + QLatin1String(".msg");
        outlook().NoteReceived();
        outlook().DropDeletedCopies();
    }
    return true;
}

bool vuskConnector_Outlook::AddItem(QString& url, const QString& file)
{
    Q_UNUSED(file);
    if (!connect(StdModul::ParentPath(url), false))
        return false;
    const QString id = outlook().Addnew(0, QString());
    outlook().SetItem(id,
                      QStringLiteral("Subject"),
                      QLatin1String("Aufgabe ") + StdModul::Today() + QLatin1Char(' ') + StdModul::TimeNow());
    return true;
}

bool vuskConnector_Outlook::DeleteItem(const QString& url)
{
    if (!connect(StdModul::ParentPath(url), false))
        return false;
    m_touched.insert(entryIdOf(url).toUpper());
    if (outlook().FindItem(entryIdOf(url))) {
        if (outlook().DeleteFromFolder())
            return true;
        Message = outlook().LastError;
        return false;
    }
    Message = QStringLiteral("nicht gefunden");
    return false;
}

bool vuskConnector_Outlook::Exists(const QString& url)
{
    return connect(StdModul::ParentPath(url), false) && outlook().FindItem(entryIdOf(url));
}

std::optional<vuskConnectorItem> vuskConnector_Outlook::SelectItem(const QString& url)
{
    const QString folder = StdModul::ParentPath(url);
    if (!connect(folder, false) || !outlook().FindItem(entryIdOf(url)))
        return std::nullopt;
    // An item written in this second waits like a file does (its date is its file's).
    const QString path = outlook().Item()->FilePath();
    if (!path.isEmpty() && WaitOutWrittenStep(QFileInfo(path).lastModified().toSecsSinceEpoch(), path) &&
        !outlook().FindItem(entryIdOf(url)))
        return std::nullopt;
    return describe(outlook().Item()->EntryID(), folder);
}

void vuskConnector_Outlook::DateOfNextItem(const QString& url, const QString& dat)
{
    const std::optional<qint64> seconds = secondsOf(dat);
    m_nextUrl = seconds ? QString(url).replace(QLatin1Char('\\'), QLatin1Char('/')) : QString();
    m_nextDate = seconds.value_or(0);
}

QString vuskConnector_Outlook::SetDateTime(const QString& url, const QString& dat)
{
    if (!connect(StdModul::ParentPath(url), false) || !outlook().FindItem(entryIdOf(url)))
        return dat;
    // The item's content stays as it is; its file takes the date the exchange folder records, as a
    // downloaded file does. Otherwise every computer would hold another date for the same item and each run
    // would send it back as changed.
    const QString path = outlook().Item()->FilePath();
    if (!dat.isEmpty() && !path.isEmpty())
        StdTime::SetFileTimeUtc(path, dat.contains(QLatin1Char('.')) ? StdTime::LocalTextToUtc(dat) : dat);
    return StdTime::LocalTextToUtc(outlook().Item()->Get(QStringLiteral("LastModificationTime")).value_or(QString()));
}
