// The configuration page: the rich-text summary of a configuration with its buttons, and the ways from it
// into the file lists.
#include "app/SyncConfigurationViews.h"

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

// A text as the page's mark-up prints it: a "<" of a file or folder name starts no tag.
QString markupText(const QString& text)
{
    // Only "<" is replaced, so a file named "a<b" goes to the page as "a<<>b"; a ">" stays as it
    // is.
    QString escaped = text;
    return escaped.replace(QLatin1Char('<'), QLatin1String("<<>"));
}

// A line of the configuration's summary for the page: its rules come escaped already; a user name that a
// location stores scrambled reads as typed (the password is masked by the summary).
QString summaryLine(const QString& line)
{
    // These lines are returned untouched because a second escaping would spoil them: an existing
    // "<<>" would become "<<><<>>".
    if (line.startsWith(QLatin1String("Include = ")) || line.startsWith(QLatin1String("Exclude = ")))
        return line;
    // The lookahead demands a ":" or "@" behind the closing "%" but leaves it out of the match, so
    // in "%A1F%@host" only "%A1F%" is replaced and the separator stays.
    static const QRegularExpression scrambled(QStringLiteral("%A[0-9A-Fa-f]*%(?=:|@)"));
    QString shown = line;
    // The matches are taken from the unchanged line while the replacements go into the copy, so a
    // replacement of another length cannot shift later matches. Each replacement covers every
    // occurrence of that text; a repeated match then finds nothing left to replace.
    for (QRegularExpressionMatchIterator it = scrambled.globalMatch(line); it.hasNext();) {
        const QString user = it.next().captured();
        shown.replace(user, StdHttp::UnscramblePassword(user));
    }
    // Escaping comes last so that a "<" which appears only once the name is unscrambled is covered
    // too.
    return markupText(shown);
}

} // namespace

SyncConfigurationViews::SyncConfigurationViews(SyncControl& control)
    : SyncViews(control)
{
    QObject::connect(
        m_control.vuskSheet1,
        &vuskSheet::Menu,
        &m_control,
        [this](const QString& cmd) { OnSheetMenu(cmd); },
        Qt::DirectConnection);
    // The handler answers through newState, a reference into the emitter's call, so it has to run
    // before the signal returns; a queued call would come too late to change the check box.
    QObject::connect(
        m_control.vuskSheet1,
        &vuskSheet::Checked,
        &m_control,
        [this](qint32 row, qint16 preState, qint16& newState) { OnListChecked(row, preState, newState); },
        Qt::DirectConnection);
    QObject::connect(
        m_control.vuskSheet1,
        &vuskSheet::SetEval,
        &m_control,
        [this](qint32 row, qint16 value) { OnListSetEval(row, value); },
        Qt::DirectConnection);
    m_control.m_menus.setHandler(m_control.m_menus.menu_cfg1, [this] {
        m_control.DoCommand(SyncCommand::Refresh);
        m_control.Ratgeber(T(3109), T(m_control.Sync->Settings.IsSync() ? 3259 : 3260), 6, &m_control);
    });
    m_control.m_menus.setHandler(m_control.m_menus.menu_cfg2, [this] {
        // The view state has to be set before the call: ShowFileList reads it to decide whether to
        // load the exchange folder's index and merge it in.
        m_control.m_viewState = SyncView::IndexedFileList;
        ShowFileList();
        m_control.SetCommandBar(-1);
    });
    ConnectFileMenus();
}

// Builds the whole page anew from the settings on each call, so a caller that changed the
// configuration only has to call it again. A read-only configuration gets the same texts without
// buttons and without the gaps around them.
void SyncConfigurationViews::ShowConfigurationPage()
{
    SyncDocument& doc = m_control.Sync->Settings;
    m_control.m_listKind.clear();
    m_control.vuskSheet1->Clear();
    m_control.vuskSheet1->setColumns(QString());
    m_control.vuskSheet1->setLeftMargin(100);
    m_control.vuskSheet1->setFlags(QStringLiteral("richtext"));
    vuskSyncModule::SetDirectSyncSwitch(doc.IsDirectSync());
    // Painting stays off until the last row is in; nothing in between returns early, so it is
    // turned on again on every path.
    m_control.vuskSheet1->setRedraw(false);

    const auto add = [this](const QString& text, const QString& icon = QString()) {
        return m_control.vuskSheet1->AddItem(text, icon);
    };
    const auto spacer = [&] {
        if (!doc.readonly)
            add(QString())->Height = 100;
    };
    add(QString());
    add(QStringLiteral("<B>") + T(3109) + QStringLiteral("</B>"), QStringLiteral("properties"));
    QString summary = doc.ToString();
    // The loop relies on GetLine taking the line it returns off the front of summary; the page
    // ends this part when nothing is left.
    while (!summary.isEmpty())
        add(summaryLine(StdModul::GetLine(summary)));
    add(QString());

    if (doc.IsDirectSync()) {
        add(QStringLiteral("<B>") + T(3315) + QStringLiteral("</B>"));
        if (!doc.readonly)
            add(QStringLiteral("<BUTTON EDITSYNC>") + T(3321) + QStringLiteral("...</BUTTON>"))->Height = 320;
        spacer();
        QString first = doc.SyncFolder;
        // With a SyncFolder of "/" the chop leaves an empty text, and the first character is then
        // fetched back from the setting, so the row reads "/".
        first.chop(1);
        first = StdModul::RemoveSeparator(first);
        // The root keeps its separator.
        if (first.isEmpty())
            first = doc.SyncFolder.left(1);
        add(QStringLiteral("Verzeichnis 1 = ") + markupText(first), QStringLiteral("path"));
        // The loop has no step of its own: GetNextScan moves item along and ends the loop by
        // returning false.
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item);)
            add(QStringLiteral("Verzeichnis 2 = ") +
                    markupText(StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), true))),
                item->Icon());
    } else {
        add(QStringLiteral("<B>") + T(doc.IsBackup() ? 3317 : 3318) + QStringLiteral("</B>"));
        if (!doc.readonly) {
            // The word after BUTTON is the command that OnSheetMenu compares, so both places have
            // to change together.
            add(QStringLiteral("<BUTTON ADDPATH>") + T(3328) + QStringLiteral("</BUTTON>   <BUTTON ADDFILE>") +
                T(2032) + QStringLiteral("</BUTTON>   <BUTTON EDIT>") + T(3329) +
                QStringLiteral("</BUTTON>   <BUTTON EDITSYNC>") + T(3320) + QStringLiteral("</BUTTON>"))
                ->Height = 320;
            spacer();
            m_control.vuskSheet1->Refresh();
        }
        // Set in the step part of the two loops below, which runs after each printed row; it stays
        // false only when neither folders nor files were found, and then a single text row stands
        // in for the list.
        bool listed = false;
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item); listed = true)
            add(markupText(StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), true))), item->Icon());
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextFile(item); listed = true)
            add(markupText(doc.ExtendFile(item->FullFilename(), true)), item->Icon());
        if (!listed)
            add(T(3319));
    }
    m_control.vuskSheet1->setRedraw(true);
}

// Carries out the page's button commands and the "Keywd" command of the sheet. A command it does
// not know is shown as text in a message box.
void SyncConfigurationViews::OnSheetMenu(const QString& cmd)
{
    if (cmd == QLatin1String("Keywd")) {
        m_control.DoCommand(SyncCommand::Keywords);
    } else if (cmd == QLatin1String("ADDPATH") || cmd == QLatin1String("ADDFILE")) {
        QString name;
        // The last argument keeps the dialog's result out of the sheet's rows, since this page has
        // no item tree; rebuilding the page shows the new entry.
        AddConfigItem(cmd == QLatin1String("ADDPATH") ? QStringLiteral("Path") : QStringLiteral("File"), name, false);
        ShowConfigurationPage();
    } else if (cmd == QLatin1String("EDIT")) {
        m_control.vuskMenuBar2->setSelected(2);
        m_control.vuskMenuBar2->Refresh();
        m_control.DoCommand(SyncCommand::Refresh);
    } else if (cmd == QLatin1String("EDITSYNC")) {
        m_control.vuskMenuBar2->setSelected(2);
        m_control.vuskMenuBar2->Refresh();
        m_control.m_viewState = SyncView::IndexedFileList;
        ShowFileList();
        // The bar of the view also after a failed load, so "zurück" leads out.
        m_control.SetCommandBar(-1);
    } else {
        Prompter::MsgBox(cmd, Prompter::Buttons::Ok, Prompter::Icon::Information, QString());
    }
}

// Opens the file menu for exactly one selected row with the file icon, either after a preview or
// in a view of the configuration group. Configurations that are neither sync, backup nor update
// get no menu.
void SyncConfigurationViews::ContextMenu()
{
    const SheetRow current = m_control.vuskSheet1->Selected();

    const SyncDocument& doc = m_control.Sync->Settings;
    const bool preview = m_control.m_lastCommandId == SyncCommand::Preview;
    if (!preview && GroupOf(m_control.m_viewState) != SyncViewGroup::Configuration)
        return;
    if (!doc.IsSync() && !doc.IsBackup() && !doc.IsUpdate())
        return;
    if (m_control.vuskSheet1->SelectedCount() != 1 || !current || current->Icon() != QLatin1String("file"))
        return;
    // After a preview the row carries the record ID as its tag; in the file lists it comes from
    // the item attached to the row. A row without an item, as ShowIndexList adds them, leaves the
    // ID empty.
    QString id;
    if (preview) {
        id = current->Tag;
    } else if (const auto item = current->TagObjectAs<vuskSync_Item>()) {
        id = item->ParameterID();
    }
    // Stored before the menu opens, since PopupTag hands it out; an empty ID also overwrites that
    // of the previous row.
    m_popupTag = id;
    // Comparing needs both a configured program and a record ID, downloading only the ID; the
    // other two entries work without one.
    m_control.m_menus.menu_diff->setEnabled(!m_control.DiffPgm().isEmpty() && !id.isEmpty());
    m_control.m_menus.menu_sync_thisfileonly->setEnabled(true);
    m_control.m_menus.menu_download->setEnabled(!id.isEmpty());
    m_control.m_menus.menu_infos->setEnabled(true);
    m_control.ShowPopupAtCursor(m_control.m_menus.menu_popup);
}
