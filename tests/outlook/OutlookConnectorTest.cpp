#include "TwoComputersWithOutlook.h"

#include "outlook/OutlookModule.h"
#include "outlook/vuskConnector_Outlook.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "transport/vuskConnector.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TwoComputers::bytesOf;
using TwoComputers::idOf;

class OutlookConnectorTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        vuskConnector_Outlook::Register();
        ASSERT_TRUE(MailStore::Open());
    }
    void TearDown() override
    {
        vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {});
        StoreFixture::TearDown();
    }
};

// Looking for an item that lies in another folder finds nothing and makes no folder: a store without deleted
// items stays so.
TEST_F(OutlookConnectorTest, ALookupMakesNoDeletedItemsFolder)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/anna.vcf")), R"({"uid": "anna", "fn": "Anna"})");
    MailFolder::MakeFolder(store(QStringLiteral("Posteingang")), FolderType::Mail);
    ASSERT_TRUE(QDir(store(MailFolder::DiskName(QStringLiteral("Gelöschte Objekte")))).removeRecursively());
    const QStringList before = QDir(store(QString())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    vuskConnector connector;
    // An item is in the folder it is asked for, not in every folder of the store.
    EXPECT_FALSE(connector.Exists(QStringLiteral("outlook:///inbox/") + idOf("anna") + QStringLiteral(".msg")));
    EXPECT_TRUE(connector.Exists(QStringLiteral("outlook:///contacts/") + idOf("anna") + QStringLiteral(".msg")));
    EXPECT_EQ(QDir(store(QString())).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
}

TEST_F(OutlookConnectorTest, ItemsOfAFolderAsPseudoFiles)
{
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/anna.vcf")), R"({"uid": "anna", "fn": "Anna"})");
    fixture(QStringLiteral("vcard"), store(QStringLiteral("Kontakte/bert.vcf")), R"({"uid": "bert", "fn": "Bert"})");
    MailFolder::MakeFolder(store(QStringLiteral("Posteingang/a%2Fb")), FolderType::Mail);
    const QString folder = QStringLiteral("outlook:///contacts/");
    const QString anna = folder + idOf("anna") + QStringLiteral(".msg");
    const QString missing = folder + idOf("nirgends") + QStringLiteral(".msg");
    vuskConnector connector;

    const auto items = connector.ListItems(folder);
    ASSERT_EQ(items.size(), 2);
    QStringList names;
    for (const auto& item : items) {
        names << item.Name;
        EXPECT_EQ(item.Path, folder);
        EXPECT_GT(item.length, 0);
        EXPECT_FALSE(item.Datum.isEmpty());
    }
    names.sort();
    QStringList expected = {idOf("anna") + QStringLiteral(".msg"), idOf("bert") + QStringLiteral(".msg")};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(connector.ListFolders(QStringLiteral("outlook:///inbox/")), QStringList{QStringLiteral("a%2Fb")});
    EXPECT_EQ(connector.ListFolders(QStringLiteral("outlook://")), QStringList{QStringLiteral("Persönliche Ordner")});
    EXPECT_TRUE(connector.ListItems(QStringLiteral("outlook:///Contacts/")).isEmpty());
    EXPECT_EQ(connector.Message, QStringLiteral("Verbindung nicht möglich"));

    // Out as the item's text; a missing item is told.
    const QString file = dir.file(QStringLiteral("anna.msg"));
    ASSERT_TRUE(connector.GetItem(anna, file));
    EXPECT_TRUE(bytesOf(file).contains("FN:Anna"));
    EXPECT_FALSE(connector.GetItem(missing, file));
    EXPECT_EQ(connector.Message, QStringLiteral("Element nicht gefunden"));
    EXPECT_TRUE(connector.Exists(anna));
    EXPECT_FALSE(connector.Exists(missing));

    // Description and time: a set date goes to the item's file, its content stays.
    ASSERT_TRUE(connector.SelectItem(anna));
    EXPECT_EQ(connector.SelectedItem->Name, idOf("anna") + QStringLiteral(".msg"));
    const QString path = MailStore::Open()->GetItemFromID(idOf("anna"))->FilePath();
    const QByteArray content = bytesOf(path);
    EXPECT_EQ(connector.SetDateTime(anna, QStringLiteral("20200101120000UTC")), QStringLiteral("20200101120000UTC"));
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), QDateTime(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc()));
    EXPECT_EQ(bytesOf(path), content);
    EXPECT_EQ(connector.SetDateTime(missing, QStringLiteral("20200101-000000")), QStringLiteral("20200101-000000"));
    EXPECT_FALSE(connector.SelectItem(missing));

    // Stored under a name no item has: a new item with the imported identity, the location given back
    // names it as it was made (the ID of its identity).
    fixture(QStringLiteral("vcard"), dir.file(QStringLiteral("carl.msg")), R"({"uid": "carl", "fn": "Carl"})");
    QString asked = folder + idOf("carl") + QStringLiteral(".msg");
    const QString given = asked;
    ASSERT_TRUE(connector.SetItem(asked, dir.file(QStringLiteral("carl.msg"))));
    EXPECT_EQ(asked, given);
    EXPECT_TRUE(connector.Exists(given));
    QString again = given;
    fixture({QStringLiteral("edit-vcard"),
             dir.file(QStringLiteral("carl.msg")),
             QStringLiteral("fn"),
             QStringLiteral("Carl C.")});
    ASSERT_TRUE(connector.SetItem(again, dir.file(QStringLiteral("carl.msg"))));
    EXPECT_EQ(again, given);
    EXPECT_EQ(connector.ListItems(folder).size(), 3);

    QString added = folder + QStringLiteral("x.msg");
    ASSERT_TRUE(connector.AddItem(added, QString()));
    EXPECT_EQ(connector.ListItems(folder).size(), 4);

    ASSERT_TRUE(connector.DeleteItem(anna));
    EXPECT_EQ(MailStore::Open()->GetItemFromID(idOf("anna"))->Parent()->Name(), QStringLiteral("Gelöschte Objekte"));
    // Among the deleted items it is no item of the folder any more.
    EXPECT_FALSE(connector.Exists(anna));
    EXPECT_FALSE(connector.DeleteItem(anna));
    EXPECT_EQ(connector.Message, QStringLiteral("nicht gefunden"));
    EXPECT_TRUE(MailStore::Open()->GetItemFromID(idOf("anna")));
}

// A file that no item of the folder's kind can take is refused, and the item made to take it goes again: a
// calendar nested too deep for libical, one without an item, a vCard in a calendar, a mail in Outlook's own
// compound format.
TEST_F(OutlookConnectorTest, RefusedImportsLeaveNoItemBehind)
{
    const QByteArray deep = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:tief\r\n" +
                            QByteArray("BEGIN:VALARM\r\n").repeated(100000) +
                            QByteArray("END:VALARM\r\n").repeated(100000) + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    struct Row
    {
        const char* folder;
        const char* disk;
        QByteArray text;
    };
    const QList<Row> rows = {
        {"outlook:///calendar/", "Kalender", deep},
        // libical ends a line at a CR alone after the last LF.
        {"outlook:///calendar/", "Kalender", QByteArray(deep).replace("\r\n", "\r")},
        {"outlook:///calendar/", "Kalender", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"},
        {"outlook:///tasks/", "Aufgaben", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:k\r\nEND:VCARD\r\n"},
        {"outlook:///inbox/", "Posteingang", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(512, '\0')},
    };
    vuskConnector connector;
    for (const Row& row : rows) {
        const QString file = dir.write(QStringLiteral("eingang.msg"), row.text);
        const QString folder = QLatin1String(row.folder);
        const auto before = filesBelow(store(QLatin1String(row.disk)));
        QString url = folder + idOf("unbekannt") + QStringLiteral(".msg");
        EXPECT_FALSE(connector.SetItem(url, file)) << row.folder;
        EXPECT_FALSE(connector.Message.isEmpty());
        EXPECT_TRUE(connector.ListItems(folder).isEmpty()) << row.folder;
        EXPECT_EQ(filesBelow(store(QLatin1String(row.disk))), before) << row.folder;
    }
}

// A received mail is written whole or not at all: the process killed, or the write failing, once its bytes
// are written and before they are in place leaves no item, no empty one and nothing in the Maildir's tmp; the
// next try writes it.
TEST_F(OutlookConnectorTest, AReceivedMailIsWrittenWholeOrNotAtAll)
{
    const QByteArray text = "From: anna@example.org\r\nSubject: Eingang\r\nMessage-ID: <eingang@example.org>\r\n\r\n"
                            "Text\r\n";
    const QString file = dir.write(QStringLiteral("eingang.msg"), text);
    const QString inbox = store(QStringLiteral("Posteingang"));
    const QString location = QStringLiteral("outlook:///inbox/") + idOf("eingang@example.org") + QStringLiteral(".msg");
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "failing");
        if (killed) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                MailItem::BeforePutInPlace = [&](const QString&, const QByteArray& bytes) {
                    if (bytes == text)
                        ::kill(::getpid(), SIGKILL);
                    return true;
                };
                vuskConnector connector;
                QString url = location;
                connector.SetItem(url, file);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            MailItem::BeforePutInPlace = [&](const QString&, const QByteArray& bytes) { return bytes != text; };
            vuskConnector connector;
            QString url = location;
            EXPECT_FALSE(connector.SetItem(url, file));
            EXPECT_FALSE(connector.Message.isEmpty());
            MailItem::BeforePutInPlace = nullptr;
        }
        EXPECT_EQ(filesBelow(inbox).filter(QRegularExpression(QStringLiteral("^(cur|new|tmp)/"))), QStringList());
        vuskConnector connector;
        EXPECT_TRUE(connector.ListItems(QStringLiteral("outlook:///inbox/")).isEmpty());
    }
    vuskConnector connector;
    QString url = location;
    ASSERT_TRUE(connector.SetItem(url, file)) << connector.Message.toStdString();
    EXPECT_EQ(url, location);
    const QStringList files = filesBelow(inbox).filter(QRegularExpression(QStringLiteral("^(cur|new|tmp)/")));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(bytesOf(inbox + QLatin1Char('/') + files.first()), text);
}

TEST_F(TwoComputersWithOutlook, ItemsTravelAndKeepTheirNames)
{
    fixture(QStringLiteral("vcard"),
            storeOf(*a) + QStringLiteral("/Persönliche Ordner/Kontakte/anna.vcf"),
            R"({"uid": "anna", "fn": "Anna Alt", "email": [{"value": "anna@example.org"}]})");
    fixture(QStringLiteral("ics"),
            storeOf(*a) + QStringLiteral("/Persönliche Ordner/Kalender/t.ics"),
            R"({"uid": "treffen", "summary": "Treffen", "dtstart": "2024-03-07T09:00:00+00:00"})");
    fixture({QStringLiteral("maildir"),
             storeOf(*a) + QStringLiteral("/Persönliche Ordner/Posteingang"),
             QStringLiteral("1"),
             QStringLiteral("Hallo")});
    // Values in the escapes of the formats travel unchanged, however often.
    on(*a);
    const QString path = QStringLiteral("Ablage C:\\neu\\2024\r\nzwei");
    auto meeting = MailStore::Open()->GetDefaultFolder(9)->AddItem();
    ASSERT_TRUE(meeting->Set(QStringLiteral("Subject"), QStringLiteral("Ablage")));
    ASSERT_TRUE(meeting->Set(QStringLiteral("Mileage"), path));
    ASSERT_TRUE(meeting->AddUserProperty(QStringLiteral("Kunde;Nummer")));
    ASSERT_TRUE(meeting->SetUserProperty(QStringLiteral("Kunde;Nummer"), path));
    ASSERT_TRUE(meeting->Save());
    const QString meetingId = meeting->EntryID();
    auto mailItem = MailStore::Open()->GetDefaultFolder(6)->Item(1);
    ASSERT_TRUE(mailItem->AddUserProperty(QStringLiteral("Ablage")));
    ASSERT_TRUE(mailItem->SetUserProperty(QStringLiteral("Ablage"), path + QLatin1String("  ")));
    ASSERT_TRUE(mailItem->Set(QStringLiteral("Subject"), QStringLiteral(" =?utf-8?q?Hallo?= ")));
    ASSERT_TRUE(mailItem->Save());
    run(*a);
    run(*b);
    const auto anna = find(*b, "anna");
    ASSERT_TRUE(anna);
    EXPECT_TRUE(anna->FilePath().endsWith(QLatin1String(".vcf")));
    EXPECT_EQ(anna->Get(QStringLiteral("Email1Address")), QStringLiteral("anna@example.org"));
    ASSERT_TRUE(find(*b, "treffen"));
    on(*b);
    EXPECT_EQ(MailStore::Open()->GetDefaultFolder(6)->ItemCount(), 1);

    // Another program edits the contact on B; the change travels back under the same name. The edit keeps
    // the size; B's run waited out the second its items were last written, so the edit falls in a later one
    // and its date tells it apart.
    fixture({QStringLiteral("edit-vcard"), anna->FilePath(), QStringLiteral("fn"), QStringLiteral("Anna Neu")});
    run(*b);
    run(*a);
    EXPECT_EQ(find(*a, "anna")->Get(QStringLiteral("FullName")), QStringLiteral("Anna Neu"));
    on(*a);
    EXPECT_EQ(MailStore::Open()->GetDefaultFolder(10)->ItemCount(), 1) << "no item multiplies";

    // Nothing changed: nothing changes.
    const auto before = snapshot();
    run(*a);
    run(*b);
    const auto after = snapshot();
    QStringList changed;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    EXPECT_EQ(after.keys(), before.keys());
    for (RunComputer* c : {a.get(), b.get()}) {
        on(*c);
        const auto travelled = MailStore::Open()->GetItemFromID(meetingId);
        ASSERT_TRUE(travelled);
        EXPECT_EQ(travelled->Get(QStringLiteral("Mileage")), path);
        EXPECT_EQ(travelled->UserProperties(),
                  (QList<QPair<QString, QString>>{{QStringLiteral("Kunde;Nummer"), path}}));
        const auto inbox = MailStore::Open()->GetDefaultFolder(6)->Item(1);
        EXPECT_EQ(inbox->Get(QStringLiteral("Subject")), QStringLiteral(" =?utf-8?q?Hallo?= "));
        EXPECT_EQ(inbox->UserProperties(),
                  (QList<QPair<QString, QString>>{{QStringLiteral("Ablage"), path + QLatin1String("  ")}}));
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString() << "\n"
                                   << a->recorder.events.join(QLatin1Char('\n')).toStdString() << "\n"
                                   << b->recorder.events.join(QLatin1Char('\n')).toStdString();

    // A deletion on A moves B's item to its deleted items, whatever the delete mode says.
    const QString deleteBothWays = QStringLiteral("scanadd ?=ABaaaABABbC");
    QFile::remove(find(*a, "anna")->FilePath());
    run(*a, deleteBothWays);
    run(*b, deleteBothWays + QStringLiteral(" deletetofolder"));
    const auto gone = find(*b, "anna");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->Parent()->Name(), QStringLiteral("Gelöschte Objekte"));
}

} // namespace

// A's store lies on a disk that is not mounted: the run makes no store in its place, decides nothing for its
// items, names the folders and fails; B keeps every contact in its folder. Once the disk is back, deletions
// travel again.
TEST_F(TwoComputersWithOutlook, AStoreThatIsNotThereIsNeitherMadeNorTakenForEmpty)
{
    const QString deleteBothWays = QStringLiteral("scanadd ?=ABaaaABABbC");
    for (const char* name : {"anna", "bert", "carl"})
        fixture(QStringLiteral("vcard"),
                storeOf(*a) + QStringLiteral("/Persönliche Ordner/Kontakte/%1.vcf").arg(QLatin1String(name)),
                QStringLiteral(R"({"uid": "%1", "fn": "%1"})").arg(QLatin1String(name)).toUtf8());
    run(*a, deleteBothWays);
    run(*b, deleteBothWays);
    const auto contactsOfB = [&] {
        on(*b);
        return MailStore::Open()->GetDefaultFolder(10)->ItemCount();
    };
    ASSERT_EQ(contactsOfB(), 3);

    struct Case
    {
        const char* what;
        std::function<bool()> hide;
        std::function<bool()> bringBack;
    };
    const QString mail = storeOf(*a);
    const QString away = mail + QStringLiteral(".platte");
    const QList<Case> cases{
        {"the store's folder is gone",
         [&] { return QDir().rename(mail, away); },
         [&] { return QDir().rename(away, mail); }},
        {"an empty mount point in its place",
         [&] { return QDir().rename(mail, away) && QDir().mkdir(mail); },
         [&] { return QDir().rmdir(mail) && QDir().rename(away, mail); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.hide());
        const bool existed = QFileInfo::exists(mail);
        on(*a);
        a->run(deleteBothWays);
        EXPECT_TRUE(a->recorder.results.join(QLatin1Char('\n')).contains(QStringLiteral("nicht erfolgreich")))
            << a->recorder.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(a->recorder.results.join(QLatin1Char('\n'))
                        .contains(QStringLiteral("outlook:///contacts: nicht erreichbar (Outlook-Speicher ") +
                                  QDir::cleanPath(mail)))
            << a->recorder.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo::exists(mail), existed);
        if (existed) {
            EXPECT_TRUE(QDir(mail).isEmpty()) << filesBelow(mail).join(u',').toStdString();
        }
        run(*b, deleteBothWays);
        EXPECT_EQ(contactsOfB(), 3);
        on(*b);
        EXPECT_EQ(MailStore::Open()->GetDefaultFolder(3)->ItemCount(), 0) << "nothing went to the deleted items";
        ASSERT_TRUE(c.bringBack());
        run(*a, deleteBothWays);
    }

    QFile::remove(find(*a, "anna")->FilePath());
    run(*a, deleteBothWays);
    run(*b, deleteBothWays);
    EXPECT_EQ(contactsOfB(), 2);
}

// B is a computer joining with a fresh home: it never had a store, so its first run makes one and receives A's
// contacts. Once B has seen its store, a store missing there is on a disk not mounted or was moved away: it
// is not made again, and nothing is taken for deleted.
TEST_F(TwoComputersWithOutlook, AComputerThatNeverHadAStoreGetsOneAndOnlyThen)
{
    const QString deleteBothWays = QStringLiteral("scanadd ?=ABaaaABABbC");
    const QString mail = storeOf(*b);
    ASSERT_TRUE(QDir(mail).removeRecursively());
    twoContactsInStep();
    ASSERT_TRUE(find(*b, "anna")) << b->recorder.events.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(find(*b, "bert"));
    EXPECT_EQ(find(*b, "anna")->Parent()->Name(), QStringLiteral("Kontakte"));

    ASSERT_TRUE(QDir().rename(mail, mail + QStringLiteral(".weg")));
    on(*b);
    b->run(deleteBothWays);
    EXPECT_TRUE(reportedFailure(*b)) << b->recorder.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(b->recorder.results.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("outlook:///contacts: nicht erreichbar (Outlook-Speicher ")))
        << b->recorder.events.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(mail));
    ASSERT_TRUE(QDir().rename(mail + QStringLiteral(".weg"), mail));
    run(*a, deleteBothWays);
    EXPECT_TRUE(find(*a, "anna"));
    EXPECT_TRUE(find(*a, "bert"));
}

// A contact the user deletes on B goes to B's deleted items: there it is no longer in step by its ID, so the
// deletion reaches A, and the contacts that stay are untouched.
TEST_F(TwoComputersWithOutlook, AnItemOnlyInTheDeletedItemsIsNotInStep)
{
    twoContactsInStep();
    const auto annaOfB = find(*b, "anna");
    ASSERT_TRUE(annaOfB);
    ASSERT_TRUE(annaOfB->Delete());
    ASSERT_EQ(find(*b, "anna")->Parent()->Name(), QStringLiteral("Gelöschte Objekte"));

    run(*b, kDeleteBothWays);
    run(*a, kDeleteBothWays);
    EXPECT_EQ(find(*a, "anna")->Parent()->Name(), QStringLiteral("Gelöschte Objekte"));
    EXPECT_EQ(find(*a, "bert")->Parent()->Name(), QStringLiteral("Kontakte"));
    EXPECT_EQ(find(*b, "bert")->Parent()->Name(), QStringLiteral("Kontakte"));
}

// A contact deleted on B and changed on A before B's run comes back to B as A left it: into B's contacts, not
// into the copy among B's deleted items, where B's next run would take it for deleted again and the deletion
// would carry A's change away on A too.
TEST_F(TwoComputersWithOutlook, AnItemChangedElsewhereAfterItsDeletionHereComesBackIntoTheFolder)
{
    twoContactsInStep();
    ASSERT_TRUE(find(*b, "anna")->Delete());
    // A change in a later second than the item's last.
    QThread::sleep(1);
    const auto annaOfA = find(*a, "anna");
    ASSERT_TRUE(annaOfA->Set(QStringLiteral("Body"), QStringLiteral("neue Telefonnummer")));
    ASSERT_TRUE(annaOfA->Save());
    run(*a, kDeleteBothWays);

    // The body of anna in the computer's contacts, "-" when the folder has no anna.
    const auto annaInContactsOf = [&](const RunComputer& c) {
        on(c);
        const auto item = MailStore::Open()->GetDefaultFolder(10)->FindItem(idOf("anna"));
        return item ? item->Get(QStringLiteral("Body")).value_or(QString()) : QStringLiteral("-");
    };
    run(*b, kDeleteBothWays);
    EXPECT_EQ(annaInContactsOf(*b), QStringLiteral("neue Telefonnummer"));
    on(*b);
    EXPECT_EQ(MailStore::Open()->GetDefaultFolder(3)->ItemCount(), 1) << "the deleted copy stays where it was";
    run(*b, kDeleteBothWays);
    run(*a, kDeleteBothWays);
    EXPECT_EQ(annaInContactsOf(*a), QStringLiteral("neue Telefonnummer"));
    EXPECT_EQ(annaInContactsOf(*b), QStringLiteral("neue Telefonnummer"));
}

// Items without a UID or Message-ID of their own, as phones, cron and copiers write them: each keeps the ID it
// travelled under on both computers, so they settle and no copy piles up among the deleted items; the
// original files stay as they are; an edit on either computer replaces the item on the other.
TEST_F(TwoComputersWithOutlook, ItemsWithoutAnIdentitySettleAndAnEditReplaces)
{
    const QByteArray phoneCard = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Alt;Anna\r\nFN:Anna Alt\r\nTEL;CELL:0170 111\r\n"
                                 "END:VCARD\r\n";
    const QByteArray card30 = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Brecht;Bert;;;\r\nFN:Bert Brecht\r\n"
                              "EMAIL;TYPE=INTERNET:bert@example.org\r\nEND:VCARD\r\n";
    const QByteArray event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\n"
                             "DTSTAMP:20240301T080000Z\r\nDTSTART:20240307T090000Z\r\nSUMMARY:Zahnarzt\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const QByteArray cronMail = "From: cron@rechner.example.org\r\nTo: root@rechner.example.org\r\n"
                                "Subject: Sicherung erledigt\r\nDate: Tue, 05 Mar 2024 03:00:00 +0000\r\n\r\n"
                                "Alles gut.\r\n";
    const QString folderOfA = storeOf(*a) + QStringLiteral("/Persönliche Ordner/");
    const QMap<QString, QByteArray> originals = {
        {QStringLiteral("Kontakte/anna.vcf"), phoneCard},
        {QStringLiteral("Kontakte/bert.vcf"), card30},
        {QStringLiteral("Kalender/zahnarzt.ics"), event},
        {QStringLiteral("Posteingang/new/1709607600.M1P1Q1.rechner"), cronMail},
    };
    for (auto it = originals.constBegin(); it != originals.constEnd(); ++it)
        dir.write(folderOfA.mid(dir.path().size() + 1) + it.key(), it.value());
    const QList<int> folders = {10, 9, 6};
    QMap<int, QStringList> ids;
    for (int folder : folders)
        ids[folder] = idsOf(*a, folder);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        settledRun(*a);
        settledRun(*b);
    }
    for (RunComputer* c : {a.get(), b.get()}) {
        for (int folder : folders)
            EXPECT_EQ(idsOf(*c, folder), ids.value(folder)) << folder;
        EXPECT_EQ(countOf(*c, 3), 0) << "nothing among the deleted items";
    }
    for (auto it = originals.constBegin(); it != originals.constEnd(); ++it)
        EXPECT_EQ(QString::fromLatin1(bytesOf(folderOfA + it.key())), QString::fromLatin1(it.value()))
            << it.key().toStdString();
    on(*b);
    EXPECT_EQ(QString::fromLatin1(bytesOf(MailStore::Open()->GetDefaultFolder(6)->Item(1)->FilePath())),
              QString::fromLatin1(cronMail));
    const auto before = snapshot();
    settledRun(*a);
    settledRun(*b);
    EXPECT_EQ(changedSince(before), QStringList());

    // Another program edits the card on A: B's copy takes the edit, none is added.
    QThread::sleep(1);
    dir.write(folderOfA.mid(dir.path().size() + 1) + QStringLiteral("Kontakte/anna.vcf"),
              QByteArray(phoneCard).replace("Anna Alt", "Anna Neu-Alt"));
    settledRun(*a);
    settledRun(*b);
    const auto annaOn = [&](const RunComputer& c) { return find(c, "anna.vcf"); };
    ASSERT_TRUE(annaOn(*b));
    EXPECT_EQ(annaOn(*b)->Get(QStringLiteral("FullName")), QStringLiteral("Anna Neu-Alt"));

    // An edit on B travels back into A's file of the card.
    QThread::sleep(1);
    const auto annaOfB = annaOn(*b);
    ASSERT_TRUE(annaOfB->Set(QStringLiteral("Body"), QStringLiteral("Geburtstag im Mai")));
    ASSERT_TRUE(annaOfB->Save());
    settledRun(*b);
    settledRun(*a);
    ASSERT_TRUE(annaOn(*a));
    EXPECT_EQ(QFileInfo(annaOn(*a)->FilePath()).canonicalFilePath(),
              QFileInfo(folderOfA + QStringLiteral("Kontakte/anna.vcf")).canonicalFilePath());
    EXPECT_EQ(annaOn(*a)->Get(QStringLiteral("Body")), QStringLiteral("Geburtstag im Mai"));
    for (RunComputer* c : {a.get(), b.get()}) {
        EXPECT_EQ(idsOf(*c, 10), ids.value(10));
        EXPECT_EQ(countOf(*c, 3), 0) << "nothing among the deleted items";
    }
}

// Reading, flagging or answering a mail renames its file and leaves its message as it is. The flags stay on
// their computer: no such change is a change of the item, before or after the mail's first run, so every run
// ends well on both computers and nothing travels.
TEST_F(TwoComputersWithOutlook, FlagsOfAMailStayOnTheirComputerAndChangeNothing)
{
    const QString inboxOfA = storeOf(*a) + QStringLiteral("/Persönliche Ordner/Posteingang");
    fixture({QStringLiteral("maildir"), inboxOfA, QStringLiteral("1"), QStringLiteral("Hallo")});
    fixture(QStringLiteral("mail"), inboxOfA, R"({"Subject": "Schon gelesen", "body": "x", "seen": true})");
    settledRun(*a);
    settledRun(*b);
    ASSERT_EQ(countOf(*b, 6), 2);

    // Every mail of the computer's inbox renamed to the flags, as a mail program does it.
    const auto flag = [&](const RunComputer& c, const QString& flags) {
        const QString inbox = storeOf(c) + QStringLiteral("/Persönliche Ordner/Posteingang/");
        for (const QString& name : inboxFiles(c)) {
            const QString unique = QFileInfo(name).fileName().section(QLatin1Char(':'), 0, 0);
            const QString renamed = QStringLiteral("cur/") + unique + QStringLiteral(":2,") + flags;
            if (renamed != name) {
                ASSERT_TRUE(QFile::rename(inbox + name, inbox + renamed)) << name.toStdString();
            }
        }
    };
    struct Change
    {
        const char* what;
        RunComputer* here;
        RunComputer* there;
        QString flags;
    };
    const QList<Change> changes = {
        {"read on A", a.get(), b.get(), QStringLiteral("S")},
        {"flagged and answered on B", b.get(), a.get(), QStringLiteral("FRS")},
        {"unread again on A", a.get(), b.get(), QString()},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        flag(*change.here, change.flags);
        const QStringList namesThere = inboxFiles(*change.there);
        for (int n = 0; n < 2; ++n) {
            settledRun(*change.here);
            settledRun(*change.there);
        }
        EXPECT_EQ(inboxFiles(*change.there), namesThere);
        for (const QString& name : inboxFiles(*change.here))
            EXPECT_TRUE(name.endsWith(QStringLiteral(":2,") + change.flags)) << name.toStdString();
        EXPECT_EQ(countOf(*change.here, 6), 2);
        EXPECT_EQ(countOf(*change.there, 6), 2);
    }
}

// A mail as large webmail services write it: multipart/mixed > alternative > related, with no empty line
// between an inner closing delimiter and the next outer one, signed with DKIM over its header and body. It
// arrives on the other computer as it was received, byte for byte, so that its signature still verifies.
TEST_F(TwoComputersWithOutlook, AReceivedMailArrivesByteForByte)
{
    const QByteArray body =
        "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
        "--alt\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\nHallo Anna,\r\nanbei das Bild.\r\n"
        "--alt\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\nContent-Type: text/html; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<div dir=3D\"ltr\">Hallo Anna,<br><img src=3D\"cid:bild\"></div>\r\n"
        "--rel\r\nContent-Type: image/png; name=\"bild.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <bild>\r\n\r\niVBORw0KGgo=\r\n"
        "--rel--\r\n--alt--\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"rechnung.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"rechnung.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0xLjQK\r\n--outer--\r\n";
    // The body hash as a DKIM signer writes it (simple canonicalization: the body as it stands).
    const QByteArray bodyHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64();
    const QByteArray mail =
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/simple; d=webmail.example; s=20230601;\r\n"
        "        h=to:subject:message-id:date:from:mime-version:from:to:cc:subject:date:message-id:reply-to;\r\n"
        "        bh=" +
        bodyHash +
        ";\r\n"
        "        b=dGhpcyBzaWduYXR1cmUgY292ZXJzIHRoZSBoZWFkZXIgZmllbGRzIGFuZCB0aGUgYm9keSBoYXNo\r\n"
        "MIME-Version: 1.0\r\nFrom: Bert Brecht <bert@webmail.example>\r\nDate: Tue, 5 Mar 2024 12:30:00 +0100\r\n"
        "Message-ID: <CAF=verschachtelt@mail.webmail.example>\r\nSubject: Bild und Rechnung\r\n"
        "To: anna@example.org\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n" +
        body;
    const QString name = QStringLiteral("/Persönliche Ordner/Posteingang/cur/1709638200.M5P7Q1.mx:2,S");
    dir.write(storeOf(*a).mid(dir.path().size() + 1) + name, mail);
    settledRun(*a);
    settledRun(*b);
    on(*b);
    const auto arrived = MailStore::Open()->GetItemFromID(idOf("CAF=verschachtelt@mail.webmail.example"));
    ASSERT_TRUE(arrived);
    EXPECT_EQ(QString::fromLatin1(bytesOf(arrived->FilePath())), QString::fromLatin1(mail));
    EXPECT_EQ(QString::fromLatin1(bytesOf(storeOf(*a) + name)), QString::fromLatin1(mail));
    const QByteArray received = bytesOf(arrived->FilePath());
    EXPECT_EQ(
        QCryptographicHash::hash(received.mid(received.indexOf("\r\n\r\n") + 4), QCryptographicHash::Sha256).toBase64(),
        bodyHash);
    // It is still what it was: a mail of three parts.
    EXPECT_EQ(arrived->Attachments().size(), 2);
    EXPECT_EQ(arrived->Get(QStringLiteral("Body")), QStringLiteral("Hallo Anna,\r\nanbei das Bild."));
    const auto before = snapshot();
    settledRun(*b);
    settledRun(*a);
    EXPECT_EQ(changedSince(before), QStringList());
}
