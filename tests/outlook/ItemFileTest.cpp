// Items as other programs write them: each file is read, changed as the case says, saved and read again from
// disk, three times over; every read says what the first said, and the item keeps its ID. Python's email
// package reads the saved mails as a second reader.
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

#include <functional>

namespace {

// One file and what is expected of it as run() takes it through three saves. The cases fill it by
// position, so a field added or moved in the middle shifts every initializer below.
struct Case
{
    // This is more than a label for failure messages: ReceivedMailKeepsWhatItHolds picks its
    // checks of the Python reading by this text, so a reworded case drops them without failing.
    const char* what;
    // The cases here use 6 for mails, 9 for calendar files and 10 for cards.
    int folder;       // default-folder number
    // The path is relative to the folder: mails lie in "cur/", cards and calendar files directly
    // in the folder. run() clears both places first.
    const char* name; // file name in the folder
    QByteArray file;
    // These are the values after the change of round 1, not those of the untouched file: a case
    // whose change sets Body lists the new body here. The first "=" ends the name, so a value may
    // hold further ones.
    QStringList read; // "Name=value" as every read gives it
    // Unlike the values above, these are compared before any change, so an attachment that the
    // change adds does not belong here.
    QList<QPair<QString, QByteArray>> attachments;
    // The change before each save (round 1 to 3); none: an unchanged save.
    std::function<void(MailItem&, int)> change;
};

// Gives the text expected where the file holds a NUL between the two pieces: the item reads it as
// U+FFFD, the replacement character.
QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(0xFFFD) + QString::fromUtf8(after);
}

class ItemFileTest : public StoreFixture
{
protected:
    QStringList properties(const std::shared_ptr<MailItem>& item, const Case& c)
    {
        QStringList result;
        for (const QString& entry : c.read) {
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            result.append(name + QLatin1Char('=') + item->Get(name).value_or(QStringLiteral("<none>")));
        }
        return result;
    }
    // "name=data" with the line ends of the data shown.
    static QStringList shown(const QList<QPair<QString, QByteArray>>& attachments)
    {
        // A failure message would not tell CR LF from LF, and several cases differ in just that.
        // Latin-1 turns each byte into one character, so bytes that are not valid UTF-8 still
        // compare one by one.
        QStringList result;
        for (const auto& [name, data] : attachments)
            result.append(name + QLatin1Char('=') +
                          QString::fromLatin1(QByteArray(data).replace('\r', "\\r").replace('\n', "\\n")));
        return result;
    }
    // Keeps the item's order, so attachments that swap places between two saves count as a
    // difference too.
    static QStringList attachments(const std::shared_ptr<MailItem>& item)
    {
        QList<QPair<QString, QByteArray>> result;
        for (const ItemAttachment& a : item->Attachments())
            result.append({a.fileName, a.data});
        return shown(result);
    }

    // Writes the case's file as the only item of its folder, then reads, changes and saves it three times;
    // answers the path of the last save.
    QString run(const Case& c)
    {
        // With the folder and its cur and new emptied, Item(1) can only be the case's file. Files
        // of an earlier case in the same test would otherwise be listed beside it.
        const QString folder = MailStore::Open()->GetDefaultFolder(c.folder)->dir();
        for (const QString& sub : {QStringLiteral("/cur"), QStringLiteral("/new"), QString()})
            for (const QFileInfo& f : QDir(folder + sub).entryInfoList(QDir::Files))
                QFile::remove(f.filePath());
        dir.write(folder.mid(dir.path().size() + 1) + QLatin1Char('/') + QLatin1String(c.name), c.file);
        // The store is opened again once the file is in place, so the item comes from the file and
        // not from what was known of the folder before.
        auto item = MailStore::Open()->GetDefaultFolder(c.folder)->Item(1);
        if (!item) {
            // gtest's ASSERT macros work only in functions that return void. This one records the
            // failure and answers an empty path, on which the callers that read the file
            // afterwards go on to the next case.
            ADD_FAILURE() << c.what << ": not listed";
            return {};
        }
        // ID and type are taken before the first change. The ID is then the only handle on the
        // item: a save that altered it shows up below as an item not found.
        const QString id = item->EntryID();
        const QString type = item->TypeName();
        EXPECT_EQ(attachments(item), shown(c.attachments)) << c.what << " as read";
        for (int round = 1; round <= 3; ++round) {
            // An empty function tests false, which makes the round an unchanged save.
            if (c.change)
                c.change(*item, round);
            // Read after the change and before the save, this is what the next reading from disk
            // has to give. Only round 1 is held against c.read as well, so a change may give a
            // listed property another value in later rounds.
            const QStringList before = properties(item, c);
            const auto attached = attachments(item);
            if (round == 1) {
                EXPECT_EQ(before, c.read) << c.what << " as read";
            }
            EXPECT_TRUE(item->Save()) << c.what << ": " << item->LastError.toStdString();
            // The item is looked up by ID in a store opened anew, not by its path, so the
            // comparison uses what reached the disk and the lookup does not depend on the file
            // keeping its name.
            item = MailStore::Open()->GetItemFromID(id);
            if (!item) {
                ADD_FAILURE() << c.what << ": not found by its ID after save " << round;
                return {};
            }
            EXPECT_EQ(item->TypeName(), type) << c.what << " after save " << round;
            EXPECT_EQ(properties(item, c), before) << c.what << " after save " << round;
            EXPECT_EQ(attachments(item), attached) << c.what << " after save " << round;
        }
        return item->FilePath();
    }
};

// The block ends after a header line, without the empty line that closes the headers. Each case
// appends its own headers and then that empty line, or leaves it out on purpose.
const QByteArray Head = "From: Anna Alt <anna@example.org>\r\nMessage-ID: <%1@example.org>\r\n"
                        "Date: Tue, 05 Mar 2024 12:30:00 +0000\r\nMIME-Version: 1.0\r\n";

QByteArray mailHead(const char* key)
{
    return QByteArray(Head).replace("%1", key);
}

// Received mail: encoded words with base64 padding in every header the store reads, a header block that ends
// the file without a line end, attachments with CR LF in 7bit, 8bit and quoted-printable, a NUL in the body,
// a delivery report given an attachment.
TEST_F(ItemFileTest, ReceivedMailKeepsWhatItHolds)
{
    // The encoded words below have to join to exactly this text. White space between two
    // neighbouring encoded words, the folded line end included, belongs to the encoding and is
    // dropped, so no blank may appear at the joins.
    const QString subject = QStringLiteral("Prüfung der Rechnung Nr. 4711 vom 13.12.2024 – bitte bis Freitag");
    const QByteArray padded =
        "=?utf-8?b?UHLDvGZ1bmcgZGVyIFJlY2hudQ==?=\r\n =?utf-8?b?bmcgTnIuIDQ3MTEgdm9tIDEzLjEyLg==?="
        " =?utf-8?b?MjAyNCDigJMgYml0dGUgYmlzIEZyZWl0YWc=?=";
    const QByteArray csv = "Name;Betrag\r\nAnna;12,50\r\nBert;7,00\r\n";
    // The parts with LF line ends; the CSV data keeps its CR LF in both files.
    QByteArray lfParts =
        QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; charset=utf-8\n\n"
                   "Hallo\n--b\nContent-Type: text/csv; name=a.csv\nContent-Disposition: attachment; filename=a.csv\n"
                   "Content-Transfer-Encoding: 8bit\n\n@\n--b\nContent-Type: text/csv; name=b.csv\n"
                   "Content-Disposition: attachment; filename=b.csv\nContent-Transfer-Encoding: 7bit\n\n@\n"
                   "--b\nContent-Type: text/csv; name=c.csv\nContent-Disposition: attachment; filename=c.csv\n"
                   "Content-Transfer-Encoding: quoted-printable\n\nName;Betrag=3D\nAnna\n--b--\n");
    // The order matters. Line ends are converted while "@" still stands for the CSV data; put in
    // first, its CR LF would become CR CR LF. The LF version is completed only after this copy has
    // been taken from it.
    const QByteArray parts = QByteArray(lfParts).replace("\n", "\r\n").replace("@", csv);
    lfParts.replace("@", csv);
    // In c.csv "=3D" is an encoded "=" at the end of a line. Written back as a bare "=", it would
    // be a soft break and join the two lines. Its line end is the file's own, so the LF case below
    // expects "\n" there and cannot use this list.
    const QList<QPair<QString, QByteArray>> csvs = {{QStringLiteral("a.csv"), csv},
                                                    {QStringLiteral("b.csv"), csv},
                                                    {QStringLiteral("c.csv"), "Name;Betrag=\r\nAnna"}};
    // Gives every round a new value, so that each save has a change to write. The attachments and
    // the listed values must come through it untouched.
    const auto mileage = [](MailItem& item, int round) { item.Set(QStringLiteral("Mileage"), QString::number(round)); };
    const QByteArray report =
        "Content-Type: multipart/report; report-type=delivery-status; boundary=r\r\n\r\n--r\r\n"
        "Content-Type: text/plain\r\n\r\nDie Nachricht konnte nicht zugestellt werden.\r\n--r\r\n"
        "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.org\r\n\r\n"
        "Final-Recipient: rfc822; bert@example.org\r\nAction: failed\r\nStatus: 5.1.1\r\n--r\r\n"
        "Content-Type: message/rfc822\r\n\r\nSubject: Original\r\nFrom: anna@example.org\r\n\r\nText\r\n--r--\r\n";

    // In the first case neighbouring encoded words make one category, while the comma outside them
    // separates two: "äää; Büro". In the q-encoded word "_" stands for a blank, hence "äää km".
    // Importance is listed with the value its own change sets. In the body without a charset the
    // byte 0x80 is expected as the euro sign, as in windows-1252; its literal is split after \xDF
    // because the "e" that follows would be read as another hex digit.
    const QList<Case> cases = {
        {"padded encoded words",
         6,
         "cur/1709641800.M1P1.a:2,S",
         mailHead("padded") + "Subject: " + padded +
             "\r\nTo: =?utf-8?b?SsO8cmdlbiA=?= =?utf-8?b?TcO8bGxlci1Mw7xkZW5zY2hlaWR0?= <j@example.org>\r\n"
             "Keywords: =?utf-8?b?w6TDpA==?= =?utf-8?b?w6Q=?=, =?utf-8?b?QsO8cm8=?=\r\n"
             "X-Vusk-Mileage: =?utf-8?b?w6TDpA==?= =?utf-8?b?w6Q=?= =?utf-8?q?_km?=\r\n"
             "X-Vusk-User: =?utf-8?b?WsOkaGxlcj0=?= =?utf-8?b?w6TDpA==?= =?utf-8?b?w6Q=?=\r\n\r\nText\r\n",
         {QStringLiteral("Subject=") + subject,
          QStringLiteral("To=Jürgen Müller-Lüdenscheidt"),
          QStringLiteral("Categories=äää; Büro"),
          QStringLiteral("Mileage=äää km")},
         {},
         [](MailItem& item, int round) { item.Set(QStringLiteral("Companies"), QString::number(round)); }},
        {"last header without a line end",
         6,
         "cur/1709641801.M1P1.a:2,S",
         mailHead("unended") + "Subject: Kurz\r\nTo: bert@example.org",
         {QStringLiteral("Subject=Kurz"), QStringLiteral("To=bert@example.org"), QStringLiteral("Importance=0")},
         {},
         [](MailItem& item, int) { item.Set(QStringLiteral("Importance"), QStringLiteral("0")); }},
        {"CR LF attachments in a CR LF file",
         6,
         "cur/1709641802.M1P1.a:2,S",
         mailHead("crlf") + "Subject: Tabellen\r\n" + parts,
         {QStringLiteral("Subject=Tabellen")},
         csvs,
         mileage},
        {"CR LF attachments in a LF file",
         6,
         "cur/1709641803.M1P1.a:2,S",
         QByteArray(mailHead("lf")).replace("\r\n", "\n") + "Subject: Tabellen\n" + lfParts,
         {QStringLiteral("Subject=Tabellen")},
         {{QStringLiteral("a.csv"), csv},
          {QStringLiteral("b.csv"), csv},
          {QStringLiteral("c.csv"), "Name;Betrag=\nAnna"}},
         mileage},
        {"NUL in the body",
         6,
         "cur/1709641804.M1P1.a:2,S",
         mailHead("nul") +
             "Subject: Null\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\nNe" +
             QByteArray(1, '\0') + "r Betreff\r\n",
         {QStringLiteral("Body=") + withNul("Ne", "r Betreff\r\n")},
         {},
         mileage},
        {"8-bit body that names no charset",
         6,
         "cur/1709641806.M1P1.a:2,S",
         mailHead("latin") + "Subject: Gruss\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                             "Gr\xFC\xDF"
                             "e aus K\xF6ln \x80 5\r\n",
         {QStringLiteral("Body=Grüße aus Köln € 5\r\n")},
         {},
         mileage},
        {"report given an attachment",
         6,
         "cur/1709641805.M1P1.a:2,S",
         mailHead("report") + "Subject: Unzustellbar\r\n" + report,
         {QStringLiteral("Subject=Unzustellbar")},
         {{QStringLiteral("Original.eml"), "Subject: Original\nFrom: anna@example.org\n\nText"}},
         [](MailItem& item, int round) {
             // Added in round 1 only: a second and third copy would break the count of two
             // attachments checked at the end. The later rounds save the report again with the
             // note already in it.
             if (round == 1)
                 item.AddAttachment(QStringLiteral("notiz.txt"), "Notiz");
             else
                 item.Set(QStringLiteral("Mileage"), QString::number(round));
         }},
    };
    for (const Case& c : cases) {
        const QString path = run(c);
        if (path.isEmpty())
            continue;
        const QJsonObject read = fixtureJson({QStringLiteral("read-eml"), path}).object();
        // The NUL and 8-bit cases match no branch; for them the checks inside run() are all there
        // is.
        if (QByteArray(c.what) == "padded encoded words") {
            EXPECT_EQ(read.value(QStringLiteral("subject")).toString(), subject);
            EXPECT_EQ(read.value(QStringLiteral("to")).toString(),
                      QStringLiteral("Jürgen Müller-Lüdenscheidt <j@example.org>"));
        } else if (QByteArray(c.what) == "last header without a line end") {
            // The To line ended the file without a line end. A header written straight after it
            // would turn up here as part of the address.
            EXPECT_EQ(read.value(QStringLiteral("to")).toString(), QStringLiteral("bert@example.org"));
        } else if (QByteArray(c.what).startsWith("CR LF")) {
            const QJsonArray a = read.value(QStringLiteral("attachments")).toArray();
            // Ends the whole test on a wrong count, so the loop below cannot index past either
            // list. The prefix "CR LF" matches two cases, and each is compared with its own list.
            ASSERT_EQ(a.size(), 3) << c.what;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(a.at(i).toObject().value(QStringLiteral("content")).toString().toLatin1(),
                          c.attachments.at(i).second)
                    << c.what << ' ' << i;
        } else if (QByteArray(c.what).startsWith("report")) {
            // With the note added the file is a multipart/mixed for other readers, yet the store
            // must still know it as a report with the message class of one.
            EXPECT_EQ(read.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed"));
            const auto item = MailStore::Open()->GetDefaultFolder(6)->Item(1);
            EXPECT_EQ(item->TypeName(), QStringLiteral("ReportItem"));
            EXPECT_EQ(item->Get(QStringLiteral("MessageClass")), QStringLiteral("REPORT.IPM.Note.NDR"));
            // The two are the returned message, listed from the start as Original.eml, and the
            // note placed after it. The size is asserted first because last() needs a list that is
            // not empty.
            ASSERT_EQ(item->Attachments().size(), 2);
            EXPECT_EQ(item->Attachments().last().fileName, QStringLiteral("notiz.txt"));
        }
    }
}

// Multiparts as hand-made mails have them: one that names no boundary (the whole content is its prologue, which
// no reader shows) is given a body and an attachment; one of a named boundary is given a body that holds the
// mail's own delimiter lines. Every part reads back, the prologue stays, and Python's email package reads the
// same parts.
TEST_F(ItemFileTest, PartsOfAMultipartReadBackWhole)
{
    // The same bytes serve two cases. Under a header with boundary=XYZ they are a text and a PDF
    // part; under one that names no boundary they are mere prologue, and the PDF in them is no
    // attachment.
    const QByteArray handMade = "--XYZ\r\nContent-Type: text/plain\r\n\r\nHallo\r\n--XYZ\r\n"
                                "Content-Type: application/pdf; name=a.pdf\r\n"
                                "Content-Disposition: attachment; filename=a.pdf\r\n\r\n%PDF-1.4\r\n--XYZ--\r\n";
    // An alternative of plain text and HTML lies inside a mixed multipart that also holds the PDF,
    // so a new body has two boundaries to collide with, ALT and XYZ.
    const QByteArray nested =
        "Content-Type: multipart/mixed; boundary=XYZ\r\n\r\n--XYZ\r\n"
        "Content-Type: multipart/alternative; boundary=ALT\r\n\r\n--ALT\r\nContent-Type: text/plain\r\n\r\nHallo\r\n"
        "--ALT\r\nContent-Type: text/html\r\n\r\n<p>Hallo</p>\r\n--ALT--\r\n--XYZ\r\n"
        "Content-Type: application/pdf; name=a.pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n\r\n"
        "%PDF-1.4\r\n--XYZ--\r\n";
    // Written as it stands under the old boundary, the second line would close the multipart, cut
    // the body short and lose a.pdf.
    const QString quoted = QStringLiteral("Weitergeleitet:\r\n--XYZ--\r\n");
    // Holds delimiters of both levels and a part header after the first, so a reader that took
    // them as real would find an additional text part and an early end.
    const QString forged = QStringLiteral("Zitat\r\n--ALT\r\nContent-Type: text/plain\r\n\r\nuntergeschoben\r\n"
                                          "--XYZ\r\n--ALT--\r\n--XYZ--\r\nEnde\r\n");
    // The blank after "--XYZ" is deliberate: MIME allows white space after a boundary, so this
    // line counts as a delimiter too and a search for the exact line would miss it.
    const QString html = QStringLiteral("<pre>\r\n--XYZ \r\n--ALT--\r\n</pre>");
    const QString body = QStringLiteral("Neuer Text\r\n");
    // Body and attachment are set in round 1 only. Rounds 2 and 3 touch another property, which
    // shows that the multipart the store has built itself also survives being read and saved
    // again.
    const auto addBodyAndAttachment = [body](MailItem& item, int round) {
        if (round == 1) {
            item.Set(QStringLiteral("Body"), body);
            item.AddAttachment(QStringLiteral("notiz.txt"), "Notiz\r\n");
        } else {
            item.Set(QStringLiteral("Mileage"), QString::number(round));
        }
    };
    // The data ends without CR LF, although the file has one there: the line end before a
    // delimiter line belongs to the delimiter.
    const QList<QPair<QString, QByteArray>> pdf = {{QStringLiteral("a.pdf"), "%PDF-1.4"}};
    // The first two cases list no attachments because run() compares that list before the change
    // adds notiz.txt. The note is checked between the saves and in Python's reading.
    const QList<Case> cases = {
        {"28 bytes without a boundary",
         6,
         "cur/1709641810.M1P1.a:2,S",
         "Content-Type:multipart/mixed",
         {QStringLiteral("Body=") + body},
         {},
         addBodyAndAttachment},
        {"hand-made mail without a boundary",
         6,
         "cur/1709641811.M1P1.a:2,S",
         mailHead("ohne") + "Subject: Ohne Grenze\r\nContent-Type: multipart/mixed\r\n\r\n" + handMade,
         {QStringLiteral("Subject=Ohne Grenze"), QStringLiteral("Body=") + body},
         {},
         addBodyAndAttachment},
        {"body holding the closing boundary line",
         6,
         "cur/1709641812.M1P1.a:2,S",
         mailHead("schluss") + "Subject: Grenze\r\nContent-Type: multipart/mixed; boundary=XYZ\r\n\r\n" + handMade,
         {QStringLiteral("Body=") + quoted},
         pdf,
         [quoted](MailItem& item, int) { item.Set(QStringLiteral("Body"), quoted); }},
        {"bodies holding the delimiter lines of both multiparts",
         6,
         "cur/1709641813.M1P1.a:2,S",
         mailHead("beide") + "Subject: Grenzen\r\n" + nested,
         {QStringLiteral("Body=") + forged, QStringLiteral("HTMLBody=") + html},
         pdf,
         [forged, html](MailItem& item, int) {
             item.Set(QStringLiteral("Body"), forged);
             item.Set(QStringLiteral("HTMLBody"), html);
         }},
    };
    // What Python's email package reads of each: the plain body and the attachments' names.
    const QList<QPair<QString, QStringList>> python = {{body, {QStringLiteral("notiz.txt")}},
                                                       {body, {QStringLiteral("notiz.txt")}},
                                                       {quoted, {QStringLiteral("a.pdf")}},
                                                       {forged, {QStringLiteral("a.pdf")}}};
    // The two lists are paired by index, so a case added to one needs its entry at the same place
    // in the other.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString path = run(cases.at(i));
        if (path.isEmpty())
            continue;
        const QJsonObject read = fixtureJson({QStringLiteral("read-eml"), path}).object();
        QStringList names;
        for (const auto& a : read.value(QStringLiteral("attachments")).toArray())
            names.append(a.toObject().value(QStringLiteral("name")).toString());
        // The expected body is brought to LF line ends before it is compared with the body from
        // Python's reading.
        EXPECT_EQ(read.value(QStringLiteral("body")).toString(),
                  QString(python.at(i).first).replace(QLatin1String("\r\n"), QLatin1String("\n")))
            << cases.at(i).what;
        EXPECT_EQ(names, python.at(i).second) << cases.at(i).what;
        // Index 1 is the hand-made mail without a boundary; a case put before it would move this
        // check to another mail. The prologue may have either kind of line end, but must be there
        // as one piece.
        if (i == 1) {
            const QByteArray file = dir.read(path.mid(dir.path().size() + 1));
            EXPECT_TRUE(file.contains(handMade) || file.contains(QByteArray(handMade).replace("\r\n", "\n")))
                << "the prologue is kept:\n"
                << file.toStdString();
        }
    }
}

// A 2.1 card: a value encoded as quoted-printable continues after its soft breaks, a base64 value whose
// padding ends its line does not, whatever the words of its parameters.
TEST_F(ItemFileTest, CardValuesContinueOnlyWhenQuotedPrintable)
{
    // In NOTE, "=0D=0A" is an encoded CR LF and the "=" after it a soft break, so the value is
    // "Zeile 1\r\nZeile 2". The "=" that ends "eA==" is padding: taken for a soft break it would
    // swallow the FN line, which is why FullName is checked. The file names carry the words
    // QUOTED-PRINTABLE, the second even a whole quoted ENCODING parameter, to mislead a search
    // through the parameters.
    const Case card{
        "2.1 card",
        10,
        "weich.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:weich\r\nN:Alt;Anna\r\n"
        "NOTE;QUOTED-PRINTABLE:Zeile 1=0D=0A=\r\nZeile 2\r\n"
        "X-VUSK-ATTACH;X-FILENAME=Quoted-Printable.txt;ENCODING=b:eA==\r\nFN:Anna Alt\r\n"
        "X-VUSK-ATTACH;X-FILENAME=\"a;ENCODING=QUOTED-PRINTABLE\";ENCODING=b:eQ==\r\nEND:VCARD\r\n",
        {QStringLiteral("Body=Zeile 1\r\nZeile 2"), QStringLiteral("FullName=Anna Alt")},
        {{QStringLiteral("Quoted-Printable.txt"), "x"}, {QStringLiteral("a;ENCODING=QUOTED-PRINTABLE"), "y"}},
        [](MailItem& item, int round) { item.Set(QStringLiteral("Mileage"), QString::number(round)); }};
    run(card);
}

// A card keeps the version it was written in where the store writes that version: a 4.0 card (KIND, PREF, tel:
// and data: URIs) stays 4.0; a 2.1 card is written as 3.0, whose escapes the store writes.
TEST_F(ItemFileTest, CardsKeepTheirVersionWhereTheyCan)
{
    const auto mileage = [](MailItem& item, int round) { item.Set(QStringLiteral("Mileage"), QString::number(round)); };
    // Each card is paired with the version line its saved file must hold; only the 2.1 card
    // changes, to 3.0. The 4.0 telephone number is expected with its "tel:" still in front.
    const QList<QPair<Case, QByteArray>> cards = {
        {{"4.0 card",
          10,
          "vier.vcf",
          "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:vier\r\nKIND:individual\r\nFN:Anna Alt\r\n"
          "TEL;VALUE=uri;PREF=1;TYPE=cell:tel:+49-170-111\r\nEMAIL;PREF=1:anna@example.org\r\n"
          "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\nEND:VCARD\r\n",
          {QStringLiteral("FullName=Anna Alt"),
           QStringLiteral("MobileTelephoneNumber=tel:+49-170-111"),
           QStringLiteral("Email1Address=anna@example.org")},
          {},
          mileage},
         "VERSION:4.0\r\n"},
        {{"3.0 card",
          10,
          "drei.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:drei\r\nN:Alt;Anna;;;\r\nFN:Anna Alt\r\nEND:VCARD\r\n",
          {QStringLiteral("FullName=Anna Alt")},
          {},
          mileage},
         "VERSION:3.0\r\n"},
        {{"2.1 card",
          10,
          "zwei.vcf",
          "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:zwei\r\nN:Alt;Anna\r\nFN:Anna Alt\r\nTEL;CELL:0170 111\r\n"
          "END:VCARD\r\n",
          {QStringLiteral("FullName=Anna Alt"), QStringLiteral("MobileTelephoneNumber=0170 111")},
          {},
          mileage},
         "VERSION:3.0\r\n"},
    };
    for (const auto& [c, version] : cards) {
        const QString path = run(c);
        if (path.isEmpty())
            continue;
        const QByteArray file = dir.read(path.mid(dir.path().size() + 1));
        // A changed version has to replace the old line. A second VERSION line beside it would
        // pass the next check but fail this one.
        EXPECT_EQ(file.count("VERSION:"), 1) << c.what;
        EXPECT_TRUE(file.contains(version)) << c.what << "\n" << file.toStdString();
        // Applies only to a card that came with a PHOTO, here the 4.0 one: its picture must still
        // be a data: URI after the saves. For the others the second half is true at once.
        EXPECT_TRUE(file.contains("PHOTO:data:") || !QByteArray(c.file).contains("PHOTO")) << c.what;
    }
}

// Parameter values as other writers write them: "^" sequences decoded, a quoted value with the blanks at its
// ends, a "^" before any other character kept as it is. Every save keeps what the first read gave.
TEST_F(ItemFileTest, CalendarParameterValuesReadAsWritten)
{
    // A parameter of another program, its name long enough that a line of the file is folded inside its value.
    const QByteArray longName = "X-ANDERES-PROGRAMM-MIT-EINEM-SEHR-LANGEN-NAMEN-FUER-SEINEN-PARAMETER";
    // Sequences are read from left to right: in "a^^nb^'c^n.txt" the "^^" gives "^" and leaves the
    // "n" a letter, "^'" gives a quotation mark and "^n" a line break, so the name is a^nb"c, CR
    // LF, .txt. In "x^y^" no "^" starts a sequence, and both stay.
    const Case c{
        "escaped and quoted parameter values",
        9,
        "namen.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//DE\r\nBEGIN:VEVENT\r\nUID:namen\r\n"
        "SUMMARY:Namen\r\nATTENDEE;" +
            longName +
            "=\" frei \";CN=\" Meier ^^n Co \":mailto:m@example.org\r\n"
            "X-VUSK-USER;X-NAME=\" Rand^^ \":Wert\r\n"
            "ATTACH;FILENAME=a^^nb^'c^n.txt;VALUE=BINARY;ENCODING=BASE64:eA==\r\n"
            "ATTACH;FILENAME=\"  zwei  \";VALUE=BINARY;ENCODING=BASE64:eQ==\r\n"
            "ATTACH;FILENAME=x^y^:data:,z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        {QStringLiteral("Subject=Namen")},
        {{QStringLiteral("a^nb\"c\r\n.txt"), "x"}, {QStringLiteral("  zwei  "), "y"}, {QStringLiteral("x^y^"), "z"}},
        [](MailItem& item, int round) { item.Set(QStringLiteral("Mileage"), QString::number(round)); }};
    const QString path = run(c);
    const auto item = MailStore::Open()->GetDefaultFolder(9)->Item(1);
    ASSERT_TRUE(item);
    // Joins folded lines by removing each CR LF with the blank after it. Without this a fold
    // inside the long parameter's value would hide it from the search below.
    const QByteArray saved = dir.read(path.mid(dir.path().size() + 1)).replace("\r\n ", "");
    // The store has no property for this parameter, so the file itself is searched. The quotes are
    // part of the search, as they hold the blanks at both ends.
    EXPECT_TRUE(saved.contains(QByteArray(longName + "=\" frei \";"))) << saved.toStdString();
    EXPECT_EQ(item->UserProperties(),
              (QList<QPair<QString, QString>>{{QStringLiteral(" Rand^ "), QStringLiteral("Wert")}}));
    // The count is asserted because first() needs an entry. In the name "^^n" has to give "^n" and
    // not a line break, and the outer blanks stay.
    ASSERT_EQ(item->Recipients().size(), 1);
    EXPECT_EQ(item->Recipients().first().name, QStringLiteral(" Meier ^n Co "));
}

// Calendar files with CR line ends where libical takes them: a CR inside a line, and files whose lines end
// with CR alone (after the last LF). An unchanged save keeps what the item reads and its ID.
TEST_F(ItemFileTest, CalendarLinesSplitAsLibicalSplitsThem)
{
    // No case has a change, so all saves are unchanged ones. A CR before the last LF is part of
    // its line and reads as a line break, even with a blank after it: "a\r b" gives "a\r\n b".
    // After the last LF, or in a file without any, a CR ends the line, and a blank after it marks
    // a fold: "mac\r -1" gives "mac-1", and of the two blanks after "Alte" one is left.
    const QList<Case> cases = {
        {"CR inside a line",
         9,
         "innen.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:innen\r\nSUMMARY:1\rT\r\n"
         "DESCRIPTION:Zeile 1\rZeile 2\r\nLOCATION:a\r b\r\nX-VUSK-MILEAGE:x\ry\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("Subject=1\r\nT"),
          QStringLiteral("Body=Zeile 1\r\nZeile 2"),
          QStringLiteral("Location=a\r\n b"),
          QStringLiteral("Mileage=x\r\ny")},
         {},
         {}},
        {"CR alone ends every line",
         9,
         "mac.ics",
         "BEGIN:VCALENDAR\rVERSION:2.0\rBEGIN:VEVENT\rUID:mac\r -1\rSUMMARY:Alte\r  "
         "Zeilen\rEND:VEVENT\rEND:VCALENDAR\r",
         {QStringLiteral("Subject=Alte Zeilen")},
         {},
         {}},
        {"CR alone after the last LF",
         9,
         "gemischt.ics",
         "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:gemischt\rSUMMARY:Rest\rEND:VEVENT\rEND:VCALENDAR",
         {QStringLiteral("Subject=Rest")},
         {},
         {}},
        {"CR inside the UID",
         9,
         "schluessel.ics",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\rb\\rc\r\nSUMMARY:Schlüssel\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("Subject=Schlüssel")},
         {},
         {}},
    };
    // The UIDs the IDs must come from, in the order of the cases. In the last one both the raw CR
    // and the written-out "\r" count as a line break, giving a, b and c on three lines.
    const QStringList keys = {
        QStringLiteral("innen"), QStringLiteral("mac-1"), QStringLiteral("gemischt"), QStringLiteral("a\nb\nc")};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString path = run(cases.at(i));
        // run() shows only that the ID stays the same from save to save. This compares it with the
        // ID made from the UID, so one that was wrong from the first reading fails too.
        EXPECT_EQ(MailStore::Open()->GetDefaultFolder(9)->Item(1)->EntryID(), ItemKey::EntryId(keys.at(i)))
            << cases.at(i).what;
        // The saved file is read a second way for the first case only. There the break inside the
        // summary is a single LF, where the item's own value has CR LF.
        if (i == 0) {
            const QJsonObject event = fixtureJson({QStringLiteral("read-ics"), path}).object();
            EXPECT_EQ(event.value(QStringLiteral("summary")).toArray().first().toString(), QStringLiteral("1\nT"));
        }
    }
}

} // namespace
