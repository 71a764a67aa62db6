/*
 * Builds the proxy form from four captioned fields and two buttons. Ok takes the fields as they
 * stand, without checking server or port, marks Tag and hides the form; the other ways out go
 * through reject(). The entries stay in the boxes after hiding, whichever way it was closed, so
 * Tag decides whether they count.
 */
#include "dialogs/SyncProxy.h"

#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SyncProxy::SyncProxy(QWidget* owner)
    : QDialog(owner)
    , Label1(new QLabel(Forms::Text(QStringLiteral("Proxy-Server:"), 1065, QStringLiteral(":"))))
    , T_Server(new QLineEdit)
    , Label2(new QLabel(Forms::Text(QStringLiteral("Port:"), 1064, QStringLiteral(":"))))
    , T_Port(new QLineEdit)
    , Label3(new QLabel(Forms::Text(QStringLiteral("Benutzer:"), 1031, QStringLiteral(":"))))
    , T_User(new QLineEdit)
    , Label4(new QLabel(Forms::Text(QStringLiteral("Passwort:"), 1063, QStringLiteral(":"))))
    , T_Passwd(new QLineEdit)
    , vuskButton1(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("error")))
    , vuskButton2(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("ok")))
{
    setWindowTitle(Forms::Text(QStringLiteral("Proxy"), 2022));
    T_Passwd->setEchoMode(QLineEdit::Password);
    T_Port->setFixedWidth(60);
    T_Server->setMinimumWidth(200);
    for (auto [label, box] : {std::pair{Label1, T_Server}, {Label2, T_Port}, {Label3, T_User}, {Label4, T_Passwd}})
        label->setBuddy(box);
    // vuskButton2 is Ok here and vuskButton1 Abbrechen, the other way round from SyncKey.
    vuskButton2->setDefault(true);
    vuskButton1->setCancel(true);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(T_Server, 0, 1);
    fields->addWidget(Label2, 0, 2);
    fields->addWidget(T_Port, 0, 3);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(T_User, 1, 1);
    fields->addWidget(Label4, 2, 0);
    fields->addWidget(T_Passwd, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(vuskButton1);
    buttons->addWidget(vuskButton2);
    auto* form = new QVBoxLayout(this);
    form->addLayout(fields);
    form->addLayout(buttons);
    Forms::FixedDialog(this);
    setTabOrder(T_Server, T_Port);
    setTabOrder(T_Port, T_User);
    setTabOrder(T_User, T_Passwd);
    // Ok follows the password although Abbrechen stands to its left, so Tab leads from the last
    // field straight to Ok.
    setTabOrder(T_Passwd, vuskButton2);
    setTabOrder(vuskButton2, vuskButton1);

    connect(vuskButton2, &vuskButton::Click, this, [this] {
        // Set before hide(), which lets a waiting exec() return.
        Tag = QStringLiteral("*");
        hide();
    });
    connect(vuskButton1, &vuskButton::Click, this, [this] { reject(); });
}

// Replaces the base behaviour, so that Esc and closing empty Tag just as Abbrechen does.
void SyncProxy::reject()
{
    Tag.clear();
    hide();
}
