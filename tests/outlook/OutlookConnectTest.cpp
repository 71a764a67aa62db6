/*
 * Exercises how a location string becomes an open mail folder, using a small mail root that is
 * built on disk for each fixture test. Each such test hands locations to Connect and then reads
 * the outcome from the same object: LastError, Location, Recursive and fldOutlook, and in places
 * the directories left on disk. The last two tests need no disk, because they call static name
 * helpers that Connect's location syntax relates to.
 */
#include "StoreFixture.h"

#include "outlook/OutlookClass.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>

namespace {

class OutlookConnectTest : public StoreFixture
{
protected:
    // The expected paths and store counts in the tests below depend on exactly these stores, so
    // adding one here changes the count of three that the attached-store test relies on.
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The default store, a store of a mailbox and one whose name holds a slash.
        ASSERT_TRUE(MailStore::Open());
        dir.write(QStringLiteral("mail/default"), "Persönliche Ordner\n");
        // Plain directories, with no kind given here. The first row set below still expects
        // contact items in Kontakte/Privat and mail in a@b, so a folder without a kind of its own
        // follows its parent, and one directly in the store holds mail.
        QDir().mkpath(store(QStringLiteral("Kontakte/Privat")));
        QDir().mkpath(store(QStringLiteral("a@b")));
        MailFolder::MakeFolder(root() + QLatin1String("/Anna/Kalender"), FolderType::Appointment);
        // On disk the slash is written as %2F, as a bare one would start a new directory level;
        // FolderPath shows the name as a/b.
        MailFolder::MakeFolder(root() + QLatin1String("/a%2Fb/X"), FolderType::Mail);
    }
};

TEST_F(OutlookConnectTest, ResolvesLocations)
{
    struct Row
    {
        const char* location;
        bool createfolder;
        bool connects;
        const char* folderPath; // "" = no folder
        const char* itemType;   // the kind of an item added there
    };
    // An empty store part means the default store, and the path is then a fixed lower-case key, so
    // calendar opens Kalender while Calendar fails. A store part with @ picks the store by the
    // text before it and also takes a key: Anna@server/calendar/ works, Anna@server/Kalender/ does
    // not. Otherwise the real folder names are followed, with + read as a space and escapes
    // decoded only after splitting at slashes. An empty path segment fails.
    const Row rows[] = {
        {"outlook://", false, true, "", ""},
        {"outlook:///calendar/", false, true, "\\\\Persönliche Ordner\\Kalender", "RDOAppointmentItem"},
        {"outlook:///calendar", false, true, "\\\\Persönliche Ordner\\Kalender", "RDOAppointmentItem"},
        {"outlook:///contacts/", false, true, "\\\\Persönliche Ordner\\Kontakte", "RDOContactItem"},
        {"outlook:///Calendar/", false, false, "", ""},
        {"outlook:///", false, false, "", ""},
        {"outlook://Persönliche Ordner/Kontakte/Privat/",
         false,
         true,
         "\\\\Persönliche Ordner\\Kontakte\\Privat",
         "RDOContactItem"},
        {"outlook://Persönliche+Ordner/Kontakte/", false, true, "\\\\Persönliche Ordner\\Kontakte", "RDOContactItem"},
        {"outlook://Persönliche Ordner/Kontakte/Fehlt/", false, false, "", ""},
        {"outlook://Persönliche Ordner/Kontakte//", false, false, "", ""},
        {"outlook://Anna@server/calendar/", false, true, "\\\\Anna\\Kalender", "RDOAppointmentItem"},
        {"outlook://Anna@server/Kalender/", false, false, "", ""},
        {"outlook://Niemand@server/calendar/", false, false, "", ""},
        {"outlook://a%2Fb/X/", false, true, "\\\\a/b\\X", "RDOMail"},
        {"outlook://Persönliche Ordner/a%40b/", false, true, "\\\\Persönliche Ordner\\a@b", "RDOMail"},
        {"outlook://Unbekannt/", false, false, "", ""},
    };
    // One object serves all rows, so leftovers show up: the failing Calendar row comes right after
    // an opened Kontakte and must leave no folder, and a success after a failure must empty
    // LastError.
    OutlookClass outlook;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        EXPECT_EQ(outlook.Connect(QString::fromUtf8(row.location), row.createfolder), row.connects);
        EXPECT_EQ(outlook.LastError, row.connects ? QString() : QStringLiteral("Verbindung nicht möglich"));
        EXPECT_EQ(outlook.fldOutlook ? outlook.fldOutlook->FolderPath() : QString(), QString::fromUtf8(row.folderPath));
        if (outlook.fldOutlook) {
            EXPECT_EQ(outlook.fldOutlook->AddItem()->TypeName(), QString::fromUtf8(row.itemType));
        }
    }
}

TEST_F(OutlookConnectTest, RecursiveRootAndCreatedFolders)
{
    OutlookClass outlook;
    // The star only switches on recursion and is cut from the location; the root itself connects
    // without a folder.
    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook://*")));
    EXPECT_EQ(outlook.Location(), QStringLiteral("outlook://"));
    EXPECT_TRUE(outlook.Recursive());
    EXPECT_FALSE(outlook.fldOutlook);

    // A missing folder is made along the path, of the kind of the folder it is made in.
    EXPECT_FALSE(outlook.Connect(QStringLiteral("outlook:///contacts/Neu/Tiefer/")));
    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook:///contacts/Neu/Tiefer/"), true));
    // The flag set by the star above must not outlast the next Connect.
    EXPECT_FALSE(outlook.Recursive());
    ASSERT_TRUE(outlook.fldOutlook);
    EXPECT_EQ(outlook.fldOutlook->FolderPath(), QStringLiteral("\\\\Persönliche Ordner\\Kontakte\\Neu\\Tiefer"));
    QFile itemtype(store(QStringLiteral("Kontakte/Neu/Tiefer/itemtype")));
    ASSERT_TRUE(itemtype.open(QIODevice::ReadOnly));
    // Neither Neu nor Tiefer existed, so the kind has passed from Kontakte through both levels.
    EXPECT_EQ(itemtype.readAll().trimmed(), QByteArray("contact"));
    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook:///inbox/Projekte/"), true));
    EXPECT_TRUE(QDir(store(QStringLiteral("Posteingang/Projekte/cur"))).exists());
}

TEST_F(OutlookConnectTest, WithoutTheSessionOnlyStoreFoldersOnDiskOpen)
{
    // Folders that exist are now refused when named by an outlook location, while a directory path
    // still opens.
    MailStore::SetWrappersAvailable(false);
    OutlookClass outlook;
    EXPECT_FALSE(outlook.Connect(QStringLiteral("outlook:///calendar/")));
    EXPECT_FALSE(outlook.Connect(QStringLiteral("outlook://Persönliche Ordner/Kontakte/")));
    EXPECT_TRUE(outlook.Connect(store(QStringLiteral("Kontakte/Privat/"))));
    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook://")));
}

TEST_F(OutlookConnectTest, AttachedStoreFolderLastsUntilTheNextConnect)
{
    // A store folder outside the root, given by its path; the path holds a folder that is itself no store.
    MailFolder::MakeFolder(dir.path() + QLatin1String("/Archiv 2020/Posteingang"), FolderType::Mail);
    // The store is found two levels up, at Archiv 2020, not at the direct parent Posteingang.
    MailFolder::MakeFolder(dir.path() + QLatin1String("/Archiv 2020/Posteingang/Alt"), FolderType::Mail);
    OutlookClass outlook;
    ASSERT_TRUE(outlook.Connect(dir.path() + QLatin1String("/Archiv 2020/Posteingang/Alt/")));
    EXPECT_EQ(outlook.fldOutlook->FolderPath(), QStringLiteral("\\\\Archiv 2020\\Posteingang\\Alt"));
    // Held across the next Connect, so that the count can be taken again on the same store object.
    auto store = outlook.fldOutlook->store();
    auto top = store->Folders();
    // Three stores from SetUp plus the attached one, which comes last.
    ASSERT_EQ(top.size(), 4) << store->StoreNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(top.last()->Name(), QStringLiteral("Archiv 2020"));

    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook://")));
    EXPECT_EQ(store->Folders().size(), 3);

    // A path that names nothing is told in a box, and the location does not resolve.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    EXPECT_FALSE(outlook.Connect(dir.path() + QLatin1String("/fehlt/Posteingang/")));
    // Stops the test here if no box appeared, since first() needs a non-empty list.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().text.contains(QLatin1String("fehlt")));
    EXPECT_EQ(outlook.LastError, QStringLiteral("Verbindung nicht möglich"));
}

TEST_F(OutlookConnectTest, UnusableRootIsReportedAndTriedAgain)
{
    const QString other = dir.path() + QLatin1String("/datei");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Points the mail root at a regular file, so opening it fails and LastError carries the cause
    // instead of the usual text.
    qputenv("VUSK_MAIL_ROOT", other.toLocal8Bit());
    OutlookClass outlook;
    EXPECT_FALSE(outlook.Connect(QStringLiteral("outlook://")));
    EXPECT_EQ(outlook.LastError, QStringLiteral("No Outlook: Not a directory 14"));
    ASSERT_TRUE(QFile::remove(other));
    // The same object tries the root again, and now that the path is free it creates the root, the
    // default store and its folders.
    EXPECT_TRUE(outlook.Connect(QStringLiteral("outlook:///inbox/")));
    EXPECT_TRUE(QDir(other + QStringLiteral("/Persönliche Ordner/Posteingang/cur")).exists());
}

TEST(OutlookNames, DefaultFolderNumbers)
{
    // Matching is exact: a capital letter or a trailing space gives 0, the result for a name that
    // is no default folder.
    const QList<QPair<QString, qint16>> rows = {
        {QStringLiteral("calendar"), 9},
        {QStringLiteral("contacts"), 10},
        {QStringLiteral("notes"), 12},
        {QStringLiteral("tasks"), 13},
        {QStringLiteral("inbox"), 6},
        {QStringLiteral("delitems"), 3},
        {QStringLiteral("drafts"), 16},
        {QStringLiteral("outbox"), 4},
        {QStringLiteral("sent"), 5},
        {QStringLiteral("Inbox"), 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("inbox "), 0},
    };
    for (const auto& [name, number] : rows)
        EXPECT_EQ(OutlookClass::DefaultFolderNumber(name), number) << name.toStdString();
}

TEST(OutlookNames, EscapedFolderNames)
{
    // The percent sign is escaped too, so 50% becomes 50%25 and cannot be mistaken for an escape.
    // A plus has to be escaped because Connect reads a bare one as a space; spaces and umlauts
    // stay as they are.
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("a+b"), QStringLiteral("a%2Bb")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("50% / Rest"), QStringLiteral("50%25 %2F Rest")},
        {QStringLiteral("C:\\x"), QStringLiteral("C%3A%5Cx")},
        {QStringLiteral("&=#*?<>|\""), QStringLiteral("%26%3D%23%2A%3F%3C%3E%7C%22")},
        {QStringLiteral("anna@example.org"), QStringLiteral("anna%40example.org")},
        {QStringLiteral("Grüße mit Leerzeichen"), QStringLiteral("Grüße mit Leerzeichen")},
    };
    for (const auto& [name, escaped] : rows)
        EXPECT_EQ(OutlookClass::EscapeFolderName(name), escaped) << name.toStdString();
}

} // namespace
