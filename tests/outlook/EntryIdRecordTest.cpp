#include "MailPrograms.h"
#include "StoreFixture.h"

#include "platform/mailstore/EntryIdRecord.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "support/SmallDisk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

QByteArray mail(const QByteArray& subject, const QByteArray& messageId)
{
    return "From: Anna Alt <anna@example.org>\r\nTo: bert@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 05 Mar 2024 12:30:00 +0100\r\nMessage-ID: <" + messageId +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nText zu " + subject + "\r\n";
}

QString idOf(const QByteArray& messageId)
{
    return ItemKey::EntryId(QString::fromLatin1(messageId));
}

// The ID the store gives a mail that comes into a folder it has seen, not written by the store itself.
QString arrivalIdOf(const QByteArray& messageId, const QByteArray& bytes)
{
    return ItemKey::EntryId(idOf(messageId) + QLatin1Char('\n') +
                            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
}

class EntryIdRecordTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(MailStore::Open());
    }
    QString inbox() const { return store(QStringLiteral("Posteingang")); }
    QString record() const { return store(QStringLiteral("entryids")); }
    QByteArray recordBytes() const { return dir.read(record().mid(dir.path().size() + 1)); }
    void writeRecord(const QByteArray& bytes) const { dir.write(record().mid(dir.path().size() + 1), bytes); }
    void deliver(const QString& name, const QByteArray& bytes) const
    {
        dir.write(inbox().mid(dir.path().size() + 1) + QStringLiteral("/cur/") + name, bytes);
    }
    // The inbox's mails by Maildir name, each with its ID, as a store opened now gives them.
    QMap<QString, QString> ids() const
    {
        const auto folder = MailStore::Open()->GetDefaultFolder(6);
        QMap<QString, QString> found;
        for (int n = 1; n <= folder->ItemCount(); ++n) {
            const auto item = folder->Item(n);
            found.insert(QFileInfo(item->FilePath()).fileName(), item->EntryID());
        }
        return found;
    }
    // The store's name as its record names it.
    QByteArray storeName() const
    {
        return dir.read(store(QStringLiteral(".vusk-store")).mid(dir.path().size() + 1)).trimmed();
    }
};

// Three mails delivered into the inbox after the store saw it, with the IDs they arrive under, and the record
// that keeps them.
struct ThreeMails
{
    QStringList names = {QStringLiteral("1709638200.M1P1Q1.mx:2,S"),
                         QStringLiteral("1709638260.M2P1Q1.mx:2,S"),
                         QStringLiteral("1709638320.M3P1Q1.mx:2,")};
    QList<QByteArray> messageIds = {"eins@example.org", "zwei@example.org", "drei@example.org"};
    QList<QByteArray> bytes = {mail("Eins", messageIds[0]), mail("Zwei", messageIds[1]), mail("Drei", messageIds[2])};
    QMap<QString, QString> expected() const
    {
        QMap<QString, QString> ids;
        for (int i = 0; i < 3; ++i)
            ids.insert(names[i], arrivalIdOf(messageIds[i], bytes[i]));
        return ids;
    }
    // The record line of mail i as the store writes it, with another ID where given.
    QByteArray line(int i, const QByteArray& id = {}) const
    {
        const QString unique = names[i].left(names[i].indexOf(QLatin1Char(':')));
        return "m " + unique.toUtf8().toPercentEncoding() + ' ' + idOf(messageIds[i]).toLatin1() + ' ' +
               (id.isEmpty() ? expected().value(names[i]).toLatin1() : id);
    }
};

// Every ID is the store's form, no two mails of the folder share one, and no name keeps an ID in another form.
void expectSound(const QMap<QString, QString>& ids)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{40}$"));
    QSet<QString> seen;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        EXPECT_TRUE(form.match(it.value()).hasMatch()) << it.value().toStdString();
        EXPECT_FALSE(seen.contains(it.value())) << it.value().toStdString();
        seen.insert(it.value());
        if (it.key().contains(QLatin1String(",V="))) {
            EXPECT_FALSE(ItemKey::PinnedEntryId(it.key().section(QLatin1Char(':'), 0, 0)).isEmpty())
                << it.key().toStdString();
        }
    }
}

// A record line that is damaged, torn, cut off, or from another store gives no ID: the mail it would name is
// known as if it had no line (as a mail delivered into a folder seen before), and every other line still holds.
// Lines of an earlier version, without the store's name and the check, still hold where their form is sound.
TEST_F(EntryIdRecordTest, ADamagedOrForeignLineGivesNoId)
{
    const ThreeMails three;
    ids(); // the store sees the empty inbox
    for (int i = 0; i < 3; ++i)
        deliver(three.names[i], three.bytes[i]);
    ASSERT_EQ(ids(), three.expected());
    const QByteArray sound = recordBytes();
    const QByteArray name = storeName();
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(sound.startsWith(QByteArray("s " + name + ' ')));

    // Each foreign line names an ID of its own: one ID on two lines would give it to neither mail anyway.
    const QByteArray other = QByteArray(40, 'E');
    const QByteArray another = QByteArray(40, 'D');
    const QByteArray earlier = "f Posteingang\n" + three.line(0) + '\n' + three.line(1) + '\n' + three.line(2) + '\n';
    const auto replaced = [&](const QByteArray& bytes, const QByteArray& from, const QByteArray& to) {
        return QByteArray(bytes).replace(from, to);
    };
    const QByteArray firstId = three.expected().value(three.names[0]).toLatin1();
    const struct
    {
        const char* what;
        QByteArray record;
        QMap<QString, QString> ids; // empty: as the sound record gives them; "-": none of another store
    } cases[] = {
        {"an earlier version's record", earlier, {}},
        {"an ID in lower case", replaced(earlier, firstId, firstId.toLower()), {}},
        {"an ID of 40 characters that are no digits", replaced(earlier, firstId, QByteArray(40, 'G')), {}},
        {"an ID one digit short", replaced(earlier, firstId, firstId.left(39)), {}},
        {"a name not as the store writes it", replaced(earlier, "1709638200.M1P1Q1.mx", "1709638200%2eM1P1Q1.mx"), {}},
        {"another mail's ID on a line",
         replaced(earlier, three.expected().value(three.names[1]).toLatin1(), firstId),
         {}},
        {"a digit changed", replaced(sound, firstId, firstId.left(39) + (firstId.endsWith('0') ? "1" : "0")), {}},
        {"a character of a name lost", replaced(sound, "1709638200.M1P1Q1.mx", "170963820.M1P1Q1.mx"), {}},
        {"a lower-case ID with its check", sound + EntryIdRecord::Line(three.line(0, firstId.toLower())), {}},
        {"a torn last line", sound + EntryIdRecord::Line(three.line(0, other)).left(60), {}},
        {"the file cut in a line", sound.left(sound.size() - 20), {}},
        {"another store's record copied in",
         EntryIdRecord::Line("s 0123456789abcdef0123456789abcdef") + EntryIdRecord::Line("f Posteingang") +
             EntryIdRecord::Line(three.line(0, other)) + EntryIdRecord::Line(three.line(1, another)),
         {{QStringLiteral("-"), QString()}}},
        {"an earlier version's lines of another store",
         "f Posteingang\n" + three.line(0, other) + '\n' + three.line(1, another) + '\n' +
             EntryIdRecord::Line("s 0123456789abcdef0123456789abcdef"),
         {{QStringLiteral("-"), QString()}}},
        {"another store's lines after this store's",
         sound + EntryIdRecord::Line("s 0123456789abcdef0123456789abcdef") + EntryIdRecord::Line(three.line(0, other)),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRecord(c.record);
        const QMap<QString, QString> found = ids();
        if (c.ids.isEmpty()) {
            EXPECT_EQ(found, three.expected());
        }
        EXPECT_EQ(found.size(), 3);
        EXPECT_FALSE(found.values().contains(QString::fromLatin1(other)));
        EXPECT_FALSE(found.values().contains(QString::fromLatin1(another)));
        expectSound(found);
        // The store goes on with the record: what it adds holds beside what was there.
        EXPECT_EQ(ids(), found);
    }

    // A torn line does not take the line the store adds after it: the mail received then keeps its ID.
    writeRecord(sound + EntryIdRecord::Line(three.line(0, other)).left(60));
    const auto folder = MailStore::Open()->GetDefaultFolder(6);
    const QByteArray vier = mail("Vier", "vier@example.org");
    const auto item = folder->AddItem();
    ASSERT_TRUE(item->Import(vier));
    ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
    EXPECT_EQ(item->EntryID(), idOf("vier@example.org"));
    EXPECT_EQ(ids().value(QFileInfo(item->FilePath()).fileName()), idOf("vier@example.org"));
}

// A mail program adds its fields to the names of mails whose lines an earlier version wrote (no sums beside
// them): each mail keeps the ID its line gives, which is not the one a mail without a line would get.
TEST_F(EntryIdRecordTest, AMailProgramsFieldsInANameKeepTheIdOfItsLine)
{
    const ThreeMails three;
    QByteArray earlier = "f Posteingang\n";
    QMap<QString, QString> given;
    for (int i = 0; i < 3; ++i) {
        const QString id = idOf(three.messageIds[i]);
        ASSERT_NE(id, three.expected().value(three.names[i]));
        earlier += three.line(i, id.toLatin1()) + '\n';
    }
    for (const MailProgram& program : mailPrograms) {
        if (program.moves || !program.rename(QStringLiteral("x"), {}, 0).startsWith(QLatin1String("x,")))
            continue; // a new unique part is another name altogether
        SCOPED_TRACE(program.name);
        const QString cur = inbox() + QStringLiteral("/cur/");
        for (const QString& name : QDir(cur).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(cur + name));
        writeRecord(earlier);
        QMap<QString, QString> expected;
        for (int i = 0; i < 3; ++i) {
            const qsizetype colon = three.names[i].indexOf(QLatin1Char(':'));
            const QString name =
                program.rename(three.names[i].left(colon), three.bytes[i], i) + three.names[i].mid(colon);
            deliver(name, three.bytes[i]);
            expected.insert(name, idOf(three.messageIds[i]));
        }
        EXPECT_EQ(ids(), expected);
    }
}

// Every byte of a record changed, left out or cut there: no ID the lines did not give comes of it, no two mails
// share one, and no name keeps a malformed ID. Two mails of one Message-ID, which keep their IDs in their names,
// are among them.
TEST_F(EntryIdRecordTest, NoDamageOfTheRecordGivesAnIdItDidNotHold)
{
    const ThreeMails three;
    ids();
    const QByteArray listed = QByteArray(three.bytes[0]).replace("Subject: Eins", "Subject: [liste] Eins");
    for (int i = 0; i < 3; ++i)
        deliver(three.names[i], three.bytes[i]);
    deliver(QStringLiteral("1709638380.M4P1Q1.mx:2,"), listed);
    const QMap<QString, QString> before = ids();
    const QByteArray sound = recordBytes();
    const QString cur = inbox() + QStringLiteral("/cur/");
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(cur).entryList(QDir::Files))
        files.insert(name, dir.read(cur.mid(dir.path().size() + 1) + name));
    ASSERT_EQ(files.size(), 4);
    QSet<QString> given(before.cbegin(), before.cend());
    for (const QByteArray& messageId : three.messageIds)
        given.insert(idOf(messageId));
    given.insert(arrivalIdOf(three.messageIds[0], listed));

    const auto changed = [](char c) {
        if (c == '\n')
            return ' ';
        if (c >= '0' && c <= '9')
            return c == '0' ? '1' : '0';
        if (c >= 'A' && c <= 'Z')
            return char(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z')
            return char(c - 'a' + 'A');
        return 'x';
    };
    QList<QPair<QString, QByteArray>> damages;
    for (qsizetype at = 0; at < sound.size(); ++at) {
        QByteArray other = sound;
        other[at] = changed(sound[at]);
        damages.append({QStringLiteral("changed at %1").arg(at), other});
        damages.append({QStringLiteral("left out at %1").arg(at), QByteArray(sound).remove(at, 1)});
        damages.append({QStringLiteral("cut at %1").arg(at), sound.left(at)});
    }
    for (const auto& [what, bytes] : std::as_const(damages)) {
        SCOPED_TRACE(what.toStdString());
        // Each damage meets the mails as they were named when the record was sound.
        for (const QString& name : QDir(cur).entryList(QDir::Files))
            QFile::remove(cur + name);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            deliver(it.key(), it.value());
        writeRecord(bytes);
        const QMap<QString, QString> found = ids();
        expectSound(found);
        for (const QString& id : found)
            EXPECT_TRUE(given.contains(id)) << id.toStdString();
        if (HasFailure())
            break;
    }
}

// A mail whose ID cannot be kept (a full disk) is not received: the write fails and names the reason, no mail
// is left in the folder, and once there is room the mail is received under the ID it came with, which the
// store gives it again when it next looks.
TEST_F(EntryIdRecordTest, AMailWhoseLineCannotBeWrittenIsNotReceived)
{
    SmallDisk disk(dir.file(QStringLiteral("klein")), 512);
    if (!disk.ok())
        GTEST_SKIP() << disk.reason().toStdString();
    qputenv("VUSK_MAIL_ROOT", dir.file(QStringLiteral("klein/mail")).toLocal8Bit());
    const auto store = MailStore::Open();
    ASSERT_TRUE(store);
    const auto inbox = store->GetDefaultFolder(6);
    inbox->ItemCount();
    const QString entryids = dir.file(QStringLiteral("klein/mail/Persönliche Ordner/entryids"));
    // The record ends at the end of a page of the disk: its next line needs a page of its own.
    {
        QFile file(entryids);
        ASSERT_TRUE(file.open(QIODevice::Append));
        const qint64 pad = (4096 - file.size() % 4096) % 4096;
        if (pad > 0)
            file.write(QByteArray(pad - 1, 'x') + '\n');
        ASSERT_EQ(file.size() % 4096, 0);
    }
    // The disk is full when the mail is to be written: its line, written before the mail, finds no room.
    const QString filler = dir.file(QStringLiteral("klein/filler"));
    const QByteArray bytes = mail("Eins", "eins@example.org");
    const auto item = inbox->AddItem();
    ASSERT_TRUE(item->Import(bytes));
    {
        QFile full(filler);
        ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (full.write(QByteArray(4096, 'x')) == 4096) {
        }
    }
    EXPECT_FALSE(item->Save());
    EXPECT_TRUE(item->LastError.startsWith(QStringLiteral("Die Kennung des Elements konnte nicht festgehalten")))
        << item->LastError.toStdString();
    EXPECT_TRUE(item->LastError.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << item->LastError.toStdString();
    for (const char* part : {"/cur", "/new", "/tmp"})
        EXPECT_EQ(QDir(inbox->dir() + QLatin1String(part)).entryList(QDir::Files), QStringList()) << part;

    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(item->Save()) << item->LastError.toStdString();
    EXPECT_EQ(item->EntryID(), idOf("eins@example.org"));
    const auto again = MailStore::Open()->GetDefaultFolder(6);
    ASSERT_EQ(again->ItemCount(), 1);
    EXPECT_EQ(again->Item(1)->EntryID(), idOf("eins@example.org"));
}

// The store writes a mail into a folder it did not know as it is: a mail program delivered since the store
// listed it, or the store had not listed it yet. The folder is listed again with the store's mail, which keeps
// the ID it was written under, now and when the store next looks; the mail program's mail is a mail that came
// into a folder seen before.
TEST_F(EntryIdRecordTest, AMailWrittenIntoAFolderThatChangedKeepsItsId)
{
    const QString folder = inbox();
    MailStore::Open()->ListingWithIds(folder);
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "delivered since the store listed the folder" : "the folder not listed yet");
        const QByteArray n = QByteArray::number(listed);
        const auto store = MailStore::Open();
        if (listed)
            store->ListingWithIds(folder);
        const QByteArray post = mail("Post " + n, "post" + n + "@example.org");
        deliver(QStringLiteral("1709600000.M%1P9Q1.fetchmail:2,").arg(listed), post);
        // The folder's clock moves on even where the delivery falls into the tick of the listing.
        const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10 + 10 * listed, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + QStringLiteral("/cur")).constData(), later, 0), 0);

        MailStore::FolderChange change = store->BeginChange(folder);
        const QString name = QStringLiteral("cur/1709638200.M%1P1Q1.vusk:2,").arg(listed);
        deliver(QFileInfo(name).fileName(), mail("Eins " + n, "eins" + n + "@example.org"));
        change.added.append(name);
        EXPECT_TRUE(store->EndChange(change));
        change = MailStore::FolderChange();
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_EQ(store->EntryIdOfFile(path), idOf("eins" + n + "@example.org"));
        EXPECT_EQ(MailStore::Open()->EntryIdOfFile(path), idOf("eins" + n + "@example.org"));
        EXPECT_EQ(MailStore::Open()->EntryIdOfFile(folder +
                                                   QStringLiteral("/cur/1709600000.M%1P9Q1.fetchmail:2,").arg(listed)),
                  arrivalIdOf("post" + n + "@example.org", post));
    }
}

// Another run on the store that lists the inbox while this one writes a mail into it waits for the mail's line
// and reads it: both give the mail the ID it is written under, not that of a mail delivered by another program.
TEST_F(EntryIdRecordTest, AnotherRunReadsTheLineOfAMailBeingWritten)
{
    const auto store = MailStore::Open();
    const QString folder = store->GetDefaultFolder(6)->dir();
    store->ListingWithIds(folder);
    const QString name = QStringLiteral("cur/1709638200.M1P1Q1.vusk:2,");
    const QString path = folder + QLatin1Char('/') + name;

    MailStore::FolderChange change = store->BeginChange(folder);
    deliver(QFileInfo(name).fileName(), mail("Eins", "eins@example.org"));
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VUSK_TEST_MAIL_FILE"), path);
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EntryIdRecordOtherRun.TellsTheIdOfTheMailFile")});
    ASSERT_TRUE(other.waitForStarted());
    // The other run lists the folder: it ends, or it waits for the record.
    const auto waiting = [&] {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pid = QByteArray::number(other.processId());
        for (const QByteArray& line : locks.readAll().split('\n'))
            if (line.contains("->") && line.simplified().split(' ').contains(pid))
                return true;
        return false;
    };
    while (other.state() != QProcess::NotRunning && !waiting())
        other.waitForFinished(10);
    change.added.append(name);
    EXPECT_TRUE(store->EndChange(change));
    change = MailStore::FolderChange();
    ASSERT_TRUE(other.waitForFinished(-1));
    const QByteArray output = other.readAllStandardOutput();
    EXPECT_EQ(store->EntryIdOfFile(path), idOf("eins@example.org"));
    EXPECT_TRUE(output.contains(QByteArray("ID " + idOf("eins@example.org").toLatin1() + '\n')))
        << output.toStdString();
}

// The other run of the test above, started as a process of its own.
TEST(EntryIdRecordOtherRun, TellsTheIdOfTheMailFile)
{
    const QString path = qEnvironmentVariable("VUSK_TEST_MAIL_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "only run by AnotherRunReadsTheLineOfAMailBeingWritten";
    const auto store = MailStore::Open();
    ASSERT_TRUE(store);
    std::printf("ID %s\n", qPrintable(store->EntryIdOfFile(path)));
    std::fflush(stdout);
}

} // namespace
