/*
 * Reads, writes, lists and saves items by property name, with rules that depend on the item's type
 * name. A read first tries the special cases, contact addresses and the name and recipient
 * properties of the mail kinds, and then the reading table; a write goes to a user property or
 * through the writing list. Reads and saves of some types also pass a wrapper entry, kept per
 * identifier with the item it was last pointed at. These entries are shared by the whole process
 * until ReleaseSafeWrappers drops them.
 */
#include "outlook/OutlookModule.h"

#include "base/TextFile.h"
#include "outlook/OutlookClass.h"
#include "outlook/OutlookPropertyTables.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace OutlookModule {

namespace {

using OutlookPropertyTables::Kind;

// A safe wrapper of the wrapper server: made on first need while the server is there, then kept.
struct SafeWrapper
{
    // Once set it stays set, even if the wrapper server goes away, until ReleaseSafeWrappers.
    bool made = false;
    int creations = 0;
    // Shares ownership, so the last item used stays alive until another replaces it or the
    // wrappers are released.
    std::shared_ptr<MailItem> item;
};

QHash<QString, SafeWrapper>& wrappers()
{
    static QHash<QString, SafeWrapper> all;
    return all;
}

// Null means that no wrapper was made and the server is not there. The pointer leads into the
// hash, so use it at once: a later insertion may move the entry.
SafeWrapper* wrapper(const QString& identifier)
{
    SafeWrapper& w = wrappers()[identifier];
    if (!w.made && MailStore::WrappersAvailable()) {
        w.made = true;
        ++w.creations;
    }
    return w.made ? &w : nullptr;
}

// The spaces at both ends let a name be searched for as a whole word: " Name " is not found,
// although SenderName contains it.
const QString MailSafeList = QStringLiteral(
    " HTMLBody SentOnBehalfOfName SenderName ReceivedByName ReceivedOnBehalfOfName ReplyRecipientNames To CC BCC ");
const QString CompositeList = QStringLiteral(" SenderName To CC BCC ");

struct MailGroup
{
    Kind kind;
    QString objectName;
    QString wrapperName;
    QString identifier;
    QString safeList;
};

const QList<MailGroup>& mailGroups()
{
    static const QList<MailGroup> groups = {
        {Kind::Mail,
         QStringLiteral("MailItem"),
         QStringLiteral("RDOMail"),
         QStringLiteral("vuskMAPI.vuskSafeMailItem"),
         MailSafeList},
        {Kind::Meeting,
         QStringLiteral("MeetingItem"),
         QStringLiteral("RDOMeetingItem"),
         QStringLiteral("vuskMAPI.vuskSafeMeetingItem"),
         QStringLiteral(" HTMLBody SenderName To CC BCC ")},
        {Kind::Report,
         QStringLiteral("ReportItem"),
         QStringLiteral("RDOReportItem"),
         QStringLiteral("vuskMAPI.vuskSafeReportItem"),
         MailSafeList},
        {Kind::TaskRequest,
         QStringLiteral("TaskRequestItem"),
         QStringLiteral("RDOTaskRequestItem"),
         QStringLiteral("vuskMAPI.vuskSafeTaskRequestItem"),
         MailSafeList},
        {Kind::Post,
         QStringLiteral("PostItem"),
         QStringLiteral("RDOPostItem"),
         QStringLiteral("vuskMAPI.vuskSafePostItem"),
         MailSafeList},
    };
    return groups;
}

// A read through a wrapper (pointed at the item first) or, without one, from the item itself; the default
// when the read fails.
QString readThrough(const QString& identifier,
                    const std::shared_ptr<MailItem>& item,
                    const QString& name,
                    const QString& fallback,
                    const QStringList& readable)
{
    // A name with a space, such as "To CC", passes the caller's text search but is no single
    // entry, so it ends here with the default.
    if (!readable.contains(name))
        return fallback;
    // The value is read from the item either way; the entry records which item was used, and
    // SafeWrapperItem reports it.
    if (SafeWrapper* w = wrapper(identifier))
        w->item = item;
    return item->Get(name).value_or(fallback);
}

// Gives the address followed by the name in brackets. A missing name gives "?", a missing address
// just leaves its place empty.
QString senderComposite(const std::shared_ptr<MailItem>& item)
{
    const auto name = item->Get(QStringLiteral("SenderName"));
    if (!name)
        return QStringLiteral("?");
    return item->Get(QStringLiteral("SenderEmailAddress")).value_or(QString()) + QLatin1String(" (") + *name +
           QLatin1Char(')');
}

QString recipientComposite(const std::shared_ptr<MailItem>& item, const QString& name)
{
    const int wanted = name == QLatin1String("To")    ? 1
                       : name == QLatin1String("CC")  ? 2
                       : name == QLatin1String("BCC") ? 3
                                                      : 0;
    QString list;
    QSet<QString> seen;
    for (const ItemRecipient& r : item->Recipients()) {
        // Name and address stand in for each other when one is missing.
        const QString display = r.name.isEmpty() ? r.address : r.name;
        const QString address = r.address.isEmpty() ? display : r.address;
        // An address is listed once per item, under the type it first stands under.
        if (seen.contains(address.toLower()))
            continue;
        if (r.type == wanted) {
            if (!list.isEmpty())
                list += QLatin1String("\r\n");
            list += address + QLatin1String(" (") + display + QLatin1Char(')');
        }
        // Marked whatever the type: someone listed first under To and again under CC is left out
        // of the CC list.
        seen.insert(address.toLower());
    }
    return list;
}

// The kinds that save through a safe wrapper of their own.
const QList<QPair<QString, QString>>& saveWrappers()
{
    // Type names not listed here, the RDO ones among them, are saved without touching a wrapper
    // entry.
    static const QList<QPair<QString, QString>> wrappers = {
        {QStringLiteral("MailItem"), QStringLiteral("vuskMAPI.vuskSafeMailItem")},
        {QStringLiteral("ReportItem"), QStringLiteral("vuskMAPI.vuskSafeReportItem")},
        {QStringLiteral("MeetingItem"), QStringLiteral("vuskMAPI.vuskSafeMeetingItem")},
        {QStringLiteral("PostItem"), QStringLiteral("vuskMAPI.vuskSafePostItem")},
        {QStringLiteral("TaskItem"), QStringLiteral("vuskMAPI.vuskSafeTaskItem")},
    };
    return wrappers;
}

// The plain text of an item: its subject, the fields of its record and its body, lines ended by CR LF.
QString plainText(const std::shared_ptr<MailItem>& item)
{
    QString text =
        QLatin1String("Betreff:\t") + item->Get(QStringLiteral("Subject")).value_or(QString()) + QLatin1String("\r\n");
    for (const QString& entry : OutlookClass::FieldMap(item).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Drops entries with an empty key, such as "=Subject"; subject and body have their own
        // places in the text.
        if (eq <= 0)
            continue;
        QString value = GetItemProperty(item, entry.mid(eq + 1));
        if (value.isEmpty() || value == QLatin1String("01.01.4501"))
            continue;
        // Recipient lists hold one entry per line; joining them keeps each field on a single line.
        value.replace(QLatin1String("\r\n"), QLatin1String("; "));
        text += entry.left(eq) + QLatin1String(":\t") + value + QLatin1String("\r\n");
    }
    QString body = item->Get(QStringLiteral("Body")).value_or(QString());
    // Goes to bare LF first, because turning LF into CR LF directly would make CR CR LF out of
    // line ends that are already complete.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text + QLatin1String("\r\n") + body;
}

// What the item's own save and the wrappers' save write: 0 plain text, 3 the item's standard text, 1024
// an RFC 5322 message. Any other type writes nothing; a failure leaves no file.
void saveAs(const std::shared_ptr<MailItem>& item, const QString& path, qint32 type)
{
    QByteArray bytes;
    switch (type) {
    case 0:
        bytes = TextFile::encode(plainText(item));
        break;
    case 3:
        bytes = item->Text();
        break;
    case 1024:
        bytes = item->MessageText();
        break;
    default:
        // Leaves before the file is opened, so whatever stands at the path stays.
        return;
    }
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
        out.commit();
}

} // namespace

QString GetItemProperty(const std::shared_ptr<MailItem>& item, const QString& name)
{
    if (!item)
        return {};
    const QString type = item->TypeName();
    const Kind kind = OutlookPropertyTables::ReadingKind(type);
    if (kind == Kind::None)
        return {};
    if (kind == Kind::Contact && (name == QLatin1String("Email1Address") || name == QLatin1String("Email2Address") ||
                                  name == QLatin1String("Email3Address")))
        return readThrough(QStringLiteral("vuskMAPI.vuskSafeContactItem"), item, name, QStringLiteral("?"), {name});
    for (const MailGroup& group : mailGroups()) {
        if (group.kind != kind)
            continue;
        const QString word = QLatin1Char(' ') + name + QLatin1Char(' ');
        if (type == group.objectName && group.safeList.contains(word))
            return readThrough(group.identifier,
                               item,
                               name,
                               QStringLiteral("??"),
                               group.safeList.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (type == group.wrapperName && CompositeList.contains(word))
            return name == QLatin1String("SenderName") ? senderComposite(item) : recipientComposite(item, name);
    }
    if (!OutlookPropertyTables::InReadingTable(kind, name))
        return {};
    if (name == QLatin1String("UnRead"))
        return item->UnRead() ? QStringLiteral("unread") : QStringLiteral("read");
    if (name == QLatin1String("ReceivedByEntryID"))
        return {};
    return item->Get(name).value_or(QString());
}

// False means that the type has a writing list and the name is not on it; SetItem then skips its
// save. A null item, a type without a list and any name on a report return true even if nothing
// was written.
bool SetItemProperty(const std::shared_ptr<MailItem>& item, const QString& name, const QString& value)
{
    if (!item)
        return true;
    // Handled before the type is looked at, so user properties can be set on items of any type.
    // "#Farbe" means the user property Farbe.
    if (name.startsWith(QLatin1Char('#'))) {
        const QString user = name.mid(1);
        auto find = [&] {
            for (const auto& property : item->UserProperties())
                if (property.first == user)
                    return true;
            return false;
        };
        if (!find())
            item->AddUserProperty(user);
        // Looks again because adding may have failed; the value is set only on a property that
        // exists.
        if (find())
            item->SetUserProperty(user, value);
        return true;
    }
    const Kind kind = OutlookPropertyTables::WritingKind(item->TypeName());
    const QStringList* list = OutlookPropertyTables::WritingList(kind);
    if (!list)
        return true;
    if (list->contains(name)) {
        // GetItemProperty answers with the words read and unread, but the item takes Wahr or
        // Falsch. Any value other than unread counts as read.
        if (name == QLatin1String("UnRead"))
            item->Set(name, value == QLatin1String("unread") ? QStringLiteral("Wahr") : QStringLiteral("Falsch"));
        else
            item->Set(name, value);
        return true;
    }
    return kind == Kind::Report;
}

// Appends to the list without clearing it, and goes by the writing kind, not the reading kind.
void ListItemProperties(const std::shared_ptr<MailItem>& item, QStringList& list)
{
    if (!item)
        return;
    list += OutlookPropertyTables::ListingList(OutlookPropertyTables::WritingKind(item->TypeName()));
}

void SaveItemAs(const std::shared_ptr<MailItem>& item, const QString& path, qint32 type)
{
    if (!item)
        return;
    const QString typeName = item->TypeName();
    for (const auto& [name, identifier] : saveWrappers()) {
        if (name != typeName)
            continue;
        // The file's content is the same with or without a wrapper; with one, its entry also keeps
        // the item.
        if (SafeWrapper* w = wrapper(identifier)) {
            w->item = item;
            saveAs(w->item, path, type);
            return;
        }
        break;
    }
    saveAs(item, path, type);
}

// An identifier not used so far gives null, and asking does not create an entry.
std::shared_ptr<MailItem> SafeWrapperItem(const QString& identifier)
{
    return wrappers().value(identifier).item;
}

int SafeWrapperCreations(const QString& identifier)
{
    return wrappers().value(identifier).creations;
}

// Also lets go of the items held and starts the creation counts again from zero.
void ReleaseSafeWrappers()
{
    wrappers().clear();
}

} // namespace OutlookModule
