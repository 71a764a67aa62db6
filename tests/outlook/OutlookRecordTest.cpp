/*
 * Builds a mail store on disk with mails, contacts, notes, tasks and appointments and checks what
 * the connector reads back from it. A test writes its files, connects an OutlookClass to a
 * location, then walks it with EnumInit and GetNextItem or jumps to an item with FindItem. Both
 * leave their item in currentItem, from which GetData builds a record of entries split by "|";
 * OutlookModule::GetItemProperty instead reads one property of an item handed to it. Because
 * currentItem is shared, a later find or listing changes what GetData describes.
 */
#include "StoreFixture.h"

#include "base/StdModul.h"
#include "outlook/OutlookClass.h"
#include "outlook/OutlookModule.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/ItemText.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// The key is the UID of a card or calendar entry. For a card that has no UID to read, the tests
// below pass its file name instead, as with "kaputt.vcf".
QString idOf(const char* key)
{
    return ItemKey::EntryId(QString::fromUtf8(key));
}

// What the connector takes as an item's length: each record entry's length plus 2.
qint64 pseudoLength(QString record)
{
    // "Type=text|Text=a" has entries of 9 and 6 characters, so the result is 11 + 8 = 19.
    qint64 length = 0;
    // GetEscapedToken cuts the entry it returns off the front of record, which is what ends the
    // loop. The parameter is therefore taken by value, so that the caller keeps its record whole.
    while (!record.isEmpty())
        length += StdModul::GetEscapedToken(record, QStringLiteral("|")).size() + 2;
    return length;
}

// Adds to the store fixture the short ways from a location to an item and from an item to its
// record.
class OutlookRecordTest : public StoreFixture
{
protected:
    // The base class goes first, since the store can only be opened once its directory is set up.
    // A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(MailStore::Open());
        // Starts the count of created wrappers from zero, on which the exact numbers in the mail
        // property test depend.
        OutlookModule::ReleaseSafeWrappers();
    }
    // The one item of a folder location, through a fresh listing.
    std::shared_ptr<MailItem> only(OutlookClass& outlook, const QString& location)
    {
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function returning
        // void. A failure is recorded and the function goes on.
        EXPECT_TRUE(outlook.Connect(location)) << location.toStdString();
        outlook.EnumInit();
        // GetNextItem returns the ID and also sets currentItem, which is what the caller gets. A
        // second item in the folder would not be noticed, so callers have to choose a location
        // with just one.
        const QString id = outlook.GetNextItem();
        EXPECT_FALSE(id.isEmpty()) << location.toStdString();
        return outlook.currentItem;
    }
    // Connects and lists anew on each call, so changes made to the files in between are seen.
    // GetData then describes the item that only() made current. With save set, attachments are
    // written to the attachment folder and the record names the files there; the keywords are
    // dropped.
    QString record(OutlookClass& outlook, const QString& location, bool save = false)
    {
        only(outlook, location);
        QString keywords;
        return outlook.GetData(save, keywords);
    }
    // Records show local time, so the expected text is converted from UTC instead of being written
    // out. That keeps the tests independent of the machine's time zone. The text has to end in
    // "Z", or Qt would read it as local time already.
    static QString created(const char* utc)
    {
        return ItemText::Date(QDateTime::fromString(QLatin1String(utc), Qt::ISODate).toLocalTime());
    }
};

// Card fields have to appear under Outlook's property names, including the cases where a card
// lacks a field, cannot be read or describes a group.
TEST_F(OutlookRecordTest, ContactPropertiesFromAVCardOfAnotherProgram)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/anna.vcf")), R"({
        "uid": "anna-1", "fn": "Dr. Anna Alt", "n": {"family": "Alt", "given": "Anna", "prefix": "Dr."},
        "org": ["Kavor AG", "Vertrieb"], "title": "Leiterin", "note": "Zeile 1\nZeile 2",
        "categories": ["Kunde", "VIP"],
        "adr": [{"type": "WORK", "value": {"street": "Ring 1", "city": "Köln", "code": "50667", "country": "DE"}},
                {"type": "HOME", "value": {"street": "Weg 2", "city": "Bonn", "code": "53111"}}],
        "email": [{"value": "anna@kavor.example", "type": ["INTERNET", "WORK"]}, {"value": "anna@home.example"}],
        "tel": [{"value": "+49 221 1", "type": ["WORK", "VOICE"]}, {"value": "+49 171 2", "type": ["CELL"]},
                {"value": "+49 228 3", "type": ["HOME", "FAX"]}],
        "url": [{"value": "https://kavor.example", "type": ["WORK"]}]
    })");
    // A card with nothing but a name, for the read of an address that does not exist.
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/bert.vcf")), R"({"uid": "bert-1", "fn": "Bert"})");
    // The card has neither a UID nor an END line, so it is found by its file name and its
    // properties cannot be read.
    dir.write(QStringLiteral("mail/Persönliche Ordner/Kontakte/kaputt.vcf"), "BEGIN:VCARD\r\nFN:x\r\n");
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/liste.vcf")),
            R"({"uid": "liste-1", "fn": "Team", "kind": "group"})");

    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///contacts/")));
    // Returns a shared pointer of its own, so anna stays valid when the next find replaces
    // currentItem.
    auto find = [&](const char* uid) {
        EXPECT_TRUE(outlook.FindItem(idOf(uid)));
        return outlook.currentItem;
    };
    const auto anna = find("anna-1");
    ASSERT_EQ(anna->TypeName(), QStringLiteral("RDOContactItem"));
    // The type of an entry picks the property: WORK goes to the Business names, and a number
    // marked HOME and FAX fills HomeFaxNumber but leaves HomeTelephoneNumber empty. The addresses
    // fill Email1 and Email2 in the order of the card. Line feeds become CR LF and categories are
    // joined by "; ". Names are case-sensitive, so "subject" yields nothing. QString() equals any
    // empty string in Qt, so these rows do not tell null from empty.
    const QList<QPair<const char*, QString>> rows = {
        {"CompanyName", QStringLiteral("Kavor AG")},
        {"Department", QStringLiteral("Vertrieb")},
        {"FullName", QStringLiteral("Dr. Anna Alt")},
        {"FirstName", QStringLiteral("Anna")},
        {"LastName", QStringLiteral("Alt")},
        {"Title", QStringLiteral("Dr.")},
        {"JobTitle", QStringLiteral("Leiterin")},
        {"Body", QStringLiteral("Zeile 1\r\nZeile 2")},
        {"Categories", QStringLiteral("Kunde; VIP")},
        {"BusinessAddressStreet", QStringLiteral("Ring 1")},
        {"BusinessAddressCity", QStringLiteral("Köln")},
        {"BusinessAddressPostalCode", QStringLiteral("50667")},
        {"BusinessAddressCountry", QStringLiteral("DE")},
        {"HomeAddressCity", QStringLiteral("Bonn")},
        {"Email1Address", QStringLiteral("anna@kavor.example")},
        {"Email2Address", QStringLiteral("anna@home.example")},
        {"Email3Address", QString()},
        {"BusinessTelephoneNumber", QStringLiteral("+49 221 1")},
        {"MobileTelephoneNumber", QStringLiteral("+49 171 2")},
        {"HomeFaxNumber", QStringLiteral("+49 228 3")},
        {"HomeTelephoneNumber", QString()},
        {"BusinessHomePage", QStringLiteral("https://kavor.example")},
        {"UnRead", QStringLiteral("read")},
        {"HTMLBody", QString()},
        {"subject", QString()},
        {"Application", QString()},
    };
    for (const auto& [name, value] : rows)
        EXPECT_EQ(OutlookModule::GetItemProperty(anna, QLatin1String(name)), value) << name;
    // Only a failed read leaves the default: an empty address is "", an unreadable card "?".
    EXPECT_EQ(OutlookModule::GetItemProperty(find("bert-1"), QStringLiteral("Email1Address")), QString());
    // The same property as for Bert, yet "?" and not empty: callers can tell a missing value from
    // a failed read.
    EXPECT_EQ(OutlookModule::GetItemProperty(find("kaputt.vcf"), QStringLiteral("Email1Address")), QStringLiteral("?"));
    // "kind": "group" turns the card into a distribution list, which is a different item type with
    // its own properties.
    const auto list = find("liste-1");
    EXPECT_EQ(list->TypeName(), QStringLiteral("RDODistListItem"));
    EXPECT_EQ(OutlookModule::GetItemProperty(list, QStringLiteral("Subject")), QString());
    // No item at all gives the empty text, not the "?" of a failed read.
    EXPECT_EQ(OutlookModule::GetItemProperty(nullptr, QStringLiteral("Subject")), QString());
}

// The same mail is read through two item types, whose answers differ mainly in how people are
// written.
TEST_F(OutlookRecordTest, MailPropertiesThroughTheSessionAndTheNamespace)
{
    // The Cc line repeats Bert in capitals, to show how each type treats somebody who is already a
    // To recipient.
    fixture(QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({
        "From": "Anna Alt <anna@example.org>", "To": "Bert <bert@example.org>, carl@example.org",
        "Cc": "BERT@example.org, Dora <dora@example.org>", "Subject": "Angebot", "Keywords": "Kunde, VIP",
        "Importance": "high", "body": "Hallo", "html": "<p>Hallo</p>", "seen": true})");
    OutlookClass outlook;
    const auto session = only(outlook, QStringLiteral("outlook:///inbox/"));
    ASSERT_EQ(session->TypeName(), QStringLiteral("RDOMail"));
    // Through the namespace: a store folder given by its path.
    const auto names = only(outlook, store(QStringLiteral("Posteingang/")));
    ASSERT_EQ(names->TypeName(), QStringLiteral("MailItem"));

    // One property name with the text expected from the RDOMail item and the one expected from the
    // MailItem.
    struct Row
    {
        const char* name;
        QString rdo;
        QString object;
    };
    const QList<Row> rows = {
        {"SenderName", QStringLiteral("anna@example.org (Anna Alt)"), QStringLiteral("Anna Alt")},
        {"To",
         QStringLiteral("bert@example.org (Bert)\r\ncarl@example.org (carl@example.org)"),
         QStringLiteral("Bert; carl@example.org")},
        {"CC", QStringLiteral("dora@example.org (Dora)"), QStringLiteral("BERT@example.org; Dora")},
        {"BCC", QString(), QString()},
        {"To CC", QString(), QStringLiteral("??")},
        {"Subject", QStringLiteral("Angebot"), QStringLiteral("Angebot")},
        {"subject", QString(), QString()},
        {"Categories", QStringLiteral("Kunde; VIP"), QStringLiteral("Kunde; VIP")},
        {"Importance", QStringLiteral("2"), QStringLiteral("2")},
        {"UnRead", QStringLiteral("read"), QStringLiteral("read")},
        {"HTMLBody", QStringLiteral("<p>Hallo</p>\r\n"), QStringLiteral("<p>Hallo</p>\r\n")},
        {"Body", QStringLiteral("Hallo\r\n"), QStringLiteral("Hallo\r\n")},
        {"SenderEmailAddress", QStringLiteral("anna@example.org"), QStringLiteral("anna@example.org")},
        {"ReceivedByEntryID", QString(), QString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OutlookModule::GetItemProperty(session, QLatin1String(row.name)), row.rdo) << row.name;
        EXPECT_EQ(OutlookModule::GetItemProperty(names, QLatin1String(row.name)), row.object) << row.name;
    }
    // The loop reads 14 properties of the namespace item but creates one wrapper, so the wrapper
    // is kept and used again between reads.
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(QStringLiteral("vuskMAPI.vuskSafeMailItem")), 1);
    // Without the wrapper server the namespace item answers for itself.
    OutlookModule::ReleaseSafeWrappers();
    // The release above has to come first: it clears the count of 1, so the 0 below shows that
    // this read created no wrapper. The text is the same as in the table.
    MailStore::SetWrappersAvailable(false);
    EXPECT_EQ(OutlookModule::GetItemProperty(names, QStringLiteral("To")), QStringLiteral("Bert; carl@example.org"));
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(QStringLiteral("vuskMAPI.vuskSafeMailItem")), 0);
}

// Compares records with their exact text, so the order of entries, the escaping and the empty
// entries all count.
TEST_F(OutlookRecordTest, RecordsByteForByte)
{
    fixture(QStringLiteral("ics"), store(QStringLiteral("Notizen/einkauf.ics")), R"({"component": "vjournal",
        "uid": "note-1", "summary": "Einkauf", "description": "Brot\nMilch", "created": "2024-03-05T12:30:00+00:00"})");
    fixture(QStringLiteral("ics"), store(QStringLiteral("Aufgaben/a.ics")), R"({"component": "vtodo",
        "uid": "task-1", "summary": "Steuer | Abgabe", "priority": "1", "created": "2024-03-05T12:30:00+00:00"})");
    fixture(QStringLiteral("ics"), store(QStringLiteral("Kalender/t.ics")), R"({"uid": "event-1", "summary": "Treffen",
        "dtstart": "2024-03-07T09:00:00+00:00", "dtend": "2024-03-07T10:30:00+00:00", "location": "Raum 4",
        "created": "2024-03-05T12:30:00+00:00"})");
    // The three items share one creation time, so a single text serves the date of their file
    // entries.
    const QString when = created("2024-03-05T12:30:00Z");
    const QString note = idOf("note-1");
    OutlookClass outlook;
    // The line break in the description appears in the record as a backslash and an "n", and the
    // same pair separates the file name from its date. The file names are built from the item's
    // ID, with .eml for DataFile and .msg for DataFileMSG.
    EXPECT_EQ(record(outlook, QStringLiteral("outlook:///notes/")),
              QStringLiteral("Type=text|Text=Einkauf|DataText=Brot\\nMilch|Text=Einkauf|DataAttribute=|DataFile=") +
                  note + QStringLiteral(".eml\\ndate=") + when + QStringLiteral("|DataFileMSG=") + note +
                  QStringLiteral(".msg\\ndate=") + when);
    const QString task = idOf("task-1");
    // The "|" in the summary is written as "\|", otherwise the entry would fall apart when the
    // record is split. Priority 1 in the file becomes DataPriorität=2 here.
    EXPECT_EQ(record(outlook, QStringLiteral("outlook:///tasks/")),
              QStringLiteral(
                  "Type=task|Text=Steuer \\| Abgabe|DataStatus=0|DataPriorität=2|DataErledigt=0|DataErinnerung=Falsch"
                  "|DataAttribute=RP|DataFile=") +
                  task + QStringLiteral(".eml\\ndate=") + when + QStringLiteral("|DataFileMSG=") + task +
                  QStringLiteral(".msg\\ndate=") + when);
    const QString event = record(outlook, QStringLiteral("outlook:///calendar/"));
    // Only the beginning is compared, up to the file entries. It covers the start and end times,
    // both in local time, and the place.
    EXPECT_TRUE(event.startsWith(QStringLiteral("Type=termin|Text=Treffen|Date=") + created("2024-03-07T09:00:00Z") +
                                 QStringLiteral("|DataDateEnd=") + created("2024-03-07T10:30:00Z") +
                                 QStringLiteral("|DataLocation=Raum 4|DataAttribute=R|DataFile=")))
        << event.toStdString();
}

TEST_F(OutlookRecordTest, MailRecordsNameAttachmentsAndSafeFiles)
{
    // Three attachments for three cases: a name with a path in it, an embedded OLE object, and a
    // forwarded mail that has a subject but no name.
    fixture(QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({
        "From": "Anna <anna@example.org>", "To": "bert@example.org", "Subject": "Anlagen", "body": "x",
        "attachments": [{"name": "../../.bashrc", "type": "application/pdf", "text": "pdf"},
                        {"name": "objekt.bin", "type": "application/vnd.ms-oleobject", "text": "ole"},
                        {"type": "message/rfc822", "subject": "Weitergeleitet", "text": "innen"}]})");
    OutlookClass outlook;
    const QString plain = record(outlook, QStringLiteral("outlook:///inbox/"));
    // Read after record(), which is what makes the mail the current item.
    const QString id = outlook.currentItem->EntryID();
    // Without saving, the name stands in the record as the mail gives it, after the ID and the
    // attachment's number.
    EXPECT_TRUE(plain.contains(QStringLiteral("|DataFileAttach1=") + id + QStringLiteral("#1_../../.bashrc\\ndate=")));
    // The OLE object gets no entry but still uses up number 2, so the forwarded mail below is
    // number 3. That one takes its name from its subject, with .eml added.
    EXPECT_FALSE(plain.contains(QLatin1String("DataFileAttach2")));
    EXPECT_TRUE(
        plain.contains(QStringLiteral("|DataFileAttach3=") + id + QStringLiteral("#3_Weitergeleitet.eml\\ndate=")));

    // Saved attachments are named in the private folder, with one plain name each.
    const QString folder = OutlookClass::AttachmentFolder();
    // Nothing has been saved yet, so the folder must exist by the time AttachmentFolder returns
    // its path. The owner needs all three rights, while group and others must not have a single
    // one.
    const auto permissions = QFileInfo(folder).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    QString saved = record(outlook, QStringLiteral("outlook:///inbox/"), true);
    QString file;
    // The loop header has no step, because GetEscapedToken shortens rest by one entry on each
    // pass.
    for (QString rest = saved; !rest.isEmpty();) {
        const QString entry = StdModul::GetEscapedToken(rest, QStringLiteral("|"));
        // The "=" belongs to the prefix, as it keeps DataFileMSG and DataFileAttach1 from
        // matching. The 9 below is the length of "DataFile=".
        if (entry.startsWith(QLatin1String("DataFile=")))
            file = StdModul::UnescapeText(entry.mid(9));
        if (entry.startsWith(QLatin1String("DataFileAttach1="))) {
            // 16 is the length of "DataFileAttach1=". Unescaping turns the "\n" in the entry into
            // CR LF, and the first line is the path.
            const QString path = StdModul::UnescapeText(entry.mid(16)).section(QLatin1String("\r\n"), 0, 0);
            EXPECT_TRUE(path.startsWith(folder));
            // The folder's path ends in a slash, so what follows it has to be a bare file name.
            // Any slash or ".." left over from "../../.bashrc" would lead out of the folder.
            EXPECT_FALSE(path.mid(folder.size()).contains(QLatin1Char('/')));
            EXPECT_FALSE(path.mid(folder.size()).contains(QLatin1String("..")));
        }
    }
    // Once saved, the entry has three lines in this order: the full path, the file name and the
    // date. The file is called mail.eml instead of after the ID.
    EXPECT_EQ(
        file.split(QLatin1String("\r\n")),
        (QStringList{folder + QLatin1String("mail.eml"),
                     QStringLiteral("file=mail.eml"),
                     QStringLiteral("date=") + outlook.currentItem->Get(QStringLiteral("CreationTime")).value()}));
    // The backslash and the control character 1 are each replaced by "_", so the name keeps its
    // length.
    EXPECT_EQ(OutlookClass::PlainFileName(QStringLiteral("a\\b\x01.txt")), QStringLiteral("a_b_.txt"));
}

// Covers the listing of items, of stores and of the recursive root, and how a listing behaves
// after its end.
TEST_F(OutlookRecordTest, ListingsStartAgainAndNameTheirFolders)
{
    // Two mails in a subfolder of the inbox.
    fixture({QStringLiteral("maildir"),
             store(QStringLiteral("Posteingang/Unter")),
             QStringLiteral("2"),
             QStringLiteral("x")});
    // Makes a second store, Anna, whose calendar folder has to exist before the entry is written
    // into it.
    MailFolder::MakeFolder(root() + QLatin1String("/Anna/Kalender"), FolderType::Appointment);
    fixture(QStringLiteral("ics"),
            root() + QLatin1String("/Anna/Kalender/e.ics"),
            R"({"uid": "anna-event", "summary": "A"})");
    // Names the default store, whose standard folders the recursive root lists below.
    dir.write(QStringLiteral("mail/default"), "Persönliche Ordner\n");

    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://Persönliche Ordner/Posteingang/Unter/")));
    outlook.EnumInit();
    QStringList ids;
    // An empty ID marks the end, so it must not be added to the list.
    for (QString id = outlook.GetNextItem(); !id.isEmpty(); id = outlook.GetNextItem())
        ids.append(id);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(outlook.GetNextItem(), ids.first()) << "after the \"\" the listing starts again";
    QString keywords;
    outlook.GetData(false, keywords);
    // The keywords name the place of the item, from the store down to the folder, separated by
    // commas.
    EXPECT_EQ(keywords, QStringLiteral("Persönliche Ordner,Posteingang,Unter"));
    // An item of another store is found by its ID.
    EXPECT_TRUE(outlook.FindItem(idOf("anna-event")));
    EXPECT_EQ(outlook.currentItem->Parent()->storeName(), QStringLiteral("Anna"));
    EXPECT_FALSE(outlook.FindItem(idOf("nirgends")));
    // A failed search also clears currentItem; the item found before does not stay behind.
    EXPECT_FALSE(outlook.currentItem);

    // The root lists the stores, once, then again; it has no items.
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://")));
    outlook.EnumInit();
    // Asking for items first does not use up any of the stores listed next.
    EXPECT_EQ(outlook.GetNextItem(), QString());
    QStringList stores;
    for (QString name = outlook.GetNextFolder(); !name.isEmpty(); name = outlook.GetNextFolder())
        stores.append(name);
    EXPECT_EQ(stores, (QStringList{QStringLiteral("Anna"), QStringLiteral("Persönliche Ordner")}));
    // As with items, the call after the empty name begins at the first store again.
    EXPECT_EQ(outlook.GetNextFolder(), QStringLiteral("Anna"));

    // The recursive root: the nine default folders of the default store, then one record per store.
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://*")));
    EXPECT_TRUE(outlook.EnumInit());
    // Each record ends in a line feed or is separated by one; skipping empty parts keeps the count
    // right in both cases.
    const QStringList records = outlook.LocationRecords().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Nine default folders and the two stores, Anna and Persönliche Ordner.
    ASSERT_EQ(records.size(), 11);
    // The first group captures the displayed text, the second the location that can be given to
    // Connect.
    const QRegularExpression form(
        QStringLiteral("^ID=\\{[0-9A-F-]{36}\\}\\|Text=(.*)\\|Type=location\\|DataLocation=(.*)$"));
    QStringList texts;
    for (const QString& r : records) {
        const auto m = form.match(r);
        // Has to stop the test, because the captures below mean nothing without a match.
        ASSERT_TRUE(m.hasMatch()) << r.toStdString();
        texts.append(m.captured(1) + QLatin1Char(' ') + m.captured(2));
    }
    // Positions 0 to 8 are the default folders and 9 and 10 the stores. The inbox and the stores
    // have a "*" at the end of their location, the calendar has none.
    EXPECT_EQ(texts.at(0), QStringLiteral("Standard 'Kalender' outlook:///calendar/"));
    EXPECT_EQ(texts.at(4), QStringLiteral("Standard 'Posteingang' outlook:///inbox/*"));
    EXPECT_EQ(texts.at(9), QStringLiteral("Anna outlook://Anna/*"));
    EXPECT_EQ(texts.at(10), QStringLiteral("Persönliche Ordner outlook://Persönliche Ordner/*"));
}

// A mail program delivers, marks and removes mails while a folder is listed: each mail is named once, in
// the order of the look, the one removed is passed and the listing goes on after it.
TEST_F(OutlookRecordTest, AListingWalksAFolderThatChangesUnderIt)
{
    fixture(
        {QStringLiteral("maildir"), store(QStringLiteral("Posteingang")), QStringLiteral("6"), QStringLiteral("Post")});
    dir.write(QStringLiteral("mail/default"), "Persönliche Ordner\n");
    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://Persönliche Ordner/Posteingang/")));
    // This first walk over the unchanged folder gives the reference: the IDs in listing order, and
    // the file behind each of them.
    outlook.EnumInit();
    QStringList ids;
    QStringList files;
    for (QString id = outlook.GetNextItem(); !id.isEmpty(); id = outlook.GetNextItem()) {
        ids.append(id);
        files.append(outlook.currentItem->FilePath());
    }
    ASSERT_EQ(ids.size(), 6);

    outlook.EnumInit();
    // A braced list is evaluated from left to right, so the two IDs are in listing order. The
    // folder now changes in the middle of the walk, with four mails still to come.
    QStringList walked{outlook.GetNextItem(), outlook.GetNextItem()};
    // A new mail whose name comes first, the third one read (to cur with its flag), the fourth removed.
    const QString cur = store(QStringLiteral("Posteingang/cur/"));
    dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/cur/1000000000.M1P1Q1.mx:2,S"),
              "Message-ID: <neu@example.org>\r\nSubject: Neu\r\n\r\nText\r\n");
    // The ":2,S" is the maildir suffix for a mail that has been seen. The file gets a new path
    // while the listing still has to find it, and its ID must stay the same.
    ASSERT_TRUE(QFile::rename(files.at(2), cur + QFileInfo(files.at(2)).fileName() + QLatin1String(":2,S")));
    ASSERT_TRUE(QFile::remove(files.at(3)));
    for (QString id = outlook.GetNextItem(); !id.isEmpty(); id = outlook.GetNextItem())
        walked.append(id);
    // The fourth mail was removed before its turn. The new one is not expected in this walk,
    // although its file is already there, so five IDs remain.
    ids.removeAt(3);
    EXPECT_EQ(walked, ids);

    // The next walk looks again.
    outlook.EnumInit();
    QStringList again;
    for (QString id = outlook.GetNextItem(); !id.isEmpty(); id = outlook.GetNextItem())
        again.append(id);
    // Six mails less the removed one, plus the new one.
    EXPECT_EQ(again.size(), 6);
}

// The length is worked out from the record, so it must stay the same for an unchanged item and
// differ after this edit.
TEST_F(OutlookRecordTest, PseudoFileLengthFollowsTheItem)
{
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/c.vcf")),
            R"({"uid": "c-1", "fn": "Carl", "org": ["Kavor"], "email": [{"value": "carl@example.org"}]})");
    OutlookClass outlook;
    const qint64 first = pseudoLength(record(outlook, QStringLiteral("outlook:///contacts/")));
    // Guards against anything in the record that varies from one read to the next.
    EXPECT_EQ(pseudoLength(record(outlook, QStringLiteral("outlook:///contacts/"))), first);
    // The name grows from 4 to 10 characters, which changes the sum. An edit that kept the lengths
    // of the entries would not show in it.
    fixture({QStringLiteral("edit-vcard"),
             store(QStringLiteral("Kontakte/c.vcf")),
             QStringLiteral("fn"),
             QStringLiteral("Carl Cäsar")});
    EXPECT_NE(pseudoLength(record(outlook, QStringLiteral("outlook:///contacts/"))), first);
}

} // namespace
