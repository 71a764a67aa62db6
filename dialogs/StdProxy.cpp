/*
 * Turns a proxy text into editable fields and back, and reports which button closed the form.
 * StdProxyPrompt carries the client's fields in: setProxy splits the text, setReason explains the
 * status, exec() waits for an answer and Proxy() builds the new text. setProxy has to run before
 * setReason, because at 407 the reason ticks the proxy box and picks the login field by what the
 * user box already holds. Ticking the box runs Check1_Click, which enables the fields and proposes
 * the environment's proxy while no server is entered.
 */
#include "dialogs/StdProxy.h"

#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRes.h"
#include "controls/draw/vuskIcon.h"
#include "transport/ProxyPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {

// The dialog behind the HTTP client's prompt: filled from the client's fields, shown modally over the active
// window with the normal pointer, read back.
class StdProxyPrompt : public ProxyPrompt
{
public:
    void ShowProxy(StdProxyFields& fields) override
    {
        StdProxy dialog(QApplication::activeWindow());
        dialog.C_Offline->setVisible(fields.C_OfflineVisible);
        dialog.setProxy(fields.Proxy);
        dialog.setReason(fields.Status, fields.Reason);
        if (!fields.Caption.isEmpty())
            dialog.setWindowTitle(fields.Caption);
        // Override cursors form a stack: the arrow covers a busy pointer set earlier, and the
        // restore after exec() takes off just this one entry, so the two calls must stay paired.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        dialog.exec();
        QGuiApplication::restoreOverrideCursor();
        // The fields are written back whichever button closed the form, so after a cancel they
        // hold the edited proxy too; Tag alone tells the answers apart.
        fields.Tag = dialog.Tag;
        fields.Proxy = dialog.Proxy();
        fields.SaveProxy = dialog.SaveProxy();
    }
};

// The reason's room under the headline: three lines.
constexpr int kReasonHeight = 48;

// The picture is forced to 32 by 32, the size of Picture1, without keeping its proportions. The
// pixmap is a copy, so the icon object may end with the call.
QPixmap headIcon()
{
    vuskIcon icons;
    return QPixmap::fromImage(icons.GetIcon(QStringLiteral("web")).scaled(32, 32));
}

} // namespace

StdProxy::StdProxy(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Picture1(new QLabel(this))
    , Label1(new QLabel(QStringLiteral("Verbindung nicht erfolgreich"), this))
    , Label6(new QLabel(this))
    , Frame1(new QFrame(this))
    , Check1(new QCheckBox(QStringLiteral("Proxy-Server verwenden"), this))
    , Label2(new QLabel(QStringLiteral("Server:"), Frame1))
    , Text1(new QLineEdit(Frame1))
    , Label3(new QLabel(QStringLiteral("Port:"), Frame1))
    , Text2(new QLineEdit(Frame1))
    , Label4(new QLabel(QStringLiteral("Benutzer:"), Frame1))
    , Text3(new QLineEdit(Frame1))
    , Label5(new QLabel(QStringLiteral("Passwort:"), Frame1))
    , Text4(new QLineEdit(Frame1))
    , Check2(new QCheckBox(QStringLiteral("Einstellung speichern"), this))
    , C_Offline(new QPushButton(QStringLiteral("Offline arbeiten"), this))
    , Command1(new QPushButton(QStringLiteral("Abbrechen"), this))
    , Command2(new QPushButton(QStringLiteral("Wiederholen"), this))
{
    setWindowTitle(QStringLiteral("Verbindung"));
    // Everything below the reason line stands kReason pixels lower than without it.
    constexpr int kReason = 40;
    // The reason label runs from 44 to 92 and the check box starts at 53 + 40 = 93, so three lines
    // just fit; fitReason makes room for more.
    setFixedSize(330, 254 + kReason);

    Picture1->setGeometry(12, 12, 32, 32);
    Picture1->setPixmap(headIcon());
    QFont head = Label1->font();
    head.setPointSize(12);
    head.setBold(true);
    Label1->setFont(head);
    Label1->setGeometry(56, 14, 262, 28);
    Label6->setGeometry(56, 44, 262, kReasonHeight);
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    Frame1->setGeometry(12, 62 + kReason, 306, 116);
    // The box sits on the frame's upper edge and covers the line behind its text.
    Check1->setGeometry(22, 53 + kReason, Check1->sizeHint().width() + 4, 18);
    Check1->setAutoFillBackground(true);
    // Check1 belongs to the dialog and not to Frame1, so it has to lie above the frame for its
    // filled background to hide the line.
    Check1->raise();

    Label2->setGeometry(10, 22, 62, 20);
    Text1->setGeometry(74, 20, 120, 22);
    Label3->setGeometry(202, 22, 34, 20);
    Text2->setGeometry(238, 20, 58, 22);
    Label4->setGeometry(10, 52, 62, 20);
    Text3->setGeometry(74, 50, 222, 22);
    Label5->setGeometry(10, 82, 62, 20);
    Text4->setGeometry(74, 80, 222, 22);
    Text4->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(Text1);
    Label3->setBuddy(Text2);
    Label4->setBuddy(Text3);
    Label5->setBuddy(Text4);

    Check2->setGeometry(12, 186 + kReason, 300, 20);
    C_Offline->setGeometry(12, 218 + kReason, 102, 26);
    Command1->setGeometry(122, 218 + kReason, 94, 26);
    Command2->setGeometry(224, 218 + kReason, 94, 26);
    Command2->setDefault(true);
    Command2->setAutoDefault(true);
    Command1->setAutoDefault(false);
    C_Offline->setAutoDefault(false);

    setTabOrder(Check1, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Check2);
    setTabOrder(Check2, C_Offline);
    setTabOrder(C_Offline, Command1);
    setTabOrder(Command1, Command2);

    loadCaptions();
    // The box starts unticked and toggled fires on a change alone, so the first call is made by
    // hand to disable the fields.
    Check1_Click();
    connect(Check1, &QCheckBox::toggled, this, &StdProxy::Check1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { answer(QStringLiteral("*")); });
    connect(Command1, &QPushButton::clicked, this, [this] { answer(QString()); });
    connect(C_Offline, &QPushButton::clicked, this, [this] { answer(QStringLiteral("-")); });

    // Shown, it stands centred on the window whose request failed (on the screen without one).
}

// Without a translation the German texts from the constructor stay. The field texts get their
// colon here.
void StdProxy::loadCaptions()
{
    if (!StdRes::TranslationOn())
        return;
    setWindowTitle(StdRes::GetText(3285));
    C_Offline->setText(StdRes::GetText(9075));
    Command2->setText(StdRes::GetText(1193));
    Command1->setText(StdRes::GetText(2007));
    Check1->setText(StdRes::GetText(9076));
    // The width was measured for the German text; a longer translation would be cut off without
    // this.
    Check1->resize(Check1->sizeHint().width() + 4, Check1->height());
    Check2->setText(StdRes::GetText(9077));
    Label5->setText(StdRes::GetText(1063) + QLatin1Char(':'));
    Label4->setText(StdRes::GetText(1031) + QLatin1Char(':'));
    Label3->setText(StdRes::GetText(1064) + QLatin1Char(':'));
    Label2->setText(StdRes::GetText(2025) + QLatin1Char(':'));
    Label1->setText(StdRes::GetText(9078));
}

// Example: "u:p@host:3128" gives position 4, so the credentials are "u:p" and the rest is
// "host:3128", which splits into server "host" and port "3128".
void StdProxy::setProxy(const QString& text)
{
    // Ticked first: the change runs Check1_Click, which may put the system's proxy into the empty
    // fields, and the texts set below must overwrite that proposal.
    Check1->setChecked(!text.isEmpty());
    QString rest = text;
    QString user;
    QString password;
    // The credentials end at the first "@" that no backslash escapes, the user at the first such ":" in them,
    // as the HTTP client reads the text.
    const qint32 at = StdModul::FindUnescaped(rest, QStringLiteral("@"));
    // The position counts from 1, with 0 or less for no "@"; hence left(at - 1) stops before the
    // sign and mid(at) starts behind it.
    if (at > 0) {
        QString credentials = rest.left(at - 1);
        rest = rest.mid(at);
        // Taking the user off shortens credentials to what follows the ":", so the password has to
        // be read after this line.
        user = StdHttp::UnscramblePassword(StdModul::GetEscapedToken(credentials, QStringLiteral(":")));
        password = StdHttp::UnscramblePassword(credentials);
    }
    Text3->setText(user);
    Text4->setText(password);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    Text1->setText(colon < 0 ? rest : rest.left(colon));
    Text2->setText(colon < 0 ? QString() : rest.mid(colon + 1));
}

QString StdProxy::Proxy() const
{
    if (!Check1->isChecked())
        return QString();
    QString text;
    // One filled login box is enough to write both parts, so the ":" and the "@" that setProxy
    // looks for are there together. User and password are not trimmed, since blanks may belong to
    // them.
    if (!Text3->text().isEmpty() || !Text4->text().isEmpty())
        text = StdHttp::ScramblePassword(Text3->text()) + QLatin1Char(':') + StdHttp::ScramblePassword(Text4->text()) +
               QLatin1Char('@');
    text += Text1->text().trimmed();
    // "server:" would read as port 0: the separator only comes with a port.
    const QString port = Text2->text().trimmed();
    if (!port.isEmpty())
        text += QLatin1Char(':') + port;
    return text;
}

bool StdProxy::SaveProxy() const
{
    return Check2->isChecked();
}

void StdProxy::setReason(qint16 status, const QString& reason)
{
    QString text;
    if (status == 407) {
        text = QStringLiteral("Der Proxy-Server verlangt eine Anmeldung (407). Tragen Sie Benutzer und Passwort "
                              "ein.");
    } else if (status == 403) {
        text = QStringLiteral("Der Server hat den Zugriff verweigert (403).");
    } else if (status == 0) {
        // The client's reason names what could not be reached: the server or the proxy.
        text = reason.isEmpty() ? QStringLiteral("Der Server ist nicht erreichbar") : reason;
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
    } else {
        // Other statuses show the client's reason unchanged, without the full stop added for
        // status 0.
        text = reason;
    }
    Label6->setText(text);
    // Measured after the text is set, because the height needed depends on it.
    fitReason();
    if (status == 407) {
        // A disabled field takes no focus, so the box is ticked first. If it was unticked and no
        // server is entered, this also proposes the system's proxy.
        Check1->setChecked(true);
        (Text3->text().isEmpty() ? Text3 : Text4)->setFocus();
    }
}

QPair<QString, QString> StdProxy::SystemProxy(const QString& environmentValue)
{
    QString value = environmentValue.trimmed();
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        value = value.mid(scheme + 3);
    // Without a "/" indexOf gives -1, and left(-1) returns the whole text; likewise a missing "@"
    // below gives mid(0).
    value = value.left(value.indexOf(QLatin1Char('/')));
    // A login in the value is not proposed: the user field takes the user's own name.
    value = value.mid(value.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {value, QString()};
    return {value.left(colon), value.mid(colon + 1)};
}

// A text needing 64 pixels gives 64 - 48 = 16, and everything below and the dialog itself move by
// 16. A later short text gives 48 - 64 = -16 and takes that back, so repeated calls do not add up.
void StdProxy::fitReason()
{
    // A refused certificate names where to put the issuer: four lines and more, which must not end under the box.
    const int grow = std::max(kReasonHeight, Label6->heightForWidth(Label6->width())) - Label6->height();
    if (grow == 0)
        return;
    Label6->resize(Label6->width(), Label6->height() + grow);
    // The labels and fields inside Frame1 are its children and move with it, so they are not
    // listed.
    for (QWidget* below : std::initializer_list<QWidget*>{Frame1, Check1, Check2, C_Offline, Command1, Command2})
        below->move(below->x(), below->y() + grow);
    setFixedSize(width(), height() + grow);
}

void StdProxy::Check1_Click()
{
    const bool on = Check1->isChecked();
    for (QLabel* label : {Label2, Label3, Label4, Label5})
        label->setEnabled(on);
    for (QLineEdit* field : {Text1, Text2, Text3, Text4}) {
        field->setEnabled(on);
        field->setReadOnly(!on);
    }
    // A server already entered survives unticking and ticking again; the environment is asked only
    // for an empty server field.
    if (!on || !Text1->text().isEmpty())
        return;
    // The lower-case name wins; the upper-case one counts when the first is unset or empty.
    QString system = qEnvironmentVariable("http_proxy");
    if (system.isEmpty())
        system = qEnvironmentVariable("HTTP_PROXY");
    const auto [server, port] = SystemProxy(system);
    // The login stays empty until the user types one: a proxy without a login gets no credentials.
    Text1->setText(server);
    Text2->setText(port);
}

// Tag is set before the dialog closes, so whoever reacts to its closing already finds the answer.
// "*" and "-" both end as Accepted, the empty tag as Rejected.
void StdProxy::answer(const QString& tag)
{
    Tag = tag;
    hide();
    QDialog::done(tag.isEmpty() ? Rejected : Accepted);
}

// Goes through answer, which calls QDialog::done directly, so Esc leaves the same state as the
// cancel button and does not come back here.
void StdProxy::reject()
{
    answer(QString());
}

void StdProxy::Install()
{
    // Static, because the client is handed a pointer that has to outlive this call; calling
    // Install again passes the same object.
    static StdProxyPrompt prompt;
    ProxyPrompt::Install(&prompt);
}
