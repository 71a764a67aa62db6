// The real program in processes of its own, without a display: unattended runs of two computers through
// a local and an FTP exchange folder, the exit status of the failures, and the update hand-over.
#include "AppFixture.h"
#include "FtpTestSupport.h"
#include "RunComputer.h"

#include "base/StdHttp.h"
#include "support/UpdateSigning.h"

#include <QRegularExpression>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

// The first computer sends two files; the second fetches both with their dates; a run with nothing to
// do says so. The exchange folder is given as the configuration names it.
void twoComputersShareFiles(const TempDir& root,
                            const QString& exchange,
                            const std::function<QStringList()>& exchangeFiles)
{
    const Computer a(root, QStringLiteral("a"), exchange);
    const Computer b(root, QStringLiteral("b"), exchange);
    a.write(QStringLiteral("Bericht.txt"), "Zahlen des Monats", kMonday);
    a.write(QStringLiteral("Briefe/Antwort.txt"), "Sehr geehrte Damen und Herren", kTuesday);

    const ProgramRun sent = runSync(a, kSyncAndExit);
    ASSERT_EQ(sent.status, 0) << shown(sent, a);
    EXPECT_EQ(exchangeFiles(),
              (QStringList{
                  QStringLiteral("Bericht.txt"), QStringLiteral("Briefe/Antwort.txt"), QStringLiteral("index.dat")}));
    const QString log = a.log();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d  Tandrel \\(pellvar\\): Büro \\(Sync\\)"))
            .match(log)
            .hasMatch())
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("erfolgreich abgeschlossen   (2/2 Dateien, "))) << log.toStdString();

    const ProgramRun fetched = runSync(b, kSyncAndExit);
    ASSERT_EQ(fetched.status, 0) << shown(fetched, b);
    EXPECT_EQ(b.read(QStringLiteral("Bericht.txt")), QByteArray("Zahlen des Monats"));
    EXPECT_EQ(b.read(QStringLiteral("Briefe/Antwort.txt")), QByteArray("Sehr geehrte Damen und Herren"));
    EXPECT_EQ(b.modified(QStringLiteral("Bericht.txt")), kMonday);
    EXPECT_EQ(b.modified(QStringLiteral("Briefe/Antwort.txt")), kTuesday);

    const ProgramRun again = runSync(b, kSyncAndExit);
    ASSERT_EQ(again.status, 0) << shown(again, b);
    EXPECT_TRUE(b.log().endsWith(QStringLiteral("alle Dateien sind auf dem aktuellen Stand\r\n")))
        << b.log().toStdString();
}

} // namespace

TEST(SyncProgram, TwoComputersShareFilesThroughALocalExchangeFolder)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    twoComputersShareFiles(root, exchange + QLatin1Char('/'), [&] { return filesBelow(exchange); });
}

TEST(SyncProgram, TwoComputersShareFilesThroughAnFtpServer)
{
    TempDir root;
    FtpPeer server;
    const QString served = root.file(QStringLiteral("served"));
    ASSERT_TRUE(server.start(served)) << server.output().toStdString();
    QDir().mkpath(served + QStringLiteral("/austausch"));
    const QString exchange = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/austausch/")
                                 .arg(FtpPeer::User, StdHttp::ScramblePassword(FtpPeer::Password))
                                 .arg(server.port);
    twoComputersShareFiles(root, exchange, [&] { return filesBelow(served + QStringLiteral("/austausch")); });
}

TEST(SyncProgram, FailuresEndWithStatusOneAndSayWhy)
{
    TempDir root;
    const ClosedPort closed;
    const quint16 closedPort = closed.port();
    const QString unreachable = QStringLiteral("ftp://sync:x@127.0.0.1:%1/austausch/").arg(closedPort);
    const QString local = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(local);

    struct Case
    {
        const char* what;
        QString exchange;
        bool removeConfig;
        QStringList switches;
        QString onStderr;
    };
    const QList<Case> cases{
        {"unreachable exchange folder",
         unreachable,
         false,
         kSyncAndExit,
         QStringLiteral("Verbindung mit Server nicht möglich (127.0.0.1:%1)").arg(closedPort)},
        {"missing configuration", local, true, kSyncAndExit, QStringLiteral("existiert nicht!")},
        {"exitok after a failed run",
         unreachable,
         false,
         {QStringLiteral("-sync"), QStringLiteral("-exitok")},
         QString()},
        {"exitmessage after a failed run",
         unreachable,
         false,
         {QStringLiteral("-sync"), QStringLiteral("-exitmessage")},
         QStringLiteral("Tandrel - Pellvar: Büro: Verbindung mit Server nicht möglich")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Computer computer(root, QStringLiteral("c%1").arg(++n), c.exchange);
        computer.write(QStringLiteral("a.txt"), "a");
        if (c.removeConfig)
            QFile::remove(computer.config);
        const ProgramRun run = runSync(computer, c.switches);
        EXPECT_EQ(run.status, 1) << shown(run, computer);
        EXPECT_TRUE(run.err.contains(c.onStderr)) << run.err.toStdString();
        if (c.removeConfig) {
            EXPECT_TRUE(
                run.err.contains(QStringLiteral("Datei '") + computer.config + QStringLiteral("' existiert nicht!")))
                << run.err.toStdString();
        }
    }
}

TEST(SyncProgram, CommandsRunInTheOrderTheCommandLineGivesThem)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("eins.txt"), "1");

    const ProgramRun run =
        runSync(a, {QStringLiteral("-cmd"), QStringLiteral("Vorschau;Jetzt Synchronisieren"), QStringLiteral("-exit")});
    ASSERT_EQ(run.status, 0) << shown(run, a);
    const QString log = a.log();
    const qsizetype preview = log.indexOf(QStringLiteral("Tandrel (pellvar): Büro (Sync Vorschau)"));
    const qsizetype sync = log.indexOf(QStringLiteral("Tandrel (pellvar): Büro (Sync)"));
    EXPECT_GE(preview, 0) << log.toStdString();
    EXPECT_GT(sync, preview) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("eins.txt")));
}

namespace {

// A copy of the program in a folder of its own, so that it can be replaced; without its debugging data, a
// tenth of the bytes.
QString copyProgram(const TempDir& root, const QString& folder, const QByteArray& mark = {})
{
    QDir().mkpath(root.file(folder));
    const QString copy = root.file(folder + QStringLiteral("/sync"));
    QProcess strip;
    strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), QStringLiteral(SYNC_PROGRAM), copy});
    if (!strip.waitForFinished(60000) || strip.exitCode() != 0)
        QFile::copy(QStringLiteral(SYNC_PROGRAM), copy);
    if (!mark.isEmpty()) {
        QFile out(copy);
        out.open(QIODevice::Append);
        out.write(mark);
    }
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return copy;
}

bool endsWithMark(const QString& file, const QByteArray& mark)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.readAll().endsWith(mark);
}

} // namespace

TEST(SyncProgram, AWaitingUpdateReplacesTheProgramOnlyWhenItsPublisherSignedIt)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const QByteArray mark("\nneue Version\n");
    const auto bytesOf = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };

    struct Case
    {
        const char* what;
        bool configExists;
        int status;
        // The note beside "sync~" from the bytes of "sync~"; "" = no note. "" refusal: the program is replaced.
        std::function<QByteArray(const QByteArray& pending)> note;
        const char* refusal;
    };
    const auto signedNote = [](const QByteArray& pending) {
        return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending}}));
    };
    const Case cases[] = {
        {"a good run", true, 0, signedNote, ""},
        {"a failing run", false, 1, signedNote, ""},
        {"planted without a note", true, 0, nullptr, "nicht von einer signierten Aktualisierung"},
        {"signed by a stranger",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending}}),
                                        UpdateSigning::StrangerKey());
         },
         "Signatur ungültig"},
        {"another file than the one signed",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(
                 UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending.left(pending.size() - 1) + 'X'}}));
         },
         "Inhalt stimmt nicht mit der signierten Prüfsumme überein"},
        {"signed as another program",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/autostart"), pending}}));
         },
         "nicht in der signierten Liste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool taken = QByteArray(c.refusal).isEmpty();
        const QString folder = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_'));
        QDir().mkpath(root.file(folder + QStringLiteral("_exchange")));
        const Computer a(root, folder + QStringLiteral("_docs"), root.file(folder + QStringLiteral("_exchange/")));
        a.write(QStringLiteral("x.txt"), "x");
        if (!c.configExists)
            QFile::remove(a.config);
        const QString program = copyProgram(root, folder);
        const QString pending = copyProgram(root, folder + QStringLiteral("_new"), mark);
        if (c.note)
            writeFileAt(program + QStringLiteral(".manifest~"), c.note(bytesOf(pending)));
        ASSERT_TRUE(QFile::rename(pending, program + QLatin1Char('~')));

        const ProgramRun run = runSync(a, kSyncAndExit, program);
        EXPECT_EQ(run.status, c.status) << shown(run, a);
        EXPECT_EQ(endsWithMark(program, mark), taken);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.refusal))) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(program + QLatin1Char('~')));
        EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral(".manifest~")));
        EXPECT_EQ(a.log().count(QStringLiteral("Tandrel (pellvar): Büro (Sync)")), c.configExists ? 1 : 0)
            << a.log().toStdString();
    }

    // The old way of the hand-over, "-copy", still ends in the new program without the switch.
    const Computer b(root, QStringLiteral("copy_docs"), exchange);
    const QString program = copyProgram(root, QStringLiteral("copy"));
    const QString pending = copyProgram(root, QStringLiteral("copy_new"), mark);
    writeFileAt(program + QStringLiteral(".manifest~"), signedNote(bytesOf(pending)));
    ASSERT_TRUE(QFile::rename(pending, program + QLatin1Char('~')));
    const ProgramRun run = runSync(b, QStringList{QStringLiteral("-copy")} + kSyncAndExit, program);
    EXPECT_EQ(run.status, 0) << shown(run, b);
    EXPECT_TRUE(endsWithMark(program, mark));
    EXPECT_EQ(b.log().count(QStringLiteral("Tandrel (pellvar): Büro (Sync)")), 1) << b.log().toStdString();
}

TEST(SyncProgram, TheDataFolderIsTheUsersUnlessTheProgramFolderHoldsTheInstallation)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    const QString program = copyProgram(root, QStringLiteral("portable"));
    const QString registry = a.home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
    const auto dataFolder = [&] {
        QFile in(registry);
        in.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(in.readAll());
        const QRegularExpressionMatch path =
            QRegularExpression(QStringLiteral("\\nPath=REG_SZ, ([^\\r\\n]*)")).match(text);
        return path.captured(1);
    };

    ASSERT_EQ(runSync(a, {QStringLiteral("-exit")}, program).status, 0);
    EXPECT_EQ(dataFolder(), a.home + QStringLiteral("/xdg_config_home/Tandrel/"));

    // The installation's folder beside the program makes it a portable installation.
    QDir().mkpath(root.file(QStringLiteral("portable/") + QSysInfo::machineHostName()));
    ASSERT_EQ(runSync(a, {QStringLiteral("-exit")}, program).status, 0);
    EXPECT_EQ(dataFolder(), root.file(QStringLiteral("portable")) + QLatin1Char('/'));
}

// "-add" runs one file of the configuration for once: under the name the configuration gives it, so the
// other computer gets the edit; the configuration keeps its items, and later runs carry new files.
TEST(SyncProgram, AnAddedFileIsRunOnceUnderItsOwnName)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    const QString flags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    const Computer a(root, QStringLiteral("a"), exchange + QLatin1Char('/'), flags);
    const Computer b(root, QStringLiteral("b"), exchange + QLatin1Char('/'), flags);
    a.write(QStringLiteral("sub/f2.txt"), "erste Fassung", kMonday);
    a.write(QStringLiteral("f1.txt"), "eins", kMonday);
    ASSERT_EQ(runSync(a, kSyncAndExit).status, 0);
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    const auto dataFiles = [&exchange] {
        return filesBelow(exchange).filter(QRegularExpression(QStringLiteral("^(?!index\\.dat)")));
    };
    const QStringList stored = dataFiles();
    QFile config(a.config);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray configured = config.readAll();
    config.close();

    a.write(QStringLiteral("sub/f2.txt"), "zweite Fassung", kTuesday);
    a.write(QStringLiteral("neu.txt"), "neu", kTuesday);
    const ProgramRun once =
        runSync(a, QStringList{QStringLiteral("-add"), a.docs + QStringLiteral("/sub/f2.txt")} + kSyncAndExit);
    ASSERT_EQ(once.status, 0) << shown(once, a);
    EXPECT_EQ(dataFiles(), stored) << "no second record of the file, nothing else sent";
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), configured);
    config.close();

    const ProgramRun fetched = runSync(b, kSyncAndExit);
    ASSERT_EQ(fetched.status, 0) << shown(fetched, b);
    EXPECT_EQ(b.read(QStringLiteral("sub/f2.txt")), QByteArray("zweite Fassung"));
    EXPECT_FALSE(QFileInfo::exists(b.docs + QStringLiteral("/neu.txt")));

    const ProgramRun later = runSync(a, kSyncAndExit);
    ASSERT_EQ(later.status, 0) << shown(later, a);
    EXPECT_TRUE(dataFiles().contains(QStringLiteral("neu.txt")));
    ASSERT_EQ(runSync(b, kSyncAndExit).status, 0);
    EXPECT_EQ(b.read(QStringLiteral("neu.txt")), QByteArray("neu"));
    EXPECT_EQ(b.read(QStringLiteral("sub/f2.txt")), QByteArray("zweite Fassung"));
}
