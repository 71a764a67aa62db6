/*
 * Drives the time-control dialog and the task properties with key strokes and mouse clicks, then
 * checks the result on the other side: the stored task, the job handed to the timers and the
 * "Schedule" line of the configuration file. A typical test writes a configuration, loads it,
 * opens the dialog on it, closes it with vuskButton3 and reads everything back afresh. The
 * document must outlive its dialog, because closing writes the new reference into it. The timer
 * backend is shared by the whole process, so tests that install another one do so before they
 * store a task.
 */
#include "SchedulerFixture.h"

#include "FormInput.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/CommandLine.h"
#include "platform/CronTimerBackend.h"
#include "platform/SystemdTimerBackend.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"
#include "services/SchedulerTaskProperties.h"
#include "services/SyncScheduler.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <functional>

namespace {

// The space matters: the configuration's path contains it too, so the tests notice when a path is
// split into two arguments on its way into a job.
const QString Name = QStringLiteral("Projekt A");
// Given to the timers as their failure text and then looked for in the message box, which shows
// that the cause reaches the user.
const QString Reason = QStringLiteral("Zeitgeber nicht erreichbar");

// The weekday boxes as a mask in box order (bit 0 "Mo" ... bit 6 "So"), ticked or enabled ones.
int boxes(const SyncScheduler& dialog, bool enabled = false)
{
    // Bit i belongs to Check_WoTag[i]: with only "Mo" and "Fr" ticked the result is 1 + 16 = 0x11.
    // The weekly mask in a task is counted differently, one bit higher, so the two must not be
    // compared directly.
    int mask = 0;
    for (int i = 0; i < 7; ++i) {
        if (enabled ? dialog.Check_WoTag[i]->isEnabled() : dialog.Check_WoTag[i]->isChecked())
            mask |= 1 << i;
    }
    return mask;
}

// Bits 0 to 6 set, one for each of the seven weekday boxes.
constexpr int AllBoxes = 0x7F;

// Collects the rows in display order, so one comparison covers the number of rows, their order and
// their wording.
QStringList listTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Fixture of the dialog tests: it adds a temporary folder for configurations and helpers to write,
// load, show and read them back. The helpers load from the file again instead of trusting an
// object in memory, so a test sees what was really saved.
class SyncSchedulerTest : public SchedulerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the properties dialog installed on top of it;
        // TearDown undoes this in the opposite order.
        SchedulerFixture::SetUp();
        SchedulerTaskProperties::Install();
    }
    void TearDown() override
    {
        // The editor is kept outside the test object, so it is taken out here; otherwise it would
        // still be set when the next test begins.
        SchedulerModule::SetPropertiesEditor(nullptr);
        SchedulerFixture::TearDown();
    }

    // The configuration "Projekt A" (or another name) written to its file with that reference.
    QString writeConfiguration(const QString& reference = QString(), const QString& name = Name)
    {
        // An empty reference leaves the file without a "Schedule" line, which is the state of a
        // configuration that never had a task. The name also gives the file name, so writing the
        // same name again replaces the earlier file.
        SyncDocument doc;
        doc.setFilename(dir.file(name + QStringLiteral(".sync")));
        doc.Name = name;
        doc.typ = QStringLiteral("pellvar");
        doc.SyncFolder = dir.file(QStringLiteral("exchange/"));
        doc.Schedule = reference;
        EXPECT_TRUE(doc.Save());
        return doc.filename();
    }

    std::unique_ptr<SyncDocument> load(const QString& file)
    {
        // A new document for every call, so nothing a dialog changed only in memory can show up in
        // it.
        auto doc = std::make_unique<SyncDocument>();
        doc->Load(file);
        return doc;
    }

    // The dialog as the main window shows it for the configuration.
    std::unique_ptr<SyncScheduler> open(SyncDocument& doc)
    {
        // The dialog keeps working on doc after Init and stores the reference there on closing.
        // Callers therefore declare the document before the dialog, which makes it the last of the
        // two to be destroyed.
        auto dialog = std::make_unique<SyncScheduler>();
        dialog->Init(doc);
        dialog->show();
        dialog->activateWindow();
        // Tests ask QApplication::focusWidget(), which needs an active window; without the wait,
        // the tab order and focus checks could run too early.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    // The "Schedule" lines of a configuration file.
    static QString text(const QString& file)
    {
        QString content;
        TextFile::read(file, content);
        return content;
    }

    static QStringList scheduleLines(const QString& file)
    {
        // The file is split at CR LF. Taking all lines that start with the key, not just the
        // first, lets a test catch a second "Schedule" line as well as one that should have gone.
        QStringList lines;
        for (const QString& line : text(file).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QStringLiteral("Schedule")))
                lines << line;
        }
        return lines;
    }

    // A task as the dialog makes one, for the configuration in file.
    std::shared_ptr<SchedulerTask> addTask(const QString& name,
                                           const QString& file,
                                           const QString& days = QStringLiteral("MoFr"),
                                           const QString& program = vuskSyncModule::ProgramFile())
    {
        // The arguments come from the configuration itself, since the dialog recognises its task
        // by them. In the default days "MoFr" is a list, not a range: it means Monday and Friday,
        // box mask 0x11. The start time is fixed at 18:30, and later checks for the untouched time
        // rely on that.
        Schedule schedule;
        const auto task =
            schedule.AddTask(name, program, load(file)->GetScheduleParameter(), days, QStringLiteral("18:30"));
        EXPECT_TRUE(task) << schedule.LastError.toStdString();
        return task;
    }

    static QList<TaskTrigger> triggersOf(SchedulerTask& task)
    {
        // Turns the triggers into plain values that can be compared with ==, so a list taken
        // before an action can be held against one taken after it.
        QList<TaskTrigger> out;
        for (const std::shared_ptr<SchedulerTrigger>& t : task.Triggers())
            out << TaskTrigger::fromRecord(t->Record());
        return out;
    }

    // Lives as long as the test object, so rows of a table within one test share the folder and
    // overwrite each other's configuration.
    TempDir dir;
};

// Follows one new task all the way with the keyboard: the dialog's first state, the tab order, the
// stored task, the job, the file, and a second dialog opened on the reloaded configuration.
TEST_F(SyncSchedulerTest, ANewTaskIsMadeWithTheKeyboardAndShownAgain)
{
    const QString file = writeConfiguration();
    auto doc = load(file);
    auto dialog = open(*doc);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zeitsteuerung"));
    EXPECT_EQ(dialog->Check1->text(), QStringLiteral("Zeitsteuerung aktiviert"));
    EXPECT_FALSE(dialog->Check1->isChecked());
    EXPECT_EQ(boxes(*dialog), AllBoxes);
    // Ticked but disabled: a new configuration offers all seven days at 18:30, yet nothing can be
    // changed until Check1 is ticked.
    EXPECT_EQ(boxes(*dialog, true), 0);
    EXPECT_EQ(dialog->Text1->text(), QStringLiteral("18:30"));
    EXPECT_FALSE(dialog->Text1->isEnabled());
    EXPECT_FALSE(dialog->Label1->isEnabled());
    EXPECT_FALSE(dialog->vuskButton1->Enabled());
    EXPECT_EQ(dialog->TaskState, SyncScheduler::NoTask);
    EXPECT_FALSE(SaveScreenshot(dialog.get(), QStringLiteral("scheduler-off")).isEmpty());

    dialog->Check1->setFocus();
    QTest::keyClick(dialog->Check1, Qt::Key_Space);
    EXPECT_EQ(boxes(*dialog, true), AllBoxes);
    EXPECT_TRUE(dialog->Text1->isEnabled());
    EXPECT_TRUE(dialog->Label1->isEnabled());
    EXPECT_TRUE(dialog->vuskButton1->Enabled());
    // Tab runs through the days to "Sa" and "So", then to the time box.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The first of the six tabs leaves Check1 for box 0, so the sixth arrives at box 5, "Sa". The
    // test stops here if the order differs, as the key presses below would go to the wrong boxes.
    ASSERT_EQ(QApplication::focusWidget(), dialog->Check_WoTag[5]);
    QTest::keyClick(dialog->Check_WoTag[5], Qt::Key_Space);
    QTest::keyClick(dialog->Check_WoTag[5], Qt::Key_Tab);
    QTest::keyClick(dialog->Check_WoTag[6], Qt::Key_Space);
    QTest::keyClick(dialog->Check_WoTag[6], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->Text1);
    type(dialog->Text1, QStringLiteral("07:45"));
    // Return in the time box closes the dialog with saving, just as a click on vuskButton3 does in
    // the other tests.
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const auto task = stored(Name);
    ASSERT_TRUE(task);
    EXPECT_EQ(reader->Count(), 1);
    ASSERT_EQ(task->Triggers().Count(), 1);
    const auto trigger = task->Triggers().Item(1);
    EXPECT_EQ(trigger->TriggerType(), TaskTrigger::Weekly);
    // Monday to Friday are 2 + 4 + 8 + 16 + 32 = 62. Compared with the box mask 0x1F everything is
    // shifted up by one bit, because the task's week starts with Sunday at bit 0.
    EXPECT_EQ(trigger->Weekly_DaysOfTheWeek(), 62);
    EXPECT_EQ(trigger->StartTime(), QTime(7, 45));
    EXPECT_EQ(trigger->BeginDay(), QDate::currentDate());
    EXPECT_EQ(task->ApplicationName(), vuskSyncModule::ProgramFile());
    EXPECT_EQ(task->CommandLine(), doc->GetScheduleParameter());
    // What the timer starts: the program with the configuration's arguments, in this user's folders.
    const TaskDefinition job = timers->job(Name);
    // The list has the path as one argument although it contains a space, so the quoting in the
    // stored command line is undone correctly.
    EXPECT_EQ(job.argumentList(),
              QStringList({vuskSyncModule::ProgramFile(),
                           file,
                           QStringLiteral("-sync"),
                           QStringLiteral("-exit"),
                           QStringLiteral("-minimized")}));
    EXPECT_TRUE(job.environment.contains(QStringLiteral("XDG_CONFIG_HOME=") + qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_EQ(scheduleLines(file), QStringList{QStringLiteral("Schedule=windows:Projekt A")});
    EXPECT_EQ(doc->Schedule, QStringLiteral("windows:Projekt A"));

    // A second document and dialog, so what is shown can only come from the saved file and the
    // stored task.
    auto again = load(file);
    auto shown = open(*again);
    EXPECT_EQ(shown->TaskState, SyncScheduler::SimpleTask);
    EXPECT_TRUE(shown->Check1->isChecked());
    EXPECT_EQ(boxes(*shown), 0x1F);
    EXPECT_EQ(boxes(*shown, true), AllBoxes);
    EXPECT_EQ(shown->Text1->text(), QStringLiteral("07:45"));
    EXPECT_TRUE(shown->Text1->isEnabled());
    EXPECT_TRUE(shown->vuskButton1->Enabled());
    EXPECT_FALSE(SaveScreenshot(shown.get(), QStringLiteral("scheduler-on")).isEmpty());

    // Esc leaves without a change.
    QTest::mouseClick(shown->Check_WoTag[0], Qt::LeftButton);
    // Had the click on "Mo" been saved, the mask would have dropped from 62 to 60; it is read
    // again below and must still be 62.
    QTest::keyClick(shown.get(), Qt::Key_Escape);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(shown->result(), QDialog::Rejected);
    EXPECT_EQ(stored(Name)->Triggers().Item(1)->Weekly_DaysOfTheWeek(), 62);
}

// Runs the close button over the combinations of what existed before and what the user ticks. Each
// row names the expected task, trigger, "Schedule" line and number of tasks.
TEST_F(SyncSchedulerTest, ClosingMakesChangesOrDeletesTheTaskAndStoresTheReference)
{
    // ForeignTask is a task that has this configuration's name but starts another program, so the
    // dialog must neither show nor replace it.
    enum Before { NoTask, OwnTask, ForeignTask };
    // Box masks turn into triggers like this: 0x11 (Mo, Fr) becomes 2 + 32 = 34 and 0x20 (Sa)
    // becomes 64, while all seven boxes become a daily trigger with interval 1 and not a weekly
    // one with a full mask. With no box ticked, the daily trigger of the new task stays. A name
    // already taken gets a number appended.
    const struct
    {
        const char* label;
        Before before;
        const char* reference;
        bool tick;
        int days;         // boxes left ticked, in box order
        const char* task; // expected task of the configuration, "" = none
        qint32 type;
        qint32 mask;      // weekly mask, or the daily interval
        const char* line; // "Schedule" line, "" = none
        int tasks;
    } cases[] = {
        {"all seven days", NoTask, "", true, AllBoxes, "Projekt A", TaskTrigger::Daily, 1, "windows:Projekt A", 1},
        {"Mo and Fr", NoTask, "", true, 0x11, "Projekt A", TaskTrigger::Weekly, 34, "windows:Projekt A", 1},
        {"no day keeps the new trigger",
         NoTask,
         "",
         true,
         0,
         "Projekt A",
         TaskTrigger::Daily,
         1,
         "windows:Projekt A",
         1},
        {"name taken",
         ForeignTask,
         "",
         true,
         AllBoxes,
         "Projekt A 0001",
         TaskTrigger::Daily,
         1,
         "windows:Projekt A 0001",
         2},
        {"own task to Sa",
         OwnTask,
         "windows:Projekt A",
         true,
         0x20,
         "Projekt A",
         TaskTrigger::Weekly,
         64,
         "windows:Projekt A",
         1},
        {"own task unticked", OwnTask, "windows:Projekt A", false, AllBoxes, "", 0, 0, "", 0},
        {"stale reference unticked", NoTask, "windows:Alt", false, AllBoxes, "", 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives the row a new set of timers and tasks; the matching TearDown ends the loop body.
        // The temporary folder stays, but writeConfiguration replaces the file in it.
        SetUp();
        const QString file = writeConfiguration(QString::fromUtf8(c.reference));
        if (c.before == OwnTask)
            addTask(Name, file);
        if (c.before == ForeignTask)
            addTask(Name, file, QStringLiteral("Sa"), QStringLiteral("/usr/bin/anderes"));
        auto doc = load(file);
        auto dialog = open(*doc);
        EXPECT_EQ(dialog->TaskState, c.before == OwnTask ? SyncScheduler::SimpleTask : SyncScheduler::NoTask);
        // Check1 comes first because the day boxes are disabled while it is off, and a click on a
        // disabled box does nothing.
        if (dialog->Check1->isChecked() != c.tick)
            QTest::mouseClick(dialog->Check1, Qt::LeftButton);
        // Clicks only the boxes whose state differs from the row, so the same loop works from a
        // new task's seven ticks and from the two ticks of an existing "MoFr" task.
        for (int i = 0; i < 7; ++i) {
            if (dialog->Check_WoTag[i]->isChecked() != bool(c.days & (1 << i)))
                QTest::mouseClick(dialog->Check_WoTag[i], Qt::LeftButton);
        }
        click(dialog->vuskButton3);
        EXPECT_FALSE(dialog->isVisible());

        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(scheduleLines(file),
                  line.isEmpty() ? QStringList() : QStringList{QStringLiteral("Schedule=") + line});
        EXPECT_EQ(doc->Schedule, line);
        // The result is not needed here; the call comes before reader is asked for its count and
        // jobs, so that those are the ones stored now.
        stored(Name);
        EXPECT_EQ(reader->Count(), c.tasks);
        // Counted at the timers as well: a task without a job, or a job left behind by a deleted
        // task, would pass the check on the stored tasks alone.
        EXPECT_EQ(timers->names().size(), c.tasks);
        if (*c.task) {
            const auto task = reader->Job(QString::fromUtf8(c.task));
            ASSERT_TRUE(task);
            EXPECT_EQ(task->ApplicationName(), vuskSyncModule::ProgramFile());
            ASSERT_EQ(task->Triggers().Count(), 1);
            const auto trigger = task->Triggers().Item(1);
            EXPECT_EQ(trigger->TriggerType(), c.type);
            // Both values are optional and exist for the matching trigger type only. The fallback
            // -1 equals none of the expected masks, so a missing value fails the comparison.
            EXPECT_EQ(c.type == TaskTrigger::Daily ? trigger->Daily_Interval().value_or(-1)
                                                   : trigger->Weekly_DaysOfTheWeek().value_or(-1),
                      c.mask);
        }
        if (c.before == ForeignTask) {
            // The task that held the name first must still start its own program after the dialog
            // has made a second one beside it.
            EXPECT_EQ(reader->Job(Name)->ApplicationName(), QStringLiteral("/usr/bin/anderes"));
        }
        TearDown();
    }
}

// Decides when a task counts as this configuration's own: either program and arguments match, or
// the reference names the task. Both comparisons respect upper and lower case.
TEST_F(SyncSchedulerTest, OnlyTheTaskOfThisConfigurationIsTakenOver)
{
    // Spelled out before the rows because their arguments contain it; writeConfiguration below
    // produces the same path from the default name.
    const QString file = dir.file(QStringLiteral("Projekt A.sync"));
    const QString current = CommandLine::quote(file) + QStringLiteral(" -sync -exit -minimized");
    const QString otherCase =
        CommandLine::quote(dir.file(QStringLiteral("projekt a.sync"))) + QStringLiteral(" -sync -exit -minimized");
    // The reference "windows:Weg" names no existing task, so in those rows only program and
    // arguments can decide. The last two rows have a foreign program and a foreign path, which
    // leaves the decision to the reference alone.
    const struct
    {
        const char* label;
        QString program;
        QString parameters;
        const char* reference;
        bool adopted;
    } cases[] = {
        {"this program and arguments", vuskSyncModule::ProgramFile(), current, "windows:Weg", true},
        {"the form with -nolock",
         vuskSyncModule::ProgramFile(),
         current + QStringLiteral(" -nolock"),
         "windows:Weg",
         true},
        {"a path differing in case", vuskSyncModule::ProgramFile(), otherCase, "windows:Weg", false},
        {"another program", QStringLiteral("/usr/bin/anderes"), current, "windows:Weg", false},
        {"the reference in another case", QStringLiteral("/usr/bin/anderes"), otherCase, "windows:nacht", false},
        {"the reference names it", QStringLiteral("/usr/bin/anderes"), otherCase, "windows:Nacht", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        writeConfiguration(QString::fromUtf8(c.reference));
        {
            // The task is stored through a Schedule of its own that is gone before the dialog
            // opens, so the dialog has to find it among the stored tasks.
            Schedule schedule;
            ASSERT_TRUE(schedule.AddTask(
                QStringLiteral("Nacht"), c.program, c.parameters, QStringLiteral("Mi"), QStringLiteral("03:00")));
        }
        auto doc = load(file);
        auto dialog = open(*doc);
        EXPECT_EQ(dialog->TaskState, c.adopted ? SyncScheduler::SimpleTask : SyncScheduler::NoTask);
        EXPECT_EQ(dialog->Check1->isChecked(), c.adopted);
        EXPECT_EQ(dialog->Text1->text(), c.adopted ? QStringLiteral("03:00") : QStringLiteral("18:30"));
        // An adopted task shows its own Wednesday, bit 2 = 0x04, and 03:00. Otherwise the dialog
        // shows the offer for a new task: all days, 18:30, Check1 off.
        EXPECT_EQ(boxes(*dialog), c.adopted ? 0x04 : AllBoxes);
        // Nothing is changed before closing. For a task that was not taken over Check1 is off, so
        // closing creates no task, deletes none, and only drops the reference that led nowhere.
        click(dialog->vuskButton3);

        // Closing stores the reference to the task it took over (its arguments now this configuration's),
        // or none; a task it did not take over stays as it was.
        EXPECT_EQ(scheduleLines(file),
                  c.adopted ? QStringList{QStringLiteral("Schedule=windows:Nacht")} : QStringList());
        const auto task = stored(QStringLiteral("Nacht"));
        ASSERT_TRUE(task);
        // Taking over also rewrites: the row with -nolock ends up with the current arguments, and
        // the one found by its reference gets this program and this configuration's path.
        EXPECT_EQ(task->CommandLine(), c.adopted ? current : c.parameters);
        EXPECT_EQ(task->ApplicationName(), c.adopted ? vuskSyncModule::ProgramFile() : c.program);
        EXPECT_EQ(reader->Count(), 1);
        TearDown();
    }
}

// Checks the parsing of the time on its own first, then that the dialog refuses what the parser
// refuses.
TEST_F(SyncSchedulerTest, TheTimeIsHoursOrHoursAndMinutes)
{
    const struct
    {
        const char* text;
        // An empty result means the text is refused.
        const char* normal;
    } cases[] = {
        {"18:30", "18:30"},
        {"7", "07:00"},
        {" 7:05 ", "07:05"},
        {"0", "00:00"},
        {"23:59", "23:59"},
        {"18.30", ""},
        {"25:00", ""},
        {"24:00", ""},
        {"12:60", ""},
        {"7:5", "07:05"},
        {"7:", ""},
        {"", ""},
        {"abc", ""},
        {"-1", ""},
        {"18:30:15", ""},
        {"١٨:٣٠", ""},
    };
    // Accepted are an hour from 0 to 23, alone or with minutes up to 59, with spaces around it.
    // "7" becomes "07:00" and "7:5" becomes "07:05", but "7:" is refused because the colon
    // promises minutes. Digits of other scripts are refused too.
    for (const auto& c : cases)
        EXPECT_EQ(SyncScheduler::NormalTime(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;

    // In the dialog: a time it cannot take is said and changes nothing; "7" is 07:00.
    const QString file = writeConfiguration();
    // The whole text is kept, not just the "Schedule" line, so any rewriting of the file after a
    // refused time would be noticed.
    const QString before = text(file);
    auto doc = load(file);
    auto dialog = open(*doc);
    QTest::mouseClick(dialog->Check1, Qt::LeftButton);
    // Both texts go into the same open dialog, since a refusal must leave it usable for another
    // try.
    for (const char* refused : {"18.30", "25:00"}) {
        // A new prompter in each pass, so the count of one message below belongs to this click
        // alone.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        type(dialog->Text1, QString::fromUtf8(refused));
        click(dialog->vuskButton3);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Zeitsteuerung"));
        EXPECT_TRUE(prompter.messages[0].text.contains(QString::fromUtf8(refused)));
        EXPECT_TRUE(dialog->isVisible());
        // The focus has to return to the time box so that the user can correct the entry at once.
        EXPECT_EQ(QApplication::focusWidget(), dialog->Text1);
        EXPECT_TRUE(timers->names().isEmpty());
        EXPECT_EQ(text(file), before);
    }
    type(dialog->Text1, QStringLiteral("7"));
    click(dialog->vuskButton3);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored(Name)->Triggers().Item(1)->StartTime(), QTime(7, 0));
}

// Lets the timers fail while a task is added, changed or deleted, then repeats the same click with
// working timers. The first click must leave task, timer and reference as they were, and the
// second must finish the job without leaving a duplicate.
TEST_F(SyncSchedulerTest, AFailureIsShownTheDialogStaysAndTheReferenceIsKept)
{
    enum Step { Add, Change, Remove };
    const struct
    {
        const char* label;
        Step step;
    } cases[] = {{"add", Add}, {"change", Change}, {"delete", Remove}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        // Adding starts without a reference and without a task; the other two steps start with
        // both.
        const QString reference = c.step == Add ? QString() : QStringLiteral("windows:Projekt A");
        const QString file = writeConfiguration(reference);
        if (c.step != Add)
            addTask(Name, file);
        auto doc = load(file);
        auto dialog = open(*doc);
        // Ticks Check1 to add a task or unticks it to delete one. For a change it stays ticked and
        // only the time differs.
        if (c.step != Change)
            QTest::mouseClick(dialog->Check1, Qt::LeftButton);
        type(dialog->Text1, QStringLiteral("06:10"));

        // Set only after the dialog is open and the task has been stored, so nothing but the close
        // button meets the failure.
        timers->setFailure(Reason);
        {
            ScriptedPrompter prompter;
            prompter.answer(Prompter::Answer::Ok);
            click(dialog->vuskButton3);
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Zeitsteuerung"));
            EXPECT_TRUE(prompter.messages[0].text.contains(Reason)) << prompter.messages[0].text.toStdString();
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(doc->Schedule, reference);
        EXPECT_EQ(scheduleLines(file),
                  reference.isEmpty() ? QStringList() : QStringList{QStringLiteral("Schedule=") + reference});
        // No task without a timer, and the timer as before.
        EXPECT_EQ(timers->names(), c.step == Add ? QStringList() : QStringList{Name});
        if (c.step != Add) {
            // The job must still start at 18:30 and not at the 06:10 that was typed. value(0)
            // gives a default trigger if the list is empty, so a lost trigger fails the check
            // instead of ending the program.
            EXPECT_EQ(timers->job(Name).triggers.value(0).startHour, 18);
        }

        // Once the timers work again, the same click does it, once.
        timers->setFailure(QString());
        // Nothing is typed again: the dialog must have kept the user's entries through the failed
        // attempt.
        click(dialog->vuskButton3);
        EXPECT_FALSE(dialog->isVisible());
        stored(Name);
        EXPECT_EQ(reader->Count(), c.step == Remove ? 0 : 1);
        EXPECT_EQ(timers->names(), c.step == Remove ? QStringList() : QStringList{Name});
        EXPECT_EQ(scheduleLines(file),
                  c.step == Remove ? QStringList() : QStringList{QStringLiteral("Schedule=windows:Projekt A")});
        if (c.step != Remove) {
            ASSERT_TRUE(reader->Job(Name));
            EXPECT_EQ(reader->Job(Name)->Triggers().Item(1)->StartTime(), QTime(6, 10));
        }
        TearDown();
    }
}

// A working folder the timers refuse (set by hand in the task file) is said once, on "Schließen"; the user
// puts it right in the task's properties ("Details..." opens them without saying it again) or in the file
// itself, and the next "Schließen" keeps the correction instead of writing the refused folder back.
TEST_F(SyncSchedulerTest, ARefusedWorkingFolderIsSaidOnceAndCanBePutRight)
{
    // The refusal has to come from a real backend, so the systemd one replaces the fixture's
    // timers. It gets a systemctl from the tools folder and a units folder inside the test's
    // directory, which keeps it away from the user's own units.
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    TaskScheduler::installBackend(std::make_shared<SystemdTimerBackend>(tools.folder + QStringLiteral("/systemctl"),
                                                                        dir.file(QStringLiteral("units"))));
    const QString file = writeConfiguration(QStringLiteral("windows:Projekt A"));
    ASSERT_TRUE(addTask(Name, file));
    // The source needs two backslashes for one: the folder ends in a single backslash.
    const QString refused = QStringLiteral("/srv/ordner\\");
    const QString right = QStringLiteral("/srv/ordner");
    // Writes the task file directly and not through the scheduler, so the timers get no chance to
    // refuse the folder. Starting from the stored definition keeps program, arguments and triggers
    // unchanged.
    const auto setFolderByHand = [&](const QString& folder) {
        TaskDefinition definition = stored(Name)->GetTaskObject()->definition;
        definition.workingDirectory = folder;
        QString error;
        ASSERT_TRUE(TaskFile::save(TaskScheduler().fileOf(Name), definition, error)) << error.toStdString();
    };
    for (const bool inProperties : {true, false}) {
        SCOPED_TRACE(inProperties ? "in the properties" : "in the file");
        // The first pass ends with the corrected folder stored, so the second has to put the
        // refused one back before its dialog opens.
        setFolderByHand(refused);
        auto doc = load(file);
        auto dialog = open(*doc);
        // One prompter for the whole pass with a single answer prepared. The last count is still
        // 1, which proves that neither the properties nor the second close asked again.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        click(dialog->vuskButton3);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("Ein Arbeitsordner, der mit \\ endet")))
            << prompter.messages[0].text.toStdString();
        EXPECT_TRUE(dialog->isVisible());

        if (inProperties) {
            ModalScript script;
            // The properties are modal and the click that opens them returns only after they
            // close. What is to happen inside must therefore be queued before that click.
            script.then<SchedulerTaskProperties>([&](SchedulerTaskProperties* properties) {
                EXPECT_EQ(properties->WorkingFolder->text(), refused);
                EXPECT_FALSE(SaveScreenshot(properties, QStringLiteral("task-properties-folder")).isEmpty());
                type(properties->WorkingFolder, right);
                click(properties->OkButton);
            });
            click(dialog->vuskButton1);
            EXPECT_EQ(script.answered(), 1);
        } else {
            setFolderByHand(right);
        }
        // The folder was corrected behind the open dialog's back, so this click has to work with
        // the task as it is stored now and not with the copy read on opening.
        click(dialog->vuskButton3);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(stored(Name)->WorkingDirectory(), right);
        EXPECT_EQ(scheduleLines(file), QStringList{QStringLiteral("Schedule=windows:Projekt A")});
    }
}

// What the dialog does not show stays as the task file holds it when the dialog saves, also when it was
// set by hand while the dialog was open: an end day, a working folder.
TEST_F(SyncSchedulerTest, WhatTheDialogDoesNotShowStaysAsTheFileHoldsIt)
{
    const QString file = writeConfiguration(QStringLiteral("windows:Projekt A"));
    ASSERT_TRUE(addTask(Name, file));
    auto doc = load(file);
    // Opened before the file is changed below; with the order reversed the dialog would simply
    // have read the new values.
    auto dialog = open(*doc);
    {
        TaskDefinition definition = stored(Name)->GetTaskObject()->definition;
        definition.workingDirectory = QStringLiteral("/srv/daten");
        // A reference into the definition, so the changes reach the list that is saved. The flag
        // is set together with the date fields because the end day is checked through both
        // afterwards.
        TaskTrigger& first = definition.triggers[0];
        first.flags |= TaskTrigger::HasEndDate;
        first.endYear = 2031;
        first.endMonth = 6;
        first.endDay = 30;
        QString error;
        ASSERT_TRUE(TaskFile::save(TaskScheduler().fileOf(Name), definition, error)) << error.toStdString();
    }
    // Only the time is changed in the dialog, so 07:15 must be joined with the end day and folder
    // from the file.
    type(dialog->Text1, QStringLiteral("07:15"));
    click(dialog->vuskButton3);
    EXPECT_FALSE(dialog->isVisible());

    const auto saved = stored(Name);
    EXPECT_EQ(saved->WorkingDirectory(), QStringLiteral("/srv/daten"));
    const TaskTrigger trigger = triggersOf(*saved).value(0);
    EXPECT_TRUE(trigger.flags & TaskTrigger::HasEndDate);
    EXPECT_EQ(trigger.end(), QDate(2031, 6, 30));
    EXPECT_EQ(QTime(trigger.startHour, trigger.startMinute), QTime(7, 15));
    // The timers must hold the same trigger as the task file, end day included.
    EXPECT_EQ(timers->job(Name).triggers.value(0), trigger);
}

// A task removed by unticking and made anew by ticking again has not run yet: its properties show no
// status of the removed task, which the timers noted under the same name.
TEST_F(SyncSchedulerTest, ATaskMadeAnewHasNoLastRunOfTheRemovedOne)
{
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    // The two backends note an exit status in different places and formats, so a row carries the
    // file and its content along with the backend.
    struct Case
    {
        const char* timers;
        std::shared_ptr<TaskTimerBackend> backend;
        QString statusFile; // where the timers note a run's exit status, below the test's folder
        QByteArray status;
    };
    // Both rows describe a run that ended with status 1: systemd answers with property lines,
    // while cron has a file named after the task that holds just the number.
    const Case cases[] = {
        {"systemd",
         std::make_shared<SystemdTimerBackend>(tools.folder + QStringLiteral("/systemctl"),
                                               dir.file(QStringLiteral("units"))),
         QStringLiteral("tools/show"),
         "ExecMainStatus=1\nExecMainExitTimestampMonotonic=5\n"},
        {"cron",
         std::make_shared<CronTimerBackend>(tools.folder + QStringLiteral("/crontab"),
                                            dir.file(QStringLiteral("tasks-exit"))),
         QStringLiteral("tasks-exit/Projekt A.exit"),
         "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timers);
        TaskScheduler::installBackend(c.backend);
        const QString file = writeConfiguration(QStringLiteral("windows:Projekt A"));
        ASSERT_TRUE(addTask(Name, file));
        // Noted after the task is made, so the status belongs to this task. The task made later
        // under the same name must not inherit it.
        dir.write(c.statusFile, c.status);

        QStringList lastRuns;
        // Opens the properties, remembers the text of the last run and cancels, so looking changes
        // nothing in the task.
        const auto details = [&](SyncScheduler& dialog) {
            ModalScript script;
            script.then<SchedulerTaskProperties>([&](SchedulerTaskProperties* properties) {
                lastRuns << properties->LastRun->text();
                click(properties->CancelButton);
            });
            click(dialog.vuskButton1);
            EXPECT_EQ(script.answered(), 1);
        };
        auto doc = load(file);
        {
            auto dialog = open(*doc);
            details(*dialog);
            // Unticking and closing deletes the task. The same document is used for the next
            // dialog, now without a reference.
            QTest::mouseClick(dialog->Check1, Qt::LeftButton);
            click(dialog->vuskButton3);
            EXPECT_FALSE(dialog->isVisible());
        }
        EXPECT_FALSE(stored(Name));
        auto dialog = open(*doc);
        QTest::mouseClick(dialog->Check1, Qt::LeftButton);
        // Details saves before it opens the properties, so this call is what creates the new task;
        // the close button further down only confirms it.
        details(*dialog);
        EXPECT_EQ(lastRuns,
                  (QStringList{QStringLiteral("beendet mit dem Rückgabewert 1"),
                               QStringLiteral("noch nicht durch den Zeitgeber ausgeführt")}));
        click(dialog->vuskButton3);
        ASSERT_TRUE(stored(Name));
        Schedule list;
        // This loop does not set the fixture up again, so the task is deleted by hand to leave the
        // next backend an empty start. The list is refreshed first so that it contains the task.
        list.Refresh();
        ASSERT_TRUE(list.Delete(Name));
        ASSERT_FALSE(stored(Name));
    }
}

// The task can be made but the reference cannot be written. Trying again must find the task
// already made instead of adding a numbered second one.
TEST_F(SyncSchedulerTest, AConfigurationThatCannotBeSavedIsReportedAndGetsOneTaskOnly)
{
    // Its folder is a file, so the configuration cannot be written.
    const QString blocked = dir.write(QStringLiteral("datei"), "x");
    SyncDocument doc;
    // A path below a regular file cannot be opened whatever the user's rights are, so the failure
    // also occurs when the tests run as root.
    doc.setFilename(blocked + QStringLiteral("/Projekt A.sync"));
    doc.Name = Name;
    doc.typ = QStringLiteral("pellvar");
    auto dialog = open(doc);
    QTest::mouseClick(dialog->Check1, Qt::LeftButton);
    // The first pass creates the task and the second one meets it. With no stored reference to go
    // by, the arguments are what ties it to the configuration.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        click(dialog->vuskButton3);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Die Konfiguration konnte nicht gespeichert")));
        EXPECT_TRUE(dialog->isVisible());
        // The document in memory must not claim a reference that the file does not hold.
        EXPECT_TRUE(doc.Schedule.isEmpty());
    }
    // The task is there (a later opening finds it by its arguments), but only one.
    EXPECT_EQ(timers->names(), QStringList{Name});
}

// Opens the details of a task that is not saved yet, turns it into a monthly one there, and checks
// that the dialog afterwards shows and keeps what the properties stored.
TEST_F(SyncSchedulerTest, DetailsSavesFirstAndShowsWhatThePropertiesLeft)
{
    const QString file = writeConfiguration();
    auto doc = load(file);
    auto dialog = open(*doc);
    QTest::mouseClick(dialog->Check1, Qt::LeftButton);
    QTest::mouseClick(dialog->Check_WoTag[0], Qt::LeftButton); // "Mo" off
    type(dialog->Text1, QStringLiteral("21:00"));

    // Filled while the properties are open and compared after they close. The "Schedule" line is
    // among the values, so the configuration must have been written by then, too.
    QStringList seen;
    {
        ModalScript script;
        script.then<SchedulerTaskProperties>([&](SchedulerTaskProperties* properties) {
            // The task is saved before its properties open.
            seen << properties->windowTitle() << properties->Program->text() << properties->Arguments->text()
                 << properties->TriggerList->item(0)->text() << scheduleLines(file);
            EXPECT_FALSE(SaveScreenshot(properties, QStringLiteral("task-properties")).isEmpty());
            properties->TriggerType->setFocus();
            QTest::keyClick(properties->TriggerType, Qt::Key_Down); // "Wöchentlich" -> "Monatlich"
            properties->StartTime->setFocus();
            // With the hour selected, four digits fill hour and minute in turn: "0615" becomes
            // 06:15.
            properties->StartTime->setSelectedSection(QDateTimeEdit::HourSection);
            QTest::keyClicks(properties->StartTime, QStringLiteral("0615"));
            EXPECT_FALSE(SaveScreenshot(properties, QStringLiteral("task-properties-monthly")).isEmpty());
            click(properties->OkButton);
        });
        click(dialog->vuskButton1);
        EXPECT_EQ(script.answered(), 1);
    }
    const QString begin = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList expected = {Name,
                                  vuskSyncModule::ProgramFile(),
                                  doc->GetScheduleParameter(),
                                  QStringLiteral("Um 21:00 jeden Di, Mi, Do, Fr, Sa, So jeder Woche, beginnend am ") +
                                      begin,
                                  QStringLiteral("Schedule=windows:Projekt A")};
    EXPECT_EQ(seen, expected);

    // Monthly now: the days are off, the time is the one the properties set.
    EXPECT_EQ(dialog->TaskState, SyncScheduler::OtherTrigger);
    EXPECT_TRUE(dialog->Check1->isChecked());
    EXPECT_EQ(boxes(*dialog, true), 0);
    EXPECT_TRUE(dialog->Text1->isEnabled());
    EXPECT_EQ(dialog->Text1->text(), QStringLiteral("06:15"));
    EXPECT_FALSE(SaveScreenshot(dialog.get(), QStringLiteral("scheduler-monthly")).isEmpty());

    // Off and on again enables the days, but they are not passed on: it stays monthly, at the new time.
    QTest::mouseClick(dialog->Check1, Qt::LeftButton);
    QTest::mouseClick(dialog->Check1, Qt::LeftButton);
    // Ticking Check1 enables the boxes whatever the trigger is. The checks below make sure that
    // closing does not take this for a wish to go back to weekly.
    EXPECT_EQ(boxes(*dialog, true), AllBoxes);
    type(dialog->Text1, QStringLiteral("08:00"));
    click(dialog->vuskButton3);
    EXPECT_FALSE(dialog->isVisible());
    const auto trigger = stored(Name)->Triggers().Item(1);
    EXPECT_EQ(trigger->TriggerType(), TaskTrigger::MonthlyDate);
    // One bit per day of the month, starting with bit 0 for the 1st: on the 15th the expected
    // value is 1 << 14 = 16384. The properties chose today's day when the type was switched to
    // monthly.
    EXPECT_EQ(trigger->MonthlyDate_Day(), qint32(1u << (QDate::currentDate().day() - 1)));
    // Twelve bits, one for each month.
    EXPECT_EQ(trigger->MonthlyDate_Months(), 0xFFF);
    EXPECT_EQ(trigger->StartTime(), QTime(8, 0));
}

// A task with more than one trigger does not fit into the dialog's boxes, so it is described in
// words and closing must leave its triggers alone.
TEST_F(SyncSchedulerTest, SeveralTriggersStayAsTheyAre)
{
    const QString file = writeConfiguration(QStringLiteral("windows:Projekt A"));
    {
        const auto task = addTask(Name, file);
        for (const QTime at : {QTime(6, 0), QTime(3, 42)}) {
            const auto another = task->Triggers().Add();
            // A begin day in the past is left out of the descriptions, whereas one from today on
            // would add "beginnend am" to the text compared below. The first trigger gets the same
            // day for that reason.
            another->setBeginDay(QDate(2024, 1, 1));
            another->setStartTime(at);
        }
        task->Triggers().Item(1)->setBeginDay(QDate(2024, 1, 1));
        ASSERT_TRUE(task->Save());
    }
    // Taken from the stored task and not from the object edited above, so it is compared with the
    // same kind of reading after closing.
    const QList<TaskTrigger> before = triggersOf(*stored(Name));
    auto doc = load(file);
    auto dialog = open(*doc);
    EXPECT_EQ(dialog->TaskState, SyncScheduler::ManyTriggers);
    EXPECT_TRUE(dialog->Check1->isChecked());
    EXPECT_EQ(boxes(*dialog, true), 0);
    EXPECT_FALSE(dialog->Text1->isEnabled());
    EXPECT_FALSE(dialog->Label1->isEnabled());
    EXPECT_TRUE(dialog->vuskButton1->Enabled());
    // The weekday boxes cannot say what the task does: its triggers are named instead, the first one's
    // time in the time box.
    EXPECT_FALSE(dialog->Check_WoTag[0]->isVisible());
    EXPECT_TRUE(dialog->LabelTriggers->isVisible());
    EXPECT_EQ(dialog->LabelTriggers->text(),
              QStringLiteral("3 Zeitpläne: Um 18:30 jeden Mo, Fr jeder Woche; Um 06:00 täglich; Um 03:42 täglich"));
    // The tool tip has one line for each trigger, where the label puts them in a row.
    EXPECT_EQ(dialog->LabelTriggers->toolTip().split(u'\n').size(), 3);
    EXPECT_EQ(dialog->Text1->text(), QStringLiteral("18:30"));
    EXPECT_FALSE(SaveScreenshot(dialog.get(), QStringLiteral("scheduler-three-triggers")).isEmpty());
    click(dialog->vuskButton3);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(triggersOf(*stored(Name)), before);
    EXPECT_EQ(scheduleLines(file), QStringList{QStringLiteral("Schedule=windows:Projekt A")});
}

// Works on the properties without the time-control dialog: first cancelled, then edited with a
// failed and a successful save.
TEST_F(SyncSchedulerTest, ThePropertiesEditFolderAndTriggersOrChangeNothing)
{
    const QString file = writeConfiguration();
    const auto task = addTask(Name, file);
    // A copy, since the properties get the task itself and a reference would follow their changes.
    const TaskDefinition before = task->GetTaskObject()->definition;

    // "Abbrechen": nothing changes, in memory or stored.
    {
        SchedulerTaskProperties properties(*task);
        properties.show();
        type(properties.WorkingFolder, QStringLiteral("/srv/anders"));
        click(properties.NewTrigger);
        click(properties.CancelButton);
        EXPECT_FALSE(properties.isVisible());
        // Checked in memory and at the timers, because an edit could reach the task object without
        // ever being saved.
        EXPECT_EQ(task->GetTaskObject()->definition, before);
        EXPECT_EQ(timers->job(Name), before);
    }

    SchedulerTaskProperties properties(*task);
    properties.show();
    EXPECT_EQ(properties.TriggerList->count(), 1);
    EXPECT_EQ(properties.TriggerType->currentText(), QStringLiteral("Wöchentlich"));
    EXPECT_EQ(properties.StartTime->time(), QTime(18, 30));
    // Weekday starts with Monday like the boxes of the dialog, so "MoFr" ticks 0 and 4.
    EXPECT_TRUE(properties.Weekday[0]->isChecked());
    EXPECT_TRUE(properties.Weekday[4]->isChecked());
    EXPECT_FALSE(properties.Weekday[6]->isChecked());
    // Program and parameters are the time control's: shown, not edited.
    EXPECT_TRUE(properties.Program->isReadOnly());
    EXPECT_TRUE(properties.Arguments->isReadOnly());
    // Typing into a read-only field has no effect; the text must still be the task's command line.
    type(properties.Arguments, QStringLiteral("\"/tmp/b c.sync\" -backup"));
    EXPECT_EQ(properties.Arguments->text(), task->CommandLine());
    type(properties.WorkingFolder, QStringLiteral("/srv/daten"));
    // A new daily trigger at 05:30 beginning on 1 March 2030; the weekly one goes.
    click(properties.NewTrigger);
    // A new trigger goes to the end of the list and becomes the current row, so the fields below
    // now edit this one. It starts out as a daily trigger.
    EXPECT_EQ(properties.TriggerList->currentRow(), 1);
    EXPECT_EQ(properties.TriggerType->currentText(), QStringLiteral("Täglich"));
    properties.StartTime->setFocus();
    properties.StartTime->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(properties.StartTime, QStringLiteral("0530"));
    properties.BeginDay->setFocus();
    properties.BeginDay->setSelectedSection(QDateTimeEdit::DaySection);
    // Typing runs on from day to month to year, so the eight digits give 01.03.2030.
    QTest::keyClicks(properties.BeginDay, QStringLiteral("01032030"));
    EXPECT_EQ(properties.TriggerList->item(1)->text(), QStringLiteral("Um 05:30 täglich, beginnend am 01.03.2030"));
    // Deleting takes the current row, and that is still the new trigger; the weekly one at row 0
    // has to be selected first.
    properties.TriggerList->setCurrentRow(0);
    click(properties.DeleteTrigger);
    EXPECT_EQ(properties.TriggerList->count(), 1);
    // The runs are counted from the begin day when it lies ahead: 1 March 2030 is a Friday, and a
    // daily trigger fills the five rows with the days from there on.
    EXPECT_EQ(listTexts(properties.NextRuns),
              (QStringList{QStringLiteral("Fr 01.03.2030 05:30"),
                           QStringLiteral("Sa 02.03.2030 05:30"),
                           QStringLiteral("So 03.03.2030 05:30"),
                           QStringLiteral("Mo 04.03.2030 05:30"),
                           QStringLiteral("Di 05.03.2030 05:30")}));

    // A failed save is said, and the dialog stays.
    timers->setFailure(Reason);
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        // The dialog stays open with the edits in it, so the click on the same button after the
        // failure is cleared saves them without any new input.
        click(properties.OkButton);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, Name);
        EXPECT_TRUE(prompter.messages[0].text.contains(Reason));
        EXPECT_TRUE(properties.isVisible());
    }
    timers->setFailure(QString());
    click(properties.OkButton);
    EXPECT_FALSE(properties.isVisible());
    EXPECT_EQ(properties.result(), QDialog::Accepted);

    const auto saved = stored(Name);
    EXPECT_EQ(saved->CommandLine(), before.parameters);
    EXPECT_EQ(saved->ApplicationName(), vuskSyncModule::ProgramFile());
    EXPECT_EQ(saved->WorkingDirectory(), QStringLiteral("/srv/daten"));
    const QList<TaskTrigger> triggers = triggersOf(*saved);
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_EQ(triggers[0].triggerType, TaskTrigger::Daily);
    EXPECT_EQ(triggers[0].interval(), 1);
    EXPECT_EQ(QTime(triggers[0].startHour, triggers[0].startMinute), QTime(5, 30));
    EXPECT_EQ(triggers[0].begin(), QDate(2030, 3, 1));
    // No flag may be left behind, for example one for an end date, as the trigger was never given
    // any.
    EXPECT_EQ(triggers[0].flags, 0u);
    EXPECT_EQ(timers->job(Name).triggers, triggers);
}

// The properties ask the timers in use: a trigger they cannot carry is marked and the reason given, it
// gives no times, and the last run's exit status is the one the timers noted. Changed in the dialog, the
// trigger becomes one they carry.
TEST_F(SyncSchedulerTest, ThePropertiesSayWhatTheTimersCannotCarryAndWhenTheTaskRuns)
{
    const QString file = writeConfiguration();
    ASSERT_TRUE(addTask(Name, file));
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    dir.write(QStringLiteral("tools/show"), "ExecMainStatus=2\nExecMainExitTimestampMonotonic=5\n");
    dir.write(QStringLiteral("tasks-exit/Projekt A.exit"), "3\n");
    // The status files hold 2 for systemd and 3 for cron, so the text of the last run shows which
    // backend the properties asked.
    const auto systemd = std::make_shared<SystemdTimerBackend>(tools.folder + QStringLiteral("/systemctl"),
                                                               dir.file(QStringLiteral("units")));
    const auto cron = std::make_shared<CronTimerBackend>(tools.folder + QStringLiteral("/crontab"),
                                                         dir.file(QStringLiteral("tasks-exit")));

    // Mondays at 05:30 from 1 March 2030 on, unless a row changes it.
    TaskTrigger weekly;
    weekly.triggerType = TaskTrigger::Weekly;
    // The second word holds the weekday mask, with Monday at bit 1 = 0x2. The first word holds the
    // number of weeks between runs, which the row "every second week" sets to 2.
    weekly.typeWords[1] = 0x2;
    weekly.startHour = 5;
    weekly.startMinute = 30;
    weekly.beginYear = 2030;
    weekly.beginMonth = 3;
    weekly.beginDay = 1;
    // 1 March 2030 is a Friday, so the first Monday on or after the begin day is the 4th; the
    // others follow seven days apart, into April.
    const QStringList mondays = {QStringLiteral("Mo 04.03.2030 05:30"),
                                 QStringLiteral("Mo 11.03.2030 05:30"),
                                 QStringLiteral("Mo 18.03.2030 05:30"),
                                 QStringLiteral("Mo 25.03.2030 05:30"),
                                 QStringLiteral("Mo 01.04.2030 05:30")};
    const QStringList none = {QStringLiteral("keine")};
    // A row picks the backend and changes the weekly trigger if needed, then says what the
    // properties must show: the reason for not running, the next runs and the last run.
    struct Case
    {
        const char* what;
        std::shared_ptr<TaskTimerBackend> backend;
        // Left empty when the row uses the weekly trigger as it is. It is tested before the call,
        // since calling an empty std::function throws.
        std::function<void(TaskTrigger&)> change;
        const char* reason; // "" = carried
        QStringList runs;
        const char* lastRun;
    };
    const Case cases[] = {
        {"weekly, systemd", systemd, {}, "", mondays, "beendet mit dem Rückgabewert 2"},
        {"weekly, cron", cron, {}, "", mondays, "beendet mit dem Rückgabewert 3"},
        {"every second week",
         systemd,
         [](TaskTrigger& t) { t.typeWords[0] = 2; },
         "„alle 2 Wochen“ kann der Zeitgeber nicht ausführen",
         none,
         "beendet mit dem Rückgabewert 2"},
        {"on idle",
         cron,
         [](TaskTrigger& t) { t.triggerType = TaskTrigger::OnIdle; },
         "„Im Leerlauf“ kann der Zeitgeber nicht ausführen",
         none,
         "beendet mit dem Rückgabewert 3"},
        {"at logon, systemd",
         systemd,
         [](TaskTrigger& t) { t.triggerType = TaskTrigger::AtLogon; },
         "",
         {QStringLiteral("bei jeder Anmeldung")},
         "beendet mit dem Rückgabewert 2"},
        {"at logon, cron",
         cron,
         [](TaskTrigger& t) { t.triggerType = TaskTrigger::AtLogon; },
         "„Bei der Anmeldung“ kann cron nicht ausführen",
         none,
         "beendet mit dem Rückgabewert 3"},
        {"never run", timers, {}, "", mondays, "noch nicht durch den Zeitgeber ausgeführt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskScheduler::installBackend(c.backend);
        TaskTrigger trigger = weekly;
        if (c.change)
            c.change(trigger);
        TaskScheduler scheduler;
        TaskDefinition definition = stored(Name)->GetTaskObject()->definition;
        definition.triggers = {trigger};
        // Saving succeeds even with a trigger the timers cannot carry. It is stored all the same,
        // and the properties are where the user learns that it will not run.
        ASSERT_TRUE(scheduler.save(Name, definition)) << scheduler.lastError().toStdString();

        const auto task = stored(Name);
        SchedulerTaskProperties properties(*task);
        properties.show();
        const bool carried = *c.reason == 0;
        // The icon in the list is the warning mark, so a trigger that is carried has none.
        EXPECT_EQ(properties.TriggerList->item(0)->icon().isNull(), carried);
        EXPECT_EQ(properties.Uncarried->text(),
                  carried ? QString()
                          : QStringLiteral("Dieser Zeitplan wird nicht ausgeführt:\n") + QString::fromUtf8(c.reason) +
                                u'.');
        EXPECT_EQ(listTexts(properties.NextRuns), c.runs);
        EXPECT_EQ(properties.LastRun->text(), QString::fromUtf8(c.lastRun));
        if (QLatin1String(c.what) == QLatin1String("at logon, cron")) {
            EXPECT_FALSE(SaveScreenshot(&properties, QStringLiteral("task-properties-uncarried")).isEmpty());
        }
        // The remaining steps change and save the trigger, and only this row has one that they
        // turn into a carried one.
        if (QLatin1String(c.what) != QLatin1String("every second week"))
            continue;

        // Changed with the keyboard, the trigger is one the timers carry: weekly, now also on Tuesdays.
        properties.Weekday[1]->setFocus();
        // One key press adds Tuesday and also ends the two-week interval: the text now says "jeder
        // Woche", and the saved interval is checked to be 1.
        QTest::keyClick(properties.Weekday[1], Qt::Key_Space);
        EXPECT_EQ(properties.TriggerList->item(0)->text(),
                  QStringLiteral("Um 05:30 jeden Mo, Di jeder Woche, beginnend am 01.03.2030"));
        EXPECT_TRUE(properties.TriggerList->item(0)->icon().isNull());
        EXPECT_EQ(properties.Uncarried->text(), QString());
        EXPECT_EQ(listTexts(properties.NextRuns).mid(0, 3),
                  (QStringList{QStringLiteral("Mo 04.03.2030 05:30"),
                               QStringLiteral("Di 05.03.2030 05:30"),
                               QStringLiteral("Mo 11.03.2030 05:30")}));
        // A begin day after 2199 cannot be typed: the timers know no such day.
        properties.BeginDay->setFocus();
        properties.BeginDay->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(properties.BeginDay, QStringLiteral("2250"));
        // Only the upper limit is checked, because the year the field ends up with after refused
        // digits does not matter here.
        EXPECT_LE(properties.BeginDay->date().year(), 2199);
        click(properties.OkButton);
        EXPECT_FALSE(properties.isVisible());
        const QList<TaskTrigger> saved = triggersOf(*stored(Name));
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved[0].interval(), 1);
        // Monday 2 + Tuesday 4 = 6.
        EXPECT_EQ(saved[0].daysOfTheWeek(), 0x6);
    }
}

// Uses a small language file of its own to check which text numbers the dialog reads and in what
// order they go to the weekday boxes.
TEST_F(SyncSchedulerTest, CaptionsComeFromTheLoadedLanguage)
{
    dir.write(QStringLiteral("lang/sync.lng"),
              "[english]\r\n2003=Time control\r\n2031=Close\r\n1004=Run at set times\r\n1005=Details\r\n"
              "1006=Su\r\n1007=Sa\r\n1008=Fr\r\n1009=Th\r\n1010=We\r\n1011=Tu\r\n1012=Mo\r\n1013=Time\r\n");
    StdRes::SetLanguageFolder(dir.file(QStringLiteral("lang")));
    // Has to be loaded before the dialog is constructed. The captions are set at that moment and
    // stay when the language is switched back right afterwards, so the checks further down still
    // see the English texts.
    StdRes::LoadLanguage(QStringLiteral("english"));
    SyncScheduler dialog;
    StdRes::LoadLanguage(QString());
    QStringList days;
    // In the file the numbers run from Sunday, 1006, up to Monday, 1012, while the boxes run from
    // Monday to Sunday. Reading the boxes in order shows that the dialog reverses them.
    for (QCheckBox* box : dialog.Check_WoTag)
        days << box->text();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time control"));
    EXPECT_EQ(dialog.vuskButton3->caption(), QStringLiteral("Close"));
    EXPECT_EQ(dialog.Check1->text(), QStringLiteral("Run at set times"));
    // The dialog adds the dots to the text from the language file, and in the same way the colon
    // after "Time".
    EXPECT_EQ(dialog.vuskButton1->caption(), QStringLiteral("Details..."));
    EXPECT_EQ(days.join(QLatin1Char(',')), QStringLiteral("Mo,Tu,We,Th,Fr,Sa,Su"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Time:"));
}
