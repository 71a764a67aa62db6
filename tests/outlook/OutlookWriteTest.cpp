/*
 * Changes items in a mail store on disk and checks both the answers and the bytes of the files.
 * Properties are set in two ways: OutlookModule::SetItemProperty changes an item in memory, which
 * reaches its file with Save, while OutlookClass::SetItem takes an ID and a key and its effect is
 * found in the store right after. The last test exports, imports and deletes whole items, where
 * the connector's current item decides what an import fills and what Delete removes.
 */
#include "StoreFixture.h"

#include "outlook/OutlookClass.h"
#include "outlook/OutlookModule.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QString idOf(const char* key)
{
    return ItemKey::EntryId(QString::fromUtf8(key));
}

// A file that cannot be opened yields an empty array.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// GoogleTest builds a new fixture object for each test, so the connection and current item in
// outlook never carry over from one test to another.
class OutlookWriteTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(MailStore::Open());
    }
    // An item through the namespace, as a store folder given by its path reaches it.
    std::shared_ptr<MailItem> item(const char* uid)
    {
        // Goes straight to the store and leaves outlook.currentItem alone.
        auto found = MailStore::Open()->GetItemFromID(idOf(uid));
        EXPECT_TRUE(found) << uid;
        return found;
    }
    OutlookClass outlook;
};

// Which names can be set depends on the kind of item, and nothing reaches the file until Save.
TEST_F(OutlookWriteTest, PropertiesByNameAnswerByTheKindsList)
{
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/c.vcf")),
            R"({"uid": "c", "fn": "Carl", "note": "alt"})");
    fixture(QStringLiteral("ics"),
            store(QStringLiteral("Aufgaben/t.ics")),
            R"({"component": "vtodo", "uid": "t", "summary": "T"})");
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang")),
            R"({"Subject": "m", "Message-ID": "<m@example.org>", "body": "x"})");
    // The content type multipart/report is what makes this mail a ReportItem, as the check below
    // confirms.
    dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/cur/1.report:2,"),
              "Message-ID: <r@x>\r\nSubject: r\r\nContent-Type: multipart/report; boundary=b\r\n\r\n--b\r\n"
              "Content-Type: text/plain\r\n\r\nx\r\n--b--\r\n");
    const auto contact = item("c");
    const auto task = item("t");
    const auto mail = item("m@example.org");
    const auto report = item("r@x");
    ASSERT_EQ(report->TypeName(), QStringLiteral("ReportItem"));
    // Kept to compare with the file after the properties are set but before Save.
    const QByteArray contactBefore = bytesOf(contact->FilePath());

    // One call of SetItemProperty: answer is its expected result, readBack the text the property
    // should then give.
    struct Row
    {
        std::shared_ptr<MailItem> item;
        const char* name;
        const char* value;
        bool answer;
        const char* readBack; // nullptr: not checked
    };
    // The order matters, since the rows work on the same items. A contact refuses "body" and an
    // empty name, while the report accepts both. For UnRead just the exact value "unread" marks
    // the mail unread; "UnRead" and the empty value mark it read, so the rows switch back and
    // forth. HTMLBody is accepted for the mail and refused for the task.
    const Row rows[] = {
        {contact, "body", "neu", false, nullptr},
        {contact, "Body", "neu", true, nullptr},
        {report, "body", "neu", true, nullptr},
        {report, "", "x", true, nullptr},
        {contact, "", "x", false, nullptr},
        {mail, "UnRead", "unread", true, "unread"},
        {mail, "UnRead", "UnRead", true, "read"},
        {mail, "UnRead", "unread", true, "unread"},
        {mail, "UnRead", "", true, "read"},
        {mail, "HTMLBody", "<b>neu</b>", true, nullptr},
        {task, "HTMLBody", "<b>neu</b>", false, nullptr},
        {task, "InternetCodepage", "65001", true, nullptr},
        {contact, "#Projekt", "Alpha", true, nullptr},
        {contact, "#Projekt", "Beta", true, nullptr},
        {contact, "#projekt", "Gamma", true, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OutlookModule::SetItemProperty(row.item, QLatin1String(row.name), QLatin1String(row.value)),
                  row.answer)
            << row.name;
        if (row.readBack) {
            EXPECT_EQ(OutlookModule::GetItemProperty(row.item, QLatin1String(row.name)), QLatin1String(row.readBack));
        }
    }
    EXPECT_EQ(bytesOf(contact->FilePath()), contactBefore) << "nothing is written before Save";
    // The "#" marks a user property and is not part of its name. Beta has replaced Alpha, while
    // "projekt" counts as a name of its own because case matters.
    EXPECT_EQ(contact->UserProperties(),
              (QList<QPair<QString, QString>>{{QStringLiteral("Projekt"), QStringLiteral("Beta")},
                                              {QStringLiteral("projekt"), QStringLiteral("Gamma")}}));
    ASSERT_TRUE(contact->Save());
    const QByteArray saved = bytesOf(contact->FilePath());
    // Exactly one line for the name and value: setting the property twice must not write it twice.
    EXPECT_EQ(saved.count("X-VUSK-USER;X-NAME=Projekt:Beta"), 1);
    EXPECT_TRUE(saved.contains("NOTE:neu"));
    ASSERT_TRUE(mail->Save());
    // Fetched from the store again, so that the answer does not come from the object that was
    // changed.
    EXPECT_EQ(OutlookModule::GetItemProperty(item("m@example.org"), QStringLiteral("HTMLBody")),
              QStringLiteral("<b>neu</b>"));
}

// Runs the keys of SetItem against real files and reads the results back through the store.
TEST_F(OutlookWriteTest, SetItemKeysOnRealFiles)
{
    fixture(QStringLiteral("ics"),
            store(QStringLiteral("Notizen/n.ics")),
            R"({"component": "vjournal", "uid": "n", "summary": "Einkauf", "description": "Brot\nMilch"})");
    fixture(QStringLiteral("ics"),
            store(QStringLiteral("Aufgaben/t.ics")),
            R"({"component": "vtodo", "uid": "t", "summary": "T", "due": "2024-04-01", "categories": ["a"]})");
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/c.vcf")), R"({"uid": "c", "fn": "Carl"})");
    // Connecting to the root leaves no folder open, and the read lambda below relies on that.
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://")));
    const QString note = idOf("n");
    const QString task = idOf("t");
    const QString contact = idOf("c");
    // With a folder open it would pass a null item and read empty texts, so each comparison also
    // confirms that SetItem has left the connection at the root.
    auto read = [&](const QString& id, const char* name) {
        return OutlookModule::GetItemProperty(outlook.fldOutlook ? nullptr : MailStore::Open()->GetItemFromID(id),
                                              QLatin1String(name));
    };

    // The subject of a note is the first line of its body, so "Einkauf" gives way to "Markt" and
    // the rest stays.
    outlook.SetItem(note, QStringLiteral("Subject"), QStringLiteral("Markt"));
    EXPECT_EQ(read(note, "Body"), QStringLiteral("Markt\r\nBrot\r\nMilch"));
    // Text is the counterpart: it replaces what follows the first line and keeps the subject.
    outlook.SetItem(note, QStringLiteral("Text"), QStringLiteral("Käse"));
    EXPECT_EQ(read(note, "Body"), QStringLiteral("Markt\r\nKäse"));

    // The task already has "a", so only "b" is added.
    outlook.SetItem(task, QStringLiteral("KeywordAdd"), QStringLiteral("a,b"));
    EXPECT_EQ(read(task, "Categories"), QStringLiteral("a; b"));
    // Unlike KeywordAdd, removal takes the value as one keyword. There is none called "a,b", so
    // the list stays as it is.
    outlook.SetItem(task, QStringLiteral("KeywordRemove"), QStringLiteral("a,b"));
    EXPECT_EQ(read(task, "Categories"), QStringLiteral("a; b"));
    outlook.SetItem(task, QStringLiteral("KeywordRemove"), QStringLiteral("a"));
    EXPECT_EQ(read(task, "Categories"), QStringLiteral("b"));
    // Replaces the whole list, with the value split at the comma.
    outlook.SetItem(task, QStringLiteral("Keywords"), QStringLiteral("x,y"));
    EXPECT_EQ(read(task, "Categories"), QStringLiteral("x; y"));
    // An empty value removes the date. Outlook shows a missing date as 01.01.4501, while the file
    // must have no DUE line at all.
    outlook.SetItem(task, QStringLiteral("DueDate"), QString());
    EXPECT_EQ(read(task, "DueDate"), QStringLiteral("01.01.4501"));
    const QString taskFile = MailStore::Open()->GetItemFromID(task)->FilePath();
    EXPECT_FALSE(bytesOf(taskFile).contains("DUE"));
    EXPECT_TRUE(bytesOf(taskFile).contains("CATEGORIES:x\r\nCATEGORIES:y"));
    // Comes before the snapshot, so whatever this call does to the file does not count in the
    // comparison below.
    outlook.SetItem(task, QStringLiteral("Datum"), QStringLiteral("x"));
    const QByteArray before = bytesOf(taskFile);
    // The time is compared as well, since equal bytes alone would not reveal a file written again
    // with the same content.
    const QDateTime time = QFileInfo(taskFile).lastModified();
    outlook.SetItem(task, QStringLiteral("Log"), QStringLiteral("irgendwas"));
    outlook.SetItem(task, QStringLiteral("Unbekannt"), QStringLiteral("x"));
    EXPECT_EQ(bytesOf(taskFile), before);
    EXPECT_EQ(QFileInfo(taskFile).lastModified(), time);

    // "Etc" lines: user properties are replaced, mapped fields set.
    outlook.SetItem(contact, QStringLiteral("#Alt"), QStringLiteral("weg"));
    // Each line is a name and a value, with "\|" and "\n" unescaped: "Kavor\|AG" is stored as
    // "Kavor|AG". Firma sets CompanyName. The "#Alt" set just before must be gone afterwards, and
    // the line without "=" leaves no property behind.
    outlook.SetItem(contact,
                    QStringLiteral("Etc"),
                    QStringLiteral("Firma=Kavor\\|AG\nJobTitle=Chefin\n#Projekt=Zeile 1\\nZeile 2\nOhneWert"));
    const auto card = MailStore::Open()->GetItemFromID(contact);
    EXPECT_EQ(OutlookModule::GetItemProperty(card, QStringLiteral("CompanyName")), QStringLiteral("Kavor|AG"));
    EXPECT_EQ(OutlookModule::GetItemProperty(card, QStringLiteral("JobTitle")), QStringLiteral("Chefin"));
    EXPECT_EQ(card->UserProperties(),
              (QList<QPair<QString, QString>>{{QStringLiteral("Projekt"), QStringLiteral("Zeile 1\r\nZeile 2")}}));
    // An unknown ID has no result to compare; the call just has to return.
    outlook.SetItem(idOf("nirgends"), QStringLiteral("Subject"), QStringLiteral("x"));
}

// Follows contacts through export, import and deletion. The steps build on each other, so their
// order cannot be changed.
TEST_F(OutlookWriteTest, ItemsGoOutAsTheirTextAndComeBackIn)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/c.vcf")), R"({"uid": "c", "fn": "Carl"})");
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///contacts/")));
    const QString out = dir.file(QStringLiteral("c.msg"));
    // The file contains the item's own text, here a vCard, despite its .msg ending.
    ASSERT_TRUE(outlook.SaveItem(idOf("c"), out));
    EXPECT_TRUE(bytesOf(out).startsWith("BEGIN:VCARD"));
    EXPECT_FALSE(outlook.SaveItem(idOf("nirgends"), dir.file(QStringLiteral("x.msg"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("x.msg"))));

    // A new item takes content and identity of the imported text.
    fixture(QStringLiteral("vcard"), dir.file(QStringLiteral("dora.MSG")), R"({"uid": "dora", "fn": "Dora"})");
    // Addnew makes the new contact the current item, and the import fills that one. Its first ID
    // differs from Dora's, so the change of identity can be seen.
    const QString made = outlook.Addnew(0, QString());
    EXPECT_NE(made, idOf("dora"));
    ASSERT_TRUE(outlook.ImportItem(QStringLiteral("outlook:///contacts/x.msg"), dir.file(QStringLiteral("dora.MSG"))));
    EXPECT_EQ(outlook.currentItem->EntryID(), idOf("dora"));
    ASSERT_TRUE(outlook.FindItem(idOf("dora")));
    EXPECT_EQ(OutlookModule::GetItemProperty(outlook.currentItem, QStringLiteral("FullName")), QStringLiteral("Dora"));

    // Any other file becomes an attachment named by the location, and the subject.
    dir.write(QStringLiteral("bericht.pdf"), "%PDF-1.4");
    // Dora is still current and receives the attachment. Just the last part of the location counts
    // as its name; the "../" before it is dropped.
    ASSERT_TRUE(outlook.ImportItem(QStringLiteral("outlook:///contacts/../Bericht 2024.pdf"),
                                   dir.file(QStringLiteral("bericht.pdf"))));
    ASSERT_TRUE(outlook.FindItem(idOf("dora")));
    EXPECT_EQ(outlook.currentItem->Get(QStringLiteral("Subject")), QStringLiteral("Bericht 2024.pdf"));
    ASSERT_EQ(outlook.currentItem->Attachments().size(), 1);
    EXPECT_EQ(outlook.currentItem->Attachments().first().fileName, QStringLiteral("Bericht 2024.pdf"));
    EXPECT_EQ(outlook.currentItem->Attachments().first().data, QByteArray("%PDF-1.4"));
    // The import must not leave a working copy in the attachment folder.
    EXPECT_TRUE(QDir(OutlookClass::AttachmentFolder()).isEmpty());

    // A Windows message file is refused and nothing is stored.
    dir.write(QStringLiteral("win.msg"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(64, '\0'));
    EXPECT_FALSE(outlook.ImportItem(QStringLiteral("outlook:///contacts/y.msg"), dir.file(QStringLiteral("win.msg"))));
    EXPECT_FALSE(outlook.LastError.isEmpty());
    // The refused import has not harmed the contact that was there before.
    ASSERT_TRUE(outlook.FindItem(idOf("dora")));

    // Deleting the current item moves the listing one back; twice in a row the second finds nothing.
    outlook.EnumInit();
    // Makes the first contact current. It has to be Carl's, because Dora's card is still there to
    // be deleted by its ID below.
    outlook.GetNextItem();
    EXPECT_TRUE(outlook.Delete());
    EXPECT_FALSE(outlook.Delete());
    // Works by ID and needs no current item, which the second Delete has just shown to be missing.
    EXPECT_TRUE(outlook.DeleteItem(idOf("dora")));
    EXPECT_FALSE(outlook.DeleteItem(idOf("nirgends")));
}

} // namespace
