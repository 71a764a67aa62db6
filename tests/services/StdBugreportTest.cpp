#include "services/StdBugreport.h"

#include "FormInput.h"
#include "HttpPeers.h"
#include "base/StdHttp.h"
#include "base/StdRegistry.h"
#include "base/StdZipUnzip.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetData.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/StdProxy.h"
#include "services/ReportArchive.h"
#include "services/ReportPreview.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/HttpClient.h"
#include "transport/ProxyPrompt.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString CasesKey = QStringLiteral("Software\\KAVOR AG\\Cases");
const QString Caption = QStringLiteral("Problem-Bericht senden");

// The support server of tests/peers/report_server.py: records every post and answers with a case ID.
class ReportServer
{
public:
    // In TLS with the certificate and key.
    bool start(const QString& folder, const QString& cert, const QString& key)
    {
        records_ = folder;
        QDir().mkpath(records_);
        if (!process_.start(
                QStringLiteral("/usr/bin/python3"),
                {peerScript(QStringLiteral("report_server.py")), records_, QStringLiteral("--tls"), cert, key},
                QStringLiteral("READY ")))
            return false;
        process_.waitForOutput("\n", 30000);
        const QByteArray out = process_.output();
        port_ = quint16(out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toUInt());
        return port_ != 0;
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port_) + QLatin1Char('/'); }
    // The next answers: status, LF, body; "" goes back to "OK" and the case ID.
    void answer(const QByteArray& statusAndBody) const
    {
        const QString file = records_ + QStringLiteral("/answer");
        if (statusAndBody.isEmpty()) {
            QFile::remove(file);
            return;
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(statusAndBody);
    }
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> result;
        for (const QString& name : QDir(records_).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(records_ + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                result << QJsonDocument::fromJson(f.readAll()).object();
        }
        return result;
    }
    // The bytes of the file part of post n (1-based).
    QString filePart(int n) const { return records_ + QStringLiteral("/%1-file").arg(n, 4, 10, QLatin1Char('0')); }

private:
    PeerProcess process_;
    QString records_;
    quint16 port_ = 0;
};

QStringList partNames(const QJsonObject& post)
{
    QStringList names;
    for (const QJsonValue& part : post.value(QStringLiteral("parts")).toArray())
        names << part.toObject().value(QStringLiteral("name")).toString();
    return names;
}

QJsonObject part(const QJsonObject& post, const QString& name)
{
    for (const QJsonValue& p : post.value(QStringLiteral("parts")).toArray())
        if (p.toObject().value(QStringLiteral("name")).toString() == name)
            return p.toObject();
    return {};
}

QString value(const QJsonObject& post, const QString& name)
{
    return part(post, name).value(QStringLiteral("value")).toString();
}

// The entry names of an archive, read by an independent ZIP reader.
QStringList zipNames(const QString& zip)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                  zip});
    python.waitForFinished(10000);
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QColor stripColour(const StdBugreport& form, double fraction)
{
    const QImage strip = form.Picture1->pixmap().toImage();
    return strip.pixelColor(qMin(int(fraction * strip.width()), strip.width() - 1), strip.height() / 2);
}

const QColor Red(255, 0, 0);

// The answer to the window that shows what a report sends: "Senden" or "Abbrechen", by keyboard (Enter, Esc).
std::function<void(ReportPreview*)> previewAnswer(bool send)
{
    return [send](ReportPreview* preview) { QTest::keyClick(preview, send ? Qt::Key_Return : Qt::Key_Escape); };
}

struct StdBugreportTest : ::testing::Test
{
    TempDir dir;
    ReportServer server;
    ScriptedPrompter prompter;

    void SetUp() override
    {
        IniFilePath = dir.file(QStringLiteral("sync.ini"));
        vuskSyncModule::ForgetTempPath();
        StdRegistry::DeleteKey(StdRegistry::HKEY_CURRENT_USER, CasesKey);
        // The saved proxy of the connection-failed dialog: the posts go directly.
        StdRegistry::DeleteValue(
            StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\KAVOR AG"), QStringLiteral("Proxy"));
        QDir().mkpath(dir.file(QStringLiteral("tls")));
        QString cert, key;
        ASSERT_TRUE(makeCertificate(
            dir.file(QStringLiteral("tls")), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), cert, key));
        // The report goes to a verified TLS server only: this one is trusted for the process.
        qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
        ASSERT_TRUE(server.start(dir.file(QStringLiteral("posts")), cert, key));
    }

    void TearDown() override
    {
        qunsetenv("SSL_CERT_FILE");
        ProxyPrompt::Install(nullptr);
        StdRegistry::DeleteKey(StdRegistry::HKEY_CURRENT_USER, CasesKey);
        vuskSyncModule::ForgetTempPath();
    }

    static void addCase(const QString& id, const QString& title, const QString& mail)
    {
        const QString key = CasesKey + QLatin1Char('\\') + id;
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Titel"), title);
        if (!mail.isEmpty())
            StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("EMail"), mail);
    }

    // A form for the server with every field filled.
    void fill(StdBugreport& form) const
    {
        form.Address = server.url();
        form.show();
        type(form.Text1, QStringLiteral("Absturz beim Start"));
        form.Text2->setPlainText(QStringLiteral("Nach dem Öffnen der Konfiguration endet das Programm."));
        type(form.Text3, QStringLiteral("anna@example.org"));
    }
};

} // namespace

TEST_F(StdBugreportTest, TheCaseListLeadsToANewReportOrToAKnownCase)
{
    {
        StdBugreport form;
        form.Init(QStringLiteral("Tandrel"), {});
        form.show();
        EXPECT_TRUE(form.Picture2->isVisible()) << "without a case the report page comes at once";
        EXPECT_FALSE(form.Picture3->isVisible());
        EXPECT_EQ(form.Text3->text(), QString());
        EXPECT_FALSE(form.Check1->isVisible());
        EXPECT_FALSE(form.vuskButton2->isVisible());
        EXPECT_EQ(form.windowTitle(), Caption);
        SaveScreenshot(&form, QStringLiteral("report/report-page"));
    }

    addCase(QStringLiteral("4711"), QStringLiteral("Absturz beim Start"), QStringLiteral("anna@example.org"));
    addCase(QStringLiteral("A-17"), QStringLiteral("Langsamer Abgleich"), QString());
    struct Case
    {
        QString id; // "" = the row "neuer Problem-Bericht"
        bool doubleClick;
        QString title, mail;
    };
    const Case cases[] = {
        {QString(), false, QString(), QString()},
        {QStringLiteral("4711"), true, QStringLiteral("Absturz beim Start"), QStringLiteral("anna@example.org")},
        {QStringLiteral("A-17"), false, QStringLiteral("Langsamer Abgleich"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        StdBugreport form;
        form.Init(QStringLiteral("Tandrel"), {});
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_TRUE(form.Picture3->isVisible());
        EXPECT_FALSE(form.Picture2->isVisible());
        vuskSheet* list = form.vuskSheet1;
        ASSERT_EQ(list->Count(), 3);
        EXPECT_EQ(list->SelectedIndex(), 3);
        EXPECT_EQ(list->ListItems(3)->Text(), QStringLiteral("neuer Problem-Bericht"));
        EXPECT_EQ(list->ListItems(3)->Format, 4);
        QStringList rows;
        qint32 row = 3;
        for (qint32 i = 1; i <= 2; ++i) {
            rows << list->ListItems(i)->Text();
            if (list->ListItems(i)->Tag == c.id)
                row = i;
        }
        rows.sort();
        EXPECT_EQ(
            rows,
            (QStringList{QStringLiteral("4711\tAbsturz beim Start"), QStringLiteral("A-17\tLangsamer Abgleich")}));
        if (c.id == QLatin1String("4711"))
            SaveScreenshot(&form, QStringLiteral("report/case-list"));

        if (c.doubleClick) {
            Q_EMIT list->DblClick(row, 1);
        } else {
            list->setSelectedIndex(row);
            QTest::keyClick(list, Qt::Key_Return); // "Weiter >>" is the default button
        }
        EXPECT_TRUE(form.Picture2->isVisible());
        EXPECT_FALSE(form.Picture3->isVisible());
        EXPECT_EQ(form.CaseId, c.id);
        EXPECT_EQ(form.Text1->text(), c.title);
        EXPECT_EQ(form.Text1->isReadOnly(), !c.id.isEmpty());
        EXPECT_EQ(form.Text3->text(), c.mail);
        if (!c.id.isEmpty()) {
            EXPECT_EQ(form.focusWidget(), form.Text2);
        }
    }
}

TEST_F(StdBugreportTest, EmptyFieldsAreRefusedAndNothingIsSent)
{
    struct Case
    {
        QString title, text, mail, message;
    };
    const Case cases[] = {
        {QStringLiteral("   "),
         QStringLiteral("x"),
         QStringLiteral("a@b"),
         QStringLiteral("Bitte geben Sie eine Kurzbeschreibung ein!")},
        {QStringLiteral("t"),
         QStringLiteral("\n\r\n \t"),
         QStringLiteral("a@b"),
         QStringLiteral("Bitte geben Sie eine ausführliche Beschreibung ein!")},
        {QStringLiteral("t"),
         QStringLiteral("x"),
         QStringLiteral("  "),
         QStringLiteral("Bitte geben Sie eine EMail-Adresse an!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        StdBugreport form;
        form.Init(QStringLiteral("Tandrel"), {});
        form.Address = server.url();
        form.show();
        form.Text1->setText(c.title);
        form.Text2->setPlainText(c.text);
        form.Text3->setText(c.mail);
        prompter.messages.clear();
        prompter.answer(Prompter::Answer::Ok);
        click(form.vuskButton1);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, c.message);
        EXPECT_EQ(prompter.messages[0].title, Caption);
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_TRUE(server.posts().isEmpty());
}

TEST_F(StdBugreportTest, TheReportCarriesTheFormAndTheProgramFilesWithoutTheirSecrets)
{
    // A configuration with a saved key, a location password and a mail password, its log and index copies,
    // the ini file and registry values with proxy logins.
    SyncDocument doc;
    doc.setFilename(dir.file(QStringLiteral("Projekt.sync")));
    doc.Name = QStringLiteral("Projekt");
    doc.SyncFolder = QStringLiteral("ftp://anna:ftpgeheim@127.0.0.1/sync/");
    doc.SavedKey = QStringLiteral("Schluessel-42");
    doc.SendMail = QStringLiteral("smtp://post@firma.de:mailgeheim@mail.firma.de/sync@firma.de/admin@firma.de");
    ASSERT_TRUE(doc.Save());
    dir.write(QStringLiteral("Projekt.log"), "12:00 Verbindung zu ftp://anna:***@127.0.0.1/sync/\r\n");
    // An index copy with the key-test record of an encrypting folder between other records.
    const QByteArray parameter("ID={1}|Type=parameter|Text=scan\r\n");
    const QByteArray binary("\x01\x02 index\x00\xff\r\n", 12);
    dir.write(QStringLiteral("Projekt1.dat"), parameter + "ID={2}|Type=keytest|Text=Schluesselprobe\r\n" + binary);
    dir.write(QStringLiteral("Projekt2.dat"), "zwei");
    dir.write(QStringLiteral("sync.ini"), "[Global]\r\nProxy=otto:inigeheim@proxy:3128\r\nLanguage=0\r\n");
    const QString scrambledLogin = StdHttp::ScramblePassword(QStringLiteral("otto")) + QLatin1Char(':') +
                                   StdHttp::ScramblePassword(QStringLiteral("reggeheim"));
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\KAVOR AG\\Einstellungen"),
                           QStringLiteral("Proxy"),
                           scrambledLogin + QStringLiteral("@proxy:3128"));
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\vusk"),
                           QStringLiteral("Proxy"),
                           QStringLiteral("otto:vuskgeheim@proxy:3128"));

    const QStringList files = StdBugreport::ProgramFiles(doc);
    EXPECT_EQ(files,
              (QStringList{dir.file(QStringLiteral("Projekt.sync")),
                           dir.file(QStringLiteral("Projekt.log")),
                           dir.file(QStringLiteral("Projekt1.dat")),
                           dir.file(QStringLiteral("Projekt2.dat")),
                           IniFilePath}));

    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), files);
    EXPECT_TRUE(form.Check1->isChecked());
    fill(form);
    form.Check2->setChecked(false);

    // "Info" names the files and the dump.
    prompter.answer(Prompter::Answer::Ok);
    click(form.vuskButton2);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Folgende Dateien werden mitgeschickt"));
    EXPECT_TRUE(prompter.messages[0].text.startsWith(files.join(QLatin1Char('\n')) + QStringLiteral("\nregistry.txt")));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Information);

    // The strip at the last progress of the post.
    QImage sending;
    QColor end;
    QObject::connect(form.http.get(), &HttpClient::Progress, &form, [&](qint32, qint32) {
        sending = form.grab().toImage();
        end = stripColour(form, 0.99);
    });
    prompter.answer(Prompter::Answer::Ok);
    {
        QString text;
        QImage picture;
        ModalScript script;
        script.then<ReportPreview>([&](ReportPreview* preview) {
            text = preview->Text1->toPlainText();
            picture = preview->grab().toImage();
            previewAnswer(true)(preview);
        });
        click(form.vuskButton1);
        ASSERT_EQ(script.answered(), 1);
        // Before it went, the user saw the server, every field and the text of every file as sent.
        for (const QString& shown : {server.url(),
                                     QStringLiteral("titel: Absturz beim Start"),
                                     QStringLiteral("email: anna@example.org"),
                                     QStringLiteral("===== Projekt.log ====="),
                                     QStringLiteral("12:00 Verbindung zu ftp://anna:********@127.0.0.1/sync/"),
                                     QStringLiteral("===== registry.txt ====="),
                                     QStringLiteral("Key=********")})
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
        for (const char* secret : {"ftpgeheim", "Schluessel-42", "Schluesselprobe", "inigeheim", "vuskgeheim"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
        SaveScreenshot(picture, QStringLiteral("report/preview"));
    }

    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(
        prompter.messages[1].text,
        QStringLiteral(
            "Der Problem-Bericht wurde erfolgreich verschickt!\n\nSie erhalten Antwort unter folgender ID: #4711"));
    EXPECT_EQ(prompter.messages[1].icon, Prompter::Icon::Information);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(end, Red);
    SaveScreenshot(sending, QStringLiteral("report/sending"));

    const QList<QJsonObject> posts = server.posts();
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject& post = posts[0];
    EXPECT_EQ(post.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(post.value(QStringLiteral("path")).toString(), QStringLiteral("/"));
    EXPECT_EQ(partNames(post),
              (QStringList{QStringLiteral("action"),
                           QStringLiteral("produkt"),
                           QStringLiteral("prio"),
                           QStringLiteral("titel"),
                           QStringLiteral("text"),
                           QStringLiteral("email"),
                           QStringLiteral("sendcopy"),
                           QStringLiteral("version"),
                           QStringLiteral("file")}));
    const QStringList values{value(post, QStringLiteral("action")),
                             value(post, QStringLiteral("produkt")),
                             value(post, QStringLiteral("prio")),
                             value(post, QStringLiteral("sendcopy")),
                             value(post, QStringLiteral("version")),
                             value(post, QStringLiteral("text"))};
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("bugreport"),
                           QStringLiteral("Tandrel"),
                           QStringLiteral("3"),
                           QStringLiteral("0"),
                           QStringLiteral("3.0.4"),
                           QStringLiteral("Nach dem Öffnen der Konfiguration endet das Programm.")}));
    const QJsonObject file = part(post, QStringLiteral("file"));
    EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("report.zip"));
    EXPECT_EQ(file.value(QStringLiteral("content_type")).toString(), QStringLiteral("application/x-msdownload"));

    // The case is kept.
    const QString key = CasesKey + QStringLiteral("\\4711");
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Titel")),
              QStringLiteral("Absturz beim Start"));
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("EMail")),
              QStringLiteral("anna@example.org"));

    // The archive as received: every file, no secret in any form, and nothing left on disk here.
    const QString zip = server.filePart(1);
    EXPECT_EQ(zipNames(zip),
              (QStringList{QStringLiteral("Projekt.sync"),
                           QStringLiteral("Projekt.log"),
                           QStringLiteral("Projekt1.dat"),
                           QStringLiteral("Projekt2.dat"),
                           QStringLiteral("sync.ini"),
                           QStringLiteral("registry.txt")}));
    EXPECT_FALSE(form.ReportZip.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(form.ReportZip));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("report.zip"))));
    const QDir unpacked(dir.file(QStringLiteral("unpacked")));
    QDir().mkpath(unpacked.path());
    QByteArray all;
    for (const QString& name : zipNames(zip)) {
        ASSERT_EQ(StdZipUnzip::UnzipFile(zip, unpacked.filePath(name), name), 0) << name.toStdString();
        QFile f(unpacked.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        all += f.readAll();
    }
    for (const char* secret :
         {"ftpgeheim", "mailgeheim", "Schluessel-42", "Schluesselprobe", "inigeheim", "reggeheim", "vuskgeheim"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(all.contains(secret));
        EXPECT_FALSE(all.contains(StdHttp::ScramblePassword(QString::fromLatin1(secret)).toLatin1()));
    }
    EXPECT_TRUE(all.contains(QByteArray(parameter + binary)))
        << "the other records of the index copies go byte for byte";
    EXPECT_FALSE(all.contains("keytest")) << "no key-test record to guess the key against";
    const QString config = QString::fromLatin1(dir.read(QStringLiteral("unpacked/Projekt.sync")));
    EXPECT_TRUE(config.contains(QStringLiteral("Key=********\r\n")));
    EXPECT_TRUE(config.contains(
        QStringLiteral("SendMail=smtp://post@firma.de:********@mail.firma.de/sync@firma.de/admin@firma.de")));
    EXPECT_TRUE(config.contains(QStringLiteral("ftp://anna:********@127.0.0.1/sync/")));
    EXPECT_TRUE(dir.read(QStringLiteral("unpacked/sync.ini")).contains("Proxy=********\r\nLanguage=0\r\n"));

    const QString registry = QString::fromLatin1(dir.read(QStringLiteral("unpacked/registry.txt")));
    const QStringList keys{
        QStringLiteral("HKEY_CURRENT_USER\\Software\\KAVOR AG"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\vusk"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KAVOR AG")};
    const QString rule = QString(80, QLatin1Char('-'));
    EXPECT_EQ(registry.count(QStringLiteral("\r\n") + rule + QStringLiteral("\r\n")), 5);
    qsizetype at = 0;
    for (const QString& k : keys) {
        at = registry.indexOf(k + QStringLiteral("\r\n") + rule + QStringLiteral("\r\n"), at);
        EXPECT_GE(at, 0) << k.toStdString();
    }
    EXPECT_EQ(registry.count(QLatin1Char('\n')), registry.count(QStringLiteral("\r\n")));
    EXPECT_GE(registry.count(QStringLiteral("Proxy=")), 2);
    EXPECT_EQ(registry.count(QStringLiteral("Proxy=")), registry.count(QStringLiteral(", ********\r\n")));
}

TEST_F(StdBugreportTest, OnlyAnOkWithAValidCaseIdIsSuccessAndTheFormStaysForAnotherTry)
{
    addCase(QStringLiteral("4711"), QStringLiteral("Absturz beim Start"), QStringLiteral("anna@example.org"));
    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), {});
    form.Address = server.url();
    form.show();
    Q_EMIT form.vuskSheet1->DblClick(form.vuskSheet1->ListItems(1)->Tag == QLatin1String("4711") ? 1 : 2, 1);
    ASSERT_EQ(form.CaseId, QStringLiteral("4711"));
    form.Text2->setPlainText(QStringLiteral("Es passiert auch nach dem Neustart."));

    struct Case
    {
        QByteArray answer;
        QString warning; // "" = no message
    };
    const Case cases[] = {
        {"200\nFEHLER\r\n", QString()},
        {"500\nOK\r\n4711\r\n", QStringLiteral("Answer")}, // the server's reason
        {"200\nOK\r\n..\\..\\Software\r\n", QStringLiteral("Fall-Nummer")},
        {"200\nOK\r\n\r\n", QStringLiteral("Fall-Nummer")},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        server.answer(c.answer);
        prompter.messages.clear();
        if (!c.warning.isEmpty())
            prompter.answer(Prompter::Answer::Ok);
        Q_EMIT form.http->Progress(1, 2); // a strip from an earlier try
        ModalScript script;
        script.then<ReportPreview>(previewAnswer(true));
        click(form.vuskButton1);
        EXPECT_EQ(script.answered(), 1);
        EXPECT_TRUE(prompter.allUsed());
        if (!c.warning.isEmpty() && !prompter.messages.isEmpty()) {
            EXPECT_TRUE(prompter.messages[0].text.contains(c.warning)) << prompter.messages[0].text.toStdString();
            EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
        }
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.CaseId, QStringLiteral("4711"));
        EXPECT_EQ(form.Text2->toPlainText(), QStringLiteral("Es passiert auch nach dem Neustart."));
        EXPECT_EQ(stripColour(form, 0.1), OleColor(OleColors::ButtonFace)) << "the strip is cleared";
        EXPECT_TRUE(form.vuskButton1->Enabled());
        EXPECT_EQ(StdRegistry::ListSubkeys(StdRegistry::HKEY_CURRENT_USER, CasesKey),
                  QStringList{QStringLiteral("4711")});
        EXPECT_EQ(int(server.posts().size()), ++sent);
    }

    server.answer(QByteArray());
    prompter.messages.clear();
    prompter.answer(Prompter::Answer::Ok);
    ModalScript script;
    script.then<ReportPreview>(previewAnswer(true));
    click(form.vuskButton1);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.endsWith(QStringLiteral("#4711")));
    const QList<QJsonObject> posts = server.posts();
    ASSERT_EQ(posts.size(), sent + 1);
    for (const QJsonObject& post : posts) {
        EXPECT_EQ(partNames(post).value(1), QStringLiteral("caseid"));
        EXPECT_EQ(value(post, QStringLiteral("caseid")), QStringLiteral("4711"));
        EXPECT_EQ(value(post, QStringLiteral("titel")), QStringLiteral("Absturz beim Start"));
        EXPECT_EQ(value(post, QStringLiteral("sendcopy")), QStringLiteral("1"));
        EXPECT_FALSE(partNames(post).contains(QStringLiteral("file")));
    }
}

TEST_F(StdBugreportTest, AFailedConnectionBringsTheProxyDialogAndAFailedArchiveSendsNothing)
{
    StdProxy::Install();
    // The report is shown and sent; the connection fails and the proxy dialog comes while the post waits.
    ModalScript script;
    script.then<ReportPreview>(previewAnswer(true)).then<StdProxy>([](StdProxy* dialog) {
        EXPECT_EQ(dialog->windowTitle(), Caption);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    {
        const ClosedPort closed;
        StdBugreport form;
        form.Init(QStringLiteral("Tandrel"), {});
        fill(form);
        form.Address = QStringLiteral("https://127.0.0.1:") + QString::number(closed.port()) + QLatin1Char('/');
        Q_EMIT form.http->Progress(1, 2);
        prompter.answer(Prompter::Answer::Ok);
        click(form.vuskButton1);
        EXPECT_EQ(script.answered(), 2);
        // "Abbrechen" in the dialog: the form says that nothing went, and why.
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text,
                  QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\nVerbindung mit Server nicht möglich "
                                 "(127.0.0.1:%1).")
                      .arg(closed.port()))
            << prompter.messages[0].text.toStdString();
        EXPECT_EQ(prompter.messages[0].title, Caption);
        prompter.messages.clear();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(stripColour(form, 0.1), OleColor(OleColors::ButtonFace));
    }

    // The archive cannot be made where the temporary folder should be: the report is not sent.
    dir.write(QStringLiteral("blocker"), "a file, not a folder");
    dir.write(QStringLiteral("sync.ini"),
              "[Global]\r\nTempPath=" + QFile::encodeName(dir.file(QStringLiteral("blocker"))) + "\r\n");
    vuskSyncModule::ForgetTempPath();
    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), {IniFilePath});
    fill(form);
    prompter.answer(Prompter::Answer::Ok);
    click(form.vuskButton1);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.startsWith(
        QStringLiteral("Das Archiv mit den Log-Dateien konnte nicht erstellt werden")));
    EXPECT_TRUE(server.posts().isEmpty());
    EXPECT_TRUE(form.ReportZip.isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(StdBugreportTest, ClosingTheFormEndsTheRunningPostAndRemovesTheArchive)
{
    // A server that takes the report and never answers.
    server.answer("silent\n");
    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), {IniFilePath});
    dir.write(QStringLiteral("sync.ini"), "[Global]\r\nLanguage=0\r\n");
    fill(form);
    bool disabledWhilePosting = false;
    QString zipWhilePosting;
    // Once the server has the report, the post waits for its answer.
    QTimer posted;
    posted.setInterval(20);
    QObject::connect(&posted, &QTimer::timeout, &form, [&] {
        if (server.posts().isEmpty())
            return;
        posted.stop();
        disabledWhilePosting = !form.vuskButton1->Enabled();
        zipWhilePosting = form.ReportZip;
        click(form.vuskButton1); // a second send while the first runs does nothing
        form.close();
    });
    ModalScript script;
    script.then<ReportPreview>([&](ReportPreview* preview) {
        previewAnswer(true)(preview);
        posted.start();
    });
    QElapsedTimer clock;
    clock.start();
    click(form.vuskButton1);
    EXPECT_EQ(script.answered(), 1);
    // Well below the client's own limit of two minutes, which a post left running would wait for.
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(disabledWhilePosting);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(prompter.messages.isEmpty());
    ASSERT_FALSE(zipWhilePosting.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(zipWhilePosting));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(zipWhilePosting).path()));
}

TEST_F(StdBugreportTest, WithoutASupportAddressTheMenuCommandSaysWhereToSetIt)
{
    SyncDocument none;
    prompter.answer(Prompter::Answer::Ok);
    StdBugreport::ShowReport(nullptr, none);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("SupportUrl=")));
    EXPECT_EQ(StdBugreport::ProgramFiles(none), QStringList{IniFilePath});
}

TEST_F(StdBugreportTest, NothingGoesOverPlainHttpOrBeforeTheUserSawIt)
{
    // A plain address in the ini file: the menu command says so and opens no form.
    dir.write(QStringLiteral("sync.ini"), "[Global]\r\nSupportUrl=http://support.example.org/\r\n");
    SyncDocument none;
    prompter.answer(Prompter::Answer::Ok);
    {
        // The form would come modal within the call.
        ModalScript guard(2000);
        StdBugreport::ShowReport(nullptr, none);
        EXPECT_EQ(guard.opened(), 0);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.startsWith(
        QStringLiteral("Problem-Berichte werden nur verschlüsselt über https verschickt.")));
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("http://support.example.org/")));

    // The form itself sends nothing there either.
    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), {});
    fill(form);
    form.Address = QStringLiteral("http://127.0.0.1:") + QString::number(freePort()) + QLatin1Char('/');
    prompter.messages.clear();
    prompter.answer(Prompter::Answer::Ok);
    click(form.vuskButton1);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Problem-Berichte werden nur verschlüsselt")));

    // "Abbrechen" where the report is shown sends nothing and leaves the form as it was.
    form.Address = server.url();
    {
        ModalScript script;
        script.then<ReportPreview>(previewAnswer(false));
        click(form.vuskButton1);
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_TRUE(server.posts().isEmpty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Text1->text(), QStringLiteral("Absturz beim Start"));
}

TEST(ReportArchive, SecretsAreMaskedAndEverythingElseStays)
{
    const QString m = ReportArchive::Mask;
    struct Case
    {
        QString (*redact)(const QString&);
        QString in, out;
    };
    const Case cases[] = {
        {ReportArchive::RedactConfiguration,
         QStringLiteral("Key=%A1234%\r\nName=Key\r\n"),
         QStringLiteral("Key=") + m + QStringLiteral("\r\nName=Key\r\n")},
        {ReportArchive::RedactConfiguration,
         QStringLiteral("SendMail=smtp://a@b.de:pw@h/s/r"),
         QStringLiteral("SendMail=smtp://a@b.de:") + m + QStringLiteral("@h/s/r")},
        {ReportArchive::RedactConfiguration, QStringLiteral("SendMail=h/s/r"), QStringLiteral("SendMail=h/s/r")},
        {ReportArchive::RedactConfiguration,
         QStringLiteral("SyncFolder=http://p:pp@proxy:1!u:pw@host/x"),
         QStringLiteral("SyncFolder=http://p:") + m + QStringLiteral("@proxy:1!u:") + m + QStringLiteral("@host/x")},
        {ReportArchive::RedactConfiguration,
         QStringLiteral("Source=http://{user=u;passwd=pw}host/s.php?"),
         QStringLiteral("Source=http://{user=") + m + QStringLiteral(";passwd=") + m + QStringLiteral("}host/s.php?")},
        {ReportArchive::RedactIni,
         QStringLiteral("[Global]\nproxy = u:pw@p:1\nProxyPort=1\n"),
         QStringLiteral("[Global]\nproxy =") + m + QStringLiteral("\nProxyPort=1\n")},
        {ReportArchive::RedactIni, QStringLiteral("Proxy=\r\n"), QStringLiteral("Proxy=\r\n")},
        {ReportArchive::RedactRegistry,
         QStringLiteral("Proxy=REG_SZ, u:pw@p:1\r\nName=REG_SZ, Proxy\r\n"),
         QStringLiteral("Proxy=REG_SZ, ") + m + QStringLiteral("\r\nName=REG_SZ, Proxy\r\n")},
        {ReportArchive::RedactRegistry, QStringLiteral("Proxy=REG_SZ, \r\n"), QStringLiteral("Proxy=REG_SZ, \r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(c.redact(c.in), c.out);
    }
}

// The report never follows a redirection, and says why; through a proxy the user gave without a login it
// carries no proxy credentials.
TEST_F(StdBugreportTest, ARedirectionIsRefusedWithItsReasonAndAProxyWithoutLoginGetsNoCredentials)
{
    struct Case
    {
        const char* what;
        QByteArray answer;
        QString said;
    };
    const Case cases[] = {
        {"to http",
         "302 Location: http://127.0.0.1:9/bericht\n",
         QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\nDer Server leitet ihn nach "
                        "http://127.0.0.1:9/bericht weiter (Status 302). Eine Weiterleitung auf http wird abgelehnt: "
                        "der Bericht ginge unverschlüsselt.")},
        {"to another https address",
         "301 Location: https://support.example.org/neu\n",
         QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\nDer Server leitet ihn nach "
                        "https://support.example.org/neu weiter (Status 301). Weiterleitungen werden nicht befolgt; "
                        "ist das die richtige Adresse, tragen Sie sie als SupportUrl ein.")},
        {"without a target",
         "307\n",
         QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\nDer Server leitet ihn weiter (Status 307), "
                        "nennt aber kein Ziel.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(c.answer);
        StdBugreport form;
        form.Init(QStringLiteral("Tandrel"), {});
        fill(form);
        ModalScript script;
        script.then<ReportPreview>(previewAnswer(true));
        prompter.answer(Prompter::Answer::Ok);
        click(form.vuskButton1);
        EXPECT_EQ(script.answered(), 1);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, c.said);
        EXPECT_EQ(prompter.messages[0].title, Caption);
        prompter.messages.clear();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.CaseId, QString());
    }
    server.answer({});
    const qsizetype postsBefore = server.posts().size();

    // The server cannot be reached; in the dialog that comes the user gives a proxy and no login. A recording
    // server stands in for the proxy, so the bytes the report sends it can be seen.
    HttpTestServer recorder;
    ASSERT_TRUE(recorder.start(dir.file(QStringLiteral("recorder")))) << recorder.error.toStdString();
    StdProxy::Install();
    const ClosedPort closed;
    QString userShown = QStringLiteral("-");
    ModalScript script;
    script.then<ReportPreview>(previewAnswer(true)).then<StdProxy>([&](StdProxy* dialog) {
        QTest::mouseClick(dialog->Check1, Qt::LeftButton, {}, QPoint(6, dialog->Check1->height() / 2));
        if (!dialog->Check1->isChecked())
            QTest::mouseClick(dialog->Check1, Qt::LeftButton, {}, QPoint(6, dialog->Check1->height() / 2));
        userShown = dialog->Text3->text();
        dialog->Text1->clear();
        type(dialog->Text1, QStringLiteral("127.0.0.1"));
        dialog->Text2->clear();
        type(dialog->Text2, QString::number(recorder.port()));
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    });
    StdBugreport form;
    form.Init(QStringLiteral("Tandrel"), {});
    fill(form);
    form.Address = QStringLiteral("https://127.0.0.1:") + QString::number(closed.port()) + QLatin1Char('/');
    prompter.answer(Prompter::Answer::Ok);
    click(form.vuskButton1);
    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(userShown, QString()) << "the local login name is not proposed";
    const QList<QByteArray> requests = recorder.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(
        requests[0].startsWith(QByteArray("CONNECT 127.0.0.1:" + QByteArray::number(closed.port()) + " HTTP/1.0\r\n")))
        << requests[0].toStdString();
    EXPECT_FALSE(requests[0].contains("Proxy-Authorization")) << requests[0].toStdString();
    EXPECT_EQ(server.posts().size(), postsBefore);
}
