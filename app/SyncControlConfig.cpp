// The ways into a configuration besides opening it: a new one from the wizard, saving under another name,
// the header edited in the wizard, and the configuration page with its buttons.
#include "app/SyncControl.h"

#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "dialogs/SyncWizard.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// The item "$Sync", added by NewFolder and EditProperties right after they set this directory
// variable, refers to it by name, so both spellings must change together.
const QString SyncVariable = QStringLiteral("Sync");

// A text as the page's mark-up prints it: a "<" of a file or folder name starts no tag.
QString markupText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('<'), QLatin1String("<<>"));
}

// A line of the configuration's summary for the page: its rules come escaped already; a user name that a
// location stores scrambled reads as typed (the password is masked by the summary).
QString summaryLine(const QString& line)
{
    // A second escaping would turn a "<<>" already in such a line into "<<><<>>" and spoil the
    // row.
    if (line.startsWith(QLatin1String("Include = ")) || line.startsWith(QLatin1String("Exclude = ")))
        return line;
    // The lookahead asks for ":" or "@" behind the closing "%" without taking it along:
    // "%A1F%@host" yields "%A1F%", while "%A1F%/x" stays as it is.
    static const QRegularExpression scrambled(QStringLiteral("%A[0-9A-Fa-f]*%(?=:|@)"));
    QString shown = line;
    // The search runs over the untouched line and the replacements go into a copy, so a name of
    // another length shifts no match still to come.
    for (QRegularExpressionMatchIterator it = scrambled.globalMatch(line); it.hasNext();) {
        const QString user = it.next().captured();
        shown.replace(user, StdHttp::UnscramblePassword(user));
    }
    return markupText(shown);
}

} // namespace

QString SyncControl::Parameter() const
{
    return Sync->Settings.filename();
}

void SyncControl::setParameter(const QString& path)
{
    OpenFolder(path, false);
}

// Writes to the file name the settings already carry, so a caller that wants another target sets
// it first. A failure is shown here; the caller only decides whether to go on, as NewFolder does.
bool SyncControl::SaveConfiguration()
{
    SyncDocument& doc = Sync->Settings;
    if (doc.Save())
        return true;
    Prompter::MsgBox(T(9040) + QStringLiteral(": ") + doc.filename() + QStringLiteral("\n\n") + doc.LastError,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Exclamation,
                     doc.Name);
    return false;
}

void SyncControl::ReloadConfiguration()
{
    SyncDocument& doc = Sync->Settings;
    const QString file = doc.filename();
    doc.Load(file);
}

// The last five characters decide, compared in lower case: "Daten.SYNC" is saved as a
// configuration, "daten.sync.dat" goes to SaveDatafile. A configuration takes the new name over,
// so later saves go to that file too.
void SyncControl::SaveFolder(const QString& path)
{
    if (path.right(5).toLower() == QLatin1String(".sync")) {
        Sync->Settings.setFilename(path);
        SaveConfiguration();
        return;
    }
    Sync->SaveDatafile(path);
    Sync_StatusText(QString());
}

void SyncControl::SaveAsDialog()
{
    const QString chosen = StdDialoge::SaveFileDialog(window(),
                                                      QString(),
                                                      LastConfigFolder,
                                                      Sync->Settings.Name + QStringLiteral(".sync"),
                                                      T(3012) + QStringLiteral("|*.sync|Datenfile|*.dat|") + T(3238) +
                                                          QStringLiteral("|*.*"),
                                                      QStringLiteral("sync"));
    if (chosen.isEmpty())
        return;
    // The dialog's result goes behind LastConfigFolder with nothing in between, so the folder must
    // end in a separator: "/home/x/" and "a.sync" give "/home/x/a.sync".
    SaveFolder(LastConfigFolder + chosen);
}

// The wizard works on a document of its own, and the current settings are touched only once it has
// closed with a Tag, so cancelling changes nothing. A Tag with a leading "*" names a file that
// exists already; otherwise the Tag is the name under which the wizard's document is saved here.
void SyncControl::NewFolder()
{
    SyncWizard wizard(this);
    wizard.setWindowTitle(T(3140));
    wizard.syncdoc.SyncFolder = StdModul::AddSeparator(vuskSyncModule::DataFolderWithId()) + QStringLiteral("sync/");
    wizard.syncdoc.SetDir(SyncVariable, Sync->Settings.GetDir(SyncVariable));
    wizard.Proxy = Proxy();
    wizard.SetNew();
    wizard.exec();
    if (wizard.Tag.isEmpty())
        return;

    SyncDocument& doc = Sync->Settings;
    doc.Clear();
    if (wizard.Tag.startsWith(QLatin1Char('*'))) {
        // The wizard wrote the file itself, from a template.
        doc.setFilename(wizard.Tag.mid(1));
    } else {
        doc.Copy(wizard.syncdoc);
        doc.setFilename(wizard.Tag);
        // A folder entered here is kept in the variable, and the scanned item only refers to it:
        // "/data/music/" is stored as "/data/music" while the item stays "$Sync". With an empty
        // field neither is set.
        if (!wizard.T_Verz2->text().isEmpty()) {
            doc.SetDir(SyncVariable, StdModul::RemoveSeparator(wizard.T_Verz2->text()));
            doc.AddItem(QStringLiteral("Path"), QStringLiteral("$Sync"), QStringLiteral("scan"), QString());
        }
        // The error has been shown already; going on would announce and open a file that was not
        // written.
        if (!SaveConfiguration())
            return;
    }
    // Sent before OpenFolder, so a directly connected slot runs while the new file is not yet
    // opened.
    Q_EMIT NewConfiguration();
    OpenFolder(doc.filename(), false);
}

void SyncControl::EditProperties()
{
    SyncDocument& doc = Sync->Settings;
    SyncWizard wizard(this);
    wizard.syncdoc.Copy(doc);
    // Copy is not relied on for the directory variable, so it is handed over by itself, as in
    // NewFolder.
    wizard.syncdoc.SetDir(SyncVariable, doc.GetDir(SyncVariable));
    wizard.Proxy = Proxy();
    wizard.SetProperties();
    wizard.exec();
    if (wizard.Tag.isEmpty())
        return;
    doc.Copy(wizard.syncdoc);
    if (!wizard.T_Verz2->text().isEmpty()) {
        // A folder entered in the wizard replaces the former variables and items. Without the
        // clearing, each edit would add another "$Sync" item beside the old ones.
        doc.ClearDir();
        doc.ClearItems();
        doc.SetDir(SyncVariable, StdModul::RemoveSeparator(wizard.T_Verz2->text()));
        doc.AddItem(QStringLiteral("Path"), QStringLiteral("$Sync"), QStringLiteral("scan"), QString());
    }
    SaveConfiguration();
    Reset();
}

// Builds the page as rows of marked-up text. The word after BUTTON in a tag arrives in OnSheetMenu
// as its command, so a new button needs a branch there. Names of files and folders must pass
// markupText or summaryLine on their way into a row.
void SyncControl::ShowConfigurationPage()
{
    SyncDocument& doc = Sync->Settings;
    // The empty kind marks a view without a stored column layout, so OnListSetColumnWidth saves
    // nothing while the page is shown.
    m_listKind.clear();
    vuskSheet1->Clear();
    vuskSheet1->setColumns(QString());
    vuskSheet1->setLeftMargin(100);
    vuskSheet1->setFlags(QStringLiteral("richtext"));
    vuskSyncModule::SetDirectSyncSwitch(doc.IsDirectSync());
    vuskSheet1->setRedraw(false);

    const auto add = [this](const QString& text, const QString& icon = QString()) {
        return vuskSheet1->AddItem(text, icon);
    };
    const auto spacer = [&] {
        if (!doc.readonly)
            add(QString())->Height = 100;
    };
    add(QString());
    add(QStringLiteral("<B>") + T(3109) + QStringLiteral("</B>"), QStringLiteral("properties"));
    QString summary = doc.ToString();
    while (!summary.isEmpty())
        add(summaryLine(StdModul::GetLine(summary)));
    add(QString());

    if (doc.IsDirectSync()) {
        add(QStringLiteral("<B>") + T(3315) + QStringLiteral("</B>"));
        if (!doc.readonly)
            add(QStringLiteral("<BUTTON EDITSYNC>") + T(3321) + QStringLiteral("...</BUTTON>"))->Height = 320;
        spacer();
        // The last character goes first, then a separator still at the end: "/data/a/" gives
        // "/data/a". A plain "/" ends up empty, which the test below turns back into "/".
        QString first = doc.SyncFolder;
        first.chop(1);
        first = StdModul::RemoveSeparator(first);
        // The root keeps its separator.
        if (first.isEmpty())
            first = doc.SyncFolder.left(1);
        add(QStringLiteral("Verzeichnis 1 = ") + markupText(first), QStringLiteral("path"));
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item);)
            add(QStringLiteral("Verzeichnis 2 = ") +
                    markupText(StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), true))),
                item->Icon());
    } else {
        add(QStringLiteral("<B>") + T(doc.IsBackup() ? 3317 : 3318) + QStringLiteral("</B>"));
        if (!doc.readonly) {
            add(QStringLiteral("<BUTTON ADDPATH>") + T(3328) + QStringLiteral("</BUTTON>   <BUTTON ADDFILE>") +
                T(2032) + QStringLiteral("</BUTTON>   <BUTTON EDIT>") + T(3329) +
                QStringLiteral("</BUTTON>   <BUTTON EDITSYNC>") + T(3320) + QStringLiteral("</BUTTON>"))
                ->Height = 320;
            spacer();
            vuskSheet1->Refresh();
        }
        // Set in the step of both loops, hence true as soon as either has added a row; the text
        // for an empty configuration appears only when neither did.
        bool listed = false;
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item); listed = true)
            add(markupText(StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), true))), item->Icon());
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextFile(item); listed = true)
            add(markupText(doc.ExtendFile(item->FullFilename(), true)), item->Icon());
        if (!listed)
            add(T(3319));
    }
    vuskSheet1->setRedraw(true);
}

void SyncControl::OnSheetMenu(const QString& cmd)
{
    if (cmd == QLatin1String("Keywd")) {
        DoCommand(cmd, 0, 0, 0);
    } else if (cmd == QLatin1String("ADDPATH") || cmd == QLatin1String("ADDFILE")) {
        // Left empty, unlike the name of a dropped file. The false in the call goes with the
        // rebuilding of the page below, which is what shows the new item.
        QString name;
        AddConfigItem(cmd == QLatin1String("ADDPATH") ? QStringLiteral("Path") : QStringLiteral("File"), name, false);
        ShowConfigurationPage();
    } else if (cmd == QLatin1String("EDIT")) {
        vuskMenuBar2->setSelected(2);
        vuskMenuBar2->Refresh();
        DoCommand(T(3030), 0, 0, 0);
    } else if (cmd == QLatin1String("EDITSYNC")) {
        vuskMenuBar2->setSelected(2);
        vuskMenuBar2->Refresh();
        m_viewState = 12;
        ShowFileList();
        // The bar of the view also after a failed load, so "zurück" leads out.
        SetCommandBar(-1);
    } else {
        Prompter::MsgBox(cmd, Prompter::Buttons::Ok, Prompter::Icon::Information, QString());
    }
}

// The connections are direct because DragCheck and the two signals ending in Enabled return their
// answer through a reference, which must be filled when the emit returns; a queued slot would
// answer too late. Call this once only, as a second call would make each handler run twice per
// signal.
void SyncControl::ConnectConfigurationViews()
{
    connect(vuskSheet1, &vuskSheet::Menu, this, &SyncControl::OnSheetMenu, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::Checked, this, &SyncControl::OnListChecked, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::SetEval, this, &SyncControl::OnListSetEval, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::SetColumnWidth, this, &SyncControl::OnListSetColumnWidth, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::DragCheck, this, &SyncControl::OnListDragCheck, Qt::DirectConnection);
    connect(vuskSheet1, &vuskSheet::DragRequest, this, &SyncControl::OnListDragRequest, Qt::DirectConnection);
    // The flag tells the shared handler what is being dragged: false for text, which only a
    // document folder accepts, and true for files, which the configuration views accept too.
    connect(
        vuskSheet1,
        &vuskSheet::DropTextEnabled,
        this,
        [this](const QString&, qint32& effect, qint32, qint32, qint16) { OnListDropEnabled(false, effect); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropFileEnabled,
        this,
        [this](const QString&, qint32& effect, qint32, qint32, qint16) { OnListDropEnabled(true, effect); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropText,
        this,
        [this](const QString& txt, qint32&, qint32, qint32, qint16) { OnListDropText(txt); },
        Qt::DirectConnection);
    connect(
        vuskSheet1,
        &vuskSheet::DropFile,
        this,
        [this](const QString& files, qint32&, qint32, qint32, qint16) { OnListDropFile(files); },
        Qt::DirectConnection);

    connect(MenuEntry(QStringLiteral("menu_saveas")), &QAction::triggered, this, [this] { SaveAsDialog(); });
    connect(MenuEntry(QStringLiteral("menu_cfg1")), &QAction::triggered, this, [this] {
        DoCommand(T(3030), 0, 0, 0);
        Ratgeber(T(3109), T(Sync->Settings.IsSync() ? 3259 : 3260), 6, this);
    });
    connect(MenuEntry(QStringLiteral("menu_cfg2")), &QAction::triggered, this, [this] {
        m_viewState = 12;
        ShowFileList();
        SetCommandBar(-1);
    });
}
