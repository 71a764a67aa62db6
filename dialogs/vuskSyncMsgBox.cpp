/*
 * Builds the form for one question of a running synchronisation and turns the user's reaction into
 * a Tag. The four answering buttons and Esc all go through answer, which stores the Tag and hides
 * the form; the info button opens a message and leaves the question standing. The drop button
 * beside one of the options opens a menu for the download's target, and its outcome is kept in
 * Command_SaveAsTag. An empty Command_SaveAsTag means the place in filename, so filename has to be
 * set before the menu is used.
 */
#include "dialogs/vuskSyncMsgBox.h"

#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// Members are initialised in the order of their declaration, and some need an earlier one: the two
// menu actions need menu_popup, and m_frameGrid needs Frame1. Option1 and Option2 get no text
// here.
vuskSyncMsgBox::vuskSyncMsgBox(QWidget* owner)
    : QDialog(owner)
    , vuskButton_Ok(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("24")))
    , vuskButton_Cancel(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("error")))
    , vuskButton_Retry(Forms::Button(Forms::Text(QStringLiteral("Wiederholen"), 1193), QString()))
    , vuskButton_Diff(Forms::Button(Forms::Text(QStringLiteral("Differenz zeigen"), 1194), QStringLiteral("sync")))
    , vuskButton_Info(Forms::Button(Forms::Text(QStringLiteral("weitere Infos"), 1084), QStringLiteral("question")))
    , Frame1(new QGroupBox)
    , Option1(new QRadioButton)
    , Option2(new QRadioButton)
    , Option3(new QRadioButton(Forms::Text(QStringLiteral("keine Aktion"), 2014)))
    , Command_SaveAs(new QToolButton)
    , Check1(new QCheckBox(Forms::Text(QStringLiteral("alle weiteren Aktionen genauso"), 1022)))
    , Check2(new QCheckBox(Forms::Text(QStringLiteral("alle weiteren Aktionen IMMER genauso"), 1023)))
    , menu_popup(new QMenu(this))
    , menu_original(menu_popup->addAction(Forms::Text(QStringLiteral("Originalziel"), 1195)))
    , menu_changed(menu_popup->addAction(Forms::Text(QStringLiteral("Alternatives Ziel"), 2001)))
    , m_frameGrid(new QGridLayout(Frame1))
{
    setWindowTitle(QStringLiteral("?"));
    for (vuskButton* wide : {vuskButton_Diff, vuskButton_Info})
        wide->setFixedWidth(130);
    vuskButton_Ok->setDefault(true);
    vuskButton_Cancel->setCancel(true);
    Command_SaveAs->setArrowType(Qt::DownArrow);
    Command_SaveAs->setFixedSize(20, 20);
    Command_SaveAs->setFocusPolicy(Qt::StrongFocus);
    // The drop button stays hidden until it is shown from outside; Check2 appears with the tick in
    // Check1.
    Command_SaveAs->hide();
    menu_original->setCheckable(true);
    menu_changed->setCheckable(true);
    Check2->hide();

    // The options take rows 0 to 2 of the first column. As children of the same frame they exclude
    // each other.
    m_frameGrid->addWidget(Option1, 0, 0);
    m_frameGrid->addWidget(Option2, 1, 0);
    m_frameGrid->addWidget(Option3, 2, 0);
    m_frameGrid->addWidget(Command_SaveAs, 0, 1);
    m_frameGrid->setColumnStretch(0, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Check1);
    left->addWidget(Check2);
    left->addStretch();
    auto* right = new QVBoxLayout;
    for (vuskButton* button : {vuskButton_Ok, vuskButton_Cancel, vuskButton_Retry, vuskButton_Diff, vuskButton_Info})
        right->addWidget(button, 0, Qt::AlignRight);
    right->addStretch();
    auto* form = new QHBoxLayout(this);
    form->addLayout(left);
    form->addLayout(right);
    Frame1->setMinimumWidth(340);
    Forms::FixedDialog(this);
    // Qt links the tab order only between widgets of one window, and these join the dialog through
    // the layouts above.
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Option3);
    setTabOrder(Option3, Command_SaveAs);
    setTabOrder(Command_SaveAs, Check1);
    setTabOrder(Check1, Check2);
    setTabOrder(Check2, vuskButton_Ok);

    connect(vuskButton_Ok, &vuskButton::Click, this, [this] { answer(QString()); });
    connect(vuskButton_Cancel, &vuskButton::Click, this, [this] { answer(QStringLiteral("*")); });
    connect(vuskButton_Retry, &vuskButton::Click, this, [this] { answer(QStringLiteral("retry")); });
    connect(vuskButton_Diff, &vuskButton::Click, this, [this] { answer(QStringLiteral("diff")); });
    // Info is read at the click, so it can be set after the form is built.
    connect(vuskButton_Info, &vuskButton::Click, this, [this] {
        Prompter::MsgBox(Info, Prompter::Buttons::Ok, Prompter::Icon::Information, windowTitle());
    });
    // "IMMER" only means something together with "genauso": unticking that clears it too, so no hidden
    // tick writes an answer code the user no longer sees.
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        Check2->setVisible(on);
        if (!on)
            Check2->setChecked(false);
    });
    connect(Command_SaveAs, &QToolButton::clicked, this, &vuskSyncMsgBox::showTargetMenu);
    // Going back to the original target is just clearing the alternative one.
    connect(menu_original, &QAction::triggered, this, [this] { Command_SaveAsTag.clear(); });
    connect(menu_changed, &QAction::triggered, this, &vuskSyncMsgBox::chooseAlternativeTarget);
}

// A value other than 2 counts as 1. The options lie in the grid from row 0, so option 2 puts the
// button on row 1.
void vuskSyncMsgBox::SetSaveAsOption(int option)
{
    m_saveAsOption = option == 2 ? 2 : 1;
    m_frameGrid->removeWidget(Command_SaveAs);
    m_frameGrid->addWidget(Command_SaveAs, m_saveAsOption - 1, 1);
}

// Qt calls this for Esc and for closing the window, so both give the same Tag as the cancel
// button.
void vuskSyncMsgBox::reject()
{
    answer(QStringLiteral("*"));
}

// Hiding ends a running exec but sets no result code, so exec returns the same value for each
// answer and only Tag tells them apart. The Tag has to be set before that.
void vuskSyncMsgBox::answer(const QString& tag)
{
    Tag = tag;
    hide();
}

void vuskSyncMsgBox::showTargetMenu()
{
    // The drop button serves the option on its row: choosing a target chooses that download.
    (m_saveAsOption == 1 ? Option1 : Option2)->setChecked(true);
    // A click toggles a checkable action even if the file dialog is then cancelled, so the ticks
    // are set anew from Command_SaveAsTag at each opening.
    menu_original->setChecked(Command_SaveAsTag.isEmpty());
    menu_changed->setChecked(!Command_SaveAsTag.isEmpty());
    const QString colon = QStringLiteral(":");
    // The text is cut at the colon before the path is added, so that paths do not pile up over
    // several openings.
    menu_original->setText(StdModul::TextBefore(menu_original->text(), colon) + QStringLiteral(": ") + filename);
    QString changed = StdModul::TextBefore(menu_changed->text(), colon);
    if (!Command_SaveAsTag.isEmpty())
        changed += QStringLiteral(": ") + Command_SaveAsTag;
    menu_changed->setText(changed);
    menu_popup->popup(Command_SaveAs->mapToGlobal(QPoint(0, Command_SaveAs->height())));
}

void vuskSyncMsgBox::chooseAlternativeTarget()
{
    // A second call starts from the alternative chosen before, not from the original place.
    const QString start = Command_SaveAsTag.isEmpty() ? filename : Command_SaveAsTag;
    const QString opened = StdModul::ParentPath(start);
    // The dialog works on a copy, because opened must still name the folder that was made when the
    // levels are removed.
    QString folder = opened;
    const QString name = StdModul::FileName(start);
    // The dialog can only open a folder that exists; the levels made for it go again while empty.
    const QString existed = opened.isEmpty() ? QString() : Forms::MakeFolders(opened);
    const QString chosen = StdDialoge::SaveFileDialog(this,
                                                      StdRes::GetText(2001),
                                                      folder,
                                                      name,
                                                      StdRes::GetText(3238) + QStringLiteral("|*.*"),
                                                      StdModul::FileExtension(name));
    // Runs before the check for an empty name, so cancelling cleans up as well.
    if (!opened.isEmpty())
        Forms::RemoveMadeFolders(opened, existed);
    // Cancelling keeps the target chosen earlier.
    if (chosen.isEmpty())
        return;
    const QString target = folder + chosen;
    // Exact comparison: on this file system "Plan.doc" and "plan.doc" are two files.
    Command_SaveAsTag = target == filename ? QString() : target;
}
