#include "MailPrograms.h"
#include "TwoComputersWithOutlook.h"

#include "WebDavPeer.h"
#include "outlook/vuskConnector_Outlook.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TwoComputers::bytesOf;

// A mail as a mail program delivers it; without a Message-ID when messageId is empty.
QByteArray mail(const QByteArray& subject, const QByteArray& messageId, const QByteArray& moreHeader = {})
{
    return "From: Anna Alt <anna@example.org>\r\nTo: bert@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 05 Mar 2024 12:30:00 +0100\r\n" +
           (messageId.isEmpty() ? QByteArray() : "Message-ID: <" + messageId + ">\r\n") + moreHeader +
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nText zu " + subject + "\r\n";
}

const QString kUpToDate = QStringLiteral("alle Dateien sind auf dem aktuellen Stand");

// The same mail again through a mailing list: one Message-ID, other bytes.
QByteArray throughList(const QByteArray& direct)
{
    const qsizetype subject = direct.indexOf("Subject: ") + 9;
    return QByteArray(direct)
               .insert(subject, "[verein] ")
               .replace("MIME-Version", "List-Id: Verein <verein.lists.example.org>\r\nMIME-Version") +
           "-- \r\nverein mailing list\r\n";
}

// Two computers whose inbox with all its subfolders is one item, changed the way mail programs change a store.
class MailFolderStory : public TwoComputersWithOutlook
{
protected:
    // The configuration's flags ("zip" for data files packed into zip files).
    virtual QString flags() const = 0;
    void configure(SyncDocument& doc) override
    {
        doc.flags = flags();
        // The data files' names a configuration gets unless it asks for others: a mail kept in two folders
        // has one entry ID, so a pattern of the name alone would give both copies one data file.
        doc.FilePattern = QStringLiteral("[ID][EXT]");
        doc.RootItem->NewItem(
            QStringLiteral("Path"), QStringLiteral("outlook:///inbox/"), QStringLiteral("scan"), QString());
    }

    QString inboxOf(const RunComputer& c) const
    {
        return storeOf(c) + QStringLiteral("/Persönliche Ordner/Posteingang");
    }

    // Delivers a mail into a folder below the inbox (made as a mail program makes it: cur, new, tmp).
    void deliver(const RunComputer& c, const QString& folder, const QString& name, const QByteArray& bytes) const
    {
        const QString maildir = inboxOf(c) + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder);
        for (const char* part : {"/cur", "/new", "/tmp"})
            ASSERT_TRUE(QDir().mkpath(maildir + QLatin1String(part)));
        dir.write(maildir.mid(dir.path().size() + 1) + QStringLiteral("/cur/") + name, bytes);
    }

    // Every mail of the computer's store as "folder subject SHA-1 of its bytes", sorted; the deleted items
    // count as any folder.
    QStringList mailsOf(const RunComputer& c) const
    {
        const QString top = storeOf(c) + QStringLiteral("/Persönliche Ordner/");
        QStringList mails;
        for (const QString& file : filesBelow(top)) {
            const QString part = QFileInfo(file).dir().dirName();
            if (part != QLatin1String("cur") && part != QLatin1String("new"))
                continue;
            const QByteArray bytes = bytesOf(top + file);
            const qsizetype subject = bytes.indexOf("Subject: ");
            mails << QFileInfo(QFileInfo(file).path()).path() + QLatin1Char(' ') +
                         QString::fromUtf8(bytes.mid(subject + 9, bytes.indexOf('\r', subject) - subject - 9)) +
                         QLatin1Char(' ') +
                         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        }
        mails.sort();
        return mails;
    }

    // A run that ends well (status 0), decides every item and names no clash of names; with upToDate, it
    // finds nothing to do.
    void step(RunComputer& c, bool upToDate = false)
    {
        run(c, kDeleteBothWays);
        const QString events = c.recorder.events.join(QLatin1Char('\n'));
        EXPECT_FALSE(reportedFailure(c)) << events.toStdString();
        EXPECT_FALSE(events.contains(QStringLiteral("keine Aktion"))) << events.toStdString();
        EXPECT_FALSE(events.contains(QStringLiteral("Groß- und Kleinschreibung"))) << events.toStdString();
        for (const QString& result : c.recorder.events.filter(QStringLiteral("LogResult("))) {
            EXPECT_TRUE(result.endsWith(QStringLiteral(",0)"))) << events.toStdString();
        }
        if (upToDate) {
            EXPECT_TRUE(c.recorder.results.contains(kUpToDate)) << events.toStdString();
        }
    }
    // Runs on both computers, the changed one first, until both have run twice; the second round finds
    // everything in step.
    void settle(RunComputer& changed, RunComputer& other)
    {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            step(changed, round > 0);
            step(other, round > 0);
        }
    }
    // A computer that joins now: it takes what the others hold and changes nothing there.
    void joinThird(RunComputer& c)
    {
        on(c);
        ASSERT_TRUE(MailStore::Open());
        configure(c.settings());
        for (RunComputer* computer : {&c, &c, a.get(), b.get()})
            step(*computer);
    }
    // Both computers hold the mails A holds, and A holds what the user left there.
    void expectOnBoth(const QStringList& mails)
    {
        EXPECT_EQ(mailsOf(*a), mails);
        EXPECT_EQ(mailsOf(*b), mails);
    }
};

// Folders made, renamed, mails moved and copied between them. Plain and packed into zip files.
class MailFoldersThatChange : public MailFolderStory, public testing::WithParamInterface<const char*>
{
protected:
    QString flags() const override { return QLatin1String(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(PlainAndZip, MailFoldersThatChange, testing::Values("", "zip"));

// A subfolder made on one computer, with mails with and without a Message-ID and a folder inside, is made on
// the other one with every mail.
TEST_P(MailFoldersThatChange, ANewSubfolderIsMadeOnTheOtherComputer)
{
    deliver(*a, QString(), QStringLiteral("1709600000.M1P1Q1.mx:2,S"), mail("Willkommen", "willkommen@example.org"));
    settle(*a, *b);
    deliver(
        *a, QStringLiteral("Projekte"), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), mail("Plan", "plan@example.org"));
    deliver(*a, QStringLiteral("Projekte"), QStringLiteral("1709638260.M2P1Q1.mx:2,"), mail("Sicherung", QByteArray()));
    deliver(*a,
            QStringLiteral("Projekte/2026"),
            QStringLiteral("1709638320.M3P1Q1.mx:2,S"),
            mail("Neu", "neu@example.org"));
    const QStringList mails = mailsOf(*a);
    ASSERT_EQ(mails.size(), 4);
    settle(*a, *b);
    expectOnBoth(mails);
}

// A folder renamed by a mail program arrives as the same mails under the new name; none goes to the deleted
// items, and the old name holds no mail any more.
TEST_P(MailFoldersThatChange, ARenamedFolderArrivesUnderItsNewName)
{
    deliver(*a,
            QStringLiteral("Archiv"),
            QStringLiteral("1709638200.M1P1Q1.mx:2,S"),
            mail("Rechnung", "rechnung@example.org"));
    deliver(*a,
            QStringLiteral("Archiv"),
            QStringLiteral("1709638260.M2P1Q1.mx:2,S"),
            mail("Vertrag", "vertrag@example.org"));
    deliver(*a, QStringLiteral("Archiv"), QStringLiteral("1709638320.M3P1Q1.mx:2,"), mail("Cron", QByteArray()));
    settle(*a, *b);
    ASSERT_EQ(mailsOf(*b), mailsOf(*a));

    ASSERT_TRUE(QDir().rename(inboxOf(*a) + QStringLiteral("/Archiv"), inboxOf(*a) + QStringLiteral("/Archiv 2026")));
    const QStringList mails = mailsOf(*a);
    ASSERT_EQ(mails.filter(QStringLiteral("Posteingang/Archiv 2026 ")).size(), 3);
    settle(*a, *b);
    expectOnBoth(mails);
}

// A mail moved into another folder arrives as a move, one copied as a copy, both ways.
TEST_P(MailFoldersThatChange, AMoveArrivesAsAMoveAndACopyAsACopy)
{
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), mail("Verschoben", "verschoben@example.org"));
    deliver(*a, QString(), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), mail("Kopiert", "kopiert@example.org"));
    deliver(*a, QString(), QStringLiteral("1709638320.M3P1Q1.mx:2,"), mail("Ohne Kennung", QByteArray()));
    deliver(*a,
            QStringLiteral("Ablage"),
            QStringLiteral("1709638380.M4P1Q1.mx:2,S"),
            mail("Zurück", "zurueck@example.org"));
    settle(*a, *b);
    ASSERT_EQ(mailsOf(*b), mailsOf(*a));

    // A mail program moves a file as it is and gives a copy a new name.
    const QString ablage = inboxOf(*a) + QStringLiteral("/Ablage/cur/");
    ASSERT_TRUE(QFile::rename(inboxOf(*a) + QStringLiteral("/cur/1709638200.M1P1Q1.mx:2,S"),
                              ablage + QStringLiteral("1709638200.M1P1Q1.mx:2,S")));
    ASSERT_TRUE(QFile::copy(inboxOf(*a) + QStringLiteral("/cur/1709638260.M2P1Q1.mx:2,S"),
                            ablage + QStringLiteral("1709700000.M9P1Q1.mx:2,S")));
    ASSERT_TRUE(QFile::rename(inboxOf(*a) + QStringLiteral("/cur/1709638320.M3P1Q1.mx:2,"),
                              ablage + QStringLiteral("1709638320.M3P1Q1.mx:2,")));
    QStringList mails = mailsOf(*a);
    settle(*a, *b);
    expectOnBoth(mails);

    // Back the other way: B moves a mail up into the inbox.
    const QString ablageOfB = inboxOf(*b) + QStringLiteral("/Ablage/cur/");
    QString zurueck;
    for (const QString& name : QDir(ablageOfB).entryList(QDir::Files))
        if (bytesOf(ablageOfB + name).contains("Subject: Zurück"))
            zurueck = name;
    ASSERT_FALSE(zurueck.isEmpty());
    ASSERT_TRUE(QFile::rename(ablageOfB + zurueck, inboxOf(*b) + QStringLiteral("/cur/") + zurueck));
    mails = mailsOf(*b);
    settle(*b, *a);
    expectOnBoth(mails);
}

// A mail without a Message-ID travels under the name it has, and the other computer gives it that name only as
// a plain new name of its folder. Whatever name it has (a tab in it, longer than a plain name, or the name of
// another mail of a damaged Maildir), it arrives under its ID here: it travels once and settles.
TEST_P(MailFoldersThatChange, AMailWithoutMessageIdArrivesUnderItsIdWhateverItsName)
{
    deliver(*a, QString(), QStringLiteral("1709638200.M1\tP1Q1.mx:2,S"), mail("Tabulator", QByteArray()));
    deliver(*a, QString(), QString(230, QLatin1Char('x')) + QStringLiteral(":2,S"), mail("Lang", QByteArray()));
    deliver(*a, QString(), QStringLiteral("1709638300.M3P1Q1.mx:2,"), mail("Erste", QByteArray()));
    deliver(*a, QString(), QStringLiteral("1709638300.M3P1Q1.mx:2,S"), mail("Zweite", QByteArray()));
    const QStringList mails = mailsOf(*a);
    ASSERT_EQ(mails.size(), 4);
    settle(*a, *b);
    expectOnBoth(mails);
    EXPECT_EQ(idsOf(*b, 6), idsOf(*a, 6));
}

// An archiving rule renames the folder and makes it anew while B writes a mail it receives into it: the mail
// is written whole where the folder went, no empty mail is left anywhere, nothing lies in a tmp folder, and
// the computers end with the mails that were written, no other.
TEST_P(MailFoldersThatChange, AFolderReplacedWhileAMailIsReceivedLeavesNoEmptyMail)
{
    const QByteArray plan = mail("Plan", "plan@example.org");
    const QByteArray neu = mail("Neu", "neu@example.org");
    deliver(*a, QStringLiteral("Projekte"), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), plan);
    settle(*a, *b);
    deliver(*a, QStringLiteral("Projekte"), QStringLiteral("1709700000.M2P1Q1.mx:2,S"), neu);
    step(*a);
    int writes = 0;
    MailItem::BeforePutInPlace = [&](const QString&, const QByteArray& bytes) {
        if (bytes == neu && writes++ == 0) {
            const QString projekte = inboxOf(*b) + QStringLiteral("/Projekte");
            EXPECT_TRUE(QDir().rename(projekte, projekte + QStringLiteral(" 2026")));
            for (const char* part : {"/cur", "/new", "/tmp"})
                EXPECT_TRUE(QDir().mkpath(projekte + QLatin1String(part)));
        }
        return true;
    };
    run(*b, kDeleteBothWays);
    MailItem::BeforePutInPlace = nullptr;
    EXPECT_EQ(writes, 1);
    settle(*b, *a);

    const QStringList mails = mailsOf(*b);
    EXPECT_EQ(mails.size(), 2) << mails.join(u'\n').toStdString();
    EXPECT_EQ(mails.filter(QStringLiteral("Posteingang/Projekte 2026 ")).size(), 2) << mails.join(u'\n').toStdString();
    expectOnBoth(mails);
    for (const RunComputer* c : {a.get(), b.get()}) {
        for (const QString& file : filesBelow(storeOf(*c))) {
            if (file.contains(QLatin1String("/tmp/")))
                ADD_FAILURE() << "left in tmp: " << file.toStdString();
            if (file.contains(QLatin1String("/cur/")) || file.contains(QLatin1String("/new/"))) {
                const QByteArray bytes = bytesOf(storeOf(*c) + QLatin1Char('/') + file);
                EXPECT_TRUE(bytes == plan || bytes == neu) << file.toStdString() << "\n" << bytes.toStdString();
            }
        }
    }
}

// A mail program delivers into B's inbox every 20 ms while B receives 150 mails from A: every mail B received
// keeps the ID it came with, so none goes into A's deleted items and none comes back to A as a copy, and the
// mails delivered on B travel to A.
TEST_P(MailFoldersThatChange, AMailProgramDeliveringDuringTheReceiveMovesNoMail)
{
    deliver(*a, QString(), QStringLiteral("1709600000.M1P1Q1.mx:2,S"), mail("Willkommen", "willkommen@example.org"));
    settle(*a, *b);
    for (int i = 0; i < 150; ++i)
        deliver(*a,
                QString(),
                QStringLiteral("17097%1.M%1P1Q1.mx:2,S").arg(10000 + i),
                mail("Rundbrief " + QByteArray::number(i), "rundbrief" + QByteArray::number(i) + "@example.org"));
    step(*a);

    std::atomic<bool> stop = false;
    std::atomic<int> delivered = 0;
    const QString cur = inboxOf(*b) + QStringLiteral("/cur/");
    std::thread mailProgram([&] {
        while (!stop) {
            const int n = delivered++;
            QFile file(cur + QStringLiteral("1709800000.M%1P2Q1.fetchmail:2,").arg(n));
            if (file.open(QIODevice::WriteOnly))
                file.write(mail("Post " + QByteArray::number(n), "post" + QByteArray::number(n) + "@example.org"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    run(*b, kDeleteBothWays);
    stop = true;
    mailProgram.join();
    settle(*b, *a);

    const QStringList mails = mailsOf(*b);
    EXPECT_EQ(mails.size(), 151 + delivered);
    EXPECT_TRUE(mails.filter(QStringLiteral("Gelöschte Objekte")).isEmpty()) << mails.join(u'\n').toStdString();
    expectOnBoth(mails);
}

// A mail received directly and again through a mailing list carries one Message-ID twice: both are items of
// their own, travel byte for byte and settle, whether they arrive together or one after the other has
// travelled; a copy delivered twice alike as well.
TEST_P(MailFoldersThatChange, TwoMailsWithOneMessageIdAreTwoItems)
{
    const QByteArray direct = mail("Treffen", "treffen@example.org");
    const QByteArray listed = throughList(direct);
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), direct);
    deliver(*a, QString(), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), listed);
    settle(*a, *b);
    expectOnBoth(mailsOf(*a));

    const QByteArray later = mail("Protokoll", "protokoll@example.org");
    deliver(*a, QString(), QStringLiteral("1709700000.M3P1Q1.mx:2,S"), later);
    settle(*a, *b);
    deliver(*a, QString(), QStringLiteral("1709700060.M4P1Q1.mx:2,S"), throughList(later));
    deliver(*a,
            QStringLiteral("Doppelt"),
            QStringLiteral("1709700120.M5P1Q1.mx:2,S"),
            mail("Zweimal", "zweimal@example.org"));
    deliver(*a,
            QStringLiteral("Doppelt"),
            QStringLiteral("1709700180.M6P1Q1.mx:2,S"),
            mail("Zweimal", "zweimal@example.org"));
    const QStringList mails = mailsOf(*a);
    ASSERT_EQ(mails.size(), 6);
    settle(*a, *b);
    expectOnBoth(mails);

    // A third computer that joins now takes each mail under the ID the others give it.
    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    EXPECT_EQ(mailsOf(c), mails);
    expectOnBoth(mails);
}

// Stories of mails that share a Message-ID, on a local exchange folder or on one behind nginx.
class PairStory : public MailFolderStory
{
protected:
    virtual bool nginx() const = 0;
    QString flags() const override { return QString(); }
    QString startExchange() override
    {
        if (!nginx())
            return MailFolderStory::startExchange();
        EXPECT_TRUE(dav.start()) << dav.error.toStdString();
        return dav.url(QStringLiteral("/austausch/"));
    }
    QString folderOf(const RunComputer& c, const QString& folder) const
    {
        return storeOf(c) + QStringLiteral("/Persönliche Ordner/") + folder + QStringLiteral("/cur/");
    }
    // The bytes of the mails of a folder, sorted.
    QList<QByteArray> bytesIn(const RunComputer& c, const QString& folder) const
    {
        QList<QByteArray> mails;
        for (const QString& name : QDir(folderOf(c, folder)).entryList(QDir::Files))
            mails << bytesOf(folderOf(c, folder) + name);
        std::sort(mails.begin(), mails.end());
        return mails;
    }
    // The names of the inbox's files that hold the bytes.
    QStringList filesWith(const RunComputer& c, const QByteArray& bytes) const
    {
        const QString inbox = folderOf(c, QStringLiteral("Posteingang"));
        QStringList names;
        for (const QString& name : QDir(inbox).entryList(QDir::Files))
            if (bytesOf(inbox + name) == bytes)
                names << name;
        return names;
    }
    // Each computer runs in turn until what each changed reached every other; the round after finds
    // everything in step.
    void rounds(const QList<RunComputer*>& computers)
    {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            for (RunComputer* c : computers)
                step(*c, round > 1);
        }
    }

    WebDavServer dav{DavServer::Nginx};
};

// The road of two mails with one Message-ID when the user deletes one of them: each member deleted on each
// computer, on a local exchange folder and on one behind nginx.
struct PairRoad
{
    bool nginx;
    bool listCopyDeleted; // else the mail received directly
    bool deletedOnB;      // else on A
};

std::string pairRoadName(const testing::TestParamInfo<PairRoad>& info)
{
    return std::string(info.param.nginx ? "Nginx" : "Local") +
           (info.param.listCopyDeleted ? "ListCopy" : "DirectMail") + (info.param.deletedOnB ? "OnB" : "OnA");
}

class OneMessageIdTwice : public PairStory, public testing::WithParamInterface<PairRoad>
{
protected:
    bool nginx() const override { return GetParam().nginx; }
    // The user's mail program moves the mail of these bytes from the inbox into the deleted items.
    void deleteByMailProgram(const RunComputer& c, const QByteArray& bytes) const
    {
        const QString inbox = folderOf(c, QStringLiteral("Posteingang"));
        for (const QString& name : QDir(inbox).entryList(QDir::Files)) {
            if (bytesOf(inbox + name) == bytes) {
                ASSERT_TRUE(QFile::rename(inbox + name, folderOf(c, QStringLiteral("Gelöschte Objekte")) + name));
                return;
            }
        }
        FAIL() << "no such mail";
    }
};

INSTANTIATE_TEST_SUITE_P(EachMemberOnEachComputer,
                         OneMessageIdTwice,
                         testing::Values(PairRoad{false, true, false},
                                         PairRoad{false, false, false},
                                         PairRoad{false, true, true},
                                         PairRoad{false, false, true},
                                         PairRoad{true, true, false},
                                         PairRoad{true, false, false},
                                         PairRoad{true, true, true},
                                         PairRoad{true, false, true}),
                         pairRoadName);

// The mail the user deleted goes on the other computer too, the one the user kept stays, and both keep their IDs:
// nothing else goes to the deleted items, and a third computer joining later gets the kept mail alone.
TEST_P(OneMessageIdTwice, TheMailTheUserDeletedIsTheOneThatGoes)
{
    const QByteArray direct = mail("Treffen", "treffen@example.org");
    const QByteArray listed = throughList(direct);
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), direct);
    deliver(*a, QString(), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), listed);
    settle(*a, *b);
    ASSERT_EQ(mailsOf(*a).size(), 2);
    expectOnBoth(mailsOf(*a));

    RunComputer& deleting = GetParam().deletedOnB ? *b : *a;
    RunComputer& other = GetParam().deletedOnB ? *a : *b;
    const QByteArray gone = GetParam().listCopyDeleted ? listed : direct;
    const QByteArray kept = GetParam().listCopyDeleted ? direct : listed;
    deleteByMailProgram(deleting, gone);
    const QStringList mails = mailsOf(deleting);
    settle(deleting, other);
    EXPECT_EQ(mailsOf(other), mails);
    for (const RunComputer* c : {a.get(), b.get()}) {
        EXPECT_EQ(bytesIn(*c, QStringLiteral("Posteingang")), QList<QByteArray>{kept});
        EXPECT_EQ(bytesIn(*c, QStringLiteral("Gelöschte Objekte")), QList<QByteArray>{gone});
    }

    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    EXPECT_EQ(bytesIn(c, QStringLiteral("Posteingang")), QList<QByteArray>{kept});
    EXPECT_TRUE(bytesIn(c, QStringLiteral("Gelöschte Objekte")).isEmpty());
    EXPECT_EQ(mailsOf(*a), mails);
    EXPECT_EQ(mailsOf(*b), mails);
}

// One Message-ID delivered apart: a mail that travelled keeps its ID whatever arrives later with its
// Message-ID, and a mail that has not travelled yet travels as a mail of its own. On a local exchange folder
// and on one behind nginx.
class DeliveredApart : public PairStory, public testing::WithParamInterface<bool>
{
protected:
    bool nginx() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(OneMessageId, DeliveredApart, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Nginx" : "Local");
});

// A receives the mail directly and B its mailing-list copy between two runs: each travels to the other
// computer, every run ends well, and a third computer joining later gets both.
TEST_P(DeliveredApart, TheDirectMailHereAndItsListCopyThereBothTravel)
{
    const QByteArray welcome = mail("Willkommen", "willkommen@example.org");
    deliver(*a, QString(), QStringLiteral("1709600000.M1P1Q1.mx:2,S"), welcome);
    settle(*a, *b);
    const QByteArray direct = mail("Treffen", "treffen@example.org");
    const QByteArray listed = throughList(direct);
    deliver(*a, QString(), QStringLiteral("1709638200.M2P1Q1.mx:2,S"), direct);
    deliver(*b, QString(), QStringLiteral("1709638260.M1P2Q1.other:2,S"), listed);
    rounds({a.get(), b.get()});
    QList<QByteArray> all{welcome, direct, listed};
    std::sort(all.begin(), all.end());
    for (const RunComputer* c : {a.get(), b.get()}) {
        EXPECT_EQ(bytesIn(*c, QStringLiteral("Posteingang")), all);
        EXPECT_TRUE(bytesIn(*c, QStringLiteral("Gelöschte Objekte")).isEmpty());
    }

    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    EXPECT_EQ(bytesIn(c, QStringLiteral("Posteingang")), all);
    EXPECT_EQ(mailsOf(c), mailsOf(*a));
    EXPECT_EQ(mailsOf(*b), mailsOf(*a));
}

struct LaterRoad
{
    bool nginx;
    bool below;   // the list copy's SHA-1 sorts below the mail's, else above
    bool deleted; // the user deletes the mail on B, else flags it there
};

class ListCopyLater : public PairStory, public testing::WithParamInterface<LaterRoad>
{
protected:
    bool nginx() const override { return GetParam().nginx; }
};

INSTANTIATE_TEST_SUITE_P(OneMessageId,
                         ListCopyLater,
                         testing::Values(LaterRoad{false, true, true},
                                         LaterRoad{false, false, true},
                                         LaterRoad{false, true, false},
                                         LaterRoad{false, false, false},
                                         LaterRoad{true, true, true},
                                         LaterRoad{true, false, true}),
                         [](const testing::TestParamInfo<LaterRoad>& info) {
                             return std::string(info.param.nginx ? "Nginx" : "Local") +
                                    (info.param.below ? "Below" : "Above") +
                                    (info.param.deleted ? "Deleted" : "Flagged");
                         });

// w1 travelled to all three computers; its list copy w2 arrives on A while the user deletes w1 on B, or flags
// it there. w1 stays deleted on every computer and w2 travels; a flag stays on w1's file; nothing else goes
// to the deleted items, and no mail is written again.
TEST_P(ListCopyLater, AMailThatTravelledKeepsItsIdWhenItsListCopyComesLater)
{
    const QByteArray w1 = mail("Treffen", "treffen@example.org");
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), w1);
    settle(*a, *b);
    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    const QList<RunComputer*> all{a.get(), b.get(), &c};
    for (const RunComputer* computer : all)
        ASSERT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), QList<QByteArray>{w1});

    const QByteArray sha1 = QCryptographicHash::hash(w1, QCryptographicHash::Sha1);
    QByteArray w2 = throughList(w1);
    for (int n = 0; (QCryptographicHash::hash(w2, QCryptographicHash::Sha1) < sha1) != GetParam().below; ++n)
        w2 = throughList(w1) + "Abmelden: https://lists.example.org/" + QByteArray::number(n) + "\r\n";
    deliver(*a, QString(), QStringLiteral("1709700000.M2P1Q1.mx:2,S"), w2);
    const QString inboxOfB = folderOf(*b, QStringLiteral("Posteingang"));
    ASSERT_EQ(filesWith(*b, w1).size(), 1);
    const QString w1OfB = filesWith(*b, w1).first();
    if (GetParam().deleted)
        ASSERT_TRUE(QFile::rename(inboxOfB + w1OfB, folderOf(*b, QStringLiteral("Gelöschte Objekte")) + w1OfB));
    else
        ASSERT_TRUE(QFile::rename(inboxOfB + w1OfB,
                                  inboxOfB + QString(w1OfB).replace(QStringLiteral(":2,"), QStringLiteral(":2,F"))));
    // A file written again has another inode; one renamed (a pin, a flag) keeps it.
    const auto inodesOfW1 = [&] {
        QList<quint64> inodes;
        for (const RunComputer* computer : all)
            for (const QString& name : filesWith(*computer, w1)) {
                struct stat st = {};
                ::stat(QFile::encodeName(folderOf(*computer, QStringLiteral("Posteingang")) + name).constData(), &st);
                inodes << quint64(st.st_ino);
            }
        return inodes;
    };
    const QList<quint64> inodes = inodesOfW1();
    rounds(all);

    for (const RunComputer* computer : all) {
        SCOPED_TRACE(computer == &c ? "c" : computer == b.get() ? "b" : "a");
        QList<QByteArray> inbox = GetParam().deleted ? QList<QByteArray>{w2} : QList<QByteArray>{w1, w2};
        std::sort(inbox.begin(), inbox.end());
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), inbox);
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Gelöschte Objekte")),
                  GetParam().deleted ? QList<QByteArray>{w1} : QList<QByteArray>{});
    }
    if (!GetParam().deleted) {
        // The flag stays on w1's file and no other, and no computer's w1 was written again.
        EXPECT_EQ(inodesOfW1(), inodes);
        const QStringList flaggedOnB =
            QDir(inboxOfB).entryList(QDir::Files).filter(QRegularExpression(QStringLiteral(":2,[A-Z]*F")));
        EXPECT_EQ(flaggedOnB, filesWith(*b, w1));
    }
}

// A mail program renames the mails of A's inbox, or an IMAP move takes them into a subfolder under new names,
// while the user deletes one of them on B and flags another there.
class RenamedByAMailProgram : public PairStory, public testing::WithParamInterface<MailProgram>
{
protected:
    bool nginx() const override { return false; }
    // The inode of the computer's file in the folder that holds the bytes.
    quint64 inodeOf(const RunComputer& c, const QString& folder, const QByteArray& bytes) const
    {
        for (const QString& name : QDir(folderOf(c, folder)).entryList(QDir::Files)) {
            if (bytesOf(folderOf(c, folder) + name) == bytes) {
                struct stat st = {};
                ::stat(QFile::encodeName(folderOf(c, folder) + name).constData(), &st);
                return quint64(st.st_ino);
            }
        }
        return 0;
    }
};

INSTANTIATE_TEST_SUITE_P(EachProgram,
                         RenamedByAMailProgram,
                         testing::ValuesIn(mailPrograms),
                         [](const testing::TestParamInfo<MailProgram>& info) { return std::string(info.param.name); });

// Every mail keeps its ID on A: nothing goes to the deleted items on B or C and nothing comes back unread, the
// mail deleted on B stays deleted on all three, the flag stays on B, and no mail B or C kept is written again.
TEST_P(RenamedByAMailProgram, EveryMailKeepsItsIdAndADeletionElsewhereStays)
{
    const MailProgram& program = GetParam();
    const QByteArray zwei = mail("Zwei", "zwei@example.org");
    const QByteArray drei = mail("Drei", "drei@example.org");
    const QByteArray direct = mail("Treffen", "treffen@example.org");
    const QList<QPair<QString, QByteArray>> delivered = {
        {QStringLiteral("1709638200.M1P1Q1.mx"), mail("Eins", "eins@example.org")},
        {QStringLiteral("1709638260.M2P1Q1.mx"), zwei},
        {QStringLiteral("1709638320.M3P1Q1.mx"), drei},
        {QStringLiteral("1709638380.M4P1Q1.mx"), mail("Vier", "vier@example.org")},
        {QStringLiteral("1709638440.M5P1Q1.mx"), mail("Cron", QByteArray())},
        {QStringLiteral("1709638500.M6P1Q1.mx"), direct},
        {QStringLiteral("1709638560.M7P1Q1.mx"), throughList(direct)},
    };
    QList<QByteArray> every;
    for (const auto& [name, bytes] : delivered) {
        deliver(*a, QString(), name + QStringLiteral(":2,S"), bytes);
        every << bytes;
    }
    std::sort(every.begin(), every.end());
    settle(*a, *b);
    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    const QList<RunComputer*> all{a.get(), b.get(), &c};
    for (const RunComputer* computer : all)
        ASSERT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), every);

    // A move leaves the two mails B changes where they are; a rename takes every mail.
    const QString archive = QStringLiteral("Posteingang/Archiv");
    QList<QByteArray> kept = every;
    kept.removeOne(zwei);
    QList<QByteArray> moved;
    const QString inbox = folderOf(*a, QStringLiteral("Posteingang"));
    const QStringList names = QDir(inbox).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 7);
    for (const char* part : {"/cur", "/new", "/tmp"})
        ASSERT_TRUE(QDir().mkpath(inboxOf(*a) + QStringLiteral("/Archiv") + QLatin1String(part)));
    for (int n = 0; n < names.size(); ++n) {
        const QByteArray bytes = bytesOf(inbox + names[n]);
        if (program.moves && (bytes == zwei || bytes == drei))
            continue;
        const qsizetype colon = names[n].indexOf(QLatin1Char(':'));
        const QString target = (program.moves ? folderOf(*a, archive) : inbox) +
                               program.rename(names[n].left(colon), bytes, n) + names[n].mid(colon);
        if (program.moves) {
            ASSERT_TRUE(QFile::copy(inbox + names[n], target));
            ASSERT_TRUE(QFile::remove(inbox + names[n]));
            moved << bytes;
        } else {
            ASSERT_TRUE(QFile::rename(inbox + names[n], target));
        }
    }
    for (const QByteArray& bytes : std::as_const(moved))
        kept.removeOne(bytes);
    const QString inboxOfB = folderOf(*b, QStringLiteral("Posteingang"));
    ASSERT_EQ(filesWith(*b, zwei).size(), 1);
    ASSERT_EQ(filesWith(*b, drei).size(), 1);
    const QString zweiOfB = filesWith(*b, zwei).first();
    const QString dreiOfB = filesWith(*b, drei).first();
    ASSERT_TRUE(QFile::rename(inboxOfB + zweiOfB, folderOf(*b, QStringLiteral("Gelöschte Objekte")) + zweiOfB));
    ASSERT_TRUE(QFile::rename(inboxOfB + dreiOfB,
                              inboxOfB + QString(dreiOfB).replace(QStringLiteral(":2,"), QStringLiteral(":2,F"))));
    // What B and C keep in the inbox is never written again there.
    const auto inodes = [&] {
        QList<quint64> found;
        for (const RunComputer* computer : {b.get(), &c})
            for (const QByteArray& bytes : std::as_const(kept))
                found << inodeOf(*computer, QStringLiteral("Posteingang"), bytes);
        return found;
    };
    const QList<quint64> before = inodes();

    rounds(all);
    std::sort(moved.begin(), moved.end());
    for (const RunComputer* computer : all) {
        SCOPED_TRACE(computer == &c ? "c" : computer == b.get() ? "b" : "a");
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), kept);
        EXPECT_EQ(bytesIn(*computer, archive), moved);
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Gelöschte Objekte")), QList<QByteArray>{zwei});
    }
    EXPECT_EQ(filesWith(*b, drei),
              QStringList{QString(dreiOfB).replace(QStringLiteral(":2,"), QStringLiteral(":2,F"))});
    EXPECT_EQ(inodes(), before);
}

// The first runs after the update from the version that kept no record of the IDs it gave: its stores are
// as it left them (each mail alone with its Message-ID under that Message-ID's ID), without `entryids`.
class RecordlessUpdate : public PairStory
{
protected:
    bool nginx() const override { return false; }
    void update(const QList<RunComputer*>& computers) const
    {
        for (const RunComputer* c : computers) {
            const QString record = storeOf(*c) + QStringLiteral("/Persönliche Ordner/entryids");
            ASSERT_TRUE(QFile::remove(record)) << record.toStdString();
        }
    }
};

// At the update A's user moves a mail that travelled from the inbox into a folder that travelled too: it
// arrives on B as a move, and nothing goes to the deleted items.
TEST_F(RecordlessUpdate, AMailMovedAtTheUpdateArrivesAsAMove)
{
    const QByteArray alt = mail("Alt", "alt@example.org");
    const QByteArray umzug = mail("Umzug", "umzug@example.org");
    deliver(*a, QStringLiteral("Archiv"), QStringLiteral("1709600000.M1P1Q1.mx:2,S"), alt);
    deliver(*a, QString(), QStringLiteral("1709638200.M2P1Q1.mx:2,S"), umzug);
    settle(*a, *b);
    update({a.get(), b.get()});
    ASSERT_TRUE(
        QFile::rename(folderOf(*a, QStringLiteral("Posteingang")) + QStringLiteral("1709638200.M2P1Q1.mx:2,S"),
                      folderOf(*a, QStringLiteral("Posteingang/Archiv")) + QStringLiteral("1709638200.M2P1Q1.mx:2,S")));
    settle(*a, *b);
    QList<QByteArray> archive{alt, umzug};
    std::sort(archive.begin(), archive.end());
    for (const RunComputer* computer : {a.get(), b.get()}) {
        EXPECT_TRUE(bytesIn(*computer, QStringLiteral("Posteingang")).isEmpty());
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Posteingang/Archiv")), archive);
        EXPECT_TRUE(bytesIn(*computer, QStringLiteral("Gelöschte Objekte")).isEmpty());
    }
}

class UpdatedFromTheRecordlessVersion : public RecordlessUpdate, public testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(ListCopySortsBelowOrAbove,
                         UpdatedFromTheRecordlessVersion,
                         testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Below" : "Above");
                         });

// w1 travelled to all three computers; at the update its list copy w2 arrives on A while the user deletes w1
// on B. w1 stays deleted on every computer and w2 travels.
TEST_P(UpdatedFromTheRecordlessVersion, AListCopyArrivingAtTheUpdateLeavesTheDeletionElsewhere)
{
    const QByteArray w1 = mail("Treffen", "treffen@example.org");
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), w1);
    settle(*a, *b);
    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    const QList<RunComputer*> all{a.get(), b.get(), &c};
    update(all);

    const QByteArray sha1 = QCryptographicHash::hash(w1, QCryptographicHash::Sha1);
    QByteArray w2 = throughList(w1);
    for (int n = 0; (QCryptographicHash::hash(w2, QCryptographicHash::Sha1) < sha1) != GetParam(); ++n)
        w2 = throughList(w1) + "Abmelden: https://lists.example.org/" + QByteArray::number(n) + "\r\n";
    deliver(*a, QString(), QStringLiteral("1709700000.M2P1Q1.mx:2,S"), w2);
    const QString inboxOfB = folderOf(*b, QStringLiteral("Posteingang"));
    ASSERT_EQ(filesWith(*b, w1).size(), 1);
    const QString w1OfB = filesWith(*b, w1).first();
    ASSERT_TRUE(QFile::rename(inboxOfB + w1OfB, folderOf(*b, QStringLiteral("Gelöschte Objekte")) + w1OfB));
    rounds(all);
    for (const RunComputer* computer : all) {
        SCOPED_TRACE(computer == &c ? "c" : computer == b.get() ? "b" : "a");
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), QList<QByteArray>{w2});
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Gelöschte Objekte")), QList<QByteArray>{w1});
    }
}

// After the update A receives a mail directly and B its list copy: both travel and every run ends well.
TEST_P(UpdatedFromTheRecordlessVersion, TwoCopiesDeliveredApartAtTheUpdateBothTravel)
{
    const QByteArray welcome = mail("Willkommen", "willkommen@example.org");
    deliver(*a, QString(), QStringLiteral("1709600000.M1P1Q1.mx:2,S"), welcome);
    settle(*a, *b);
    update({a.get(), b.get()});
    const QByteArray direct = mail("Treffen", "treffen@example.org");
    QByteArray listed = throughList(direct);
    for (int n = 0; (QCryptographicHash::hash(listed, QCryptographicHash::Sha1) <
                     QCryptographicHash::hash(direct, QCryptographicHash::Sha1)) != GetParam();
         ++n)
        listed = throughList(direct) + "Abmelden: https://lists.example.org/" + QByteArray::number(n) + "\r\n";
    deliver(*a, QString(), QStringLiteral("1709638200.M2P1Q1.mx:2,S"), direct);
    deliver(*b, QString(), QStringLiteral("1709638260.M1P2Q1.other:2,S"), listed);
    rounds({a.get(), b.get()});
    QList<QByteArray> every{welcome, direct, listed};
    std::sort(every.begin(), every.end());
    for (const RunComputer* computer : {a.get(), b.get()}) {
        EXPECT_EQ(bytesIn(*computer, QStringLiteral("Posteingang")), every);
        EXPECT_TRUE(bytesIn(*computer, QStringLiteral("Gelöschte Objekte")).isEmpty());
    }
}

} // namespace

// Mails that each computer flagged its own way, moved by A's mail program into another folder under new names
// (an IMAP move), one out of the inbox into a subfolder and one the other way.
class MovedByAMailProgram : public PairStory
{
protected:
    bool nginx() const override { return false; }
    // The computer's file in the folder that holds the bytes, by name.
    QString fileWith(const RunComputer& c, const QString& folder, const QByteArray& bytes) const
    {
        for (const QString& name : QDir(folderOf(c, folder)).entryList(QDir::Files))
            if (bytesOf(folderOf(c, folder) + name) == bytes)
                return name;
        return {};
    }
    // The mail program gives the mail these flags: it renames the file.
    void flag(const RunComputer& c, const QString& folder, const QByteArray& bytes, const QString& flags) const
    {
        const QString name = fileWith(c, folder, bytes);
        ASSERT_FALSE(name.isEmpty());
        const QString flagged = name.left(name.indexOf(QLatin1Char(':'))) + QStringLiteral(":2,") + flags;
        ASSERT_TRUE(QFile::rename(folderOf(c, folder) + name, folderOf(c, folder) + flagged));
    }
    quint64 inodeOf(const QString& path) const
    {
        struct stat st = {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return quint64(st.st_ino);
    }
};

// The move arrives on B and C as a move of the file each holds: it keeps the flags that computer gave it and
// takes a fresh name in its new folder, without the UID mbsync gave it in the old one; nothing goes through
// the deleted items, and every run ends well.
TEST_F(MovedByAMailProgram, AMovedMailKeepsTheFlagsEachComputerGaveIt)
{
    const QString inbox = QStringLiteral("Posteingang");
    const QString archive = QStringLiteral("Posteingang/Archiv");
    const QByteArray eins = mail("Eins", "eins@example.org");
    const QByteArray zwei = mail("Zwei", "zwei@example.org");
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), eins);
    deliver(*a, QStringLiteral("Archiv"), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), zwei);
    settle(*a, *b);
    RunComputer c(dir, QStringLiteral("c"), exchange);
    joinThird(c);
    const QList<RunComputer*> all{a.get(), b.get(), &c};
    // Each computer's own flags: A answered, B flagged, C flagged and answered.
    const QStringList flags{QStringLiteral("RS"), QStringLiteral("FS"), QStringLiteral("FRS")};
    for (int n = 0; n < all.size(); ++n) {
        flag(*all[n], inbox, eins, flags[n]);
        flag(*all[n], archive, zwei, flags[n]);
    }
    // B's and C's mbsync gave the files UIDs of their folders.
    for (RunComputer* computer : {b.get(), &c}) {
        for (const auto& [folder, bytes] : {std::pair{inbox, eins}, std::pair{archive, zwei}}) {
            const QString name = fileWith(*computer, folder, bytes);
            const qsizetype colon = name.indexOf(QLatin1Char(':'));
            ASSERT_TRUE(QFile::rename(folderOf(*computer, folder) + name,
                                      folderOf(*computer, folder) + name.left(colon) + QStringLiteral(",U=7") +
                                          name.mid(colon)));
        }
    }
    const auto names = [&] {
        QStringList found;
        for (RunComputer* computer : {b.get(), &c})
            found << fileWith(*computer, inbox, eins) << fileWith(*computer, archive, zwei);
        return found;
    };
    const QStringList before = names();
    QList<quint64> inodes;
    for (RunComputer* computer : {b.get(), &c})
        inodes << inodeOf(folderOf(*computer, inbox) + fileWith(*computer, inbox, eins))
               << inodeOf(folderOf(*computer, archive) + fileWith(*computer, archive, zwei));
    // A's mail program moves eins into Archiv and zwei into the inbox, each under a name of its own.
    const QString einsOfA = fileWith(*a, inbox, eins);
    const QString zweiOfA = fileWith(*a, archive, zwei);
    ASSERT_TRUE(QFile::rename(folderOf(*a, inbox) + einsOfA,
                              folderOf(*a, archive) + QStringLiteral("1765880201.4243_1.laptop,U=1:2,RS")));
    ASSERT_TRUE(QFile::rename(folderOf(*a, archive) + zweiOfA,
                              folderOf(*a, inbox) + QStringLiteral("1765880202.4243_2.laptop,U=2:2,RS")));

    rounds(all);
    for (int n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytesIn(*all[n], inbox), QList<QByteArray>{zwei});
        EXPECT_EQ(bytesIn(*all[n], archive), QList<QByteArray>{eins});
        EXPECT_EQ(bytesIn(*all[n], QStringLiteral("Gelöschte Objekte")), QList<QByteArray>());
        EXPECT_TRUE(fileWith(*all[n], archive, eins).endsWith(QStringLiteral(":2,") + flags[n]))
            << fileWith(*all[n], archive, eins).toStdString();
        EXPECT_TRUE(fileWith(*all[n], inbox, zwei).endsWith(QStringLiteral(":2,") + flags[n]))
            << fileWith(*all[n], inbox, zwei).toStdString();
    }
    // B's and C's files went to their new folders, never written again, under names of their own there.
    QStringList after;
    QList<quint64> moved;
    for (RunComputer* computer : {b.get(), &c}) {
        after << fileWith(*computer, archive, eins) << fileWith(*computer, inbox, zwei);
        moved << inodeOf(folderOf(*computer, archive) + fileWith(*computer, archive, eins))
              << inodeOf(folderOf(*computer, inbox) + fileWith(*computer, inbox, zwei));
    }
    for (qsizetype n = 0; n < after.size(); ++n) {
        EXPECT_FALSE(after[n].contains(QStringLiteral(",U="))) << after[n].toStdString();
        EXPECT_NE(after[n].section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0),
                  before[n].section(QLatin1Char(','), 0, 0))
            << after[n].toStdString();
    }
    EXPECT_EQ(moved, inodes);
}

// Mails of the inbox that travelled to B and to C, which joined later, each flagged its own way on every
// computer: A answered, B flagged, C flagged and answered.
class FlaggedOnThree : public MovedByAMailProgram
{
protected:
    const QString inbox = QStringLiteral("Posteingang");
    const QStringList flags{QStringLiteral("RS"), QStringLiteral("FS"), QStringLiteral("FRS")};
    std::unique_ptr<RunComputer> c;
    QList<RunComputer*> all;

    // The mails have travelled and are flagged on every computer.
    void flagged(const QList<QByteArray>& mails)
    {
        settle(*a, *b);
        c = std::make_unique<RunComputer>(dir, QStringLiteral("c"), exchange);
        joinThird(*c);
        all = {a.get(), b.get(), c.get()};
        for (int n = 0; n < all.size(); ++n)
            for (const QByteArray& bytes : mails)
                flag(*all[n], inbox, bytes, flags[n]);
    }
};

// The mails of a folder B's store has seen, when B's record of IDs is cut to half (a full disk, a crash): the
// mails that lost their lines are the mails they were.
class RecordCutShort : public FlaggedOnThree
{
};

// They keep the IDs they travelled under: nothing goes through any computer's deleted items, nothing comes
// back unflagged, and every computer keeps the flags it gave.
TEST_F(RecordCutShort, AMailWhoseLineWentKeepsTheIdItTravelledUnder)
{
    QList<QByteArray> mails;
    for (int n = 0; n < 6; ++n) {
        mails << mail("Nachricht " + QByteArray::number(n), "n" + QByteArray::number(n) + "@example.org");
        deliver(*a, QString(), QStringLiteral("17096382%1.M%1P1Q1.mx:2,S").arg(10 + n), mails.last());
    }
    std::sort(mails.begin(), mails.end());
    flagged(mails);
    QFile record(storeOf(*b) + QStringLiteral("/Persönliche Ordner/entryids"));
    ASSERT_GT(record.size(), 0);
    ASSERT_TRUE(record.resize(record.size() / 2));

    rounds(all);
    for (int n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytesIn(*all[n], inbox), mails);
        EXPECT_EQ(bytesIn(*all[n], QStringLiteral("Gelöschte Objekte")), QList<QByteArray>());
        for (const QByteArray& bytes : std::as_const(mails)) {
            EXPECT_TRUE(fileWith(*all[n], inbox, bytes).endsWith(QStringLiteral(":2,") + flags[n]))
                << fileWith(*all[n], inbox, bytes).toStdString();
        }
    }
}

// A mail each computer flagged its own way, written anew under another name by A's mail program (as programs
// that edit labels do: the old file goes, a file with the new bytes comes).
class RewrittenByAMailProgram : public FlaggedOnThree
{
};

// The rewrite arrives as a change of that mail: every computer holds the new bytes in the inbox with the flags
// it gave, and nothing goes through any computer's deleted items.
TEST_F(RewrittenByAMailProgram, TheRewriteIsAChangeOfTheMailAndKeepsTheFlags)
{
    const QByteArray eins = mail("Eins", "eins@example.org");
    const QByteArray zwei = mail("Zwei", "zwei@example.org");
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), eins);
    deliver(*a, QString(), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), zwei);
    flagged({eins});
    const QByteArray labelled = mail("Eins", "eins@example.org", "X-Keywords: wichtig\r\n");
    const QString old = fileWith(*a, inbox, eins);
    ASSERT_FALSE(old.isEmpty());
    dir.write(folderOf(*a, inbox).mid(dir.path().size() + 1) + QStringLiteral("1765880300.M9P2Q1.laptop:2,RS"),
              labelled);
    ASSERT_TRUE(QFile::remove(folderOf(*a, inbox) + old));

    rounds(all);
    QList<QByteArray> expected{labelled, zwei};
    std::sort(expected.begin(), expected.end());
    for (int n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytesIn(*all[n], inbox), expected);
        EXPECT_EQ(bytesIn(*all[n], QStringLiteral("Gelöschte Objekte")), QList<QByteArray>());
        EXPECT_TRUE(fileWith(*all[n], inbox, labelled).endsWith(QStringLiteral(":2,") + flags[n]))
            << fileWith(*all[n], inbox, labelled).toStdString();
    }
}

// Two mails of one Message-ID in two folders of A's inbox, as mail programs and mailing lists make them: the one
// in the inbox each computer flagged its own way, its twin in Archiv.
struct Twins
{
    const char* name;
    QByteArray mail;
    QByteArray twin;
    bool twinLater; // the twin came after the mail had travelled
};

// A received copy sent back to the sender by the server.
QByteArray receivedBack(const QByteArray& sent)
{
    return "Return-Path: <anna@example.org>\r\nDelivered-To: anna@example.org\r\n" + sent;
}

const QByteArray kCc = mail("Treffen", "treffen@example.org", "Cc: verein@lists.example.org\r\n");
const QByteArray kSent = mail("Angebot", "angebot@example.org");
const QByteArray kLabelled = mail("Rechnung", "rechnung@example.org", "X-Keywords: Steuer\r\n");
const QByteArray kDraft = mail("Entwurf", "entwurf@example.org");

const Twins twinsOfMailPrograms[] = {
    {"ListCopyBesideCcCopy", kCc, throughList(kCc), true},
    {"ReceivedCopyBesideSentCopy", receivedBack(kSent), kSent, false},
    {"LabelCopiesAlike", kLabelled, kLabelled, false},
    {"DraftSavedTwice", kDraft, QByteArray(kDraft).replace("Text zu", "Noch ein Text zu"), true},
};

struct TwinRoad
{
    Twins twins;
    bool moved; // into Ablage under a new name, else renamed in place
};

void PrintTo(const TwinRoad& road, std::ostream* out)
{
    *out << road.twins.name << (road.moved ? " moved" : " renamed");
}

class MovedBesideATwin : public MovedByAMailProgram, public testing::WithParamInterface<TwinRoad>
{
};

INSTANTIATE_TEST_SUITE_P(OneMessageIdInTwoFolders,
                         MovedBesideATwin,
                         testing::ValuesIn([] {
                             std::vector<TwinRoad> roads;
                             for (const Twins& twins : twinsOfMailPrograms)
                                 for (const bool moved : {true, false})
                                     roads.push_back({twins, moved});
                             return roads;
                         }()),
                         [](const testing::TestParamInfo<TwinRoad>& info) {
                             return std::string(info.param.twins.name) +
                                    (info.param.moved ? "MovedUnderANewName" : "RenamedInPlace");
                         });

// A's mail program moves the mail into Ablage under a new name (an IMAP move) or renames it in place (as
// offlineimap does) while B's user deletes the twin: the mail keeps its ID, so it arrives on B as B's own file
// moved or left, with B's flags, and goes through no deleted items; the twin goes to them.
TEST_P(MovedBesideATwin, TheMovedMailKeepsItsIdAndFlagsAndTheTwinGoes)
{
    const Twins& twins = GetParam().twins;
    const QString inbox = QStringLiteral("Posteingang");
    const QString archive = QStringLiteral("Posteingang/Archiv");
    const QString filed = QStringLiteral("Posteingang/Ablage");
    const QString deleted = QStringLiteral("Gelöschte Objekte");
    const QByteArray notiz = mail("Notiz", "notiz@example.org");
    deliver(*a, QString(), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), twins.mail);
    deliver(*a, QStringLiteral("Ablage"), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), notiz);
    if (twins.twinLater)
        settle(*a, *b);
    deliver(*a, QStringLiteral("Archiv"), QStringLiteral("1709638320.M3P1Q1.mx:2,S"), twins.twin);
    settle(*a, *b);
    const QList<RunComputer*> all{a.get(), b.get()};
    const QStringList flags{QStringLiteral("RS"), QStringLiteral("FS")};
    for (int n = 0; n < all.size(); ++n)
        flag(*all[n], inbox, twins.mail, flags[n]);
    settle(*a, *b);
    for (const RunComputer* c : all) {
        ASSERT_EQ(bytesIn(*c, inbox), QList<QByteArray>{twins.mail});
        ASSERT_EQ(bytesIn(*c, archive), QList<QByteArray>{twins.twin});
    }
    const quint64 inodeOnB = inodeOf(folderOf(*b, inbox) + fileWith(*b, inbox, twins.mail));

    const QString onA = fileWith(*a, inbox, twins.mail);
    const QString there = GetParam().moved ? filed : inbox;
    ASSERT_TRUE(QFile::rename(folderOf(*a, inbox) + onA,
                              folderOf(*a, there) + QStringLiteral("1765880201.4243_1.laptop,U=1:2,RS")));
    const QString twinOnB = fileWith(*b, archive, twins.twin);
    ASSERT_TRUE(QFile::rename(folderOf(*b, archive) + twinOnB, folderOf(*b, deleted) + twinOnB));

    rounds(all);
    for (int n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytesIn(*all[n], inbox), GetParam().moved ? QList<QByteArray>{} : QList<QByteArray>{twins.mail});
        QList<QByteArray> inAblage{notiz};
        if (GetParam().moved)
            inAblage << twins.mail;
        std::sort(inAblage.begin(), inAblage.end());
        EXPECT_EQ(bytesIn(*all[n], filed), inAblage);
        EXPECT_EQ(bytesIn(*all[n], archive), QList<QByteArray>{});
        EXPECT_TRUE(fileWith(*all[n], there, twins.mail).endsWith(QStringLiteral(":2,") + flags[n]))
            << fileWith(*all[n], there, twins.mail).toStdString();
        // Label copies alike: the one deleted goes without a copy to the deleted items where another is kept.
        const QList<QByteArray> gone = bytesIn(*all[n], deleted);
        if (twins.mail != twins.twin)
            EXPECT_EQ(gone, QList<QByteArray>{twins.twin});
        else
            EXPECT_LE(gone.size(), 1);
    }
    EXPECT_EQ(inodeOf(folderOf(*b, there) + fileWith(*b, there, twins.mail)), inodeOnB);
}

// A's mail program moves a mail each computer flagged its own way right after A's run looked at Ablage, whose
// items are looked at before the inbox's: out of the inbox into Ablage (the run finds the old name gone and
// the new one not yet there) or out of Ablage into the inbox (it finds both).
class MovedDuringTheRun : public MovedByAMailProgram, public testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(BothWays, MovedDuringTheRun, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "IntoAblage" : "IntoTheInbox");
});

// The run takes the move for neither a deletion nor a new mail; the next runs find it in its new folder under
// its ID: B moves its own file, with B's flags, and nothing goes through any computer's deleted items.
TEST_P(MovedDuringTheRun, TheMoveSettlesWithoutATripThroughTheDeletedItems)
{
    const QString inbox = QStringLiteral("Posteingang");
    const QString filed = QStringLiteral("Posteingang/Ablage");
    const QString from = GetParam() ? inbox : filed;
    const QString to = GetParam() ? filed : inbox;
    const QByteArray umzug = mail("Umzug", "umzug@example.org");
    const QByteArray bleibt = mail("Bleibt", "bleibt@example.org");
    const QByteArray notiz = mail("Notiz", "notiz@example.org");
    deliver(*a, QString(), QStringLiteral("1709638140.M0P1Q1.mx:2,S"), bleibt);
    deliver(*a, QStringLiteral("Ablage"), QStringLiteral("1709638200.M1P1Q1.mx:2,S"), notiz);
    deliver(*a, GetParam() ? QString() : QStringLiteral("Ablage"), QStringLiteral("1709638260.M2P1Q1.mx:2,S"), umzug);
    settle(*a, *b);
    const QList<RunComputer*> all{a.get(), b.get()};
    const QStringList flags{QStringLiteral("RS"), QStringLiteral("FS")};
    for (int n = 0; n < all.size(); ++n)
        flag(*all[n], from, umzug, flags[n]);
    settle(*a, *b);
    const quint64 inodeOnB = inodeOf(folderOf(*b, from) + fileWith(*b, from, umzug));

    QStringList looked;
    bool moved = false;
    vuskConnector_Outlook::AfterLook = [&](const QString& dir) {
        looked << QFileInfo(dir).fileName();
        if (moved || QFileInfo(dir).fileName() != QLatin1String("Ablage"))
            return;
        const QString name = fileWith(*a, from, umzug);
        moved = QFile::rename(folderOf(*a, from) + name,
                              folderOf(*a, to) + QStringLiteral("1765880201.4243_1.laptop,U=1:2,RS"));
    };
    on(*a);
    a->run(kDeleteBothWays);
    vuskConnector_Outlook::AfterLook = nullptr;
    ASSERT_TRUE(moved);
    ASSERT_LT(looked.indexOf(QStringLiteral("Ablage")), looked.indexOf(QStringLiteral("Posteingang")));
    // Found gone from the inbox and not yet in Ablage, the inbox waits, and the run says what it left; found in
    // the inbox and then gone from Ablage, the run carries the whole move.
    const QString events = a->recorder.events.join(QLatin1Char('\n'));
    EXPECT_EQ(events.contains(QStringLiteral("die Mail \"Umzug\" wurde während des Abgleichs verschoben - sie wird "
                                             "beim nächsten Abgleich übernommen")),
              GetParam())
        << events.toStdString();
    EXPECT_EQ(reportedFailure(*a), GetParam()) << events.toStdString();
    // After every run each computer holds the mail once and nothing lies in its deleted items.
    const auto once = [&] {
        for (const RunComputer* c : all) {
            EXPECT_EQ(bytesIn(*c, from).count(umzug) + bytesIn(*c, to).count(umzug), 1);
            EXPECT_EQ(bytesIn(*c, QStringLiteral("Gelöschte Objekte")), QList<QByteArray>{});
        }
    };
    once();
    // B first: it takes whatever A's run left before A's next run could mend it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (RunComputer* c : {b.get(), a.get()}) {
            step(*c, round > 1);
            once();
        }
    }
    for (int n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        QList<QByteArray> there{GetParam() ? notiz : bleibt, umzug};
        std::sort(there.begin(), there.end());
        EXPECT_EQ(bytesIn(*all[n], from), QList<QByteArray>{GetParam() ? bleibt : notiz});
        EXPECT_EQ(bytesIn(*all[n], to), there);
        EXPECT_EQ(bytesIn(*all[n], QStringLiteral("Gelöschte Objekte")), QList<QByteArray>{});
        EXPECT_TRUE(fileWith(*all[n], to, umzug).endsWith(QStringLiteral(":2,") + flags[n]))
            << fileWith(*all[n], to, umzug).toStdString();
    }
    EXPECT_EQ(inodeOf(folderOf(*b, to) + fileWith(*b, to, umzug)), inodeOnB);
}
