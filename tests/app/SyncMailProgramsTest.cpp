// Runs of the real program on three computers whose configuration holds the store's inbox with its folder
// Projekte; B's store is also the Maildir mbsync keeps in step with the user's IMAP account on a Dovecot, which
// the user reaches from other mail programs too.
#include "ImapAccount.h"
#include "MailComputer.h"

#include <QCryptographicHash>
#include <QMap>

#include <algorithm>

namespace {

const QString kInbox = QStringLiteral("Posteingang");
const QString kProjects = QStringLiteral("Posteingang/Projekte");

QString subjectOf(int n)
{
    return QStringLiteral("Nachricht %1").arg(n, 2, 10, QLatin1Char('0'));
}

QByteArray mailOf(int n, const QByteArray& moreHeader = {})
{
    return QStringLiteral("From: Anna <anna@example.org>\r\nTo: Bert <bert@example.org>\r\nSubject: %1\r\n"
                          "Message-ID: <n%2@laptop.example>\r\nDate: Tue, 05 Mar 2024 12:30:00 +0000\r\n")
               .arg(subjectOf(n))
               .arg(n, 2, 10, QLatin1Char('0'))
               .toUtf8() +
           moreHeader + "\r\nHallo.\r\n";
}

QByteArray messageIdOf(int n)
{
    return QStringLiteral("<n%1@").arg(n, 2, 10, QLatin1Char('0')).toUtf8();
}

const QString kArchive = QStringLiteral("Posteingang/Archiv");

// The folder of the account that is the store's folder.
QString imapFolder(const QString& folder)
{
    return folder == kInbox ? QStringLiteral("INBOX") : folder.mid(kInbox.size() + 1);
}

class MailProgramsBeside : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ImapAccount::Installed())
            GTEST_SKIP() << "no Dovecot or mbsync on this machine";
        QString error;
        ASSERT_TRUE(imap.start(&error)) << error.toStdString();
        QDir().mkpath(exchange);
    }

    QString top(const MailComputer& c) const { return c.mail + QStringLiteral("/Persönliche Ordner/"); }
    // The files of the folder's mails, by name.
    QStringList filesIn(const MailComputer& c, const QString& folder) const
    {
        QStringList files;
        for (const char* part : {"/cur/", "/new/"})
            for (const QString& name : QDir(top(c) + folder + QLatin1String(part)).entryList(QDir::Files))
                files << top(c) + folder + QLatin1String(part) + name;
        return files;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The subjects of the folder's mails, sorted: a mail held twice is named twice.
    QStringList subjectsIn(const MailComputer& c, const QString& folder) const
    {
        QStringList subjects;
        for (const QString& file : filesIn(c, folder)) {
            const QByteArray bytes = bytesOf(file);
            const qsizetype at = bytes.indexOf("Subject: ") + 9;
            // mbsync keeps a mail it fetched with the line ends of the Maildir's system.
            subjects << QString::fromUtf8(bytes.mid(at, bytes.indexOf('\n', at) - at)).trimmed();
        }
        subjects.sort();
        return subjects;
    }
    // The file of the folder that holds the mail.
    QString fileOf(const MailComputer& c, const QString& folder, int n) const
    {
        for (const QString& file : filesIn(c, folder))
            if (bytesOf(file).contains(QByteArray(QByteArray("Message-ID: ") + messageIdOf(n))))
                return file;
        return {};
    }
    void deliver(const MailComputer& c, const QString& folder, int n) const
    {
        for (const char* part : {"/cur", "/new", "/tmp"})
            QDir().mkpath(top(c) + folder + QLatin1String(part));
        writeFileAt(top(c) + folder + QStringLiteral("/cur/%1.M%2P7.laptop:2,S").arg(1765000000 + n).arg(n), mailOf(n));
    }

    void sync(const MailComputer& c, const char* name)
    {
        const ProgramRun run = c.run();
        EXPECT_EQ(run.status, 0) << name << ": " << shown(run, c);
    }
    void mbsync()
    {
        const MailProgramRun run = imap.mbsync(b.inbox());
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << run.output.toStdString();
    }
    void onImap(const QString& command, const QStringList& args, const QByteArray& input = {})
    {
        const MailProgramRun run = imap.doveadm(command, args, input);
        ASSERT_EQ(run.status, 0) << command.toStdString() << ' ' << args.join(QLatin1Char(' ')).toStdString() << ": "
                                 << run.output.toStdString();
    }
    // Each computer in turn, mbsync before and after B's runs, until what each changed reached every other.
    void passes()
    {
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            mbsync();
            sync(a, "A");
            sync(b, "B");
            mbsync();
            sync(c, "C");
        }
    }
    // Every computer and the account hold each mail once, in the folder the model names, and no computer
    // holds one among its deleted items.
    void expectEverywhere(const QMap<QString, QStringList>& model)
    {
        for (const MailComputer* computer : {&a, &b, &c}) {
            SCOPED_TRACE(computer == &a ? "A" : computer == &b ? "B" : "C");
            for (auto it = model.cbegin(); it != model.cend(); ++it)
                EXPECT_EQ(subjectsIn(*computer, it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(subjectsIn(*computer, QStringLiteral("Gelöschte Objekte")), QStringList());
        }
        for (auto it = model.cbegin(); it != model.cend(); ++it)
            EXPECT_EQ(imap.count(imapFolder(it.key())), it.value().size()) << it.key().toStdString();
    }

    ImapAccount imap;
    TempDir root;
    QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
    // Deletions go both ways, as a mail program's user wants them.
    const QString bothWays = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    MailComputer a{root, QStringLiteral("a"), exchange, bothWays};
    MailComputer b{root, QStringLiteral("b"), exchange, bothWays};
    MailComputer c{root, QStringLiteral("c"), exchange, bothWays};
};

// A mail moved on A into another folder reaches B, whose mbsync keeps that folder with the account: mbsync
// takes it as a new mail of the folder there. Then ten rounds in which A's mail program moves a mail, C's
// moves one under a new name, the user moves one on the account and a mail arrives there and on C: every run
// of mbsync and of the program ends well, and every mail is in its folder once on every computer and the
// account.
TEST_F(MailProgramsBeside, AMailMovedElsewhereReachesMbsyncAsAMailOfItsNewFolder)
{
    QMap<QString, QStringList> model;
    for (int n = 1; n <= 8; ++n) {
        const QString folder = n <= 6 ? kInbox : kProjects;
        deliver(a, folder, n);
        model[folder] << subjectOf(n);
    }
    sync(a, "A");
    sync(b, "B");
    mbsync();
    sync(b, "B");
    sync(c, "C");
    sync(a, "A");
    expectEverywhere(model);
    ASSERT_FALSE(HasFailure());

    const auto move = [&](const QString& from, const QString& to, int n) {
        model[from].removeOne(subjectOf(n));
        model[to] << subjectOf(n);
        model[to].sort();
    };
    const auto numberOf = [](const QString& subject) { return subject.right(2).toInt(); };
    // A's mail program moves the mail under the name it had.
    const auto moveOnA = [&](const QString& from, const QString& to, int n) {
        const QString file = fileOf(a, from, n);
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(QFile::rename(file, top(a) + to + QStringLiteral("/cur/") + QFileInfo(file).fileName()));
        move(from, to, n);
    };
    moveOnA(kInbox, kProjects, 1);
    sync(a, "A");
    sync(b, "B");
    mbsync();
    sync(b, "B");
    sync(c, "C");
    passes();
    expectEverywhere(model);
    ASSERT_FALSE(HasFailure());

    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const QString there = round % 2 ? kInbox : kProjects;
        const QString here = round % 2 ? kProjects : kInbox;
        QList<int> taken;
        const auto pick = [&](const QString& folder, bool last) {
            QStringList free = model[folder];
            free.removeIf([&](const QString& subject) { return taken.contains(numberOf(subject)); });
            const int n = numberOf(last ? free.last() : free.first());
            taken << n;
            return n;
        };
        moveOnA(there, here, pick(there, false));
        // C's mail program moves one the other way under a name of its own, with the flags it had.
        const int onC = pick(here, true);
        const QString file = fileOf(c, here, onC);
        ASSERT_FALSE(file.isEmpty());
        const QString flags = file.mid(file.lastIndexOf(QLatin1String(":2,")));
        ASSERT_TRUE(QFile::rename(
            file,
            top(c) + there + QStringLiteral("/cur/%1.M%2P8.c-laptop").arg(1766000000 + round).arg(round) + flags));
        move(here, there, onC);
        // The user files one away on the account, from the inbox two rounds in three.
        const QString fromOnImap = round % 3 ? kInbox : kProjects;
        const QString toOnImap = round % 3 ? kProjects : kInbox;
        const int filed = pick(fromOnImap, true);
        onImap(QStringLiteral("move"),
               {imapFolder(toOnImap),
                QStringLiteral("mailbox"),
                imapFolder(fromOnImap),
                QStringLiteral("header"),
                QStringLiteral("message-id"),
                QString::fromLatin1(messageIdOf(filed))});
        move(fromOnImap, toOnImap, filed);
        // New mail on the account and on C.
        onImap(QStringLiteral("save"), {QStringLiteral("-m"), QStringLiteral("INBOX")}, mailOf(20 + round));
        model[kInbox] << subjectOf(20 + round);
        model[kInbox].sort();
        deliver(c, kProjects, 40 + round);
        model[kProjects] << subjectOf(40 + round);
        model[kProjects].sort();

        passes();
        expectEverywhere(model);
        if (HasFailure())
            break;
    }
}

// A mail that reached B after the stores' first look, so its ID is not that of its Message-ID, is written
// anew on the account with a header added (a label), and mbsync takes it to B under a new name. The rewrite
// reaches A and C as a change of that mail: each keeps the flags it gave it, the mail keeps its ID (the data
// file the exchange folder holds for it), and nothing goes through any computer's deleted items.
TEST_F(MailProgramsBeside, AMailReceivedAndRewrittenUnderANewNameKeepsItsIdAndFlags)
{
    deliver(a, kInbox, 1);
    sync(a, "A");
    sync(b, "B");
    mbsync();
    sync(b, "B");
    sync(c, "C");
    deliver(a, kInbox, 2);
    sync(a, "A");
    passes();
    const QMap<QString, QStringList> model{{kInbox, {subjectOf(1), subjectOf(2)}}};
    expectEverywhere(model);
    ASSERT_FALSE(HasFailure());

    // Each computer's own flags: A answered, B flagged (which mbsync takes to the account), C both.
    const QList<QPair<const MailComputer*, QString>> flags{
        {&a, QStringLiteral("RS")}, {&b, QStringLiteral("FS")}, {&c, QStringLiteral("FRS")}};
    for (const auto& [computer, given] : flags) {
        const QString file = fileOf(*computer, kInbox, 2);
        ASSERT_FALSE(file.isEmpty());
        const QString flagged = top(*computer) + kInbox + QStringLiteral("/cur/") +
                                QFileInfo(file).fileName().section(QLatin1Char(':'), 0, 0) + QStringLiteral(":2,") +
                                given;
        ASSERT_TRUE(QFile::rename(file, flagged));
    }
    passes();
    const auto exchangeFiles = [&] {
        return QDir(exchange).entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name);
    };
    const QStringList before = exchangeFiles();

    const QByteArray labelled = mailOf(2, "X-Keywords: wichtig\r\n");
    const QStringList ofTheMail{QStringLiteral("mailbox"),
                                QStringLiteral("INBOX"),
                                QStringLiteral("header"),
                                QStringLiteral("message-id"),
                                QString::fromLatin1(messageIdOf(2))};
    onImap(QStringLiteral("expunge"), ofTheMail);
    onImap(QStringLiteral("save"), {QStringLiteral("-m"), QStringLiteral("INBOX")}, labelled);
    onImap(QStringLiteral("flags add"), QStringList{QStringLiteral("\\Seen \\Flagged")} + ofTheMail);
    const QString old = fileOf(b, kInbox, 2);
    mbsync();
    // mbsync keeps it with its own header and the system's line ends.
    const QByteArray fetched = bytesOf(fileOf(b, kInbox, 2));
    ASSERT_TRUE(fetched.contains("X-Keywords: wichtig\n")) << fetched.toStdString();
    ASSERT_NE(QFileInfo(fileOf(b, kInbox, 2)).fileName().section(QLatin1Char(','), 0, 0),
              QFileInfo(old).fileName().section(QLatin1Char(','), 0, 0));

    passes();
    expectEverywhere(model);
    for (const auto& [computer, given] : flags) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(bytesOf(fileOf(*computer, kInbox, 2)), fetched);
        EXPECT_TRUE(fileOf(*computer, kInbox, 2).endsWith(QStringLiteral(":2,") + given))
            << fileOf(*computer, kInbox, 2).toStdString();
    }
    EXPECT_EQ(exchangeFiles(), before);
}

// A mail that travelled to every computer gets a twin on the account: the user copies it into Archiv, which
// mbsync makes on B, so the copy is alone with its Message-ID in a folder B's store sees for the first time.
// Each computer flags the mail its own way, then the user moves it on the account into Projekte. The move
// reaches A and C as a move of the file each holds, with the flags each gave it; the twin stays in Archiv,
// and nothing goes through any computer's deleted items.
TEST_F(MailProgramsBeside, AMailMovedOnTheAccountBesideItsTwinKeepsItsIdAndFlags)
{
    deliver(a, kInbox, 1);
    deliver(a, kProjects, 2);
    sync(a, "A");
    sync(b, "B");
    mbsync();
    sync(b, "B");
    sync(c, "C");
    const QStringList ofTheMail{QStringLiteral("mailbox"),
                                QStringLiteral("INBOX"),
                                QStringLiteral("header"),
                                QStringLiteral("message-id"),
                                QString::fromLatin1(messageIdOf(1))};
    onImap(QStringLiteral("mailbox create"), {QStringLiteral("Archiv")});
    onImap(QStringLiteral("copy"), QStringList{QStringLiteral("Archiv")} + ofTheMail);
    passes();
    QMap<QString, QStringList> model{{kInbox, {subjectOf(1)}}, {kProjects, {subjectOf(2)}}, {kArchive, {subjectOf(1)}}};
    expectEverywhere(model);
    ASSERT_FALSE(HasFailure());

    const QList<QPair<const MailComputer*, QString>> flags{
        {&a, QStringLiteral("RS")}, {&b, QStringLiteral("FS")}, {&c, QStringLiteral("FRS")}};
    for (const auto& [computer, given] : flags) {
        const QString file = fileOf(*computer, kInbox, 1);
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(QFile::rename(file,
                                  top(*computer) + kInbox + QStringLiteral("/cur/") +
                                      QFileInfo(file).fileName().section(QLatin1Char(':'), 0, 0) +
                                      QStringLiteral(":2,") + given));
    }
    passes();
    ASSERT_FALSE(HasFailure());

    onImap(QStringLiteral("move"), QStringList{imapFolder(kProjects)} + ofTheMail);
    passes();
    model = {{kInbox, {}}, {kProjects, {subjectOf(1), subjectOf(2)}}, {kArchive, {subjectOf(1)}}};
    expectEverywhere(model);
    for (const auto& [computer, given] : flags) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_TRUE(fileOf(*computer, kProjects, 1).endsWith(QStringLiteral(":2,") + given))
            << fileOf(*computer, kProjects, 1).toStdString();
    }
}

} // namespace
