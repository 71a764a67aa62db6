/*
 * Turns the selected mail-store item into one text record of key=value fields joined by bars.
 * GetData first looks in a cache shared by the whole process; on a miss, record picks a kind word
 * from the item's type name, and ReadFields walks the type's field map and adds the values, the
 * read and importance marks and the file fields. Depending on SaveAttachments, a file field holds
 * a reference built from the entry ID or a path in the private folder. Without a selected item the
 * result is empty.
 */
#include "outlook/OutlookClass.h"

#include "base/StdModul.h"
#include "outlook/OutlookModule.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace {

// Each entry is key=property. An entry with an empty key, such as "=Subject", yields no field:
// ReadFields and plainText skip it and write subject and body on their own.
const QString CommonMap = QStringLiteral("=Subject,=Body,=LastModificationTime,=CreationTime,=Categories");
// Starts with a comma because FieldMap appends it straight to CommonMap; without it two entries
// would run together.
const QString ContactMap = QStringLiteral(
    ",Firma=CompanyName,FirmaStrasse=BusinessAddressStreet,FirmaLand=BusinessAddressCountry,FirmaPLZ="
    "BusinessAddressPostalCode,FirmaOrt=BusinessAddressCity,FirmaTelefon=BusinessTelephoneNumber,FirmaFax="
    "BusinessFaxNumber,FirmaEMail=Email2Address,FirmaWeb=BusinessHomePage,Anrede=Title,Titel=Suffix,Vorname="
    "FirstName,Nachname=LastName,Strasse=HomeAddressStreet,Land=HomeAddressCountry,PLZ=HomeAddressPostalCode,Ort="
    "HomeAddressCity,Telefon=HomeTelephoneNumber,Mobil=MobileTelephoneNumber,Telefax=HomeFaxNumber,Funktion="
    "JobTitle,EMail=Email1Address,EMailPrivat=Email3Address");
const QString TaskMap = QStringLiteral(
    ",Date=DueDate,DatumStart=StartDate,Status=Status,DatumFertig=DateCompleted,Firmen=Companies,Gesamtaufwand="
    "TotalWork,IstAufwand=ActualWork,Reisekilometer=Mileage,Abrechnungsinformation=BillingInformation,Priorität="
    "Importance,Erledigt=PercentComplete,Erinnerung=ReminderSet,ErinnerungsDatum=ReminderTime,ErledigtAm="
    "DateCompleted");
const QString AppointmentMap = QStringLiteral(",Date=Start,DateEnd=End,Location=Location");
const QString MailMap = QStringLiteral(",=HTMLBody,From=SenderName,To=To,CC=CC,BCC=BCC,Date=CreationTime,Size=Size");

struct KindWord
{
    QStringList types;
    const char* word;
};

// By type name, in this order; any other type is "unknown".
const QList<KindWord>& kindWords()
{
    static const QList<KindWord> words = {
        {{QStringLiteral("AppointmentItem"), QStringLiteral("RDOAppointmentItem")}, "termin"},
        {{QStringLiteral("ContactItem"), QStringLiteral("RDOContactItem")}, "contact"},
        {{QStringLiteral("TaskItem"), QStringLiteral("RDOTaskItem")}, "task"},
        {{QStringLiteral("NoteItem"), QStringLiteral("RDONoteItem")}, "text"},
        {{QStringLiteral("MailItem"), QStringLiteral("RDOMail")}, "mail"},
        {{QStringLiteral("ReportItem"), QStringLiteral("RDOReportItem")}, "report"},
        {{QStringLiteral("PostItem"), QStringLiteral("RDOPostItem")}, "post"},
        {{QStringLiteral("TaskRequestItem"), QStringLiteral("RDOTaskRequestItem")}, "taskrequest"},
        {{QStringLiteral("MeetingItem"), QStringLiteral("RDOMeetingItem")}, "termin"},
    };
    return words;
}

QString text(const std::shared_ptr<MailItem>& item, const QString& name)
{
    return item->Get(name).value_or(QString());
}

bool isMail(const QString& type)
{
    return type == QLatin1String("MailItem") || type == QLatin1String("RDOMail");
}

bool isNote(const QString& type)
{
    return type == QLatin1String("NoteItem") || type == QLatin1String("RDONoteItem");
}

// Records of unchanged files, so a second listing reads none of them.
QHash<QString, QString>& recordCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

} // namespace

// Needed when records must be built afresh although the file stamps are unchanged, since GetData
// would otherwise keep answering from the cache.
void OutlookClass::ForgetRecords()
{
    recordCache().clear();
}

// The path ends in a slash, so callers append a bare file name. Every call creates the folder
// again if it has gone.
QString OutlookClass::AttachmentFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/vusk/outlook");
    QDir().mkpath(folder);
    // The execute right lets the owner enter the folder; group and others get no rights. Set on
    // each call because mkpath leaves the rights of an existing folder as they are.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder + QLatin1Char('/');
}

// Makes one path component out of a name: separators and control characters become underscores,
// then each pair of dots does. For example "a/../b" first becomes "a_.._b" and then "a___b".
QString OutlookClass::PlainFileName(const QString& name)
{
    QString plain;
    for (const QChar c : name)
        plain += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
                     ? QChar(u'_')
                     : c;
    plain.replace(QLatin1String(".."), QLatin1String("_"));
    // A lone dot survives the replacement above and would name the folder itself, as would an
    // empty name, so both become an underscore.
    return plain.isEmpty() || plain == QLatin1String(".") ? QStringLiteral("_") : plain;
}

// The map serves reading and writing alike: ReadFields and plainText walk its keys, SetMappedField
// looks one up. A null item or a type not listed here gives an empty map.
QString OutlookClass::FieldMap(const std::shared_ptr<MailItem>& item)
{
    if (!item)
        return {};
    const QString type = item->TypeName();
    if (type == QLatin1String("ContactItem") || type == QLatin1String("RDOContactItem"))
        return CommonMap + ContactMap;
    if (type == QLatin1String("TaskItem") || type == QLatin1String("RDOTaskItem"))
        return CommonMap + TaskMap;
    if (isNote(type))
        return CommonMap;
    if (type == QLatin1String("AppointmentItem") || type == QLatin1String("RDOAppointmentItem"))
        return CommonMap + AppointmentMap;
    static const QStringList mailLike = {QStringLiteral("MailItem"),
                                         QStringLiteral("RDOMail"),
                                         QStringLiteral("PostItem"),
                                         QStringLiteral("RDOPostItem"),
                                         QStringLiteral("MeetingItem"),
                                         QStringLiteral("RDOMeetingItem"),
                                         QStringLiteral("ReportItem"),
                                         QStringLiteral("RDOReportItem"),
                                         QStringLiteral("TaskRequestItem"),
                                         QStringLiteral("RDOTaskRequestItem")};
    if (mailLike.contains(type))
        return CommonMap + MailMap;
    return {};
}

// For key File and suffix .eml this gives DataFile=, the entry ID with .eml, then \ndate= and the
// creation time. The separator is a backslash and the letter n, added after escaping, so it puts
// no real line break into the record.
QString OutlookClass::FileReference(const QString& key, const QString& suffix, const std::shared_ptr<MailItem>& item)
{
    return QLatin1String("Data") + key + QLatin1Char('=') + StdModul::EscapeText(item->EntryID() + suffix) +
           QLatin1String("\\ndate=") + text(item, QStringLiteral("CreationTime"));
}

// Both branches put the bar first, so the result can be appended as it is. With SaveAttachments
// the field names a path in the private folder, mail.eml for a mail and item.eml for another type.
QString OutlookClass::FileField(const std::shared_ptr<MailItem>& item,
                                bool SaveAttachments,
                                const QString& key,
                                const QString& extension)
{
    if (!SaveAttachments)
        return QLatin1Char('|') + FileReference(key, extension, item);
    const QString name = (isMail(item->TypeName()) ? QStringLiteral("mail") : QStringLiteral("item")) + extension;
    return QLatin1String("|Data") + key + QLatin1Char('=') + StdModul::EscapeText(AttachmentFolder() + name) +
           QLatin1String("\\nfile=") + name + QLatin1String("\\ndate=") + text(item, QStringLiteral("CreationTime"));
}

QString OutlookClass::AttachmentFields(const std::shared_ptr<MailItem>& item, bool SaveAttachments)
{
    if (isNote(item->TypeName()))
        return {};
    QString fields;
    const QList<ItemAttachment> attachments = item->Attachments();
    // n counts from 1 over all attachments, skipped ones included, so it stays the attachment's
    // own number: types 1, 6 and 5 give FileAttach1 and FileAttach3.
    for (int n = 1; n <= attachments.size(); ++n) {
        const ItemAttachment& a = attachments.at(n - 1);
        if (a.type != 1 && a.type != 5)
            continue;
        if (!SaveAttachments) {
            fields +=
                QLatin1Char('|') + FileReference(QLatin1String("FileAttach") + QString::number(n),
                                                 QLatin1Char('#') + QString::number(n) + QLatin1Char('_') + a.fileName,
                                                 item);
        } else {
            // The name comes from the item: one plain name inside the private folder.
            const QString name = PlainFileName(a.fileName);
            fields += QLatin1String("|DataFileAttach") + QString::number(n) + QLatin1Char('=') +
                      StdModul::EscapeText(AttachmentFolder() + name) + QLatin1String("\\nfile=") +
                      StdModul::EscapeText(name) + QLatin1String("\\ndate=") +
                      text(item, QStringLiteral("CreationTime"));
        }
    }
    return fields;
}

QString OutlookClass::BodyWithAttachmentMarkers(const std::shared_ptr<MailItem>& item)
{
    QString body = text(item, QStringLiteral("Body"));
    const QList<ItemAttachment> attachments = item->Attachments();
    QList<qint64> positions;
    for (const ItemAttachment& a : attachments)
        positions.append(a.position);
    for (int n = 0; n < attachments.size(); ++n) {
        if (positions.at(n) <= 0)
            continue;
        const QString& name = attachments.at(n).fileName;
        // The marker takes the place of the two characters at the position: for the name x at
        // position 2, "ab--cd" becomes "ab[x]cd". A position past the end puts the marker at the
        // end.
        body = body.left(positions.at(n)) + QLatin1Char('[') + name + QLatin1Char(']') + body.mid(positions.at(n) + 2);
        for (int m = n + 1; m < attachments.size(); ++m)
            if (positions.at(m) > positions.at(n))
                positions[m] += name.size() + 4;
    }
    return body;
}

// The result starts with a bar, ready to follow the Type field. Mapped values come through
// GetItemProperty, so they follow its rules for each type, including its question marks for failed
// reads.
QString
OutlookClass::ReadFields(const std::shared_ptr<MailItem>& item, bool SaveAttachments, bool withText, bool withBody)
{
    QString fields;
    if (withText)
        fields += QLatin1String("|Text=") + StdModul::EscapeText(text(item, QStringLiteral("Subject")));
    if (withBody && !text(item, QStringLiteral("Body")).isEmpty())
        fields += QLatin1String("|DataText=") + StdModul::EscapeText(BodyWithAttachmentMarkers(item));
    for (const QString& entry : FieldMap(item).split(QLatin1Char(','))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString key = entry.left(eq);
        if (key.isEmpty())
            continue;
        const QString value = OutlookModule::GetItemProperty(item, entry.mid(eq + 1));
        // Two dates stand for "none".
        if (value.isEmpty() || value == QLatin1String("01.01.4501") || value == QLatin1String("01.01.4500"))
            continue;
        // Date is the one key written without the Data prefix: a contact's Firma becomes
        // DataFirma, while a task's due date stands under plain Date.
        fields += QLatin1Char('|') + (key == QLatin1String("Date") ? QString() : QStringLiteral("Data")) + key +
                  QLatin1Char('=') + StdModul::EscapeText(value);
    }
    fields += QLatin1String("|DataAttribute=");
    // UnRead comes back as a word. A type whose reading table does not list it gives empty text
    // and so gets no R.
    if (OutlookModule::GetItemProperty(item, QStringLiteral("UnRead")) == QLatin1String("read"))
        fields += QLatin1Char('R');
    if (StdModul::LeadingNumber(OutlookModule::GetItemProperty(item, QStringLiteral("Importance"))) >= 2)
        fields += QLatin1Char('P');
    fields += FileField(item, SaveAttachments, QStringLiteral("File"), QStringLiteral(".eml"));
    if (!OutlookModule::GetItemProperty(item, QStringLiteral("HTMLBody")).isEmpty())
        fields += FileField(item, SaveAttachments, QStringLiteral("FileHTML"), QStringLiteral(".html"));
    fields += FileField(item, SaveAttachments, QStringLiteral("FileMSG"), QStringLiteral(".msg"));
    fields += AttachmentFields(item, SaveAttachments);
    return fields;
}

QString OutlookClass::record(const std::shared_ptr<MailItem>& item, bool SaveAttachments)
{
    const QString type = item->TypeName();
    const char* word = "unknown";
    for (const KindWord& kind : kindWords())
        if (kind.types.contains(type)) {
            word = kind.word;
            break;
        }
    QString record = QLatin1String("Type=") + QLatin1String(word);
    if (isNote(type)) {
        record += QLatin1String("|Text=") + StdModul::EscapeText(text(item, QStringLiteral("Subject")));
        QString body = text(item, QStringLiteral("Body"));
        // A note's first body line is its subject, as SetItem keeps it, so it is taken off before
        // the rest goes out as DataText.
        StdModul::GetLine(body);
        if (!body.isEmpty())
            record += QLatin1String("|DataText=") + StdModul::EscapeText(body);
        record += ReadFields(item, SaveAttachments, true, false);
    } else if (qstrcmp(word, "termin") == 0 && type.contains(QLatin1String("Meeting"))) {
        // Meetings share the word termin with appointments but go without body text, so this test
        // has to stand before the general one for termin.
        record += ReadFields(item, SaveAttachments, true, false);
    } else if (qstrcmp(word, "termin") == 0 || qstrcmp(word, "contact") == 0 || qstrcmp(word, "task") == 0) {
        record += ReadFields(item, SaveAttachments, true, true);
    } else if (qstrcmp(word, "unknown") != 0) {
        record += ReadFields(item, SaveAttachments, true, false);
    } else {
        // Nothing but the type name is known here, so no property is read and no file field is
        // offered.
        record += QLatin1String("|Text=Item of Type ") + type;
    }
    return record;
}

QString OutlookClass::GetData(bool SaveAttachments, QString& keywords)
{
    keywords.clear();
    if (!currentItem)
        return {};
    // A record depends on the file, the way it was reached and the folder files are named in.
    const QString stamp = currentItem->FileStamp();
    // Stays empty when the item has no stamp. Such an item is neither looked up nor stored,
    // because a change to it could not be noticed.
    QString key;
    QString data;
    if (!stamp.isEmpty()) {
        key = currentItem->FilePath() + QLatin1Char('|') + stamp + QLatin1Char('|') +
              QString::number(int(currentItem->Parent()->view())) +
              QString::number(int(MailStore::WrappersAvailable())) + (SaveAttachments ? AttachmentFolder() : QString());
        data = recordCache().value(key);
    }
    // Empty means not cached: a stored record begins with Type= and so cannot be empty.
    if (data.isEmpty()) {
        data = record(currentItem, SaveAttachments);
        if (!key.isEmpty()) {
            // Bounds the memory by dropping the whole cache instead of single records; they are
            // rebuilt as they are asked for.
            if (recordCache().size() > 200000)
                recordCache().clear();
            recordCache().insert(key, data);
        }
    }
    // A folder already set wins over the item's own parent; otherwise the parent is taken and kept
    // for later calls.
    if (!m_enumFolder)
        m_enumFolder = currentItem->Parent();
    keywords = m_enumFolder->FolderPath().mid(2);
    // Commas inside folder names must go before backslashes turn into commas, or one folder would
    // read as two. The path \\Post\A,B loses its first two characters, then becomes Post\A;B and
    // finally Post,A;B.
    keywords.replace(QLatin1Char(','), QLatin1Char(';'));
    keywords.replace(QLatin1Char('\\'), QLatin1Char(','));
    return data;
}
