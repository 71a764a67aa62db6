// The scope-rule editor and the lists of include and exclude rules, on the real windows; the rules the
// editor writes are checked against the core's rule evaluation on real files.
#include "DialogTestSupport.h"
#include "SheetClicks.h"
#include "base/StdModulFiles.h"
#include "core/vuskUmfangModule.h"
#include "dialogs/vuskUmfang.h"
#include "dialogs/vuskUmfangForm.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Attribute boxes by letter.
int letter(char c)
{
    // The index is the place in "ARHSPG", from 0 for A to 5 for G, and fits both Chk_Attr and
    // Chk_AttrNot. Another character gives -1, which is no valid index, so pass only these six
    // capitals.
    return static_cast<int>(QStringLiteral("ARHSPG").indexOf(QLatin1Char(c)));
}

// Opens the editor modally over nothing, lets the test act on it and returns Tag.
QString runEditor(vuskUmfangForm& form, const std::function<void(vuskUmfangForm&)>& action)
{
    bool acted = false;
    // The driver must exist before exec(), which does not return until the form closes; the action
    // therefore has to close the form itself. Other modal windows are ignored.
    ModalDriver driver([&](QWidget* modal) {
        if (modal != &form || acted)
            return;
        // Set before the action runs, because the action handles events of its own and the driver
        // could otherwise start it a second time.
        acted = true;
        action(form);
    });
    form.exec();
    return form.Tag;
}

} // namespace

TEST(ScopeRuleEditor, RulesReadIntoTheControlsAndWrittenBack)
{
    struct Row
    {
        // given goes in through setRule() and written must come out of rule(); shows looks at the
        // controls in between and is nullptr where the text says enough.
        const char* given;
        const char* written;
        std::function<void(vuskUmfangForm&)> shows;
    };
    // Conditions are joined by "|" and written in the editor's own order, so a size read after two
    // ages comes out before them. Of two doc conditions the last one wins. Patterns that let
    // everything through, such as "doc *", are dropped, and so are unknown words. file and subject
    // become doc, path and person become par. Words, units and letters are case-sensitive: "Doc
    // *.txt" is lost and "kb" falls back to Bytes.
    const Row rows[] = {
        {"", "", [](vuskUmfangForm& f) { EXPECT_EQ(f.T_File->text(), QStringLiteral("*")); }},
        {"doc *|par *.*", "", nullptr},
        {"attr +A|attr -R",
         "attr +A|attr -R",
         [](vuskUmfangForm& f) {
             EXPECT_TRUE(f.Chk_Attr[letter('A')]->isChecked());
             EXPECT_TRUE(f.Chk_AttrNot[letter('R')]->isChecked());
             // Ticking the negated box for R locks the plain one, so the user cannot demand and
             // forbid the same attribute.
             EXPECT_FALSE(f.Chk_Attr[letter('R')]->isEnabled());
         }},
        {"size > 10KB", "size > 10 KB", nullptr},
        {"size >10 KB",
         "size > 10 KB",
         [](vuskUmfangForm& f) {
             // A bound's number can be edited only while its box is ticked; the rule has no upper
             // size, so that field stays locked.
             EXPECT_TRUE(f.T_SizeBigger->isEnabled());
             EXPECT_FALSE(f.T_SizeSmaller->isEnabled());
         }},
        {"size > 10 kb",
         "size > 10 Bytes",
         [](vuskUmfangForm& f) { EXPECT_EQ(f.C_SizeBigger->currentText(), QStringLiteral("Bytes")); }},
        {"size > 1,5 MB", "size > 1 Bytes", nullptr},
        {"size >= 5 KB",
         "size >  Bytes",
         [](vuskUmfangForm& f) {
             // With ">=" the editor recognises the lower bound but finds no number behind it. The
             // box is ticked over an empty field, which is why the written rule has two blanks
             // before Bytes.
             EXPECT_TRUE(f.Chk_SizeBigger->isChecked());
             EXPECT_TRUE(f.T_SizeBigger->text().isEmpty());
         }},
        {"size = 5 KB", "", nullptr},
        {"age > 3 Monate|age < 2 Wochen|size < 5 GB", "size < 5 GB|age > 3 Monate|age < 2 Wochen", nullptr},
        {"file *.txt", "doc *.txt", nullptr},
        {"subject Angebot", "doc Angebot", nullptr},
        {"path Projekte\\*", "par Projekte\\*", nullptr},
        {"person Verkauf", "par Verkauf", nullptr},
        {"doc a|doc b", "doc b", nullptr},
        {"attr -A|attr +A",
         "attr +A",
         [](vuskUmfangForm& f) {
             // If a rule holds both signs for one letter, the plus sign wins in either order; the
             // row after this one gives them the other way round.
             EXPECT_TRUE(f.Chk_Attr[letter('A')]->isChecked());
             EXPECT_FALSE(f.Chk_AttrNot[letter('A')]->isChecked());
             EXPECT_FALSE(f.Chk_AttrNot[letter('A')]->isEnabled());
         }},
        {"attr +A|attr -A", "attr +A", nullptr},
        {"attr -H|attr +S|attr +P|attr -G", "attr -H|attr +S|attr +P|attr -G", nullptr},
        {"Doc *.txt", "", nullptr},
        {"attr +a", "", nullptr},
        {"attr +X|size", "", nullptr},
        {"doc  *.txt", "doc  *.txt", [](vuskUmfangForm& f) { EXPECT_EQ(f.T_File->text(), QStringLiteral(" *.txt")); }},
    };
    // One form serves all rows, so setRule() must also reset what the row before left behind.
    // After "size >= 5 KB" the rule "size = 5 KB" has to come out empty, which a leftover tick
    // would spoil.
    vuskUmfangForm form;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        form.setRule(QString::fromUtf8(row.given));
        if (row.shows)
            row.shows(form);
        EXPECT_EQ(form.rule(), QString::fromUtf8(row.written));
    }
    // A fresh rule is the empty rule, whatever was read before.
    form.Clear();
    EXPECT_EQ(form.rule(), QString());
    // These are the units a fresh rule starts with; the evaluation test further down relies on
    // them where it enters a number without choosing a unit.
    EXPECT_EQ(form.C_AgeOlder->currentText(), QStringLiteral("Monate"));
    EXPECT_EQ(form.C_AgeYounger->currentText(), QStringLiteral("Wochen"));
}

TEST(ScopeRuleEditor, TheUserBuildsARuleWithMouseAndKeys)
{
    vuskUmfangForm form;
    form.Clear();
    const QString tag = runEditor(form, [](vuskUmfangForm& f) {
        click(f.Chk_SizeBigger);
        clearAndType(f.T_SizeBigger, QStringLiteral("10"));
        f.C_SizeBigger->setFocus();
        // Home goes to the first unit from wherever the box stood and Down to the second, which
        // has to be KB for the rule expected below.
        QTest::keyClick(f.C_SizeBigger, Qt::Key_Home);
        QTest::keyClick(f.C_SizeBigger, Qt::Key_Down);
        click(f.Chk_AttrNot[letter('H')]);
        EXPECT_FALSE(f.Chk_Attr[letter('H')]->isEnabled());
        clearAndType(f.T_File, QStringLiteral("*.doc; *.xls"));
        SaveScreenshot(&f, QStringLiteral("dialogs/scope-rule-editor"));
        click(f.vuskButton_Ok);
    });
    // Tag only tells how the editor was closed, "*" for Ok; the rule itself is read from the form,
    // which keeps its controls after closing.
    EXPECT_EQ(tag, QStringLiteral("*"));
    EXPECT_EQ(form.rule(), QStringLiteral("doc *.doc; *.xls|size > 10 KB|attr -H"));

    // "Abbrechen", Esc and the close box all leave Tag empty.
    const std::function<void(vuskUmfangForm&)> cancels[] = {
        [](vuskUmfangForm& f) { click(f.vuskButton_Cancel); },
        [](vuskUmfangForm& f) { QTest::keyClick(f.T_File, Qt::Key_Escape); },
        [](vuskUmfangForm& f) { f.close(); },
    };
    for (const auto& cancel : cancels) {
        // Tag starts as if Ok had been clicked, so a way of closing that merely leaves it
        // untouched is caught.
        form.Tag = QStringLiteral("*");
        EXPECT_EQ(runEditor(form, cancel), QString());
    }
}

// "Ok" refuses what would change the rule's meaning when it is read back: a "|" or a line break in a
// pattern, and a bound without a whole number (read by a run as 0).
TEST(ScopeRuleEditor, OkRefusesRulesThatWouldReadBackOtherwise)
{
    struct Row
    {
        const char* name;
        std::function<void(vuskUmfangForm&)> spoil;
    };
    // Read back, the first row would be two conditions, doc *.txt and attr +H. The line break
    // would split one rule into two, since the lists keep one rule per line; it is set by code
    // because keys cannot type it into a single-line field. The third row reaches a ticked bound
    // with an empty number by reading a rule instead of typing.
    const Row rows[] = {
        {"bar in the file box", [](vuskUmfangForm& f) { clearAndType(f.T_File, QStringLiteral("*.txt|attr +H")); }},
        {"line break in the folder box", [](vuskUmfangForm& f) { f.T_Path->setText(QStringLiteral("a\nb")); }},
        {"bound read without a number", [](vuskUmfangForm& f) { f.setRule(QStringLiteral("size >= 5 KB")); }},
        {"bound with a decimal comma",
         [](vuskUmfangForm& f) {
             click(f.Chk_AgeOlder);
             clearAndType(f.T_AgeOlder, QStringLiteral("1,5"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPrompter prompter;
        // Exactly one answer is queued, for the message of the refused Ok. The second Ok, after
        // Clear(), must close the form without another message.
        prompter.answer(Prompter::Answer::Ok);
        vuskUmfangForm form;
        bool stayed = false;
        const QString tag = runEditor(form, [&](vuskUmfangForm& f) {
            row.spoil(f);
            click(f.vuskButton_Ok);
            // This has to be noted while the form is still in exec(); once runEditor() returns,
            // the form is closed in any case.
            stayed = f.isVisible();
            f.Clear();
            click(f.vuskButton_Ok);
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(tag, QStringLiteral("*")) << "accepted once mended";
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Regel"));
    }
}

// What the editor writes is what a run decides on: the editor's fixed words against the core's rule
// evaluation on real files.
TEST(ScopeRuleEditor, WrittenRulesAreTheOnesTheCoreEvaluates)
{
    TempDir root;
    const QString small = root.write(QStringLiteral("klein.txt"), QByteArray(5 * 1024, 'k'));
    const QString big = root.write(QStringLiteral("gross.txt"), QByteArray(20 * 1024, 'g'));
    const QString hidden = root.write(QStringLiteral(".x"), "x");
    const QString old = root.write(QStringLiteral("alt.txt"), "a");
    const QString fresh = root.write(QStringLiteral("neu.txt"), "n");
    const QString locked = root.write(QStringLiteral("fest.txt"), "f");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The date is set after the content was written, because writing would renew it. Two years
        // back is clearly beyond both age bounds used below, 1 year and 13 months.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addYears(-2), QFileDevice::FileModificationTime));
    }
    // The write permission goes only after the content is in place.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QStringList files = {small, big, hidden, old, fresh, locked};
    const auto names = [&](const QString& rule) {
        QStringList matched;
        // Matches are collected in the order of files, not by name or size, so the expected
        // strings below must keep that order: klein, gross, .x, alt, neu, fest.
        for (const QString& file : files) {
            if (vuskUmfangModule::RuleMatches(vuskUmfangModule::KindFile, file, rule))
                matched << StdModul::FileName(file);
        }
        return matched.join(u' ');
    };

    struct Row
    {
        std::function<void(vuskUmfangForm&)> input;
        const char* rule;
        const char* matches;
    };
    const Row rows[] = {
        {[](vuskUmfangForm& f) {
             // No unit is chosen here, so the KB that Clear() leaves applies: 20 KB passes the
             // bound of 10 and 5 KB does not.
             f.Chk_SizeBigger->click();
             f.T_SizeBigger->setText(QStringLiteral("10"));
         },
         "size > 10 KB",
         "gross.txt"},
        {[](vuskUmfangForm& f) {
             f.Chk_SizeSmaller->click();
             f.T_SizeSmaller->setText(QStringLiteral("2"));
         },
         "size < 2 KB",
         ".x alt.txt neu.txt fest.txt"},
        {[](vuskUmfangForm& f) {
             f.Chk_SizeBigger->click();
             f.T_SizeBigger->setText(QStringLiteral("4000"));
             // In Bytes the 5 KB file counts as 5 * 1024 = 5120 and so passes 4000, though it
             // failed the bound of 10 KB above.
             f.C_SizeBigger->setCurrentText(QStringLiteral("Bytes"));
         },
         "size > 4000 Bytes",
         "klein.txt gross.txt"},
        {[](vuskUmfangForm& f) {
             f.Chk_AgeOlder->click();
             f.T_AgeOlder->setText(QStringLiteral("1"));
             f.C_AgeOlder->setCurrentText(QStringLiteral("Jahre"));
         },
         "age > 1 Jahre",
         "alt.txt"},
        {[](vuskUmfangForm& f) {
             f.Chk_AgeOlder->click();
             // The unit stays at Monate. The old file is about 24 months old and matches; the
             // others were written just now.
             f.T_AgeOlder->setText(QStringLiteral("13"));
         },
         "age > 13 Monate",
         "alt.txt"},
        {[](vuskUmfangForm& f) {
             f.Chk_AgeYounger->click();
             f.T_AgeYounger->setText(QStringLiteral("3"));
             f.C_AgeYounger->setCurrentText(QStringLiteral("Tage"));
         },
         "age < 3 Tage",
         "klein.txt gross.txt .x neu.txt fest.txt"},
        {[](vuskUmfangForm& f) { f.Chk_AttrNot[letter('H')]->click(); },
         "attr -H",
         "klein.txt gross.txt alt.txt neu.txt fest.txt"},
        {[](vuskUmfangForm& f) { f.Chk_Attr[letter('H')]->click(); }, "attr +H", ".x"},
        {[](vuskUmfangForm& f) { f.Chk_Attr[letter('R')]->click(); }, "attr +R", "fest.txt"},
        {[](vuskUmfangForm& f) {
             // All conditions must hold together: the pattern drops .x, the age drops alt.txt and
             // the attribute drops fest.txt, which leaves three files.
             f.T_File->setText(QStringLiteral("*.txt"));
             f.Chk_AgeYounger->click();
             f.T_AgeYounger->setText(QStringLiteral("2"));
             f.Chk_AttrNot[letter('R')]->click();
         },
         "doc *.txt|age < 2 Wochen|attr -R",
         "klein.txt gross.txt neu.txt"},
    };
    vuskUmfangForm form;
    for (const Row& row : rows) {
        form.Clear();
        row.input(form);
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(form.rule(), QString::fromUtf8(row.rule));
        // The text that the editor wrote is evaluated, not the expected one, so the editor's
        // wording and the core's reading are tested as a pair.
        EXPECT_EQ(names(form.rule()), QString::fromUtf8(row.matches));
    }
    // Write permission comes back before the temporary folder is cleared, since some systems
    // refuse to delete a read-only file. No ASSERT stands between taking it away and this line, so
    // a failed expectation does not skip it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}

namespace {

// Index 0 is the include list and its buttons, index 1 the exclude list. The control is shown at a
// fixed size so that clicks land on real rows and buttons.
class ScopeLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lists.resize(560, 300);
        lists.show();
    }

    // Clicks the button; the editor that it opens gets the action (not run when none opens).
    bool withEditor(QWidget* button, const std::function<void(vuskUmfangForm&)>& action)
    {
        bool opened = false;
        ModalDriver driver([&](QWidget* modal) {
            auto* form = qobject_cast<vuskUmfangForm*>(modal);
            if (!form || opened)
                return;
            // Only the first editor gets the action. As in runEditor(), the action must close it,
            // or the click below would not return.
            opened = true;
            action(*form);
        });
        // A list may be passed in place of a button; its first row is then double-clicked, which
        // is the other way to open the editor.
        if (auto* sheet = qobject_cast<vuskSheet*>(button))
            SheetClicks::doubleClickAt(sheet, SheetClicks::rowPoint(sheet, 1, 900));
        else
            click(button);
        return opened;
    }

    QStringList tags(int list) const
    {
        // Tag holds the rule as stored, while Text() holds its description for the user. Rows
        // count from 1.
        QStringList out;
        for (qint32 i = 1; i <= lists.Sheets[list]->Count(); ++i)
            out << lists.Sheets[list]->ListItems(i)->Tag;
        return out;
    }
    bool buttonsEnabled(int list) const
    {
        // Edit and delete must switch together, so the state of one button can answer for both.
        EXPECT_EQ(lists.vuskButton_Edit[list]->Enabled(), lists.vuskButton_Delete[list]->Enabled());
        return lists.vuskButton_Edit[list]->Enabled();
    }

    vuskUmfang lists;
};

} // namespace

TEST_F(ScopeLists, RulesAreLinesOfTheTwoTexts)
{
    struct Row
    {
        const char* written;
        int rows;
        const char* read;
    };
    // LF and CR LF both separate rules, and a break at the very end adds no row. An empty line in
    // between does count, hence three rows in the last case. Reading back ends each rule with CR
    // LF, whichever break came in.
    const Row rows[] = {
        {"", 0, ""},
        {"doc *.txt", 1, "doc *.txt\r\n"},
        {"doc *.txt\r\nattr +H", 2, "doc *.txt\r\nattr +H\r\n"},
        {"doc *.txt\nattr +H\n", 2, "doc *.txt\r\nattr +H\r\n"},
        {"doc *.txt\n\nattr +H", 3, "doc *.txt\r\n\r\nattr +H\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        lists.setInclude(QString::fromUtf8(row.written));
        lists.setExclude(QStringLiteral("file *.tmp"));
        EXPECT_EQ(lists.Sheets[0]->Count(), row.rows);
        EXPECT_EQ(lists.Include(), QString::fromUtf8(row.read));
        EXPECT_EQ(lists.Exclude(), QStringLiteral("file *.tmp\r\n"));
    }
    // The empty line is an empty row; the others show their description and keep the rule itself.
    EXPECT_EQ(lists.Sheets[0]->ListItems(2)->Text(), QString());
    // The list still holds the last case of the loop, so row 3 is attr +H and row 2 the empty
    // line.
    EXPECT_EQ(lists.Sheets[0]->ListItems(3)->Text(), vuskUmfangModule::RuleText(QStringLiteral("attr +H")));
    EXPECT_EQ(lists.Sheets[1]->ListItems(1)->Text(), QStringLiteral("Datei *.tmp"));
    // Nothing selected after writing: edit and delete wait for a selection.
    EXPECT_FALSE(buttonsEnabled(0));
    EXPECT_FALSE(buttonsEnabled(1));
    EXPECT_TRUE(lists.SubPath());
    lists.setSubPath(false);
    EXPECT_FALSE(lists.Check_SubPath->isChecked());
    // Clear() empties both lists and ticks the subfolder box again, which was just switched off
    // here.
    lists.Clear();
    EXPECT_TRUE(lists.SubPath());
    EXPECT_EQ(lists.Include() + lists.Exclude(), QString());
}

TEST_F(ScopeLists, AddEditAndDeleteGoThroughTheEditor)
{
    lists.setExclude(QStringLiteral("file *.txt\r\nattr +H"));
    // Added rules come last and change neither the selection nor the buttons.
    EXPECT_TRUE(withEditor(lists.vuskButton_Add[1], [](vuskUmfangForm& f) {
        EXPECT_EQ(f.rule(), QString());
        clearAndType(f.T_File, QStringLiteral("*.tmp"));
        click(f.vuskButton_Ok);
    }));
    // Abbrechen, the close box and an empty rule add nothing.
    withEditor(lists.vuskButton_Add[1], [](vuskUmfangForm& f) {
        clearAndType(f.T_File, QStringLiteral("*.bak"));
        click(f.vuskButton_Cancel);
    });
    withEditor(lists.vuskButton_Add[1], [](vuskUmfangForm& f) { f.close(); });
    // Ok on an untouched editor is accepted, but its rule is empty, and an empty rule must not
    // become a row.
    withEditor(lists.vuskButton_Add[1], [](vuskUmfangForm& f) { click(f.vuskButton_Ok); });
    EXPECT_EQ(tags(1), QStringList({"file *.txt", "attr +H", "doc *.tmp"}));
    EXPECT_EQ(lists.Sheets[1]->ListItems(3)->Text(), vuskUmfangModule::RuleText(QStringLiteral("doc *.tmp")));
    EXPECT_FALSE(buttonsEnabled(1));

    // Editing a rule of other origin: cancelled it stays, confirmed it is the editor's form, in place.
    SheetClicks::clickText(lists.Sheets[1], 1);
    EXPECT_TRUE(buttonsEnabled(1));
    EXPECT_FALSE(buttonsEnabled(0));
    withEditor(lists.vuskButton_Edit[1], [](vuskUmfangForm& f) {
        EXPECT_EQ(f.T_File->text(), QStringLiteral("*.txt"));
        click(f.vuskButton_Cancel);
    });
    // The editor would write this rule with doc. The old word file shows that a cancelled edit
    // does not store the rule in the editor's form.
    EXPECT_EQ(tags(1)[0], QStringLiteral("file *.txt"));
    withEditor(lists.vuskButton_Edit[1], [](vuskUmfangForm& f) { click(f.vuskButton_Ok); });
    EXPECT_EQ(tags(1), QStringList({"doc *.txt", "attr +H", "doc *.tmp"}));
    EXPECT_EQ(lists.Exclude(), QStringLiteral("doc *.txt\r\nattr +H\r\ndoc *.tmp\r\n"));

    // A double click opens the rule of its row; one below the rows opens nothing.
    EXPECT_TRUE(withEditor(lists.Sheets[1], [](vuskUmfangForm& f) {
        EXPECT_EQ(f.rule(), QStringLiteral("doc *.txt"));
        click(f.vuskButton_Cancel);
    }));
    // The editor would open while the sheet reports the double click, so once it has reported it there is
    // nothing left to wait for.
    bool opened = false;
    {
        // Any window that opens against expectation is hidden at once, so the test fails on opened
        // instead of hanging in a modal loop.
        ModalDriver driver([&](QWidget* modal) {
            opened = true;
            modal->hide();
        });
        QSignalSpy doubleClicks(lists.Sheets[1], &vuskSheet::DblClick);
        // The point lies just above the lower edge, under the three rows. The sheet still reports
        // the double click, with row 0 for "no row".
        SheetClicks::doubleClickAt(lists.Sheets[1], QPoint(40, lists.Sheets[1]->height() - 4));
        ASSERT_EQ(doubleClicks.size(), 1);
        EXPECT_EQ(doubleClicks[0][0].toInt(), 0);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Emptying every condition removes the row.
    SheetClicks::clickText(lists.Sheets[1], 2);
    withEditor(lists.vuskButton_Edit[1], [](vuskUmfangForm& f) {
        // attr +H is the only condition of this row, so unticking it leaves an empty rule.
        // Confirming that deletes the row and, with it, the selection.
        click(f.Chk_Attr[letter('H')]);
        click(f.vuskButton_Ok);
    });
    EXPECT_EQ(tags(1), QStringList({"doc *.txt", "doc *.tmp"}));
    EXPECT_FALSE(buttonsEnabled(1));

    // Delete asks; No keeps the row and its selection.
    SheetClicks::clickText(lists.Sheets[1], 2);
    ScriptedPrompter prompter;
    // The answers are used in this order: the first click on delete meets No, the second Yes. The
    // second needs no new selection because No keeps row 2 selected.
    prompter.answer(Prompter::Answer::No).answer(Prompter::Answer::Yes);
    click(lists.vuskButton_Delete[1]);
    EXPECT_EQ(tags(1).size(), 2);
    EXPECT_EQ(lists.Sheets[1]->SelectedIndex(), 2);
    SaveScreenshot(&lists, QStringLiteral("dialogs/scope-rule-lists"));
    click(lists.vuskButton_Delete[1]);
    EXPECT_EQ(tags(1), QStringList({"doc *.txt"}));
    EXPECT_FALSE(buttonsEnabled(1));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Wirklich löschen?"));
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Regel"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Question);
}

TEST_F(ScopeLists, TheListsShareTheHeight)
{
    struct Row
    {
        int height; // twips
        int h;      // each list's height
    };
    // 3000 - 975 leaves 2025: the half 1012.5 goes to the even 1012; 3045 leaves 1035 exactly.
    const Row rows[] = {{3000, 1012}, {3030, 1028}, {3045, 1035}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        // The arguments are width, height, button width and button height in twips. For 3000 the
        // first list runs from 240 to 1252, the second caption starts at 1372 and the second list
        // at 1612 with a height of 997. It ends at 2609, above the box at 2745.
        const vuskUmfang::Layout layout = vuskUmfang::Arrange(6000, row.height, 1575, 360);
        EXPECT_EQ(layout.list[0], QRect(0, 240, 6000 - 1575 - 120, row.h));
        EXPECT_EQ(layout.caption[1].top(), row.h + 360);
        EXPECT_EQ(layout.list[1], QRect(0, row.h + 600, 6000 - 1575 - 120, row.h - 15));
        EXPECT_EQ(layout.add[1].topLeft(), QPoint(6000 - 1575, row.h + 600));
        // Buttons follow each other at their height plus a gap of 90, so 450 apart: for 3000 the
        // second column has its tops at 1612, 2062 and 2512.
        EXPECT_EQ(layout.edit[1].top(), row.h + 600 + 360 + 90);
        EXPECT_EQ(layout.remove[1].top(), row.h + 600 + 2 * (360 + 90));
        EXPECT_EQ(layout.edit[0].top(), 690);
        EXPECT_EQ(layout.subPath.top(), row.height - 255);
    }
    // The control places its parts so: 200 pixels are 3000 twips.
    lists.resize(400, 200);
    // One pixel is 15 twips and fractions are cut off: the list is 4305 / 15 = 287 pixels wide and
    // 1012 / 15 = 67 high.
    EXPECT_EQ(lists.Sheets[0]->geometry(), QRect(0, 16, (6000 - 1575 - 120) / 15, 1012 / 15));
    EXPECT_EQ(lists.Check_SubPath->y(), (3000 - 255) / 15);
    // Too small for the lists: the others are still placed.
    lists.resize(400, 40);
    // 40 pixels are 600 twips, less than the 975 taken off before the lists share the rest. The
    // box still goes to 345 / 15 = 23.
    EXPECT_EQ(lists.Check_SubPath->y(), (600 - 255) / 15);
}
