/*
 * Lets the user pick a file or folder and decide whether it is stored absolute or relative to a
 * variable such as "$data". Each change of the path rebuilds the list of its parent folders, the
 * chosen folder supplies the variable name, and UpdateResult() shows the text to be taken over and
 * the definition of the variable. List1 runs parallel to the rows of the sheet, and m_pickerLinked
 * keeps the browser from writing back into the path while the dialog itself moves it. Sync should
 * be set before Init(), because the first listing already looks up the variables of the
 * configuration.
 */
#include "dialogs/SyncRelativ.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "controls/StdSelectPath.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskFileSelect.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncDocument.h"
#include "dialogs/Forms.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// Static, so each new dialog of the same program run starts where the last accepted one ended.
QString SyncRelativ::LastAddFolder;

namespace {

QLabel* bold(const QString& text)
{
    return Forms::Bold(new QLabel(text));
}

// True when the configuration has a variable of that name (names are compared ignoring case, as the
// configuration keeps them).
bool namesVariable(const SyncDocument& doc, const QString& key)
{
    // The variables are numbered from 1, so the last one is CountDir() itself.
    for (qint32 n = 1; n <= doc.CountDir(); ++n) {
        if (doc.GetDirKey(n).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first variable whose folder is exactly this one: on Linux a folder that differs in case is another
// folder, and a variable found that way would expand to the wrong place.
QString variableOf(const SyncDocument& doc, const QString& folder)
{
    for (qint32 n = 1; n <= doc.CountDir(); ++n) {
        const QString key = doc.GetDirKey(n);
        // Both sides lose a trailing separator, so "/srv/data/" and "/srv/data" match.
        if (StdModul::RemoveSeparator(doc.GetDir(key)) == StdModul::RemoveSeparator(folder))
            return key;
    }
    return {};
}

} // namespace

// Builds both pages, of which one is visible at a time, and the result lines below them. The
// signals are connected at the end, so the settings made before do not run the slots on a
// half-built form.
SyncRelativ::SyncRelativ(QWidget* owner)
    : QDialog(owner)
    , vuskMenuBar1(new vuskMenuBar)
    , Picture1(new QWidget)
    , LabelCaption(bold(Forms::Text(QStringLiteral("Datei:"), 2010, QStringLiteral(":"))))
    , T_Name(new QLineEdit)
    , vuskFileSelect1(new vuskFileSelect)
    , Picture2(new QWidget)
    , Option1(new QRadioButton(Forms::Text(QStringLiteral("absoluter Dateiname"), 1017)))
    , Option2(new QRadioButton(Forms::Text(QStringLiteral("relativer Dateiname"), 1068)))
    , Label3(new QLabel(
          StdRes::TranslationOn()
              ? QStringLiteral("(") + StdRes::GetText(1046) + QStringLiteral(")")
              : QStringLiteral("(kann an einem anderen Rechner an eine andere Position zurückgesichert werden)")))
    , Label1(bold(Forms::Text(QStringLiteral("Basisverzeichnis:"), 1003, QStringLiteral(":"))))
    , vuskSheet1(new vuskSheet)
    , Label2(bold(Forms::Text(QStringLiteral("Variable:"), 1085, QStringLiteral(":"))))
    , TextVar(new QLineEdit)
    , Label4(bold(Forms::Text(QStringLiteral("übernehmen als:"), 1002, QStringLiteral(":"))))
    , LabelResult(new QLabel)
    , LabelVar(bold(Forms::Text(QStringLiteral("Variable:"), 1085, QStringLiteral(":"))))
    , LabelVarResult(new QLabel)
    , vuskButton1(Forms::Button(Forms::Text(QStringLiteral("Abbrechen"), 2007), QStringLiteral("22")))
    , vuskButton2(Forms::Button(Forms::Text(QStringLiteral("Ok"), 1192), QStringLiteral("24")))
{
    setWindowTitle(StdRes::GetText(2032));
    vuskMenuBar1->setMenu(StdRes::TranslationOn() ? StdRes::GetText(1001) + QStringLiteral(",") + StdRes::GetText(1085)
                                                  : QStringLiteral("Dateiname,Variable"));
    vuskMenuBar1->setStyle(4);
    vuskMenuBar1->setSelected(1);
    vuskMenuBar1->setFixedHeight(20);
    vuskMenuBar1->setFocusPolicy(Qt::StrongFocus);
    Label3->setWordWrap(true);
    LabelCaption->setBuddy(T_Name);
    Label2->setBuddy(TextVar);
    for (QLabel* result : {LabelResult, LabelVarResult})
        result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Page "Dateiname": the path and the browser.
    auto* name = new QVBoxLayout(Picture1);
    name->setContentsMargins(0, 0, 0, 0);
    name->addWidget(LabelCaption);
    name->addWidget(T_Name);
    name->addWidget(vuskFileSelect1, 1);

    // Page "Variable": absolute or relative, the base folder and the variable.
    vuskSheet1->setColumns(QString());
    vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect"));
    vuskSheet1->setLeftMargin(0);
    auto* variable = new QVBoxLayout(Picture2);
    variable->setContentsMargins(0, 0, 0, 0);
    variable->addWidget(Option1);
    variable->addWidget(Option2);
    Label3->setContentsMargins(20, 0, 0, 4);
    variable->addWidget(Label3);
    variable->addWidget(Label1);
    variable->addWidget(vuskSheet1, 1);
    auto* key = new QHBoxLayout;
    key->addWidget(Label2);
    key->addWidget(TextVar, 1);
    variable->addLayout(key);
    Option2->setChecked(true);
    Picture2->hide();

    auto* results = new QGridLayout;
    results->addWidget(Label4, 0, 0);
    results->addWidget(LabelResult, 0, 1);
    results->addWidget(LabelVar, 1, 0);
    results->addWidget(LabelVarResult, 1, 1);
    results->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(vuskButton1);
    buttons->addWidget(vuskButton2);
    auto* form = new QVBoxLayout(this);
    form->addWidget(vuskMenuBar1);
    form->addWidget(Picture1, 1);
    form->addWidget(Picture2, 1);
    form->addLayout(results);
    form->addLayout(buttons);
    // Both pages have the same size, so the form does not jump when they are switched.
    Picture1->setFixedSize(420, 330);
    Picture2->setFixedSize(420, 330);
    Forms::FixedDialog(this);
    vuskButton2->setDefault(true);
    vuskButton1->setCancel(true);
    setTabOrder(vuskMenuBar1, T_Name);
    setTabOrder(T_Name, vuskFileSelect1);
    setTabOrder(vuskFileSelect1, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, vuskSheet1);
    setTabOrder(vuskSheet1, TextVar);
    setTabOrder(TextVar, vuskButton2);
    setTabOrder(vuskButton2, vuskButton1);

    m_pickerLinked = true;
    vuskFileSelect1->Register(QStringLiteral("outlook"), QStringLiteral("Outlook"), QStringLiteral("outlook://"));

    // The menu ids 1 and 2 follow the order of the captions given to setMenu().
    connect(vuskMenuBar1, &vuskMenuBar::Click, this, [this](int id) {
        Picture1->setVisible(id == 1);
        Picture2->setVisible(id == 2);
        vuskMenuBar1->setSelected(id);
    });
    // textChanged is also sent for setText(), textEdited for typing alone. A path set by the
    // dialog therefore renews the base folders but does not move the browser.
    connect(T_Name, &QLineEdit::textChanged, this, &SyncRelativ::nameChanged);
    connect(T_Name, &QLineEdit::textEdited, this, &SyncRelativ::nameTyped);
    connect(vuskFileSelect1, &vuskFileSelect::Click, this, &SyncRelativ::pickerClicked);
    // Takes over the file first, so that okClicked() works on the new path.
    connect(vuskFileSelect1, &vuskFileSelect::DblClick, this, [this](const QString& file) {
        pickerClicked(file);
        okClicked();
    });
    connect(vuskFileSelect1, &vuskFileSelect::Extension, this, &StdSelectPath::listOutlook);
    // toggled is sent when Option1 goes on and when it goes off, so Option2 needs no connection.
    connect(Option1, &QRadioButton::toggled, this, &SyncRelativ::absoluteChosen);
    connect(vuskSheet1, &vuskSheet::Click, this, &SyncRelativ::baseChosen);
    connect(TextVar, &QLineEdit::textChanged, this, [this] { UpdateResult(); });
    connect(vuskButton1, &vuskButton::Click, this, [this] { reject(); });
    connect(vuskButton2, &vuskButton::Click, this, &SyncRelativ::okClicked);
}

SyncRelativ::~SyncRelativ() = default;

// Prepares the dialog for one entry: "Path" means a folder, any other kind a file. File mode
// relies on the captions from the constructor. An empty file starts the browser at the last folder
// and takes the path from what SelectPath() returns.
void SyncRelativ::Init(const QString& kind, const QString& file)
{
    isFile = kind != QLatin1String("Path");
    if (!isFile) {
        setWindowTitle(StdRes::GetText(3239));
        LabelCaption->setText(StdRes::GetText(3149) + QStringLiteral(":"));
        Option1->setText(StdRes::GetText(3028));
        Option2->setText(StdRes::GetText(3158));
    }
    vuskFileSelect1->setFlags(isFile ? QString() : QStringLiteral("onlypath"));
    QString path = file;
    // While the browser is being positioned its clicks must not reach T_Name; the path is set
    // once, by setName() below.
    m_pickerLinked = false;
    // Before any folder was accepted (and before a main window set it) the dialog starts at the current
    // folder.
    if (path.isEmpty())
        path = vuskFileSelect1->SelectPath(LastAddFolder.isEmpty() ? QDir::currentPath() : LastAddFolder);
    else
        vuskFileSelect1->SelectPath(path);
    m_pickerLinked = true;
    setName(path);
    // An empty path in an empty box sends no textChanged, so nameChanged() would not have disabled
    // Ok.
    vuskButton2->setEnabled(!T_Name->text().isEmpty());
    // Typing goes into the path at once and replaces the proposal.
    T_Name->setFocus();
    T_Name->selectAll();
}

// Keeps letters, digits and "_", so "My Docs (2)" becomes "MyDocs2" and "---" becomes
// "Verzeichnis". "$" plus such a name passes IsVariableReference().
QString SyncRelativ::KeyProposal(const QString& folderName)
{
    QString key;
    for (QChar c : folderName) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            key += c;
    }
    return key.isEmpty() ? QStringLiteral("Verzeichnis") : key;
}

// Accepts "$Docs1", but not "$", "Docs" or "$a-b".
bool SyncRelativ::IsVariableReference(const QString& reference)
{
    static const QRegularExpression valid(QStringLiteral("^\\$[\\p{L}\\p{N}_]+$"));
    return valid.match(reference).hasMatch();
}

void SyncRelativ::setName(const QString& path)
{
    // Set by the dialog, not typed: the browser stays where it is.
    T_Name->setText(path);
}

// Runs for typed and for set paths alike, so the base folders and Ok keep up with the box.
void SyncRelativ::nameChanged()
{
    ListBaseFolders();
    vuskButton2->setEnabled(!T_Name->text().isEmpty());
}

void SyncRelativ::nameTyped(const QString& text)
{
    // The browser follows what is typed, without its own selection echoing back into the box.
    m_pickerLinked = false;
    vuskFileSelect1->SelectPath(text);
    m_pickerLinked = true;
}

// Ignored while the dialog itself moves the browser.
void SyncRelativ::pickerClicked(const QString& file)
{
    if (m_pickerLinked)
        setName(file);
}

// Cuts the path into its components and adds one row for each folder on the way down, with a
// proposed variable in List1. For the folder "/srv/data" the first component is empty and is
// skipped as "/", then come "/srv/" with "$srv" and "/srv/data/" with "$data". A file gives its
// parent folder first, as the file itself is no base.
void SyncRelativ::ListBaseFolders()
{
    vuskSheet1->setRedraw(false);
    vuskSheet1->Clear();
    List1.clear();
    QString rest = isFile ? StdModul::ParentPath(T_Name->text()) : T_Name->text();
    // An address is split at "/" below its scheme, a Linux path at "/" below "/", a drive or share path
    // at "\" below its drive.
    QString rootMark;
    QString separator;
    if (rest.contains(QLatin1String("://"))) {
        rootMark = QStringLiteral("://");
        separator = QStringLiteral("/");
    } else if (rest.startsWith(QLatin1Char('/'))) {
        separator = QStringLiteral("/");
    } else {
        rootMark = QStringLiteral(":\\");
        separator = QStringLiteral("\\");
    }
    QString accumulated;
    qint32 preselect = 0;
    while (!rest.isEmpty()) {
        QString component;
        QString proposal;
        // The root mark is used up by its first hit; -1 means an ordinary component.
        const qsizetype root = rootMark.isEmpty() ? -1 : rest.indexOf(rootMark);
        if (root >= 0) {
            proposal = rest.left(root);
            component = proposal + rootMark.chopped(1);
            rest = rest.mid(root + rootMark.size());
            rootMark.clear();
        } else {
            const qsizetype end = rest.indexOf(separator);
            component = end < 0 ? rest : rest.left(end);
            rest = end < 0 ? QString() : rest.mid(end + 1);
            proposal = component;
        }
        // folder has no trailing separator and serves the lookup; accumulated has one and becomes
        // the text of the row.
        const QString folder = accumulated + component;
        accumulated += component + separator;
        // The start of a share or of a Linux path, the scheme of an address and the "*" of a recursive
        // listing are no base folders.
        if (accumulated == QLatin1String("\\") || accumulated == QLatin1String("\\\\") ||
            accumulated == QLatin1String("/") || accumulated == QLatin1String("//") ||
            accumulated.endsWith(QLatin1String("://")) || component == QLatin1String("*"))
            continue;
        QString key = KeyProposal(proposal);
        // Without a configuration the proposals stay as they are.
        if (Sync) {
            const QString existing = variableOf(*Sync, folder);
            if (!existing.isEmpty()) {
                key = existing;
                // The number of the row about to be added. A later match overwrites it, so the
                // deepest folder that already has a variable is preselected.
                preselect = vuskSheet1->Count() + 1;
            } else {
                const QString base = key;
                // A name in use for another folder gets a number: "data" becomes "data1", and
                // "data2" if that is taken too.
                for (int n = 1; namesVariable(*Sync, key); ++n)
                    key = base + QString::number(n);
            }
        }
        // Added together with the row, so that row n belongs to entry n - 1 of List1.
        List1.append(QLatin1Char('$') + key);
        vuskSheet1->AddItem(accumulated, QStringLiteral("path"));
    }
    vuskSheet1->setRedraw(true);
    // Without a known variable the last row, the deepest folder, is selected. An empty sheet has
    // no row to select, so the result is brought up to date directly.
    if (vuskSheet1->Count() > 0)
        vuskSheet1->setSelectedIndex(preselect > 0 ? preselect : vuskSheet1->Count());
    else
        UpdateResult();
}

// Puts the variable of the selected row into the box, replacing what was typed there. Rows count
// from 1, List1 from 0.
void SyncRelativ::baseChosen()
{
    const qint32 row = vuskSheet1->SelectedIndex();
    if (row >= 1 && row <= List1.size())
        TextVar->setText(List1.at(row - 1));
    // Called directly as well, because setText() with the same text sends no textChanged although
    // the base folder may differ.
    UpdateResult();
}

// An absolute name needs neither base folder nor variable, so those controls are greyed; their
// contents stay for a change back.
void SyncRelativ::absoluteChosen(bool absolute)
{
    for (QWidget* control :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(TextVar)})
        control->setEnabled(!absolute);
    vuskSheet1->setSheetEnabled(!absolute);
    UpdateResult();
}

// Puts together what is taken over. For "/srv/data/sub/a.txt" with the row "/srv/data/" and
// "$data", base is "/srv/data" and the rest "/sub/a.txt", which gives "$data\sub\a.txt" and the
// definition "$data=/srv/data".
void SyncRelativ::UpdateResult()
{
    const QString name = T_Name->text();
    const SheetRow row = vuskSheet1->Selected();
    // Without a base folder (the root of an address) the name stays as it is, with no variable.
    if (Option1->isChecked() || !row) {
        LabelResult->setText(name.endsWith(QLatin1String("://")) ? name : StdModul::RemoveSeparator(name));
        LabelVar->hide();
        LabelVarResult->hide();
        // Emptied as well as hidden, so that no earlier definition stays behind.
        LabelVarResult->clear();
        return;
    }
    // Each row ends with exactly one separator, which is cut here; the remainder is a prefix of
    // the name, so its length marks where the part below begins.
    const QString base = row->Text().chopped(1);
    QString below = StdModul::RemoveSeparator(name.mid(base.size()));
    // Below the variable the names are stored with "\", as every peer reads them.
    if (!name.contains(QLatin1String("://")))
        below = StdModul::StoredPath(below);
    LabelResult->setText(TextVar->text() + below);
    LabelVar->show();
    LabelVarResult->show();
    LabelVarResult->setText(TextVar->text() + QLatin1Char('=') + base);
}

// Accepts the entry, or leaves the form open if the path is empty or the variable is malformed.
// The test for an empty path is needed because a double click in the browser comes here without
// passing the button.
void SyncRelativ::okClicked()
{
    if (T_Name->text().isEmpty())
        return;
    // A reference of other characters would not read back as the variable it names ("$a=b=/x" is "a").
    if (Option2->isChecked() && vuskSheet1->Selected() && !IsVariableReference(TextVar->text())) {
        Prompter::MsgBox(QStringLiteral("Die Variable muss aus \"$\" und Buchstaben, Ziffern oder \"_\" bestehen."),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         windowTitle());
        return;
    }
    // Remembered on acceptance alone: for a file its parent folder, for a folder the path itself.
    LastAddFolder = isFile ? StdModul::ParentPath(T_Name->text()) : T_Name->text();
    Tag = QStringLiteral("*");
    hide();
}

// LastAddFolder is left as it was, so a cancelled dialog does not move the next start folder.
void SyncRelativ::reject()
{
    Tag.clear();
    hide();
}
