// The dispatcher: every command of the bars, the keys and the command line, decided by the command and the
// view state; and the commands of a document folder.
#include "app/SyncConfigurationViews.h"
#include "app/SyncControl.h"
#include "app/SyncVersionViews.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>

#include <cstdio>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

QString filterAllFiles()
{
    // Caption and pattern are joined by "|", so a caller that puts a filter of its own in front
    // must end that one with "|" as well.
    return T(3238) + QStringLiteral("|*.*");
}

// The record ID of a document-folder row: its tag is the record's type, ":" and the ID.
QString recordId(const SheetRow& row)
{
    // GetToken cuts the type and its ":" off the string it is given, so "file:12" leaves "12" in
    // tag.
    QString tag = row->Tag;
    StdModul::GetToken(tag, QStringLiteral(":"));
    return tag;
}

} // namespace

// Columns count from 1 but the sections of a QString from 0, hence the minus one: column 2 of
// "a\tb\tc" is "b". Zero or less gives the whole text, a column past the end an empty one.
QString SyncControl::CellText(const QString& text, int col)
{
    if (col <= 0)
        return text;
    return text.section(QLatin1Char('\t'), col - 1, col - 1);
}

// Commands given as text enter here. A known command wins; only then is the text compared with the
// navigation captions, and what fits neither is reported as unknown.
void SyncControl::DoCommand(const QString& command, int shift, int x, int y)
{
    if (const std::optional<SyncCommand> known = SyncCommands::Read(command)) {
        Execute(*known, command, shift, x, y);
        return;
    }
    // This path does not pass through Execute, so it notes the command and ends the logging
    // itself.
    m_lastCommand = command;
    m_lastCommandId = SyncCommand::None;
    StdLog::OpenLog(QString(), 0);
    // A navigation caption: "#" and the caption after an item's first "#".
    const int count = vuskMenuBar2->Count();
    // Items count from 1. The section keeps everything behind the first "#", further ones
    // included: the item "x#Log" answers to "#Log", and an item "Log" without a mark does so too.
    for (int n = 1; n <= count; ++n) {
        QString entry = vuskMenuBar2->GetItem(n);
        const QString caption = entry.contains(QLatin1Char('#')) ? entry.section(QLatin1Char('#'), 1) : entry;
        if (QLatin1Char('#') + caption == command) {
            // Selecting only marks the item; the click handler is called by hand to carry out the
            // change of view.
            vuskMenuBar2->setSelected(n);
            OnNavigationBarClick(n);
            return;
        }
    }
    ReportUnknownCommand(command);
}

// For callers that know the command already. The text is passed along so that m_lastCommand is
// filled as it is for a typed command.
void SyncControl::DoCommand(SyncCommand command, int shift, int x, int y)
{
    Execute(command, SyncCommands::Text(command), shift, x, y);
}

// A command from a switch is refused with a reason when there is nothing for it to act on, without
// a message box waiting for an answer. Text that is no known command still goes to DoCommand,
// where it may be a navigation caption.
void SyncControl::DoCommandOfSwitch(const QString& command)
{
    if (const std::optional<SyncCommand> known = SyncCommands::Read(command)) {
        if (const QString why = NothingToActOn(*known); !why.isEmpty()) {
            RefuseCommand(why + QStringLiteral(": „") + command + QStringLiteral("“ wird nicht ausgeführt."));
            return;
        }
    }
    DoCommand(command);
}

// Both forms of DoCommand meet here. The choice rests on command alone, text is merely noted;
// shift counts only for the runs, and x and y are handed on to the menus. The switch has no
// default, so a compiler can warn when a new SyncCommand lacks its case.
void SyncControl::Execute(SyncCommand command, const QString& text, int shift, int x, int y)
{
    m_lastCommand = text;
    m_lastCommandId = command;
    // Every command but "Abbrechen" ends the logging of the view before it; a view that logs opens the
    // log again. "Abbrechen" leaves the log of the running command open.
    if (command != SyncCommand::Cancel)
        StdLog::OpenLog(QString(), 0);

    SyncDocument& doc = Sync->Settings;
    switch (command) {
    case SyncCommand::None:
    case SyncCommand::Separator:
    case SyncCommand::StartButton:
        // Nothing: the log is off now.
        break;
    case SyncCommand::New:
        NewFolder();
        break;
    case SyncCommand::ConfigureFiles:
        // A direct sync skips the menu and goes straight to its indexed list.
        if (doc.typ == QLatin1String("directsync")) {
            m_viewState = SyncView::IndexedFileList;
            m_configuration->ShowFileList();
            SetCommandBar(-1);
        } else {
            ShowPopup(m_menus.menu_cfg, x, y);
        }
        break;
    case SyncCommand::Refresh:
        // The indexed list stays what it is; from any other view a refresh leads into the plain
        // file list.
        if (m_viewState != SyncView::IndexedFileList)
            m_viewState = SyncView::FileList;
        m_configuration->ShowFileList();
        SetCommandBar(-1);
        break;
    case SyncCommand::AddFolder:
    case SyncCommand::AddFile: {
        QString name;
        // The last argument is true here because the rows of the list show the new item; the page
        // passes false and rebuilds itself instead.
        m_configuration->AddConfigItem(
            command == SyncCommand::AddFolder ? QStringLiteral("Path") : QStringLiteral("File"), name, true);
        break;
    }
    case SyncCommand::IndexList:
        m_configuration->ShowIndexList();
        RefreshMenuBar();
        break;
    case SyncCommand::Preview:
    case SyncCommand::ListFolder: {
        // The scan for additions is the default, and either a nonzero shift or the flag leaves it
        // out. The real run below asks for a flag of its own, "noscanaction", so the two can be
        // set apart.
        const QString extra =
            shift != 0 || flags().contains(QStringLiteral("noscanpreview")) ? QString() : QStringLiteral("scanadd");
        RunConfiguration(false, extra);
        break;
    }
    case SyncCommand::Synchronize:
    case SyncCommand::Backup:
    case SyncCommand::Start: {
        const QString extra =
            shift != 0 || flags().contains(QStringLiteral("noscanaction")) ? QString() : QStringLiteral("scanadd");
        RunConfiguration(true, extra);
        SyncModuleExe::RestartForUpdate();
        break;
    }
    case SyncCommand::BrowseSet:
        m_versions->BrowseSelectedSet();
        break;
    case SyncCommand::RestoreFiles:
        m_versions->ChooseFileRestore(x, y);
        break;
    case SyncCommand::ListVersions:
        m_versions->ShowTickedFileVersions();
        break;
    case SyncCommand::BrowseVersion:
        m_versions->BrowseSelectedVersion();
        break;
    case SyncCommand::RestoreSet:
        m_versions->RestoreWholeSet(x, y);
        break;
    case SyncCommand::Back:
        CommandBack();
        break;
    case SyncCommand::Update:
        m_progressFilesTotal = 0;
        RunConfiguration(true, QString());
        SyncModuleExe::RestartForUpdate();
        break;
    case SyncCommand::Source:
        if (SourceCount() > 0)
            ShowPopup(menu_sourcex, x, y);
        else
            Prompter::MsgBox(T(3102) + QLatin1Char('.'), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(2023));
        break;
    case SyncCommand::Help:
        // Set each time before the menu opens, so the tick follows the current level wherever it
        // was changed.
        m_menus.menu_protocollevel->setChecked(RegistryLogLevel == 3);
        ShowPopup(m_menus.menu_helpmenu, x, y, true);
        break;
    case SyncCommand::Settings:
        ShowPopup(m_menus.menu_options, x, y, true);
        break;
    case SyncCommand::Upload:
        UploadRecord();
        break;
    case SyncCommand::Download:
        DownloadRecords();
        break;
    case SyncCommand::Delete:
        CommandDelete(x, y);
        break;
    case SyncCommand::Open:
        // One command serves two places: with a named configuration it opens the selected record,
        // without one it shows a menu in which the entry for the selected row needs a selection.
        if (!doc.Name.isEmpty()) {
            const SheetRow row = vuskSheet1->Selected();
            if (!row)
                return;
            // Brannock gets both strings as variables, since some verbs hand a result back through
            // them, as "downloadtxt" does in EditRecord. What a verb does not need stays empty.
            QString file;
            QString id = recordId(row);
            Sync->Brannock(QStringLiteral("open"), file, id);
        } else {
            m_menus.menu_open_selected->setEnabled(vuskSheet1->SelectedIndex() > 0);
            ShowPopup(m_menus.popup_open, x, y);
        }
        break;
    case SyncCommand::Edit:
        EditRecord();
        break;
    case SyncCommand::Save:
        SaveRecord();
        break;
    case SyncCommand::OpenFile:
        OpenConfigurationFile();
        break;
    case SyncCommand::Cancel:
        // In any other state the command has no effect, and no cancel flag is set.
        if (m_cancelState == 1) {
            Sync->setCancel(true);
            vuskMenuBar1->Refresh();
            // The step under way stops within a block; until then the area says so.
            DrawProgress();
        }
        break;
    case SyncCommand::SaveLog:
        SaveLog();
        break;
    case SyncCommand::Filter:
        ShowPopup(m_menus.menu_filter, x, y);
        break;
    case SyncCommand::Properties:
        EditProperties();
        // doc refers to the live settings, so the flag is read as the wizard left it, not as it
        // was before the edit.
        if (!doc.flags.contains(QStringLiteral("noadmin"))) {
            SetNavigationBar(1, false, 2);
            m_configuration->ShowConfigurationPage();
        } else {
            SetNavigationBar(1, false, 0);
            // Goes through the dispatcher again, so the overview, not the properties, is noted as
            // the last command.
            DoCommand(SyncCommand::ShowOverview);
        }
        break;
    case SyncCommand::Schedule:
        ShowSchedulerMenu(x, y);
        break;
    case SyncCommand::Extras: {
        const QString& folder = doc.SyncFolder;
        // A folder of the file system: a network share, a drive path, a relative or (here) an absolute path.
        const bool local = folder.startsWith(QStringLiteral("\\\\")) || folder.mid(1, 2) == QLatin1String(":\\") ||
                           folder.startsWith(QStringLiteral("..")) || folder.startsWith(QLatin1Char('/'));
        m_menus.menu_crosscheck->setEnabled(local && !doc.flags.contains(QStringLiteral("path")));
        ShowPopup(m_menus.menu_extras, x, y);
        break;
    }
    case SyncCommand::ShowVersions:
        m_versions->Show();
        break;
    case SyncCommand::ShowSwitchFileVersions:
        m_versions->ShowFileVersionsOfSwitch();
        break;
    case SyncCommand::ShowOverview:
        ShowSyncOverview();
        break;
    case SyncCommand::ShowConfiguration:
        if (doc.IsSync() || doc.IsBackup()) {
            Sync->RemoveIndex(doc);
            m_viewState = SyncView::ConfigPage;
            SetCommandBar(-1);
            SetView(QString(), 0, 0);
            m_configuration->ShowConfigurationPage();
        } else {
            // A document folder or a program update has no page: its header opens in the wizard, and the
            // window shows what the wizard left.
            EditProperties();
            RefreshSyncControl();
        }
        break;
    case SyncCommand::Keywords:
        EditKeywords();
        break;
    }
}

// The way for someone at the window, while RefuseCommand writes to stderr for a switch. Both leave
// the same kind of result through NoteCommandFailure.
void SyncControl::ReportUnknownCommand(const QString& command)
{
    const QString text = T(4039) + QStringLiteral(":\n\n") + command;
    Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::None);
    NoteCommandFailure(text);
}

// Execute does not clear m_commandFailed, so a command that succeeds afterwards does not by itself
// wipe out the failure.
void SyncControl::NoteCommandFailure(const QString& text)
{
    m_commandFailed = true;
    ResultType = 2;
    ResultText = text;
}

void SyncControl::RefuseCommand(const QString& text)
{
    // The text is an argument, not the format, so a "%" in a command prints as it stands. The
    // flush puts the line out at once.
    std::fprintf(stderr, "sync: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    NoteCommandFailure(text);
}

void SyncControl::ShowSyncOverview()
{
    // Asked before m_viewState is overwritten below, which would lose the view the command came
    // from. From outside the configuration group the index is left alone.
    if (GroupOf(m_viewState) == SyncViewGroup::Configuration)
        Sync->RemoveIndex(Sync->Settings);
    m_viewState = SyncView::Overview;
    SetView(QString(), 0, 0);
    RefreshMenuBar();
    const SyncDocument& doc = Sync->Settings;
    if (doc.IsSync())
        Ratgeber(T(3254), T(3262), 3, this);
    else if (doc.IsBackup())
        Ratgeber(T(3263), T(3264), 4, this);
}

// No history is kept here: the current view state alone decides where the step leads, and the
// views of the backup sets leave that to m_versions. A view without a case stays as it is.
void SyncControl::CommandBack()
{
    switch (m_viewState) {
    case SyncView::Overview:
        Sync->RemoveIndex(Sync->Settings);
        RefreshSyncControl();
        break;
    case SyncView::Record:
        RefreshSyncControl();
        // The control is refreshed first to leave the record, then the run follows in the mode of
        // the last one.
        RunConfiguration(m_lastRunMode, QString());
        break;
    case SyncView::FileList:
    case SyncView::IndexedFileList:
        m_viewState = SyncView::ConfigPage;
        m_configuration->ShowConfigurationPage();
        SetCommandBar(-1);
        break;
    case SyncView::SetFiles:
    case SyncView::SetRestorePreview:
    case SyncView::RestoreRun:
    case SyncView::FileVersions:
        m_versions->Back();
        break;
    default:
        break;
    }
}

// The view is asked before the kind of document, so in the protocol and the version views the
// command never reaches the records. Only the branch of the document folder deletes directly,
// after a question; the others offer a choice first.
void SyncControl::CommandDelete(int x, int y)
{
    const SyncDocument& doc = Sync->Settings;
    if (m_viewState == SyncView::Protocol) {
        const bool exists = StdModul::FileExists(doc.LogFile());
        // Without a log file the menu still opens, with these entries greyed.
        for (QAction* entry :
             {m_menus.menu_protocol_deleteall, m_menus.menu_protocol_deletedate, m_menus.menu_protocol_deletelevel})
            entry->setEnabled(exists);
        ShowPopup(m_menus.menu_protocol, x, y);
    } else if (GroupOf(m_viewState) == SyncViewGroup::Versions) {
        m_versions->ChooseSetDeletion(x, y);
    } else if (doc.IsFolder()) {
        // Any answer but Yes leaves before an ID is collected.
        if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3006), 2) !=
            Prompter::Answer::Yes)
            return;
        QString ids;
        // The IDs go out in a single call, each closed by a line break: the records 4 and 9 give
        // "4\n9\n". Nothing is deleted while the rows are still being walked.
        ForEachMarkedRow(MarkedScope::Rows,
                         [&ids](qint32, const SheetRow& row) { ids += recordId(row) + QLatin1Char('\n'); });
        QString file;
        Sync->Brannock(QStringLiteral("delete"), file, ids);
        RunConfiguration(true, QString());
    } else {
        StdModul::SetReadyCursor(false);
        // The same menu serves several views, so the entries are set both ways each time, not only
        // hidden.
        for (QAction* entry : {m_menus.menu_del_sync,
                               m_menus.menu_del_nj,
                               m_menus.menu_del_jj,
                               m_menus.menu_del_syncall,
                               m_menus.menu_del_allall})
            entry->setVisible(m_viewState == SyncView::IndexedFileList);
        StdModul::SetReadyCursor(true);
        ShowPopup(m_menus.menu_del, x, y);
    }
}

// ---- Configuration files and the log.

void SyncControl::OpenConfigurationFile()
{
    const QString chosen = StdDialoge::OpenFileDialog(window(),
                                                      QString(),
                                                      LastConfigFolder,
                                                      QString(),
                                                      T(3012) + QStringLiteral("|*.sync|") + filterAllFiles(),
                                                      QStringLiteral("sync"));
    if (chosen.isEmpty())
        return;
    OpenFolder(LastConfigFolder + chosen, false);
}

// A log that does not exist is no failure: bytes stays empty and an empty file is saved. A log
// that cannot be read skips the writing, so the target is not touched, and one message at the end
// covers both stages.
void SyncControl::SaveLog()
{
    const QString chosen = StdDialoge::SaveFileDialog(window(),
                                                      T(3245),
                                                      LastConfigFolder,
                                                      QString(),
                                                      T(2036) + QStringLiteral("|*.log|") + filterAllFiles(),
                                                      QStringLiteral("log"));
    if (chosen.isEmpty())
        return;
    const QString target = LastConfigFolder + chosen;
    const QString log = Sync->Settings.LogFile();
    // The copy replaces the target only when it is complete: a failed one keeps what was there.
    QString failure;
    QByteArray bytes;
    if (StdModul::FileExists(log)) {
        QFile in(log);
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        // Checked after opening and reading, so one test catches a failure of either.
        if (in.error() != QFileDevice::NoError)
            failure = log + QStringLiteral(": ") + in.errorString();
    }
    if (failure.isEmpty()) {
        QSaveFile out(target);
        // The steps stop at the first failure. commit comes last because it puts the finished file
        // in the target's place; a short write never gets that far.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            failure = target + QStringLiteral(": ") + out.errorString();
    }
    if (!failure.isEmpty())
        Prompter::MsgBox(
            T(9040) + QStringLiteral(":\n\n") + failure, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(9041));
}

// ---- Document folders.

void SyncControl::UploadRecord()
{
    QString chosen = StdDialoge::OpenFileDialog(
        window(), T(3183), m_fileDialogFolder, QString(), filterAllFiles(), QStringLiteral("txt"));
    if (chosen.isEmpty())
        return;
    // Unlike LastConfigFolder, this folder is given its separator here before the name is added.
    QString file = StdModul::AddSeparator(m_fileDialogFolder) + chosen;
    // Empty, as the file belongs to no record yet; SaveRecord uses the same verb with the ID of
    // the record being edited.
    QString id;
    Sync->Brannock(QStringLiteral("upload"), file, id);
    RunConfiguration(true, QString());
}

void SyncControl::DownloadRecords()
{
    // The rows are taken first: a download lets window messages through.
    const QList<SheetRow> rows = MarkedRows(MarkedScope::Rows);
    for (const SheetRow& row : rows) {
        const QString chosen = StdDialoge::SaveFileDialog(
            window(), T(3074), m_fileDialogFolder, CellText(row->Text(), 1), filterAllFiles(), QStringLiteral("txt"));
        // Cancelling one dialog ends the whole download: files fetched so far stay, and the
        // remaining rows are skipped.
        if (chosen.isEmpty())
            return;
        QString file = StdModul::AddSeparator(m_fileDialogFolder) + chosen;
        QString id = recordId(row);
        Sync->Brannock(QStringLiteral("downloadunzip"), file, id);
    }
}

// First half of the editing, with SaveRecord as the second. What that method needs later is kept
// in m_text1Tag, so saving does not depend on the row still being selected.
void SyncControl::EditRecord()
{
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    m_viewState = SyncView::Record;
    SetCommandBar(-1);
    // Emptied before it is shown, so the previous record's text does not appear during the
    // download.
    Text1->setPlainText(QString());
    Text1->setVisible(true);
    vuskSheet1->setVisible(false);
    QString tag = row->Tag;
    const QString type = StdModul::GetToken(tag, QStringLiteral(":"));
    QString id = tag;
    const QString temp = vuskSyncModule::NewTempFile(
        type == QLatin1String("file") ? StdModul::FileName(CellText(row->Text(), 1)) : QString(), QString());
    // The ID stands last because SaveRecord cuts at the first two "|" and takes the rest whole:
    // "file|/tmp/a.txt|12" gives the type, the path and 12. Type and path must therefore hold no
    // "|".
    m_text1Tag = type + QLatin1Char('|') + temp + QLatin1Char('|') + id;
    QString text;
    Sync->Brannock(QStringLiteral("downloadtxt"), text, id);
    RunConfiguration(true, QString());
    // Filled only after the run, from the local copy that the download returned.
    Text1->setPlainText(text);
}

// Takes m_text1Tag apart in the order in which EditRecord joined it. A record of type "file" goes
// back through its temporary file, any other directly as text.
void SyncControl::SaveRecord()
{
    QString tag = m_text1Tag;
    const QString type = StdModul::GetToken(tag, QStringLiteral("|"));
    QString temp = StdModul::GetToken(tag, QStringLiteral("|"));
    QString id = tag;
    QString text = Text1->toPlainText();
    if (type == QLatin1String("file")) {
        // The text goes back as it stands: no line end is added. Only a copy written whole is uploaded.
        QSaveFile out(temp);
        // write reports bytes, not characters, so the comparison needs the encoded size: "ä" is
        // one character but two bytes in UTF-8.
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            Prompter::MsgBox(T(9040) + QStringLiteral(":\n\n") + temp + QStringLiteral(": ") + out.errorString(),
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Exclamation,
                             T(9041));
            // Nothing is uploaded and the record view stays open with its text, so saving can be
            // tried again.
            return;
        }
        Sync->Brannock(QStringLiteral("upload"), temp, id);
    } else {
        Sync->Brannock(QStringLiteral("uploadtxt"), text, id);
    }
    // The run with true follows the change, as it does after an upload or a deletion. The record
    // view is left next, and only then does the second run, with false, work on the refreshed
    // control.
    RunConfiguration(true, QString());
    RefreshSyncControl();
    RunConfiguration(false, QString());
}
