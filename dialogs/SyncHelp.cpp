/*
 * Builds its title and lines once, in the constructor, from the application's version and the
 * translated texts. The version and MakerAddress must therefore be set before the box is made; a
 * later change does not reach it.
 */
#include "dialogs/SyncHelp.h"

#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "dialogs/LinkLabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QVersionNumber>

SyncHelp::SyncHelp(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    const bool translated = StdRes::TranslationOn();
    // The menu's "über..." names the box: "Über Tandrel", without the dots that promise a window.
    QString about = translated ? StdRes::GetText(1075) : QStringLiteral("über...");
    // "über..." becomes "über" and then "Über". The empty check guards about[0], as a translated
    // text might be empty or consist of dots alone.
    while (about.endsWith(QLatin1Char('.')))
        about.chop(1);
    if (!about.isEmpty())
        about[0] = about.at(0).toUpper();
    setWindowTitle(about + QStringLiteral(" Tandrel"));
    const QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());

    Label1 = new QLabel(this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    // The number follows text 1196 directly, so that text has to bring its own blank, while the
    // build text below gets one added.
    Label1->setText((translated ? StdRes::GetText(1196) : QStringLiteral("Tandrel, Version ")) +
                    QString::number(version.majorVersion()) + QLatin1Char('.') +
                    QString::number(version.minorVersion()));
    Label4 = new QLabel(this);
    // Padded to at least five digits: revision 4 gives "00004", a version without a third part
    // gives "00000", and longer numbers are not cut.
    Label4->setText((translated ? StdRes::GetText(2009) + QLatin1Char(' ') : QStringLiteral("Build ")) +
                    QStringLiteral("%1").arg(version.microVersion(), 5, 10, QLatin1Char('0')));
    Label3 = new LinkLabel(MakerAddress, this, Qt::UpArrowCursor);
    // A hidden widget takes no room in the layout, so no gap stays without an address.
    Label3->setVisible(!MakerAddress.isEmpty());

    vuskButton1 = new vuskButton(this);
    vuskButton1->setCaption(translated ? StdRes::GetText(1192) : QStringLiteral("Ok"));
    vuskButton1->setIcon(QStringLiteral("24"));
    vuskButton1->setDefault(true);
    vuskButton1->setCancel(true);
    vuskButton1->setFixedSize(90, 25);
    connect(vuskButton1, &vuskButton::Click, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(Label1);
    layout->addWidget(Label4);
    layout->addWidget(Label3);
    layout->addSpacing(12);
    layout->addWidget(vuskButton1, 0, Qt::AlignHCenter);
    // The dialog keeps the size its contents need, so longer translations widen it and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    vuskButton1->setFocus();
}
