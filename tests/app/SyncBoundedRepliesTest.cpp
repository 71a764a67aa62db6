// The real program without a display against servers that never stop talking: a mail server whose EHLO
// reply has no end, an FTP listing and a WebDAV listing without end. The program stays small, names what
// it could not do, decides nothing about a folder it could not list whole, and ends with status 1.
#include "AppFixture.h"
#include "ConfigViews.h"
#include "HttpPeers.h"
#include "MailServer.h"
#include "RunComputer.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"

#include <QRegularExpression>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
constexpr qint64 kMostKilobytes = 100 * 1024;

ProgramRun measuredSync(const Computer& computer)
{
    return runProgram(
        QStringLiteral(SYNC_PROGRAM),
        {computer.config, QStringLiteral("-ini"), computer.ini, QStringLiteral("-sync"), QStringLiteral("-exit")},
        computer.home,
        {},
        {},
        peakMeasured());
}

// A configuration whose one scanned folder is a remote location.
void scanRemote(const Computer& computer, const QString& exchange, const QString& location)
{
    const QString text = QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + exchange +
                         QStringLiteral("\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") + kFlags +
                         QStringLiteral("\r\n$Docs=") + location + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n");
    QFile out(computer.config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(text));
}

// The data files of an exchange folder with their bytes (the index and its companions left out).
QMap<QString, QByteArray> dataFiles(const QString& exchange)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : filesBelow(exchange)) {
        if (name.startsWith(QLatin1String("index.dat")))
            continue;
        QFile in(exchange + QLatin1Char('/') + name);
        files.insert(name, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    return files;
}

} // namespace

TEST(BoundedReplies, AMailServerThatNeverStopsTalkingFailsTheMailNotTheProgram)
{
    TempDir root;
    EndlessMailServer talker;
    ASSERT_TRUE(talker.start()) << talker.server.output().toStdString();
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(
        root,
        QStringLiteral("a"),
        exchange,
        QStringLiteral("SendMail=smtp://127.0.0.1:%1/sync@example.org/admin@example.com\r\n").arg(talker.port));
    a.write(QStringLiteral("brief.txt"), "Hallo");

    // The words name the bound, which a wait for the server's silence would not: the talk ended there.
    const ProgramRun run = measuredSync(a);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    EXPECT_TRUE(run.err.contains(QStringLiteral("ERROR - mail sent to: admin@example.com:Antwort des Mailservers zu "
                                                "lang")))
        << shown(run, a);
    const qint64 peak = peakKilobytes(run);
    EXPECT_GT(peak, 0) << shown(run, a);
    EXPECT_LT(peak, kMostKilobytes) << shown(run, a);
    // The run's own work was done and kept.
    EXPECT_EQ(dataFiles(exchange).size(), 1) << filesBelow(exchange).join(u',').toStdString() << shown(run, a);
}

// A scanned folder on a server whose listing never ends (a chunked WebDAV PROPFIND): the folder is named,
// nothing of it is taken (its listing says nothing of what it holds), the run fails, and the program stays
// small. FTP folders are no items of a configuration; the FTP listing's bound is tried on the connector.
TEST(BoundedReplies, AListingWithoutEndIsNamedAndTheRunFails)
{
    TempDir root;
    HttpTestServer web;
    ASSERT_TRUE(web.start(root.file(QStringLiteral("records")))) << web.error.toStdString();
    const QString location = web.url(QStringLiteral("/hostile/listing/"));
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    ASSERT_NO_FATAL_FAILURE(scanRemote(a, exchange, location));

    // The words name the bound, which a timeout would not: the listing ended there.
    const ProgramRun run = measuredSync(a);
    EXPECT_EQ(run.status, 1) << shown(run, a);
    const QString named = QStringLiteral(": nicht erreichbar (Verzeichnisliste unvollständig: ") +
                          QStringLiteral("Antwort des Servers zu groß), nichts darin wird abgeglichen");
    EXPECT_TRUE(run.err.contains(StdHttp::MaskCredentials(StdModul::RemoveSeparator(location)) + named))
        << shown(run, a);
    EXPECT_TRUE(a.log().contains(QStringLiteral("nicht erfolgreich abgeschlossen"))) << shown(run, a);
    EXPECT_TRUE(dataFiles(exchange).isEmpty()) << filesBelow(exchange).join(u',').toStdString();
    const qint64 peak = peakKilobytes(run);
    EXPECT_GT(peak, 0) << shown(run, a);
    EXPECT_LT(peak, kMostKilobytes) << shown(run, a);
}

// A subfolder of a WebDAV folder item whose listing the server refuses (500) is no empty folder (before, the run
// ended "erfolgreich" with whatever was new in it unseen): the run names it and fails, and the files stay.
TEST(BoundedReplies, ASubfolderTheServerWillNotListIsNamedAndDeletesNothing)
{
    TempDir root;
    HttpTestServer web;
    const QString records = root.file(QStringLiteral("records"));
    ASSERT_TRUE(web.start(records)) << web.error.toStdString();
    const QString location = web.url(QStringLiteral("/hostile/failing/"));
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    ASSERT_NO_FATAL_FAILURE(scanRemote(a, exchange, location));
    const ProgramRun first = measuredSync(a);
    ASSERT_EQ(first.status, 0) << shown(first, a);
    const QMap<QString, QByteArray> stored = dataFiles(exchange);
    ASSERT_EQ(stored.size(), 2) << filesBelow(exchange).join(u',').toStdString() << shown(first, a);

    QFile flag(records + QStringLiteral("/records/fail-sub"));
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    const ProgramRun second = measuredSync(a);
    EXPECT_EQ(second.status, 1) << shown(second, a);
    EXPECT_TRUE(second.err.contains(QStringLiteral("/sub: nicht erreichbar (Verzeichnisliste unvollständig: ")))
        << shown(second, a);
    EXPECT_EQ(dataFiles(exchange), stored) << filesBelow(exchange).join(u',').toStdString();
}
