// Program updates as the real program takes them, in processes of their own: a publisher uploads a release
// into a local update folder and signs its manifest by the recipe of docs/updates.md; the program built without a
// publisher's key takes nothing, the publisher's own build (its twin, release 5) takes only newer releases,
// also for the program that waits beside it for the next start.
#include "AppFixture.h"

#include "support/RecordingOwner.h"
#include "support/UpdateSigning.h"
#include "transport/SyncEngineTransport.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

const QDateTime kWinter(QDate(2023, 12, 4), QTime(9, 0, 0));
const QDateTime kSpring(QDate(2024, 3, 4), QTime(9, 0, 0));
const QDateTime kSummer(QDate(2024, 7, 1), QTime(9, 0, 0));
const QDateTime kAutumn(QDate(2024, 10, 7), QTime(9, 0, 0));

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A copy of a program in a folder of its own, without its debugging data, with a mark at its end.
QString copyProgram(const QString& program, const QString& folder, const QByteArray& mark)
{
    QDir().mkpath(folder);
    const QString copy = folder + QStringLiteral("/sync");
    QProcess strip;
    strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), program, copy});
    if (!strip.waitForFinished(60000) || strip.exitCode() != 0)
        QFile::copy(program, copy);
    QFile out(copy);
    out.open(QIODevice::Append);
    out.write(mark);
    out.close();
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return copy;
}

// The lines of docs/updates.md that sign a release, from "cd release" to "openssl pkeyutl".
QString readmeRecipe()
{
    const QStringList lines =
        QString::fromUtf8(bytesOf(QStringLiteral(VUSK_SOURCE_TREE "/docs/updates.md"))).split(u'\n');
    QStringList recipe;
    for (const QString& line : lines) {
        if (recipe.isEmpty() && !line.startsWith(QLatin1String("    cd release && {")))
            continue;
        recipe << line.mid(4);
        if (line.contains(QLatin1String("openssl pkeyutl -sign")))
            break;
    }
    return recipe.join(u'\n');
}

// A publisher of program updates: a release folder uploaded into a local update folder by a run of a
// configuration whose item is "$App" (with "saveversinfo"), and the manifest signed by the recipe of docs/updates.md
// with the tests' publisher key.
class Publisher
{
public:
    explicit Publisher(const TempDir& root)
        : work(root.file(QStringLiteral("publisher")))
        , release(work + QStringLiteral("/release"))
        , source(root.file(QStringLiteral("update")) + u'/')
    {
        QDir().mkpath(release);
        QDir().mkpath(source);
        QFile::copy(UpdateSigning::PublisherKey(), work + QStringLiteral("/publisher.pem"));
    }

    void put(const QString& relative, const QByteArray& bytes, const QDateTime& when) const
    {
        writeFileAt(release + u'/' + relative, bytes, when);
    }

    // Uploads the release folder and signs it as release number; the manifest and signature are kept as
    // manifest.<number> and manifest.<number>.sig beside the publisher's work.
    void publish(qint64 number)
    {
        RecordingOwner recorder;
        const std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
        engine->setOwner(&recorder);
        SyncDocument& doc = engine->Settings;
        doc.Clear();
        doc.setFilename(work + QStringLiteral("/publisher.sync"));
        doc.Name = QStringLiteral("Herausgeber");
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = source;
        doc.SetDir(QStringLiteral("App"), release);
        doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$App"));
        engine->Pellvar(QStringLiteral("scanadd saveversinfo"), QString());
        ASSERT_TRUE(recorder.errors.isEmpty()) << recorder.events.join(u'\n').toStdString();

        const QString recipe = readmeRecipe();
        ASSERT_TRUE(recipe.contains(QStringLiteral("echo 'release 7'"))) << recipe.toStdString();
        QProcess bash;
        bash.setWorkingDirectory(work);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-euo"),
                    QStringLiteral("pipefail"),
                    QStringLiteral("-c"),
                    QString(recipe).replace(QStringLiteral("'release 7'"),
                                            QStringLiteral("'release ") + QString::number(number) + u'\'')});
        ASSERT_TRUE(bash.waitForFinished(60000));
        ASSERT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        for (const QString& name : {QStringLiteral("update.manifest"), QStringLiteral("update.manifest.sig")}) {
            QFile::remove(source + name);
            ASSERT_TRUE(QFile::copy(work + u'/' + name, source + name));
            QFile::remove(work + u'/' + name + u'.' + QString::number(number));
            QFile::copy(work + u'/' + name, work + u'/' + name + u'.' + QString::number(number));
        }
    }

    // Serves the manifest and signature of an earlier release again.
    void serveManifestOf(qint64 number) const
    {
        for (const QString& name : {QStringLiteral("update.manifest"), QStringLiteral("update.manifest.sig")}) {
            QFile::remove(source + name);
            QFile::copy(work + u'/' + name + u'.' + QString::number(number), source + name);
        }
    }

    QString work;
    QString release;
    QString source;
};

std::string shown(const ProgramRun& run)
{
    return QString(QStringLiteral("status ") + QString::number(run.status) + QStringLiteral("\nstderr: ") + run.err)
        .toStdString();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SyncProgramUpdate, TheProgramBuiltWithoutAPublisherKeyTakesNoUpdate)
{
    TempDir root;
    Publisher publisher(root);
    publisher.put(QStringLiteral("liesmich.txt"), "Neu in dieser Ausgabe", kSummer);
    publisher.publish(7);
    const QString home = root.file(QStringLiteral("home"));
    const QString installation = root.file(QStringLiteral("inst"));
    QDir().mkpath(installation);
    // The programs are the user's installations: their temporary folder lies elsewhere, wherever the test's lies.
    const QMap<QString, QString> temporary{{QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp"))}};
    QDir().mkpath(root.file(QStringLiteral("tmp")));

    const auto update = [&](const QString& program) {
        return runProgram(program,
                          {QStringLiteral("-update"),
                           publisher.source,
                           QStringLiteral("-silent"),
                           QStringLiteral("-var"),
                           QStringLiteral("App=") + installation},
                          home,
                          temporary);
    };

    // The update signed with the tests' key: the default program names the setting it lacks.
    const QString program = copyProgram(QStringLiteral(SYNC_PROGRAM), root.file(QStringLiteral("prog")), "\n");
    ProgramRun run = update(program);
    EXPECT_EQ(run.status, 1) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("ohne Schlüssel eines Herausgebers gebaut (Einstellung "
                                                "VUSK_UPDATE_PUBLIC_KEY)")))
        << shown(run);
    EXPECT_TRUE(entries(installation).isEmpty());

    // A program left waiting beside it with a note signed by the tests' key.
    const QString pending = copyProgram(QStringLiteral(SYNC_PROGRAM), root.file(QStringLiteral("new")), "\nneu\n");
    writeFileAt(program + QStringLiteral(".manifest~"),
                UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), bytesOf(pending)}}, 7)));
    ASSERT_TRUE(QFile::rename(pending, program + u'~'));
    const Computer a(root, QStringLiteral("a"), publisher.source);
    run = runProgram(program, {a.config, QStringLiteral("-ini"), a.ini, QStringLiteral("-exit")}, a.home, temporary);
    EXPECT_TRUE(run.err.contains(QStringLiteral("VUSK_UPDATE_PUBLIC_KEY"))) << shown(run);
    EXPECT_TRUE(bytesOf(program).endsWith("\n") && !bytesOf(program).endsWith("neu\n"));
    // Beside it only the log of the refused update.
    EXPECT_EQ(entries(root.file(QStringLiteral("prog"))),
              (QStringList{QStringLiteral("sync"), QStringLiteral("sync.log")}));

    // The publisher's own build takes the same update.
    const QString twin = copyProgram(QStringLiteral(PUBLISHER_SYNC_PROGRAM), root.file(QStringLiteral("twin")), "\n");
    run = update(twin);
    EXPECT_EQ(run.status, 0) << shown(run);
    EXPECT_EQ(bytesOf(installation + QStringLiteral("/liesmich.txt")), QByteArray("Neu in dieser Ausgabe"));
}

TEST(SyncProgramUpdate, AReleaseOrWaitingProgramNotNewerThanTheInstalledOneIsRefused)
{
    TempDir root;
    Publisher publisher(root);
    const QString home = root.file(QStringLiteral("home"));
    const QString folder = root.file(QStringLiteral("inst"));
    const QString program = copyProgram(QStringLiteral(PUBLISHER_SYNC_PROGRAM), folder, "\nAusgabe 5\n");
    // Installed before the releases were made.
    {
        QFile installed(program);
        ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
        installed.setFileTime(kWinter, QFileDevice::FileModificationTime);
    }
    const auto releaseOf = [&] { return bytesOf(program).mid(bytesOf(program).lastIndexOf("Ausgabe")); };
    const QStringList update{QStringLiteral("-update"), publisher.source, QStringLiteral("-silent")};

    // Release 6 and 7 of the program, each with a new file; 7 also brings a new folder.
    const QString built = copyProgram(QStringLiteral(PUBLISHER_SYNC_PROGRAM), root.file(QStringLiteral("b")), "");
    const QByteArray programBytes = bytesOf(built);
    publisher.put(QStringLiteral("sync"), programBytes + "\nAusgabe 6\n", kSpring);
    publisher.put(QStringLiteral("liesmich.txt"), "Ausgabe 6", kSpring);
    publisher.publish(6);
    publisher.put(QStringLiteral("sync"), programBytes + "\nAusgabe 7\n", kSummer);
    publisher.put(QStringLiteral("liesmich.txt"), "Ausgabe 7", kSummer);
    publisher.put(QStringLiteral("hilfe/neu.txt"), "Hilfe zu Ausgabe 7", kSummer);
    publisher.publish(7);

    // Without "-var App=" the files go to the program's own folder; the new program waits for the next start.
    ProgramRun run = runProgram(program, update, home);
    ASSERT_EQ(run.status, 0) << shown(run);
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/liesmich.txt")), QByteArray("Ausgabe 7"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/hilfe/neu.txt")), QByteArray("Hilfe zu Ausgabe 7"));
    EXPECT_EQ(releaseOf(), QByteArray("Ausgabe 5\n"));
    EXPECT_TRUE(QFileInfo::exists(program + u'~'));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sync.release")));

    // The next start puts release 7 in place and notes it; the same update then has nothing to bring.
    run = runProgram(program, update + QStringList{QStringLiteral("-log"), QStringLiteral("1")}, home);
    EXPECT_EQ(run.status, 0) << shown(run);
    EXPECT_EQ(releaseOf(), QByteArray("Ausgabe 7\n"));
    EXPECT_FALSE(QFileInfo::exists(program + u'~'));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/sync.release")), QByteArray("release 7\n"));
    EXPECT_TRUE(bytesOf(folder + QStringLiteral("/sync.log"))
                    .contains("Die Ausgabe 7 dieser Aktualisierung ist bereits installiert"))
        << bytesOf(folder + QStringLiteral("/sync.log")).toStdString();

    // The publisher's older signed release, served with an index that dates its files newer.
    publisher.put(QStringLiteral("sync"), programBytes + "\nAusgabe 6\n", kAutumn);
    publisher.put(QStringLiteral("liesmich.txt"), "Ausgabe 6", kAutumn);
    publisher.publish(8);
    publisher.serveManifestOf(6);
    run = runProgram(program, update, home);
    EXPECT_EQ(run.status, 1) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ausgabe 6 ist älter als die installierte Ausgabe 7"))) << shown(run);
    EXPECT_EQ(releaseOf(), QByteArray("Ausgabe 7\n"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/liesmich.txt")), QByteArray("Ausgabe 7"));
    EXPECT_FALSE(QFileInfo::exists(program + u'~'));

    // A planted older program with the note of its signed release.
    const QByteArray older = programBytes + "\nAusgabe 6\n";
    writeFileAt(program + u'~', older);
    QFile::setPermissions(program + u'~', QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFileAt(program + QStringLiteral(".manifest~"),
                UpdateSigning::Note(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), older}}, 6)));
    const Computer a(root, QStringLiteral("a"), publisher.source);
    run = runSync(a, {QStringLiteral("-exit")}, program);
    EXPECT_EQ(run.status, 0) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ausgabe 6 ist nicht neuer als die installierte Ausgabe 7")))
        << shown(run);
    EXPECT_EQ(releaseOf(), QByteArray("Ausgabe 7\n"));
    EXPECT_FALSE(QFileInfo::exists(program + u'~'));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral(".manifest~")));

    // Release 9 brings a folder that a file of the installation is in the way of: the silent run fails, names
    // the file and why on stderr and in the log, and leaves no program waiting.
    writeFileAt(folder + QStringLiteral("/dokumente"), "eine Datei");
    publisher.put(QStringLiteral("dokumente/anleitung.txt"), "Anleitung", kAutumn);
    publisher.publish(9);
    run = runProgram(program, update, home);
    EXPECT_EQ(run.status, 1) << shown(run);
    const QString reason = folder + QStringLiteral("/dokumente ist eine Datei");
    EXPECT_TRUE(run.err.contains(QStringLiteral("anleitung.txt")) && run.err.contains(reason)) << shown(run);
    const QString log = QString::fromUtf8(bytesOf(folder + QStringLiteral("/sync.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("anleitung.txt")) && log.contains(reason)) << log.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("sync~: die Aktualisierung ist nicht vollständig"))) << shown(run);
    EXPECT_FALSE(QFileInfo::exists(program + u'~'));
    EXPECT_EQ(releaseOf(), QByteArray("Ausgabe 7\n"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/sync.release")), QByteArray("release 7\n"));
}
