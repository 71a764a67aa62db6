// Every kind of item reads back as it was written, and keeps reading back the same when its text travels
// from computer to computer (each with a store of its own) as a sync carries it: write, read, compare; then
// read, write, read, compare, three times over, so that a value that grows or vanishes on each trip shows.
#include "StoreFixture.h"

#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

struct Property
{
    Property(QString n, QString v, QString e = QString())
        : name(std::move(n))
        , value(std::move(v))
        , expected(std::move(e))
    {}
    QString name;
    QString value;
    QString expected; // as it reads back where the format changes it; null: the value itself
};

struct Attachment
{
    QString name;
    QByteArray data;
};

struct Table
{
    int folder; // default-folder number
    QList<Property> properties;
    QList<QPair<QString, QString>> user;
    QList<Attachment> attachments;
};

// What an item says about the table's values.
struct Snapshot
{
    QStringList properties;
    QList<QPair<QString, QString>> user;
    QList<Attachment> attachments;
};

Snapshot snapshot(const std::shared_ptr<MailItem>& item, const Table& table)
{
    Snapshot s;
    for (const Property& p : table.properties)
        s.properties.append(p.name + QLatin1Char('=') + item->Get(p.name).value_or(QStringLiteral("<none>")));
    s.user = item->UserProperties();
    for (const ItemAttachment& a : item->Attachments())
        s.attachments.append({a.fileName, a.data});
    return s;
}

void expectSame(const Snapshot& actual, const Snapshot& expected, const QString& when)
{
    EXPECT_EQ(actual.properties, expected.properties) << when.toStdString();
    EXPECT_EQ(actual.user, expected.user) << when.toStdString();
    ASSERT_EQ(actual.attachments.size(), expected.attachments.size()) << when.toStdString();
    for (qsizetype i = 0; i < actual.attachments.size(); ++i) {
        EXPECT_EQ(actual.attachments.at(i).name, expected.attachments.at(i).name) << when.toStdString();
        EXPECT_EQ(actual.attachments.at(i).data, expected.attachments.at(i).data) << when.toStdString();
    }
}

class ItemRoundTripTest : public StoreFixture
{
protected:
    // Switches to the store of a computer of its own.
    std::shared_ptr<MailStore> computer(int number)
    {
        qputenv("VUSK_MAIL_ROOT", (dir.path() + QStringLiteral("/pc%1").arg(number)).toLocal8Bit());
        auto mail = MailStore::Open();
        EXPECT_TRUE(mail);
        return mail;
    }

    // Writes the table into a new item on the first computer, then carries the item's text on to three
    // more. Answers the file of every computer's copy.
    QStringList roundTrip(const Table& table)
    {
        auto mail = computer(0);
        auto item = mail->GetDefaultFolder(table.folder)->AddItem();
        for (const Property& p : table.properties)
            EXPECT_TRUE(item->Set(p.name, p.value)) << p.name.toStdString();
        // Added as the object model adds them: empty first, the value after.
        for (const auto& [name, value] : table.user) {
            EXPECT_TRUE(item->AddUserProperty(name));
            if (!value.isEmpty()) {
                EXPECT_TRUE(item->SetUserProperty(name, value));
            }
        }
        for (const Attachment& a : table.attachments)
            EXPECT_TRUE(item->AddAttachment(a.name, a.data));
        EXPECT_TRUE(item->Save()) << item->LastError.toStdString();
        const QString id = item->EntryID();

        Snapshot expected;
        for (const Property& p : table.properties)
            expected.properties.append(p.name + QLatin1Char('=') + (p.expected.isNull() ? p.value : p.expected));
        expected.user = table.user;
        expected.attachments = table.attachments;
        expectSame(snapshot(item, table), expected, QStringLiteral("as written"));

        QStringList files;
        for (int pc = 0; pc < 4; ++pc) {
            mail = computer(pc);
            if (pc > 0) {
                auto copy = mail->GetDefaultFolder(table.folder)->AddItem();
                EXPECT_TRUE(copy->Import(item->Text())) << copy->LastError.toStdString();
                EXPECT_TRUE(copy->Save()) << copy->LastError.toStdString();
            }
            // Found by its own ID through the store's scan of the files, read anew from the file.
            item = MailStore::Open()->GetItemFromID(id);
            if (!item) {
                ADD_FAILURE() << "not found by its ID on computer " << pc;
                return files;
            }
            EXPECT_FALSE(item->IsBroken());
            EXPECT_EQ(item->EntryID(), id);
            expectSame(snapshot(item, table), expected, QStringLiteral("read on computer %1").arg(pc));
            files.append(item->FilePath());
        }
        return files;
    }
};

// Values that other writers and readers have broken: the escape character of each format, line breaks,
// separators, text that looks like markup of the format or an encoded word, blanks at both ends.
const QString Backslashes = QStringLiteral("Ablage C:\\neu\\2024");
const QString Breaks = QStringLiteral("Zeile 1\r\nZeile 2\\n und \\\\");
const QString Separators = QStringLiteral("a,b;c\\,d:e \"f\" ^n ^^");
const QString Markup = QStringLiteral("x\r\nEND:VCARD\r\nBEGIN:VCARD\r\nEND:VCALENDAR");
const QString EncodedWord = QStringLiteral("=?utf-8?q?kein_Wort?= =?utf-8?b?QQ==?=");
const QString Edges = QStringLiteral("  Rand  ");
// A separator of the formats, then a blank at the end, as a "name=value" user property of a mail holds it.
const QString UrlAndTab = QStringLiteral("http://example.org/x,\t");

TEST_F(ItemRoundTripTest, Mail)
{
    const Table table{
        6,
        {{QStringLiteral("Subject"), Backslashes},
         {QStringLiteral("Body"), Breaks + QLatin1String("\r\n")},
         {QStringLiteral("BillingInformation"), Breaks},
         {QStringLiteral("Mileage"), Edges},
         {QStringLiteral("Companies"), EncodedWord},
         {QStringLiteral("Categories"),
          QStringLiteral("=?utf-8?q?Wort?=; Büro"),
          QStringLiteral("=?utf-8?q?Wort?=; Büro")}},
        {{QStringLiteral("Ablage"), Backslashes},
         {QStringLiteral("Url"), UrlAndTab},
         {QStringLiteral("Kunde;Nummer=1"), Breaks},
         {QStringLiteral("Wort"), EncodedWord},
         {QStringLiteral("Rand"), Edges},
         {QStringLiteral("Null"), withNul("a", "b")},
         {QStringLiteral("leer"), QString()}},
        {{QStringLiteral("leer.txt"), QByteArray()}, {QStringLiteral("Zitat \"x\" ü.txt"), QByteArray("a\0b", 3)}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);

    // Subjects that GMime would trim, decode or cut, each on a mail of its own.
    const QList<Property> subjects = {
        {QStringLiteral("Subject"), Edges},
        {QStringLiteral("Subject"), EncodedWord},
        {QStringLiteral("Subject"), QStringLiteral("Ä =?iso-8859-1?q?=E4?= ü\tTab  zwei")},
        {QStringLiteral("Subject"), QString(200, QLatin1Char('x')) + QLatin1String(" ende")},
        {QStringLiteral("Subject"), Breaks},
        {QStringLiteral("Subject"), withNul("vor", "nach"), QStringLiteral("vor\uFFFDnach")},
    };
    for (const Property& subject : subjects)
        roundTrip({6, {subject}, {}, {}});

    // Python's mailbox reads the mails as they are meant.
    const QJsonArray mails =
        fixtureJson({QStringLiteral("read-maildir"),
                     dir.path() + QStringLiteral("/pc3/") + QStringLiteral("Persönliche Ordner/Posteingang")})
            .array();
    QStringList read;
    for (const auto& m : mails)
        read.append(m.toObject().value(QStringLiteral("subject")).toString());
    EXPECT_TRUE(read.contains(Backslashes)) << read.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(read.contains(EncodedWord));
}

// Texts that take several encoded words (GMime 3.2 reads words with base64 padding only up to the first),
// attachment names with line breaks and control characters, bodies with a NUL: each reads back whole, and
// Python's email package reads the written mail the same.
TEST_F(ItemRoundTripTest, MailTextsReadBackWhole)
{
    const QString keys = QStringLiteral("Übergabe der Schlüssel für das Gebäude Süd am Freitag um 14 Uhr");
    const QString umlauts = QString(100, QChar(0xE4));
    QString property;
    while (property.size() < 230)
        property += QStringLiteral("Größe %1 für Süd, ").arg(property.size());
    property.truncate(230);
    // One byte, then characters of three: no word of whole characters ends on a multiple of three bytes.
    const QString euros = QLatin1Char('a') + QString(40, QChar(0x20AC));
    const QString breakName = QStringLiteral("a.txt\r\nContent-Transfer-Encoding: quoted-printable");
    const QString longName = QStringLiteral("Bericht für März 2024 – Übersicht aller Gebäude, Räume und Schlüssel.pdf");
    const QByteArray content = "Inhalt\r\nzweite Zeile\r\n";
    const Table table{
        6,
        {{QStringLiteral("Subject"), keys},
         {QStringLiteral("Categories"), umlauts + QLatin1String("; ") + keys},
         {QStringLiteral("Mileage"), property},
         {QStringLiteral("Companies"), euros},
         {QStringLiteral("To"),
          QStringLiteral("Jürgen Müller-Lüdenscheidt aus Großröhrsdorf an der Röder <j@example.org>"),
          QStringLiteral("Jürgen Müller-Lüdenscheidt aus Großröhrsdorf an der Röder")},
         {QStringLiteral("Body"), withNul("Ne", "r Betreff\r\n"), QStringLiteral("Ne\uFFFDr Betreff\r\n")},
         {QStringLiteral("HTMLBody"), withNul("<p>Ne", "r</p>"), QStringLiteral("<p>Ne\uFFFDr</p>")}},
        {{QStringLiteral("Zähler"), property}, {keys, umlauts}},
        {{breakName, content},
         {longName, QByteArray("%PDF-1.4\n")},
         {QStringLiteral("Tab\tund \x01 Steuerzeichen.txt"), QByteArray("x")},
         {QStringLiteral("Zitat \"x\" \\ y.txt"), QByteArray("y")}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);
    for (const QString& text : {umlauts, property, euros})
        roundTrip({6, {{QStringLiteral("Subject"), text}}, {}, {}});

    const QJsonObject read = fixtureJson({QStringLiteral("read-eml"), files.last()}).object();
    EXPECT_EQ(read.value(QStringLiteral("subject")).toString(), keys);
    const QJsonArray attachments = read.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), table.attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QJsonObject a = attachments.at(i).toObject();
        EXPECT_EQ(a.value(QStringLiteral("name")).toString(), table.attachments.at(i).name);
        EXPECT_EQ(a.value(QStringLiteral("content")).toString().toLatin1(), table.attachments.at(i).data);
    }
    QStringList subjects;
    for (const auto& m : fixtureJson({QStringLiteral("read-maildir"),
                                      QFileInfo(files.last()).dir().absolutePath() + QLatin1String("/..")})
                             .array())
        subjects.append(m.toObject().value(QStringLiteral("subject")).toString());
    for (const QString& text : {umlauts, property, euros})
        EXPECT_TRUE(subjects.contains(text)) << text.toStdString();
}

// A body set to hold the delimiter lines of the mail's own boundary, as the store wrote it: the attachment
// after it stays, for the store and for Python's email package.
TEST_F(ItemRoundTripTest, BodyHoldingTheMailsBoundaryKeepsTheParts)
{
    const auto mail = computer(0);
    static const QRegularExpression boundaryOf(QStringLiteral("boundary=\"?([^\"\\s;]+)"));
    for (const QString& form : {QStringLiteral("--%1--"),
                                QStringLiteral("Zitat:\r\n--%1\r\nContent-Type: text/plain\r\n\r\nuntergeschoben\r\n"
                                               "--%1--\r\nEnde\r\n")}) {
        auto item = mail->GetDefaultFolder(6)->AddItem();
        ASSERT_TRUE(item->AddAttachment(QStringLiteral("a.txt"), "Anhang"));
        ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
        const auto match = boundaryOf.match(QString::fromLatin1(item->Text()));
        ASSERT_TRUE(match.hasMatch()) << item->Text().toStdString();
        const QString body = form.arg(match.captured(1));
        ASSERT_TRUE(item->Set(QStringLiteral("Body"), body));
        ASSERT_TRUE(item->Save()) << item->LastError.toStdString();

        item = MailStore::Open()->GetItemFromID(item->EntryID());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Get(QStringLiteral("Body")), body);
        ASSERT_EQ(item->Attachments().size(), 1) << item->Text().toStdString();
        EXPECT_EQ(item->Attachments().first().data, QByteArray("Anhang"));
        const QJsonObject read = fixtureJson({QStringLiteral("read-eml"), item->FilePath()}).object();
        EXPECT_EQ(read.value(QStringLiteral("body")).toString(),
                  QString(body).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        EXPECT_EQ(read.value(QStringLiteral("attachments")).toArray().size(), 1);
    }
}

// A ";" inside a quoted display name or a comment is part of the name, not the end of the recipient; an
// attachment name that looks like an encoded word is no encoded word. Both read back as written, and Python's
// email package reads them the same.
TEST_F(ItemRoundTripTest, RecipientsAndAttachmentNamesReadBackAsWritten)
{
    struct Row
    {
        QString to;
        QStringList names;
        QStringList addresses;
    };
    const QList<Row> rows = {
        {QStringLiteral("\"Meier; Anna\" <anna@example.org>"),
         {QStringLiteral("Meier; Anna")},
         {QStringLiteral("anna@example.org")}},
        {QStringLiteral("\"Meier; Anna\" <anna@example.org>; Bert Brecht <bert@example.org>; carl@example.org"),
         {QStringLiteral("Meier; Anna"), QStringLiteral("Bert Brecht"), QString()},
         {QStringLiteral("anna@example.org"), QStringLiteral("bert@example.org"), QStringLiteral("carl@example.org")}},
        {QStringLiteral("\"Zitat \\\"a;b\\\" Ende\" <z@example.org>;dora@example.org"),
         {QStringLiteral("Zitat \"a;b\" Ende"), QString()},
         {QStringLiteral("z@example.org"), QStringLiteral("dora@example.org")}},
        {QStringLiteral("anna@example.org (Büro; Nord); bert@example.org"),
         {QStringLiteral("Büro; Nord"), QString()},
         {QStringLiteral("anna@example.org"), QStringLiteral("bert@example.org")}},
    };
    const QList<Attachment> attachments = {{QStringLiteral("=?utf-8?q?kein_Wort?=.pdf"), QByteArray("%PDF-1.4\n")},
                                           {QStringLiteral("=?iso-8859-1?b?QQ==?="), QByteArray("A")},
                                           {QStringLiteral("Bericht =?x?q?y?= 2024.txt"), QByteArray("z")}};
    // The smallest: one name, one attachment.
    roundTrip({6, {{QStringLiteral("To"), rows.first().to, rows.first().names.first()}}, {}, {attachments.first()}});

    for (const Row& row : rows) {
        QStringList shown;
        for (qsizetype i = 0; i < row.names.size(); ++i)
            shown.append(row.names.at(i).isEmpty() ? row.addresses.at(i) : row.names.at(i));
        const QStringList files = roundTrip({6,
                                             {{QStringLiteral("Subject"), QStringLiteral("Angebot")},
                                              {QStringLiteral("To"), row.to, shown.join(QLatin1String("; "))},
                                              {QStringLiteral("Body"), QStringLiteral("Im Anhang.\r\n")}},
                                             {},
                                             attachments});
        ASSERT_EQ(files.size(), 4);
        const auto item = MailStore::Open()->GetItemFromID(MailStore::Open()->EntryIdOfFile(files.last()));
        ASSERT_TRUE(item);
        QStringList names;
        QStringList addresses;
        for (const ItemRecipient& r : item->Recipients()) {
            names.append(r.name);
            addresses.append(r.address);
        }
        EXPECT_EQ(names, row.names) << row.to.toStdString();
        EXPECT_EQ(addresses, row.addresses) << row.to.toStdString();

        const QJsonObject read = fixtureJson({QStringLiteral("read-eml"), files.last()}).object();
        const QJsonArray written = read.value(QStringLiteral("attachments")).toArray();
        ASSERT_EQ(written.size(), attachments.size());
        for (qsizetype i = 0; i < written.size(); ++i)
            EXPECT_EQ(written.at(i).toObject().value(QStringLiteral("name")).toString(), attachments.at(i).name);
        QStringList pythonNames;
        QStringList pythonAddresses;
        for (const auto& r : read.value(QStringLiteral("recipients")).toArray()) {
            pythonNames.append(r.toArray().at(0).toString());
            pythonAddresses.append(r.toArray().at(1).toString());
        }
        EXPECT_EQ(pythonNames, row.names) << read.value(QStringLiteral("to")).toString().toStdString();
        EXPECT_EQ(pythonAddresses, row.addresses);
    }
}

TEST_F(ItemRoundTripTest, Contacts)
{
    const Table table{10,
                      {{QStringLiteral("LastName"), Separators},
                       {QStringLiteral("FirstName"), Edges},
                       {QStringLiteral("CompanyName"), Backslashes},
                       {QStringLiteral("Body"), Markup},
                       {QStringLiteral("JobTitle"), Breaks},
                       {QStringLiteral("BusinessAddressStreet"), Separators},
                       {QStringLiteral("WebPage"), UrlAndTab},
                       {QStringLiteral("Mileage"), Backslashes + QLatin1String("\r\n") + Edges}},
                      {{QStringLiteral("Ablage"), Backslashes},
                       {QStringLiteral("Kunde;Nummer"), Separators},
                       {QStringLiteral("Notiz\r\nBEGIN:VCARD"), Markup},
                       {QStringLiteral("Zitat \"x\" ^n ^^ a:b,c"), Edges},
                       {QStringLiteral("  Rand  "), QStringLiteral("  ")},
                       {QStringLiteral("leer"), QString()}},
                      {{QStringLiteral("leer.txt"), QByteArray()},
                       {QStringLiteral("Zeile\r\nBEGIN:VCARD"), QByteArray("x")},
                       {QStringLiteral("a\"b;c:d.txt"), QByteArray("a\0b", 3)}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);

    // A property name the object model has not would be a line of the card of its own: refused.
    const auto card = MailStore::Open()->GetDefaultFolder(10)->AddItem();
    EXPECT_FALSE(card->Set(QStringLiteral("Mileage\r\nBEGIN:VCARD"), QStringLiteral("x")));
    EXPECT_FALSE(card->Set(QStringLiteral("X-VUSK-USER;X-NAME=a"), QStringLiteral("x")));

    // vobject reads the card whole: one card, every user property and attachment a line of its own.
    const QJsonObject read = fixtureJson({QStringLiteral("read-vcard"), files.last()}).object();
    EXPECT_EQ(read.value(QStringLiteral("x-vusk-user")).toArray().size(), 6);
    EXPECT_EQ(read.value(QStringLiteral("x-vusk-attach")).toArray().size(), 3);
    EXPECT_EQ(read.value(QStringLiteral("org")).toArray().first().toArray().first().toString(), Backslashes);
}

// Attachment names and user property names that hold the words of an encoding, with data whose base64 ends
// in padding ("=" at the end of the line): only a value encoded as quoted-printable continues after a "=".
TEST_F(ItemRoundTripTest, ContactsWhateverTheirAttachmentsAreCalled)
{
    // The smallest: one attachment, its one byte written as "eA==".
    roundTrip({10, {}, {}, {{QStringLiteral("Quoted-Printable"), QByteArray("x")}}});

    const Table table{10,
                      {{QStringLiteral("LastName"), QStringLiteral("Alt")},
                       {QStringLiteral("Body"), QStringLiteral("Zeile=\r\nEND:VCARD=")}},
                      {{QStringLiteral("Quoted-Printable"), QStringLiteral("a=")},
                       {QStringLiteral("ENCODING=QUOTED-PRINTABLE"), QStringLiteral("b==")}},
                      {{QStringLiteral("Anleitung Quoted-Printable.txt"), QByteArray("Anleitung\r\n")},
                       {QStringLiteral("quoted-printable;encoding=quoted-printable"), QByteArray("ab")},
                       {QStringLiteral("QUOTED-PRINTABLE"), QByteArray(100, 'q')},
                       {QStringLiteral("\"ENCODING=QUOTED-PRINTABLE\""), QByteArray("a")},
                       {QStringLiteral("CHARSET=latin1 BASE64 Ü.pdf"), QByteArray("%PDF-1.4\n")}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);

    // vobject reads the card whole.
    const QJsonObject read = fixtureJson({QStringLiteral("read-vcard"), files.last()}).object();
    EXPECT_EQ(read.value(QStringLiteral("x-vusk-attach")).toArray().size(), 5);
    EXPECT_EQ(read.value(QStringLiteral("x-vusk-user")).toArray().size(), 2);
    EXPECT_EQ(read.value(QStringLiteral("n")).toArray().first().toString().trimmed(), QStringLiteral("Alt"));
}

TEST_F(ItemRoundTripTest, Appointments)
{
    const Table table{9,
                      {{QStringLiteral("Subject"), Backslashes},
                       {QStringLiteral("Body"), Breaks},
                       {QStringLiteral("Location"), Separators},
                       {QStringLiteral("Mileage"), Markup},
                       // libical reads every value without the blanks at its ends.
                       {QStringLiteral("Companies"), Edges, Edges.trimmed()}},
                      {{QStringLiteral("Ablage"), Backslashes},
                       {QStringLiteral("Kunde;Nummer"), Separators},
                       {QStringLiteral("Notiz\r\nBEGIN:VCALENDAR"), Markup},
                       {QStringLiteral("Wort"), EncodedWord},
                       {QStringLiteral("leer"), QString()}},
                      {{QStringLiteral("leer.txt"), QByteArray()},
                       {QStringLiteral("Zeile\r\nzwei \"x\".txt"), QByteArray("a\0b", 3)}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);

    const QJsonObject event = fixtureJson({QStringLiteral("read-ics"), files.last()}).object();
    EXPECT_EQ(event.value(QStringLiteral("summary")).toArray().first().toString(), Backslashes);
    EXPECT_EQ(event.value(QStringLiteral("x-vusk-user")).toArray().size(), 5);
    EXPECT_EQ(event.value(QStringLiteral("attach")).toArray().size(), 2);
}

TEST_F(ItemRoundTripTest, Tasks)
{
    // The task's text fields without a property of their own are X- properties of the file.
    const Table table{13,
                      {{QStringLiteral("Subject"), Separators},
                       {QStringLiteral("Body"), Markup},
                       {QStringLiteral("Companies"), Backslashes},
                       {QStringLiteral("BillingInformation"), Breaks},
                       {QStringLiteral("Mileage"), Backslashes + QLatin1String("\r\n\\")},
                       {QStringLiteral("Status"), QStringLiteral("3")}},
                      {{QStringLiteral("Ablage"), Backslashes},
                       {QStringLiteral("Zeilen"), Breaks},
                       {QStringLiteral("leer"), QString()}},
                      {{QStringLiteral("leer.txt"), QByteArray()}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);

    // A value of blanks alone reads back empty, as libical reads it, but the property stays.
    const auto mail = computer(0);
    auto item = mail->GetDefaultFolder(13)->AddItem();
    ASSERT_TRUE(item->AddUserProperty(QStringLiteral("Leerzeichen")));
    ASSERT_TRUE(item->SetUserProperty(QStringLiteral("Leerzeichen"), QStringLiteral("   ")));
    ASSERT_TRUE(item->Save());
    item = MailStore::Open()->GetItemFromID(item->EntryID());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->UserProperties(), (QList<QPair<QString, QString>>{{QStringLiteral("Leerzeichen"), QString()}}));
}

TEST_F(ItemRoundTripTest, Notes)
{
    // A note's first line is its subject.
    const Table table{
        12,
        {{QStringLiteral("Body"), Backslashes + QLatin1String("\r\n") + Breaks + QLatin1String("\r\n") + Markup},
         {QStringLiteral("Categories"), QStringLiteral("a\\b; c")}},
        {{QStringLiteral("Ablage"), Backslashes},
         {QStringLiteral("Wort"), EncodedWord},
         {QStringLiteral("leer"), QString()}},
        {{QStringLiteral("leer.txt"), QByteArray()}}};
    const QStringList files = roundTrip(table);
    ASSERT_EQ(files.size(), 4);
    const auto note = MailStore::Open()->GetItemFromID(MailStore::Open()->GetDefaultFolder(12)->Item(1)->EntryID());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->Get(QStringLiteral("Subject")), Backslashes);
}

// Attachment names and user property names of calendar items that hold "^" sequences (the escapes of a
// parameter value) or blanks at their ends: each reads back as written, in every kind of calendar item, and
// vobject reads the same names once it decodes the "^" sequences.
TEST_F(ItemRoundTripTest, CalendarNamesReadBackAsWritten)
{
    const QStringList names = {
        QStringLiteral("a^nb.txt"),
        QStringLiteral("a^^b^'c.txt"),
        QStringLiteral("trail.txt "),
        QStringLiteral("   "),
        QStringLiteral(" x "),
        QStringLiteral("\tTab ^\t"),
        QStringLiteral(" \"Zitat\"; a:b,c ^"),
        QStringLiteral("Zeile\r\n^n "),
        // Longer than a line of the file, with characters of several bytes where it may be folded, and longer
        // than the quoted values whose blanks at the end libical's reader keeps.
        QStringLiteral("Übersicht der Räume für März ^ April – Gebäude Süd, Nord und Ost, Stand 2024 ÄÖÜ.pdf "),
    };
    // The smallest: one name of each on an appointment.
    roundTrip({9, {}, {{QStringLiteral("u^nv"), QStringLiteral("x")}}, {{QStringLiteral("a^nb.txt"), "x"}}});

    QStringList written;
    for (const QString& name : names)
        written.append(QString(name).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    const auto list = [](const QJsonValue& value) {
        QStringList result;
        for (const auto& v : value.toArray())
            result.append(v.toString());
        return result;
    };
    // Data of every byte, over many lines of the file.
    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data += char(i * 7);
    for (const int folder : {9, 13, 12}) {
        Table table{folder, {}, {}, {}};
        for (const QString& name : names) {
            table.user.append({name, QStringLiteral("Wert")});
            table.attachments.append({name, data});
        }
        const QStringList files = roundTrip(table);
        ASSERT_EQ(files.size(), 4) << folder;
        const QJsonObject read = fixtureJson({QStringLiteral("read-ics-names"), files.last()}).object();
        EXPECT_EQ(list(read.value(QStringLiteral("attach"))), written) << folder;
        EXPECT_EQ(list(read.value(QStringLiteral("x-vusk-user"))), written) << folder;
    }
}

} // namespace
