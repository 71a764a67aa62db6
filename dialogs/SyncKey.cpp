/*
 * Builds the key prompt and wires it: typing switches Ok on and off, Ok marks Tag and hides the
 * form, and Abbrechen, Esc and closing end in reject(), which empties Tag and hides it as well.
 * T_Key keeps the typed text after the form is hidden.
 */
#include "dialogs/SyncKey.h"

#include "controls/vuskButton.h"
#include "dialogs/Forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SyncKey::SyncKey(QWidget* owner)
    : QDialog(owner)
    , Label1(new QLabel(Forms::Text(QStringLiteral("Schlüssel (max. 16 Zeichen):"), 9015)))
    , T_Key(new QLineEdit)
    , Label2(new QLabel(Forms::Text(QStringLiteral("falscher Schlüssel!"), 1039, QStringLiteral("!"))))
    , vuskButton2(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("22")))
    , vuskButton1(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("24")))
{
    setWindowTitle(Forms::Text(QStringLiteral("Verschlüsselung"), 2028));
    T_Key->setMaxLength(16);
    // The key opens every data file: nobody looking over the shoulder reads it.
    T_Key->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(T_Key);
    Label2->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label2->setAlignment(Qt::AlignCenter);
    // Its room is kept while hidden: after a wrong key the prompt comes back where and as large as it was.
    QSizePolicy keepRoom = Label2->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    // sizePolicy() gave a copy, so the change takes effect once it is set back.
    Label2->setSizePolicy(keepRoom);
    Label2->hide();
    vuskButton1->setDefault(true);
    // textChanged is not sent for a box that starts out empty, so the first state is set by hand.
    vuskButton1->setEnabled(false);
    vuskButton2->setCancel(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(vuskButton2);
    buttons->addStretch();
    buttons->addWidget(vuskButton1);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Label1);
    form->addWidget(T_Key);
    form->addWidget(Label2);
    form->addLayout(buttons);
    T_Key->setMinimumWidth(240);
    Forms::FixedDialog(this);
    setTabOrder(T_Key, vuskButton1);
    setTabOrder(vuskButton1, vuskButton2);

    connect(T_Key, &QLineEdit::textChanged, this, [this](const QString& text) {
        vuskButton1->setEnabled(!text.isEmpty());
    });
    connect(vuskButton1, &vuskButton::Click, this, [this] {
        // Set before hide(), which ends a running exec(). That returns 0 even after Ok, so Tag has
        // to tell the two endings apart.
        Tag = QStringLiteral("*");
        hide();
    });
    connect(vuskButton2, &vuskButton::Click, this, [this] { reject(); });
}

// Also takes back the "*" of an earlier Ok when the same form is shown again and then cancelled.
void SyncKey::reject()
{
    Tag.clear();
    hide();
}
