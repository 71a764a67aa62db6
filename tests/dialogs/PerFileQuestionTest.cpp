/*
 * Drives the question that a run asks about a single file, first inside runs between two computers
 * and then on a form that the test opens itself. For the runs a fixture leaves the file changed on
 * both sides, a modal script answers the questions in the order queued, and a scripted prompter
 * supplies the file choices and message answers. All answers must be queued before the run starts,
 * because the run waits while a question is open. Afterwards the file on disk, the flags in memory
 * and the saved configuration are compared.
 */
#include "DialogTestSupport.h"
#include "RunComputer.h"
#include "dialogs/vuskSyncMsgBox.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2026, 3, 2), QTime(9, 0));
// Behind "?=" a small letter asks and a capital acts without asking. The third letter is the one
// for a file changed on both sides: the small a here makes the question appear, and the case with
// both boxes ticked turns it into B, the second option without a question.
const QString kCode = QStringLiteral("?=AbaaaAaABbC");

// The picture of the form with its open target menu on top, as a person sees both.
void saveWithMenu(vuskSyncMsgBox* form, const QString& name)
{
    QImage picture = form->grab().toImage();
    if (form->menu_popup->isVisible()) {
        // The popup is a window of its own, so grabbing the form leaves it out. Its pos() is in
        // screen coordinates; subtracting the form's origin on the screen gives its place in the
        // form's picture.
        const QPoint at = form->menu_popup->pos() - form->mapToGlobal(QPoint(0, 0));
        const QImage menu = form->menu_popup->grab().toImage();
        // The canvas grows to hold both pictures: a 400 x 300 form with a 120 x 60 menu at (350,
        // 280) needs 470 x 340.
        QImage both(picture.size().expandedTo(QSize(at.x() + menu.width(), at.y() + menu.height())), picture.format());
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, picture);
        painter.drawImage(at, menu);
        // Painting must end before the image is handed on, since a painter still active on it
        // would get in the way of sharing its data.
        painter.end();
        picture = both;
    }
    SaveScreenshot(picture, name);
}

// Two computers with the answer code that asks for a file changed on both sides; b's own change waits
// for b's next run.
struct BothChanged
{
    BothChanged()
    {
        QDir().mkpath(exchange);
        for (RunComputer* c : {&a, &b})
            c->settings().flags = kCode;
        // The first two runs give both computers the same plan.txt. Then a's newer text goes to
        // the exchange folder, while b's is written but not run, so the next b.run() finds both
        // sides changed. The three dates lie a day apart, which keeps the versions distinct by
        // time as well as by content.
        a.write(QStringLiteral("plan.txt"), "first", kMonday);
        a.run();
        b.run();
        a.write(QStringLiteral("plan.txt"), "from a", kMonday.addDays(1));
        a.run();
        b.write(QStringLiteral("plan.txt"), "from b", kMonday.addDays(2));
    }

    // Members are built in the order declared: exchange needs root, and both computers need root
    // and exchange, so this order must stay.
    TempDir root;
    QString exchange = root.file(QStringLiteral("exchange"));
    RunComputer a{root, QStringLiteral("a"), exchange};
    RunComputer b{root, QStringLiteral("b"), exchange};
};

using Step = std::function<void(vuskSyncMsgBox*)>;

// The empty fields steer the setup too: without an alternative no file choice is queued, and
// without infoHeadings no message answer is.
struct AnswerCase
{
    const char* name;
    QList<Step> steps;        // one per question shown
    QByteArray local;         // b's plan.txt afterwards
    QString flags;            // b's configuration flags afterwards
    QString alternative;      // a file below root that must hold a's version ("" none)
    QStringList infoHeadings; // lines the "weitere Infos" box must hold
};

void tick(QRadioButton* option)
{
    // Space selects a radio button and leaves it selected if it already was, so a step may tick
    // the option that the form proposes.
    QTest::keyClick(option, Qt::Key_Space);
}

} // namespace

TEST(PerFileQuestion, EachAnswerActsOnDiskAndInTheConfiguration)
{
    const Step download = [](vuskSyncMsgBox* f) {
        tick(f->Option2);
        click(f->vuskButton_Ok);
    };
    const Step nothing = [](vuskSyncMsgBox* f) {
        tick(f->Option3);
        // Return on the option has to confirm the form just as a click on Ok does in the download
        // step.
        QTest::keyClick(f->Option3, Qt::Key_Return);
    };
    // "from a" in the local column means that the exchange copy replaced b's text; "from b" means
    // that b's file was left alone. The Wiederholen case needs two steps because its first answer
    // only brings the question back.
    const QList<AnswerCase> cases = {
        {"Ok with the download", {download}, "from a", kCode, {}, {}},
        {"Ok with both boxes",
         {[](vuskSyncMsgBox* f) {
             tick(f->Option2);
             EXPECT_FALSE(f->Check2->isVisible());
             QTest::keyClick(f->Check1, Qt::Key_Space);
             ASSERT_TRUE(f->Check2->isVisible());
             QTest::keyClick(f->Check2, Qt::Key_Space);
             SaveScreenshot(f, QStringLiteral("dialogs/question-always"));
             click(f->vuskButton_Ok);
         }},
         "from a",
         QStringLiteral("?=AbBaaAaABbC"),
         {},
         {}},
        {"Wiederholen asks again",
         {[](vuskSyncMsgBox* f) { click(f->vuskButton_Retry); }, nothing},
         "from b",
         kCode,
         {},
         {}},
        {"Abbrechen cancels the run",
         {[](vuskSyncMsgBox* f) { click(f->vuskButton_Cancel); }},
         "from b",
         kCode,
         {},
         {}},
        {"Esc is Abbrechen",
         {[](vuskSyncMsgBox* f) { QTest::keyClick(f->Option1, Qt::Key_Escape); }},
         "from b",
         kCode,
         {},
         {}},
        {"Alternatives Ziel",
         {[](vuskSyncMsgBox* f) {
             click(f->Command_SaveAs);
             ASSERT_TRUE(f->menu_popup->isVisible());
             EXPECT_TRUE(f->Option2->isChecked());
             EXPECT_TRUE(f->menu_original->isChecked());
             EXPECT_EQ(f->menu_original->text(), QStringLiteral("Originalziel: ") + f->filename);
             saveWithMenu(f, QStringLiteral("dialogs/question-target-menu"));
             // The keys must reach the entry that asks for a file. If they end elsewhere, the
             // queued choice stays unused and prompter.allUsed() fails below.
             QTest::keyClick(f->menu_popup, Qt::Key_Down);
             QTest::keyClick(f->menu_popup, Qt::Key_Down);
             QTest::keyClick(f->menu_popup, Qt::Key_Return);
             click(f->vuskButton_Ok);
         }},
         "from b",
         kCode,
         QStringLiteral("elsewhere/plan from a.txt"),
         {}},
        {"weitere Infos",
         {[](vuskSyncMsgBox* f) {
             // The information comes as a message through the prompter and does not answer the
             // question, so the form must still be open for the real answer.
             click(f->vuskButton_Info);
             EXPECT_TRUE(f->isVisible());
             tick(f->Option3);
             click(f->vuskButton_Ok);
         }},
         "from b",
         kCode,
         {},
         {QStringLiteral("lokale Datei:"),
          QStringLiteral("letzte Aktualisierung:"),
          QStringLiteral("Datei im Sync-Folder:")}},
    };
    for (const AnswerCase& test : cases) {
        SCOPED_TRACE(test.name);
        BothChanged two;
        ASSERT_EQ(two.b.read(QStringLiteral("plan.txt")), QByteArray("from b"));
        RunComputer& c = two.b;
        const TempDir& again = two.root;
        ScriptedPrompter prompter;
        if (!test.alternative.isEmpty())
            prompter.choose(again.file(test.alternative));
        if (!test.infoHeadings.isEmpty())
            prompter.answer(Prompter::Answer::Ok);
        InstalledDialogs dialogs;
        ModalScript script;
        bool first = true;
        for (const Step& step : test.steps) {
            // The callback runs during c.run(), after this loop has ended. It shares first with
            // the other steps, so the wording is checked on the first question only, not again
            // after Wiederholen.
            script.then<vuskSyncMsgBox>([&, step](vuskSyncMsgBox* form) {
                if (first) {
                    EXPECT_EQ(form->Frame1->title(), QStringLiteral("lokal+im Sync-Folder verändert"));
                    EXPECT_EQ(form->Option1->text(), QStringLiteral("Datei in den Sync-Folder laden"));
                    EXPECT_EQ(form->Option2->text(), QStringLiteral("Datei aus dem Sync-Folder laden"));
                    EXPECT_EQ(form->Option3->text(), QStringLiteral("keine Aktion"));
                    EXPECT_TRUE(form->Command_SaveAs->isVisible());
                    first = false;
                }
                step(form);
            });
        }
        c.run();
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(prompter.allUsed());
        EXPECT_EQ(c.read(QStringLiteral("plan.txt")), test.local);
        EXPECT_EQ(c.settings().flags, test.flags);
        // The flags were compared in memory above; saving and reading the file back shows that the
        // same code, for instance "Flags=?=AbBaaAaABbC", also reaches the configuration on disk.
        ASSERT_TRUE(c.settings().Save()) << c.settings().LastError.toStdString();
        QFile saved(c.settings().filename());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("Flags=") + test.flags)) << text.toStdString();
        if (!test.alternative.isEmpty()) {
            EXPECT_EQ(again.read(test.alternative), QByteArray("from a"));
        }
        for (const QString& heading : test.infoHeadings) {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_TRUE(prompter.messages.first().text.contains(heading))
                << prompter.messages.first().text.toStdString();
            // Every date reads as a date, the exchange copy's too.
            EXPECT_FALSE(prompter.messages.first().text.contains(QStringLiteral("UTC")))
                << prompter.messages.first().text.toStdString();
        }
    }
}

TEST(PerFileQuestion, TheAlternativeTargetComparesExactlyAndRemovesOnlyTheFoldersItMade)
{
    struct Case
    {
        const char* name;
        QString localFile;   // relative to the temporary folder
        QString previousTag; // relative, "" none
        QString chosen;      // relative, "" the dialog is cancelled
        QString tag;         // relative, "" the local file
        QString proposedName;
    };
    // The proposed name comes from the previous target if there is one, otherwise from the local
    // file: with other/x.doc set before, x.doc is proposed and not Plan.doc. Choosing the local
    // file itself clears the target.
    const QList<Case> cases = {
        {"another file", "docs/Plan.doc", "", "other/Plan2.doc", "other/Plan2.doc", "Plan.doc"},
        {"the local file itself", "docs/Plan.doc", "other/x.doc", "docs/Plan.doc", "", "x.doc"},
        {"another letter case is another file", "docs/Plan.doc", "", "docs/plan.doc", "docs/plan.doc", "Plan.doc"},
        {"cancelled keeps the previous target", "docs/Plan.doc", "other/x.doc", "", "other/x.doc", "x.doc"},
        {"a missing folder is made for the dialog", "gone/deeper/Plan.doc", "", "", "", "Plan.doc"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        QDir().mkpath(dir.file(QStringLiteral("docs")));
        QDir().mkpath(dir.file(QStringLiteral("other")));
        // An empty entry stays an empty string instead of becoming the path of the temporary
        // folder; as a choice it means that the dialog was cancelled.
        const auto full = [&](const QString& relative) { return relative.isEmpty() ? QString() : dir.file(relative); };
        ScriptedPrompter prompter;
        prompter.choose(full(test.chosen));
        vuskSyncMsgBox form;
        form.filename = full(test.localFile);
        form.Command_SaveAsTag = full(test.previousTag);
        form.SetSaveAsOption(2);
        form.Command_SaveAs->show();
        form.show();
        click(form.Command_SaveAs);
        EXPECT_TRUE(form.Option2->isChecked());
        EXPECT_EQ(form.menu_changed->isChecked(), !test.previousTag.isEmpty());
        form.menu_changed->trigger();
        ASSERT_EQ(prompter.fileChoices.size(), 1);
        const Prompter::FileChoice& choice = prompter.fileChoices.first();
        EXPECT_EQ(choice.title, QStringLiteral("Alternatives Ziel"));
        EXPECT_EQ(choice.file, test.proposedName);
        EXPECT_EQ(choice.mode, Prompter::FileMode::Save);
        EXPECT_EQ(form.Command_SaveAsTag, full(test.tag));
        // Only what was made for the dialog goes again.
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("gone"))));
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("docs"))));
    }
}

TEST(PerFileQuestion, IMMERIsOnlyOfferedAndKeptTogetherWithGenauso)
{
    vuskSyncMsgBox form;
    form.show();
    EXPECT_FALSE(form.Check2->isVisible());
    form.Check1->click();
    ASSERT_TRUE(form.Check2->isVisible());
    form.Check2->click();
    // Unticking Check1 must also clear Check2, not just hide it, or a hidden tick would still
    // count in the answer.
    form.Check1->click();
    EXPECT_FALSE(form.Check2->isVisible());
    EXPECT_FALSE(form.Check2->isChecked());
    // A disabled Differenz zeigen cannot answer "diff".
    form.vuskButton_Diff->setEnabled(false);
    click(form.vuskButton_Diff);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Tag.isEmpty());
}
