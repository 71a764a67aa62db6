/*
 * Asks for a user and a password and leaves both in their boxes for the caller. The caller may
 * fill T_User after construction; showEvent then decides where typing starts. Ok and reject both
 * just hide the form, which ends a modal exec() without marking the input as accepted or refused.
 */
#include "dialogs/SyncAuth.h"

#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SyncAuth::SyncAuth(QWidget* owner)
    : QDialog(owner)
    , Label1(new QLabel(Forms::Text(QStringLiteral("Benutzer:"), 1031, QStringLiteral(":"))))
    , T_User(new QLineEdit)
    , Label2(new QLabel(Forms::Text(QStringLiteral("Passwort:"), 1063, QStringLiteral(":"))))
    , T_Passwd(new QLineEdit)
    , vuskButton1(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("24")))
{
    setWindowTitle(Forms::Text(QStringLiteral("Authentifizierung"), 1026));
    T_Passwd->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(T_User);
    Label2->setBuddy(T_Passwd);
    vuskButton1->setDefault(true);

    auto* boxes = new QGridLayout;
    boxes->addWidget(Label1, 0, 0);
    boxes->addWidget(T_User, 0, 1);
    boxes->addWidget(Label2, 1, 0);
    boxes->addWidget(T_Passwd, 1, 1);
    T_User->setMinimumWidth(200);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(vuskButton1);
    auto* form = new QVBoxLayout(this);
    form->addLayout(boxes);
    form->addLayout(buttons);
    Forms::FixedDialog(this);
    // The widgets are made without a parent and join this window through the layouts, and
    // setTabOrder needs both in the same window, so it follows the layout code.
    setTabOrder(T_User, T_Passwd);
    setTabOrder(T_Passwd, vuskButton1);

    connect(vuskButton1, &vuskButton::Click, this, &QWidget::hide);
}

void SyncAuth::reject()
{
    hide();
}

// The focus is chosen on showing and not in the constructor, where T_User is still empty.
void SyncAuth::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A known user only lacks the password.
    if (T_User->text().isEmpty())
        T_User->setFocus();
    else
        T_Passwd->setFocus();
}
