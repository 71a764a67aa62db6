// The real program in processes of its own, without a display: unattended runs of two computers through
// a local and an FTP exchange folder, the exit status of the failures, the update hand-over and what a
// start registers for the desktop.
#include "AppFixture.h"
#include "FtpTestSupport.h"
#include "RunComputer.h"
#include "WebDavPeer.h"

#include "app/SyncCommandLine.h"
#include "base/StdHttp.h"
#include "platform/DesktopEntry.h"
#include "support/UpdateSigning.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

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

// A location of a kind the program does not offer is refused before anything is made: no folder named after
// it (with its password) in the working folder or anywhere else, and the message names the kind alone.
TEST(SyncProgram, AnExchangeFolderOfAKindNotOfferedIsRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        QString location;
        QString onStderr;
    };
    const QList<Case> cases{
        {QStringLiteral("ftps://anna:geheim@127.0.0.1:2121/x/"),
         QStringLiteral("FTP über TLS (FTPS) wird nicht angeboten: ftps:// ist keine mögliche Art des Sync-Folders")},
        {QStringLiteral("sftp://anna:geheim@127.0.0.1:22/x/"),
         QStringLiteral("Art des Sync-Folders nicht angeboten: sftp://")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        TempDir root;
        const Computer computer(root, QStringLiteral("c"), c.location);
        computer.write(QStringLiteral("a.txt"), "a");
        const QString work = root.file(QStringLiteral("work"));
        QDir().mkpath(work);
        const ProgramRun run =
            runProgram(QStringLiteral(SYNC_PROGRAM),
                       QStringList{computer.config, QStringLiteral("-ini"), computer.ini} + kSyncAndExit,
                       computer.home,
                       {},
                       work);
        EXPECT_EQ(run.status, 1) << shown(run, computer);
        EXPECT_TRUE(run.err.contains(c.onStderr)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("geheim"))) << run.err.toStdString();
        EXPECT_FALSE(computer.log().contains(QStringLiteral("geheim"))) << computer.log().toStdString();
        EXPECT_TRUE(QDir(work).isEmpty());
        QDirIterator all(
            root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString name = QDir(root.path()).relativeFilePath(all.next());
            EXPECT_FALSE(name.contains(QStringLiteral("geheim")) || name.contains(QStringLiteral("ftp")))
                << name.toStdString();
        }
    }
}

// A configuration whose file name holds a backslash: its log lies beside it under that name, and opening the
// log makes no folder of the part before the backslash.
TEST(SyncProgram, ABackslashInTheFileNameOfAConfigurationMakesNoFolder)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    Computer computer(root, QStringLiteral("c"), exchange + QLatin1Char('/'));
    const QString named = computer.folder + QStringLiteral("Bü\\ro.sync");
    ASSERT_TRUE(QFile::rename(computer.config, named));
    computer.config = named;
    computer.write(QStringLiteral("a.txt"), "a", kMonday);

    const ProgramRun done = runSync(computer, kSyncAndExit);
    EXPECT_EQ(done.status, 0) << shown(done, computer);
    EXPECT_TRUE(QFileInfo(computer.folder + QStringLiteral("Bü\\ro.log")).isFile());
    EXPECT_EQ(QDir(computer.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("docs"), QStringLiteral("home")}));
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("/a.txt")));
}

// A server whose certificate is not trusted: the run says so and names the remedies; with the certificate
// named in SSL_CERT_FILE the same run goes through.
TEST(SyncProgram, AServerCertificateNotTrustedIsNamedWithItsRemedy)
{
    TempDir root;
    QString cert, key;
    QDir().mkpath(root.file(QStringLiteral("tls")));
    ASSERT_TRUE(makeCertificate(
        root.file(QStringLiteral("tls")), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), cert, key));
    WebDavServer server;
    ASSERT_TRUE(server.start(cert, key)) << server.error.toStdString();
    QDir().mkpath(server.disk() + QStringLiteral("austausch"));
    const Computer computer(root, QStringLiteral("c"), server.url(QStringLiteral("/austausch/")));
    computer.write(QStringLiteral("a.txt"), "a", kMonday);

    qunsetenv("SSL_CERT_FILE");
    const ProgramRun refused = runSync(computer, kSyncAndExit);
    EXPECT_EQ(refused.status, 1) << shown(refused, computer);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig (127.0.0.1:%1): "
                                                    "die ausstellende Stelle als dravik.crt neben das Programm "
                                                    "legen oder in SSL_CERT_FILE nennen")
                                         .arg(server.port())))
        << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("austausch/a.txt")));

    qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
    const ProgramRun trusted = runSync(computer, kSyncAndExit);
    qunsetenv("SSL_CERT_FILE");
    EXPECT_EQ(trusted.status, 0) << shown(trusted, computer);
    EXPECT_TRUE(QFileInfo::exists(server.disk() + QStringLiteral("austausch/a.txt")));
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
QString copyProgram(const TempDir& root,
                    const QString& folder,
                    const QByteArray& mark = {},
                    const QString& program = QStringLiteral(SYNC_PROGRAM))
{
    QDir().mkpath(root.file(folder));
    const QString copy = root.file(folder + QStringLiteral("/sync"));
    QProcess strip;
    strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), program, copy});
    if (!strip.waitForFinished(60000) || strip.exitCode() != 0)
        QFile::copy(program, copy);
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

// The publisher's own build (release 5) takes the waiting program of its newer release 6.
TEST(SyncProgram, AWaitingUpdateReplacesTheProgramOnlyWhenItsPublisherSignedIt)
{
    TempDir root;
    const QString twin = QStringLiteral(PUBLISHER_SYNC_PROGRAM);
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
        return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending}}, 6));
    };
    const Case cases[] = {
        {"a good run", true, 0, signedNote, ""},
        {"a failing run", false, 1, signedNote, ""},
        {"planted without a note", true, 0, nullptr, "nicht von einer signierten Aktualisierung"},
        {"signed by a stranger",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending}}, 6),
                                        UpdateSigning::StrangerKey());
         },
         "Signatur ungültig"},
        {"another file than the one signed",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(
                 UpdateSigning::Manifest({{QStringLiteral("$App/sync"), pending.left(pending.size() - 1) + 'X'}}, 6));
         },
         "Inhalt stimmt nicht mit der signierten Prüfsumme überein"},
        {"signed as another program",
         true,
         0,
         [](const QByteArray& pending) {
             return UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/autostart"), pending}}, 6));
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
        const QString program = copyProgram(root, folder, {}, twin);
        const QString pending = copyProgram(root, folder + QStringLiteral("_new"), mark, twin);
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
    const QString program = copyProgram(root, QStringLiteral("copy"), {}, twin);
    const QString pending = copyProgram(root, QStringLiteral("copy_new"), mark, twin);
    writeFileAt(program + QStringLiteral(".manifest~"), signedNote(bytesOf(pending)));
    ASSERT_TRUE(QFile::rename(pending, program + QLatin1Char('~')));
    const ProgramRun run = runSync(b, QStringList{QStringLiteral("-copy")} + kSyncAndExit, program);
    EXPECT_EQ(run.status, 0) << shown(run, b);
    EXPECT_TRUE(endsWithMark(program, mark));
    EXPECT_EQ(b.log().count(QStringLiteral("Tandrel (pellvar): Büro (Sync)")), 1) << b.log().toStdString();
}

TEST(SyncProgram, TheDataFolderIsTheUsersUnlessTheProgramDeclaresItselfPortable)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    const QString program = copyProgram(root, QStringLiteral("portable"));
    const QString registry = a.home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
    const auto start = [&] {
        return runProgram(program, {a.config, QStringLiteral("-ini"), a.ini, QStringLiteral("-exit")}, a.home).status;
    };
    const auto dataFolder = [](const QString& store) {
        QFile in(store);
        in.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(in.readAll());
        const QRegularExpressionMatch path =
            QRegularExpression(QStringLiteral("\\nPath=REG_SZ, ([^\\r\\n]*)")).match(text);
        return path.captured(1);
    };
    const QString usersData = a.home + QStringLiteral("/xdg_config_home/Tandrel/");

    ASSERT_EQ(start(), 0);
    EXPECT_EQ(dataFolder(registry), usersData);

    // A folder of the installation's name beside the program declares nothing.
    QDir().mkpath(root.file(QStringLiteral("portable/") + QSysInfo::machineHostName()));
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(dataFolder(registry), usersData);

    // The marker makes it a portable installation: every setting beside it, the user's as they were.
    ASSERT_TRUE(QFile(root.file(QStringLiteral("portable/")) + vuskSyncModule::PortableMarkerName())
                    .open(QIODevice::WriteOnly));
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(dataFolder(root.file(QStringLiteral("portable/registry.txt"))),
              root.file(QStringLiteral("portable")) + QLatin1Char('/'));
    EXPECT_EQ(dataFolder(registry), usersData);
}

namespace {

// The file as the file system knows it: a rewrite, even with the same bytes, gives another stamp; "" when
// it is missing.
QString stampOf(const QString& file)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QString();
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return QStringLiteral("%1 %2.%3 ").arg(info.st_ino).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec) +
           QString::fromUtf8(in.readAll());
}

// What a start may write for the desktop: the ".sync" association in the registry store, the entry that
// opens a configuration and the MIME package.
struct DesktopRegistration
{
    QString home;

    QString entry() const { return home + QStringLiteral("/xdg_data_home/applications/tandrel-sync.desktop"); }
    QString mimePackage() const { return home + QStringLiteral("/xdg_data_home/mime/packages/tandrel-sync.xml"); }
    QString association() const
    {
        QFile in(home + QStringLiteral("/xdg_config_home/vusk/registry.txt"));
        in.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(in.readAll());
        const QRegularExpressionMatch command =
            QRegularExpression(
                QStringLiteral("\\[HKEY_CLASSES_ROOT\\\\syncfile\\\\shell\\\\open\\\\command\\]\\r?\\n@=REG_SZ, "
                               "([^\\r\\n]*)"))
                .match(text);
        return command.captured(1);
    }
    QString exec() const { return DesktopEntry::read(entry()).value(QStringLiteral("Exec")); }
    QStringList stamps() const { return {stampOf(entry()), stampOf(mimePackage()), association()}; }
};

QString execOf(const QString& program)
{
    return program + QStringLiteral(" %f");
}

} // namespace

// Only a program nobody but the user or root can change registers itself, and only where no such program
// holds the registration; a copy in a folder everybody may write (as /var/tmp) changes nothing.
TEST(SyncProgram, OnlyAProgramNobodyElseCanChangeRegistersItselfAndOnlyWhereNoLivingProgramIs)
{
    const UsersUmask umask;
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    QDir().mkpath(root.file(QStringLiteral("offen")));
    ::chmod(QFile::encodeName(root.file(QStringLiteral("offen"))).constData(), 01777);
    const QString strangersCopy = copyProgram(root, QStringLiteral("offen/kopie"));
    const auto start = [](const QString& program, const Computer& computer) {
        return runProgram(program,
                          {computer.config, QStringLiteral("-ini"), computer.ini, QStringLiteral("-exit")},
                          computer.home)
            .status;
    };
    // The user's own program lies in the home ($HOME of the runs).
    const auto usersProgram = [&](const Computer& computer, const QString& name) {
        return copyProgram(root, QDir(root.path()).relativeFilePath(computer.home) + QStringLiteral("/home/") + name);
    };

    // The user's program registers itself in a fresh home; its next start writes nothing again.
    const Computer a(root, QStringLiteral("a"), exchange);
    const QString installed = usersProgram(a, QStringLiteral("bin"));
    const DesktopRegistration desktop{a.home};
    ASSERT_EQ(start(installed, a), 0);
    EXPECT_EQ(desktop.exec(), execOf(installed));
    EXPECT_EQ(desktop.association(), QLatin1Char('"') + installed + QStringLiteral("\" \"%1\""));
    ASSERT_TRUE(QFileInfo::exists(desktop.mimePackage()));
    const QStringList registered = desktop.stamps();
    ASSERT_EQ(start(installed, a), 0);
    EXPECT_EQ(desktop.stamps(), registered);

    // The stranger's copy changes none of it.
    ASSERT_EQ(start(strangersCopy, a), 0);
    EXPECT_EQ(desktop.stamps(), registered);

    // Nor does it register itself where nothing is registered yet.
    const Computer b(root, QStringLiteral("b"), exchange);
    const DesktopRegistration fresh{b.home};
    ASSERT_EQ(start(strangersCopy, b), 0);
    EXPECT_EQ(fresh.stamps(), (QStringList{QString(), QString(), QString()}));

    // Once the registered program is gone, the copy still leaves it alone; the user's next program takes
    // the registration over.
    const Computer c(root, QStringLiteral("c"), exchange);
    const DesktopRegistration moved{c.home};
    const QString gone = usersProgram(c, QStringLiteral("alt"));
    const QString next = usersProgram(c, QStringLiteral("bin"));
    ASSERT_EQ(start(gone, c), 0);
    EXPECT_EQ(moved.exec(), execOf(gone));
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_EQ(start(strangersCopy, c), 0);
    EXPECT_EQ(moved.exec(), execOf(gone));
    ASSERT_EQ(start(next, c), 0);
    EXPECT_EQ(moved.exec(), execOf(next));
    EXPECT_EQ(moved.association(), QLatin1Char('"') + next + QStringLiteral("\" \"%1\""));
}

namespace {

// The build's own install rules into a fresh prefix; the folder of the programs, "" when the install failed.
QString installInto(const QString& prefix)
{
    QProcess install;
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_FOLDER), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(60000) || install.exitCode() != 0) {
        ADD_FAILURE() << install.readAllStandardError().toStdString();
        return QString();
    }
    return prefix + QStringLiteral("/bin/");
}

} // namespace

TEST(SyncProgram, AnInstallHoldsTheFiveProgramsAndEachRunsFromThere)
{
    TempDir root;
    const QString bin = installInto(root.file(QStringLiteral("prefix")));
    ASSERT_FALSE(bin.isEmpty());
    for (const char* name : {"sync", "autostart", "vorlund", "tamrix", "uninstall"})
        EXPECT_TRUE(QFileInfo(bin + QString::fromLatin1(name)).isExecutable()) << name;
    EXPECT_TRUE(QFileInfo::exists(bin + QStringLiteral("hilfe/index.html")));

    // The installed main program runs a configuration.
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("Bericht.txt"), "Zahlen des Monats");
    const ProgramRun run = runSync(a, kSyncAndExit, bin + QStringLiteral("sync"));
    EXPECT_EQ(run.status, 0) << shown(run, a);
    EXPECT_EQ(filesBelow(exchange), (QStringList{QStringLiteral("Bericht.txt"), QStringLiteral("index.dat")}));

    // The small programs start from there; without a display each says what it cannot do.
    const QString declined = root.write(QStringLiteral("uninstall.ini"), "[actions]\n");
    struct Case
    {
        const char* program;
        QStringList args;
        const char* onStderr;
    };
    const QList<Case> cases{{"autostart", {}, "autostart: Die Einstellungen brauchen einen Bildschirm"},
                            {"vorlund", {}, "vorlund: Die Installation auf einen MemoryStick braucht einen Bildschirm"},
                            {"tamrix", {}, "tamrix: Der MemoryStick-Erkenner braucht einen Bildschirm"},
                            {"uninstall", {declined}, "wirklich entfernen? -> Nein"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ProgramRun started = runProgram(bin + QString::fromLatin1(c.program), c.args, a.home);
        EXPECT_EQ(started.status, 1) << started.err.toStdString();
        EXPECT_TRUE(started.err.contains(QString::fromUtf8(c.onStderr))) << started.err.toStdString();
    }

    // Every program names its switches in German, with or without a display, and ends with status 0.
    for (const char* program : {"sync", "autostart", "vorlund", "tamrix", "uninstall"}) {
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(program) + " " + help);
            const ProgramRun shown =
                runProgram(bin + QString::fromLatin1(program), {QString::fromLatin1(help)}, a.home);
            EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
            EXPECT_TRUE(shown.out.startsWith(QStringLiteral("Aufruf: ") + QString::fromLatin1(program)))
                << shown.out.toStdString();
            EXPECT_TRUE(shown.out.contains(QStringLiteral("-h, --help   "))) << shown.out.toStdString();
            EXPECT_EQ(shown.err, QString());
            if (QLatin1String(program) == QLatin1String("sync")) {
                for (const SyncCommandLine::Switch& s : SyncCommandLine::Switches()) {
                    if (s.use == SyncCommandLine::Switch::Internal)
                        continue;
                    EXPECT_TRUE(
                        shown.out.contains(QRegularExpression(QStringLiteral("-%1\\b").arg(QLatin1String(s.name)))))
                        << "-" << s.name << " not named";
                }
            }
        }
    }
}

// An installation for all users, owned by root: each user's settings lie in the user's own folder, never
// beside the program, and nothing asks for a settings file.
TEST(SyncProgram, EachUserOfAnInstallationForAllUsersKeepsSettingsInTheirOwnFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    TempDir root;
    const QString bin = installInto(root.file(QStringLiteral("prefix")));
    ASSERT_FALSE(bin.isEmpty());
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    const Computer a(root, QStringLiteral("a"), exchange);
    a.write(QStringLiteral("Bericht.txt"), "Zahlen des Monats");
    // The programs stay root's; the user "nobody" owns only the computer's folders (its home and settings
    // folders among them) and the exchange.
    for (const char* name : {"home", "xdg_config_home", "xdg_data_home", "xdg_cache_home", "xdg_runtime_dir"})
        QDir().mkpath(a.home + QLatin1Char('/') + QString::fromLatin1(name));
    QFile::setPermissions(root.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const QString& folder : {a.folder, exchange}) {
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"), folder});
        ASSERT_TRUE(chown.waitForFinished(60000));
        ASSERT_EQ(chown.exitCode(), 0);
    }
    const ProgramRun run = runProgram(QStringLiteral("setpriv"),
                                      QStringList{QStringLiteral("--reuid=65534"),
                                                  QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"),
                                                  bin + QStringLiteral("sync"),
                                                  a.config} +
                                          kSyncAndExit,
                                      a.home);
    EXPECT_EQ(run.status, 0) << shown(run, a);
    EXPECT_FALSE(run.err.contains(QStringLiteral("Die Einstellungen können nicht"))) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + QStringLiteral("Bericht.txt")));
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("sync.ini")));
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("registry.txt")));
    EXPECT_TRUE(QFileInfo::exists(a.home + QStringLiteral("/xdg_config_home/vusk/registry.txt")));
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

// A start without a display and without XDG_RUNTIME_DIR (over ssh, from cron) shows the program's German
// message alone: no English notice of Qt's about its runtime folder comes before it.
TEST(SyncProgram, AHeadlessStartWithoutRuntimeFolderSaysOnlyItsOwnMessage)
{
    TempDir root;
    const QString file = root.write(QStringLiteral("brief.txt"), "Brief");
    const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                      {QStringLiteral("-encrypt"), file},
                                      root.file(QStringLiteral("home")),
                                      {{QStringLiteral("XDG_RUNTIME_DIR"), QString()}});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(
        run.err.startsWith(QStringLiteral("Verschlüsseln: ohne Bildschirm kann niemand den Schlüssel eingeben")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << run.err.toStdString();
}
