/*
 * Runs a modal folder dialog whose text box and folder browser drive each other. SelectPath builds
 * a new dialog for each call, sets flags and starting path, blocks in exec and reads the answer
 * from Text1. Typing reaches the browser through textChanged, a click there comes back through
 * folderClicked, and m_sync breaks the loop between them. The buttons record the outcome in Tag,
 * which decides what SelectPath returns.
 */
#include "controls/StdSelectPath.h"

#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "controls/vuskFileSelect.h"
#include "transport/vuskConnector.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

int twips(int t)
{
    // 15 twips make a pixel, so the 5070 by 5745 window becomes 338 by 383 pixels; a remainder is
    // dropped.
    return t / 15;
}

// The system menu colour.
constexpr qint32 MenuColour = -2147483644;

} // namespace

StdSelectPath::StdSelectPath(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , LabelVar(new QLabel(QStringLiteral("Bitte geben Sie das Verzeichnis an:"), this))
    , Text1(new QLineEdit(this))
    , vuskFileSelect1(new vuskFileSelect(this))
    , vuskButton1(new vuskButton(this))
    , vuskButton2(new vuskButton(this))
{
    setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
    setFixedSize(twips(5070), twips(5745));
    LabelVar->move(twips(120), twips(120));
    LabelVar->adjustSize();
    Text1->setGeometry(twips(120), twips(360), twips(4815), twips(285));
    vuskFileSelect1->setGeometry(twips(120), twips(720), twips(4815), twips(4335));
    vuskButton1->setGeometry(twips(1800), twips(5280), twips(1455), twips(375));
    vuskButton2->setGeometry(twips(3480), twips(5280), twips(1455), twips(375));
    vuskButton1->setCaption(QStringLiteral("Abbrechen"));
    vuskButton1->setIcon(QStringLiteral("22"));
    vuskButton1->setCancel(true);
    vuskButton2->setCaption(QStringLiteral("Ok"));
    vuskButton2->setIcon(QStringLiteral("24"));
    vuskButton2->setDefault(true);
    for (vuskButton* button : {vuskButton1, vuskButton2})
        button->setBackColor(MenuColour);
    LabelVar->setBuddy(Text1);
    setTabOrder(Text1, vuskFileSelect1);
    setTabOrder(vuskFileSelect1, vuskButton1);
    setTabOrder(vuskButton1, vuskButton2);

    if (StdRes::TranslationOn()) {
        setWindowTitle(StdRes::GetText(1187));
        vuskButton2->setCaption(StdRes::GetText(1192));
        vuskButton1->setCaption(StdRes::GetText(2007));
        LabelVar->setText(StdRes::GetText(1188));
        LabelVar->adjustSize();
    }
    vuskFileSelect1->setFlags(QStringLiteral("onlypath"));
    vuskFileSelect1->Register(QStringLiteral("outlook"), QStringLiteral("Outlook"), QStringLiteral("outlook://"));

    connect(Text1, &QLineEdit::textChanged, this, &StdSelectPath::textChanged);
    connect(vuskFileSelect1, &vuskFileSelect::Click, this, &StdSelectPath::folderClicked);
    connect(vuskFileSelect1, &vuskFileSelect::Extension, this, &StdSelectPath::listOutlook);
    connect(vuskButton2, &vuskButton::Click, this, [this] {
        Tag = QStringLiteral("*");
        accept();
    });
    connect(vuskButton1, &vuskButton::Click, this, [this] {
        Tag.clear();
        reject();
    });
}

QString StdSelectPath::SelectPath(QObject* frm, const QString& cap, const QString& pfd, const QString& flg)
{
    QWidget* owner = nullptr;
    // A null frm, or an object that is not a widget, leaves the dialog without an owner.
    if (auto* widget = qobject_cast<QWidget*>(frm))
        owner = widget->window();
    StdSelectPath dialog(owner);
    if (!cap.isEmpty())
        dialog.setWindowTitle(cap);
    // The flags go first because setText fires textChanged, which moves the browser at once. An
    // empty pfd does not change the new box, so no signal fires and the browser is not moved.
    dialog.vuskFileSelect1->setFlags(QStringLiteral("onlypath ") + flg);
    dialog.Text1->setText(pfd);
    dialog.Text1->setFocus();
    dialog.exec();
    // Tag starts empty, so an end other than Ok gives "". Ok on an empty box gives "" as well, and
    // the caller cannot tell the two apart.
    return dialog.Tag == QLatin1String("*") ? dialog.Text1->text() : QString();
}

void StdSelectPath::textChanged(const QString& text)
{
    // A Click emitted while SelectPath runs must not reach the box, or it could replace a
    // half-typed path.
    m_sync = false;
    vuskFileSelect1->SelectPath(text);
    m_sync = true;
}

void StdSelectPath::folderClicked(const QString& path)
{
    // setText fires textChanged in turn, which hands the path back to the browser once with m_sync
    // off, so the round ends there.
    if (m_sync)
        Text1->setText(path);
}

void StdSelectPath::listOutlook(const QString& pfd, QStringList* lstfiles, QStringList& lstpaths)
{
    vuskConnector connector;
    if (!connector.Connect(pfd))
        return;
    lstpaths.append(connector.ListFolders(pfd));
    if (lstfiles) {
        for (const vuskConnectorItem& item : connector.ListItems(pfd))
            lstfiles->append(item.Name);
    }
    connector.Disconnect();
}

void StdSelectPath::closeEvent(QCloseEvent* event)
{
    // A window the window manager closes counts as cancel.
    Tag.clear();
    QDialog::closeEvent(event);
}
