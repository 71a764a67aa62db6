#include "dialogs/QtSyncDialogs.h"

#include "base/Prompter.h"
#include "base/ui/DialogPrompter.h"
#include "controls/StdSelectPath.h"
#include "controls/vuskButton.h"
#include "dialogs/SyncAuth.h"
#include "dialogs/SyncEditItem.h"
#include "dialogs/SyncKey.h"
#include "dialogs/vuskSyncMsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

namespace {

// The normal pointer while a prompt waits for the user, whatever the run showed before.
class ReadyCursor
{
public:
    ReadyCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ReadyCursor() { QApplication::restoreOverrideCursor(); }
    ReadyCursor(const ReadyCursor&) = delete;
    ReadyCursor& operator=(const ReadyCursor&) = delete;
};

// Shows the form modally with the normal pointer.
void execReady(QDialog& form)
{
    ReadyCursor cursor;
    const Prompter::Waiting waiting;
    form.exec();
}

void fill(QRadioButton* option, const vuskSyncMsgBoxFields::OptionButton& field)
{
    option->setText(field.Caption);
    option->setEnabled(field.Enabled);
    option->setChecked(field.Value);
}

} // namespace

void QtSyncDialogs::ShowMsgBox(vuskSyncMsgBoxFields& fields)
{
    vuskSyncMsgBox form(DialogPrompter::OwnerWindow());
    form.setWindowTitle(fields.Caption);
    form.Frame1->setTitle(fields.Frame1Caption);
    // Options left unticked stay so: unticking all of a group needs the group's exclusivity off.
    for (QRadioButton* option : {form.Option1, form.Option2, form.Option3})
        option->setAutoExclusive(false);
    fill(form.Option1, fields.Option1);
    fill(form.Option2, fields.Option2);
    fill(form.Option3, fields.Option3);
    for (QRadioButton* option : {form.Option1, form.Option2, form.Option3})
        option->setAutoExclusive(true);
    form.Command_SaveAs->setVisible(fields.Command_SaveAsVisible);
    form.SetSaveAsOption(fields.Command_SaveAsOption);
    form.Check1->setChecked(fields.Check1);
    form.Check2->setChecked(fields.Check2);
    form.Info = fields.Info;
    form.filename = fields.filename;
    form.Command_SaveAsTag = fields.Command_SaveAsTag;
    form.vuskButton_Diff->setEnabled(fields.vuskButton_DiffEnabled);
    form.Tag = fields.Tag;
    // Centred over its window at its final size.
    form.adjustSize();
    execReady(form);
    fields.Tag = form.Tag;
    fields.Option1.Value = form.Option1->isChecked();
    fields.Option2.Value = form.Option2->isChecked();
    fields.Option3.Value = form.Option3->isChecked();
    fields.Check1 = form.Check1->isChecked();
    fields.Check2 = form.Check2->isChecked();
    fields.Command_SaveAsTag = form.Command_SaveAsTag;
}

void QtSyncDialogs::ShowEditItem(SyncEditItemFields& fields)
{
    SyncEditItem form(DialogPrompter::OwnerWindow());
    form.LabelFile->setText(fields.LabelFile);
    form.TextVar->setEnabled(fields.TextVarEnabled);
    form.Label1->setText(fields.Label1);
    form.Label2->setVisible(fields.Label2Visible);
    form.LabelVersion[0]->setVisible(fields.LabelVersion0Visible);
    form.LabelVar->setText(fields.LabelVar);
    form.vuskButton1->setVisible(fields.vuskButton1Visible);
    if (fields.vuskFileSelect1Height > 0)
        form.SetBrowserHeight(fields.vuskFileSelect1Height);
    form.Init(fields.TextVar);
    execReady(form);
    fields.Tag = form.Tag;
    fields.TextVar = form.TextVar->text();
}

void QtSyncDialogs::ShowKey(SyncKeyFields& fields)
{
    // Asked again after a wrong key, the prompt comes back over the same window and where it stood: the
    // window that was active before it may not be active again yet.
    // Its place is that of the window's inside, which a window manager keeps as given; the frame's corner
    // would put the inside lower by the height of the title bar on each try.
    static QPointer<QWidget> lastOwner;
    static QPoint lastPlace;
    QWidget* owner = DialogPrompter::OwnerWindow();
    if (fields.Label2Visible && lastOwner)
        owner = lastOwner;
    SyncKey form(owner);
    form.T_Key->setText(fields.T_Key);
    form.Label2->setVisible(fields.Label2Visible);
    form.Tag = fields.Tag;
    if (fields.Label2Visible) {
        // The wrong key stays in the box, selected: the next key typed replaces it.
        form.T_Key->selectAll();
        form.T_Key->setFocus();
        if (!lastPlace.isNull()) {
            form.adjustSize();
            form.setGeometry(QRect(lastPlace, form.size()));
        }
    }
    execReady(form);
    lastOwner = owner;
    lastPlace = form.geometry().topLeft();
    fields.Tag = form.Tag;
    fields.T_Key = form.T_Key->text();
}

void QtSyncDialogs::ShowAuth(SyncAuthFields& fields)
{
    SyncAuth form(DialogPrompter::OwnerWindow());
    form.T_User->setText(fields.T_User);
    form.T_Passwd->setText(fields.T_Passwd);
    execReady(form);
    fields.T_User = form.T_User->text();
    fields.T_Passwd = form.T_Passwd->text();
}

QString
QtSyncDialogs::SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags)
{
    ReadyCursor cursor;
    const Prompter::Waiting waiting;
    return StdSelectPath::SelectPath(owner, caption, startPath, flags);
}
