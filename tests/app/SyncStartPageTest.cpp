// The start page: the rows and buttons of the start list, opening from it, its popup menu, which changes
// the rows and the list in step, and the configuration opened at start.
#include "AppFixture.h"

#include "WindowInput.h"
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "controls/vuskMenuBar.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QTest>

namespace {

// The program's own folders (as the first start makes them), three configurations in the configuration
// folder and a start list: Büro (button), Privat, a separator, a missing file, Archiv (opened at start).
struct StartWorld
{
    AppWorld world;
    QString folder;
    QString buero;
    QString privat;
    QString archiv;

    StartWorld()
    {
        {
            SyncForm first;
            EXPECT_FALSE(first.FormLoad().has_value());
        }
        folder = vuskSyncModule::DataFolderWithId();
        buero = config(QStringLiteral("Büro"), QStringLiteral("pellvar"));
        privat = config(QStringLiteral("Privat"), QStringLiteral("pellvar"));
        archiv = config(QStringLiteral("Archiv"), QStringLiteral("galdern"));
        SyncStartList list;
        list.Add(vuskSyncModule::CompactConfigPath(buero), 0);
        list.Add(vuskSyncModule::CompactConfigPath(privat), 0);
        list.Add(QString(), 0);
        list.Add(QStringLiteral("/x/gone.sync"), 0);
        list.Add(vuskSyncModule::CompactConfigPath(archiv), 0);
        list.ToogleFlag(1, QStringLiteral("toolbar"));
        list.ToogleFlag(5, QStringLiteral("autostart"));
    }
    QString config(const QString& name, const QString& type) const
    {
        const QString file = folder + name + QStringLiteral(".sync");
        QDir().mkpath(folder);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(TextFile::encode(QStringLiteral("Name=") + name + QStringLiteral("\r\nType=") + type +
                                   QStringLiteral("\r\nSyncFolder=") + folder + name +
                                   QStringLiteral("-austausch/\r\n\r\n$Docs=") + folder +
                                   QStringLiteral("\r\n\r\nPath=$Docs\r\n")));
        return file;
    }
    static QStringList listed()
    {
        SyncStartList list;
        list.Load();
        QStringList entries;
        for (qint32 i = 1; i <= list.Count(); ++i)
            entries << list.Item(i, QStringLiteral("Text")) + QLatin1Char('|') +
                           list.Item(i, QStringLiteral("DataFlag"));
        return entries;
    }
};

// The main window without a configuration: the start page.
struct StartWindow
{
    SyncForm form;
    SyncControl& control = *form.SyncControl1;
    vuskSheet& sheet = *control.vuskSheet1;

    StartWindow()
    {
        AppWorld::commandLine({});
        EXPECT_FALSE(form.FormLoad().has_value());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QStringList rows() const
    {
        QStringList texts;
        for (qint32 i = 1; i <= sheet.Count(); ++i)
            texts << sheet.ListItems(i)->Icon() + QLatin1Char('|') + sheet.ListItems(i)->Text() + QLatin1Char('|') +
                         sheet.ListItems(i)->Tag;
        return texts;
    }
    // The start page's popup for the selected row: what it offers, and the entry chosen.
    PopupSeen rightClick(qint32 row, const QString& choose = QString())
    {
        if (row > 0)
            sheet.setSelectedIndex(row);
        else
            sheet.Unselect();
        PopupSeen seen;
        answerPopup(seen, choose);
        // The sheet raises this for a right click on its rows.
        Q_EMIT sheet.ContextMenu(row);
        return seen;
    }
};

} // namespace

TEST(SyncStartPage, RowsButtonsAndOpeningFromThePage)
{
    StartWorld w;
    // The entry flagged for the start is opened: no bare word on the command line.
    {
        StartWindow opened;
        EXPECT_EQ(opened.form.windowTitle(), QStringLiteral("Tandrel - Galdern: Archiv"));
    }
    SyncStartList list;
    list.Load();
    list.ToogleFlag(5, QStringLiteral("autostart"));
    StartWindow window;
    SyncControl& control = window.control;
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel"));
    EXPECT_EQ(control.ListKind(), QStringLiteral("Start"));
    EXPECT_EQ(window.rows(),
              QStringList({QStringLiteral("download|Büro\tpellvar\t\t") + w.buero + QStringLiteral("|toolbar"),
                           QStringLiteral("download|Privat\tpellvar\t\t") + w.privat + QLatin1Char('|'),
                           QStringLiteral("||"),
                           QStringLiteral("error|? /x/gone.sync\t\t\t/x/gone.sync|"),
                           QStringLiteral("download|Archiv\tgaldern\t\t") + w.archiv + QLatin1Char('|')}));
    EXPECT_EQ(control.vuskMenuBar1->Menu(),
              QStringLiteral("newfile#Neu,open#Öffnen,right#Büro,>,question#Hilfe,properties#Einstellungen"));
    SaveScreenshot(&window.form, QStringLiteral("sync-start-page"));

    // The button opens its configuration; opening counts a use of the entry.
    QTest::mouseClick(control.vuskMenuBar1, Qt::LeftButton, {}, itemPoint(*control.vuskMenuBar1, 3));
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Pellvar: Büro"));
    EXPECT_TRUE(control.StartList.Item(1, QStringLiteral("Log")).endsWith(QStringLiteral("*1")));

    // F2 comes back to the page; a double click on a row opens it.
    QTest::keyClick(&window.form, Qt::Key_F2);
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel"));
    window.sheet.setSelectedIndex(2);
    Q_EMIT window.sheet.DblClick(2, 1);
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Pellvar: Privat"));

    // "Öffnen" on the page offers the selected configuration and the file dialog.
    control.ShowStart();
    window.sheet.setSelectedIndex(5);
    PopupSeen open;
    answerPopup(open, QStringLiteral("markierte Konfiguration öffnen"));
    control.DoCommand(QStringLiteral("Öffnen"));
    EXPECT_EQ(open.entries,
              QStringList({QStringLiteral("markierte Konfiguration öffnen"), QStringLiteral("Datei öffnen...")}));
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Tandrel - Galdern: Archiv"));
}

TEST(SyncStartPage, ThePopupChangesRowsAndListInStep)
{
    StartWorld w;
    SyncStartList list;
    list.Load();
    list.ToogleFlag(5, QStringLiteral("autostart"));
    StartWindow window;
    SyncControl& control = window.control;
    ScriptedPrompter prompter;

    // What the popup offers for a selection: enabled entries and check marks.
    const QString all[] = {QStringLiteral("Öffnen"),
                           QStringLiteral("Einfügen .sync-Datei"),
                           QStringLiteral("Einfügen Leerzeile"),
                           QStringLiteral("Eintrag entfernen"),
                           QStringLiteral("Löschen .sync-Datei"),
                           QStringLiteral("Reihenfolge: nach oben"),
                           QStringLiteral("Reihenfolge: nach unten"),
                           QStringLiteral("als Button anzeigen"),
                           QStringLiteral("Dateisystem-Aktion festlegen"),
                           QStringLiteral("beim Start öffnen")};
    const auto offered = [&](const QString& marks) {
        // One letter per entry: "-" disabled, "e" enabled, "x" enabled and ticked.
        QStringList entries;
        for (int i = 0; i < 10; ++i)
            entries << all[i] + (marks[i] == u'-'   ? QStringLiteral(" (grau)")
                                 : marks[i] == u'x' ? QStringLiteral(" (x)")
                                                    : QString());
        return entries;
    };
    struct Case
    {
        qint32 row;
        QString marks;
    };
    const Case cases[] = {
        {0, QStringLiteral("-ee-------")},
        {1, QStringLiteral("eeeee-exee")},
        {3, QStringLiteral("-eee-ee---")},
        {5, QStringLiteral("eeeeee-eee")},
    };
    for (const Case& c : cases) {
        const PopupSeen seen = window.rightClick(c.row);
        EXPECT_EQ(seen.menu, QStringLiteral("menu_start"));
        EXPECT_EQ(seen.entries, offered(c.marks)) << "row " << c.row;
    }

    // "beim Start öffnen" on row 2 takes the flag from row 5, in the rows and in the file.
    control.StartList.ToogleFlag(5, QStringLiteral("autostart"));
    window.sheet.ListItems(5)->Tag = QStringLiteral("autostart");
    window.rightClick(2, QStringLiteral("beim Start öffnen"));
    EXPECT_EQ(window.sheet.ListItems(2)->Tag, QStringLiteral("autostart"));
    EXPECT_EQ(window.sheet.ListItems(5)->Tag, QString());
    EXPECT_EQ(StartWorld::listed(),
              QStringList({QStringLiteral("Büro.sync|toolbar"),
                           QStringLiteral("Privat.sync|autostart"),
                           QStringLiteral("|"),
                           QStringLiteral("gone.sync|"),
                           QStringLiteral("Archiv.sync|")}));
    {
        SyncForm next;
        AppWorld::commandLine({});
        EXPECT_FALSE(next.FormLoad().has_value());
        EXPECT_EQ(next.windowTitle(), QStringLiteral("Tandrel - Pellvar: Privat"));
    }
    control.ShowStart();

    // "als Button anzeigen" on row 1 takes its button away.
    window.rightClick(1, QStringLiteral("als Button anzeigen"));
    EXPECT_EQ(control.vuskMenuBar1->Menu(),
              QStringLiteral("newfile#Neu,open#Öffnen,>,question#Hilfe,properties#Einstellungen"));
    EXPECT_EQ(StartWorld::listed().first(), QStringLiteral("Büro.sync|"));

    // Down from the second-to-last place makes the entry last; a separator goes in before row 3.
    window.rightClick(4, QStringLiteral("Reihenfolge: nach unten"));
    EXPECT_EQ(window.sheet.SelectedIndex(), 5);
    EXPECT_TRUE(window.sheet.ListItems(5)->Text().startsWith(QStringLiteral("? /x/gone.sync")));
    EXPECT_EQ(StartWorld::listed().last(), QStringLiteral("gone.sync|"));
    window.rightClick(3, QStringLiteral("Einfügen Leerzeile"));
    EXPECT_EQ(window.sheet.SelectedIndex(), 3);
    EXPECT_EQ(window.sheet.Count(), 6);
    EXPECT_EQ(window.sheet.ListItems(3)->Text(), QString());
    EXPECT_EQ(StartWorld::listed(),
              QStringList({QStringLiteral("Büro.sync|"),
                           QStringLiteral("Privat.sync|autostart"),
                           QStringLiteral("|"),
                           QStringLiteral("|"),
                           QStringLiteral("Archiv.sync|"),
                           QStringLiteral("gone.sync|")}));

    // Removing asks; No keeps the entry.
    prompter.answer(Prompter::Answer::No);
    window.rightClick(2, QStringLiteral("Eintrag entfernen"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Eintrag wirklich aus Liste entfernen?"));
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Eintrag aus Liste entfernen"));
    EXPECT_EQ(window.sheet.Count(), 6);
    EXPECT_EQ(StartWorld::listed().size(), 6);

    // Deleting a configuration file that cannot go is reported, and its entry stays.
    QFile::setPermissions(w.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool folderLocked = !QFile(w.archiv).remove();
    if (folderLocked) {
        prompter.answer(Prompter::Answer::Yes).answer(Prompter::Answer::Ok);
        window.rightClick(5, QStringLiteral("Löschen .sync-Datei"));
        EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Datei konnte nicht gelöscht werden:\n") + w.archiv);
        EXPECT_EQ(window.sheet.Count(), 6);
    }
    QFile::setPermissions(w.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!folderLocked)
        w.config(QStringLiteral("Archiv"), QStringLiteral("galdern"));

    // Yes deletes the file and the entry.
    prompter.answer(Prompter::Answer::Yes);
    window.rightClick(5, QStringLiteral("Löschen .sync-Datei"));
    EXPECT_FALSE(QFileInfo::exists(w.archiv));
    EXPECT_EQ(window.sheet.Count(), 5);
    EXPECT_EQ(StartWorld::listed().size(), 5);
    EXPECT_TRUE(prompter.allUsed());
}
