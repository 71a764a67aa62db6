/*
 * Checks the question put to the user when a file needs a decision: what the box shows, what the
 * answer returns and what it leaves behind. A status number and a flag text set up the situation,
 * and a scripted handler plays the user by changing the box fields. AskAction then reports through
 * its return value, the flags of the current run, the configuration text and the target file name.
 * Some tests ask twice or parse the resulting text again, to separate what lasts for one run from
 * what lasts beyond it.
 */
#include "FakeLocalConnector.h"
#include "ScriptedSyncDialogs.h"
#include "core/vuskSyncModule.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using vuskSyncModule::AskAction;

const QString localPath = QStringLiteral("/data/Report.txt");

vuskSync_Flags flagsOf(const char* text)
{
    vuskSync_Flags f;
    f.setFlags(QString::fromLatin1(text));
    return f;
}

// A question about one file in the given situation.
struct Question
{
    // AskAction gets no dialogs argument: the scripted ones take effect by being alive, so this
    // member has to exist for as long as questions are asked.
    ScriptedSyncDialogs dialogs;
    vuskSync_Action decision;
    // Flags and configflags start from the same text but change separately. The parsed flags hold
    // the answers for this run, while configflags is the text from which a later run would be
    // parsed.
    vuskSync_Flags flags;
    QString configflags;
    vuskSync_FileInfo I, X;

    // Sets up the plain case: the file exists locally, the target is the file itself, so no
    // alternative is chosen, and the id is filled, which the difference button needs.
    Question(qint16 status, const char* flagText)
        : flags(flagsOf(flagText))
        , configflags(QString::fromLatin1(flagText))
    {
        decision.status = status;
        decision.itemlocal.filename = localPath;
        decision.itemlocal.Exists = true;
        decision.targetfilename = localPath;
        I.id = QStringLiteral("{ID}");
    }

    qint16 ask(const QString& diffPgm = QStringLiteral("/usr/bin/meld"))
    {
        return AskAction(QStringLiteral("$Docs/Report.txt"), decision, flags, I, X, configflags, diffPgm);
    }
    // Reads the latest box, so at least one must have been shown: last() on an empty list is not
    // allowed.
    const vuskSyncMsgBoxFields& shown() const { return dialogs.shownMsgBoxes.last(); }
};

// An empty Tag confirms the box. The options stay as they were preselected, so the default answer
// is the one taken.
void confirm(vuskSyncMsgBoxFields& f)
{
    f.Tag.clear();
}

} // namespace

TEST(vuskSyncModuleAsk, FillsTheOptionsBySituationAndAccess)
{
    // saveAsBeside is the number of the option that downloads, next to which the save-as button
    // stands. It has no meaning while the button is hidden.
    struct Case
    {
        qint16 status;
        const char* flags;
        bool saveAsVisible;
        qint16 saveAsBeside;
        bool enabled1, enabled2;
        const char* selected; // Option1..3 selected, "x" per selected button
    };
    // The letter at the position of the status is its answer: a, b and c stand for options 1, 2
    // and 3, and a capital means that the user is not asked. In "?=AbaaAa" the sixth letter is a
    // small "a", so status 6 is asked with option 1 selected. In "writeonly ?=AAAAb" the fifth
    // letter picks option 2, which is disabled there, so nothing is selected.
    const Case cases[] = {
        {1, "?=a", false, 2, true, true, "x.."},                // upload or delete locally
        {2, "", false, 2, true, true, ".x."},                   // default answer "b"
        {2, "readonly ?=Bb", false, 2, false, true, ".x."},     // upload not allowed
        {4, "", true, 2, true, true, "x.."},                    // upload or download: download second
        {6, "?=AbaaAa", true, 1, true, true, "x.."},            // download first
        {6, "writeonly ?=AAAAAb", true, 1, false, true, ".x."}, // download not allowed
        {7, "readonly ?=BBBBbAa", true, 1, true, false, "x.."}, // deleting the exchange copy not allowed
        {3, "?=AbbaaAaABbC", true, 2, true, true, ".x."},       //
        {5, "writeonly ?=AAAAb", true, 2, true, false, "..."},  // the answer's option is disabled
    };
    for (const auto& c : cases) {
        Question q(c.status, c.flags);
        q.dialogs.answerMsgBox = confirm;
        EXPECT_EQ(q.ask(), 0);
        ASSERT_EQ(q.dialogs.shownMsgBoxes.size(), 1);
        const vuskSyncMsgBoxFields& f = q.shown();
        const QString what = QString::number(c.status) + QLatin1Char(' ') + QString::fromLatin1(c.flags);
        EXPECT_EQ(f.Caption, QStringLiteral("$Docs/Report.txt"));
        EXPECT_EQ(f.Frame1Caption, vuskSyncModule::StatusText(c.status)) << qPrintable(what);
        // The captions are compared with the module's own texts for answers 1 and 2, so this
        // checks which action belongs to which button, not the wording.
        EXPECT_EQ(f.Option1.Caption, vuskSyncModule::ActionText(vuskSyncModule::DefaultAction(c.status, 1)));
        EXPECT_EQ(f.Option2.Caption, vuskSyncModule::ActionText(vuskSyncModule::DefaultAction(c.status, 2)));
        EXPECT_EQ(f.Command_SaveAsVisible, c.saveAsVisible) << qPrintable(what);
        if (c.saveAsVisible) {
            EXPECT_EQ(f.Command_SaveAsOption, c.saveAsBeside) << qPrintable(what);
        }
        EXPECT_EQ(f.Option1.Enabled, c.enabled1) << qPrintable(what);
        EXPECT_EQ(f.Option2.Enabled, c.enabled2) << qPrintable(what);
        const QString selected = QString::fromLatin1(f.Option1.Value ? "x" : ".") +
                                 QString::fromLatin1(f.Option2.Value ? "x" : ".") +
                                 QString::fromLatin1(f.Option3.Value ? "x" : ".");
        EXPECT_EQ(selected, QString::fromLatin1(c.selected)) << qPrintable(what);
        EXPECT_FALSE(f.Check1);
        EXPECT_EQ(f.filename, localPath);
        // The target equals the local file here, and that is shown as an empty tag, not as a path.
        EXPECT_EQ(f.Command_SaveAsTag, QString());
    }
}

TEST(vuskSyncModuleAsk, AnswerBecomesTheSituationsAnswer)
{
    struct Case
    {
        const char* option; // the button the user selects
        qint16 answer;
    };
    // The third button stands for answer 0, no action. With no button selected the answer stays at
    // 1, the value the flags began with.
    const Case cases[] = {{"1", 1}, {"2", 2}, {"3", 0}, {"none", 1}};
    for (const auto& c : cases) {
        Question q(3, ""); // "a": answer 1, asked
        q.dialogs.answerMsgBox = [&c](vuskSyncMsgBoxFields& f) {
            const QString option = QString::fromLatin1(c.option);
            f.Option1.Value = option == QLatin1String("1");
            f.Option2.Value = option == QLatin1String("2");
            f.Option3.Value = option == QLatin1String("3");
            f.Tag.clear();
        };
        EXPECT_EQ(q.ask(), 0);
        EXPECT_EQ(q.flags.msgboxvalue(3), c.answer) << c.option;
        // Check1 was left alone, so the answer holds for this file's question only and the next
        // file of this status is asked again.
        EXPECT_FALSE(q.flags.msgboxagain(3));
        EXPECT_EQ(q.configflags, QString());
    }
}

TEST(vuskSyncModuleAsk, ClosingTagsEndTheQuestion)
{
    struct Case
    {
        const char* tag;
        qint16 result;
    };
    // The tag decides the return value: "retry", "diff" and "*" have their own codes, and any
    // other text counts as a confirmation, just like an empty one.
    const Case cases[] = {{"retry", 1}, {"diff", 2}, {"*", 3}, {"", 0}, {"something else", 0}};
    for (const auto& c : cases) {
        Question q(3, "");
        q.dialogs.answerMsgBox = [&c](vuskSyncMsgBoxFields& f) {
            // Option 2 and the ticked box both differ from the starting state, answer 1 and asked,
            // so an answer taken over by mistake on retry, diff or "*" would show up in either
            // check below.
            f.Option1.Value = false;
            f.Option2.Value = true;
            f.Check1 = true;
            f.Tag = QString::fromLatin1(c.tag);
        };
        EXPECT_EQ(q.ask(), c.result) << c.tag;
        // Only a confirmed question changes the answers.
        EXPECT_EQ(q.flags.msgboxvalue(3), c.result == 0 ? 2 : 1) << c.tag;
        EXPECT_EQ(q.flags.msgboxagain(3), c.result == 0) << c.tag;
    }
}

TEST(vuskSyncModuleAsk, SameAnswerForTheRestOfTheRun)
{
    // Check1 is ticked without Check2: the flags of this run remember the answer, and the
    // configuration text stays as it is.
    Question q(3, "");
    q.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) {
        f.Option1.Value = true;
        f.Option2.Value = false;
        f.Check1 = true;
        f.Tag.clear();
    };
    EXPECT_EQ(q.ask(), 0);
    EXPECT_EQ(q.ask(), 0);
    EXPECT_EQ(q.dialogs.shownMsgBoxes.size(), 1); // the second file of the situation is not asked
    EXPECT_EQ(q.flags.msgboxvalue(3), 1);
    EXPECT_EQ(q.configflags, QString()); // the next run asks again

    // A new run from the same flags asks again.
    Question next(3, "");
    next.dialogs.answerMsgBox = confirm;
    // This question has its own flags and its own dialogs. The newer dialogs receive the box
    // although those of q are still alive.
    next.ask();
    EXPECT_EQ(next.dialogs.shownMsgBoxes.size(), 1);
}

TEST(vuskSyncModuleAsk, AlwaysRewritesTheAnswerCode)
{
    struct Case
    {
        qint16 status;
        const char* configflags;
        const char* option;
        bool check1;
        const char* result;
    };
    // Only the letter at the position of the status changes, and it becomes a capital. Status 3
    // with option 2 turns "AbaaA" into "AbBaA", and the missing places are filled from the default
    // code to "AbBaAAaABbC". Letters beyond the eleventh, like "XY", are kept, and so are the
    // other flags around the code. The defaults depend on the access flags: "readonly" fills up
    // with other letters than an empty text does. The double space after "writeonly" shrinks to
    // one.
    const Case cases[] = {
        {3, "", "2", true, "?=AbBaaAaABbC"},
        {3, "zip crc", "2", true, "zip crc ?=AbBaaAaABbC"},
        {3, "zip ?=AbaaA crc preview", "2", true, "zip ?=AbBaAAaABbC crc preview"},
        {1, "?=abaaaAaABbCXY", "3", true, "?=CbaaaAaABbCXY"},
        {5, "readonly", "1", true, "readonly ?=BBBBAAACBBC"},
        {7, "writeonly  ?=AAAAAbb", "3", true, "writeonly ?=AAAAAbCACAC"},
        // The second box counts only with the first: left ticked alone it changes nothing.
        {3, "zip", "2", false, "zip"},
    };
    for (const auto& c : cases) {
        Question q(c.status, c.configflags);
        q.dialogs.answerMsgBox = [&c](vuskSyncMsgBoxFields& f) {
            f.Option1.Value = *c.option == '1';
            f.Option2.Value = *c.option == '2';
            f.Option3.Value = *c.option == '3';
            f.Check1 = c.check1;
            // Check2 is ticked in each case, so Check1 alone decides whether the text is
            // rewritten.
            f.Check2 = true;
            f.Tag.clear();
        };
        EXPECT_EQ(q.ask(), 0);
        EXPECT_EQ(q.configflags, QString::fromLatin1(c.result)) << c.configflags;
        // Flags parsed from the new text answer the situation without asking.
        if (c.check1) {
            // Parsing the new text closes the circle: the letter written has to give the same
            // answer as the flags of the current run, now without a question.
            const vuskSync_Flags later = flagsOf(qPrintable(q.configflags));
            EXPECT_TRUE(later.msgboxagain(c.status)) << c.configflags;
            EXPECT_EQ(later.msgboxvalue(c.status), q.flags.msgboxvalue(c.status)) << c.configflags;
        }
    }
}

TEST(vuskSyncModuleAsk, AlternativeTargetSurvivesRetry)
{
    const QString alternative = QStringLiteral("/elsewhere/Report-copy.txt");
    // Gone locally: the run decides again after "Wiederholen"; the target chosen stays and is shown again.
    ScriptedSyncDialogs dialogs;
    // The handler runs twice within the single SetActionStatus call below: "retry" in round 1
    // makes it decide and ask again, and the empty tag in round 2 ends it.
    int round = 0;
    dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& f) {
        ++round;
        if (round == 1) {
            f.Command_SaveAsTag = alternative;
            f.Option1.Value = true;
            f.Tag = QStringLiteral("retry");
        } else {
            EXPECT_EQ(f.Command_SaveAsTag, alternative);
            f.Tag.clear();
        }
    };
    FakeLocalConnector connector; // the local file is gone
    vuskSync_Flags flags = flagsOf("");
    QString configflags;
    vuskSync_FileInfo L, I, X;
    L.filename = localPath;
    // The last synchronised state and the exchange copy exist with the same date, so the missing
    // local file is the only difference.
    I.Exists = X.Exists = true;
    I.Datum = X.Datum = QStringLiteral("01.03.2024 10:00:00");
    vuskSync_Action decision;
    decision.SetActionStatus(QStringLiteral("Report.txt"), L, I, X, flags, configflags, connector, QString());
    EXPECT_EQ(round, 2);
    EXPECT_EQ(decision.targetfilename, alternative);

    // The own place again: the tag goes back to "" and the target to the local file.
    Question q(6, "?=AbaaAa");
    q.decision.targetfilename = alternative;
    q.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) {
        f.Command_SaveAsTag.clear();
        f.Tag.clear();
    };
    q.ask();
    ASSERT_EQ(q.dialogs.shownMsgBoxes.size(), 1);
    EXPECT_EQ(q.shown().Command_SaveAsTag, alternative);
    EXPECT_EQ(q.decision.targetfilename, localPath);
}

TEST(vuskSyncModuleAsk, DifferenceNeedsProgramSynchronisedFileAndLocalFile)
{
    struct Case
    {
        const char* program;
        const char* id;
        bool localExists;
        bool enabled;
    };
    // The first row meets all three conditions, and each row after it takes away exactly one, so a
    // disabled button can be traced to that condition.
    const Case cases[] = {
        {"/usr/bin/meld", "{ID}", true, true},
        {"", "{ID}", true, false},
        {"/usr/bin/meld", "", true, false},
        {"/usr/bin/meld", "{ID}", false, false},
    };
    for (const auto& c : cases) {
        Question q(3, "");
        q.I.id = QString::fromLatin1(c.id);
        q.decision.itemlocal.Exists = c.localExists;
        q.dialogs.answerMsgBox = confirm;
        q.ask(QString::fromLatin1(c.program));
        EXPECT_EQ(q.shown().vuskButton_DiffEnabled, c.enabled) << c.program << " " << c.id << " " << c.localExists;
    }
}

TEST(vuskSyncModuleAsk, InfoTextInBothModes)
{
    vuskSync_FileInfo L, I, X;
    L.filename = localPath;
    L.Datum = QStringLiteral("20240302103000");
    L.size = 1200;
    L.CRC = 77;
    I.Datum = QStringLiteral("20240301090000");
    I.size = 0;
    I.CRC = 5;
    X.Path = QStringLiteral("/exchange/");
    X.filename = QStringLiteral("{ID}.txt");
    // A date ending in UTC is shown in local time, while the dates above have no suffix and are
    // shown as they stand. The expected text is therefore worked out at run time, so that the test
    // holds in any time zone.
    X.Datum = QStringLiteral("20240303101203UTC");
    const std::string exchangeDate = QDateTime(QDate(2024, 3, 3), QTime(10, 12, 3), Qt::UTC)
                                         .toLocalTime()
                                         .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                         .toStdString();
    // Size 0 without a CRC shows the date alone, whereas the size 0 with CRC 5 above prints the
    // size and the CRC.
    X.size = 0;

    EXPECT_EQ(vuskSyncModule::AskInfoText(L, I, X).toStdString(),
              std::string("lokale Datei:\r\n02.03.2024 10:30:00 (1200 Bytes), CRC=77\r\n\r\n"
                          "letzte Aktualisierung:\r\n01.03.2024 09:00:00 (0 Bytes) (CRC:5), CRC=5\r\n\r\n"
                          "Datei im Sync-Folder:\r\n" +
                          exchangeDate + "\r\n\r\n"));

    // The switch belongs to the module and not to the call, so it would carry over into later
    // tests. The text is fetched first and the switch turned off before anything is compared.
    vuskSyncModule::SetDirectSyncSwitch(true);
    const QString direct = vuskSyncModule::AskInfoText(L, I, X);
    vuskSyncModule::SetDirectSyncSwitch(false);
    EXPECT_EQ(
        direct.toStdString(),
        std::string("Datei in Verzeichnis 2 (/data/Report.txt):\r\n02.03.2024 10:30:00 (1200 Bytes), CRC=77\r\n\r\n"
                    "letzte Aktualisierung:\r\n01.03.2024 09:00:00 (0 Bytes) (CRC:5), CRC=5\r\n\r\n"
                    "Datei in Verzeichnis 1 (/exchange/{ID}.txt):\r\n" +
                    exchangeDate + "\r\n\r\n"));

    // Sides without a date are left out.
    EXPECT_EQ(vuskSyncModule::AskInfoText(vuskSync_FileInfo(), vuskSync_FileInfo(), vuskSync_FileInfo()), QString());
}

TEST(vuskSyncModuleAsk, UnattendedRunTakesNoAction)
{
    // No dialogs installed: the question answers "keine Aktion" for the file and the run goes on.
    vuskSync_Action decision;
    decision.status = 7;
    decision.itemlocal.filename = localPath;
    decision.targetfilename = localPath;
    vuskSync_Flags flags = flagsOf("");
    // Answer 2 is set beforehand so that the change to 0 below can be seen.
    flags.setmsgboxvalue(7, 2);
    QString configflags;
    EXPECT_EQ(AskAction(QStringLiteral("Report.txt"), decision, flags, {}, {}, configflags, QString()), 0);
    EXPECT_EQ(flags.msgboxvalue(7), 0);
    // The answer is not marked as lasting, and the configuration text stays empty, so an
    // unattended run does not settle the question for later files or runs.
    EXPECT_FALSE(flags.msgboxagain(7));
    EXPECT_EQ(configflags, QString());
}
