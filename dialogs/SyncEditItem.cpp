/*
 * Lets the user choose a folder, or just read an item's data, in one form. The text box holds the
 * value that counts: typing moves the browser, and a click in the browser writes the box. Ok goes
 * through okClicked, which may refuse and leave the form open, while cancelling goes through
 * reject. Both set Tag before hiding the form, and the box can still be read afterwards.
 */
#include "dialogs/SyncEditItem.h"

#include "base/Prompter.h"
#include "base/StdRes.h"
#include "controls/StdSelectPath.h"
#include "controls/vuskButton.h"
#include "controls/vuskFileSelect.h"
#include "dialogs/Forms.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Heights arrive in twips and are divided by this without a remainder: 2400 gives 160 pixels, 4600
// gives 306.
constexpr int TwipsPerPixel = 15;
constexpr int DefaultBrowserTwips = 2400;

QLabel* bold(const QString& text)
{
    return Forms::Bold(new QLabel(text));
}

} // namespace

SyncEditItem::SyncEditItem(QWidget* owner)
    : QDialog(owner)
    , Label1(bold(Forms::Text(QStringLiteral("Datei:"), 2010, QStringLiteral(":"))))
    , LabelFile(new QLabel)
    , LabelVar(new QLabel(QStringLiteral("*")))
    , TextVar(new QLineEdit)
    , vuskFileSelect1(new vuskFileSelect)
    , Label2(bold(Forms::Text(QStringLiteral("ID:"), 1165)))
    , LabelID(new QLabel)
    , LabelVersion{bold(Forms::Text(QStringLiteral("Versionsstände:"), 1080, QStringLiteral(":"))),
                   new QLabel,
                   new QLabel,
                   new QLabel}
    , vuskButton1(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("22")))
    , vuskButton2(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("24")))
{
    setWindowTitle(Forms::Text(QStringLiteral("Eigenschaften"), 2013));
    LabelFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelVar->setWordWrap(true);
    LabelVar->setBuddy(TextVar);
    vuskButton2->setDefault(true);
    vuskButton1->setCancel(true);

    auto* id = new QHBoxLayout;
    id->addWidget(Label2);
    id->addWidget(LabelID, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(vuskButton1);
    buttons->addWidget(vuskButton2);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Label1);
    form->addWidget(LabelFile);
    form->addWidget(LabelVar);
    form->addWidget(TextVar);
    form->addWidget(vuskFileSelect1);
    form->addLayout(id);
    for (QLabel* line : LabelVersion)
        form->addWidget(line);
    form->addLayout(buttons);
    vuskFileSelect1->setFixedWidth(420);
    SetBrowserHeight(DefaultBrowserTwips);
    Forms::FixedDialog(this);
    // The order reaches Ok before Abbrechen, although Abbrechen stands to its left.
    setTabOrder(TextVar, vuskFileSelect1);
    setTabOrder(vuskFileSelect1, vuskButton2);
    setTabOrder(vuskButton2, vuskButton1);

    vuskFileSelect1->setFlags(QStringLiteral("onlypath"));
    vuskFileSelect1->Register(QStringLiteral("outlook"), QStringLiteral("Outlook"), QStringLiteral("outlook://"));
    // Below the Outlook root only folders are listed.
    connect(
        vuskFileSelect1, &vuskFileSelect::Extension, this, [](const QString& pfd, QStringList*, QStringList& paths) {
            StdSelectPath::listOutlook(pfd, nullptr, paths);
        });

    // Typing moves the browser; the browser's own selection must not overwrite what is being typed.
    connect(TextVar, &QLineEdit::textChanged, this, [this](const QString& text) {
        // While this is false, a Click that the browser raises during SelectPath is ignored.
        // Without it, typing a path the browser reaches only in part would be replaced by the
        // folder above it.
        m_pickerLinked = false;
        vuskFileSelect1->SelectPath(text);
        m_pickerLinked = true;
    });
    // A click by the user sets the text, whose change calls SelectPath with the link off, so the
    // two handlers do not chase each other.
    connect(vuskFileSelect1, &vuskFileSelect::Click, this, [this](const QString& folder) {
        if (m_pickerLinked)
            TextVar->setText(folder);
    });
    connect(vuskButton1, &vuskButton::Click, this, [this] { reject(); });
    connect(vuskButton2, &vuskButton::Click, this, &SyncEditItem::okClicked);
}

void SyncEditItem::Init(const QString& path)
{
    // Setting the text moves the browser (see the text's change); the proposal stays as given even where
    // the browser can only reach a folder above it.
    TextVar->setText(path);
}

void SyncEditItem::SetBrowserHeight(int twips)
{
    vuskFileSelect1->setFixedHeight(twips / TwipsPerPixel);
}

// Size 1234 and checksum "A1B2" give "<date>, 1234 Bytes, CRC=A1B2  <state>"; an empty checksum
// drops its part together with the comma.
QString SyncEditItem::VersionLine(const QString& date, qint64 size, const QString& crc, const QString& state)
{
    QString line = date + QStringLiteral(", ") + QString::number(size) + QStringLiteral(" Bytes");
    if (!crc.isEmpty())
        line += QStringLiteral(", CRC=") + crc;
    return line + QStringLiteral("  ") + state;
}

// The lines are checked on showing because the caller fills them after construction. The loop
// starts at 1, so the heading is left as the caller set it.
void SyncEditItem::showEvent(QShowEvent* event)
{
    // Empty version lines take no room.
    for (std::size_t i = 1; i < LabelVersion.size(); ++i)
        LabelVersion[i]->setVisible(!LabelVersion[i]->text().isEmpty());
    QDialog::showEvent(event);
}

void SyncEditItem::reject()
{
    // Cleared so that a "*" from an earlier Ok on the same form does not count as the answer now.
    Tag.clear();
    hide();
}

// Tag is set only once the checks have passed; each early return leaves the form open for another
// try.
void SyncEditItem::okClicked()
{
    // isHidden means that the box itself was hidden by a call; isVisible would also be false while
    // merely the window is not shown.
    if (TextVar->isHidden()) {
        TextVar->clear();
    } else if (TextVar->text().isEmpty()) {
        Prompter::MsgBox(StdRes::GetText(4048) + QStringLiteral("!"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         windowTitle());
        // A disabled box skips the folder check below, since the user could not correct its text.
        return;
    } else if (TextVar->isEnabled() && !makeMissingFolder()) {
        TextVar->setFocus();
        TextVar->selectAll();
        return;
    }
    Tag = QStringLiteral("*");
    hide();
}

// Returns true when Ok may go on. The cleaned path serves the test and the messages, while TextVar
// keeps what was typed: "/data/a/../b/" is tested as "/data/b".
bool SyncEditItem::makeMissingFolder()
{
    // A local folder that is not there is said at once, not when the first file cannot arrive in it: made on
    // "Ja", typed again on "Nein".
    const QString folder = QDir::cleanPath(TextVar->text());
    if (!folder.startsWith(QLatin1Char('/')) || QFileInfo(folder).isDir())
        return true;
    const QString named = QStringLiteral("„") + folder + QStringLiteral("“");
    if (Prompter::MsgBox(QStringLiteral("Das Verzeichnis ") + named + QStringLiteral(" gibt es nicht.\n\nAnlegen?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         windowTitle()) != Prompter::Answer::Yes)
        return false;
    // mkpath also makes the missing folders above, so one "Ja" covers a whole new branch.
    if (QDir().mkpath(folder))
        return true;
    Prompter::MsgBox(QStringLiteral("Das Verzeichnis ") + named + QStringLiteral(" konnte nicht angelegt werden."),
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Critical,
                     windowTitle());
    return false;
}
