// The answer code of a run's questions on the page "Nachfrage", driven through the list's boxes and the
// option buttons.
#include "dialogs/PromptPage.h"
#include "DialogTestSupport.h"
#include "SheetClicks.h"
#include "base/StdRes.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Flags.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

const QString kStandard = QStringLiteral("AbaaaAaABbC");

// A click on the option's round button (its text may be shorter than the widget).
void pick(QRadioButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

class Prompts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vuskSyncModule::SetDirectSyncSwitch(false);
        page.resize(460, 300);
        page.show();
    }
    void TearDown() override { vuskSyncModule::SetDirectSyncSwitch(false); }

    // The page as the special options open it for a configuration's flags.
    void open(const QString& flagsText, bool readonly = false, bool writeonly = false)
    {
        flags.setFlags(flagsText);
        standard = PromptPage::Prepare(flags, readonly, writeonly);
        page.CheckValueDefault = standard;
        page.CheckValue = flags.CheckValue;
        page.Build();
    }
    // The rows whose box is ticked (they ask), as "2 3 ...".
    QString asking() const
    {
        QStringList rows;
        for (qint32 i = 1; i <= page.vuskSheetNachfrage->Count(); ++i) {
            if (page.vuskSheetNachfrage->ListItems(i)->CheckState == 2)
                rows << QString::number(i);
        }
        return rows.join(u' ');
    }
    // Which options are enabled and which one is selected: "EEE 1", "--- 0".
    QString options() const
    {
        QString enabled;
        int selected = 0;
        for (int k = 1; k <= 3; ++k) {
            enabled += page.Option1[k]->isEnabled() ? u'E' : u'-';
            if (page.Option1[k]->isChecked())
                selected = k;
        }
        return enabled + u' ' + QString::number(selected);
    }

    PromptPage page;
    vuskSync_Flags flags;
    QString standard;
};

} // namespace

TEST_F(Prompts, TheCodeIsPreparedShownAndStored)
{
    struct Row
    {
        const char* name;
        const char* flags;
        bool readonly, writeonly;
        const char* shown;  // the completed code
        const char* asking; // rows with their box ticked
        const char* afterCancel;
        const char* afterOk; // Ok without changes
    };
    const Row rows[] = {
        {"no code", "", false, false, "AbaaaAaABbC", "2 3 4 5 7 10", "", ""},
        {"read-only", "readonly", true, false, "BBBBbAACBBC", "5", "", ""},
        {"write-only", "writeonly", false, true, "AAAAABBACAC", "", "", ""},
        {"stored standard", "?=AbaaaAaABbC", false, false, "AbaaaAaABbC", "2 3 4 5 7 10", "", ""},
        {"short code", "?=ABAB", false, false, "ABABaAaABbC", "5 7 10", "ABABaAaABbC", "ABABaAaABbC"},
        {"long code",
         "?=ABCabcABCabcX",
         false,
         false,
         "ABCabcABCabcX",
         "4 5 6 10 11",
         "ABCabcABCabcX",
         "ABCabcABCabcX"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(QString::fromUtf8(row.flags), row.readonly, row.writeonly);
        EXPECT_EQ(page.CheckValue, QString::fromUtf8(row.shown));
        EXPECT_EQ(flags.CheckValue, QString::fromUtf8(row.shown)) << "completed in the flags at once";
        EXPECT_EQ(asking(), QString::fromUtf8(row.asking));
        EXPECT_EQ(page.vuskSheetNachfrage->SelectedIndex(), 1);
        EXPECT_EQ(page.vuskButton3->Enabled(), page.CheckValue != standard);

        vuskSync_Flags cancelled = flags;
        PromptPage::Store(cancelled, standard, page.CheckValue, false);
        EXPECT_EQ(cancelled.CheckValue, QString::fromUtf8(row.afterCancel));
        PromptPage::Store(flags, standard, page.CheckValue, true);
        EXPECT_EQ(flags.CheckValue, QString::fromUtf8(row.afterOk));
    }
}

TEST_F(Prompts, RowsBoxesAndOptionsEditTheCode)
{
    open(QString());
    vuskSheet* list = page.vuskSheetNachfrage;

    // Row 2 asks without a proposal: its options are off.
    SheetClicks::clickText(list, 2);
    EXPECT_EQ(list->SelectedIndex(), 2);
    EXPECT_EQ(page.Label2->text(), StdRes::GetText(3279) + u':');
    EXPECT_FALSE(page.Label2->isEnabled());
    EXPECT_EQ(options(), QStringLiteral("--- 0"));
    EXPECT_EQ(page.Option1[1]->text(), QStringLiteral("Datei in den Sync-Folder laden"));
    EXPECT_EQ(page.Option1[2]->text(), QStringLiteral("Datei lokal löschen"));
    EXPECT_EQ(page.Option1[3]->text(), QStringLiteral("keine Aktion"));

    // Row 5 asks with a proposal that the user changes.
    SheetClicks::clickText(list, 5);
    EXPECT_TRUE(page.Label2->isEnabled());
    EXPECT_EQ(options(), QStringLiteral("EEE 1"));
    SaveScreenshot(&page, QStringLiteral("dialogs/prompt-page-row5"));
    pick(page.Option1[2]);
    EXPECT_EQ(page.CheckValue, QStringLiteral("AbaabAaABbC"));
    EXPECT_TRUE(page.vuskButton3->Enabled());
    pick(page.Option1[1]);
    EXPECT_EQ(page.CheckValue, kStandard);
    EXPECT_FALSE(page.vuskButton3->Enabled()) << "equal to the standard again";

    // Unticking row 2's box acts without asking.
    SheetClicks::clickBox(list, 2);
    EXPECT_EQ(page.CheckValue, QStringLiteral("ABaaaAaABbC"));
    EXPECT_EQ(list->SelectedIndex(), 2);
    EXPECT_EQ(list->ListItems(2)->CheckState, 1);
    EXPECT_EQ(page.Label2->text(), StdRes::GetText(3280) + u':');
    EXPECT_EQ(options(), QStringLiteral("EEE 2"));
    // Ticking row 1's box asks, with no proposal to choose; the letter stays.
    SheetClicks::clickBox(list, 1);
    EXPECT_EQ(page.CheckValue, QStringLiteral("aBaaaAaABbC"));
    EXPECT_EQ(options(), QStringLiteral("--- 0"));
    // Back again: the code is the standard once more.
    SheetClicks::clickBox(list, 1);
    SheetClicks::clickBox(list, 2);
    EXPECT_EQ(page.CheckValue, kStandard);
    EXPECT_FALSE(page.vuskButton3->Enabled());

    // "alle auf Standard setzen" after edits.
    SheetClicks::clickBox(list, 9);
    SheetClicks::clickBox(list, 3);
    pick(page.Option1[3]);
    EXPECT_EQ(page.CheckValue, QStringLiteral("AbCaaAaAbbC"));
    EXPECT_EQ(asking(), QStringLiteral("2 4 5 7 9 10"));
    click(page.vuskButton3);
    EXPECT_EQ(page.CheckValue, kStandard);
    EXPECT_EQ(asking(), QStringLiteral("2 3 4 5 7 10"));
    EXPECT_FALSE(page.vuskButton3->Enabled());
    EXPECT_EQ(list->SelectedIndex(), 3);
    EXPECT_EQ(options(), QStringLiteral("--- 0"));
}

TEST_F(Prompts, UnknownLettersAndAnEmptyCode)
{
    // A letter other than A, B, C asks, with nothing selected, until an option is picked.
    page.CheckValueDefault = kStandard;
    page.CheckValue = QStringLiteral("AbaaxAaABbC");
    page.Build();
    SheetClicks::clickText(page.vuskSheetNachfrage, 5);
    EXPECT_EQ(page.vuskSheetNachfrage->ListItems(5)->CheckState, 2);
    EXPECT_EQ(options(), QStringLiteral("EEE 0"));
    pick(page.Option1[1]);
    EXPECT_EQ(page.CheckValue, kStandard);

    // Without a code a box changes only itself.
    page.CheckValue.clear();
    page.Build();
    SheetClicks::clickBox(page.vuskSheetNachfrage, 1);
    EXPECT_EQ(page.CheckValue, QString());
}

TEST_F(Prompts, DirectSynchronisationWording)
{
    vuskSyncModule::SetDirectSyncSwitch(true);
    open(QString());
    EXPECT_EQ(page.vuskSheetNachfrage->ListItems(1)->Text(), QStringLiteral("nicht im Verz.1"));
    EXPECT_EQ(page.Option1[1]->text(), QStringLiteral("Datei von Verz.2 nach Verz.1 kopieren"));
    EXPECT_EQ(page.Option1[2]->text(), QStringLiteral("Datei in Verz.2 löschen"));
    EXPECT_EQ(page.Option1[3]->text(), QStringLiteral("keine Aktion"));
}
