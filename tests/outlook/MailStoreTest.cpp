#include "MailPrograms.h"
#include "StoreFixture.h"

#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailSession.h"
#include "platform/mailstore/MailStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace {

class MailStoreTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        mail = MailStore::Open();
        ASSERT_TRUE(mail);
    }
    std::shared_ptr<MailFolder> folder(int number) { return mail->GetDefaultFolder(number); }
    std::shared_ptr<MailStore> mail;
};

TEST_F(MailStoreTest, NewRootHoldsTheDefaultFolders)
{
    EXPECT_EQ(mail->StoreNames(), QStringList{QStringLiteral("Persönliche Ordner")});
    const QStringList names = {QStringLiteral("Kalender"),
                               QStringLiteral("Kontakte"),
                               QStringLiteral("Notizen"),
                               QStringLiteral("Aufgaben"),
                               QStringLiteral("Posteingang"),
                               QStringLiteral("Gelöschte Objekte"),
                               QStringLiteral("Entwürfe"),
                               QStringLiteral("Postausgang"),
                               QStringLiteral("Gesendete Objekte")};
    const QList<int> numbers = {9, 10, 12, 13, 6, 3, 16, 4, 5};
    for (int i = 0; i < numbers.size(); ++i) {
        const auto f = folder(numbers.at(i));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Name(), names.at(i));
        EXPECT_EQ(f->FolderPath(), QStringLiteral("\\\\Persönliche Ordner\\") + names.at(i));
    }
    EXPECT_EQ(folder(6)->Type(), FolderType::Mail);
    EXPECT_EQ(folder(13)->Type(), FolderType::Task);
    EXPECT_FALSE(folder(7));

    // A linked-in tree of other programs is found under its own names: a Dovecot INBOX, a vdir of contacts.
    MailFolder::MakeFolder(root() + QLatin1String("/Privat/INBOX"), FolderType::Mail);
    QDir().mkpath(root() + QLatin1String("/Privat/contacts"));
    QFile::remove(root() + QLatin1String("/Privat/INBOX/itemtype"));
    dir.write(QStringLiteral("mail/default"), "Privat\n");
    EXPECT_EQ(mail->DefaultStoreName(), QStringLiteral("Privat"));
    EXPECT_EQ(folder(6)->Name(), QStringLiteral("INBOX"));
    EXPECT_EQ(folder(10)->Name(), QStringLiteral("contacts"));
    EXPECT_EQ(folder(10)->Type(), FolderType::Contact);
    EXPECT_EQ(folder(10)->AddItem()->TypeName(), QStringLiteral("ContactItem"));
}

TEST_F(MailStoreTest, EntryIdsFollowTheItemNotTheFile)
{
    const QString inbox = store(QStringLiteral("Posteingang"));
    fixture({QStringLiteral("maildir"), inbox, QStringLiteral("2"), QStringLiteral("Hallo")});
    fixture(QStringLiteral("vcard"),
            store(QStringLiteral("Kontakte/anna.vcf")),
            R"({"uid": "anna-1", "fn": "Anna Alt", "n": {"family": "Alt", "given": "Anna"}})");

    const auto mailFolder = folder(6);
    ASSERT_EQ(mailFolder->ItemCount(), 2);
    const QString first = mailFolder->Item(1)->EntryID();
    const QString second = mailFolder->Item(2)->EntryID();
    EXPECT_EQ(first.size(), 40);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("^[0-9A-F]{40}$"))));

    // Another program marks both read: the files are renamed, order and IDs stay.
    fixture({QStringLiteral("seen"), inbox});
    EXPECT_EQ(mailFolder->Item(1)->EntryID(), first);
    EXPECT_FALSE(mailFolder->Item(1)->UnRead());
    const auto found = mail->GetItemFromID(second);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->FilePath().endsWith(QLatin1String(":2,S")));

    const auto card = folder(10)->Item(1);
    const QString contact = card->EntryID();
    fixture({QStringLiteral("edit-vcard"), card->FilePath(), QStringLiteral("fn"), QStringLiteral("Anna Neu")});
    const auto edited = mail->GetItemFromID(contact);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->Get(QStringLiteral("FullName")), QStringLiteral("Anna Neu"));
    // The same file on another computer gives the same ID.
    EXPECT_EQ(contact,
              QString::fromLatin1(QCryptographicHash::hash("anna-1", QCryptographicHash::Sha1).toHex().toUpper()));

    // Through the namespace items are "MailItem", through a session "RDOMail".
    EXPECT_EQ(found->TypeName(), QStringLiteral("MailItem"));
    auto session = mail->NewSession();
    ASSERT_TRUE(session && session->Logon());
    EXPECT_EQ(session->GetMessageFromID(1, second)->TypeName(), QStringLiteral("RDOMail"));
    EXPECT_EQ(session->GetDefaultFolder(10)->Item(1)->TypeName(), QStringLiteral("RDOContactItem"));
    EXPECT_FALSE(session->GetMessageFromID(1, QStringLiteral("0000000000000000000000000000000000000000")));
    MailStore::SetWrappersAvailable(false);
    EXPECT_FALSE(mail->NewSession());
}

// A mail without a Message-ID comes from another computer with the Maildir name it is known by there, and
// takes it only as one plain new name of its folder: a name that would leave the folder or hide the file, or
// the name of another mail here, is not taken. Its bytes are stored as they came, without that line.
TEST_F(MailStoreTest, AMailTakesTheNameItTravelledUnderOnlyAsAPlainNewName)
{
    const QString inbox = folder(6)->dir();
    const QByteArray other = "Message-ID: <belegt@example.org>\r\nSubject: alt\r\n\r\nalt\r\n";
    dir.write(inbox.mid(dir.path().size() + 1) + QStringLiteral("/cur/belegt:2,S"), other);
    const QByteArray message = "From: cron@rechner\r\nSubject: Sicherung\r\n\r\nAlles gut.\r\n";
    struct Row
    {
        QString name;
        bool taken;
    };
    const QList<Row> rows = {
        {QStringLiteral("1709607600.M1P1Q1.rechner"), true},
        {QStringLiteral("1709607601.M1P1Q1.rechner\\057x"), true},
        {QStringLiteral("../../ausserhalb"), false},
        {QStringLiteral(".versteckt"), false},
        {QStringLiteral("belegt"), false},
        {QStringLiteral("a\x01b"), false},
        {QString(300, QLatin1Char('x')), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        auto item = folder(6)->AddItem();
        ASSERT_TRUE(item->Save());
        ASSERT_TRUE(item->Import("X-Vusk-Maildir-Name: " + row.name.toUtf8() + "\r\n" + message));
        ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
        EXPECT_EQ(QFileInfo(item->FilePath()).absolutePath(), inbox + QStringLiteral("/cur"));
        EXPECT_EQ(ItemKey::UniquePart(item->FilePath()) == row.name, row.taken);
        EXPECT_EQ(item->EntryID() == ItemKey::EntryId(row.name), row.taken);
        EXPECT_EQ(dir.read(item->FilePath().mid(dir.path().size() + 1)), message);
        // It goes on to the next computer under the name it has here.
        EXPECT_EQ(item->TravelText(),
                  "X-Vusk-Maildir-Name: " + ItemKey::UniquePart(item->FilePath()).toUtf8() + "\r\n" + message);
    }
    EXPECT_EQ(dir.read(inbox.mid(dir.path().size() + 1) + QStringLiteral("/cur/belegt:2,S")), other);
    for (QDirIterator it(
             dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        EXPECT_FALSE(it.next().contains(QStringLiteral("ausserhalb")));
}

TEST_F(MailStoreTest, MailKindsByContent)
{
    const QString inbox = store(QStringLiteral("Posteingang"));
    struct Row
    {
        const char* spec;
        const char* type;
    };
    const Row rows[] = {
        {R"({"Subject": "a", "body": "x"})", "MailItem"},
        {R"({"Subject": "b", "Newsgroups": "de.test", "body": "x"})", "PostItem"},
        {R"({"Subject": "c", "body": "x", "attachments": [{"name": "invite.ics", "type": "text/calendar", "text": "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n"}]})",
         "MailItem"},
    };
    for (const Row& row : rows) {
        fixture(QStringLiteral("mail"), inbox, row.spec);
    }
    // A meeting request and a delivery report as other programs deliver them.
    dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/new/2.meeting"),
              "Message-ID: <m@x>\r\nSubject: d\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\n"
              "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/new/3.report"),
              "Message-ID: <r@x>\r\nSubject: e\r\nContent-Type: multipart/report; report-type=delivery-status; "
              "boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nfailed\r\n--b--\r\n");
    dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/new/4.task"),
              "Message-ID: <t@x>\r\nSubject: f\r\nContent-Type: text/calendar\r\n\r\n"
              "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:2\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    QStringList types;
    const auto inboxFolder = folder(6);
    for (int i = 1; i <= inboxFolder->ItemCount(); ++i)
        types.append(inboxFolder->Item(i)->Get(QStringLiteral("Subject")).value_or(QString()) + QLatin1Char('=') +
                     inboxFolder->Item(i)->TypeName());
    types.sort();
    EXPECT_EQ(types,
              (QStringList{QStringLiteral("a=MailItem"),
                           QStringLiteral("b=PostItem"),
                           QStringLiteral("c=MailItem"),
                           QStringLiteral("d=MeetingItem"),
                           QStringLiteral("e=ReportItem"),
                           QStringLiteral("f=TaskRequestItem")}));
}

TEST_F(MailStoreTest, NewContactIsAVCardOthersRead)
{
    const auto contacts = folder(10);
    const auto item = contacts->AddItem();
    EXPECT_TRUE(item->Set(QStringLiteral("FirstName"), QStringLiteral("Jörg")));
    EXPECT_TRUE(item->Set(QStringLiteral("LastName"), QStringLiteral("Müller; jun.")));
    EXPECT_TRUE(item->Set(QStringLiteral("CompanyName"), QStringLiteral("Kavor, AG")));
    EXPECT_TRUE(item->Set(QStringLiteral("Email1Address"), QStringLiteral("joerg@example.org")));
    EXPECT_FALSE(item->Set(QStringLiteral("EntryID"), QStringLiteral("X")));
    EXPECT_EQ(contacts->ItemCount(), 0) << "nothing is written before Save";
    ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
    ASSERT_EQ(contacts->ItemCount(), 1);
    EXPECT_TRUE(item->FilePath().endsWith(QLatin1String(".vcf")));

    const QJsonObject card = fixtureJson({QStringLiteral("read-vcard"), item->FilePath()}).object();
    EXPECT_EQ(card.value(QStringLiteral("fn")).toArray().first().toString(), QStringLiteral("Jörg Müller; jun."));
    EXPECT_EQ(card.value(QStringLiteral("org")).toArray().first().toArray().first().toString(),
              QStringLiteral("Kavor, AG"));
    EXPECT_EQ(card.value(QStringLiteral("email")).toArray().first().toString(), QStringLiteral("joerg@example.org"));
    const QString uid = card.value(QStringLiteral("uid")).toArray().first().toString();
    EXPECT_EQ(item->EntryID(),
              QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper()));

    // Deleting moves the item to the deleted items with its ID; deleting it there removes it.
    const QString id = item->EntryID();
    ASSERT_TRUE(item->Delete());
    EXPECT_EQ(contacts->ItemCount(), 0);
    const auto deleted = folder(3);
    ASSERT_EQ(deleted->ItemCount(), 1);
    EXPECT_EQ(deleted->Item(1)->EntryID(), id);
    EXPECT_EQ(mail->GetItemFromID(id)->Parent()->Name(), QStringLiteral("Gelöschte Objekte"));
    ASSERT_TRUE(deleted->Item(1)->Delete());
    EXPECT_EQ(deleted->ItemCount(), 0);
    EXPECT_FALSE(mail->GetItemFromID(id));
}

TEST_F(MailStoreTest, MaildirsWeWriteAreReadByPython)
{
    const auto inbox = folder(6);
    const auto sub = inbox->AddFolder(QStringLiteral("Projekt a/b"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->Name(), QStringLiteral("Projekt a/b"));
    QStringList ids;
    for (const auto& target : {inbox, sub, folder(5)}) {
        const auto item = target->AddItem();
        ASSERT_EQ(item->TypeName(), QStringLiteral("MailItem"));
        item->Set(QStringLiteral("Subject"), QStringLiteral("Grüße an ") + target->Name());
        item->Set(QStringLiteral("Body"), QStringLiteral("Zeile 1\r\nZeile 2"));
        item->Set(QStringLiteral("To"), QStringLiteral("Anna <anna@example.org>; bert@example.org"));
        item->Set(QStringLiteral("UnRead"), QStringLiteral("Falsch"));
        ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
        ids.append(item->EntryID());
    }
    // An edit writes a new file of the same name and ID.
    auto edited = inbox->Item(1);
    edited->Set(QStringLiteral("Subject"), QStringLiteral("Neu"));
    ASSERT_TRUE(edited->Save());
    EXPECT_EQ(edited->EntryID(), ids.first());
    EXPECT_EQ(inbox->ItemCount(), 1);

    const QList<std::shared_ptr<MailFolder>> folders = {inbox, sub, folder(5)};
    const QStringList subjects = {
        QStringLiteral("Neu"), QStringLiteral("Grüße an Projekt a/b"), QStringLiteral("Grüße an Gesendete Objekte")};
    for (int i = 0; i < folders.size(); ++i) {
        const QJsonArray mails = fixtureJson({QStringLiteral("read-maildir"), folders.at(i)->dir()}).array();
        ASSERT_EQ(mails.size(), 1) << folders.at(i)->dir().toStdString();
        const QJsonObject m = mails.first().toObject();
        EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), subjects.at(i));
        EXPECT_EQ(m.value(QStringLiteral("flags")).toString(), QStringLiteral("S"));
        EXPECT_EQ(m.value(QStringLiteral("body")).toString(), QStringLiteral("Zeile 1\nZeile 2\n"));
        EXPECT_EQ(ItemKey::EntryId(ItemKey::OfMessageId(m.value(QStringLiteral("id")).toString().toUtf8())), ids.at(i));
    }
    EXPECT_TRUE(QDir(store(QStringLiteral("Posteingang/Projekt a%2Fb/tmp"))).isEmpty());
}

// The quick scan of a file and the item read from it give the same key, however the file writes it: the
// item is found by its own ID before and after it is read, and after it is written again.
TEST_F(MailStoreTest, EncodedKeysGiveTheSameIdScannedAndRead)
{
    struct Row
    {
        const char* file;
        QByteArray text;
        QString key;
    };
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n";
    const QByteArray event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n";
    const QByteArray mailHead = "From: a@example.org\r\nSubject: s\r\n";
    const QList<Row> rows = {
        {"Kontakte/escaped.vcf", card + "UID:a\\,b\\;c\\\\d\\nz\r\nEND:VCARD\r\n", QStringLiteral("a,b;c\\d\r\nz")},
        {"Kontakte/folded.vcf", card + "UID:gefal\r\n tet\r\nEND:VCARD\r\n", QStringLiteral("gefaltet")},
        {"Kontakte/qp.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nUID;ENCODING=QUOTED-PRINTABLE:K=C3=BCrbis\r\nEND:VCARD\r\n",
         QStringLiteral("Kürbis")},
        {"Kontakte/charset.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nUID;CHARSET=ISO-8859-1:K\xFCrbis-2\r\nEND:VCARD\r\n",
         QStringLiteral("Kürbis-2")},
        {"Kontakte/grouped.vcf", card + "item1.UID:gruppe\r\nEND:VCARD\r\n", QStringLiteral("gruppe")},
        {"Kontakte/quoted.vcf", card + "UID;X-A=\"p:q;r\":echt\r\nEND:VCARD\r\n", QStringLiteral("echt")},
        {"Kalender/escaped.ics",
         event + "UID:a\\,b\\;c\\\\d\\xe\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         QStringLiteral("a,b;c\\d e")},
        {"Kalender/folded.ics",
         event + "UID:gefal\r\n\ttet-ics\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         QStringLiteral("gefaltet-ics")},
        {"Kalender/quoted.ics",
         event + "UID;X-A=\"p:q\":echt-ics\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         QStringLiteral("echt-ics")},
        {"Kalender/alarm.ics",
         event + "BEGIN:VALARM\r\nUID:alarm\r\nEND:VALARM\r\nUID:termin\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         QStringLiteral("termin")},
        {"Posteingang/cur/1.encoded:2,",
         mailHead + "Message-ID: =?utf-8?q?=3Cenc=40x=3E?=\r\n\r\nText\r\n",
         QStringLiteral("enc@x")},
        {"Posteingang/cur/2.folded:2,",
         mailHead + "Message-ID:\r\n <fold@x>\r\n\r\nText\r\n",
         QStringLiteral("fold@x")},
        {"Posteingang/cur/3.comment:2,",
         mailHead + "Message-Id: (Kommentar) <komm@x>\r\n\r\nText\r\n",
         QStringLiteral("komm@x")},
        {"Posteingang/cur/4.nul:2,",
         mailHead + "Message-ID: <n" + QByteArray(1, '\0') + "ul@x>\r\n\r\nText\r\n",
         QStringLiteral("n\uFFFDul@x")},
    };
    // The files are there when the store first looks: a mail alone with its Message-ID then has its ID.
    for (const Row& row : rows)
        dir.write(QStringLiteral("mail/Persönliche Ordner/") + QLatin1String(row.file), row.text);
    for (const Row& row : rows) {
        const QString path = dir.file(QStringLiteral("mail/Persönliche Ordner/") + QLatin1String(row.file));
        const QString id = ItemKey::EntryId(row.key);
        const auto scanned = MailStore::Open()->GetItemFromID(id);
        ASSERT_TRUE(scanned) << row.file;
        EXPECT_EQ(scanned->FilePath(), path) << row.file;
        EXPECT_EQ(scanned->EntryID(), id) << row.file << ": before it is read";
        EXPECT_FALSE(scanned->IsBroken()) << row.file;
        EXPECT_EQ(scanned->EntryID(), id) << row.file << ": read";
        // Written again through the format's library, the item keeps its ID.
        ASSERT_TRUE(scanned->Set(QStringLiteral("Mileage"), QStringLiteral("12"))) << row.file;
        ASSERT_TRUE(scanned->Save()) << row.file;
        EXPECT_EQ(scanned->EntryID(), id) << row.file << ": written";
        const auto again = MailStore::Open()->GetItemFromID(id);
        ASSERT_TRUE(again) << row.file << ": written";
        EXPECT_EQ(again->Get(QStringLiteral("Mileage")), QStringLiteral("12")) << row.file;
    }
}

// A NUL byte in a header stands for one character: the header keeps what follows it and never runs into the
// next one. A mail whose read flag alone changes is renamed, not written.
TEST_F(MailStoreTest, NulInAHeaderNeitherCutsNorJoins)
{
    const QByteArray nul(1, '\0');
    const QByteArray text = "From: Anna" + nul +
                            "Alt <anna@example.org>\r\nTo: bert@example.org\r\nSubject: Betreff\r\n"
                            "Message-ID: <nul@example.org>\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                            "Text\r\n--b\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"a" +
                            nul +
                            "b.txt\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nSGFsbG8=\r\n--b--\r\n";
    ASSERT_EQ(text.count('\0'), 2);
    const QString path = dir.write(QStringLiteral("mail/Persönliche Ordner/Posteingang/cur/1.nul:2,"), text);
    auto expectWhole = [](const std::shared_ptr<MailItem>& item, const QString& subject) {
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Get(QStringLiteral("SenderName")), QStringLiteral("Anna\uFFFDAlt"));
        EXPECT_EQ(item->Get(QStringLiteral("SenderEmailAddress")), QStringLiteral("anna@example.org"));
        EXPECT_EQ(item->Get(QStringLiteral("To")), QStringLiteral("bert@example.org"));
        EXPECT_EQ(item->Get(QStringLiteral("Subject")), subject);
        const QList<ItemAttachment> attachments = item->Attachments();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments.first().fileName, QStringLiteral("a\uFFFDb.txt"));
        EXPECT_EQ(attachments.first().data, QByteArray("Hallo"));
    };
    auto item = folder(6)->Item(1);
    expectWhole(item, QStringLiteral("Betreff"));
    const QString id = item->EntryID();

    ASSERT_TRUE(item->Set(QStringLiteral("UnRead"), QStringLiteral("Falsch")));
    ASSERT_TRUE(item->Save());
    EXPECT_EQ(item->FilePath(), path + QLatin1Char('S'));
    EXPECT_EQ(dir.read(QStringLiteral("mail/Persönliche Ordner/Posteingang/cur/1.nul:2,S")), text);
    expectWhole(mail->GetItemFromID(id), QStringLiteral("Betreff"));
    EXPECT_FALSE(mail->GetItemFromID(id)->UnRead());

    // Written again for a change of its own, the mail keeps every header apart.
    ASSERT_TRUE(item->Set(QStringLiteral("Subject"), QStringLiteral("Neu")));
    ASSERT_TRUE(item->Save());
    expectWhole(item, QStringLiteral("Neu"));
    expectWhole(MailStore::Open()->GetItemFromID(id), QStringLiteral("Neu"));
    const QJsonArray mails = fixtureJson({QStringLiteral("read-maildir"), folder(6)->dir()}).array();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.first().toObject().value(QStringLiteral("subject")).toString(), QStringLiteral("Neu"));
    EXPECT_EQ(mails.first().toObject().value(QStringLiteral("flags")).toString(), QStringLiteral("S"));
}

// A calendar file nested deeper or larger than the limits is not handed to libical, whose parser would
// overflow the stack on it: the item reads as broken, names the limit, keeps an ID of its file name and can be
// listed. Lines are counted as libical splits them: a CR alone ends a line after the last LF.
TEST_F(MailStoreTest, DeepOrHugeCalendarsAreRefusedUnparsed)
{
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:tief\r\n";
    const QByteArray tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const QByteArray deep =
        head + QByteArray("BEGIN:VALARM\r\n").repeated(100000) + QByteArray("END:VALARM\r\n").repeated(100000) + tail;
    const QByteArray deepCr = QByteArray(deep).replace("\r\n", "\r");
    const QByteArray huge = head + "DESCRIPTION:" + QByteArray(64 * 1024 * 1024, 'x') + "\r\n" + tail;
    dir.write(QStringLiteral("mail/Persönliche Ordner/Kalender/tief.ics"), deep);
    dir.write(QStringLiteral("mail/Persönliche Ordner/Kalender/tief-cr.ics"), deepCr);
    dir.write(QStringLiteral("mail/Persönliche Ordner/Kalender/riesig.ics"), huge);
    // Nested as deep as real files are, an item still reads.
    dir.write(QStringLiteral("mail/Persönliche Ordner/Kalender/normal.ics"),
              head + "SUMMARY:Treffen\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n" + tail);
    const QString deeper = QStringLiteral("tiefer als 16 Ebenen verschachtelt");
    const QString larger = QStringLiteral("größer als 64 MB");
    const QMap<QString, QString> reasons = {{QStringLiteral("tief.ics"), deeper},
                                            {QStringLiteral("tief-cr.ics"), deeper},
                                            {QStringLiteral("riesig.ics"), larger}};
    const auto calendar = folder(9);
    ASSERT_EQ(calendar->ItemCount(), 4);
    QStringList seen;
    for (int n = 1; n <= 4; ++n) {
        const auto item = calendar->Item(n);
        const QString name = QFileInfo(item->FilePath()).fileName();
        const QString id = item->EntryID();
        seen.append(name + QLatin1Char('=') + (item->IsBroken() ? QStringLiteral("refused") : QStringLiteral("read")));
        EXPECT_EQ(item->EntryID(), id) << name.toStdString();
        EXPECT_EQ(mail->GetItemFromID(id)->FilePath(), item->FilePath());
        if (item->IsBroken()) {
            EXPECT_EQ(item->LastError,
                      QStringLiteral("Der Termin „%1“ wird nicht gelesen: %2").arg(name, reasons.value(name)));
            EXPECT_EQ(id, ItemKey::EntryId(name));
            EXPECT_FALSE(item->Get(QStringLiteral("Subject")));
            EXPECT_FALSE(item->Save());
        }
    }
    seen.sort();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("normal.ics=read"),
                           QStringLiteral("riesig.ics=refused"),
                           QStringLiteral("tief-cr.ics=refused"),
                           QStringLiteral("tief.ics=refused")}));

    // Brought in as the text of an item, none is taken.
    for (const auto& [text, reason] : {std::pair{deep, deeper}, {deepCr, deeper}, {huge, larger}}) {
        const auto item = calendar->AddItem();
        EXPECT_FALSE(item->Import(text));
        EXPECT_EQ(item->LastError, QLatin1String("Der Termin wird nicht gelesen: ") + reason);
    }
}

// Two mails of a folder with one Message-ID (received directly and again through a mailing list) have the IDs
// the store gave them when it first saw them together, as earlier versions gave them: the one with the lower
// SHA-1 of its bytes the ID of its Message-ID, the other one an ID of the Message-ID and its bytes. Those IDs
// then stay in the files' names: neither changes when the other mail goes or a third one comes.
TEST_F(MailStoreTest, TwoMailsOfOneMessageIdKeepTheirIdsWhenEitherGoesOrAThirdComes)
{
    const QString cur = folder(6)->dir() + QStringLiteral("/cur/");
    const QByteArray direct = "From: anna@example.org\r\nSubject: Treffen\r\nMessage-ID: <treffen@example.org>\r\n"
                              "\r\nBis morgen.\r\n";
    const QByteArray listed = "From: anna@example.org\r\nSubject: [verein] Treffen\r\nList-Id: <verein.example.org>\r\n"
                              "Message-ID: <treffen@example.org>\r\n\r\nBis morgen.\r\n";
    const QString own = ItemKey::EntryId(QStringLiteral("treffen@example.org"));
    const auto sha1 = [](const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    };
    const bool directFirst = sha1(direct) < sha1(listed);
    const QString directId = directFirst ? own : ItemKey::EntryId(own + QLatin1Char('\n') + sha1(direct));
    const QString listedId = directFirst ? ItemKey::EntryId(own + QLatin1Char('\n') + sha1(listed)) : own;
    // The IDs of the mails of the inbox by their subject, as a new look of the store (another run) gives them.
    const auto ids = [&] {
        const auto inbox = MailStore::Open()->GetDefaultFolder(6);
        QMap<QString, QString> found;
        for (int n = 1; n <= inbox->ItemCount(); ++n)
            found.insert(inbox->Item(n)->Get(QStringLiteral("Subject")).value_or(QString()), inbox->Item(n)->EntryID());
        return found;
    };
    const QMap<QString, QString> both = {{QStringLiteral("Treffen"), directId},
                                         {QStringLiteral("[verein] Treffen"), listedId}};
    for (const bool directGoes : {true, false}) {
        SCOPED_TRACE(directGoes);
        QDir(cur).removeRecursively();
        QDir().mkpath(cur);
        dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709638200.M1P1Q1.mx:2,S"), direct);
        dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709638260.M2P1Q1.mx:2,S"), listed);
        ASSERT_EQ(ids(), both);
        // The mail program still finds both in cur, read, each under its own name with the ID in it.
        const QStringList names = QDir(cur).entryList(QDir::Files);
        ASSERT_EQ(names.size(), 2);
        for (const QString& name : names) {
            EXPECT_TRUE(name.endsWith(QStringLiteral(":2,S"))) << name.toStdString();
            EXPECT_TRUE(name.contains(ItemKey::PinOf(directId)) || name.contains(ItemKey::PinOf(listedId)))
                << name.toStdString();
        }
        for (const QString& name : names) {
            if (dir.read(cur.mid(dir.path().size() + 1) + name) == (directGoes ? direct : listed)) {
                ASSERT_TRUE(QFile::remove(cur + name));
            }
        }
        const QMap<QString, QString> left = directGoes
                                                ? QMap<QString, QString>{{QStringLiteral("[verein] Treffen"), listedId}}
                                                : QMap<QString, QString>{{QStringLiteral("Treffen"), directId}};
        EXPECT_EQ(ids(), left);
    }

    // As an earlier version left the two on the other computer, the second one's ID in its name: they stay.
    // An earlier version kept no record of the IDs it gave.
    QDir(cur).removeRecursively();
    QDir().mkpath(cur);
    ASSERT_TRUE(QFile::remove(store(QStringLiteral("entryids"))));
    dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709700000.M5P1Q1.vm:2,"),
              directFirst ? direct : listed);
    dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709700001.M6P1Q1.vm") +
                  ItemKey::PinOf(directFirst ? listedId : directId) + QStringLiteral(":2,"),
              directFirst ? listed : direct);
    ASSERT_EQ(ids(), both);

    // A third mail of the Message-ID takes an ID of its own; the two keep theirs.
    QDir(cur).removeRecursively();
    QDir().mkpath(cur);
    ASSERT_TRUE(QFile::remove(store(QStringLiteral("entryids"))));
    dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709638200.M1P1Q1.mx:2,S"), direct);
    dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709638260.M2P1Q1.mx:2,S"), listed);
    ASSERT_EQ(ids(), both);
    const QByteArray forwarded = QByteArray(direct).replace("Subject: Treffen", "Subject: WG: Treffen");
    dir.write(cur.mid(dir.path().size() + 1) + QStringLiteral("1709638000.M3P1Q1.mx:2,"), forwarded);
    const QMap<QString, QString> three = ids();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three.value(QStringLiteral("Treffen")), directId);
    EXPECT_EQ(three.value(QStringLiteral("[verein] Treffen")), listedId);
    EXPECT_FALSE(QStringList({own, directId, listedId}).contains(three.value(QStringLiteral("WG: Treffen"))));
    EXPECT_EQ(ids(), three);
}

// The store follows its own saves without listing the folder again, and still sees what a mail program does
// meanwhile: a mail taken from new into cur, a flag set, a mail delivered, one deleted. Every item is found by
// its ID where it lies and keeps it, and the folder lists exactly the files on disk. The mails there when the
// store first looked and those it wrote have the ID of their Message-ID; one delivered later has its own, as
// its Message-ID may be another computer's mail's.
TEST_F(MailStoreTest, TheStoreFollowsItsOwnSavesAndWhatAMailProgramDoes)
{
    const auto inbox = folder(6);
    const QString maildir = inbox->dir() + QLatin1Char('/');
    const auto text = [](int n) {
        return QStringLiteral("Subject: Nachricht %1\r\nMessage-ID: <%1@example.org>\r\n\r\nText\r\n").arg(n).toUtf8();
    };
    for (int n = 1; n <= 4; ++n)
        dir.write(maildir.mid(dir.path().size() + 1) + QStringLiteral("new/170960000%1.M%1P1.mx").arg(n), text(n));
    QMap<QString, QString> ids;
    const auto expectDisk = [&](const char* step) {
        SCOPED_TRACE(step);
        QStringList disk;
        for (const char* part : {"cur/", "new/"})
            for (const QString& name : QDir(maildir + QLatin1String(part)).entryList(QDir::Files))
                disk << QLatin1String(part) + name;
        disk.sort();
        QStringList listed;
        for (int n = 1; n <= inbox->ItemCount(); ++n) {
            const auto item = inbox->Item(n);
            ASSERT_TRUE(item);
            listed << item->FilePath().mid(maildir.size());
            const auto found = inbox->FindItem(item->EntryID());
            ASSERT_TRUE(found);
            EXPECT_EQ(found->FilePath(), item->FilePath());
            const QString subject = *item->Get(QStringLiteral("Subject"));
            const QString own = ItemKey::EntryId(QStringLiteral("%1@example.org").arg(subject.mid(10)));
            if (subject != QLatin1String("Nachricht 9"))
                EXPECT_EQ(item->EntryID(), own);
            else
                EXPECT_NE(item->EntryID(), own);
            EXPECT_EQ(ids.value(subject, item->EntryID()), item->EntryID()) << subject.toStdString();
            ids.insert(subject, item->EntryID());
        }
        listed.sort();
        EXPECT_EQ(listed, disk);
    };
    expectDisk("listed");
    const auto save = [&](int n) {
        auto item = inbox->AddItem();
        ASSERT_TRUE(item->Save());
        ASSERT_TRUE(item->Import(text(n)));
        ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
    };
    save(5);
    expectDisk("saved");
    ASSERT_TRUE(QFile::rename(maildir + QStringLiteral("new/1709600001.M1P1.mx"),
                              maildir + QStringLiteral("cur/1709600001.M1P1.mx:2,")));
    save(6);
    expectDisk("taken into cur");
    ASSERT_TRUE(QFile::rename(maildir + QStringLiteral("cur/1709600001.M1P1.mx:2,"),
                              maildir + QStringLiteral("cur/1709600001.M1P1.mx:2,S")));
    expectDisk("flag set");
    dir.write(maildir.mid(dir.path().size() + 1) + QStringLiteral("new/1709600009.M9P1.mx"), text(9));
    save(7);
    expectDisk("delivered");
    ASSERT_TRUE(QFile::remove(maildir + QStringLiteral("new/1709600002.M2P1.mx")));
    expectDisk("deleted");
    EXPECT_FALSE(inbox->FindItem(ItemKey::EntryId(QStringLiteral("2@example.org"))));
    ASSERT_TRUE(inbox->FindItem(ItemKey::EntryId(QStringLiteral("3@example.org"))));
    ASSERT_TRUE(inbox->FindItem(ItemKey::EntryId(QStringLiteral("3@example.org")))->Delete());
    expectDisk("deleted here");
    EXPECT_EQ(inbox->ItemCount(), 6);
}

// Whatever name a mail program gives a mail's file, the mail keeps its ID: mails the store saw first, one that
// came later, one without a Message-ID and both mails of one Message-ID. A copy beside it under a new name is
// another item, and the mail keeps its ID beside the copy.
TEST_F(MailStoreTest, AMailKeepsItsIdWhateverAMailProgramNamesItsFile)
{
    const QString inbox = folder(6)->dir();
    const QString archive = inbox + QStringLiteral("/Archiv");
    const auto text =
        [](const QByteArray& subject, const QByteArray& messageId, const QByteArray& more = {}) -> QByteArray {
        return "From: anna@example.org\r\nSubject: " + subject + "\r\n" +
               (messageId.isEmpty() ? QByteArray() : "Message-ID: <" + messageId + ">\r\n") + more + "\r\nText zu " +
               subject + "\r\n";
    };
    const QList<QPair<QString, QByteArray>> first = {
        {QStringLiteral("1709638200.M1P1Q1.mx"), text("Erste", "erste@example.org")},
        {QStringLiteral("1709638260.M2P1Q1.mx"), text("Cron", QByteArray())},
        {QStringLiteral("1709638320.M3P1Q1.mx"), text("Treffen", "treffen@example.org")},
        {QStringLiteral("1709638380.M4P1Q1.mx"), text("[verein] Treffen", "treffen@example.org", "List-Id: v\r\n")},
    };
    const QPair<QString, QByteArray> later{QStringLiteral("1709700000.M5P1Q1.mx"), text("Später", "spaet@example.org")};
    // The IDs of the mails of the inbox and its archive by subject, as a new look of the store gives them.
    const auto ids = [&] {
        const auto store = MailStore::Open();
        QMap<QString, QString> found;
        for (const QString& path : {inbox, archive}) {
            const auto f = store->FolderAt(path, ItemView::Namespace);
            for (int n = 1; f && n <= f->ItemCount(); ++n)
                found.insert(f->Item(n)->Get(QStringLiteral("Subject")).value_or(QString()), f->Item(n)->EntryID());
        }
        return found;
    };
    for (const MailProgram& renamer : mailPrograms) {
        SCOPED_TRACE(renamer.name);
        QDir(inbox + QStringLiteral("/cur")).removeRecursively();
        QDir(archive).removeRecursively();
        QFile::remove(store(QStringLiteral("entryids")));
        for (const QString& maildir : {inbox, archive})
            for (const char* part : {"/cur", "/new", "/tmp"})
                ASSERT_TRUE(QDir().mkpath(maildir + QLatin1String(part)));
        for (const auto& [name, bytes] : first)
            dir.write(inbox.mid(dir.path().size() + 1) + QStringLiteral("/cur/") + name + QStringLiteral(":2,S"),
                      bytes);
        ASSERT_EQ(ids().size(), 4);
        dir.write(inbox.mid(dir.path().size() + 1) + QStringLiteral("/cur/") + later.first + QStringLiteral(":2,"),
                  later.second);
        const QMap<QString, QString> before = ids();
        ASSERT_EQ(before.size(), 5);
        ASSERT_EQ(QSet<QString>(before.cbegin(), before.cend()).size(), 5);

        const QString cur = inbox + QStringLiteral("/cur/");
        const QStringList names = QDir(cur).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(names.size(), 5);
        for (int n = 0; n < names.size(); ++n) {
            const qsizetype colon = names[n].indexOf(QLatin1Char(':'));
            const QString target =
                (renamer.moves ? archive + QStringLiteral("/cur/") : cur) +
                renamer.rename(names[n].left(colon), dir.read(cur.mid(dir.path().size() + 1) + names[n]), n) +
                names[n].mid(colon);
            if (renamer.moves) {
                ASSERT_TRUE(QFile::copy(cur + names[n], target));
                ASSERT_TRUE(QFile::remove(cur + names[n]));
            } else {
                ASSERT_TRUE(QFile::rename(cur + names[n], target));
            }
        }
        EXPECT_EQ(ids(), before);
        EXPECT_EQ(ids(), before);

        // A copy of the first mail under a new name is an item of its own.
        const QString holder = renamer.moves ? archive + QStringLiteral("/cur/") : cur;
        QString original;
        for (const QString& name : QDir(holder).entryList(QDir::Files))
            if (dir.read(holder.mid(dir.path().size() + 1) + name) == first[0].second)
                original = holder + name;
        ASSERT_TRUE(QFile::copy(original, cur + QStringLiteral("1765890000.M9P9Q9.mx:2,")));
        const auto store = MailStore::Open();
        QStringList erste;
        for (const QString& path : {inbox, archive}) {
            const auto f = store->FolderAt(path, ItemView::Namespace);
            for (int n = 1; n <= f->ItemCount(); ++n)
                if (f->Item(n)->Get(QStringLiteral("Subject")) == QStringLiteral("Erste"))
                    erste << f->Item(n)->EntryID();
        }
        ASSERT_EQ(erste.size(), 2);
        EXPECT_NE(erste[0], erste[1]);
        EXPECT_TRUE(erste.contains(before.value(QStringLiteral("Erste"))));
        // The mail keeps its ID in its name beside the copy of its Message-ID.
        const QStringList files = MailStore::Open()->FilesOf(before.value(QStringLiteral("Erste")));
        ASSERT_EQ(files.size(), 1);
        EXPECT_FALSE(files.first().contains(QStringLiteral("M9P9Q9"))) << files.first().toStdString();
    }
}

// A mail received from another computer under an ID its Message-ID does not give keeps that ID in its name (a
// pin). Its line of the record goes with it too, whether this release received it (the line is written with
// the mail) or the earlier release did (which wrote none: the first look gives it one), so a mail program that
// writes it anew under another name with a header added leaves it its ID.
TEST_F(MailStoreTest, AMailReceivedUnderAPinKeepsItsIdWrittenAnew)
{
    const QString inbox = folder(6)->dir();
    const QString cur = inbox.mid(dir.path().size() + 1) + QStringLiteral("/cur/");
    const auto text = [](const QByteArray& more) -> QByteArray {
        return "From: anna@example.org\r\nSubject: Später\r\nMessage-ID: <spaet@example.org>\r\n" + more +
               "\r\nText\r\n";
    };
    const auto idOf = [&] {
        const auto f = MailStore::Open()->FolderAt(inbox, ItemView::Namespace);
        return f && f->ItemCount() == 1 ? f->Item(1)->EntryID() : QString();
    };
    const QString given = ItemKey::EntryId(QStringLiteral("auf dem anderen Rechner"));
    MailStore::Travelled(inbox, {given});
    for (const bool earlierRelease : {false, true}) {
        SCOPED_TRACE(earlierRelease);
        QDir(inbox + QStringLiteral("/cur")).removeRecursively();
        QDir().mkpath(inbox + QStringLiteral("/cur"));
        QFile::remove(store(QStringLiteral("entryids")));
        // The inbox was seen before the mail came.
        ASSERT_EQ(idOf(), QString());
        if (earlierRelease) {
            dir.write(cur + QStringLiteral("1709700000.M5P1Q1.vm") + ItemKey::PinOf(given) + QStringLiteral(":2,S"),
                      text({}));
            ASSERT_EQ(idOf(), given);
        } else {
            const auto received = MailItem::New(folder(6));
            ASSERT_TRUE(received->Import(text({})));
            received->PinEntryId(given);
            ASSERT_TRUE(received->Save()) << received->LastError.toStdString();
        }
        const QStringList names = QDir(inbox + QStringLiteral("/cur")).entryList(QDir::Files);
        ASSERT_EQ(names.size(), 1);
        ASSERT_TRUE(QFile::remove(dir.file(cur + names.first())));
        dir.write(cur + QStringLiteral("1765880300.M9P2Q1.laptop:2,FS"), text("X-Keywords: wichtig\r\n"));
        EXPECT_EQ(idOf(), given);
    }
}
} // namespace
