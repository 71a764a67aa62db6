/*
 * Builds the six option pages in code and keeps them in shape; no setting is read or stored here.
 * The constructor creates the pages, then the controls on them, replaces the German captions when
 * translation is on, and connects the signals last. layoutPages() places the controls that follow
 * the panel size, while the proxy rows, check boxes and radio buttons keep the places given in the
 * constructor. Code that sets the proxy box itself must call Check_HTTPProxy_Click() afterwards to
 * bring the four fields in line.
 */
#include "dialogs/SyncOptions.h"

#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "dialogs/LinkLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

using DialogParts::Bold;
using DialogParts::Label;

} // namespace

SyncOptions::SyncOptions(QWidget* owner)
    : PagedDialog(owner, StdRes::TranslationOn() ? T(2021) : QStringLiteral("Optionen"))
{

    // names and pages run in step: entry i of names is the caption of the page stored through
    // entry i of pages. A new page needs an entry in both and a higher loop count.
    const qint16 names[] = {3157, 3080, 3151, 2026, 3050, 2006};
    QFrame** pages[] = {&Picture2, &Picture5, &Picture6, &Picture7, &Picture8, &Picture9};
    for (int i = 0; i < 6; ++i)
        *pages[i] = addPage(T(names[i]));

    Check_ExtSync = new QCheckBox(QStringLiteral(".sync-Daten mit Tandrel verknüpfen"), Picture2);
    Check_ExtSync->setTristate(true);
    Check_ExtSync->move(8, 8);
    Check_ExtCrypt = new QCheckBox(QStringLiteral("Verschlüsselung/Entschlüsselung von Dateien"), Picture2);
    Check_ExtCrypt->setTristate(true);
    Check_ExtCrypt->move(8, 32);
    Label10 = Label(T(3007), Picture2, true);
    DialogParts::Grey(Label10);

    Label6 = Label(QStringLiteral("Diff-Tool:"), Picture5);
    T_Diff = new QLineEdit(Picture5);
    Label6->setBuddy(T_Diff);
    vuskButton3 = DialogParts::Button(QStringLiteral("..."), QString(), Picture5);
    Label1 = Label(T(3009), Picture5, true);
    Label8 = Label(QStringLiteral("Empfohlen wird das Vergleichsprogramm Meld (Debian-Paket „meld“)."), Picture5, true);
    Label7 = new LinkLabel(QString(), Picture5);

    Check_HTTPProxy = new QCheckBox(QStringLiteral("HTTP-Proxy:"), Picture6);
    Bold(Check_HTTPProxy);
    Check_HTTPProxy->move(8, 8);
    Label11 = Label(QStringLiteral("Server:"), Picture6);
    T_Server = new QLineEdit(Picture6);
    Label15 = Label(QStringLiteral("Port:"), Picture6);
    T_Port = new QLineEdit(Picture6);
    Label14 = Label(QStringLiteral("Benutzer:"), Picture6);
    T_User = new QLineEdit(Picture6);
    Label13 = Label(QStringLiteral("Passwort:"), Picture6);
    T_Passwd = new QLineEdit(Picture6);
    T_Passwd->setEchoMode(QLineEdit::Password);
    const std::array<std::pair<QLabel*, QLineEdit*>, 4> proxyRows{
        {{Label11, T_Server}, {Label15, T_Port}, {Label14, T_User}, {Label13, T_Passwd}}};
    // The rows start at 38, 66, 94 and 122. Each caption sits 3 pixels lower than its field so
    // that the texts line up.
    int y = 38;
    for (const auto& [caption, field] : proxyRows) {
        caption->setGeometry(26, y + 3, 80, 20);
        caption->setBuddy(field);
        field->setGeometry(110, y, field == T_Port ? 70 : 180, 22);
        y += 28;
    }

    Label12 = Label(QStringLiteral("Sync-ID:"), Picture7);
    Bold(Label12);
    T_ID = new QLineEdit(Picture7);
    Label12->setBuddy(T_ID);
    Label16 = Label(T(3008), Picture7, true);

    Frame1 = new QGroupBox(QStringLiteral("Index-Datei aus Sync-Verzeichnis laden"), Picture8);
    Option1[0] = new QRadioButton(QStringLiteral("bei jedem Zugriff"), Frame1);
    Option1[1] = new QRadioButton(QStringLiteral("einmal pro Sitzung (Achtung bei gleichzeitigem Zugriff)"), Frame1);
    // Radio buttons with the same parent exclude each other, here through Frame1. One is ticked
    // from the start, so the pair always has an answer.
    Option1[0]->setChecked(true);
    Option1[0]->move(10, 22);
    Option1[1]->move(10, 44);
    Frame2 = new QGroupBox(QStringLiteral("nach neuen Dateien suchen"), Picture8);
    Check1 = new QCheckBox(QStringLiteral("bei \"Konfiguration\""), Frame2);
    Check2 = new QCheckBox(QStringLiteral("bei \"Vorschau\""), Frame2);
    Check3 = new QCheckBox(QStringLiteral("beim Abgleich"), Frame2);
    y = 22;
    for (QCheckBox* box : {Check1, Check2, Check3}) {
        box->setChecked(true);
        box->move(10, y);
        y += 22;
    }

    Label18 = Label(QStringLiteral("Sprache:"), Picture9);
    Bold(Label18);
    ListSprache = new QListWidget(Picture9);
    Label18->setBuddy(ListSprache);

    // Replaces captions that were set as plain German text above. Those taken through T() at once,
    // such as Label10, need no second pass.
    if (StdRes::TranslationOn()) {
        const auto colon = [](qint16 number) { return T(number) + QLatin1Char(':'); };
        Check_HTTPProxy->setText(colon(1042));
        Label11->setText(colon(2025));
        Label15->setText(colon(1064));
        Label14->setText(colon(1031));
        Label13->setText(colon(1063));
        Frame2->setTitle(T(1059));
        Check3->setText(T(1030));
        Check2->setText(T(1028));
        Check1->setText(T(1027));
        Frame1->setTitle(T(1044));
        Option1[1]->setText(T(1037));
        Option1[0]->setText(T(1029));
        Label18->setText(colon(2006));
        Label12->setText(colon(2026));
        Label8->setText(T(1036) + QStringLiteral(": "));
        Label6->setText(colon(2012));
        Check_ExtCrypt->setText(T(1078));
        Check_ExtSync->setText(T(1014));
    }

    // clicked is sent when the user clicks, not by setChecked(), hence the direct calls to the
    // slot at the end of the constructor and in SyncOptionsSettings::Fill().
    connect(Check_HTTPProxy, &QCheckBox::clicked, this, &SyncOptions::Check_HTTPProxy_Click);
    connect(vuskButton3, &vuskButton::Click, this, &SyncOptions::pickDiffProgram);

    // The designed 7350 x 4665 twips, a little wider for the longer lines of our fonts.
    resize(560, 4665 / 15);
    setMinimumSize(420, 300);
    // layoutPages() uses the pointers set above, so every control has to exist before the pages
    // are laid out.
    finishPages();
    // The box starts unticked, so this greys the four proxy fields.
    Check_HTTPProxy_Click();
}

void SyncOptions::Check_HTTPProxy_Click()
{
    const bool on = Check_HTTPProxy->isChecked();
    for (QLineEdit* field : {T_Server, T_Port, T_User, T_Passwd})
        field->setEnabled(on);
}

// Lets the user choose the difference program, starting from the folder and name now in the field.
// folder is the start value and, after the call, the folder of the choice, so it is joined with
// the name again. An empty answer leaves the field as it was.
void SyncOptions::pickDiffProgram()
{
    QString folder = StdModul::ParentPath(T_Diff->text());
    // Both entries use the pattern "*", so they differ in their caption alone.
    const QString filter = T(3015) + QStringLiteral("|*|") + T(3238) + QStringLiteral("|*");
    const QString file =
        StdDialoge::OpenFileDialog(this, T(2012), folder, StdModul::FileName(T_Diff->text()), filter, QString());
    if (file.isEmpty())
        return;
    // With a start folder the dialog gives the name alone and the chosen folder apart.
    T_Diff->setText(folder.isEmpty() ? file : StdModul::AddSeparator(folder) + file);
}

void SyncOptions::layoutPages(int panelWidth, int panelHeight)
{
    // Leaves a margin of 8 on each side: a panel 400 wide gives 384.
    const int inner = panelWidth - 2 * 8;
    Label10->setGeometry(8, 62, inner, panelHeight - 70);
    Label6->setGeometry(8, 11, 60, 20);
    // With inner at 384 the field is 286 wide and ends at 358; the button then runs from 364 to
    // 392, the right margin.
    T_Diff->setGeometry(72, 8, inner - 64 - 34, 22);
    vuskButton3->setGeometry(8 + inner - 28, 7, 28, 24);
    Label1->setGeometry(8, 40, inner, 84);
    Label8->setGeometry(8, 128, inner, 36);
    Label7->setGeometry(8, 166, inner, 20);
    Label12->setGeometry(8, 10, inner, 20);
    T_ID->setGeometry(8, 32, inner, 22);
    Label16->setGeometry(8, 64, inner, panelHeight - 70);
    Frame1->setGeometry(8, 4, inner, 72);
    Frame2->setGeometry(8, 82, inner, 94);
    Label18->setGeometry(8, 10, inner, 20);
    // At most 220 wide and at least 60 high; the lower limit takes over once the panel is less
    // than 100 high.
    ListSprache->setGeometry(8, 32, qMin(inner, 220), qMax(60, panelHeight - 40));
}
