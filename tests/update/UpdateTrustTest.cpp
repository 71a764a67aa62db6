// What a program update may write: only files the publisher signed, checked byte for byte, at their place
// in the installation, from an https server or a local folder that holds a signed manifest. Every case is
// an attack on the real update window's run against a real TLS web folder.
#include "UpdateFixture.h"

#include "HttpPeers.h"
#include "base/StdParameter.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "core/UpdateManifest.h"
#include "services/SyncUpdate.h"
#include "services/UpdateControl.h"
#include "support/Screenshot.h"
#include "support/UpdateSigning.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using UpdateSigning::Line;

const char* const NotSigned = "update.manifest: Signatur ungültig, die Aktualisierung stammt nicht vom Herausgeber";

// The file of the update folder on the server's disk that holds exactly bytes.
QString servedFileHolding(const QString& folder, const QByteArray& bytes)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return file.fileName();
    }
    return {};
}

// The entries of a folder, hidden ones too, by name.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class UpdateTrust : public UpdateFixture
{
protected:
    // The check and the update without a click, as "-silent" runs them; the window's state afterwards.
    std::unique_ptr<SyncUpdate> runSilent(const QString& location, const QString& commandLine)
    {
        StdParameter::ParseCommandLine(commandLine);
        auto w = std::make_unique<SyncUpdate>();
        bool ende = false;
        w->Update(QStringLiteral("Tandrel"), location, ende);
        w->Run().LogFile = root.file(QStringLiteral("update.log"));
        w->Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
        w->RunSilent();
        return w;
    }
    std::unique_ptr<SyncUpdate> runSilent() { return runSilent(source, QStringLiteral("-var App=") + inst); }
};

} // namespace

TEST(UpdateManifest, ReadsOnlyWhatThePublishersKeySignedAndChecksEveryByte)
{
    const QByteArray good = UpdateSigning::Manifest(
        {{QStringLiteral("$App/sync"), "Programm"}, {QStringLiteral("$App/Hilfe und Texte/sync.lng"), "Texte"}});
    QByteArray altered = good;
    altered[altered.indexOf(' ') + 1] = '9'; // another size
    struct Case
    {
        const char* what;
        QByteArray manifest;
        QByteArray signature;
        const char* error; // "" = taken
    };
    const Case cases[] = {
        {"signed by the publisher", good, UpdateSigning::Sign(good), ""},
        {"changed after signing", altered, UpdateSigning::Sign(good), NotSigned},
        {"signed by a stranger", good, UpdateSigning::Sign(good, UpdateSigning::StrangerKey()), NotSigned},
        {"no signature", good, QByteArray(), NotSigned},
        {"a signed list of something else",
         QByteArray("Version 2\n") + Line(QStringLiteral("a"), "a"),
         UpdateSigning::Sign(QByteArray("Version 2\n") + Line(QStringLiteral("a"), "a")),
         "update.manifest, Zeile 1: keine Liste einer Aktualisierung"},
        {"a signed line without a hash",
         QByteArray("vusk-update-manifest 1\nabc 5 $App/a\n"),
         UpdateSigning::Sign("vusk-update-manifest 1\nabc 5 $App/a\n"),
         "update.manifest, Zeile 2: keine SHA-256-Prüfsumme"},
        {"a name twice",
         UpdateSigning::Manifest({{QStringLiteral("$App/a"), "1"}, {QStringLiteral("$App\\a"), "2"}}),
         UpdateSigning::Sign(
             UpdateSigning::Manifest({{QStringLiteral("$App/a"), "1"}, {QStringLiteral("$App\\a"), "2"}})),
         "update.manifest, Zeile 3: Name doppelt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateManifest manifest;
        EXPECT_EQ(manifest.Read(c.manifest, c.signature), QByteArray(c.error).isEmpty());
        EXPECT_EQ(manifest.LastError, QString::fromUtf8(c.error));
        EXPECT_EQ(manifest.Find(QStringLiteral("$App/sync")) != nullptr, QByteArray(c.error).isEmpty());
    }

    UpdateManifest manifest;
    ASSERT_TRUE(manifest.Read(good, UpdateSigning::Sign(good)));
    const UpdateManifest::Entry* entry = manifest.Find(QStringLiteral("$App\\Hilfe und Texte\\sync.lng"));
    ASSERT_NE(entry, nullptr) << "either separator names the entry";
    TempDir dir;
    struct File
    {
        const char* what;
        QByteArray bytes;
        const char* problem;
    };
    for (const File& f : {File{"the signed bytes", "Texte", ""},
                          File{"other bytes of the same size", "Texts", "Inhalt stimmt nicht"},
                          File{"another size", "Texte!", "Größe 6 statt der signierten 5"}}) {
        SCOPED_TRACE(f.what);
        const QString problem = UpdateManifest::CheckFile(dir.write(QStringLiteral("f"), f.bytes), *entry);
        EXPECT_EQ(problem.isEmpty(), QByteArray(f.problem).isEmpty()) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(f.problem))) << problem.toStdString();
    }
}

TEST_F(UpdateTrust, NothingUnsignedOrChangedIsInstalled)
{
    const QString windows = root.file(QStringLiteral("windows"));
    QDir().mkpath(windows);
    qputenv("VUSK_WINDOWS_FOLDER", QFile::encodeName(windows));
    const QString outside = root.file(QStringLiteral("home/.bashrc"));

    struct Case
    {
        const char* what;
        std::function<void()> attack;
        const char* reason; // in the message lines
    };
    const Case cases[] = {
        {"a data file of other bytes, same size",
         [&] {
             const QString data = servedFileHolding(served(QString()), "neue Version 2.0");
             ASSERT_FALSE(data.isEmpty());
             QFile file(data);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("eval Version 2.0");
         },
         "Inhalt stimmt nicht mit der signierten Prüfsumme überein"},
        {"a manifest changed after signing",
         [&] {
             QFile file(served(QStringLiteral("update.manifest")));
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(Line(QStringLiteral("$App/prog.bin"), "Schadcode"));
         },
         "Signatur ungültig"},
        {"a manifest signed by a stranger", [&] { sign(UpdateSigning::StrangerKey()); }, "Signatur ungültig"},
        {"no manifest",
         [&] {
             QFile::remove(served(QStringLiteral("update.manifest")));
             QFile::remove(served(QStringLiteral("update.manifest.sig")));
         },
         "update.manifest: fehlt, die Aktualisierung ist nicht signiert"},
        {"an absolute name", [&] { addRecord(outside, "rm -rf ~"); }, "nicht in der signierten Liste"},
        {"a name under $WinDir", [&] { addRecord(QStringLiteral("$WinDir/sync"), "Schadcode"); }, "nicht in der"},
        {"a name with \"..\"", [&] { addRecord(QStringLiteral("$App/../home/.bashrc"), "x"); }, "ungültiger Dateiname"},
        {"a signed name with \"..\"",
         [&] {
             addRecord(QStringLiteral("$App/../home/.bashrc"), "x");
             sign(UpdateSigning::PublisherKey(), Line(QStringLiteral("$App/../home/.bashrc"), "x"));
         },
         "ungültiger Dateiname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oneFileToUpdate();
        c.attack();
        const auto w = runSilent();
        EXPECT_EQ(w->Run().RunState, UpdateRun::Failed);
        const QString said = w->Run().MessageLines + w->Run().DetailLines;
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
        EXPECT_EQ(entries(inst), (QStringList{QStringLiteral("prog.bin"), QStringLiteral("same.txt")}));
        if (QString::fromUtf8(c.what).contains(QStringLiteral("data file")) ||
            QString::fromUtf8(c.what).contains(QStringLiteral("manifest"))) {
            EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("alte 1.0"));
        }
        EXPECT_TRUE(entries(windows).isEmpty());
        EXPECT_FALSE(QFile::exists(outside));
        // The next case starts from a fresh release and a publisher who never published.
        QDir(served(QString())).removeRecursively();
        QDir().mkpath(served(QString()));
        for (const QString& file : QDir(root.path()).entryList({QStringLiteral("publisher*")}, QDir::Files))
            QFile::remove(root.file(file));
    }

    // A person sees the check refuse the update, in red, with the reason.
    oneFileToUpdate();
    sign(UpdateSigning::StrangerKey());
    {
        StdParameter::ParseCommandLine(QStringLiteral("-var App=") + inst + QStringLiteral(" -product Tandrel"));
        SyncUpdate window;
        bool ende = false;
        window.Update(QStringLiteral("Tandrel"), source, ende);
        window.Run().LogFile.clear();
        window.Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
        window.show();
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_EQ(window.Label_Status->text(), QString::fromUtf8(NotSigned));
        EXPECT_EQ(window.Label_Status->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(window.C_Next->text(), QStringLiteral("Fertig"));
        // Every line of the reason shows, above the button.
        const QLabel* status = window.Label_Status;
        EXPECT_GE(status->height(), status->heightForWidth(status->width()));
        EXPECT_LT(status->geometry().bottom(), window.vuskButton_Info->y());
        SaveScreenshot(&window, QStringLiteral("update/refused-signature"));
    }
    {
        // The same refusal in the update control of the main window.
        UpdateControl control;
        control.setUrl(source);
        control.Run().Variables = QStringLiteral("App=") + inst;
        control.Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
        control.show();
        QTest::mouseClick(control.vuskButton_Go, Qt::LeftButton);
        const QLabel* status = control.Label1;
        EXPECT_EQ(status->text(), QString::fromUtf8(NotSigned));
        EXPECT_GE(status->height(), status->heightForWidth(status->width()));
        EXPECT_LE(status->x() + status->width(), control.width());
        EXPECT_LT(status->y() + status->heightForWidth(status->width()), control.vuskButton_Info->y());
        SaveScreenshot(&control, QStringLiteral("update/control-refused-signature"));
    }
    QDir(served(QString())).removeRecursively();
    QDir().mkpath(served(QString()));
    for (const QString& file : QDir(root.path()).entryList({QStringLiteral("publisher*")}, QDir::Files))
        QFile::remove(root.file(file));

    // What the signed manifest itself names outside the installation is the publisher's word.
    oneFileToUpdate();
    addRecord(QStringLiteral("$WinDir/helfer"), "Hilfsprogramm");
    sign(UpdateSigning::PublisherKey(), Line(QStringLiteral("$WinDir/helfer"), "Hilfsprogramm"));
    const auto w = runSilent();
    EXPECT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("windows/helfer")), QByteArray("Hilfsprogramm"));
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
    qunsetenv("VUSK_WINDOWS_FOLDER");
}

TEST_F(UpdateTrust, OnlyHttpsOrALocalFolderWithASignedManifest)
{
    oneFileToUpdate();
    TempDir plainDir;
    HttpTestServer plain;
    ASSERT_TRUE(plain.start(plainDir.file(QStringLiteral("records")))) << plain.error.toStdString();
    for (const QString& location : {plain.url(QStringLiteral("/update/")),
                                    QStringLiteral("ftp://127.0.0.1:1/update/"),
                                    QStringLiteral("http://anna:geheim@127.0.0.1:1/update/")}) {
        SCOPED_TRACE(location.toStdString());
        const auto w = runSilent(location, QStringLiteral("-var App=") + inst);
        EXPECT_EQ(w->Run().RunState, UpdateRun::Failed);
        EXPECT_TRUE(w->Label_Status->text().startsWith(QStringLiteral("Aktualisierung FEHLERHAFT")));
        EXPECT_TRUE(w->Run().MessageLines.startsWith(
            QStringLiteral("Aktualisierungen nur über https oder aus einem lokalen Ordner: ")))
            << w->Run().MessageLines.toStdString();
        EXPECT_FALSE(w->Run().MessageLines.contains(QStringLiteral("geheim")));
    }
    EXPECT_TRUE(plain.requests().isEmpty()) << "nothing is asked of a plain web server";
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("alte 1.0"));

    // A copy of the update folder on a local disk: with its signed manifest it updates, without it not.
    const QString local = root.file(QStringLiteral("stick/update")) + QLatin1Char('/');
    QDir().mkpath(local);
    for (const QString& name : QDir(served(QString())).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(served(name), local + name));
    QFile::remove(local + QStringLiteral("update.manifest.sig"));
    auto w = runSilent(local, QStringLiteral("-var App=") + inst);
    EXPECT_EQ(w->Run().RunState, UpdateRun::Failed);
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("alte 1.0"));
    ASSERT_TRUE(
        QFile::copy(served(QStringLiteral("update.manifest.sig")), local + QStringLiteral("update.manifest.sig")));
    w = runSilent(local, QStringLiteral("-var App=") + inst);
    EXPECT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version 2.0"));
}
