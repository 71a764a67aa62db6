/*
 * Builds a modal dialog for the special options of a sync configuration and moves the values
 * between its controls and the caller's document and flags. Edit drives the flow: the constructor
 * creates the pages, their widgets and the signal connections, fill copies the context into the
 * controls, exec shows them, and afterwards store writes them back if Tag is "*". Since the
 * signals are connected before fill runs, setting a control there can already start a handler. The
 * file name pattern is the shared state of the "Dateinamen" page: the option buttons write it and
 * editing it reselects the buttons. Activate reapplies the chosen option and rebuilds the prompt
 * list on each show and after the folder chooser or rule editor.
 */
#include "dialogs/SyncWizardEx.h"

#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdPPP.h"
#include "base/StdRes.h"
#include "controls/draw/OleColor.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleFlags.h"
#include "core/vuskSyncModulePrompts.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Flags.h"
#include "dialogs/PromptPage.h"
#include "dialogs/vuskUmfang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

using DialogParts::Bold;
using DialogParts::Grey;
using DialogParts::Label;

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// A designed caption, or its numbered text and the suffix while another language is loaded.
QString caption(const char* german, qint16 number, const QString& suffix = QString())
{
    // The German literals hold umlauts as UTF-8, hence fromUtf8. The suffix joins only the
    // numbered text, because the literal already ends as wanted: "Dateiname:" stands as it is,
    // while text 1001 gets its ":" appended.
    return StdRes::TranslationOn() ? T(number) + suffix : QString::fromUtf8(german);
}

// The patterns of the four storage options, and their help texts.
const QString kPatterns[5] = {QString(),
                              QStringLiteral("[ID][EXT]"),
                              QStringLiteral("[FILE][EXT]"),
                              QStringLiteral("[SUBPATH][FILE][EXT]"),
                              QStringLiteral("[VERSION]/[ID][EXT]")};
// Indexed like kPatterns and Option2, so the three must keep the same order; slot 0 is a filler.
// The numbers do not ascend: option 2 takes text 3196 and option 3 takes 3195.
const qint16 kHelpTexts[5] = {0, 3194, 3196, 3195, 3368};

// The layout is installed on the page at once, so widgets added to it later become children of the
// page, which then owns them.
QVBoxLayout* column(QFrame* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    return layout;
}

// The row is created without a parent; addLayout hands its ownership to the column, and widgets
// put into it still become children of the page.
QHBoxLayout* row(QVBoxLayout* parent)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(6);
    parent->addLayout(layout);
    return layout;
}

QCheckBox* check(const QString& text, QVBoxLayout* layout)
{
    auto* box = new QCheckBox(text);
    layout->addWidget(box);
    return box;
}

QLabel* boldLabel(const QString& text, QVBoxLayout* layout, bool wrap = false)
{
    QLabel* label = Label(text, nullptr, wrap);
    Bold(label);
    layout->addWidget(label);
    return label;
}

// A picked program is the start of a command line: a path with a blank or a quote goes in quotes, so it
// is not cut at the blank.
QString commandPath(const QString& path)
{
    if (path.contains(QLatin1Char(' ')) || path.contains(QLatin1Char('\t')) || path.contains(QLatin1Char('"')))
        return QLatin1Char('"') + path + QLatin1Char('"');
    return path;
}

} // namespace

// The pages must exist before the build methods put layouts on them, and connectPages must come
// after all of those because it dereferences widgets from several pages. The controls hold only
// defaults until fill runs.
SyncWizardEx::SyncWizardEx(QWidget* owner)
    : PagedDialog(owner, caption("spezielle Optionen", 1073))
{
    Picture1 = addPage(T(3282));
    Picture2a = addPage(T(3283));
    Picture2b = addPage(T(3284));
    Picture2c = addPage(T(3285));
    Picture3 = addPage(T(3246));
    Picture4 = addPage(T(3286));
    Picture5 = addPage(T(3366));
    Picture6b = addPage(T(3192));
    Picture7 = addPage(T(3339));

    // "Nachfrage"
    Prompts = new PromptPage;
    auto* whole = new QVBoxLayout(Picture1);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(Prompts);

    // "Filter"
    vuskUmfang1 = new vuskUmfang;
    whole = new QVBoxLayout(Picture3);
    whole->setContentsMargins(6, 6, 6, 6);
    whole->addWidget(vuskUmfang1);
    vuskUmfang1->setBackColor(OleColors::ButtonFace);
    connect(vuskUmfang1, &vuskUmfang::EditorClosed, this, &SyncWizardEx::Activate);

    buildScopePage();
    buildRunPage();
    buildConnectionPage();
    buildFileNamePage();
    buildDeltaSyncPage();
    buildVersionPage();
    buildScriptPage();
    connectPages();

    QString entries = StdPPP::ListEntries();
    // The loop relies on GetLine taking the line it returns off entries; nothing else shortens the
    // string.
    while (!entries.isEmpty())
        ComboPPP->addItem(StdModul::GetLine(entries));
    // A combo box selects the first item added to it. Index -1 clears that, so no dial-up entry
    // appears chosen unless fill sets one.
    ComboPPP->setCurrentIndex(-1);

    // The height works out at 4695 / 15 + 60 = 313 + 60 = 373 pixels.
    resize(690, 4695 / 15 + 60);
    finishPages();
}

// "Umfang"
void SyncWizardEx::buildScopePage()
{
    QVBoxLayout* page = column(Picture2a);
    Label10 = boldLabel(caption("Im Sync-Verzeichnis zusätzlich folgende Information ablegen:", 1137), page, true);
    Check_Version = check(caption("Datei-Versionsinformation (nur informativ für Aktualisierung)", 1135), page);
    Check_Attribute = check(caption("Datei-Attribute (Archiv,Readonly,Hidden,System) übertragen", 1134), page);
    Label11 = boldLabel(caption("Benutzeroberfläche:", 1136), page);
    Check_Admin = check(caption("Menüpunkt \"Konfiguration\" ausblenden", 1056), page);
    Label16 = boldLabel(caption("ActiveX-Komponenten und -DLLs (.ocx, .dll) ", 1018, QStringLiteral(" ")), page);
    Check_RegisterOcx = check(caption("nach dem Download in der Registry registrieren", 1058), page);
    Check_RegisterOcx->setToolTip(QStringLiteral("Unter Linux ohne Wirkung: hier gibt es nichts zu registrieren."));
    Label18 = boldLabel(caption("Verschlüsselung", 2028), page);
    QHBoxLayout* line = row(page);
    Label19 = Label(caption("Dateiendung:", 9006), nullptr);
    T_Encrypt = new QLineEdit;
    T_Encrypt->setMaximumWidth(100);
    Label19->setBuddy(T_Encrypt);
    line->addWidget(Label19);
    line->addWidget(T_Encrypt);
    line->addStretch();
    page->addStretch();
}

// "Beim Abgleich"
void SyncWizardEx::buildRunPage()
{
    QVBoxLayout* page = column(Picture2b);
    Label9 = boldLabel(caption("Beim Löschen von Dateien:", 1185), page);
    const char* deleteTexts[] = {
        "Dateien endgültig löschen", "Dateien in den Papierkorb verschieben", "Dateien verschieben nach:"};
    // The position in these arrays is the value kept in deleteflag: 0 deletes for good, 1 moves to
    // the recycle bin, 2 moves to a folder. Reordering them would change the meaning of stored
    // configurations.
    const qint16 deleteNumbers[] = {1184, 1183, 1182};
    for (int i = 0; i < 3; ++i)
        OptionDelete[i] = new QRadioButton(caption(deleteTexts[i], deleteNumbers[i]));
    // Checked before connectPages runs, so no handler reacts; that is why the folder box is
    // disabled by hand below.
    OptionDelete[0]->setChecked(true);
    page->addWidget(OptionDelete[0]);
    page->addWidget(OptionDelete[1]);
    QHBoxLayout* line = row(page);
    T_Delete = new QLineEdit;
    T_Delete->setEnabled(false);
    vuskButton7 = DialogParts::Button(QStringLiteral("..."), QString(), nullptr);
    vuskButton7->setFixedSize(28, 24);
    // The third option sits in a row with its folder box but still has the page as its parent
    // widget. Radio buttons exclude each other by parent, not by layout, so all three stay one
    // group.
    line->addWidget(OptionDelete[2]);
    line->addWidget(T_Delete, 1);
    line->addWidget(vuskButton7);
    Check_DelVerz = check(caption("Durch Löschen entstandenes leeres Verzeichnis auch löschen", 1130), page);
    Label5 = boldLabel(caption("Test, ob sich eine Datei geändert hat, basiert auf:", 1133), page);
    line = row(page);
    Check_Date = new QCheckBox(caption("Datei-Datum", 1083));
    Check_Len = new QCheckBox(caption("Datei-Länge", 1082));
    Check_CRC = new QCheckBox(caption("CRC-Check", 1131));
    for (QCheckBox* box : {Check_Date, Check_Len, Check_CRC})
        line->addWidget(box);
    line->addStretch();
    Label13 = boldLabel(caption("Archiv-Bit", 1132), page);
    Check_ResetArchivBitUpload = check(caption("Nach Upload Archivbit zurücksetzen", 1129), page);
    Check_ResetArchivBitDownload = check(caption("Nach Download Archivbit zurücksetzen", 1128), page);
    page->addStretch();
}

// "Verbindung"
void SyncWizardEx::buildConnectionPage()
{
    QVBoxLayout* page = column(Picture2c);
    Check_Reconnect = check(caption("Verbindung nach Abbruch wieder aufnehmen", 1120), page);
    Bold(Check_Reconnect);
    QHBoxLayout* line = row(page);
    T_ReconnectRetries = new QLineEdit;
    T_ReconnectRetries->setMaximumWidth(50);
    Label3 = Label(caption("Versuche im Abstand von ", 1081, QStringLiteral(" ")), nullptr);
    T_ReconnectWait = new QLineEdit;
    T_ReconnectWait->setMaximumWidth(70);
    Label4 = Label(caption("Millisekunden", 1057), nullptr);
    line->addSpacing(20);
    for (QWidget* widget : std::initializer_list<QWidget*>{T_ReconnectRetries, Label3, T_ReconnectWait, Label4})
        line->addWidget(widget);
    line->addStretch();
    // Both boxes start disabled to match the unticked reconnect box; reconnectClicked enables
    // them.
    for (QLineEdit* box : {T_ReconnectRetries, T_ReconnectWait})
        box->setEnabled(false);
    page->addSpacing(10);
    Check_PPPConnect = check(caption("DFÜ-Verbindung herstellen", 1119), page);
    Bold(Check_PPPConnect);
    line = row(page);
    Label8 = Label(caption("Name der DFÜ-Verbindung:", 1121), nullptr);
    ComboPPP = new QComboBox;
    // Editable, so a name that is not among the listed entries can be typed, and fill can show a
    // stored name the list lacks.
    ComboPPP->setEditable(true);
    ComboPPP->setEnabled(false);
    ComboPPP->setMinimumWidth(160);
    Label8->setBuddy(ComboPPP);
    line->addSpacing(20);
    line->addWidget(Label8);
    line->addWidget(ComboPPP, 1);
    // This box is not tied to Check_PPPConnect: it stays usable when no connection is to be made,
    // and store saves its state separately.
    Check_PPPDisconnect = check(caption("nach Abschluß die DFÜ-Verbindung schließen", 1118), page);
    page->addStretch();
}

// "Dateinamen"
void SyncWizardEx::buildFileNamePage()
{
    QVBoxLayout* page = column(Picture4);
    Label6 = Label(caption("Speichern im Sync-Verzeichnis unter:", 1122), nullptr);
    page->addWidget(Label6);
    const char* storageTexts[] = {nullptr,
                                  "Speichern unter eindeutiger ID",
                                  "Speichern unter Original-Dateiname",
                                  "Speichern unter Original-Dateiname/Unterpfad",
                                  "Speichern unter Pfad für Version"};
    // Slot 0 is a filler so that the index equals the option number used in kPatterns and
    // kHelpTexts.
    const qint16 storageNumbers[] = {0, 1070, 1071, 1072, 1181};
    Option2[0] = nullptr;
    for (int i = 1; i <= 4; ++i) {
        Option2[i] = new QRadioButton(caption(storageTexts[i], storageNumbers[i]));
        Bold(Option2[i]);
        // Each option stands alone: a typed pattern may leave none selected.
        Option2[i]->setAutoExclusive(false);
        page->addWidget(Option2[i]);
        // clicked comes from the user only, not from setChecked, so the reselecting done in
        // filePatternChanged cannot start this handler again.
        connect(Option2[i], &QRadioButton::clicked, this, [this, i] {
            // With auto-exclusion off, a click on a selected button would clear it. Setting all
            // four states here selects the clicked one again and clears the others before the
            // pattern is written.
            for (int k = 1; k <= 4; ++k)
                Option2[k]->setChecked(k == i);
            storageOptionClicked();
        });
    }
    // This default stays when fill meets an empty stored pattern: the text does not change, no
    // signal comes, and the first Activate then writes "[ID][EXT]" into the box.
    Option2[1]->setChecked(true);
    LabelHelpCombo1 = Label(QString(), nullptr, true);
    Grey(LabelHelpCombo1);
    LabelHelpCombo1->setMinimumHeight(70);
    page->addWidget(LabelHelpCombo1, 1);
    QHBoxLayout* line = row(page);
    Label17 = Label(caption("Dateiname:", 1001, QStringLiteral(":")), nullptr);
    T_FilePattern = new QLineEdit;
    Label17->setBuddy(T_FilePattern);
    vuskButton6 = DialogParts::Button(QString(), QStringLiteral("question"), nullptr);
    vuskButton6->setFixedSize(28, 24);
    line->addWidget(Label17);
    line->addWidget(T_FilePattern, 1);
    line->addWidget(vuskButton6);
}

// "Delta Sync"
void SyncWizardEx::buildDeltaSyncPage()
{
    QVBoxLayout* page = column(Picture5);
    Check_MemStick = check(caption("DeltaSync-Funktion aktivieren", 1180), page);
    Label_Mem = Label(T(3365), nullptr, true);
    Grey(Label_Mem);
    page->addWidget(Label_Mem);
    page->addStretch();
}

// "Versionierung"
void SyncWizardEx::buildVersionPage()
{
    QVBoxLayout* page = column(Picture6b);
    const char* keepTexts[] = {nullptr, "Aufbewahrungsdauer:", "Aufbewahrungszyklen:"};
    const qint16 keepNumbers[] = {0, 1106, 1107};
    const qint16 keepDescriptions[] = {0, 3377, 3322};
    LabelSonstiges[0] = nullptr;
    T_Sonstiges[0] = nullptr;
    LabelDescrSonstiges[0] = nullptr;
    for (int i = 1; i <= 2; ++i) {
        QHBoxLayout* line = row(page);
        LabelSonstiges[i] = Label(caption(keepTexts[i], keepNumbers[i], QStringLiteral(":")), nullptr);
        Bold(LabelSonstiges[i]);
        LabelSonstiges[i]->setMinimumWidth(150);
        T_Sonstiges[i] = new QLineEdit;
        LabelSonstiges[i]->setBuddy(T_Sonstiges[i]);
        // Label and box stay disabled until fill calls SetSonstiges, which it does only with
        // versioning in mode 1 or 2.
        LabelSonstiges[i]->setEnabled(false);
        T_Sonstiges[i]->setEnabled(false);
        line->addWidget(LabelSonstiges[i]);
        line->addWidget(T_Sonstiges[i], 1);
        LabelDescrSonstiges[i] = Label(T(keepDescriptions[i]), nullptr, true);
        Grey(LabelDescrSonstiges[i]);
        page->addWidget(LabelDescrSonstiges[i]);
        page->addSpacing(6);
    }
    page->addStretch();
}

// "Skripte"
void SyncWizardEx::buildScriptPage()
{
    QVBoxLayout* page = column(Picture7);
    Label14 = Label(caption("Skript vor dem Abgleich:", 1168), nullptr);
    Label15 = Label(caption("Skript nach dem Abgleich:", 1167), nullptr);
    T_ScriptPre = new QLineEdit;
    T_ScriptPost = new QLineEdit;
    vuskButton4 = DialogParts::Button(QStringLiteral("..."), QString(), nullptr);
    vuskButton5 = DialogParts::Button(QStringLiteral("..."), QString(), nullptr);
    // Both scripts get the same arrangement: label on top, then the command box with its chooser
    // button in one row.
    for (auto [label, box, button] :
         {std::tuple{Label14, T_ScriptPre, vuskButton4}, std::tuple{Label15, T_ScriptPost, vuskButton5}}) {
        label->setBuddy(box);
        page->addWidget(label);
        QHBoxLayout* line = row(page);
        button->setFixedSize(28, 24);
        line->addWidget(box, 1);
        line->addWidget(button);
        page->addSpacing(8);
    }
    page->addStretch();
}

// Must run after all pages are built, since connect needs the widgets to exist.
void SyncWizardEx::connectPages()
{
    connect(Check_Reconnect, &QCheckBox::toggled, this, &SyncWizardEx::reconnectClicked);
    connect(Check_PPPConnect, &QCheckBox::toggled, ComboPPP, &QWidget::setEnabled);
    for (int i = 0; i < 3; ++i) {
        // A change of option fires toggled twice, once for the button being cleared and once for
        // the one being set. Only the latter is acted on, so the handler sees just the new index.
        connect(OptionDelete[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                deleteOptionClicked(i);
        });
    }
    connect(vuskButton7, &vuskButton::Click, this, &SyncWizardEx::pickDeleteFolder);
    connect(T_FilePattern, &QLineEdit::textChanged, this, &SyncWizardEx::filePatternChanged);
    connect(vuskButton6, &vuskButton::Click, this, &SyncWizardEx::showVariables);
    connect(vuskButton4, &vuskButton::Click, this, [this] { pickScript(Label14, T_ScriptPre); });
    connect(vuskButton5, &vuskButton::Click, this, [this] { pickScript(Label15, T_ScriptPost); });
}

void SyncWizardEx::layoutPages(int /*panelWidth*/, int /*panelHeight*/)
{
    // The pages lay themselves out.
}

void SyncWizardEx::showEvent(QShowEvent* event)
{
    // Edit calls fill before exec shows the dialog, so Activate already works with the
    // configuration's own pattern and prompt code.
    PagedDialog::showEvent(event);
    Activate();
}

void SyncWizardEx::Activate()
{
    // When the pattern matches none of the options, no button is checked and this leaves the typed
    // pattern alone.
    storageOptionClicked();
    Prompts->Build();
}

// Enables the two boxes with the tick. Unticking keeps their text, so ticking again brings the
// earlier values back.
void SyncWizardEx::reconnectClicked()
{
    const bool on = Check_Reconnect->isChecked();
    T_ReconnectRetries->setEnabled(on);
    T_ReconnectWait->setEnabled(on);
    if (!on)
        return;
    // Defaults go into empty boxes only: 3 tries, 1000 milliseconds apart. Values already entered
    // are kept.
    if (T_ReconnectRetries->text().isEmpty())
        T_ReconnectRetries->setText(QStringLiteral("3"));
    if (T_ReconnectWait->text().isEmpty())
        T_ReconnectWait->setText(QStringLiteral("1000"));
}

void SyncWizardEx::deleteOptionClicked(int index)
{
    // Only option 2, moving to a folder, needs a target, so the box and its chooser button follow
    // that index.
    T_Delete->setEnabled(index == 2);
    vuskButton7->setEnabled(index == 2);
}

void SyncWizardEx::pickDeleteFolder()
{
    const QString folder = vuskSyncModule::SelectPath(this, T(2037), T_Delete->text());
    // An empty result means no folder was picked, and the former one stays.
    if (!folder.isEmpty())
        T_Delete->setText(StdModul::AddSeparator(folder));
    // Runs after a cancelled choice too, because the dialog becomes active again either way.
    Activate();
}

// Keeps the buttons in step with the text, whether typed or set by code. The match is exact:
// "[ID][EXT]" selects option 1, and one more character clears all four. The help text is not
// touched here and keeps showing the option last applied.
void SyncWizardEx::filePatternChanged(const QString& text)
{
    for (int i = 1; i <= 4; ++i)
        Option2[i]->setChecked(text == kPatterns[i]);
}

// Writes the pattern and help text of the checked option. Setting the text runs filePatternChanged
// at once, which checks this same option and clears the rest, so the loop finds no second one to
// apply.
void SyncWizardEx::storageOptionClicked()
{
    for (int i = 1; i <= 4; ++i) {
        if (!Option2[i]->isChecked())
            continue;
        T_FilePattern->setText(kPatterns[i]);
        // This label has no buddy, so QLabel would show a doubled ampersand literally; it is
        // reduced to one for display.
        LabelHelpCombo1->setText(T(kHelpTexts[i]).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
}

void SyncWizardEx::showVariables()
{
    QStringList lines;
    // Texts 3386 to 3392, both ends included, give seven lines for the message.
    for (qint16 number = 3386; number <= 3392; ++number)
        lines << T(number);
    Prompter::MsgBox(lines.join(QLatin1Char('\n')), Prompter::Buttons::Ok, Prompter::Icon::Information, T(3393));
}

// Lets the user choose a script for either box. The chooser starts from the folder and file name
// already in the box, and the label's text up to the colon serves as its title.
void SyncWizardEx::pickScript(QLabel* label, QLineEdit* box)
{
    const QString title = StdModul::TextBefore(label->text(), QStringLiteral(":"));
    QString folder = StdModul::ParentPath(box->text());
    if (folder.isEmpty())
        folder = StdModul::AddSeparator(QDir::currentPath());
    // The filter string alternates a description and its pattern list, separated by "|": first the
    // scripts, then two entries that match everything.
    const QString filter =
        T(3339) + QStringLiteral("|*.sh;*.cmd|") + T(3340) + QStringLiteral("|*|") + T(3238) + QStringLiteral("|*");
    const QString file =
        StdDialoge::OpenFileDialog(this, title, folder, StdModul::FileName(box->text()), filter, QStringLiteral("sh"));
    // No file chosen: the command already in the box stays.
    if (file.isEmpty())
        return;
    box->setText(commandPath(StdModul::AddSeparator(folder) + file));
}

void SyncWizardEx::SetSonstiges(int index, const QString& text)
{
    LabelSonstiges[index]->setEnabled(true);
    T_Sonstiges[index]->setEnabled(true);
    T_Sonstiges[index]->setText(text);
}

QString SyncWizardEx::GetSonstiges(int index) const
{
    return T_Sonstiges[index]->text();
}

// Measures the longest numeric start of the text and converts only that part. "12.5 Tage" is cut
// to "12.5" and gives 12.5.
double SyncWizardEx::LeadingNumber(const QString& text)
{
    const QString s = text.trimmed();
    int end = 0;
    if (end < s.size() && (s[end] == QLatin1Char('+') || s[end] == QLatin1Char('-')))
        ++end;
    bool point = false;
    // Only the first point is taken, so "1.2.3" stops after "1.2" and gives 1.2.
    while (end < s.size() && (s[end].isDigit() || (!point && s[end] == QLatin1Char('.')))) {
        point = point || s[end] == QLatin1Char('.');
        ++end;
    }
    // The conversion fails when nothing numeric was found, as with "abc" or a lone "-"; the result
    // is then 0.
    bool ok = false;
    const double value = s.left(end).toDouble(&ok);
    return ok ? value : 0;
}

bool SyncWizardEx::EncryptionAllowed(const SyncDocument& syncdoc)
{
    return !syncdoc.EncryptExtension.isEmpty() && !syncdoc.IsDirectSync();
}

// Copies the configuration into the controls and must run before the dialog is shown. It also sets
// the enabled states outright, because a handler does not run when a control already has the value
// being set.
void SyncWizardEx::fill(SyncWizardExContext& context)
{
    const SyncDocument& doc = *context.syncdoc;
    const vuskSync_Flags& flags = *context.Flags;
    const bool direct = doc.IsDirectSync();

    // The completed code stays in the flags also when the dialog is cancelled.
    m_standardCode = PromptPage::Prepare(*context.Flags, context.readonly, context.writeonly);

    Check_Version->setChecked(flags.saveversion);
    Check_Attribute->setChecked(flags.saveattributes);
    Check_ResetArchivBitUpload->setChecked(flags.resetarchivbitupload);
    Check_ResetArchivBitDownload->setChecked(flags.resetarchivbitdownload);
    Check_RegisterOcx->setChecked(flags.registerdll);
    Check_DelVerz->setChecked(!flags.nodelverz);
    Check_Admin->setChecked(flags.admin);

    // Limits the flag to the three buttons, so that a stray value cannot index past the array: 7
    // becomes 2 and -1 becomes 0.
    const int deleteflag = qBound<int>(0, flags.deleteflag, 2);
    OptionDelete[deleteflag]->setChecked(true);
    T_Delete->setText(deleteflag == 2 ? doc.DeleteFolder : QString());
    T_Delete->setEnabled(deleteflag == 2);
    T_FilePattern->setText(doc.FilePattern);
    T_FilePattern->setEnabled(!direct);
    vuskButton7->setEnabled(deleteflag == 2);
    // checkmethod is a set of bits: 1 for date, 2 for length, 4 for CRC. A value of 5 ticks date
    // and CRC.
    Check_Date->setChecked(flags.checkmethod & 1);
    Check_Len->setChecked(flags.checkmethod & 2);
    Check_CRC->setChecked(flags.checkmethod & 4);
    Prompts->CheckValueDefault = m_standardCode;
    // flags refers to the same object that Prepare worked on above, so this reads the completed
    // code; reading it before Prepare would miss the completion.
    Prompts->CheckValue = flags.CheckValue;

    // The storage options: none for a direct synchronisation; the version path only with versioning,
    // the plain names only without.
    Option2[1]->setEnabled(!direct);
    // Disabling an option does not clear it: which one is checked still follows the pattern set
    // above.
    Option2[2]->setEnabled(!direct && !context.versioning);
    Option2[3]->setEnabled(!direct && !context.versioning);
    Option2[4]->setEnabled(!direct && context.versioning);

    // Ticking the box runs reconnectClicked, which puts 3 and 1000 into the empty boxes; the
    // stored values then replace them. "5/2000" ends as 5 tries and 2000 milliseconds.
    Check_Reconnect->setChecked(!doc.Reconnect.isEmpty());
    QString reconnect = doc.Reconnect;
    const QString tries = StdModul::GetToken(reconnect, QStringLiteral("/"));
    T_ReconnectRetries->setText(tries);
    T_ReconnectWait->setText(reconnect);

    vuskUmfang1->setExclude(doc.Exclude);
    vuskUmfang1->setInclude(doc.Include);

    // The stored form is the entry name, optionally followed by "|disconnect". The name goes to
    // the combo box, and the remainder decides the disconnect box.
    QString dialup = doc.PPPConnect;
    const QString entry = StdModul::GetToken(dialup, QStringLiteral("|"));
    ComboPPP->setEditText(entry);
    Check_PPPConnect->setChecked(!entry.isEmpty());
    ComboPPP->setEnabled(!entry.isEmpty());
    Check_PPPDisconnect->setChecked(dialup == QLatin1String("disconnect"));

    T_ScriptPre->setText(doc.ScriptPre);
    T_ScriptPost->setText(doc.ScriptPost);
    T_Encrypt->setText(doc.EncryptExtension);

    if (context.versioning && (context.Mode == 1 || context.Mode == 2)) {
        SetSonstiges(1, doc.BackupRetention);
        // Zero cycles are shown as an empty box, and LeadingNumber turns an empty box back into 0
        // when storing.
        SetSonstiges(2, doc.BackupCycles > 0 ? QString::number(doc.BackupCycles) : QString());
    }
    Check_MemStick->setChecked(flags.deltasync);
    // With versioning the box cannot be changed, but it still shows the flag, and store writes
    // that same state back.
    Check_MemStick->setEnabled(!context.versioning);
}

// The counterpart of fill, called after "Ok" only. It is const for the dialog but changes the
// document and flags through the context's pointers, so every value format here must match what
// fill reads.
void SyncWizardEx::store(SyncWizardExContext& context) const
{
    SyncDocument& doc = *context.syncdoc;
    vuskSync_Flags& flags = *context.Flags;

    doc.Exclude = vuskUmfang1->Exclude();
    doc.Include = vuskUmfang1->Include();
    doc.BackupRetention = GetSonstiges(1);
    const double cycles = LeadingNumber(GetSonstiges(2));
    // Halves go to the even neighbour.
    std::fesetround(FE_TONEAREST);
    // Under this rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(cycles);
    // The range is checked before the cast, since converting a double that does not fit the
    // integer type is undefined. An entry of 40000 exceeds 32767, so the user is told and the
    // document keeps its former count; the remaining settings are still stored.
    if (rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()) {
        doc.BackupCycles = static_cast<qint16>(rounded);
    } else {
        Prompter::MsgBox(QStringLiteral("Die Zahl der Aufbewahrungszyklen „%1“ ist zu groß; es bleibt bei %2.")
                             .arg(GetSonstiges(2))
                             .arg(doc.BackupCycles),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(3192));
    }
    flags.deltasync = Check_MemStick->isChecked();
    PromptPage::Store(flags, m_standardCode, Prompts->CheckValue, true);

    flags.saveversion = Check_Version->isChecked();
    flags.saveattributes = Check_Attribute->isChecked();
    flags.resetarchivbitupload = Check_ResetArchivBitUpload->isChecked();
    flags.resetarchivbitdownload = Check_ResetArchivBitDownload->isChecked();
    flags.registerdll = Check_RegisterOcx->isChecked();
    flags.nodelverz = !Check_DelVerz->isChecked();
    flags.admin = Check_Admin->isChecked();
    // Option 0 is the fallback when neither of the other two is checked. The folder is kept only
    // for 2; any other choice clears it in the document.
    flags.deleteflag = OptionDelete[1]->isChecked() ? 1 : OptionDelete[2]->isChecked() ? 2 : 0;
    doc.DeleteFolder = flags.deleteflag == 2 ? T_Delete->text() : QString();
    doc.FilePattern = T_FilePattern->text();
    // Builds the bit sum that fill takes apart: date and length ticked, CRC not, gives 1 + 2 = 3.
    flags.checkmethod = static_cast<qint16>((Check_Date->isChecked() ? 1 : 0) + (Check_Len->isChecked() ? 2 : 0) +
                                            (Check_CRC->isChecked() ? 4 : 0));
    // Tries and wait are joined with "/", for example "3/1000". An empty string means no
    // reconnecting, which is how fill decides the tick.
    doc.Reconnect = Check_Reconnect->isChecked()
                        ? T_ReconnectRetries->text() + QLatin1Char('/') + T_ReconnectWait->text()
                        : QString();
    doc.PPPConnect = Check_PPPConnect->isChecked() ? ComboPPP->currentText() : QString();
    // The suffix is added even without a connection name, giving just "|disconnect"; fill then
    // leaves the connect box unticked and the disconnect box ticked.
    if (Check_PPPDisconnect->isChecked())
        doc.PPPConnect += QStringLiteral("|disconnect");
    // A command typed or chosen here is the user's own: saved with the file, it is allowed for it.
    for (const auto& [field, command] :
         {std::pair{T_ScriptPre, &doc.ScriptPre}, std::pair{T_ScriptPost, &doc.ScriptPost}}) {
        // The comparison must come before the assignment below, which would make both sides equal.
        // Only a non-empty command that differs from the stored one is added, so an untouched
        // script is not listed as given.
        if (!field->text().isEmpty() && field->text() != *command)
            doc.CommandsGiven << field->text();
        *command = field->text();
    }
    doc.EncryptExtension = T_Encrypt->text();
}

QString SyncWizardEx::Edit(QWidget* owner, SyncWizardExContext& context)
{
    SyncWizardEx dialog(owner);
    // Has to come before exec: the show event already uses the filled pattern and prompt code.
    dialog.fill(context);
    // The prompt texts follow the kind of run; the switch is the main window's again afterwards.
    const bool formerDirect = vuskSyncModule::DirectSyncSwitch();
    // Set before exec because showing the dialog runs Activate, which builds the prompt list. The
    // former value is put back as soon as exec returns, before anything is stored.
    vuskSyncModule::SetDirectSyncSwitch(context.syncdoc->IsDirectSync());
    dialog.exec();
    vuskSyncModule::SetDirectSyncSwitch(formerDirect);
    // Tag is "*" after "Ok". With any other value the controls are dropped and only the prompt
    // code is passed to Store, with the standard code noted by fill. The caller gets the same Tag
    // to tell the two cases apart.
    if (dialog.Tag == QLatin1String("*"))
        dialog.store(context);
    else
        PromptPage::Store(*context.Flags, dialog.m_standardCode, QString(), false);
    return dialog.Tag;
}
