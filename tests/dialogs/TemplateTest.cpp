/*
 * Checks how the wizard turns a template with `{%name%default}` placeholders into a saved
 * configuration. The plain tests call the line parser and filler directly, while the fixture tests
 * drive a real wizard window from page 100 (list) over 101 (values) and 102 (items) to the save
 * dialog. The fixture points the data folders and the configuration path into a temporary folder,
 * so both have to be redirected before a wizard is built. Modal forms and file prompts are
 * answered from scripts that must be queued before the click that opens them. The first long test
 * also runs the sync program on the file the wizard wrote.
 */
#include "AppFixture.h"
#include "DialogTestSupport.h"
#include "RunComputer.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncRelativ.h"
#include "dialogs/SyncWizard.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Asks for an item's state by emitting the bar's own signal: a connected handler writes its answer
// into the flag passed by reference.
bool itemEnabled(vuskMenuBar* bar, int id)
{
    // Starts as true, so a false result can only come from a handler.
    bool enabled = true;
    Q_EMIT bar->Enabled(id, enabled);
    return enabled;
}

// Joins each label and its field with a space, so an empty field leaves a trailing one:
// `Austauschordner:` plus nothing gives `Austauschordner: `.
QStringList fieldRows(const SyncWizard& wizard)
{
    QStringList rows;
    // Rows start at index 1, and the label count also indexes the fields, so both lists must have
    // the same length.
    for (qsizetype n = 1; n < wizard.Label1.size(); ++n)
        rows << wizard.Label1[n]->text() + u' ' + wizard.Text1[n]->text();
    return rows;
}

// Templates in a data folder of this test's own; the configuration folder in the test's folder.
class Templates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old values are kept for TearDown, because the environment belongs to the whole
        // process and would otherwise leak into later tests.
        dataHome_ = qgetenv("XDG_DATA_HOME");
        dataDirs_ = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", root.file(QStringLiteral("share")).toUtf8());
        qputenv("XDG_DATA_DIRS",
                root.file(QStringLiteral("system1")).toUtf8() + ':' + root.file(QStringLiteral("system2")).toUtf8());
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), root.file(QStringLiteral("data/")));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", dataHome_);
        qputenv("XDG_DATA_DIRS", dataDirs_);
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), QString());
    }
    // The folder name must match one set in SetUp (`share`, `system1` or `system2`) for the
    // template to be found. The returned path is what the tests compare with the wizard's list.
    QString addTemplate(const QString& name, const QString& text, const QString& dir = QStringLiteral("share"))
    {
        return root.write(dir + QStringLiteral("/vusk/templates/") + name, text.toUtf8());
    }
    void show(SyncWizard& wizard)
    {
        wizard.show();
        wizard.activateWindow();
        // Focus checks depend on this wait: QApplication::focusWidget() reports a widget only
        // while its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    }
    // Page 100 with the template of that list text chosen.
    void choose(SyncWizard& wizard, const QString& text)
    {
        // Sheet rows count from 1 up to and including Count().
        for (qint32 pos = 1; pos <= wizard.vuskSheet1->Count(); ++pos) {
            if (wizard.vuskSheet1->ListItems(pos)->Text() == text) {
                QTest::mouseClick(wizard.vuskSheet1->Picture1(), Qt::LeftButton, {}, rowPoint(*wizard.vuskSheet1, pos));
                return;
            }
        }
        // This failure does not end the test, which goes on with whatever was selected before.
        ADD_FAILURE() << "no template " << text.toStdString();
    }

    TempDir root;
    ScriptedPrompter prompter;

private:
    QByteArray dataHome_;
    QByteArray dataDirs_;
};

// One placeholder with a default and one without, so page 101 gets two rows: the first prefilled
// with Büro, the second empty.
const QString Buero = QStringLiteral("Name={%Name%=Büro}\r\nType=pellvar\r\nSyncFolder={%Austauschordner%}\r\n"
                                     "Flags=zip\r\n");

} // namespace

TEST(TemplateLines, PlaceholdersAreTakenApartAndFilled)
{
    struct Case
    {
        const char* line;
        bool found;
        const char* before;
        const char* name;
        const char* def;
        const char* rest;
    };
    // One `=` after the name is dropped, so `{%N%==x}` has the default `=x`, and a second
    // placeholder stays unread in the rest. Without the second percent sign the name runs to the
    // end of the line and takes the brace along: `Nur Name}`. A line with no closing brace yields
    // nothing, yet a brace standing before the placeholder is enough for it to be found.
    const Case cases[] = {
        {"Name={%Name%=Büro}", true, "Name=", "Name", "Büro", ""},
        {"a{%N%==x}b{%M%}", true, "a", "N", "=x", "b{%M%}"},
        {"a{%N%ohne}", true, "a", "N", "ohne", ""},
        {"a{%N%}", true, "a", "N", "", ""},
        {"a{%Nur Name}", true, "a", "Nur Name}", "", ""},
        {"a{%N%offen", false, "", "", "", ""},
        {"a}b{%N%", true, "a}b", "N", "", ""},
        {"a}b", false, "", "", "", ""},
        {"kein Platzhalter", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SyncWizard::Placeholder found;
        ASSERT_EQ(SyncWizard::FirstPlaceholder(QString::fromUtf8(c.line), found), c.found) << c.line;
        // The empty columns of the cases without a placeholder are only fillers and are not
        // compared.
        if (!c.found)
            continue;
        EXPECT_EQ(found.before, QString::fromUtf8(c.before)) << c.line;
        EXPECT_EQ(found.name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(found.def, QString::fromUtf8(c.def)) << c.line;
        EXPECT_EQ(found.rest, QString::fromUtf8(c.rest)) << c.line;
    }

    // B leads to A twice and tests nested filling; Selbst contains itself, so replacing it could
    // go on without end.
    const QHash<QString, QString> values = {{QStringLiteral("A"), QStringLiteral("1")},
                                            {QStringLiteral("B"), QStringLiteral("{%A%}+{%A%}")},
                                            {QStringLiteral("Selbst"), QStringLiteral("x{%Selbst%}")}};
    // A name missing from the table gives an empty string.
    const auto value = [&values](const QString& name) { return values.value(name); };
    struct Fill
    {
        const char* line;
        bool ok;
        const char* filled;
    };
    // Inserted values are filled again: `B={%B%}` becomes `B={%A%}+{%A%}` and then `B=1+1`. The
    // default in the line plays no part here, so the unknown name with default `x` turns into
    // nothing and the second case gives `11`. An unclosed placeholder is no error and stays as it
    // is, whereas the self-reference makes the call return false.
    const Fill fills[] = {
        {"A={%A%=default}", true, "A=1"},
        {"{%A%}{%A%}{%Unbekannt%x}", true, "11"},
        {"B={%B%}", true, "B=1+1"},
        {"offen={%A%", true, "offen={%A%"},
        {"S={%Selbst%}", false, ""},
    };
    for (const Fill& f : fills) {
        // FillLine works in place, so each case needs its own string.
        QString line = QString::fromUtf8(f.line);
        EXPECT_EQ(SyncWizard::FillLine(line, value), f.ok) << f.line;
        if (f.ok) {
            EXPECT_EQ(line, QString::fromUtf8(f.filled)) << f.line;
        }
    }
}

TEST_F(Templates, AreFoundInTheDataFoldersSortedByNameAndOnceEach)
{
    const QString a = addTemplate(QStringLiteral("A.template.sync"), Buero);
    const QString b = addTemplate(QStringLiteral("b.template.sync"), Buero);
    addTemplate(QStringLiteral(".versteckt.template.sync"), Buero);
    addTemplate(QStringLiteral("keine.sync"), Buero);
    // Same file name as the one in `share`. The folder listed earlier wins, so this copy must not
    // appear in the result.
    addTemplate(QStringLiteral("b.template.sync"), Buero, QStringLiteral("system1"));
    const QString c = addTemplate(QStringLiteral("c.template.sync"), Buero, QStringLiteral("system2"));
    const QStringList folders = SyncWizard::TemplateFolders();
    // Has to be fatal, since the folders are indexed below.
    ASSERT_EQ(folders.size(), 4);
    EXPECT_EQ(folders[0], vuskSyncModule::ProgramFolder());
    EXPECT_EQ(folders[1], root.file(QStringLiteral("share/vusk/templates/")));
    EXPECT_EQ(folders[3], root.file(QStringLiteral("system2/vusk/templates/")));
    EXPECT_EQ(SyncWizard::TemplateFiles(), (QStringList{a, b, c}));
}

TEST_F(Templates, ANewConfigurationFromATemplateIsWrittenAndRuns)
{
    addTemplate(QStringLiteral("Büro.template.sync"), Buero);
    const QString exchange = root.file(QStringLiteral("ex/"));
    const QString daten = root.file(QStringLiteral("a/Daten"));
    root.write(QStringLiteral("a/Daten/brief.txt"), "Brief");
    root.write(QStringLiteral("a/Daten/unter/notiz.txt"), "Notiz");
    root.write(QStringLiteral("a/extra.txt"), "extra");

    SyncWizard wizard;
    wizard.setWindowTitle(StdRes::GetText(3140));
    // This folder does not reach the saved file: the template has its own SyncFolder line, filled
    // with the exchange folder typed on page 101.
    wizard.syncdoc.SyncFolder = vuskSyncModule::DataFolderWithId() + QStringLiteral("sync/");
    wizard.SetNew();
    show(wizard);
    ASSERT_EQ(wizard.CurrentPage(), 100);
    EXPECT_EQ(wizard.Picture1->text(), QStringLiteral("Neue Konfiguration"));
    ASSERT_EQ(wizard.vuskSheet1->Count(), 1);
    // The list shows the template's Name value unfilled, placeholder included.
    EXPECT_EQ(wizard.vuskSheet1->ListItems(1)->Text(), QStringLiteral("{%Name%=Büro}"));
    EXPECT_TRUE(wizard.Option2->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), wizard.Option2);
    EXPECT_FALSE(wizard.vuskButton_Prev->Enabled());
    SaveScreenshot(&wizard, QStringLiteral("wizard/page100-templates"));

    // "manuell anlegen" leads to page 1, whose "zurück" comes back.
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 1);
    EXPECT_TRUE(wizard.vuskButton_Prev->Enabled());
    click(wizard.vuskButton_Prev);
    ASSERT_EQ(wizard.CurrentPage(), 100);

    // The arrow key moves the choice within the radio group, and picking the template option
    // selects the first row without a click on the list.
    QTest::keyClick(wizard.Option2, Qt::Key_Down);
    ASSERT_TRUE(wizard.Option3->isChecked());
    EXPECT_EQ(wizard.vuskSheet1->SelectedIndex(), 1);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 101);
    EXPECT_EQ(wizard.Picture1->text(), QStringLiteral("Vorlagen-Parameter"));
    EXPECT_EQ(fieldRows(wizard), (QStringList{QStringLiteral("Name: Büro"), QStringLiteral("Austauschordner: ")}));
    EXPECT_EQ(QApplication::focusWidget(), wizard.Text1[1]);
    SaveScreenshot(&wizard, QStringLiteral("wizard/page101-values"));
    wizard.Text1[2]->setFocus();
    QTest::keyClicks(wizard.Text1[2], exchange);

    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 102);
    EXPECT_EQ(wizard.vuskButton_Next->caption(), QStringLiteral("fertig"));
    EXPECT_FALSE(itemEnabled(wizard.vuskMenuBar1, 3));
    {
        // Each menu click blocks until its form is closed, so both answers are queued first, in
        // the order of the clicks: item 2 opens the path form, item 1 the file form.
        ModalScript script;
        script.then<SyncRelativ>([&](SyncRelativ* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Pfad hinzufügen"));
            clearAndType(form->T_Name, daten);
            EXPECT_EQ(form->LabelResult->text(), QStringLiteral("$Daten"));
            click(form->vuskButton2);
        });
        script.then<SyncRelativ>([&](SyncRelativ* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Datei hinzufügen"));
            clearAndType(form->T_Name, root.file(QStringLiteral("a/extra.txt")));
            form->Option1->setChecked(true);
            click(form->vuskButton2);
        });
        clickItem(wizard.vuskMenuBar1, 2);
        clickItem(wizard.vuskMenuBar1, 1);
        EXPECT_TRUE(script.done());
    }
    ASSERT_EQ(wizard.vuskSheet2->Count(), 2);
    EXPECT_EQ(wizard.vuskSheet2->ListItems(1)->Text(), daten);
    EXPECT_EQ(wizard.vuskSheet2->ListItems(1)->Icon(), QStringLiteral("path"));
    // The row's tag holds the entry and, after a line break, the definition of its variable. Both
    // return in the saved file, as `Path=$Daten, scan` and `$Daten=` with the folder.
    EXPECT_EQ(wizard.vuskSheet2->ListItems(1)->Tag, QStringLiteral("$Daten\n$Daten=") + daten);
    EXPECT_EQ(wizard.vuskSheet2->ListItems(2)->Text(), root.file(QStringLiteral("a/extra.txt")));
    EXPECT_EQ(wizard.vuskSheet2->ListItems(2)->Icon(), QStringLiteral("file"));
    EXPECT_EQ(wizard.syncdoc.GetDir(QStringLiteral("Daten")), daten);

    // The file row goes again; deleting is possible only while a row is selected.
    QTest::mouseClick(wizard.vuskSheet2->Picture1(), Qt::LeftButton, {}, rowPoint(*wizard.vuskSheet2, 2));
    EXPECT_TRUE(itemEnabled(wizard.vuskMenuBar1, 3));
    SaveScreenshot(&wizard, QStringLiteral("wizard/page102-items"));
    clickItem(wizard.vuskMenuBar1, 3);
    EXPECT_EQ(wizard.vuskSheet2->Count(), 1);
    // Removing the row also clears the selection, so the item is disabled although one row
    // remains.
    EXPECT_FALSE(itemEnabled(wizard.vuskMenuBar1, 3));

    const QString folder = vuskSyncModule::DataFolderWithId();
    prompter.choose(folder + QStringLiteral("Büro.sync"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(prompter.fileChoices.size(), 1);
    EXPECT_EQ(prompter.fileChoices.first().title, QStringLiteral("Neue Konfiguration speichern"));
    // The suggested name is the filled Name value plus `.sync`.
    EXPECT_EQ(prompter.fileChoices.first().file, QStringLiteral("Büro.sync"));
    EXPECT_EQ(prompter.fileChoices.first().folder, folder);
    const QString file = folder + QStringLiteral("Büro.sync");
    // The asterisk marks a confirmed wizard, and the path of the saved file follows it.
    EXPECT_EQ(wizard.Tag, u'*' + file);
    EXPECT_FALSE(wizard.isVisible());

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = TextFile::decode(written.readAll());
    // Template lines come first in their own order, then the version, the variable and the path
    // entry, separated by blank lines. The removed file row leaves no trace.
    EXPECT_EQ(text,
              QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + exchange +
                  QStringLiteral("\r\nFlags=zip\r\nVersion=3.0.4\r\n\r\n$Daten=") + daten +
                  QStringLiteral("\r\n\r\nPath=$Daten, scan\r\n"));
    EXPECT_EQ(written.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                      {file, QStringLiteral("-sync"), QStringLiteral("-exit")},
                                      root.file(QStringLiteral("home")));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("index.dat")));
    // The two files below Daten; extra.txt is not among them because its row was deleted.
    EXPECT_EQ(dataFiles(exchange).size(), 2) << filesBelow(exchange).join(u' ').toStdString();
}

TEST_F(Templates, EdgeCasesOfFillingNavigatingAndSaving)
{
    // Lines are parsed one by one, so the brace in `Zu=}nur` does not close the placeholder opened
    // in the line before. `{%ohne}` lacks its second percent sign and becomes a row named `ohne}`.
    addTemplate(QStringLiteral("Kanten.template.sync"),
                QStringLiteral("Name=Kanten\r\nEins={%Wert%=vorgabe}\r\nZwei={%Wert%anders}/{%Leer%}\r\n"
                               "Offen={%kein Ende\r\nZu=}nur\r\nRest=x{%ohne}\r\n"));
    addTemplate(QStringLiteral("Fest.template.sync"), QStringLiteral("Name=Fest\r\nType=pellvar\r\n"));
    addTemplate(QStringLiteral("Büro.template.sync"), Buero);
    const QString configurations = vuskSyncModule::DataFolderWithId();

    SyncWizard wizard;
    wizard.SetNew();
    show(wizard);
    ASSERT_EQ(wizard.vuskSheet1->Count(), 3);

    // Without placeholders: 100, 102 (a double click acts as "weiter") and back to 100.
    choose(wizard, QStringLiteral("Fest"));
    EXPECT_TRUE(wizard.Option3->isChecked());
    const qint32 fest = wizard.vuskSheet1->SelectedIndex();
    QTest::mouseDClick(wizard.vuskSheet1->Picture1(), Qt::LeftButton, {}, rowPoint(*wizard.vuskSheet1, fest));
    // With nothing to fill in, page 101 is skipped in both directions.
    ASSERT_EQ(wizard.CurrentPage(), 102);
    click(wizard.vuskButton_Prev);
    ASSERT_EQ(wizard.CurrentPage(), 100);

    // Every occurrence is a row; the rows line up where the widest label ends.
    choose(wizard, QStringLiteral("Kanten"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 101);
    EXPECT_EQ(fieldRows(wizard),
              (QStringList{QStringLiteral("Wert: vorgabe"),
                           QStringLiteral("Wert: anders"),
                           QStringLiteral("Leer: "),
                           QStringLiteral("ohne}: ")}));
    int widest = 0;
    for (qsizetype n = 1; n < wizard.Label1.size(); ++n) {
        // Positions are computed in units of 15 to the pixel: the first row lies at 165 / 15 = 11,
        // the second at 525 / 15 = 35, so rows are 24 pixels apart.
        EXPECT_EQ(wizard.Label1[n]->y(), int((n - 1) * 360 + 165) / 15);
        EXPECT_EQ(wizard.Label1[n]->x(), 8);
        widest = std::max(widest, wizard.Label1[n]->width());
    }
    for (qsizetype n = 1; n < wizard.Text1.size(); ++n)
        EXPECT_EQ(wizard.Text1[n]->x(), widest + 13);

    // Choosing another template rebuilds the rows.
    click(wizard.vuskButton_Prev);
    choose(wizard, QStringLiteral("{%Name%=Büro}"));
    click(wizard.vuskButton_Next);
    EXPECT_EQ(fieldRows(wizard), (QStringList{QStringLiteral("Name: Büro"), QStringLiteral("Austauschordner: ")}));
    click(wizard.vuskButton_Prev);
    choose(wizard, QStringLiteral("Kanten"));
    click(wizard.vuskButton_Next);
    // Four rows plus the unused index 0.
    ASSERT_EQ(wizard.Text1.size(), 5);
    for (const auto& [n, value] : {std::pair{1, "eins"}, {2, "zwei"}, {3, "leer"}, {4, "rest"}}) {
        clearAndType(wizard.Text1[n], QString::fromUtf8(value));
    }
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.CurrentPage(), 102);
    // Going back and forth must keep the typed values: rows 1, 2 and 4 are not typed again before
    // the final save.
    click(wizard.vuskButton_Prev);
    EXPECT_EQ(wizard.CurrentPage(), 101);
    click(wizard.vuskButton_Next);

    // A cancelled save dialog leaves no empty configuration folder; the page stays.
    ASSERT_FALSE(QFileInfo::exists(configurations));
    // An empty choice stands for a cancelled dialog.
    prompter.choose(QString());
    click(wizard.vuskButton_Next);
    EXPECT_EQ(wizard.CurrentPage(), 102);
    EXPECT_EQ(wizard.Tag, QString());
    EXPECT_FALSE(QFileInfo::exists(configurations));
    EXPECT_TRUE(wizard.isVisible());

    // A target that cannot be written: the reason, no result, the page stays.
    prompter.choose(root.file(QStringLiteral("fehlt/Kanten.sync")));
    prompter.answer(Prompter::Answer::Ok);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().text.contains(QStringLiteral("kann nicht geschrieben werden")));
    EXPECT_EQ(wizard.Tag, QString());
    EXPECT_EQ(wizard.CurrentPage(), 102);

    // A value that yields its own placeholder again is refused before anything is asked or written.
    click(wizard.vuskButton_Prev);
    clearAndType(wizard.Text1[3], QStringLiteral("{%Leer%}"));
    click(wizard.vuskButton_Next);
    prompter.answer(Prompter::Answer::Ok);
    click(wizard.vuskButton_Next);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages.last().text.contains(QStringLiteral("Zwei={%Wert%anders}/{%Leer%}")));
    // Still the two earlier dialogs, the cancelled and the failed one; this attempt opened none.
    EXPECT_EQ(prompter.fileChoices.size(), 2);
    EXPECT_EQ(wizard.Tag, QString());

    // The first row of a name fills every place of it; the rest is written as it stands.
    click(wizard.vuskButton_Prev);
    clearAndType(wizard.Text1[3], QStringLiteral("leer"));
    click(wizard.vuskButton_Next);
    prompter.choose(configurations + QStringLiteral("Kanten.sync"));
    click(wizard.vuskButton_Next);
    ASSERT_EQ(wizard.Tag, u'*' + configurations + QStringLiteral("Kanten.sync"));
    // The second Wert row held `zwei`, but both places get `eins` from the first. `x{%ohne}`
    // becomes `xrest`, its brace being part of the name. No items were added, so the file ends
    // with the version.
    EXPECT_EQ(fileText(configurations + QStringLiteral("Kanten.sync")),
              QStringLiteral("Name=Kanten\r\nEins=eins\r\nZwei=eins/leer\r\nOffen={%kein Ende\r\nZu=}nur\r\n"
                             "Rest=xrest\r\nVersion=3.0.4\r\n"));
    EXPECT_TRUE(prompter.allUsed());
}
