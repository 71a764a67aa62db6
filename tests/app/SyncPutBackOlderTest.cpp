// The real program without a display, on three computers whose deletions travel both ways. A's folder of
// documents is put back from last week's copy with its dates (cp -a): its older files are asked about with the
// fetch proposed, never sent over the newer ones unasked, so B and C keep the week's edits. A file dated ahead
// by a clock that ran ahead, and saved again once the clock is right, is an edit and travels. A file whose date
// alone went back is in step.
#include "ExchangeRoads.h"

#include <QRegularExpression>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QDateTime kMonday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
const QDateTime kFriday(QDate(2024, 3, 8), QTime(17, 0), Qt::UTC);

bool copyKeepingDates(const QString& from, const QString& to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

} // namespace

TEST(PutBackOlder, AFolderRestoredFromACopyIsAskedAboutAndAWrongClocksDateStillTravels)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("austausch/"));
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange, kFlags);
    const Computer b(root, QStringLiteral("b"), exchange, kFlags);
    const Computer c(root, QStringLiteral("c"), exchange, kFlags);
    a.write(QStringLiteral("brief.txt"), "Brief vom Montag", kMonday);
    a.write(QStringLiteral("notiz.txt"), "Notiz vom Montag", kMonday);
    a.write(QStringLiteral("liste.txt"), "Liste vom Montag", kMonday);
    // A's clock runs a month ahead: the photo it saves, and its run, carry that date (the files' own dates are
    // read as they are).
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addDays(30);
    a.write(QStringLiteral("foto.txt"), "Foto, falsche Uhr", ahead);
    ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                QStringList{a.config, QStringLiteral("-ini"), a.ini} + kSyncAndExit,
                                a.home,
                                {{QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1")}},
                                {},
                                {QStringLiteral("faketime"), QStringLiteral("-f"), QStringLiteral("+30d")});
    ASSERT_EQ(run.status, 0) << shown(run, a);
    for (const Computer* each : {&b, &c})
        ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);
    ASSERT_EQ(c.read(QStringLiteral("foto.txt")), QByteArray("Foto, falsche Uhr"));

    // Last week's copy of A's folder; the week's edits on A and on B reach everyone.
    const QString copy = root.file(QStringLiteral("kopie"));
    ASSERT_TRUE(copyKeepingDates(a.docs, copy));
    a.write(QStringLiteral("brief.txt"), "Brief vom Freitag", kFriday);
    b.write(QStringLiteral("notiz.txt"), "Notiz vom Freitag", kFriday);
    for (const Computer* each : {&a, &b, &c, &a}) {
        run = runSync(*each, kSyncAndExit);
        ASSERT_EQ(run.status, 0) << shown(run, *each);
    }
    ASSERT_EQ(a.read(QStringLiteral("notiz.txt")), QByteArray("Notiz vom Freitag"));

    // A's folder is put back from the copy; A's clock is right again, and the photo is saved today.
    ASSERT_TRUE(QDir(a.docs).removeRecursively());
    ASSERT_TRUE(copyKeepingDates(copy, a.docs));
    ASSERT_EQ(a.modified(QStringLiteral("brief.txt")), kMonday);
    a.write(QStringLiteral("foto.txt"), "Foto, heute bearbeitet");
    run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    for (const char* name : {"brief\\.txt", "notiz\\.txt"}) {
        const QRegularExpression asked(QString::fromLatin1(name) +
                                       QStringLiteral(": lokal ältere Datei - keine Aktion"));
        EXPECT_TRUE(a.log().contains(asked)) << name << "\n" << shown(run, a);
    }
    EXPECT_EQ(a.read(QStringLiteral("brief.txt")), QByteArray("Brief vom Montag")) << "left as it is, named";
    for (const Computer* each : {&b, &c}) {
        run = runSync(*each, kSyncAndExit);
        EXPECT_EQ(run.status, 0) << shown(run, *each);
        EXPECT_EQ(each->read(QStringLiteral("brief.txt")), QByteArray("Brief vom Freitag")) << shown(run, *each);
        EXPECT_EQ(each->read(QStringLiteral("notiz.txt")), QByteArray("Notiz vom Freitag")) << shown(run, *each);
        EXPECT_EQ(each->read(QStringLiteral("liste.txt")), QByteArray("Liste vom Montag"));
        EXPECT_EQ(each->read(QStringLiteral("foto.txt")), QByteArray("Foto, heute bearbeitet")) << shown(run, *each);
    }

    // The user takes the newer copies, as the question proposes: with the answer "B" at 4 they are fetched.
    QFile config(a.config);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QString text = TextFile::decode(config.readAll());
    config.close();
    ASSERT_TRUE(text.contains(QStringLiteral("?=ABaaaABABbC")));
    text.replace(QStringLiteral("?=ABaaaABABbC"), QStringLiteral("?=ABaBaABABbC"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(TextFile::encode(text));
    config.close();
    run = runSync(a, kSyncAndExit);
    EXPECT_EQ(run.status, 0) << shown(run, a);
    EXPECT_EQ(a.read(QStringLiteral("brief.txt")), QByteArray("Brief vom Freitag")) << shown(run, a);
    EXPECT_EQ(a.read(QStringLiteral("notiz.txt")), QByteArray("Notiz vom Freitag")) << shown(run, a);
}

// A file whose date went back while its bytes stayed (a tool that set it 3 seconds or 5 days back) is in step:
// no run asks about it, none sends or fetches it, and the computers stay as they were. Compared where the
// exchange folder is a path, or where the index holds a checksum ("crc").
TEST(PutBackOlder, AFileWhoseDateAloneWentBackIsInStep)
{
    struct Case
    {
        Road road;
        const char* flags;
        qint64 back; // seconds
    };
    for (const Case& c : {Case{Road::Path, "", 3},
                          Case{Road::Path, "", 5 * 86400},
                          Case{Road::WebDav, " crc", 3},
                          Case{Road::WebDav, " crc", 5 * 86400}}) {
        SCOPED_TRACE((c.road == Road::Path ? "path" : "WebDAV") + std::string(c.flags) + ", " + std::to_string(c.back) +
                     " s back");
        TempDir root;
        Exchange exchange;
        const QString why = exchange.start(c.road, root);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        const QString flags =
            QStringLiteral("Flags=scanadd") + QString::fromLatin1(c.flags) + QStringLiteral(" ?=ABaaaABABbC\r\n");
        const Computer a(root, QStringLiteral("a"), exchange.location, flags);
        const Computer b(root, QStringLiteral("b"), exchange.location, flags);
        a.write(QStringLiteral("brief.txt"), "Brief vom Freitag", kFriday);
        for (const Computer* each : {&a, &b}) {
            const ProgramRun run = runSync(*each, kSyncAndExit);
            ASSERT_EQ(run.status, 0) << shown(run, *each);
        }
        QFile file(a.docs + QStringLiteral("/brief.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kFriday.addSecs(-c.back), QFileDevice::FileModificationTime));
        file.close();
        for (const Computer* each : {&a, &a, &b}) {
            const qsizetype before = each->log().size();
            const ProgramRun run = runSync(*each, kSyncAndExit);
            const QString log = each->log().mid(before);
            EXPECT_EQ(run.status, 0) << shown(run, *each);
            EXPECT_FALSE(log.contains(QStringLiteral("ältere Datei"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("upload")) || log.contains(QStringLiteral("download")))
                << log.toStdString();
            EXPECT_EQ(each->read(QStringLiteral("brief.txt")), QByteArray("Brief vom Freitag"));
        }
        EXPECT_EQ(b.modified(QStringLiteral("brief.txt")), kFriday);
    }
}
