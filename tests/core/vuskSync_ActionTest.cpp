#include "core/vuskSync_Action.h"
#include "FakeLocalConnector.h"
#include "ScriptedSyncDialogs.h"
#include "core/vuskSyncModule.h"
#include "core/vuskSync_Flags.h"

#include <gtest/gtest.h>

namespace {

using namespace vuskSyncModule;

const char* const T0 = "01.03.2024 10:00:00"; // the last synchronisation
const char* const T1 = "02.03.2024 10:00:00";
const char* const T2 = "03.03.2024 10:00:00";
const char* const Old = "28.02.2024 10:00:00";
const char* const Older = "27.02.2024 10:00:00";
const char* const Y2100 = "01.01.2100 12:00:00"; // a date far ahead, from a wrong clock

vuskSync_FileInfo info(bool exists, const char* datum, qint32 size = 100)
{
    vuskSync_FileInfo f;
    f.Exists = exists;
    f.Datum = exists || datum ? QString::fromLatin1(datum) : QString();
    f.size = exists ? size : 0;
    return f;
}

vuskSync_Flags flagsOf(const char* text)
{
    vuskSync_Flags f;
    f.setFlags(QString::fromLatin1(text));
    return f;
}

// Restores the exchange mode texts whatever a test switched to.
struct DirectSyncScope
{
    explicit DirectSyncScope(bool direct) { SetDirectSyncSwitch(direct); }
    ~DirectSyncScope() { SetDirectSyncSwitch(false); }
};

} // namespace

// Every row of the decision table, in its order, and the branch without a loaded index.
TEST(vuskSync_Action, DecisionTableRows)
{
    enum Mark { None, Exclude, OnlyInSync, NoSync };
    struct Case
    {
        const char* row;
        bool indexloaded;
        vuskSync_FileInfo L, I, X;
        Mark mark;
        qint16 status, proposal, fixedAction;
        FileSystem::DateKeeping localDates = {};
        bool nothingProposed = false;
    };
    const FileSystem::DateKeeping fat{2, true};
    const vuskSync_FileInfo missing = info(false, nullptr);
    // A last-synchronised state that is gone but still carries a date: the only way past every row.
    vuskSync_FileInfo goneButDated = info(false, T0);
    goneButDated.Datum = QString::fromLatin1(T0);

    const Case cases[] = {
        {"1 exclusion wins over everything", true, info(true, T1), info(true, T0), info(true, T2), Exclude, 16, 0, 0},
        {"1 exclusion, nothing exists", true, missing, missing, missing, Exclude, 16, 0, 0},
        {"2 only in the index", true, info(true, T1), info(true, T0), info(true, T0), OnlyInSync, 15, 0, 0},
        {"3 not synchronised", true, info(true, T1), info(true, T0), info(true, T0), NoSync, 16, 0, 0},
        {"4 neither local nor exchange", true, missing, info(true, T0), missing, None, 14, 0, 6},
        {"5 new local file", true, info(true, T1), missing, missing, None, 1, 1, 0},
        {"6 gone from the exchange folder", true, info(true, T0), info(true, T0), missing, None, 2, 2, 0},
        {"7 new in the exchange folder", true, missing, missing, info(true, T1), None, 6, 1, 0},
        {"8 gone locally", true, missing, info(true, T0), info(true, T0), None, 7, 2, 0},
        {"9 changed locally", true, info(true, T1), info(true, T0), info(true, T0), None, 8, 0, 0},
        {"9 changed locally, exchange older", true, info(true, T1), info(true, T0), info(true, Old), None, 8, 0, 0},
        {"10 changed in the exchange folder", true, info(true, T0), info(true, T0), info(true, T1), None, 9, 0, 0},
        {"11 changed alike on both sides", true, info(true, T1), info(true, T0), info(true, T1), None, 13, 0, 5},
        {"12 changed on both, local newer", true, info(true, T2), info(true, T0), info(true, T1), None, 3, 1, 0},
        {"12 changed on both, exchange newer", true, info(true, T1), info(true, T0), info(true, T2), None, 3, 2, 0},
        // A local file put back older (restored with its dates) is asked about with the fetch proposed; only
        // one whose recorded date lay ahead of the run (a wrong clock, a camera) and was saved today is an edit.
        {"13 put back older", true, info(true, Old), info(true, T0), info(true, T0), None, 4, 2, 0},
        {"9 dated 2100, saved today here",
         true,
         info(true, T0, 120),
         info(true, Y2100),
         info(true, Y2100),
         None,
         8,
         0,
         0},
        {"10 changed in the exchange folder to an older date",
         true,
         info(true, T0),
         info(true, T0),
         info(true, Old),
         None,
         9,
         0,
         0},
        {"10 dated 2100, saved today elsewhere",
         true,
         info(true, Y2100),
         info(true, Y2100),
         info(true, T0, 120),
         None,
         9,
         0,
         0},
        {"13 local older, exchange oldest", true, info(true, Old), info(true, T0), info(true, Older), None, 4, 1, 0},
        {"13 local older, exchange changed newer",
         true,
         info(true, Old),
         info(true, T0),
         info(true, T1),
         None,
         4,
         2,
         0},
        {"14 exchange older, local size differs",
         true,
         info(true, T0, 50),
         info(true, T0),
         info(true, Old),
         None,
         5,
         0,
         0},
        {"15 never synchronised, exchange newer", true, info(true, T1), missing, info(true, T2), None, 4, 2, 0},
        {"16 never synchronised, local newer", true, info(true, T2), missing, info(true, T1), None, 5, 0, 0},
        {"17 local size differs", true, info(true, T0, 50), info(true, T0), info(true, T0), None, 10, 1, 0},
        {"18 exchange size differs", true, info(true, T0), info(true, T0), info(true, T0, 50), None, 10, 2, 0},
        {"19 in step", true, info(true, T0), info(true, T0), info(true, T0), None, 11, 0, 0},
        {"19 one hour apart on FAT is in step",
         true,
         info(true, "01.03.2024 11:00:00"),
         info(true, T0),
         info(true, T0),
         None,
         11,
         0,
         0,
         fat},
        {"9 one hour apart elsewhere is a change",
         true,
         info(true, "01.03.2024 11:00:00"),
         info(true, T0),
         info(true, T0),
         None,
         8,
         0,
         0},
        {"19 a second apart on FAT is in step",
         true,
         info(true, "01.03.2024 10:00:01"),
         info(true, T0),
         info(true, T0),
         None,
         11,
         0,
         0,
         fat},
        {"11 changed on both to one date but two sizes",
         true,
         info(true, T1, 60),
         info(true, T0),
         info(true, T1),
         None,
         3,
         0,
         0,
         {},
         true},
        {"19 never synchronised, equal", true, info(true, T1), missing, info(true, T1), None, 13, 0, 5},
        {"20 otherwise", true, info(true, Old), goneButDated, info(true, Old), None, 0, 0, 0},
        // Before the index is loaded: only local and last synchronisation count, nothing is proposed.
        {"no index: exclusion", false, info(true, T1), info(true, T0), missing, Exclude, 16, 0, 0},
        {"no index: local missing", false, missing, info(true, T0), missing, None, 6, 0, 0},
        {"no index: never synchronised", false, info(true, T1), missing, missing, None, 12, 0, 0},
        {"no index: same", false, info(true, T0), info(true, T0), missing, None, 11, 0, 0},
        {"no index: local put back older", false, info(true, Old), info(true, T0), missing, None, 4, 0, 0},
        {"no index: dated 2100, saved today", false, info(true, T0), info(true, Y2100), missing, None, 8, 0, 0},
        {"no index: local newer", false, info(true, T1), info(true, T0), missing, None, 8, 0, 0},
        {"no index: size differs", false, info(true, T0, 7), info(true, T0), missing, None, 10, 0, 0},
        {"no index: not synchronised is not a mark here",
         false,
         info(true, T0),
         info(true, T0),
         missing,
         NoSync,
         11,
         0,
         0},
    };
    for (const Case& c : cases) {
        vuskSync_FileInfo I = c.I;
        I.Exclude = c.mark == Exclude;
        I.OnlyInSync = c.mark == OnlyInSync;
        I.NoSync = c.mark == NoSync;
        vuskSync_Flags flags = flagsOf("");
        flags.indexloaded = c.indexloaded;
        flags.localDates = c.localDates;
        const SyncDecision d = DecideStatus(c.L, I, c.X, flags);
        EXPECT_EQ(d.status, c.status) << c.row;
        EXPECT_EQ(d.nothingProposed, c.nothingProposed) << c.row;
        EXPECT_EQ(d.proposal, c.proposal) << c.row;
        EXPECT_EQ(d.fixedAction, c.fixedAction) << c.row;
    }
}

// States recorded while the folder showed another file system (a disk came, went or was swapped) say nothing of
// the local file: what it lacks is fetched, a copy that differs from its record and from the exchange copy is
// a conflict with nothing proposed, and a change that only the exchange folder made travels as always.
TEST(vuskSync_Action, StatesMadeOnAnotherDiskDecideNothingHere)
{
    const vuskSync_FileInfo missing = info(false, nullptr);
    struct Case
    {
        const char* row;
        vuskSync_FileInfo L, I, X;
        qint16 status, proposal;
        bool nothingProposed;
    };
    const Case cases[] = {
        {"lacked here: fetched, not deleted", missing, info(true, T0), info(true, T0), 6, 1, false},
        {"lacked here, changed there: fetched", missing, info(true, T0), info(true, T1), 6, 1, false},
        {"an older copy here: both kept", info(true, Old), info(true, T0), info(true, T0), 3, 0, true},
        {"an older copy here, changed there: both kept", info(true, Old), info(true, T0), info(true, T1), 3, 0, true},
        {"a newer copy here: both kept", info(true, T1), info(true, T0), info(true, T0), 3, 0, true},
        {"no record, two copies: both kept", info(true, T1), missing, info(true, T2), 3, 0, true},
        {"the record here, changed there: fetched", info(true, T0), info(true, T0), info(true, T1), 9, 0, false},
        {"the same copy on both sides", info(true, T1), info(true, T0), info(true, T1), 13, 0, false},
        {"in step", info(true, T0), info(true, T0), info(true, T0), 11, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        vuskSync_Flags flags = flagsOf("");
        flags.indexloaded = true;
        flags.statesunknown = true;
        const SyncDecision d = DecideStatus(c.L, c.I, c.X, flags);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.proposal, c.proposal);
        EXPECT_EQ(d.nothingProposed, c.nothingProposed);
        EXPECT_FALSE(d.keep);
    }
}

namespace {

const QString localPath = QStringLiteral("/data/Report.txt");

// One file of a run: the local side lives in the fake connector, the other two are given.
struct Scenario
{
    FakeLocalConnector connector;
    ScriptedSyncDialogs dialogs;
    vuskSync_Action decision;
    vuskSync_Flags flags;
    QString configflags;
    vuskSync_FileInfo I, X;

    Scenario(const char* flagText,
             const vuskSync_FileInfo& local,
             vuskSync_FileInfo lastsync,
             vuskSync_FileInfo exchange)
        : flags(flagsOf(flagText))
        , configflags(QString::fromLatin1(flagText))
        , I(std::move(lastsync))
        , X(std::move(exchange))
    {
        if (local.Exists)
            connector.files.insert(localPath, {local.Datum, local.size, 0});
        I.id = QStringLiteral("{ID}");
    }

    double decide(const QString& diffPgm = QString())
    {
        vuskSync_FileInfo L;
        L.filename = localPath;
        return decision.SetActionStatus(QStringLiteral("Report.txt"), L, I, X, flags, configflags, connector, diffPgm);
    }
};

} // namespace

TEST(vuskSync_Action, AnswerCodesTurnSituationsIntoActions)
{
    enum Answer { NotAsked, Confirm };
    struct Case
    {
        const char* what;
        const char* flags;
        vuskSync_FileInfo L, I, X;
        Answer answer;
        qint16 status, action;
        const char16_t* actionText;
        double bytes;
    };
    const vuskSync_FileInfo missing = info(false, nullptr);
    const Case cases[] = {
        {"new local file acts at once",
         "",
         info(true, T1, 3000),
         missing,
         missing,
         NotAsked,
         1,
         1,
         u"Datei in den Sync-Folder laden",
         3000},
        {"gone locally: the proposal is asked",
         "",
         missing,
         info(true, T0, 800),
         info(true, T0, 800),
         Confirm,
         7,
         4,
         u"? Datei im Sync-Folder löschen",
         800},
        {"gone locally, readonly fetches again",
         "readonly",
         missing,
         info(true, T0, 800),
         info(true, T0, 800),
         NotAsked,
         7,
         2,
         u"Datei aus dem Sync-Folder laden",
         800},
        {"gone locally, writeonly deletes the copy",
         "writeonly",
         missing,
         info(true, T0, 800),
         info(true, T0, 800),
         NotAsked,
         7,
         4,
         u"Datei im Sync-Folder löschen",
         800},
        {"readonly forbids the proposal",
         "readonly ?=BBBBbAa",
         missing,
         info(true, T0),
         info(true, T0),
         Confirm,
         7,
         0,
         u"? keine Aktion",
         100},
        {"changed alike: record only",
         "",
         info(true, T1),
         info(true, T0),
         info(true, T1),
         NotAsked,
         13,
         5,
         u"Datei aktualisieren",
         100},
        {"preview asks nobody but marks the question",
         "preview",
         missing,
         info(true, T0),
         info(true, T0),
         NotAsked,
         7,
         4,
         u"? Datei im Sync-Folder löschen",
         100},
        {"download of the newer, larger copy",
         "",
         info(true, T0, 3000),
         info(true, T0, 3000),
         info(true, T1, 5000),
         NotAsked,
         9,
         2,
         u"Datei aus dem Sync-Folder laden",
         5000},
        {"upload of the newer local file",
         "",
         info(true, T1, 3000),
         info(true, T0, 5000),
         info(true, T0, 5000),
         NotAsked,
         8,
         1,
         u"Datei in den Sync-Folder laden",
         3000},
        {"in step", "", info(true, T0), info(true, T0), info(true, T0), NotAsked, 11, 0, u"keine Aktion", 100},
        {"excluded", "", info(true, T1), info(true, T0), info(true, T0), NotAsked, 16, 0, u"keine Aktion", 100},
        {"missing on both sides leaves the list",
         "",
         missing,
         info(true, T0),
         missing,
         NotAsked,
         14,
         6,
         u"Datei aus Liste entfernen",
         0},
    };
    for (const Case& c : cases) {
        Scenario s(c.flags, c.L, c.I, c.X);
        s.I.Exclude = c.status == 16;
        if (c.answer == Confirm)
            s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag.clear(); };
        EXPECT_EQ(s.decide(), c.bytes) << c.what;
        EXPECT_EQ(s.decision.status, c.status) << c.what;
        EXPECT_EQ(s.decision.action, c.action) << c.what;
        EXPECT_EQ(s.decision.ActionText, QString::fromUtf16(c.actionText)) << c.what;
        EXPECT_EQ(s.dialogs.shownMsgBoxes.size(), c.answer == Confirm ? 1 : 0) << c.what;
        EXPECT_EQ(s.decision.targetfilename, localPath) << c.what;
        EXPECT_EQ(s.decision.itemlocal.Exists, c.L.Exists) << c.what;
        EXPECT_EQ(s.decision.itemlocal.Datum, c.L.Datum) << c.what;
    }
}

TEST(vuskSync_Action, ReadonlyProposalThatIsForbiddenShowsNoAction)
{
    Scenario s("readonly ?=BBBBbAa", info(false, nullptr), info(true, T0), info(true, T0));
    s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag.clear(); };
    s.decide();
    ASSERT_EQ(s.dialogs.shownMsgBoxes.size(), 1);
    const vuskSyncMsgBoxFields& shown = s.dialogs.shownMsgBoxes.first();
    EXPECT_EQ(shown.Frame1Caption, QStringLiteral("nicht mehr lokal vorhanden"));
    EXPECT_EQ(shown.Option1.Caption, QStringLiteral("Datei aus dem Sync-Folder laden"));
    EXPECT_EQ(shown.Option2.Caption, QString::fromUtf16(u"Datei im Sync-Folder löschen"));
    EXPECT_TRUE(shown.Option1.Enabled);
    EXPECT_FALSE(shown.Option2.Enabled);
    EXPECT_FALSE(shown.Option1.Value);
    EXPECT_FALSE(shown.Option2.Value);
    EXPECT_TRUE(shown.Option3.Value);
}

TEST(vuskSync_Action, QuestionOutcomes)
{
    // Cancel ends the decision with -2, "show difference" with -1; both leave the situation as decided.
    {
        Scenario s("", info(false, nullptr), info(true, T0), info(true, T0));
        s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag = QStringLiteral("*"); };
        EXPECT_EQ(s.decide(), -2);
        EXPECT_EQ(s.decision.status, 7);
    }
    {
        Scenario s("", info(false, nullptr), info(true, T0), info(true, T0));
        s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag = QStringLiteral("diff"); };
        EXPECT_EQ(s.decide(QStringLiteral("/usr/bin/diffpgm")), -1);
    }
    // "Wiederholen" looks at the local file again: restored meanwhile, it is now in step.
    {
        Scenario s("", info(false, nullptr), info(true, T0, 100), info(true, T0, 100));
        int asked = 0;
        s.dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& f) {
            ++asked;
            s.connector.files.insert(localPath, {QString::fromLatin1(T0), 100, 0});
            f.Tag = QStringLiteral("retry");
        };
        EXPECT_EQ(s.decide(), 100);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(s.connector.lookups.size(), 2);
        EXPECT_EQ(s.decision.status, 11);
        EXPECT_EQ(s.decision.action, 0);
        EXPECT_TRUE(s.decision.itemlocal.Exists);
    }
}

TEST(vuskSync_Action, CrcIsReadOnlyWhenCompared)
{
    for (const bool crc : {false, true}) {
        Scenario s(crc ? "crc" : "", info(true, T0), info(true, T0), info(true, T0));
        s.connector.files[localPath].crc = 77;
        s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag.clear(); };
        s.decide();
        EXPECT_EQ(s.connector.crcReads, crc ? 1 : 0);
        EXPECT_EQ(s.decision.itemlocal.CRC, crc ? 77 : 0);
        // The last synchronisation knew no CRC, so a computed one differs.
        EXPECT_EQ(s.decision.status, crc ? 10 : 11);
    }
}

TEST(vuskSync_Action, PreviewVisibility)
{
    vuskSync_Action a;
    for (qint16 s = 0; s <= 16; ++s) {
        a.status = s;
        EXPECT_EQ(a.IsVisiblePreview(), s != 0 && s != 11 && s != 13 && s != 15) << s;
    }
}

TEST(vuskSync_Action, DirectModeTexts)
{
    DirectSyncScope scope(true);
    Scenario s("", info(true, T1), info(false, nullptr), info(false, nullptr));
    s.decide();
    EXPECT_EQ(s.decision.StatusText(), QStringLiteral("nicht im Verz.1"));
    EXPECT_EQ(s.decision.ActionText, QStringLiteral("Datei von Verz.2 nach Verz.1 kopieren"));
    EXPECT_EQ(vuskSyncModule::ActionLogWord(s.decision.action), QStringLiteral("copy 2->1"));
}

TEST(vuskSync_Action, AChangeWinsOverADeletionOnTheOtherSide)
{
    const vuskSync_FileInfo missing = info(false, nullptr);
    struct Case
    {
        const char* what;
        const char* flags;
        vuskSync_FileInfo L, I, X;
        qint16 status;
        qint16 keptAction;  // what the question proposes and an unattended run does
        qint16 plainAction; // the situation's own rule for a file that did not change
    };
    const Case cases[] = {
        // changed here, deleted there: brought back into the exchange folder
        {"gone from the exchange, changed here", "", info(true, T1), info(true, T0), missing, 2, 1, 0},
        {"same, a rule that deletes at once", "?=ABaaaABABbC", info(true, T1), info(true, T0), missing, 2, 1, 3},
        // deleted here, changed there: fetched again
        {"gone locally, changed there", "", missing, info(true, T0), info(true, T1), 7, 2, 0},
        {"same, a rule that deletes at once", "?=ABaaaABABbC", missing, info(true, T0), info(true, T1), 7, 2, 4},
        // the access limits still hold: nothing is deleted, nothing forbidden is done
        {"readonly keeps its change locally", "readonly", info(true, T1), info(true, T0), missing, 2, 0, 3},
        {"writeonly keeps the exchange copy", "writeonly", missing, info(true, T0), info(true, T1), 7, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decision table alone.
        vuskSync_Flags tableFlags = flagsOf(c.flags);
        const vuskSyncModule::SyncDecision d = vuskSyncModule::DecideStatus(c.L, c.I, c.X, tableFlags);
        EXPECT_EQ(d.status, c.status);
        EXPECT_TRUE(d.keep);
        EXPECT_EQ(d.proposal, 1);

        // A person is asked whatever the letter says, with the keeping answer proposed ...
        Scenario asked(c.flags, c.L, c.I, c.X);
        asked.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag.clear(); };
        asked.decide();
        ASSERT_EQ(asked.dialogs.shownMsgBoxes.size(), 1);
        EXPECT_EQ(asked.decision.action, c.keptAction);
        EXPECT_TRUE(asked.decision.asked);
        EXPECT_EQ(asked.dialogs.shownMsgBoxes.first().UnattendedOption, c.keptAction == 0 ? 3 : 1);

        // ... a run nobody can be asked takes it ...
        Scenario unattended(c.flags, c.L, c.I, c.X);
        SyncDialogsUnattended nobody;
        SyncDialogs::Install(&nobody);
        unattended.decide();
        SyncDialogs::Install(nullptr);
        EXPECT_EQ(unattended.decision.action, c.keptAction);

        // ... and a file that did not change still follows the situation's own rule afterwards.
        vuskSync_FileInfo unchangedL = c.L.Exists ? c.I : c.L;
        vuskSync_FileInfo unchangedX = c.X.Exists ? c.I : c.X;
        unchangedL.size = c.L.Exists ? c.I.size : 0;
        unattended.connector.files.clear();
        if (unchangedL.Exists)
            unattended.connector.files.insert(localPath, {unchangedL.Datum, unchangedL.size, 0});
        unattended.X = unchangedX;
        SyncDialogs::Install(&nobody);
        unattended.decide();
        SyncDialogs::Install(nullptr);
        EXPECT_FALSE(unattended.decision.keepChange);
        EXPECT_EQ(unattended.decision.action, c.plainAction);
    }
}

// Where nobody deleted the file (an index that went back or belongs to another exchange folder, a data file
// the exchange folder lost), no situation deletes it, whatever the answer code says; what is fetched or
// uploaded follows the usual rules.
TEST(vuskSync_Action, NoDeletionWhereNobodyDeletedTheFile)
{
    enum Index { WentBack, Foreign, DataLost };
    struct Case
    {
        const char* what;
        const char* flags;
        Index index;
        vuskSync_FileInfo L, I, X;
        qint16 status;
        bool asked;        // by a person, whatever the letter says
        qint16 unattended; // the action of a run nobody can be asked
    };
    const vuskSync_FileInfo missing = info(false, nullptr);
    const Case cases[] = {
        {"went back: in step here", "?=ABaaaABABbC", WentBack, info(true, T0), info(true, T0), missing, 1, false, 1},
        {"went back: changed here", "?=ABaaaABABbC", WentBack, info(true, T1), info(true, T0), missing, 1, false, 1},
        {"went back: a code that deletes new files",
         "?=BBaaaABABbC",
         WentBack,
         info(true, T0),
         info(true, T0),
         missing,
         1,
         true,
         1},
        {"went back: read only uploads nothing",
         "readonly",
         WentBack,
         info(true, T0),
         info(true, T0),
         missing,
         1,
         true,
         0},
        {"went back: gone here is this computer's delete",
         "?=ABaaaABABbC",
         WentBack,
         missing,
         info(true, T0),
         info(true, T0),
         7,
         false,
         4},
        {"foreign: kept here", "?=ABaaaABABbC", Foreign, info(true, T0), info(true, T0), missing, 1, false, 1},
        {"foreign: gone here, there by name",
         "?=ABaaaABABbC",
         Foreign,
         missing,
         info(true, T0),
         info(true, T1),
         6,
         false,
         2},
        {"foreign: the same file on both sides",
         "?=ABaaaABABbC",
         Foreign,
         info(true, T1),
         info(true, T0),
         info(true, T1),
         13,
         false,
         5},
        {"data lost: in step here",
         "?=ABaaaABABbC",
         DataLost,
         info(true, T0),
         info(true, T0),
         info(true, T0),
         1,
         false,
         1},
        {"data lost: never had it", "?=ABaaaABABbC", DataLost, missing, missing, info(true, T0), 6, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vuskSync_FileInfo X = c.X;
        X.Lost = c.index == DataLost;
        for (const bool person : {true, false}) {
            Scenario s(c.flags, c.L, c.I, X);
            s.flags.indexrecovered = c.index != DataLost;
            s.flags.indexforeign = c.index == Foreign;
            s.dialogs.answerMsgBox = [](vuskSyncMsgBoxFields& f) { f.Tag.clear(); };
            SyncDialogsUnattended nobody;
            if (!person)
                SyncDialogs::Install(&nobody);
            s.decide();
            SyncDialogs::Install(nullptr);
            EXPECT_EQ(s.decision.status, c.status);
            EXPECT_NE(s.decision.action, FileSyncAction::DeleteLocal);
            if (person) {
                EXPECT_EQ(s.dialogs.shownMsgBoxes.size(), c.asked ? 1 : 0);
            } else {
                EXPECT_EQ(s.decision.action, c.unattended);
            }
        }
    }
}

// Where the index went back or cannot be placed after the state this computer saw, no date decides between two
// versions: a file reverted by hand carries an old date, an edit of an older copy a new one. A record that
// differs from that state beside a local file that differs from the record is a conflict nobody's answer code
// settles; only a change made here on the state seen travels, and a deletion here removes only the record seen.
TEST(vuskSync_Action, WhereTheOrderOfVersionsIsNotKnownNoDateDecides)
{
    const vuskSync_FileInfo missing = info(false, nullptr);
    vuskSync_FileInfo restored = info(true, T0);
    restored.Restored = true;
    enum Index { OrderUnknown, CutShortOnly };
    // What the record's version was made on: unknown (an earlier version wrote it), the version seen here (or one
    // made on it), or another version.
    enum Made { Unknown, OnThis, OnAnother };
    struct Case
    {
        const char* what;
        Index index;
        vuskSync_FileInfo L, I, X;
        qint16 status;
        bool conflict;     // nothing proposed
        bool kept;         // a change met a deletion: the change is proposed
        qint16 unattended; // the action of a run nobody can be asked, answer code "?=ABaaaABABbC"
        Made made = Unknown;
    };
    const Case cases[] = {
        {"here as seen, the record newer by date",
         OrderUnknown,
         info(true, Old),
         info(true, Old),
         info(true, T0),
         3,
         true,
         false,
         0},
        {"here as seen, the record older by date",
         OrderUnknown,
         info(true, T1),
         info(true, T1),
         info(true, T0),
         3,
         true,
         false,
         0},
        {"here as seen, the record of another size",
         OrderUnknown,
         info(true, T0),
         info(true, T0),
         info(true, T0, 50),
         3,
         true,
         false,
         0},
        {"changed on both, here newer",
         OrderUnknown,
         info(true, T2),
         info(true, T0),
         info(true, T1),
         3,
         true,
         false,
         0},
        {"changed on both, here older",
         OrderUnknown,
         info(true, Old),
         info(true, T0),
         info(true, T1),
         3,
         true,
         false,
         0},
        {"never synchronised here, the record differs",
         OrderUnknown,
         info(true, T2),
         missing,
         info(true, T1),
         3,
         true,
         false,
         0},
        {"a version restored here, the record differs",
         OrderUnknown,
         info(true, Old),
         restored,
         info(true, T1),
         3,
         true,
         false,
         0},
        {"changed on both alike", OrderUnknown, info(true, T1), info(true, T0), info(true, T1), 13, false, false, 5},
        {"changed here on the record seen",
         OrderUnknown,
         info(true, T2),
         info(true, T1),
         info(true, T1),
         8,
         false,
         false,
         1},
        // An older date here is a file put back older: asked, as it is wherever the order is known.
        {"put back here to an older date on the record seen",
         OrderUnknown,
         info(true, Old),
         info(true, T0),
         info(true, T0),
         4,
         false,
         false,
         0},
        {"in step", OrderUnknown, info(true, T0), info(true, T0), info(true, T0), 11, false, false, 0},
        {"deleted here, the record as seen", OrderUnknown, missing, info(true, T0), info(true, T0), 7, false, false, 4},
        {"deleted here, the record older by date",
         OrderUnknown,
         missing,
         info(true, T1),
         info(true, T0),
         7,
         false,
         true,
         2},
        {"deleted here, the record newer by date",
         OrderUnknown,
         missing,
         info(true, T0),
         info(true, T1),
         7,
         false,
         true,
         2},
        // A version made on the one seen here is the later one for a copy not changed here, whatever its date;
        // one made on another version (an edit of the older copy beside an edit made since) is not.
        {"here as seen, the record made on it",
         OrderUnknown,
         info(true, Old),
         info(true, Old),
         info(true, T0),
         9,
         false,
         false,
         2,
         OnThis},
        {"here as seen, a revert made on it",
         OrderUnknown,
         info(true, T1),
         info(true, T1),
         info(true, T0),
         9,
         false,
         false,
         2,
         OnThis},
        {"here as seen, the record made on another version",
         OrderUnknown,
         info(true, Old),
         info(true, Old),
         info(true, T0),
         3,
         true,
         false,
         0,
         OnAnother},
        {"changed on both, the record made on what was seen",
         OrderUnknown,
         info(true, T2),
         info(true, T0),
         info(true, T1),
         3,
         true,
         false,
         0,
         OnThis},
        {"deleted here, the record made on it",
         OrderUnknown,
         missing,
         info(true, T0),
         info(true, T1),
         7,
         false,
         true,
         2,
         OnThis},
        // A server script's index that broke off went back nowhere: a revert saved elsewhere is fetched.
        {"cut short only, the record older by date",
         CutShortOnly,
         info(true, T1),
         info(true, T1),
         info(true, T0),
         9,
         false,
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vuskSync_Flags flags = flagsOf("?=ABaaaABABbC");
        flags.indexloaded = true;
        flags.indexrecovered = true;
        flags.orderunknown = c.index == OrderUnknown;
        vuskSync_FileInfo X = c.X;
        // Two versions back, so the one seen here is not the last the record replaced.
        if (c.made != Unknown)
            X.Before = QString::fromLatin1(T2) + QStringLiteral("/100;") +
                       (c.made == OnThis ? c.I.Datum : QString::fromLatin1(Y2100)) + QStringLiteral("/100;") +
                       QString::fromLatin1(Older) + QStringLiteral("/100");
        const SyncDecision d = DecideStatus(c.L, c.I, X, flags);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.nothingProposed, c.conflict);
        EXPECT_EQ(d.keep, c.kept);

        Scenario s("?=ABaaaABABbC", c.L, c.I, X);
        s.flags.indexrecovered = flags.indexrecovered;
        s.flags.orderunknown = flags.orderunknown;
        SyncDialogsUnattended nobody;
        SyncDialogs::Install(&nobody);
        s.decide();
        SyncDialogs::Install(nullptr);
        EXPECT_EQ(s.decision.status, c.status);
        EXPECT_EQ(s.decision.action, c.unattended);
    }
}

// After a step back a record that does not name the version seen here by its date and size cannot be ordered
// against it: the question says so, and in words of its own where this computer did not change its copy; the
// decision carries that whichever version an answer replaces is to be kept. A record that names it is fetched.
TEST(vuskSync_Action, TwoVersionsThatCannotBeOrderedAreAskedAsSuch)
{
    const QString notHere = QStringLiteral("hier nicht verändert, im Sync-Folder eine andere Version (welche die "
                                           "neuere ist, lässt sich nicht feststellen)");
    struct Case
    {
        const char* what;
        const char* checks; // the flags before the answer code
        vuskSync_FileInfo L, I, X;
        const char* before; // the record's DataBefore
        qint16 status;
        bool unordered;
        const char* statusText; // "" for notHere
        qint16 answerA;         // the action with a capital "A" at letter 3
    };
    const Case cases[] = {
        {"not changed here, a record of an earlier release",
         "",
         info(true, T0),
         info(true, T0),
         info(true, T2),
         "",
         3,
         true,
         "",
         1},
        {"not changed here, made on another version",
         "",
         info(true, T0),
         info(true, T0),
         info(true, T2),
         "02.03.2024 10:00:00/100;28.02.2024 10:00:00/100",
         3,
         true,
         "",
         1},
        {"not changed here, made on it",
         "",
         info(true, T0),
         info(true, T0),
         info(true, T2),
         "02.03.2024 10:00:00/100;01.03.2024 10:00:00/100",
         9,
         false,
         "im Sync-Folder verändert",
         2},
        // Where only sizes are compared a version of the same size is not the one seen.
        {"sizes only, made on another version of the same size",
         "nodate crc ",
         info(true, T0),
         info(true, T0),
         info(true, T2, 120),
         "02.03.2024 10:00:00/100",
         3,
         true,
         "",
         1},
        {"changed here too",
         "",
         info(true, T1, 110),
         info(true, T0),
         info(true, T2),
         "",
         3,
         true,
         "lokal+im Sync-Folder verändert",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* code : {"?=ABaaaABABbC", "?=ABAaaABABbC"}) {
            const QByteArray flags = QByteArray(c.checks) + code;
            vuskSync_FileInfo X = c.X;
            X.Before = QString::fromLatin1(c.before);
            Scenario s(flags.constData(), c.L, c.I, X);
            s.flags.indexloaded = true;
            s.flags.indexrecovered = true;
            s.flags.orderunknown = true;
            QString caption;
            QString words;
            s.dialogs.answerMsgBox = [&](vuskSyncMsgBoxFields& f) {
                caption = f.Frame1Caption;
                words = f.Info;
                f.Option1.Value = true;
                f.Option2.Value = f.Option3.Value = false;
            };
            s.decide();
            EXPECT_EQ(s.decision.status, c.status);
            EXPECT_EQ(s.decision.unordered, c.unordered);
            const QString text = *c.statusText ? QString::fromUtf8(c.statusText) : notHere;
            EXPECT_EQ(s.decision.StatusText(), text);
            if (code[4] == 'a' && c.status == 3) {
                EXPECT_EQ(caption, text);
                EXPECT_TRUE(words.startsWith(QStringLiteral("Welche der beiden Versionen die neuere ist, lässt sich "
                                                            "nicht feststellen.")))
                    << words.toStdString();
            } else {
                EXPECT_EQ(s.decision.action, c.answerA);
            }
        }
    }
}

// Where states or order are not known, two versions that differ by date alone are compared byte by byte
// before they are named a conflict, but only where the exchange copy's bytes are at hand or both hashes are
// known: alike, only the record is taken; otherwise both stay and nothing is proposed.
TEST(vuskSync_Action, AVersionInDoubtWithTheSameBytesIsInStep)
{
    // Another disk, a step back, or only the local date went back (a tool that set it back): asked about.
    enum Doubt { Disk, Order, DateBack };
    struct Case
    {
        const char* what;
        Doubt doubt;
        qint32 exchangeSize;
        bool atHand;
        bool sameBytes;
        qint16 status;
        int compares;
    };
    const Case cases[] = {
        {"another disk, same bytes", Disk, 100, true, true, 13, 1},
        {"another disk, other bytes", Disk, 100, true, false, 3, 1},
        {"another disk, other size: not read", Disk, 120, true, true, 3, 0},
        {"another disk, bytes far away: not read", Disk, 100, false, true, 3, 0},
        {"a step back, same bytes", Order, 100, true, true, 13, 1},
        {"a step back, other bytes", Order, 100, true, false, 3, 1},
        {"a date gone back, same bytes", DateBack, 100, true, true, 13, 1},
        {"a date gone back, other bytes", DateBack, 100, true, false, 4, 1},
        {"a date gone back, bytes far away: not read", DateBack, 100, false, true, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied without its date: the local file is dated after the record and the exchange copy; or the local
        // date alone went back from the state both sides had.
        Scenario s = c.doubt == DateBack
                         ? Scenario("?=ABaaaABABbC", info(true, Old), info(true, T0), info(true, T0, c.exchangeSize))
                         : Scenario("?=ABaaaABABbC",
                                    info(true, T2),
                                    info(true, T0),
                                    info(true, c.doubt == Order ? Old : T1, c.exchangeSize));
        s.flags.indexloaded = true;
        s.flags.statesunknown = c.doubt == Disk;
        s.flags.orderunknown = c.doubt == Order;
        s.flags.contentAtHand = c.atHand;
        int compares = 0;
        s.flags.sameContent = [&](const vuskSync_FileInfo&, const vuskSync_FileInfo&) {
            ++compares;
            return c.sameBytes;
        };
        SyncDialogsUnattended nobody;
        SyncDialogs::Install(&nobody);
        s.decide();
        SyncDialogs::Install(nullptr);
        EXPECT_EQ(compares, c.compares);
        EXPECT_EQ(s.decision.status, c.status);
        EXPECT_EQ(s.decision.sameBytes, c.status == 13);
        EXPECT_EQ(s.decision.action, c.status == 13 ? FileSyncAction::UpdateRecord : 0);
    }
}

// A connector's item (a mail of the store) without a state here beside an exchange copy of its date: a
// receive stopped after the item was written and before its state was. The item's length is of another kind
// than the copy's size, so its content decides: alike, only the state is taken; otherwise both stay. A file
// on a path, or an item with a state, is not read for it.
TEST(vuskSync_Action, AConnectorsItemWithoutAStateIsComparedByItsContent)
{
    struct Case
    {
        const char* what;
        const char* location;
        bool withState;
        bool sameBytes;
        qint16 status;
        int compares;
    };
    const Case cases[] = {
        {"a mail as received", "outlook:///inbox/ABC.msg", false, true, 13, 1},
        {"another mail under its name", "outlook:///inbox/ABC.msg", false, false, 3, 1},
        {"a mail with a state", "outlook:///inbox/ABC.msg", true, true, 3, 0},
        {"a file on a path", "/home/anna/Bericht.txt", false, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLocalConnector connector;
        connector.files.insert(QString::fromLatin1(c.location), {QString::fromLatin1(T1), 512, 0});
        vuskSync_FileInfo L;
        L.filename = QString::fromLatin1(c.location);
        const vuskSync_FileInfo I = c.withState ? info(true, T0, 400) : vuskSync_FileInfo();
        const vuskSync_FileInfo X = info(true, T1, 324);
        vuskSync_Flags flags = flagsOf("?=ABaaaABABbC");
        flags.indexloaded = true;
        int compares = 0;
        flags.sameContent = [&](const vuskSync_FileInfo&, const vuskSync_FileInfo&) {
            ++compares;
            return c.sameBytes;
        };
        QString configflags = QStringLiteral("?=ABaaaABABbC");
        vuskSync_Action decision;
        SyncDialogsUnattended nobody;
        SyncDialogs::Install(&nobody);
        decision.SetActionStatus(QStringLiteral("Bericht"), L, I, X, flags, configflags, connector, QString());
        SyncDialogs::Install(nullptr);
        EXPECT_EQ(compares, c.compares);
        EXPECT_EQ(decision.status, c.status);
        EXPECT_EQ(decision.action, c.status == 13 ? FileSyncAction::UpdateRecord : 0);
    }
}
