// A file manager's verb starts the real program: the start list names the configuration of the action,
// which backs up the clicked file, read-only; unknown and ambiguous actions end with a failure.
#include "AppFixture.h"

#include "app/SyncStartList.h"
#include "app/SyncTarget.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModuleSettings.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"

#include <QDirIterator>
#include <QTest>
#include <QTimer>

namespace {

// The settings the program will find in its home: installation, configuration folder and start list.
struct ActionWorld
{
    // Must stay the first member: the paths below are initialised in declaration order and build
    // on world.root, then on home, configHome and folder.
    AppWorld world;
    QString home = world.root.file(QStringLiteral("home"));
    QString configHome = home + QStringLiteral("/xdg_config_home/");
    QString folder = configHome + QStringLiteral("Tandrel/box/");
    QString docs = world.root.file(QStringLiteral("docs"));
    QString backup = world.root.file(QStringLiteral("sicherung")) + QLatin1Char('/');
    QString ini = world.root.file(QStringLiteral("sync.ini"));

    ActionWorld()
    {
        QDir().mkpath(folder);
        QDir().mkpath(docs);
        QDir().mkpath(backup);
        // The store has to be moved under home before the settings are saved, so that they land in
        // the file below the home the program is started with.
        RegistryStore::instance().setLocation(configHome + QStringLiteral("vusk/registry.txt"));
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), QStringLiteral("box"));
        // Path and ID together give folder: Tandrel/ followed by box. Change one and the other has
        // to follow.
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), configHome + QStringLiteral("Tandrel/"));
    }
    QString config(const QString& name) const
    {
        const QString file = folder + name + QStringLiteral(".sync");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The source is named through the variable $Docs, which the Path line uses again, and the
        // target is backup. Files saved there keep their name through [FILE][EXT], which the test
        // looks for.
        out.write(
            TextFile::encode(QStringLiteral("Name=") + name + QStringLiteral("\r\nType=galdern\r\nSyncFolder=") +
                             backup + QStringLiteral("\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") +
                             QStringLiteral("\r\n$Docs=") + docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n")));
        return file;
    }
    static QByteArray bytes(const QString& file)
    {
        QFile in(file);
        // A file that cannot be opened reads as empty, so two failed reads would compare equal.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

} // namespace

TEST(SyncAction, AFileManagerVerbBacksUpTheClickedFileThroughTheActionsConfiguration)
{
    ActionWorld w;
    const QString archiv = w.config(QStringLiteral("Archiv"));
    // Created after w, whose constructor sets the store's location. Nothing here saves the list
    // explicitly, so the test relies on Add and SetAction to make the entry visible to the started
    // program.
    SyncStartList list;
    list.Add(vuskSyncModule::CompactConfigPath(archiv), 0);
    // Entries count from 1: this is the one just added, and the second one added below is 2.
    ASSERT_TRUE(list.SetAction(1, QStringLiteral("Archiv")));
    QFile a(w.docs + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("Inhalt von a");
    a.close();
    QFile b(w.docs + QStringLiteral("/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // b.txt stays empty; it only has to lie beside a.txt to show that the neighbour of the clicked
    // file is left out.
    b.close();
    const QByteArray configBefore = ActionWorld::bytes(archiv);

    // The verb "<action> sichern" as the registry and the desktop entry hold it.
    const auto backUp = [&w](const QString& action, const QString& target) {
        return runProgram(
            QStringLiteral(SYNC_PROGRAM),
            {QStringLiteral("-backup"), QStringLiteral("-action"), action, target, QStringLiteral("-ini"), w.ini},
            w.home);
    };
    const ProgramRun run = backUp(QStringLiteral("Archiv"), w.docs + QStringLiteral("/a.txt"));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("erfolgreich"))) << run.err.toStdString();
    EXPECT_EQ(ActionWorld::bytes(archiv), configBefore);
    // Only the clicked file was backed up.
    QStringList saved;
    // Searches subfolders too, because [SUBPATH] in the file pattern may place the copy below
    // backup.
    for (QDirIterator it(w.backup, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        saved << QFileInfo(it.next()).fileName();
    EXPECT_TRUE(saved.contains(QStringLiteral("a.txt"))) << saved.join(u' ').toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("b.txt"))) << saved.join(u' ').toStdString();

    // An action no entry holds, and two entries of one action without anybody to choose, end with status 1.
    const ProgramRun unknown = backUp(QStringLiteral("Fotos"), w.docs);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Konfiguration nicht gefunden!"))) << unknown.err.toStdString();
    list.Add(vuskSyncModule::CompactConfigPath(w.config(QStringLiteral("Zweitarchiv"))), 0);
    // Both entries now carry the action Archiv, so the call that succeeded above becomes ambiguous
    // with the same arguments.
    ASSERT_TRUE(list.SetAction(2, QStringLiteral("Archiv")));
    const ProgramRun two = backUp(QStringLiteral("Archiv"), w.docs + QStringLiteral("/a.txt"));
    EXPECT_EQ(two.status, 1) << two.err.toStdString();
}

TEST(SyncAction, TheChoiceOfConfigurationsStartsOnTheFirstAndCanBeCancelled)
{
    AppWorld world;
    const QStringList files{QStringLiteral("/data/Archiv.sync"), QStringLiteral("{ID}/Zweitarchiv.sync")};
    struct Case
    {
        const char* button;
        qint32 row;
        QString chosen;
    };
    // The cancel case selects row 2 first, so its empty result shows that a selection alone does
    // not count. Rows count from 1, files from 0: row 2 gives files[1], returned with its {ID}
    // unchanged.
    const Case cases[] = {{"ok", 1, files[0]}, {"ok", 2, files[1]}, {"cancel", 2, QString()}};
    for (const Case& c : cases) {
        // The script is set up before Choose, which returns only once the dialog is closed. The
        // lambda may hold c by reference because it runs within this round of the loop.
        ModalScript script;
        script.then<SyncTarget>([&c](SyncTarget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Archiv"));
            // Checked before the script selects a row, so it sees the dialog's own starting
            // choice.
            EXPECT_EQ(dialog->vuskSheet1->SelectedIndex(), 1);
            if (c.row == 1 && qstrcmp(c.button, "ok") == 0)
                SaveScreenshot(dialog, QStringLiteral("sync-target"));
            dialog->vuskSheet1->setSelectedIndex(c.row);
            vuskButton* button = qstrcmp(c.button, "ok") == 0 ? dialog->vuskButton2 : dialog->vuskButton1;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
        EXPECT_EQ(SyncTarget::Choose(files, QStringLiteral("Archiv")), c.chosen) << c.button << " " << c.row;
        // Without this, a dialog that never opened would leave the checks inside the lambda unrun,
        // and the cancel case could still pass on its empty result.
        EXPECT_EQ(script.answered(), 1);
    }
}
