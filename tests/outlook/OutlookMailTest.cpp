#include "StoreFixture.h"

#include "base/StdModul.h"
#include "outlook/MAPIModule.h"
#include "outlook/OutlookClass.h"
#include "outlook/OutlookModule.h"
#include "outlook/OutlookPropertyTables.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "support/ScriptedPrompter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

// The record helpers of OutlookClass that nothing in the connector calls.
struct OutlookClassProbe
{
    // Like the other forwarders here, this one passes its arguments on unchanged, so an assertion
    // on the probe is an assertion on the OutlookClass member itself.
    static bool ExportItem(OutlookClass& o, const std::shared_ptr<MailItem>& item, const QString& t, const QString& k)
    {
        return o.ExportItem(item, t, k);
    }
    static void AppendMapiField(QString& record, const QString& key, const std::shared_ptr<MailItem>& item, quint32 tag)
    {
        OutlookClass::AppendMapiField(record, key, item, tag);
    }
    static QString NextDay(const QString& date) { return OutlookClass::NextDay(date); }
    static QString PreviousDay(const QString& date) { return OutlookClass::PreviousDay(date); }
    static void WriteAttachmentsAsText(const OutlookClass& o, QIODevice& file) { o.WriteAttachmentsAsText(file); }
    static QString ExtraProperties(OutlookClass& o, const std::shared_ptr<MailItem>& item)
    {
        return o.ExtraProperties(item);
    }
    static QString RecipientList(const std::shared_ptr<MailItem>& item) { return OutlookClass::RecipientList(item); }
    static QString AppointmentDates(const std::shared_ptr<MailItem>& item)
    {
        return OutlookClass::AppointmentDates(item);
    }
};

namespace {

using Probe = OutlookClassProbe;

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing with
// non-empty content therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tests write their fixture files after the store is already open, so they rely on folder and item
// lookups seeing what was added since.
class OutlookMailTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        store_ = MailStore::Open();
        // A fatal failure in the set-up makes GoogleTest skip the test body, so the tests can use
        // store_ without checking it for null.
        ASSERT_TRUE(store_);
        // Wrappers are kept between calls and their creations are counted. Without this release a
        // count such as the "exactly 1" expected after two mail saves would depend on which tests
        // ran before.
        OutlookModule::ReleaseSafeWrappers();
        MAPIModule::ReleasePropWrapper();
        // Several tests check that a path does not exist, and two put a directory where a file
        // should go. Leftovers from an earlier run would turn those checks around.
        QDir(OutlookClass::AttachmentFolder()).removeRecursively();
    }

    // The first item of a default folder ("inbox", "contacts", ...) reached through the namespace or a session.
    std::shared_ptr<MailItem> first(const char* folder, ItemView view = ItemView::Namespace, int position = 1)
    {
        // The view decides which family of type names comes back: the same contact is a
        // "ContactItem" through the namespace and an "RDOContactItem" through a session. Positions
        // count from 1, and a folder that is not found gives null.
        const auto f = store_->GetDefaultFolder(OutlookClass::DefaultFolderNumber(QLatin1String(folder)), view);
        return f ? f->Item(position) : nullptr;
    }
    // The item of a default folder with the subject.
    std::shared_ptr<MailItem> bySubject(const char* folder, const QString& subject, ItemView view = ItemView::Namespace)
    {
        const auto f = store_->GetDefaultFolder(OutlookClass::DefaultFolderNumber(QLatin1String(folder)), view);
        // Positions run from 1 up to and including ItemCount. The test of f sits in the loop
        // condition, so a missing folder falls through to the failure below like a missing subject
        // does.
        for (int i = 1; f && i <= f->ItemCount(); ++i)
            if (f->Item(i)->Get(QStringLiteral("Subject")) == subject)
                return f->Item(i);
        // ADD_FAILURE records the failure but does not leave the test, so the caller still
        // receives the null pointer returned next.
        ADD_FAILURE() << "no item " << subject.toStdString();
        return nullptr;
    }
    // Parsing is left to the fixture helper, which takes exported .msg files as well as .eml files
    // in these tests.
    QJsonObject readEml(const QString& path) { return fixtureJson({QStringLiteral("read-eml"), path}).object(); }
    // Names keep their order in the message. A message with no "attachments" key gives an empty
    // list, so expecting no names says little unless another field of the same message is checked
    // too.
    static QStringList attachmentNames(const QJsonObject& message)
    {
        QStringList names;
        for (const auto& a : message.value(QLatin1String("attachments")).toArray())
            names.append(a.toObject().value(QLatin1String("name")).toString());
        return names;
    }
    // A mail of the inbox with three file attachments, the second with a name that climbs out of any folder.
    void mailWithAttachments()
    {
        // The order of the attachments matters: their position, counted from 1, is the number in
        // keys such as DataFileAttach2 and in names such as FileAttach3_drei.txt. Each has its own
        // short content, so a mix-up between them shows when the file is read.
        fixture(QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({
            "From": "Anna Alt <anna@example.org>", "To": "bert@example.org", "Subject": "Drei Anhänge",
            "body": "Siehe Anhang\n", "html": "<p>Siehe Anhang</p>",
            "attachments": [{"name": "eins.txt", "text": "eins"}, {"name": "../../.bashrc", "text": "rm -rf ~"},
                            {"name": "drei.txt", "text": "drei"}]})");
    }

    std::shared_ptr<MailStore> store_;
};

TEST_F(OutlookMailTest, PropertyNameListsByKindWord)
{
    using OutlookPropertyTables::ListingList;
    using OutlookPropertyTables::WritingKind;
    struct Row
    {
        const char* word;
        int count;
        const char* firstName;
        const char* lastName;
    };
    // Words with and without the RDO prefix share a list for contacts, tasks, notes and reports,
    // but not for mails: "MailItem" has 71 names and "RDOMail" none. The last row shows that the
    // word is matched with its case, as "mailitem" gets nothing.
    const QList<Row> rows = {
        {"ContactItem", 143, "Account", "YomiLastName"},
        {"RDOContactItem", 143, "Account", "YomiLastName"},
        {"TaskItem", 56, "ActualWork", "UnRead"},
        {"RDOTaskItem", 56, "ActualWork", "UnRead"},
        {"AppointmentItem", 60, "AllDayEvent", "UnRead"},
        {"NoteItem", 22, "Application", "Width"},
        {"RDONoteItem", 22, "Application", "Width"},
        {"MailItem", 71, "AlternateRecipientAllowed", "VotingResponse"},
        {"MeetingItem", 48, "Application", "UnRead"},
        {"ReportItem", 30, "Application", "UnRead"},
        {"RDOReportItem", 30, "Application", "UnRead"},
        {"RDOMail", 0, "", ""},
        {"RDOAppointmentItem", 0, "", ""},
        {"RDOMeetingItem", 0, "", ""},
        {"TaskRequestItem", 0, "", ""},
        {"RDOTaskRequestItem", 0, "", ""},
        {"PostItem", 0, "", ""},
        {"RDOPostItem", 0, "", ""},
        {"mailitem", 0, "", ""},
    };
    int total = 0;
    for (const Row& row : rows) {
        const QStringList& list = ListingList(WritingKind(QLatin1String(row.word)));
        EXPECT_EQ(list.size(), row.count) << row.word;
        // first() and last() need a non-empty list, so the rows with count 0 end here after their
        // size check.
        if (list.isEmpty())
            continue;
        // The RDO rows repeat the counts of their plain twins and are left out of the sum: 143 +
        // 56 + 60 + 22 + 71 + 48 + 30 = 430.
        if (!QByteArray(row.word).startsWith("RDO"))
            total += list.size();
        EXPECT_EQ(list.first(), QLatin1String(row.firstName)) << row.word;
        // The ends alone would not show a misplaced name in the middle, so the neighbours are
        // compared as well. The comparison is strict, and in an ascending list equal names would
        // be neighbours, so it rules out duplicates too, even those differing just in case.
        EXPECT_EQ(list.last(), QLatin1String(row.lastName)) << row.word;
        // Ascending by lower-case character codes, no name twice.
        for (int i = 1; i < list.size(); ++i)
            EXPECT_LT(list.at(i - 1).toLower(), list.at(i).toLower()) << row.word << " at " << i;
    }
    EXPECT_EQ(total, 430);
    // Of the 71 names, mid(65) leaves the six at indexes 65 to 70, which pins the tail of the list
    // name by name.
    EXPECT_EQ(ListingList(WritingKind(QStringLiteral("MailItem"))).mid(65),
              QStringList({QStringLiteral("Subject"),
                           QStringLiteral("Submitted"),
                           QStringLiteral("To"),
                           QStringLiteral("UnRead"),
                           QStringLiteral("VotingOptions"),
                           QStringLiteral("VotingResponse")}));
    EXPECT_FALSE(ListingList(WritingKind(QStringLiteral("NoteItem"))).contains(QStringLiteral("UnRead")));
}

TEST_F(OutlookMailTest, ListItemPropertiesAppendsByTheItemsTypeName)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/anna.vcf")), R"({"uid": "anna-1", "fn": "Anna"})");
    fixture(QStringLiteral("ics"),
            store(QStringLiteral("Kalender/t.ics")),
            R"({"uid": "t-1", "summary": "Termin", "dtstart": "2024-03-05T10:00:00Z"})");
    // The Newsgroups header is what sets this mail apart: the inbox item is expected as "PostItem"
    // below, while the mail without it in the sent folder is a "MailItem".
    fixture(
        QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({"Subject": "Post", "Newsgroups": "a.b"})");
    fixture(QStringLiteral("mail"), store(QStringLiteral("Gesendete Objekte")), R"({"Subject": "Mail"})");

    struct Row
    {
        std::shared_ptr<MailItem> item;
        const char* type;
        int count;
    };
    const QList<Row> rows = {
        {first("contacts"), "ContactItem", 143},
        {first("contacts", ItemView::Session), "RDOContactItem", 143},
        {first("sent"), "MailItem", 71},
        {first("sent", ItemView::Session), "RDOMail", 0},
        {first("calendar"), "AppointmentItem", 60},
        {first("calendar", ItemView::Session), "RDOAppointmentItem", 0},
        {first("inbox"), "PostItem", 0},
        {nullptr, "", 0},
    };
    // The last row has no item. It skips the type check, and its expected count of 0 means that a
    // null item must leave the list as it was.
    for (const Row& row : rows) {
        if (row.item) {
            ASSERT_EQ(row.item->TypeName(), QLatin1String(row.type));
        }
        // The entry placed in front proves that the call appends and does not replace: the size
        // must be the row's count plus one, and this entry must still come first.
        QStringList list = {QStringLiteral("davor")};
        OutlookModule::ListItemProperties(row.item, list);
        EXPECT_EQ(list.size(), row.count + 1) << row.type;
        EXPECT_EQ(list.first(), QStringLiteral("davor"));
    }
    // Two calls on one list do not merge equal names: 2 * 143 = 286 entries, where index 142 ends
    // the first run and index 143 starts the second with "Account" again.
    QStringList twice;
    OutlookModule::ListItemProperties(first("contacts"), twice);
    OutlookModule::ListItemProperties(first("contacts", ItemView::Session), twice);
    EXPECT_EQ(twice.size(), 286);
    EXPECT_EQ(twice.at(142), QStringLiteral("YomiLastName"));
    EXPECT_EQ(twice.at(143), QStringLiteral("Account"));
}

// Follows one wrapper through a series of saves, so the order of the calls is part of the test:
// the creation counts and the item the wrapper holds are checked against what was saved just
// before.
TEST_F(OutlookMailTest, SaveItemAsThroughTheWrappersWritesEachType)
{
    mailWithAttachments();
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang")),
            R"({"From": "Carl <carl@example.org>", "Subject": "Zweite", "body": "Zwei\n"})");
    fixture(QStringLiteral("ics"),
            store(QStringLiteral("Aufgaben/a.ics")),
            R"({"component": "vtodo", "uid": "a-1", "summary": "Aufgabe", "description": "Tun"})");
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/anna.vcf")),
            R"({"uid": "anna-1", "fn": "Anna Alt", "n": {"family": "Alt", "given": "Anna"}})");
    const QString mailWrapper = QStringLiteral("vuskMAPI.vuskSafeMailItem");
    const QString taskWrapper = QStringLiteral("vuskMAPI.vuskSafeTaskItem");
    // The files go into the fixture's own directory, apart from the connector's attachment folder.
    const auto out = [&](const char* name) -> QString { return dir.path() + QLatin1Char('/') + QLatin1String(name); };

    // Two mails in a row: one wrapper, pointed at each.
    const auto one = bySubject("inbox", QStringLiteral("Drei Anhänge"));
    const auto two = bySubject("inbox", QStringLiteral("Zweite"));
    ASSERT_EQ(one->TypeName(), QStringLiteral("MailItem"));
    // The last argument picks the format whatever the file name says. In this test 1024 gives a
    // message that read-eml can parse, 0 gives plain text and 3 gives the item's stored text.
    OutlookModule::SaveItemAs(one, out("one.eml"), 1024);
    OutlookModule::SaveItemAs(two, out("two.txt"), 0);
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(mailWrapper), 1);
    // The wrapper keeps pointing at the item saved last. That makes it possible to tell below
    // whether a later save went through it.
    EXPECT_EQ(OutlookModule::SafeWrapperItem(mailWrapper), two);
    // The wrapper's twin and a contact save themselves.
    OutlookModule::SaveItemAs(bySubject("inbox", QStringLiteral("Drei Anhänge"), ItemView::Session), out("rdo.msg"), 3);
    OutlookModule::SaveItemAs(first("contacts"), out("contact.eml"), 1024);
    // Neither the session item nor the contact may touch the mail wrapper: it still holds the
    // second mail and has still been created once.
    EXPECT_EQ(OutlookModule::SafeWrapperItem(mailWrapper), two);
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(mailWrapper), 1);

    const QJsonObject eml = readEml(out("one.eml"));
    EXPECT_EQ(eml.value(QLatin1String("subject")).toString(), QStringLiteral("Drei Anhänge"));
    EXPECT_EQ(eml.value(QLatin1String("from")).toString(), QStringLiteral("Anna Alt <anna@example.org>"));
    EXPECT_EQ(attachmentNames(eml),
              QStringList({QStringLiteral("eins.txt"), QStringLiteral("../../.bashrc"), QStringLiteral("drei.txt")}));
    const QString txt = QString::fromUtf8(readAll(out("two.txt")));
    // The text form is a block of label, tab and value lines, then a blank line, then the body,
    // with CRLF throughout. The stored body "Zwei\n" therefore ends the file as "Zwei\r\n".
    EXPECT_TRUE(txt.startsWith(QStringLiteral("Betreff:\tZweite\r\n"))) << txt.toStdString();
    EXPECT_TRUE(txt.contains(QStringLiteral("From:\tCarl")));
    EXPECT_TRUE(txt.endsWith(QStringLiteral("\r\n\r\nZwei\r\n"))) << txt.toStdString();
    // The saved item came through the session and the expected text through the namespace, so this
    // also shows that both views give the same stored bytes.
    EXPECT_EQ(readAll(out("rdo.msg")), one->Text());
    const QJsonObject card = readEml(out("contact.eml"));
    // A contact saved as a message takes its full name as the subject and carries its card
    // unchanged as a single attachment.
    EXPECT_EQ(card.value(QLatin1String("subject")).toString(), QStringLiteral("Anna Alt"));
    const QJsonArray cardAttachments = card.value(QLatin1String("attachments")).toArray();
    ASSERT_EQ(cardAttachments.size(), 1);
    EXPECT_EQ(cardAttachments.at(0).toObject().value(QLatin1String("name")).toString(), QStringLiteral("item.vcf"));
    EXPECT_EQ(cardAttachments.at(0).toObject().value(QLatin1String("content")).toString().toUtf8(),
              first("contacts")->Text());

    // Without the wrapper server a task saves itself, and the next save tries the wrapper again.
    MailStore::SetWrappersAvailable(false);
    const auto task = first("tasks");
    ASSERT_EQ(task->TypeName(), QStringLiteral("TaskItem"));
    OutlookModule::SaveItemAs(task, out("task.txt"), 0);
    // The failed attempt must neither count as a creation nor be remembered. The count stays 0
    // here and rises to 1 with the next save, once the server is back.
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(taskWrapper), 0);
    EXPECT_TRUE(QString::fromUtf8(readAll(out("task.txt"))).contains(QStringLiteral("\r\n\r\nTun")));
    MailStore::SetWrappersAvailable(true);
    OutlookModule::SaveItemAs(task, out("task.msg"), 3);
    EXPECT_EQ(OutlookModule::SafeWrapperCreations(taskWrapper), 1);
    EXPECT_EQ(readAll(out("task.msg")), task->Text());
    // A type the callers never pass writes nothing.
    OutlookModule::SaveItemAs(task, out("task.rtf"), 1);
    EXPECT_FALSE(QFileInfo::exists(out("task.rtf")));
}

TEST_F(OutlookMailTest, MapiPropertiesByTag)
{
    fixture(QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({
        "From": "Anna Alt <anna@example.org>", "Subject": "Tags", "body": "Text\n", "html": "<b>ä</b>"})");
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/anna.vcf")),
            R"({"uid": "anna-1", "fn": "Anna", "email": [{"value": "anna@kavor.example"}]})");
    const auto mail = first("inbox");
    const QString html = mail->Get(QStringLiteral("HTMLBody")).value_or(QString());
    // Makes sure the HTML body really holds the fixture's markup. Otherwise the two HTML rows
    // below could agree on an empty text.
    ASSERT_TRUE(html.contains(QStringLiteral("<b>ä</b>")));

    MailStore::SetWrappersAvailable(false);
    // Without the wrapper the answer is the word "Undefined", not an empty value. AppendMapiField
    // does not filter it, so the word ends up in the record as if it were the property.
    EXPECT_EQ(MAPIModule::GetMapiProperty(mail, 0x1000001E).toString(), QStringLiteral("Undefined"));
    QString record = QStringLiteral("Type=mail");
    Probe::AppendMapiField(record, QStringLiteral("Body"), mail, 0x1000001E);
    EXPECT_EQ(record, QStringLiteral("Type=mail|DataBody=Undefined"));
    EXPECT_EQ(MAPIModule::PropWrapperCreations(), 0);
    MailStore::SetWrappersAvailable(true);

    struct Row
    {
        std::shared_ptr<MailItem> item;
        quint32 tag;
        QVariant value;
    };
    // The upper half of a tag names the property and the lower half the type of the value:
    // 0x1013001E gives the HTML body as text, 0x10130102 the same body as UTF-8 bytes. Properties
    // without a value here, and a missing item, give an empty string.
    const QList<Row> rows = {
        {mail, 0x1000001E, mail->Get(QStringLiteral("Body")).value_or(QString())},
        {mail, 0x1013001E, html},
        {mail, 0x10130102, html.toUtf8()},
        {mail, 0x10090102, QString()},
        {mail, 0x0037001E, QStringLiteral("Tags")},
        {mail, 0x0C1F001E, QStringLiteral("anna@example.org")},
        {mail, 0x39FE001E, QStringLiteral("anna@example.org")},
        {first("contacts"), 0x3003001E, QStringLiteral("anna@kavor.example")},
        {mail, 0x0E080003, QString()},
        {nullptr, 0x1000001E, QString()},
    };
    // The tag is printed in hexadecimal on failure so that it can be matched with the rows above.
    for (const Row& row : rows)
        EXPECT_EQ(MAPIModule::GetMapiProperty(row.item, row.tag), row.value) << std::hex << row.tag;
    // Ten lookups, on a mail, a contact and no item at all, share a single wrapper.
    EXPECT_EQ(MAPIModule::PropWrapperCreations(), 1);

    record = QStringLiteral("Type=mail");
    Probe::AppendMapiField(record, QStringLiteral("Body"), mail, 0x1000001E);
    Probe::AppendMapiField(record, QStringLiteral("RTF"), mail, 0x10090102);
    Probe::AppendMapiField(record, QStringLiteral("Subject"), mail, 0x0037001E);
    // The record shows three rules: the key gets the prefix "Data", a line break in a value
    // becomes a backslash and an n so that the record stays on one line, and an empty value such
    // as the RTF one adds no field.
    EXPECT_EQ(record, QStringLiteral("Type=mail|DataBody=Text\\n|DataSubject=Tags"));
}

TEST_F(OutlookMailTest, TheMailWalkGoesDepthFirstBelowTheStartFolder)
{
    // The helper takes a number of mails and a subject prefix and numbers the mails from 0, here
    // "Start 0" to "Start 2".
    fixture({QStringLiteral("maildir"),
             store(QStringLiteral("Posteingang")),
             QStringLiteral("3"),
             QStringLiteral("Start")});
    // An empty subfolder is passed through to its own subfolder; the start folder's sibling is never visited.
    fixture({QStringLiteral("maildir"), store(QStringLiteral("Posteingang/Leer")), QStringLiteral("0"), QString()});
    fixture({QStringLiteral("maildir"),
             store(QStringLiteral("Posteingang/Leer/Tief")),
             QStringLiteral("1"),
             QStringLiteral("Tief")});
    fixture({QStringLiteral("maildir"),
             store(QStringLiteral("Posteingang/Zwei")),
             QStringLiteral("1"),
             QStringLiteral("Zwei")});
    fixture({QStringLiteral("maildir"),
             store(QStringLiteral("Gesendete Objekte")),
             QStringLiteral("2"),
             QStringLiteral("Nachbar")});
    // Brings the total to 6: three in the start folder, none in "Leer", one in "Tief" and two in
    // "Zwei". The two mails of the neighbouring folder must not be counted.
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang/Zwei")),
            R"({"Subject": "Kategorien", "Keywords": "Kunde, VIP"})");

    OutlookClass outlook;
    // The first part becomes the "Owner" of each record, and the second is the text that "Source"
    // begins with.
    outlook.LocObject = OutlookClass::LocationOwner{QStringLiteral("anna"), QStringLiteral("Annas Ablage/")};
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook://Persönliche Ordner/Posteingang/")));
    // The second pass proves that EnumInit starts the walk afresh after a complete run, with the
    // same count and the same items.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(outlook.EnumInit());
        EXPECT_EQ(outlook.EnumCount(), 6);
        QStringList subjects;
        QString record;
        while (outlook.GetNextMail(record, false)) {
            ASSERT_TRUE(outlook.currentItem);
            // GetNextMail leaves the mail that belongs to the record in currentItem, so the fields
            // can be checked against the live item instead of fixed values.
            const auto item = outlook.currentItem;
            subjects.append(item->Get(QStringLiteral("Subject")).value_or(QString()));
            ASSERT_TRUE(record.startsWith(QLatin1String("ID=") + item->EntryID() + QLatin1String("|Type=mail|Text=")))
                << record.toStdString();
            EXPECT_EQ(record.count(QStringLiteral("|Keywords=")), 1);
            // Folder names serve as keywords. The two leading characters are dropped and the
            // separators become commas, so \\Persönliche Ordner\Posteingang\Zwei turns into
            // "Persönliche Ordner,Posteingang,Zwei".
            const QString folders = item->Parent()->FolderPath().mid(2).replace(QLatin1Char('\\'), QLatin1Char(','));
            const QString keywords = StdModul::GetPropertyValue(record, QStringLiteral("Keywords"));
            // A mail's own categories come before the folders and lose the blank after the comma:
            // "Kunde, VIP" is expected as "Kunde,VIP," followed by the folder names.
            EXPECT_EQ(keywords,
                      (subjects.last() == QLatin1String("Kategorien") ? QStringLiteral("Kunde,VIP,") : QString()) +
                          folders);
            EXPECT_EQ(StdModul::GetPropertyValue(record, QStringLiteral("Owner")), QStringLiteral("anna"));
            // The log entry is the creation stamp, a comma, the modification stamp and the ending
            // "*1". Both times are taken from the item because the fixture does not set them.
            EXPECT_EQ(StdModul::GetPropertyValue(record, QStringLiteral("Log")),
                      StdModul::DateToStamp(item->Get(QStringLiteral("CreationTime")).value_or(QString())) +
                          QLatin1Char(',') +
                          StdModul::DateToStamp(item->Get(QStringLiteral("LastModificationTime")).value_or(QString())) +
                          QLatin1String("*1"));
            // The folders below the start folder, innermost first.
            const QString source = StdModul::GetPropertyValue(record, QStringLiteral("Source"));
            // The branches go by subject prefix. The last one takes both mails in "Zwei", since
            // "Kategorien" does not carry its folder's name.
            if (subjects.last().startsWith(QLatin1String("Start")))
                EXPECT_EQ(source, QStringLiteral("Annas Ablage/"));
            else if (subjects.last().startsWith(QLatin1String("Tief")))
                EXPECT_EQ(source, QStringLiteral("Annas Ablage/Tief/Leer/"));
            else
                EXPECT_EQ(source, QStringLiteral("Annas Ablage/Zwei/"));
        }
        // The start folder's items, then the folders below in their order, each folder's items in its own.
        ASSERT_EQ(subjects.size(), 6) << "pass " << pass;
        // The order of mails within one folder is not fixed, so each folder's slice is sorted
        // before comparing. The slices themselves check the order of the folders: indexes 0 to 2
        // are the start folder, 3 is "Tief", 4 and 5 are "Zwei".
        QStringList start = subjects.mid(0, 3);
        QStringList zwei = subjects.mid(4);
        start.sort();
        zwei.sort();
        EXPECT_EQ(start,
                  QStringList({QStringLiteral("Start 0"), QStringLiteral("Start 1"), QStringLiteral("Start 2")}));
        EXPECT_EQ(subjects.at(3), QStringLiteral("Tief 0"));
        EXPECT_EQ(zwei, QStringList({QStringLiteral("Kategorien"), QStringLiteral("Zwei 0")}));
    }

    // Without an owner the record has no "Owner" and no "Source".
    OutlookClass plain;
    ASSERT_TRUE(plain.Connect(QStringLiteral("outlook://Persönliche Ordner/Posteingang/Zwei/")));
    ASSERT_TRUE(plain.EnumInit());
    EXPECT_EQ(plain.EnumCount(), 2);
    QString record;
    ASSERT_TRUE(plain.GetNextMail(record, false));
    EXPECT_FALSE(record.contains(QLatin1String("|Owner=")));
    EXPECT_FALSE(record.contains(QLatin1String("|Source=")));

    // Recursive mode hands out the location records; at the root there is nothing to walk.
    OutlookClass recursive;
    ASSERT_TRUE(recursive.Connect(QStringLiteral("outlook://Persönliche Ordner/Posteingang/*")));
    ASSERT_TRUE(recursive.EnumInit());
    // The text is taken before the walk so that it can be compared with what the walk hands out.
    const QString pending = recursive.LocationRecords();
    EXPECT_EQ(recursive.EnumCount(), 2);
    QStringList records;
    while (recursive.GetNextMail(record, false)) {
        // Location records describe no mail, so code that uses currentItem must expect null in
        // this mode.
        EXPECT_FALSE(recursive.currentItem);
        // A record comes without its line end, while LocationRecords ends each line with one. It
        // is added back so that the joined text can match exactly.
        records.append(record + QLatin1Char('\n'));
    }
    EXPECT_EQ(records.join(QString()), pending);
    EXPECT_EQ(records.size(), 2);

    OutlookClass root;
    ASSERT_TRUE(root.Connect(QStringLiteral("outlook://")));
    // The result of EnumInit is deliberately not checked at the root. What counts is that the walk
    // is empty and ends at once.
    root.EnumInit();
    EXPECT_EQ(root.EnumCount(), 0);
    EXPECT_FALSE(root.GetNextMail(record, false));
}

TEST_F(OutlookMailTest, SourceSaveAttachmentsWritesPlainNamesAndExportsTheRest)
{
    mailWithAttachments();
    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///inbox/")));
    ASSERT_TRUE(outlook.EnumInit());
    QString record;
    // With true as the second argument the record also names the files for the attachments and the
    // exported message. The walk test passes false and does not look at such fields.
    ASSERT_TRUE(outlook.GetNextMail(record, true));
    const auto item = outlook.currentItem;
    const QByteArray before = readAll(item->FilePath());
    const QString folder = OutlookClass::AttachmentFolder();
    // A field can hold further lines after the path, as the changed record below does with
    // "file=x". Cutting at the first CRLF leaves the path alone. The lambda reads the record by
    // reference and so sees later changes to it.
    auto path = [&](const char* key) {
        return StdModul::GetPropertyValue(record, QLatin1String(key)).section(QLatin1String("\r\n"), 0, 0);
    };
    EXPECT_EQ(path("DataFileAttach1"), folder + QStringLiteral("eins.txt"));
    // Just the beginning is checked for the second attachment, because its name cannot be used as
    // it is and the one chosen instead is not fixed by this test.
    EXPECT_TRUE(path("DataFileAttach2").startsWith(folder));
    EXPECT_EQ(path("DataFile"), folder + QStringLiteral("mail.eml"));

    // A record changed to point outside the folder, and an attachment whose file cannot be written (a folder
    // stands in its place): both stay inside the exported message and leave the record.
    const QString outside = dir.path() + QStringLiteral("/draußen.txt");
    StdModul::SetPropertyValue(record, QStringLiteral("DataFileAttach1"), outside + QStringLiteral("\r\nfile=x"));
    // A directory with the attachment's name makes opening that path for writing fail, whatever
    // rights the test runs with.
    QDir().mkpath(folder + QStringLiteral("drei.txt"));
    outlook.SourceSaveAttachments(record);

    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(record.contains(QLatin1String("DataFileAttach1=")));
    EXPECT_FALSE(record.contains(QLatin1String("DataFileAttach3=")));
    const QString written = path("DataFileAttach2");
    // Comparing the parent directory is stricter than the prefix check above: a path that starts
    // with the folder could still climb out again through "..".
    EXPECT_EQ(QFileInfo(written).dir().absolutePath() + QLatin1Char('/'), folder);
    EXPECT_EQ(readAll(written), QByteArray("rm -rf ~"));
    // The file written gets the creation time of its mail as its modification time, which the item
    // gives as a German date text.
    EXPECT_EQ(QFileInfo(written).lastModified(),
              QDateTime::fromString(item->Get(QStringLiteral("CreationTime")).value_or(QString()),
                                    QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    const QJsonObject eml = readEml(folder + QStringLiteral("mail.eml"));
    // The message keeps exactly the attachments that did not become files of their own. The second
    // was written out and is therefore gone from it, while the first and third would otherwise be
    // lost.
    EXPECT_EQ(attachmentNames(eml), QStringList({QStringLiteral("eins.txt"), QStringLiteral("drei.txt")}));
    EXPECT_EQ(readEml(folder + QStringLiteral("mail.msg")).value(QLatin1String("attachments")).toArray().size(), 2);
    EXPECT_EQ(QString::fromUtf8(readAll(folder + QStringLiteral("mail.html"))).trimmed(),
              QStringLiteral("<p>Siehe Anhang</p>"));
    // The live item keeps its attachments, also through a later save.
    EXPECT_EQ(item->Attachments().size(), 3);
    ASSERT_TRUE(item->Save());
    // Looking the item up again by its ID after the save shows that the stored mail is whole as
    // well, not just the object in memory. The removal of attachments may never reach this item.
    EXPECT_EQ(store_->GetItemFromID(item->EntryID())->Attachments().size(), 3);
}

TEST_F(OutlookMailTest, GetFileFetchesAttachmentsAndExports)
{
    mailWithAttachments();
    const auto item = first("inbox");
    const QString id = item->EntryID();
    const QString folder = OutlookClass::AttachmentFolder();
    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///inbox/")));

    struct Row
    {
        QString name;
        QString entryId;
        QString answer;
    };
    // The number after FileAttach selects the attachment, and the name after the underscore must
    // fit it: "FileAttach1_fehlt.txt" gets no path although attachment 1 exists. A name that does
    // not start with "File" and an unknown entry ID get an empty answer too.
    const QList<Row> rows = {
        {QString(), id, QString()},
        {QStringLiteral("Daten.txt"), id, QString()},
        {QStringLiteral("FileAttach1_eins.txt"), id, folder + QStringLiteral("FileAttach1_eins.txt")},
        {QStringLiteral("FileAttach3_drei.txt"), id, folder + QStringLiteral("FileAttach3_drei.txt")},
        {QStringLiteral("FileAttach1_fehlt.txt"), id, QString()},
        {QStringLiteral("FileAttach1_eins.txt"), QStringLiteral("0123"), QString()},
        {QStringLiteral("File.eml"), id, folder + QStringLiteral("File.eml")},
    };
    for (const Row& row : rows) {
        // With false as the last argument the call just tells where the file would be. This works
        // as a check because the set-up has emptied the folder.
        EXPECT_EQ(outlook.GetFile(row.name, row.entryId, false), row.answer) << row.name.toStdString();
        EXPECT_FALSE(!row.answer.isEmpty() && QFileInfo::exists(row.answer)) << "written without loadit";
    }

    EXPECT_EQ(readAll(outlook.GetFile(QStringLiteral("FileAttach1_eins.txt"), id, true)), QByteArray("eins"));
    // The climbing name is written as one plain name inside the folder.
    const QString hostile = outlook.GetFile(QStringLiteral("FileAttach2_../../.bashrc"), id, true);
    EXPECT_EQ(QFileInfo(hostile).dir().absolutePath() + QLatin1Char('/'), folder);
    EXPECT_EQ(readAll(hostile), QByteArray("rm -rf ~"));
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/.bashrc")));
    const QJsonObject eml = readEml(outlook.GetFile(QStringLiteral("File.eml"), id, true));
    EXPECT_EQ(eml.value(QLatin1String("subject")).toString(), QStringLiteral("Drei Anhänge"));
    // Unlike the export in the test before, File.eml carries no attachments at all, including
    // those that were never fetched. They are asked for one by one through their FileAttach names.
    EXPECT_EQ(attachmentNames(eml).size(), 0);

    // A file that cannot be written is reported and its path still given.
    QDir().mkpath(folder + QStringLiteral("FileAttach3_drei.txt/x"));
    // The prompter and its answer have to be in place before the call, because the message appears
    // while GetFile is running.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    EXPECT_EQ(outlook.GetFile(QStringLiteral("FileAttach3_drei.txt"), id, true),
              folder + QStringLiteral("FileAttach3_drei.txt"));
    // Must be fatal, since the lines below read the first message. In that message the title
    // carries the path and the text the complaint.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.at(0).text, QStringLiteral("konnte nicht gespeichert werden!"));
    EXPECT_EQ(prompter.messages.at(0).title, folder + QStringLiteral("FileAttach3_drei.txt"));
    EXPECT_EQ(prompter.messages.at(0).icon, Prompter::Icon::Exclamation);
}

TEST_F(OutlookMailTest, ExportItemByEndingFromACopy)
{
    mailWithAttachments();
    // The two mails differ in one character that matters: "€" has a code in Windows-1252, "ő" has
    // none.
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang")),
            R"({"Subject": "Eins", "body": "x\n", "html": "<p>Grüße €</p>"})");
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang")),
            R"({"Subject": "Zwei", "body": "x\n", "html": "<p>Grüße ő</p>"})");
    const auto item = bySubject("inbox", QStringLiteral("Drei Anhänge"));
    // Taken before any export so that the stored file can be compared byte for byte afterwards.
    const QByteArray before = readAll(item->FilePath());
    OutlookClass outlook;
    // Neither of the two folders exists yet and the ending is in capitals, so a successful export
    // shows that folders are created and that the case of the ending does not matter.
    const QString target = dir.path() + QStringLiteral("/neu/tiefer/Element.MSG");

    EXPECT_TRUE(Probe::ExportItem(outlook, item, target, QStringLiteral("#2 ")));
    const QJsonObject msg = readEml(target);
    // The text "#2 " names the attachments to keep by their number, so of the three just the
    // second is left in the exported message.
    EXPECT_EQ(attachmentNames(msg), QStringList({QStringLiteral("../../.bashrc")}));
    // An unknown ending, here .htm and not .html, is refused with false and leaves no empty file
    // behind. The folder exists by now, so that cannot be the reason.
    EXPECT_FALSE(Probe::ExportItem(outlook, item, dir.path() + QStringLiteral("/neu/Element.htm"), QString()));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/neu/Element.htm")));
    EXPECT_EQ(item->Attachments().size(), 3);
    EXPECT_EQ(readAll(item->FilePath()), before);

    // The HTML body in Windows-1252 where every character has a code there, else in UTF-8.
    const QString html = dir.path() + QStringLiteral("/body.html");
    EXPECT_TRUE(Probe::ExportItem(outlook, bySubject("inbox", QStringLiteral("Eins")), html, QString()));
    // The literal is split after \xDF because a hexadecimal escape takes as many hex digits as
    // follow it, and the "e" of "Grüße" would be read as one. In these bytes ü is FC, ß is DF and
    // € is 80.
    EXPECT_TRUE(readAll(html).contains(QByteArray("Gr\xFC\xDF"
                                                  "e \x80")));
    EXPECT_TRUE(Probe::ExportItem(outlook, bySubject("inbox", QStringLiteral("Zwei")), html, QString()));
    // One character without a code switches the whole body to UTF-8, so ü and ß change their bytes
    // as well. The target is the file of the previous export, which is overwritten.
    EXPECT_TRUE(readAll(html).contains(QStringLiteral("Grüße ő").toUtf8()));
}

TEST_F(OutlookMailTest, DateTexts)
{
    // The input is day, month, year. 11 August 2007 is a Saturday and the 12th a Sunday, so an
    // error of one in the weekday shows at the turn of the week. The result has English names and
    // no time zone.
    const QList<QPair<const char*, const char*>> eml = {
        {"05.01.2007 12:34:56", "Fri, 05 Jan 2007 12:34:56"},
        {"11.08.2007 08:00:00", "Sat, 11 Aug 2007 08:00:00"},
        {"12.08.2007 08:00:00", "Sun, 12 Aug 2007 08:00:00"},
        {"31.12.2029 23:59:59", "Mon, 31 Dec 2029 23:59:59"},
    };
    for (const auto& [date, text] : eml)
        EXPECT_EQ(OutlookClass::FormatDateEML(QLatin1String(date)), QLatin1String(text));

    struct Row
    {
        const char* date;
        const char* next;
        const char* previous;
    };
    // Covers the turns of month and year, with 2008 as a leap year: 28.02.2008 goes to the 29th,
    // 28.02.2007 straight to 01.03. A time after the date is dropped, and "1.5.2008" is read
    // without leading zeros although results always have them.
    const QList<Row> rows = {
        {"31.12.2007", "01.01.2008", "30.12.2007"},
        {"28.02.2008", "29.02.2008", "27.02.2008"},
        {"29.02.2008", "01.03.2008", "28.02.2008"},
        {"28.02.2007", "01.03.2007", "27.02.2007"},
        {"01.03.2007", "02.03.2007", "28.02.2007"},
        {"01.03.2008", "02.03.2008", "29.02.2008"},
        {"01.01.2008 10:00:00", "02.01.2008", "31.12.2007"},
        {"30.04.2008", "01.05.2008", "29.04.2008"},
        {"1.5.2008", "02.05.2008", "30.04.2008"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Probe::NextDay(QLatin1String(row.date)), QLatin1String(row.next)) << row.date;
        EXPECT_EQ(Probe::PreviousDay(QLatin1String(row.date)), QLatin1String(row.previous)) << row.date;
    }
}

TEST_F(OutlookMailTest, RecipientListAndAppointmentDates)
{
    fixture(QStringLiteral("mail"),
            store(QStringLiteral("Posteingang")),
            R"({"To": "Anna Alt <anna@example.org>, Team <team>", "Cc": "carl@example.org", "Subject": "An"})");
    // Recipients of To come before those of Cc, each as name and address in brackets. An address
    // without a name stands in for it and appears twice, and "Team", whose address has no @, is
    // given without brackets.
    EXPECT_EQ(Probe::RecipientList(first("inbox")),
              QStringLiteral("Anna Alt [anna@example.org]; Team; carl@example.org [carl@example.org]"));

    struct Row
    {
        const char* start;
        const char* end;
        const char* dates;
    };
    // Without a time the start is filled up with 00:00 and the end with 23:59. The end date is
    // taken as it stands, so an entry that ends on 2007-08-13 is shown as running to the end of
    // the 13th.
    const QList<Row> rows = {
        // Whole days: both texts hold the date alone.
        {"2007-08-12", "2007-08-13", "|Date=12.08.2007 00:00|DataDateEnd=13.08.2007 23:59"},
        {"2007-08-12T09:30:00", "2007-08-12T11:15:00", "|Date=12.08.2007 09:30|DataDateEnd=12.08.2007 11:15"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // The counter goes into both the file name and the uid, so a row does not overwrite the
        // entry of the row before, and the item can be fetched by its own key.
        const QString file = QStringLiteral("Kalender/t%1.ics").arg(++n);
        fixture(QStringLiteral("ics"),
                store(file),
                QStringLiteral(R"({"uid": "t-%1", "summary": "T", "dtstart": "%2", "dtend": "%3"})")
                    .arg(n)
                    .arg(QLatin1String(row.start), QLatin1String(row.end))
                    .toUtf8());
        const auto item = store_->GetItemFromID(ItemKey::EntryId(QStringLiteral("t-%1").arg(n)));
        ASSERT_TRUE(item);
        EXPECT_EQ(Probe::AppointmentDates(item), QLatin1String(row.dates)) << row.start;
    }
}

TEST_F(OutlookMailTest, ExtraPropertiesReadBackBySetItemGiveTheSameItem)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/anna.vcf")), R"({
        "uid": "anna-1", "fn": "Anna Alt", "n": {"family": "Alt", "given": "Anna"}, "nickname": "Anni",
        "org": ["Kavor AG", "Vertrieb"], "bday": "1980-02-29", "note": "Zwei\nZeilen | mit Strich"})");
    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///contacts/")));
    const auto anna = store_->GetItemFromID(ItemKey::EntryId(QStringLiteral("anna-1")));
    ASSERT_TRUE(anna);
    // The line break in the value is there on purpose: the listing holds one property per line, so
    // it must come out as a backslash and an n, and SetItem has to turn it back.
    ASSERT_TRUE(OutlookModule::SetItemProperty(anna, QStringLiteral("#Kundennummer"), QStringLiteral("K-17\n2")));
    ASSERT_TRUE(OutlookModule::SetItemProperty(anna, QStringLiteral("Profession"), QStringLiteral("Ärztin")));
    ASSERT_TRUE(anna->Save());

    const QString lines = Probe::ExtraProperties(outlook, anna);
    for (const char* expected :
         {"NickName=Anni\n", "Profession=Ärztin\n", "Department=Vertrieb\n", "#Kundennummer=K-17\\n2\n"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << "\n" << lines.toStdString();
    // Names of the field map stay out of it.
    for (const char* mapped : {"CompanyName=", "FirstName=", "LastName=", "Subject=", "Body="})
        EXPECT_FALSE(lines.startsWith(QLatin1String(mapped)) ||
                     lines.contains(QLatin1Char('\n') + QLatin1String(mapped)))
            << mapped;

    const QString newId = outlook.Addnew(0, QString());
    // The key "Etc" takes the whole listing at once, with SetItem splitting it back into single
    // properties.
    outlook.SetItem(newId, QStringLiteral("Etc"), lines);
    // These three belong to the field map and are missing from the listing, so they are copied one
    // by one. The comparison at the end thus covers both ways of setting a value.
    for (const char* key : {"CompanyName", "FirstName", "LastName"})
        outlook.SetItem(newId, QLatin1String(key), anna->Get(QLatin1String(key)).value_or(QString()));
    const auto copy = store_->GetItemFromID(newId);
    ASSERT_TRUE(copy);
    // The size belongs to the stored item, and two items with different IDs need not be equally
    // long. It is the one property left out, while the order of the remaining lines still counts.
    auto withoutSize = [](QString text) {
        QStringList kept;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1String("Size=")))
                kept.append(line);
        return kept;
    };
    EXPECT_EQ(withoutSize(Probe::ExtraProperties(outlook, copy)), withoutSize(lines));
}

TEST_F(OutlookMailTest, AttachmentsAsBase64TextKeepEveryByte)
{
    // All 256 byte values are used, among them zero, CR and LF, which would be damaged if the
    // content were treated as text at some point.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QString path = dir.write(QStringLiteral("alle.bin"), bytes);
    fixture(QStringLiteral("mail"), store(QStringLiteral("Posteingang")), R"({"Subject": "Bytes"})");
    const auto mail = first("inbox");
    // One attachment is added from a file and the other from a name and bytes, so both ways of
    // adding are covered.
    ASSERT_TRUE(mail->AddAttachment(path));
    ASSERT_TRUE(mail->AddAttachment(QStringLiteral("kurz.txt"), QByteArray("abc")));
    ASSERT_TRUE(mail->Save());

    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(QStringLiteral("outlook:///inbox/")));
    // WriteAttachmentsAsText is given no item, so FindItem must have picked the mail first. The
    // mail has to be saved before that, as it is looked up by its ID.
    ASSERT_TRUE(outlook.FindItem(mail->EntryID()));
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    Probe::WriteAttachmentsAsText(outlook, file);
    // Splitting at the line feed leaves the carriage return at the end of each piece, which is how
    // the loop below checks for CRLF. If the output ends with a line break the last piece is
    // empty.
    const QList<QByteArray> lines = file.data().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QByteArray("\r"));
    EXPECT_EQ(lines.at(1), QByteArray("[FileAttach1]\r"));
    QList<QByteArray> sections = {{}, {}};
    // Stays negative until the first heading, so text before it is not taken for attachment data.
    int section = -1;
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r'));
        const QByteArray text = line.chopped(line.isEmpty() ? 0 : 1);
        // "[FileAttach" has 11 characters, so mid(11, 1) is the digit behind it: "[FileAttach2]"
        // gives 2 and thus index 1. One digit is enough for the two attachments here.
        if (text.startsWith("[FileAttach"))
            section = text.mid(11, 1).toInt() - 1;
        else if (!text.isEmpty() && section >= 0) {
            // Lines are decoded one at a time, which works just when each break falls between
            // groups of four characters. At the full width of 80 a line holds 60 bytes, and the
            // 344 characters for 256 bytes would make four full lines and one of 24.
            EXPECT_LE(text.size(), 80);
            sections[section] += QByteArray::fromBase64(text);
        }
    }
    // Equality with the original also shows that nothing from the second section slipped into the
    // first and that the padding at the end adds no bytes.
    EXPECT_EQ(sections.at(0), bytes);
    EXPECT_EQ(sections.at(1), QByteArray("abc"));
}

} // namespace
