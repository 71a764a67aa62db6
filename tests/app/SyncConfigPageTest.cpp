// A configuration's ways in and its views: a new one from the wizard, the page of an empty one with its
// drawn buttons, the file lists with and without the exchange folder's index, saving under another name,
// editing the header, and a file that is gone.
#include "ConfigViews.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "dialogs/SyncRelativ.h"
#include "dialogs/SyncWizard.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QLineEdit>

TEST(SyncConfigPage, CellsOfARowText)
{
    const struct
    {
        int n;
        const char* cell;
    } cases[] = {{2, "b"}, {1, "a"}, {3, "c"}, {0, "a\tb\tc"}, {-1, "a\tb\tc"}, {5, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SyncControl::CellText(QStringLiteral("a\tb\tc"), c.n), QString::fromUtf8(c.cell)) << c.n;
}

TEST(SyncConfigPage, NewConfigurationsComeFromTheWizard)
{
    ConfigWindow w;
    const QString made = w.world.root.file(QStringLiteral("Neu.sync"));
    const QString empty = w.world.root.file(QStringLiteral("Leer.sync"));
    const QString templated = w.world.root.file(QStringLiteral("Vorlage.sync"));
    QFile out(templated);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Name=Vorlage\r\nType=galdern\r\nSyncFolder=/x/\r\n\r\nPath=/tmp, scan\r\n");
    out.close();
    const QByteArray templateBytes = fileBytes(templated);

    const struct
    {
        const char* name;
        QString tag;
        QString folder2;
        QString opened; // "" when nothing is opened
        const char* title;
    } cases[] = {
        {"cancelled", QString(), QString(), QString(), "Tandrel"},
        {"made by hand", made, QStringLiteral("/data/b/"), made, "Tandrel - Pellvar: Neu"},
        {"empty, shown on its page", empty, QString(), empty, "Tandrel - Pellvar: Neu"},
        {"written from a template", QLatin1Char('*') + templated, QString(), templated, "Tandrel - Galdern: Vorlage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        script.then<SyncWizard>([&](SyncWizard* wizard) {
            EXPECT_EQ(wizard->windowTitle(), QStringLiteral("neues Pellvar-Verzeichnis konfigurieren"));
            EXPECT_TRUE(wizard->syncdoc.SyncFolder.endsWith(QStringLiteral("/sync/")));
            wizard->syncdoc.Name = QStringLiteral("Neu");
            wizard->syncdoc.typ = QStringLiteral("pellvar");
            wizard->syncdoc.SyncFolder = w.exchange;
            wizard->T_Verz2->setText(c.folder2);
            wizard->Tag = c.tag;
            wizard->hide();
        });
        const QString before = w.control.Parameter();
        w.control.DoCommand(QStringLiteral("Neu"));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(w.control.Parameter(), c.opened.isEmpty() ? before : c.opened);
        EXPECT_EQ(w.form.windowTitle().toStdString(), std::string(c.title));
    }
    EXPECT_EQ(configured(made), QStringList{QStringLiteral("Path=$Sync, scan")});
    const QString text = TextFile::decode(fileBytes(made));
    for (const char* line : {"Name=Neu", "Type=pellvar", "$Sync=/data/b"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << text.toStdString();
    EXPECT_EQ(fileBytes(templated), templateBytes);

    SyncStartList list;
    list.Load();
    for (const QString& file : {made, templated}) {
        const QString compact = vuskSyncModule::CompactConfigPath(file);
        qint32 seen = 0;
        for (qint32 i = 1; i <= list.Count(); ++i)
            seen += list.Item(i, QStringLiteral("DataFile")) == compact ? 1 : 0;
        EXPECT_EQ(seen, 1) << file.toStdString();
    }
}

TEST(SyncConfigPage, AnEmptyConfigurationShowsItsPage)
{
    ConfigWindow w;
    w.writeConfig();
    w.control.OpenFolder(w.config, false);
    EXPECT_EQ(w.control.ViewState(), 10);
    const QString buttons = QStringLiteral(
        "<BUTTON ADDPATH>Verzeichnis hinzufügen</BUTTON>   <BUTTON ADDFILE>Datei hinzufügen</BUTTON>   <BUTTON "
        "EDIT>Liste bearbeiten</BUTTON>   <BUTTON EDITSYNC>Dateien aus Sync-Verzeichnis hinzufügen</BUTTON>");
    const QStringList rows = rowTexts(w.sheet);
    const QStringList expected{QString(),
                               QStringLiteral("<B>Konfiguration</B>"),
                               QStringLiteral("Name = Büro"),
                               QStringLiteral("Type = pellvar"),
                               QStringLiteral("SyncFolder = ") + w.exchange,
                               QStringLiteral("Reconnect = 1/0"),
                               QString(),
                               QStringLiteral("<B>zu synchronisierende Verzeichnisse und Dateien</B>"),
                               buttons,
                               QString(),
                               QStringLiteral("-keine-")};
    // The summary may name further fields; the frame around it is fixed.
    ASSERT_GE(rows.size(), 8);
    EXPECT_EQ(rows.mid(0, 4), expected.mid(0, 4)) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.mid(rows.size() - 5), expected.mid(6)) << rows.join(u'\n').toStdString();
    EXPECT_EQ(w.row(QStringLiteral("<B>Konfiguration</B>"))->Icon(), QStringLiteral("properties"));
    EXPECT_EQ(w.sheet.ListItems(rows.indexOf(buttons) + 1)->Height, 320);
    EXPECT_EQ(w.sheet.ListItems(rows.indexOf(buttons) + 2)->Height, 100);
    w.layout();
    SaveScreenshot(&w.form, QStringLiteral("sync-configuration-page"));

    // Read-only: no buttons and no spacer. A direct synchronisation names its two folders.
    w.writeConfig({}, QStringLiteral("Path=/data/c, scan\r\nFile=/data/d/x.txt\r\n"));
    w.control.OpenFolder(w.config, false);
    w.control.Sync->Settings.readonly = true;
    w.control.DoCommand(QStringLiteral("*properties"));
    EXPECT_FALSE(rowTexts(w.sheet).join(u'\n').contains(QStringLiteral("BUTTON")));
    EXPECT_EQ(rowTexts(w.sheet).mid(rowTexts(w.sheet).size() - 2),
              (QStringList{QStringLiteral("/data/c"), QStringLiteral("/data/d/x.txt")}));

    QFile direct(w.config);
    ASSERT_TRUE(direct.open(QIODevice::WriteOnly | QIODevice::Truncate));
    direct.write(
        "Name=Paar\r\nType=directsync\r\nSyncFolder=/data/a/\r\n\r\n$Sync=/data/b\r\n\r\nPath=$Sync, scan\r\n");
    direct.close();
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("*properties"));
    const QStringList page = rowTexts(w.sheet);
    EXPECT_TRUE(page.contains(QStringLiteral("Verzeichnis 1 = /data/a"))) << page.join(u'\n').toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Verzeichnis 2 = /data/b"))) << page.join(u'\n').toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<BUTTON EDITSYNC>Datei-Liste bearbeiten...</BUTTON>")));
    EXPECT_FALSE(page.contains(QStringLiteral("-keine-")));
}

TEST(SyncConfigPage, TheAddButtonTakesAFolderIntoTheConfiguration)
{
    ConfigWindow w;
    w.writeConfig();
    w.control.OpenFolder(w.config, false);
    ModalScript script;
    script.then<SyncRelativ>([&](SyncRelativ* form) {
        form->T_Name->setFocus();
        form->T_Name->selectAll();
        QTest::keyClick(form->T_Name, Qt::Key_Backspace);
        QTest::keyClicks(form->T_Name, w.docs);
        QTest::mouseClick(form->vuskButton2, Qt::LeftButton, {}, form->vuskButton2->rect().center());
    });
    w.clickButton(QStringLiteral("ADDPATH"));
    EXPECT_TRUE(script.done());
    const QStringList items = configured(w.config);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first().startsWith(QStringLiteral("Path=")) && items.first().endsWith(QStringLiteral(", scan")))
        << items.first().toStdString();
    // The page is built again and lists the folder instead of "-keine-".
    EXPECT_EQ(rowTexts(w.sheet).last(), w.docs);
    EXPECT_FALSE(rowTexts(w.sheet).contains(QStringLiteral("-keine-")));
}

TEST(SyncConfigPage, TheButtonsShowTheFileListsAlsoWithTheIndex)
{
    ConfigWindow w;
    w.runB({QStringLiteral("Bericht.txt"), QStringLiteral("Briefe/Antwort.txt")});
    w.writeConfig({}, QStringLiteral("Path=/data/c, scan\r\nFile=/data/d/x.txt\r\n"));
    const QByteArray before = fileBytes(w.config);
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("*properties"));

    w.clickButton(QStringLiteral("EDIT"));
    EXPECT_EQ(w.control.ViewState(), 11);
    EXPECT_EQ(w.control.ListKind(), QStringLiteral("Sync"));
    EXPECT_EQ(w.tree().join(u' '), QStringLiteral("0|12|/ 1|0|..."));

    w.control.DoCommand(QStringLiteral("zurück"));
    EXPECT_EQ(w.control.ViewState(), 10);
    w.clickButton(QStringLiteral("EDITSYNC"));
    EXPECT_EQ(w.control.ViewState(), 12);
    // The index's files are candidates, unticked, each top-level row followed by its placeholder.
    EXPECT_EQ(w.tree().join(u' '), QStringLiteral("0|1|$Docs 1|0|... 0|12|/ 1|0|..."));
    w.open(QStringLiteral("$Docs"));
    EXPECT_EQ(w.tree().join(u' '),
              QStringLiteral("0|1|$Docs 1|1|Briefe 2|0|... 1|1|Bericht.txt 2|0|... 0|12|/ 1|0|..."));
    const SheetRow report = w.row(QStringLiteral("Bericht.txt"));
    EXPECT_FALSE(report->GetSubText(3).isEmpty());
    EXPECT_FALSE(report->GetSubText(4).isEmpty());
    EXPECT_TRUE(w.row(QStringLiteral("Briefe"))->GetSubText(3).isEmpty());
    EXPECT_EQ(fileBytes(w.config), before);
    SaveScreenshot(&w.form, QStringLiteral("sync-file-list-index"));

    // "Liste": every file, with the index merged in, and the candidates gone again afterwards.
    w.control.DoCommand(QStringLiteral("Liste"));
    EXPECT_EQ(rowTexts(w.sheet).join(u' '),
              QStringLiteral("$Docs/Briefe/Antwort.txt $Docs/Bericht.txt / /data/d/x.txt"));
    for (vuskSync_ItemPtr item = w.control.Sync->Settings.RootItem; SyncDocument::GetNext(item);)
        EXPECT_NE(item->flags, SyncItemFlag::New) << item->FullFilename().toStdString();
    EXPECT_EQ(fileBytes(w.config), before);
}

TEST(SyncConfigPage, AnUnreachableExchangeFolderListsItsError)
{
    ConfigWindow w;
    w.writeConfig();
    QFile text(w.config);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QString content = TextFile::decode(text.readAll());
    text.close();
    content.replace(w.exchange, QStringLiteral("ftp://127.0.0.1:1/gone/"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(TextFile::encode(content));
    text.close();
    w.control.OpenFolder(w.config, false);
    w.control.setViewState(12);
    EXPECT_FALSE(w.control.ShowFileList());
    EXPECT_EQ(w.control.ListKind(), QStringLiteral("Action"));
    bool error = false;
    for (qint32 i = 1; i <= w.sheet.Count(); ++i)
        error = error || w.sheet.ListItems(i)->Icon() == QLatin1String("error");
    EXPECT_TRUE(error) << rowTexts(w.sheet).join(u'\n').toStdString();

    // Through the page's button the bar of the view follows, so "zurück" leads out.
    w.control.DoCommand(QStringLiteral("*properties"));
    w.clickButton(QStringLiteral("EDITSYNC"));
    EXPECT_EQ(w.control.ViewState(), 12);
    EXPECT_TRUE(w.control.vuskMenuBar1->Menu().contains(QStringLiteral("zurück")))
        << w.control.vuskMenuBar1->Menu().toStdString();
    w.control.DoCommand(QStringLiteral("zurück"));
    EXPECT_EQ(w.control.ViewState(), 10);
}

TEST(SyncConfigPage, SavingUnderAnotherNameAndEditingTheHeader)
{
    ConfigWindow w;
    w.runB({QStringLiteral("Bericht.txt")});
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    w.control.OpenFolder(w.config, false);
    const QString folder = w.world.root.file(QStringLiteral("saved")) + QLatin1Char('/');
    QDir().mkpath(folder);
    {
        ScriptedPrompter prompter;
        prompter.choose(folder + QStringLiteral("B.SYNC"));
        w.control.MenuEntry(QStringLiteral("menu_saveas"))->trigger();
        ASSERT_EQ(prompter.fileChoices.size(), 1);
        EXPECT_EQ(prompter.fileChoices.first().file, QStringLiteral("Büro.sync"));
    }
    EXPECT_EQ(w.control.Parameter(), folder + QStringLiteral("B.SYNC"));
    EXPECT_EQ(configured(folder + QStringLiteral("B.SYNC")), QStringList{QStringLiteral("Path=$Docs, scan")});
    {
        ScriptedPrompter prompter;
        prompter.choose(folder + QStringLiteral("i.dat")).answer(Prompter::Answer::No);
        w.control.MenuEntry(QStringLiteral("menu_saveas"))->trigger();
    }
    EXPECT_TRUE(TextFile::decode(fileBytes(folder + QStringLiteral("i.dat"))).contains(QStringLiteral("Bericht.txt")));
    EXPECT_EQ(w.control.Parameter(), folder + QStringLiteral("B.SYNC"));

    // The header back from the wizard, saved at once; the items stay.
    ModalScript script;
    script.then<SyncWizard>([](SyncWizard* wizard) {
        EXPECT_EQ(wizard->syncdoc.Name, QStringLiteral("Büro"));
        wizard->syncdoc.Name = QStringLiteral("Büro neu");
        wizard->Tag = QStringLiteral("*");
        wizard->hide();
    });
    w.control.DoCommand(QStringLiteral("Eigenschaften"));
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(
        TextFile::decode(fileBytes(folder + QStringLiteral("B.SYNC"))).contains(QStringLiteral("Name=Büro neu")));
    EXPECT_EQ(configured(folder + QStringLiteral("B.SYNC")), QStringList{QStringLiteral("Path=$Docs, scan")});
    EXPECT_TRUE(rowTexts(w.sheet).contains(QStringLiteral("Name = Büro neu")));

    // A file that is gone: the message, and no use counted.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    w.control.OpenFolder(QStringLiteral("/x/gone.sync"), false);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first().text, QStringLiteral("Datei '/x/gone.sync' existiert nicht!"));
    EXPECT_EQ(prompter.messages.first().title, QStringLiteral("Konfiguration öffnen"));
    EXPECT_EQ(w.control.Parameter(), QString());
}

TEST(SyncConfigPage, RowStatusesAndTheScanLines)
{
    ConfigWindow w;
    w.writeConfig({}, QStringLiteral("Path=$Docs, scan\r\n"));
    QFile file(w.docs + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\n");
    file.close();
    w.control.OpenFolder(w.config, false);
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    w.open(QStringLiteral("$Docs"));
    ASSERT_EQ(w.tree(),
              (QStringList{QStringLiteral("0|2|$Docs"), QStringLiteral("1|2|a.txt"), QStringLiteral("2|0|...")}));
    EXPECT_FALSE(w.row(QStringLiteral("a.txt"))->GetSubText(3).isEmpty());
    EXPECT_TRUE(w.row(QStringLiteral("a.txt"))->GetSubText(4).isEmpty());
    // A folder row, a placeholder and a row without item keep their cells.
    w.sheet.AddItem(QStringLiteral("frei"), QStringLiteral("file"));
    for (qint32 pos : {1, 3, 4}) {
        const QString before = w.sheet.ListItems(pos)->Text();
        w.control.RefreshRowStatus(pos);
        EXPECT_EQ(w.sheet.ListItems(pos)->Text(), before) << pos;
    }

    const QString log = w.world.root.file(QStringLiteral("a/Büro.log"));
    const auto scanLines = [&] {
        const QString text = TextFile::decode(fileBytes(log));
        return text.count(QStringLiteral("scan starting")) + text.count(QStringLiteral("scan finished"));
    };
    const qsizetype before = scanLines();
    EXPECT_GE(before, 2);
    w.control.setFlags(QStringLiteral("noscanconfig"));
    w.control.DoCommand(QStringLiteral("Aktualisieren"));
    EXPECT_EQ(scanLines(), before);
}

TEST(SyncConfigPage, TheConfigurationTabOfTypesWithoutAPageOpensTheWizard)
{
    for (const char* type : {"brannock", "update"}) {
        SCOPED_TRACE(type);
        ConfigWindow w;
        {
            QFile out(w.config);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(TextFile::encode(QStringLiteral("Name=Ablage\r\nType=") + QString::fromUtf8(type) +
                                       QStringLiteral("\r\nSyncFolder=") + w.exchange + QStringLiteral("\r\n")));
        }
        w.control.OpenFolder(w.config, false);
        ModalScript script;
        script.then<SyncWizard>([](SyncWizard* wizard) {
            EXPECT_EQ(wizard->syncdoc.Name, QStringLiteral("Ablage"));
            wizard->T_Name->setText(QStringLiteral("Ablage neu"));
            wizard->syncdoc.Name = QStringLiteral("Ablage neu");
            wizard->Tag = QStringLiteral("*");
            wizard->hide();
        });
        ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.answered(), 1);
        EXPECT_TRUE(TextFile::decode(fileBytes(w.config)).contains(QStringLiteral("Name=Ablage neu")));
        EXPECT_TRUE(w.form.windowTitle().endsWith(QStringLiteral(": Ablage neu")))
            << w.form.windowTitle().toStdString();
    }
}

TEST(SyncConfigPage, NamesOnThePageAreTextAndTheFtpUserReadsAsTyped)
{
    ConfigWindow w;
    const QString folder = w.docs + QStringLiteral("/2024 <Entwurf>");
    const QString tricky = w.docs + QStringLiteral("/<BUTTON EDIT>x</BUTTON>");
    const QString location = QStringLiteral("ftp://") + StdHttp::ScramblePassword(QStringLiteral("hans")) +
                             QLatin1Char(':') + StdHttp::ScramblePassword(QStringLiteral("geheim")) +
                             QStringLiteral("@127.0.0.1:2121/ablage/");
    {
        QFile out(w.config);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(QStringLiteral("Name=Büro <neu>\r\nType=pellvar\r\nSyncFolder=") + location +
                                   QStringLiteral("\r\n\r\nFile=") + folder + QStringLiteral("/a&b.txt\r\nFile=") +
                                   tricky + QStringLiteral("\r\n")));
    }
    w.control.OpenFolder(w.config, false);
    ASSERT_TRUE(clickCaption(*w.control.vuskMenuBar2, QStringLiteral("Konfiguration")));
    ASSERT_EQ(w.control.ViewState(), 10);

    // What the page prints, row by row.
    QStringList printed;
    w.sheet.setPrintTrace([&](const SheetPrint& p) {
        if (!p.header)
            printed << p.text;
    });
    w.layout();
    w.sheet.setPrintTrace(nullptr);
    const QString page = printed.join(QString());
    SaveScreenshot(&w.form, QStringLiteral("sync-config-page-names"));
    for (const QString& shown : QStringList{QStringLiteral("Name = Büro <neu>"),
                                            folder + QStringLiteral("/a&b.txt"),
                                            tricky,
                                            QStringLiteral("ftp://hans:***@127.0.0.1:2121/ablage/")})
        EXPECT_TRUE(page.contains(shown)) << shown.toStdString() << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("geheim")));
    // The page's own four buttons, no fifth from a file name.
    QStringList words;
    for (const QString& area : w.sheet.ClickAreas())
        words << area.section(QLatin1Char('/'), 3);
    EXPECT_EQ(words, QStringList({"ADDPATH", "ADDFILE", "EDIT", "EDITSYNC"}));
}
