/*
 * Edits a code in which the letter at position i belongs to row i of the sheet: the letter names
 * the answer and its case says whether the run asks. Selecting a row loads its letter into the
 * options, ticking a box changes only the case, and clicking an option changes the letter but
 * keeps the case that fits the box. CheckValue is the state behind all this; boxes, options and
 * the reset button are set from it. Prepare and Store work on the flags instead, filling up a
 * short code before editing and writing the result back afterwards.
 */
#include "dialogs/PromptPage.h"

#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModuleFlags.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Flags.h"
#include "dialogs/Forms.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr qint32 kSituations = 11;

// The comparison is case-sensitive; a lower-case or missing letter counts as asking.
bool automatic(const QString& letter)
{
    return letter == QLatin1String("A") || letter == QLatin1String("B") || letter == QLatin1String("C");
}

// Only these situations take a proposal while they ask; the others ask without one.
bool proposalAllowed(qint32 situation)
{
    return situation == 5 || situation == 8 || situation == 9 || situation == 11;
}

} // namespace

PromptPage::PromptPage(QWidget* parent)
    : QWidget(parent)
    , Label1(new QLabel(Forms::Text(QStringLiteral("Nachfrage bei:"), 1123)))
    , vuskSheetNachfrage(new vuskSheet)
    , vuskButton3(Forms::Button(Forms::Text(QStringLiteral("alle auf Standard setzen"), 1019), QString()))
    , Label2(new QLabel(QStringLiteral("#")))
    , m_options(new QButtonGroup(this))
{
    // Slot 0 stays empty so that index and button id 1 to 3 stand for "A" to "C".
    Option1[0] = nullptr;
    Option1[1] = new QRadioButton(QStringLiteral("x1"));
    Option1[2] = new QRadioButton(QStringLiteral("x2"));
    Option1[3] = new QRadioButton(Forms::Text(QStringLiteral("keine Aktion"), 2014));
    for (int k = 1; k <= 3; ++k)
        m_options->addButton(Option1[k], k);
    Label1->setBuddy(vuskSheetNachfrage);
    vuskButton3->setFixedWidth(180);
    vuskSheetNachfrage->setMinimumWidth(215);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(vuskSheetNachfrage, 1, 0, 2, 1);
    layout->addWidget(vuskButton3, 3, 0);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    Label2->setWordWrap(true);
    right->addWidget(Label2);
    for (int k = 1; k <= 3; ++k)
        right->addWidget(Option1[k]);
    right->addStretch();
    layout->addLayout(right, 1, 1);
    // The options keep their whole captions; the list takes the rest.
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(vuskSheetNachfrage, &vuskSheet::Click, this, &PromptPage::rowSelected);
    connect(vuskSheetNachfrage, &vuskSheet::Checked, this, [this](qint32 row, qint16, qint16& NewState) {
        rowChecked(row, NewState);
    });
    // idClicked comes from the user's clicks and not from setChecked, so selectOption can load a
    // row without writing to CheckValue.
    connect(m_options, &QButtonGroup::idClicked, this, &PromptPage::optionClicked);
    connect(vuskButton3, &vuskButton::Click, this, &PromptPage::reset);
}

QString PromptPage::Prepare(vuskSync_Flags& flags, bool readonly, bool writeonly)
{
    const QString standard = vuskSyncModule::DefaultAnswerCode(readonly, writeonly);
    // A code of 9 letters keeps them and gets the standard's letters from the tenth on; an empty
    // one becomes the whole standard.
    if (flags.CheckValue.size() < kSituations)
        flags.CheckValue += standard.mid(flags.CheckValue.size());
    return standard;
}

void PromptPage::Store(vuskSync_Flags& flags, const QString& standard, const QString& edited, bool ok)
{
    const QString code = ok ? edited : flags.CheckValue;
    // Stored as empty, the code is filled by the next Prepare from the standard of the
    // read-only/write-only choice then in force.
    flags.CheckValue = code == standard ? QString() : code;
}

void PromptPage::Build()
{
    vuskSheetNachfrage->setFlags(QStringLiteral("singleselect alwaysselect compact"));
    vuskSheetNachfrage->Clear();
    for (qint32 i = 1; i <= kSituations; ++i) {
        const QString letter = CheckValue.mid(i - 1, 1);
        vuskSheetNachfrage->AddItem(vuskSyncModule::StatusText(static_cast<qint16>(i)),
                                    QString(),
                                    0,
                                    false,
                                    -1,
                                    QString(),
                                    automatic(letter) ? 1 : 2);
    }
    vuskSheetNachfrage->setSelectedIndex(1);
    enableReset();
    vuskSheetNachfrage->Refresh();
}

void PromptPage::rowSelected()
{
    const qint32 n = vuskSheetNachfrage->SelectedIndex();
    if (n <= 0)
        return;
    const auto situation = static_cast<qint16>(n);
    // The first two answers differ from situation to situation, so their captions are fetched anew
    // for the selected row.
    Option1[1]->setText(vuskSyncModule::ActionText(vuskSyncModule::DefaultAction(situation, 1)));
    Option1[2]->setText(vuskSyncModule::ActionText(vuskSyncModule::DefaultAction(situation, 2)));
    Option1[3]->setText(vuskSyncModule::ActionText(0));
    ShowPromptRow(n);
}

void PromptPage::setRowState(qint32 i)
{
    // State 2 is a row that asks, 1 one that acts by itself.
    if (const SheetRow row = vuskSheetNachfrage->ListItems(i))
        row->CheckState = automatic(CheckValue.mid(i - 1, 1)) ? 1 : 2;
}

void PromptPage::ShowPromptRow(qint32 i)
{
    const QString letter = CheckValue.mid(i - 1, 1);
    setRowState(i);
    const SheetRow row = vuskSheetNachfrage->ListItems(i);
    const bool asks = row ? row->CheckState == 2 : !automatic(letter);
    // A row that acts may take any of the three answers. Situation 1 with "a" asks and allows no
    // proposal, so the options are disabled and none is marked; situation 5 with "b" marks the
    // second.
    const bool allowed = !asks || proposalAllowed(i);
    const QString upper = letter.toUpper();
    const int byLetter = upper == QLatin1String("A")   ? 1
                         : upper == QLatin1String("B") ? 2
                         : upper == QLatin1String("C") ? 3
                                                       : 0;
    for (int k = 1; k <= 3; ++k)
        Option1[k]->setEnabled(allowed);
    selectOption(allowed ? byLetter : 0);
    Label2->setEnabled(allowed);
    Label2->setText(StdRes::GetText(asks ? 3279 : 3280) + QLatin1Char(':'));
}

void PromptPage::selectOption(int k)
{
    // The group lets no option go by itself: clearing all needs it non-exclusive for a moment.
    m_options->setExclusive(false);
    for (int i = 1; i <= 3; ++i)
        Option1[i]->setChecked(i == k);
    m_options->setExclusive(true);
}

void PromptPage::rowChecked(qint32 row, qint16 NewState)
{
    if (CheckValue.isEmpty())
        return;
    if (row >= 1 && row <= CheckValue.size()) {
        const QChar letter = CheckValue.at(row - 1);
        // Only the case changes, so the answer survives: ticking turns "B" into "b", unticking
        // turns it back. This must come before ShowPromptRow, which sets the box from the letter.
        CheckValue[row - 1] = NewState == 2 ? letter.toLower() : letter.toUpper();
    }
    enableReset();
    // A box can be ticked on a row that is not selected; optionClicked writes to the selected row,
    // so the two must agree.
    vuskSheetNachfrage->setSelectedIndex(row);
    ShowPromptRow(row);
}

void PromptPage::optionClicked(int k)
{
    const qint32 n = vuskSheetNachfrage->SelectedIndex();
    const SheetRow row = vuskSheetNachfrage->Selected();
    if (n < 1 || n > CheckValue.size() || !row)
        return;
    // k = 2 gives "B", stored as "b" when the row's box says that it asks.
    const QChar letter(QLatin1Char(static_cast<char>('A' + k - 1)));
    CheckValue[n - 1] = row->CheckState == 2 ? letter.toLower() : letter;
    enableReset();
}

void PromptPage::reset()
{
    CheckValue = CheckValueDefault;
    vuskButton3->setEnabled(false);
    // The boxes hold their own state and must be set again from the restored code before the sheet
    // is redrawn; rowSelected then reloads the options.
    for (qint32 i = 1; i <= kSituations; ++i)
        setRowState(i);
    vuskSheetNachfrage->Refresh();
    rowSelected();
}

void PromptPage::enableReset()
{
    // Case counts in this comparison, so ticking a single box is enough to enable the button, and
    // unticking it again disables it.
    vuskButton3->setEnabled(CheckValue != CheckValueDefault);
}
