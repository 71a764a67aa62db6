// The update window without a server: its switches, how engine events become status, lines and state,
// and the progress strip.
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "services/SyncUpdate.h"
#include "services/UpdateProgressStrip.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(UpdateSwitches, CommandLineSetsTheRuns)
{
    struct Row
    {
        const char* commandLine;
        const char* flags;
        QStringList dirs; // name=value as the configuration holds them
        qint16 level;
        bool cancel;
    };
    const Row rows[] = {
        {"-overwrite -flags x", "?=BBBBBAACBBC x", {}, 0, true},
        {"-flags x", "x", {}, 0, true},
        {"-overwrite", "?=BBBBBAACBBC", {}, 0, true},
        {"-var A=1,B=x=y -log 1.6 -notcancel", "", {"A=1", "B=x=y"}, 2, false},
        {"-var C=,D=4 -log abc -backup /tmp/b/", "", {"D=4"}, 0, true},
        // A folder may hold commas: a part that is no pair of its own belongs to the folder before it.
        {"-var \"App=/opt/Mueller, Hans/app,Daten=/srv/a,b,c\"",
         "",
         {"App=/opt/Mueller, Hans/app", "Daten=/srv/a,b,c"},
         0,
         true},
        {"-var App=/x,y/z=1,Conf=C:\\a,b", "", {"App=/x,y/z=1", "Conf=C:\\a,b"}, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine);
        StdParameter::ParseCommandLine(QString::fromLatin1(row.commandLine));
        SyncUpdate w;
        bool ende = true;
        w.Update(QStringLiteral("Tandrel"), QStringLiteral("http://anna:geheim@127.0.0.1:9/update/"), ende);
        EXPECT_TRUE(w.EndOnUnload);
        EXPECT_EQ(w.Run().UpdateFlags, QString::fromLatin1(row.flags));
        EXPECT_EQ(w.Run().LogVerboseLevel, row.level);
        EXPECT_EQ(w.Run().CancelButton, row.cancel);
        EXPECT_EQ(w.C_Cancel->isEnabled(), row.cancel);
        EXPECT_EQ(w.Run().RunState, UpdateRun::Ready);

        w.Run().SetUpConfiguration(w.UpdateUrl);
        const SyncDocument& doc = w.Run().Sync->Settings;
        QStringList dirs;
        for (qint32 n = 1; n <= doc.CountDir(); ++n)
            dirs << doc.GetDirKey(n) + QLatin1Char('=') + doc.GetDir(doc.GetDirKey(n));
        EXPECT_EQ(dirs, row.dirs);
        EXPECT_EQ(doc.typ, QStringLiteral("update"));
        EXPECT_EQ(doc.SyncFolder, w.UpdateUrl);
        EXPECT_EQ(doc.BackupPath, StdParameter::GetParameter(QStringLiteral("backup")));
        // The name reaches log and status: the password stays out.
        EXPECT_TRUE(doc.Name.startsWith(QStringLiteral("Update http://anna:")));
        EXPECT_FALSE(doc.Name.contains(QStringLiteral("geheim")));
    }

    // The second title line: "-product", which Qt leaves alone on every desktop, else "-name".
    for (const auto& [commandLine, title] : {std::pair{"-product Testprogramm", "Testprogramm"},
                                             std::pair{"-name Alt", "Alt"},
                                             std::pair{"-name Alt -product Neu", "Neu"}}) {
        SCOPED_TRACE(commandLine);
        StdParameter::ParseCommandLine(QString::fromLatin1(commandLine));
        SyncUpdate w;
        EXPECT_EQ(w.Label4->text(), QString::fromLatin1(title));
    }
    StdParameter::ClearParameters();
}

TEST(UpdateEvents, BecomeStatusLinesAndState)
{
    const QString upToDate = StdRes::GetText(3038);
    struct Row
    {
        const char* name;
        std::function<void(UpdateRun&)> events;
        QString status; // "" = unchanged
        QString messages;
        QString details;
        qint16 state;
    };
    const auto ok = [](const QString& text) {
        return [text](UpdateRun& r) {
            QString t = text;
            r.ListOk(t);
        };
    };
    const Row rows[] = {
        {"information",
         ok(QStringLiteral("Datei geladen")),
         QStringLiteral("Datei geladen"),
         QStringLiteral("Datei geladen\n"),
         QStringLiteral("ok:Datei geladen\n"),
         UpdateRun::Ready},
        {"up to date is not kept",
         ok(upToDate),
         upToDate,
         QString(),
         QStringLiteral("ok:") + upToDate + u'\n',
         UpdateRun::Ready},
        {"empty information", ok(QString()), QString(), QString(), QString(), UpdateRun::Ready},
        {"warning counts as error",
         [](UpdateRun& r) {
             QString m = QStringLiteral("Achtung");
             r.ListWarning(m);
         },
         QStringLiteral("Achtung"),
         QStringLiteral("Achtung\n"),
         QStringLiteral("error:Achtung\n"),
         UpdateRun::Failing},
        {"error with a password",
         [](UpdateRun& r) {
             QString m = QStringLiteral("kein Zugang zu http://anna:geheim@host/update/");
             r.ListError(m);
         },
         QStringLiteral("kein Zugang zu http://anna:***@host/update/"),
         QStringLiteral("kein Zugang zu http://anna:***@host/update/\n"),
         QStringLiteral("error:kein Zugang zu http://anna:***@host/update/\n"),
         UpdateRun::Failing},
        {"actions",
         [](UpdateRun& r) {
             QString a = QStringLiteral("lade a.txt");
             QString none;
             QString b = QStringLiteral("lade b.txt");
             QString err = QStringLiteral("kaputt");
             r.ListStartAction(a);
             r.ListEndAction(none);
             r.ListStartAction(b);
             r.ListEndAction(err);
         },
         QStringLiteral("kaputt"),
         QString(),
         QStringLiteral("ok:lade a.txt\nerror:lade b.txt (kaputt)\n"),
         UpdateRun::Failing},
        {"info line",
         [](UpdateRun& r) {
             QString ico = QStringLiteral("file");
             QString txt = QStringLiteral("a.exe\t1.0\t2.0");
             r.ListInfo(ico, txt);
         },
         QString(),
         QString(),
         QStringLiteral("file:a.exe\t1.0\t2.0\n"),
         UpdateRun::Ready},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncUpdate w;
        w.Label_Status->setText(QStringLiteral("vorher"));
        row.events(w.Run());
        EXPECT_EQ(w.Label_Status->text(), row.status.isEmpty() ? QStringLiteral("vorher") : row.status);
        EXPECT_EQ(w.Run().MessageLines, row.messages);
        EXPECT_EQ(w.Run().DetailLines, row.details);
        EXPECT_EQ(w.Run().RunState, row.state);
    }
}

TEST(UpdateEvents, DetailsWithTabsGetThreeColumns)
{
    for (bool tab : {false, true}) {
        SyncUpdate w;
        w.show();
        w.Picture_Page2->show();
        w.vuskButton_Info->show();
        w.Run().DetailLines =
            tab ? QStringLiteral("ok:prog.bin\t1.0\t2.0\nerror:lang.lng\t1\t3\n") : QStringLiteral("ok:prog.bin\n");
        QTest::mouseClick(w.vuskButton_Info, Qt::LeftButton);
        EXPECT_FALSE(w.vuskButton_Info->isVisible());
        EXPECT_EQ(w.vuskSheet1->Count(), tab ? 2 : 1);
        EXPECT_EQ(w.vuskSheet1->ListItems(1)->Icon(), QStringLiteral("ok"));
        EXPECT_EQ(w.vuskSheet1->Columns().startsWith(QStringLiteral("Datei:")), tab)
            << w.vuskSheet1->Columns().toStdString();
        if (tab)
            SaveScreenshot(&w, QStringLiteral("update/details-columns"));
    }
}

TEST(UpdateEvents, ByteProgressWithoutFileCountFillsTheStrip)
{
    SyncUpdate w;
    w.show();
    w.Picture_Page1->hide();
    w.Picture_Page2->show();
    w.Picture_Progress->show();
    w.Picture_Progress->clear();
    w.Run().Sync->FilesToSync = 0;
    qint32 bytes = 512;
    qint32 total = 1024;
    w.Run().ProgressBytes(bytes, total);
    const QImage picture = w.Picture_Progress->grab().toImage();
    SaveScreenshot(&w, QStringLiteral("update/progress-half"));
    const int y = picture.height() / 2;
    const int half = picture.width() / 2;
    EXPECT_EQ(QColor(picture.pixel(2, y)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(picture.pixel(half - 2, y)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(picture.pixel(half + 2, y)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 2, y)), QColor(Qt::white));

    // With a file count the share of the files done is added; a total of 0 changes nothing.
    w.Run().Sync->FilesToSync = 4;
    w.Run().FilesDone = 3;
    total = 0;
    w.Run().ProgressBytes(bytes, total);
    EXPECT_DOUBLE_EQ(w.Picture_Progress->filled(), 0.5);
    total = 1024;
    w.Run().ProgressBytes(bytes, total);
    EXPECT_DOUBLE_EQ(w.Picture_Progress->filled(), 3.5 / 4);
}

} // namespace
