// What a program update may write: only files the publisher signed, checked byte for byte, at their place
// in the installation, from an https server or a local folder that holds a signed manifest. Every case is
// an attack on the real update window's run against a real TLS web folder.
#include "UpdateFixture.h"

#include "HttpPeers.h"
#include "base/StdParameter.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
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
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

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
    const UpdateSigning::TrustedPublisher publisher;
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
         "update.manifest, Zeile 1: keine Liste einer Aktualisierung (erwartet: vusk-update-manifest 2)"},
        {"a signed list of the form without a release",
         QByteArray("vusk-update-manifest 1\n") + Line(QStringLiteral("$App/sync"), "Programm"),
         UpdateSigning::Sign(QByteArray("vusk-update-manifest 1\n") + Line(QStringLiteral("$App/sync"), "Programm")),
         "update.manifest, Zeile 1: keine Liste einer Aktualisierung (erwartet: vusk-update-manifest 2)"},
        {"a signed list without its release",
         QByteArray("vusk-update-manifest 2\n") + Line(QStringLiteral("$App/sync"), "Programm"),
         UpdateSigning::Sign(QByteArray("vusk-update-manifest 2\n") + Line(QStringLiteral("$App/sync"), "Programm")),
         "update.manifest, Zeile 2: keine Ausgabe (erwartet: release und eine Zahl über 0)"},
        {"release 0",
         UpdateSigning::Manifest({{QStringLiteral("$App/sync"), "Programm"}}, 0),
         UpdateSigning::Sign(UpdateSigning::Manifest({{QStringLiteral("$App/sync"), "Programm"}}, 0)),
         "update.manifest, Zeile 2: keine Ausgabe (erwartet: release und eine Zahl über 0)"},
        {"a release of more than digits",
         QByteArray("vusk-update-manifest 2\nrelease +7\n") + Line(QStringLiteral("$App/sync"), "Programm"),
         UpdateSigning::Sign(QByteArray("vusk-update-manifest 2\nrelease +7\n") +
                             Line(QStringLiteral("$App/sync"), "Programm")),
         "update.manifest, Zeile 2: keine Ausgabe (erwartet: release und eine Zahl über 0)"},
        {"a signed line without a hash",
         QByteArray("vusk-update-manifest 2\nrelease 1\nabc 5 $App/a\n"),
         UpdateSigning::Sign("vusk-update-manifest 2\nrelease 1\nabc 5 $App/a\n"),
         "update.manifest, Zeile 3: keine SHA-256-Prüfsumme"},
        {"a name twice",
         UpdateSigning::Manifest({{QStringLiteral("$App/a"), "1"}, {QStringLiteral("$App\\a"), "2"}}),
         UpdateSigning::Sign(
             UpdateSigning::Manifest({{QStringLiteral("$App/a"), "1"}, {QStringLiteral("$App\\a"), "2"}})),
         "update.manifest, Zeile 4: Name doppelt"},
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
    EXPECT_EQ(manifest.Release, 1);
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

// Nothing of the source is read before the publisher's word: without a key the server is not asked at all;
// with one the manifest and its signature come first, each bounded, and a refused manifest ends the update.
TEST_F(UpdateTrust, TheManifestComesFirstAndIsBounded)
{
    oneFileToUpdate();
    const auto gets = [&] {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(apache.accessLog()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("GET ")))
                lines << line.section(u' ', 1, 1).section(u'/', -1);
        }
        return lines;
    };
    const QString manifest = QStringLiteral("update.manifest");
    const QString signature = QStringLiteral("update.manifest.sig");

    UpdateManifest::SetPublisher(QByteArray(), 0);
    const qsizetype before = QString::fromUtf8(apache.accessLog()).count(u'\n');
    auto w = runSilent();
    UpdateManifest::SetPublisher(UpdateSigning::PublicKeyDer(), 0);
    EXPECT_EQ(w->Run().RunState, UpdateRun::Failed);
    EXPECT_EQ(w->Run().MessageLines, UpdateManifest::NoKeyText() + u'\n');
    EXPECT_TRUE(w->Run().MessageLines.contains(QStringLiteral("VUSK_UPDATE_PUBLIC_KEY")));
    EXPECT_EQ(QString::fromUtf8(apache.accessLog()).count(u'\n'), before) << "no request without a key";

    const qsizetype published = gets().size();
    w = runSilent();
    ASSERT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    const QStringList fetched = gets().mid(published);
    ASSERT_GE(fetched.size(), 3) << fetched.join(u' ').toStdString();
    EXPECT_EQ(fetched.mid(0, 2), (QStringList{manifest, signature})) << fetched.join(u' ').toStdString();
    EXPECT_EQ(fetched.count(manifest), 2) << "once for the check, once for the update";

    struct Case
    {
        const char* what;
        QString file;
        QByteArray bytes;
        QString said; // the start of the reason
    };
    const Case cases[] = {
        {"a manifest larger than any",
         manifest,
         QByteArray(UpdateManifest::MaxManifestSize + 1, 'x'),
         QStringLiteral("update.manifest: Download fehlgeschlagen: Download größer als erwartet")},
        {"a signature longer than one",
         signature,
         QByteArray(65, 's'),
         QStringLiteral("update.manifest.sig: Download fehlgeschlagen: Download größer als erwartet")},
        {"a signature of the right size",
         signature,
         QByteArray(64, 's'),
         QStringLiteral("update.manifest: Signatur ungültig")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sign();
        QFile file(served(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const qsizetype seen = gets().size();
        w = runSilent();
        EXPECT_EQ(w->Run().RunState, UpdateRun::Failed);
        EXPECT_TRUE(w->Run().MessageLines.startsWith(c.said))
            << w->Run().MessageLines.toStdString() << w->Run().DetailLines.toStdString();
        // Nothing but the publisher's two files was asked for.
        for (const QString& name : gets().mid(seen))
            EXPECT_TRUE(name == manifest || name == signature) << name.toStdString();
    }
}

// The manifest names its release: only one newer than the installed release (the program's own, or the one
// noted beside the installation after an update) is installed; the same one has nothing to bring.
TEST_F(UpdateTrust, OnlyANewerReleaseIsInstalled)
{
    const QString note = root.file(QStringLiteral("inst.release"));
    struct Case
    {
        const char* what;
        qint64 programRelease;
        qint64 noted; // 0 = no note
        qint64 offered;
        qint16 state;
        const char* said;
    };
    const Case cases[] = {
        {"newer than the noted release", 0, 3, 4, UpdateRun::Done, ""},
        {"the noted release again",
         0,
         4,
         4,
         UpdateRun::Done,
         "Die Ausgabe 4 dieser Aktualisierung ist bereits installiert"},
        {"older than the noted release",
         0,
         4,
         3,
         UpdateRun::Failed,
         "update.manifest: Ausgabe 3 ist älter als die installierte Ausgabe 4, eine ältere Ausgabe wird nicht "
         "installiert"},
        {"older than the program's own release",
         5,
         0,
         4,
         UpdateRun::Failed,
         "Ausgabe 4 ist älter als die installierte Ausgabe 5"},
        {"newer than the program's own release", 5, 0, 6, UpdateRun::Done, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(note);
        if (c.noted > 0)
            root.write(QStringLiteral("inst.release"), "release " + QByteArray::number(c.noted) + '\n');
        oneFileToUpdate();
        signRelease(c.offered);
        UpdateManifest::SetPublisher(UpdateSigning::PublicKeyDer(), c.programRelease);
        const auto w = runSilent();
        EXPECT_EQ(w->Run().RunState, c.state) << w->Run().MessageLines.toStdString();
        EXPECT_TRUE(w->Run().MessageLines.contains(QString::fromUtf8(c.said))) << w->Run().MessageLines.toStdString();
        const bool installs = QByteArray(c.said).isEmpty();
        EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), installs ? QByteArray("neue Version 2.0") : "alte 1.0");
        EXPECT_EQ(read(QStringLiteral("inst.release")),
                  installs ? "release " + QByteArray::number(c.offered) + '\n'
                           : (c.noted > 0 ? "release " + QByteArray::number(c.noted) + '\n' : QByteArray()));
        QDir(served(QString())).removeRecursively();
        QDir().mkpath(served(QString()));
        QDir(root.file(QStringLiteral("release"))).removeRecursively();
        QDir(inst).removeRecursively();
        QDir().mkpath(inst);
        for (const QString& file : QDir(root.path()).entryList({QStringLiteral("publisher*")}, QDir::Files))
            QFile::remove(root.file(file));
    }
    UpdateManifest::SetPublisher(UpdateSigning::PublicKeyDer(), 0);
}

// A release that brings a new folder: the folder is made inside the installation; a file that cannot take its
// place is named with its reason in the window (the whole row as its tooltip), and in the log.
TEST_F(UpdateTrust, ANewFolderIsMadeAndEveryFailureNamesItsFileAndReason)
{
    put(QStringLiteral("release/liesmich.txt"), "Lies mich", kNew);
    put(QStringLiteral("release/hilfe/neu.txt"), "Neue Hilfe", kNew);
    publish();
    auto w = runSilent();
    EXPECT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst/liesmich.txt")), QByteArray("Lies mich"));
    EXPECT_EQ(read(QStringLiteral("inst/hilfe/neu.txt")), QByteArray("Neue Hilfe"));

    // The next release's new folder cannot be made: a file has its name.
    put(QStringLiteral("release/liesmich.txt"), "Lies mich, Ausgabe 2", kNew.addDays(1));
    put(QStringLiteral("release/dokumente/anleitung.txt"), "Anleitung", kNew.addDays(1));
    publish();
    put(QStringLiteral("inst/dokumente"), "eine Datei", kOld);
    StdParameter::ParseCommandLine(QStringLiteral("-var App=") + inst + QStringLiteral(" -product Tandrel"));
    SyncUpdate window;
    bool ende = false;
    window.Update(QStringLiteral("Tandrel"), source, ende);
    window.Run().LogFile = root.file(QStringLiteral("update.log"));
    window.Run().ConfigurationFile = root.file(QStringLiteral("inst.sync"));
    window.show();
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(window.Run().RunState, UpdateRun::Failed) << window.Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst/liesmich.txt")), QByteArray("Lies mich, Ausgabe 2"));
    const QString reason = inst + QStringLiteral("/dokumente ist eine Datei");
    const QStringList failures = window.Run().FailureLines(window.Label_Status->text());
    ASSERT_EQ(failures.size(), 2) << failures.join(u'\n').toStdString();
    EXPECT_EQ(failures.at(0), QStringLiteral("Aktualisierung FEHLERHAFT abgeschlossen"));
    EXPECT_TRUE(failures.at(1).contains(QStringLiteral("anleitung.txt"))) << failures.at(1).toStdString();
    EXPECT_TRUE(failures.at(1).contains(reason)) << failures.at(1).toStdString();
    const QString log = logLines(root.file(QStringLiteral("update.log"))).join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("anleitung.txt")) && log.contains(reason)) << log.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst.release")), QByteArray("release 1\n")) << "an incomplete update notes nothing";

    // The row in the window is longer than the list is wide: its tooltip shows it whole.
    ASSERT_TRUE(window.vuskButton_Info->isVisible());
    QTest::mouseClick(window.vuskButton_Info, Qt::LeftButton);
    vuskSheet* list = window.vuskSheet1;
    ASSERT_TRUE(list->isVisible());
    qint32 row = 0;
    for (qint32 i = 1; i <= list->Count(); ++i) {
        if (list->ListItems(i)->Text().contains(QStringLiteral("anleitung.txt")))
            row = i;
    }
    ASSERT_GT(row, 0);
    const QString text = list->ListItems(row)->Text();
    EXPECT_TRUE(text.contains(reason)) << text.toStdString();
    SaveScreenshot(&window, QStringLiteral("update/failed-file-details"));
    QWidget* area = list->Picture1();
    qint32 y = 0;
    while (y < area->height() && list->RowAtY(y * 15.0) != row)
        ++y;
    ASSERT_LT(y, area->height());
    QHelpEvent help(QEvent::ToolTip, QPoint(20, y + 2), area->mapToGlobal(QPoint(20, y + 2)));
    QCoreApplication::sendEvent(area, &help);
    EXPECT_EQ(QToolTip::text(), text);
}

// An update, failed or not, leaves nothing of its own beside the installation: no copy of a file that could not
// take its place, no copy of the source's index beside its configuration.
TEST_F(UpdateTrust, AnUpdateLeavesNoCopiesBehind)
{
    put(QStringLiteral("release/liesmich.txt"), "Lies mich", kNew);
    put(QStringLiteral("release/prog.bin"), "neue Version", kNew);
    publish();
    // A folder holds the name of a file of the release: that file cannot take its place.
    QDir().mkpath(inst + QStringLiteral("/liesmich.txt/alt"));
    auto w = runSilent();
    EXPECT_EQ(w->Run().RunState, UpdateRun::Failed) << w->Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst/prog.bin")), QByteArray("neue Version"));
    EXPECT_EQ(QDir(inst).entryList({QStringLiteral("*~")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst1.dat"))));

    // The next update brings it in whole, and leaves nothing either.
    QDir(inst + QStringLiteral("/liesmich.txt")).removeRecursively();
    w = runSilent();
    EXPECT_EQ(w->Run().RunState, UpdateRun::Done) << w->Run().MessageLines.toStdString();
    EXPECT_EQ(read(QStringLiteral("inst/liesmich.txt")), QByteArray("Lies mich"));
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("inst1.dat"))));
}
