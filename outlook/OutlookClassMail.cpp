/*
 * Turns the items of a folder and its subfolders into text records, one per call, and holds the
 * helpers that put dates, recipients and further properties into text. GetNextMail moves
 * m_enumFolder, m_itemIndex and m_folderIndex along from where EnumInit set them, while EnumCount
 * goes the same way through the folders without moving anything. Both rely on NextSiblingFolder to
 * go sideways and on a depth count to stay within the start folder. Lines left in
 * m_locationRecords are handed out before the walk steps on.
 */
#include "outlook/OutlookClass.h"

#include "base/StdModul.h"
#include "outlook/MAPIModule.h"
#include "outlook/OutlookModule.h"
#include "outlook/OutlookPropertyTables.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"

namespace {

using OutlookPropertyTables::Kind;

QString text(const std::shared_ptr<MailItem>& item, const QString& name)
{
    return item->Get(name).value_or(QString());
}

// The kinds that keep a list of property names, by type name: the kind words of the listing, and besides them
// the mail twin (it shares the mail list) and the task requests (their list stays empty).
Kind listKind(const QString& type)
{
    if (type == QLatin1String("RDOMail"))
        return Kind::Mail;
    if (type == QLatin1String("TaskRequestItem") || type == QLatin1String("RDOTaskRequestItem"))
        return Kind::TaskRequest;
    return OutlookPropertyTables::WritingKind(type);
}

// Day, month and year of "dd.mm.yyyy[ hh:mm:ss]", each the number its leading digits give.
void dateParts(const QString& date, int& day, int& month, int& year)
{
    const QStringList parts = date.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('.'));
    day = int(StdModul::LeadingNumber(parts.value(0)));
    month = int(StdModul::LeadingNumber(parts.value(1)));
    year = int(StdModul::LeadingNumber(parts.value(2)));
}

QString dateText(int day, int month, int year)
{
    return QStringLiteral("%1.%2.%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'));
}

// "a, b" and "a; b" both become "a,b".
QString normalCategories(QString categories)
{
    categories.replace(QLatin1Char(','), QLatin1Char(';'));
    categories.replace(QLatin1String("; "), QLatin1String(","));
    return categories;
}

} // namespace

// Finds the folder among its parent's by comparing paths, not pointers. The search ends before the
// last one, which has no sibling: of three folders, the second gives the third and the third gives
// null, as does a folder without a parent.
std::shared_ptr<MailFolder> OutlookClass::NextSiblingFolder(const std::shared_ptr<MailFolder>& folder)
{
    const auto parent = folder ? folder->Parent() : nullptr;
    if (!parent)
        return nullptr;
    const QString path = folder->FolderPath();
    const int count = parent->FolderCount();
    for (int p = 1; p < count; ++p)
        if (parent->Folder(p)->FolderPath() == path)
            return parent->Folder(p + 1);
    return nullptr;
}

qint32 OutlookClass::EnumCount() const
{
    if (m_recursive) {
        // GetLine takes lines off its argument, so the count works on a copy and the pending
        // records stay.
        QString lines = m_locationRecords;
        qint32 count = 0;
        while (!lines.isEmpty()) {
            StdModul::GetLine(lines);
            ++count;
        }
        return count;
    }
    std::shared_ptr<MailFolder> folder = m_enumFolder;
    if (!folder)
        return 0;
    qint32 sum = 0;
    int depth = 0;
    // Counts a folder on entering it, goes down first, then sideways, then up. A with 2 items
    // holds B with 3 and C with 4, and C holds D with 1: 2 + 3 + 4 + 1 = 10, then the climb from D
    // over C reaches depth 0 and ends.
    for (;;) {
        sum += folder->ItemCount();
        if (folder->FolderCount() > 0) {
            folder = folder->Folder(1);
            ++depth;
            continue;
        }
        std::shared_ptr<MailFolder> next;
        // At depth 0 no sibling is looked for; otherwise the count would run on into the folders
        // beside the start folder.
        while (depth > 0 && !next) {
            next = NextSiblingFolder(folder);
            if (!next) {
                folder = folder->Parent();
                --depth;
            }
        }
        if (!next)
            return sum;
        folder = next;
    }
}

bool OutlookClass::GetNextMail(QString& record, bool SaveAttachments)
{
    if (m_recursive) {
        record = StdModul::GetLine(m_locationRecords);
        // A location record stands for a folder, so no item may remain current from before.
        currentItem.reset();
        return !record.isEmpty();
    }
    if (!m_enumFolder)
        return false;
    QString categories;
    QString folderKeywords;
    if (m_locationRecords.isEmpty()) {
        m_mailCount = 0;
        // A mail removed since its folder's look is passed.
        for (currentItem.reset(); !currentItem;) {
            ++m_itemIndex;
            // Repeats until a folder has an item at the index, so empty folders are passed: behind
            // A's 2 items, index 3 leads to the empty B, index 1 is too high there as well, and
            // the walk ends up at item 1 of B's sibling C.
            while (m_itemIndex > walkCount()) {
                if (m_enumFolder->FolderCount() > 0) {
                    m_enumFolder = m_enumFolder->Folder(1);
                    ++m_folderIndex;
                } else {
                    // Climb until a sibling is left to visit; the start folder's siblings are not.
                    for (;;) {
                        // The walk stands at its start folder again, but the item index is not set
                        // back: a new walk needs EnumInit.
                        if (m_folderIndex <= 0)
                            return false;
                        if (const auto sibling = NextSiblingFolder(m_enumFolder)) {
                            m_enumFolder = sibling;
                            break;
                        }
                        m_enumFolder = m_enumFolder->Parent();
                        --m_folderIndex;
                    }
                }
                m_itemIndex = 1;
            }
            currentItem = walkItem(m_itemIndex);
        }
        record = GetData(SaveAttachments, folderKeywords);
        categories = normalCategories(text(currentItem, QStringLiteral("Categories")));
    } else {
        // A further record of the item just handed out: the index stays, and the count makes its
        // ID differ, "abc_1" after "abc". Categories and folder keywords remain empty, so it gets
        // no "Keywords" field.
        ++m_mailCount;
        record = StdModul::GetLine(m_locationRecords);
        currentItem = walkItem(m_itemIndex);
        if (!currentItem)
            return false;
    }
    record = QLatin1String("ID=") + currentItem->EntryID() +
             (m_mailCount > 0 ? QLatin1Char('_') + QString::number(m_mailCount) : QString()) + QLatin1Char('|') +
             record;
    const QString keywords = categories +
                             (!categories.isEmpty() && !folderKeywords.isEmpty() ? QStringLiteral(",") : QString()) +
                             folderKeywords;
    if (!keywords.isEmpty())
        record += QLatin1String("|Keywords=") + keywords;
    if (LocObject)
        record += QLatin1String("|Owner=") + LocObject->User;
    const QString modified = text(currentItem, QStringLiteral("LastModificationTime"));
    // Two stamps, created and modified, joined by a comma; "*1" follows just when the item has a
    // modification time.
    record += QLatin1String("|Log=") + StdModul::DateToStamp(text(currentItem, QStringLiteral("CreationTime"))) +
              QLatin1Char(',') + StdModul::DateToStamp(modified) +
              (modified.isEmpty() ? QString() : QStringLiteral("*1"));
    if (LocObject) {
        record += QLatin1String("|Source=") + LocObject->Name;
        auto folder = m_enumFolder;
        for (int i = 0; i < m_folderIndex && folder; ++i) {
            record += folder->Name() + QLatin1Char('/');
            folder = folder->Parent();
        }
    }
    return true;
}

void OutlookClass::AppendMapiField(QString& record,
                                   const QString& key,
                                   const std::shared_ptr<MailItem>& object,
                                   quint32 tag)
{
    // An empty or absent property adds no field at all. Key "X" with the value "a" appends
    // "|DataX=a".
    const QString value = MAPIModule::GetMapiProperty(object, tag).toString();
    if (!value.isEmpty())
        record += QLatin1String("|Data") + key + QLatin1Char('=') + StdModul::EscapeText(value);
}

QString OutlookClass::RecipientList(const std::shared_ptr<MailItem>& item)
{
    QString list;
    for (const ItemRecipient& r : item->Recipients()) {
        list += QLatin1String("; ") + (r.name.isEmpty() ? r.address : r.name);
        if (r.address.contains(QLatin1Char('@')))
            list += QLatin1String(" [") + r.address + QLatin1Char(']');
    }
    // Drops the "; " that the loop puts before the first recipient too; with no recipients the
    // result is empty.
    return list.mid(2);
}

QString OutlookClass::AppointmentDates(const std::shared_ptr<MailItem>& item)
{
    const QString start = text(item, QStringLiteral("Start"));
    const QString end = text(item, QStringLiteral("End"));
    // Relies on the fixed form "dd.mm.yyyy hh:mm:ss": "05.01.2007 12:34:56" gives the date from
    // its first 10 characters and "12:34" from position 11. A start without a time becomes 00:00
    // and an end without one 23:59, so plain dates cover whole days.
    const QString startTime = start.mid(11, 5);
    const QString endTime = end.mid(11, 5);
    return QLatin1String("|Date=") + start.left(10) + QLatin1Char(' ') +
           (startTime.isEmpty() ? QStringLiteral("00:00") : startTime) + QLatin1String("|DataDateEnd=") + end.left(10) +
           QLatin1Char(' ') + (endTime.isEmpty() ? QStringLiteral("23:59") : endTime);
}

bool OutlookClass::IsMappedProperty(const std::shared_ptr<MailItem>& item, const QString& name)
{
    // Compares the part behind "=", the property, not the record's key. An entry without "=" is
    // compared whole, since indexOf then gives -1 and the cut starts at 0.
    for (const QString& entry : FieldMap(item).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (entry.mid(entry.indexOf(QLatin1Char('=')) + 1) == name)
            return true;
    return false;
}

// The names are collected once per kind and then serve all later items of that kind. The result
// refers into m_kindLists, where a call for another kind may insert, so use it before calling
// again.
const QStringList& OutlookClass::KindPropertyNames(const std::shared_ptr<MailItem>& item)
{
    static const QStringList none;
    const Kind kind = item ? listKind(item->TypeName()) : Kind::None;
    if (kind == Kind::None)
        return none;
    QStringList& list = m_kindLists[int(kind)];
    // A kind whose first item appends nothing (the mail twin) fills its list with the next item.
    if (list.isEmpty())
        OutlookModule::ListItemProperties(item, list);
    return list;
}

QString OutlookClass::ExtraProperties(const std::shared_ptr<MailItem>& item)
{
    QString lines;
    // Nothing inside this loop may add to m_kindLists, because the names are read straight from
    // it.
    for (const QString& name : KindPropertyNames(item)) {
        if (IsMappedProperty(item, name))
            continue;
        const QString value = OutlookModule::GetItemProperty(item, name);
        if (!value.isEmpty())
            lines += name + QLatin1Char('=') + StdModul::EscapeText(value) + QLatin1Char('\n');
    }
    // User properties are written even when empty, unlike the ones above; the "#" keeps them apart
    // from a built-in property of the same name.
    for (const auto& [name, value] : item->UserProperties())
        lines += QLatin1Char('#') + name + QLatin1Char('=') + StdModul::EscapeText(value) + QLatin1Char('\n');
    return lines;
}

QString OutlookClass::NextDay(const QString& date)
{
    int day, month, year;
    dateParts(date, day, month, year);
    // The month's length is asked before the month moves on. "31.12.2006" gives day 32, so day 1
    // of month 13, which becomes "01.01.2007". A time in the input is dropped.
    if (++day > StdModul::DaysInMonth(month, year)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return dateText(day, month, year);
}

QString OutlookClass::PreviousDay(const QString& date)
{
    int day, month, year;
    dateParts(date, day, month, year);
    if (--day <= 0) {
        // The month steps back first, since the new day is the length of the month before:
        // "01.01.2007" gives day 0, month 0, then December 2006 and "31.12.2006".
        if (--month < 1) {
            month = 12;
            --year;
        }
        day = StdModul::DaysInMonth(month, year);
    }
    return dateText(day, month, year);
}

QString OutlookClass::FormatDateEML(const QString& date)
{
    static const QString days = QStringLiteral("MonTueWedThuFriSatSun");
    static const QString months = QStringLiteral("JanFebMarAprMayJunJulAugSepOctNovDec");
    // Monday counts as 1, matching the order of the day table: "05.01.2007 12:34:56" gives 5,
    // which cuts "Fri" at position 12, and month 1 cuts "Jan" at 0. The names are fixed English
    // text, whatever the user's language.
    const int weekday = StdModul::WeekdayOf(date.left(10), 2);
    const int month = date.mid(3, 2).toInt();
    // A weekday or month out of range leaves its name empty instead of cutting at a wrong place in
    // the table.
    const QString dayName = weekday >= 1 && weekday <= 7 ? days.mid((weekday - 1) * 3, 3) : QString();
    const QString monthName = month >= 1 && month <= 12 ? months.mid((month - 1) * 3, 3) : QString();
    // mid(6) takes year and time in one piece, "2007 12:34:56"; a date without a time just ends
    // after the year.
    return dayName + QLatin1String(", ") + date.left(2) + QLatin1Char(' ') + monthName + QLatin1Char(' ') + date.mid(6);
}
