// Items whose reading would cost far more memory than their bytes (a parsed line or header costs hundreds of
// bytes) are refused unread, from a file and as the text of an import, with a message that names the item and
// the limit. Texts as long that stay within the limits still read.
#include "StoreFixture.h"

#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QFile>
#include <QFileInfo>

namespace {

class ItemLimitTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        mail = MailStore::Open();
        ASSERT_TRUE(mail);
    }
    std::shared_ptr<MailStore> mail;
};

QByteArray mailHead(const char* key)
{
    return "From: Anna Alt <anna@example.org>\r\nMessage-ID: <" + QByteArray(key) +
           "@example.org>\r\nSubject: Grenze\r\nMIME-Version: 1.0\r\n";
}

QByteArray card(const QByteArray& lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grenze\r\nN:Alt;Anna;;;\r\nFN:Anna Alt\r\n" + lines + "END:VCARD\r\n";
}

QByteArray calendar(const QByteArray& lines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:grenze\r\nSUMMARY:Grenze\r\n" + lines +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(ItemLimitTest, ItemsPastTheLimitsAreRefusedByName)
{
    struct Row
    {
        int folder;
        const char* file; // below the folder
        QByteArray text;
        const char* item;   // as the message names it
        const char* reason; // "" for a text that reads
    };
    const QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(100 * 1024 * 1024, 'A') + "\r\n";
    const QByteArray partHead = "Content-Type: multipart/mixed; boundary=\"b 1\"\r\n\r\n--b 1\r\n";
    const QByteArray attached = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                "Content-Type: message/rfc822\r\n\r\n";
    const QByteArray manyHeaders = QByteArray("X-Zeile: 1\r\n").repeated(1000000);
    const QByteArray lines = "Zeile: wie ein Kopf\r\n";
    const QList<Row> rows = {
        // The sizes of the attacks: memory in proportion to the bytes, never to a million parsed lines.
        {9,
         "eigenschaften.ics",
         calendar(QByteArray("X-A:1\r\n").repeated(1500000)),
         "Der Termin",
         "mehr als 100.000 Zeilen"},
        {10, "foto.vcf", card(photo), "Der Kontakt", "größer als 64 MB"},
        {10,
         "telefon.vcf",
         card(QByteArray("TEL:+49 30 1234567\r\n").repeated(1000000)),
         "Der Kontakt",
         "mehr als 100.000 Zeilen"},
        {6,
         "cur/1.M1P1.kopf:2,S",
         mailHead("kopf") + manyHeaders + "\r\nText\r\n",
         "Die Nachricht",
         "mehr als 100.000 Kopfzeilen"},
        // Header lines of a part, of an attached message.
        {6,
         "cur/2.M1P1.teil:2,S",
         mailHead("teil") + partHead + manyHeaders.first(150000 * 12) + "\r\nText\r\n--b 1--\r\n",
         "Die Nachricht",
         "mehr als 100.000 Kopfzeilen"},
        {6,
         "cur/3.M1P1.anhang:2,S",
         mailHead("anhang") + attached + "Subject: innen\r\n" + manyHeaders.first(150000 * 12) +
             "\r\nText\r\n--b--\r\n",
         "Die Nachricht",
         "mehr als 100.000 Kopfzeilen"},
        // As many lines that are no header lines: a body that only looks like headers, lines of a body after a
        // line that is no boundary, a quoted-printable value soft-broken over lines of its own.
        {6,
         "cur/4.M1P1.text:2,S",
         mailHead("text") + "Content-Type: text/plain\r\n\r\n" + lines.repeated(150000),
         "Die Nachricht",
         ""},
        {6,
         "cur/5.M1P1.sql:2,S",
         mailHead("sql") + partHead + "Content-Type: text/plain\r\n\r\n-- keine Grenze\r\n" + lines.repeated(150000) +
             "\r\n--b 1--\r\n",
         "Die Nachricht",
         ""},
        {10,
         "notiz.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:notiz\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
             QByteArray("Zeile=0D=0A=\r\n").repeated(150000) + "Ende\r\nEND:VCARD\r\n",
         "Der Kontakt",
         ""},
    };
    for (const Row& row : rows) {
        const auto folder = mail->GetDefaultFolder(row.folder);
        const QString path = folder->dir() + QLatin1Char('/') + QLatin1String(row.file);
        dir.write(path.mid(dir.path().size() + 1), row.text);
        const QString name = QFileInfo(path).fileName();
        const QString reason = QString::fromUtf8(row.reason);
        const auto item = mail->GetItemFromID(mail->EntryIdOfFile(path));
        ASSERT_TRUE(item) << row.file;
        EXPECT_EQ(item->EntryID(), mail->EntryIdOfFile(path)) << row.file;
        EXPECT_EQ(item->IsBroken(), !reason.isEmpty()) << row.file;
        if (reason.isEmpty()) {
            EXPECT_FALSE(item->Get(QStringLiteral("Body")).value_or(QString()).isEmpty()) << row.file;
        } else {
            EXPECT_EQ(item->LastError,
                      QStringLiteral("%1 „%2“ wird nicht gelesen: %3").arg(QLatin1String(row.item), name, reason));
        }
        const auto copy = folder->AddItem();
        EXPECT_EQ(copy->Import(row.text), reason.isEmpty()) << row.file;
        if (!reason.isEmpty()) {
            EXPECT_EQ(copy->LastError,
                      QStringLiteral("%1 wird nicht gelesen: %2").arg(QLatin1String(row.item), reason));
        }
        QFile::remove(path);
    }
}

// A card of as many lines as the limit allows reads; a save that would take it past the limit is refused and
// leaves the file as it was, so the store never writes what it would not read again.
TEST_F(ItemLimitTest, NothingIsSavedThatWouldNotReadAgain)
{
    const QByteArray full = card(QByteArray("TEL:+49 30 1234567\r\n").repeated(100000 - 6));
    const QString path = dir.write(QStringLiteral("mail/Persönliche Ordner/Kontakte/voll.vcf"), full);
    const auto item = mail->GetDefaultFolder(10)->Item(1);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->IsBroken()) << item->LastError.toStdString();
    EXPECT_EQ(item->Get(QStringLiteral("FullName")), QStringLiteral("Anna Alt"));
    ASSERT_TRUE(item->AddUserProperty(QStringLiteral("Zuviel")));
    EXPECT_FALSE(item->Save());
    EXPECT_EQ(item->LastError,
              QStringLiteral("Der Kontakt „voll.vcf“ wird nicht gespeichert: mehr als 100.000 Zeilen"));
    EXPECT_EQ(dir.read(QStringLiteral("mail/Persönliche Ordner/Kontakte/voll.vcf")), full);
    ASSERT_TRUE(item->RemoveUserProperty(1));
    EXPECT_TRUE(item->Save()) << item->LastError.toStdString();
}

} // namespace
