// The control's runs and previews, the expiry of backup sets, the source menu,
// opening a configuration and the start page.
#include "app/SyncConfigurationViews.h"
#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"
#include "base/Text.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/ConfigurationCheck.h"
#include "core/SyncDialogs.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Flags.h"
#include "core/vuskSync_Item.h"

#include <QAction>
#include <QMenu>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

// Entries of the source menu, process-wide as the menu's control array is.
qint16 g_sourceCount = 0;

} // namespace

qint16 SyncControl::SourceCount()
{
    return g_sourceCount;
}

// ---- Runs.

bool SyncControl::ConfigurationOpenFor(const QString& command)
{
    if (!Sync->Settings.Name.isEmpty())
        return true;
    // Reached only from the command line: the window offers no run without a configuration. A
    // configuration that could not be opened has said so already.
    if (ResultType != 0) {
        NoteCommandFailure(ResultText);
        return false;
    }
    const QString text = QStringLiteral("Keine Konfiguration geöffnet: „") + command +
                         QStringLiteral("“ wird nicht ausgeführt (Aufruf: sync KONFIGURATION.sync -sync).");
    Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3327));
    NoteCommandFailure(text);
    return false;
}

void SyncControl::RunConfiguration(bool run, const QString& extraFlags)
{
    SyncDocument& doc = Sync->Settings;
    if (!ConfigurationOpenFor(m_lastCommand))
        return;
    // A configuration that cannot do its job runs nothing and says why, each line once: a run of a kind
    // nobody knows, or one that passes over a misspelt key or the items of an undefined variable, would
    // report success for work it never did.
    if (const QStringList problems = ConfigurationCheck::Problems(doc, !SyncDialogs::Unattended());
        !problems.isEmpty()) {
        SetView(QString(), 0, 100);
        LogRunHeader(QString());
        for (const QString& problem : problems)
            ListRunProblem(problem, true);
        const QString refused = QStringLiteral("Nichts ausgeführt: die Konfiguration ist so nicht lauffähig");
        ListRunProblem(refused, true);
        NoteCommandFailure(refused);
        return;
    }
    const qint32 mailFailuresBefore = Sync->MailFailures();
    const QString mode = run ? QString() : QStringLiteral(" preview");
    m_lastRunMode = run;
    const BarContent barBefore = CurrentCommandBar();
    // A cancel belongs to the run it stopped: the next one starts with "Abbrechen" ready.
    Sync->setCancel(false);
    SetCommandBar(1);
    ResetRunProgress();

    const QString runFlags = mode + QLatin1Char(' ') + extraFlags;
    // The run works on the configuration as saved: candidates a file list showed are no part of it.
    if (doc.IsSync() || doc.IsBackup())
        Sync->RemoveIndex(doc);
    m_runResultSeen = false;
    m_runLastError.clear();
    m_resultRow.reset();
    m_holdResult = true;
    m_heldResult.clear();
    m_runMailResult.clear();
    m_runMailLines.clear();
    // The mail report goes out once the window has judged the run, not with the engine's own verdict.
    Sync->setKeepMailReport(true);
    const auto listView = [&](qint16 runHeader, qint16 previewHeader, const QString& runWord) {
        if (run)
            SetView(QStringLiteral("Action"), 0, 100);
        else
            SetView(QStringLiteral("Sync"), 1, 100);
        LogRunHeader(run ? (runWord.isEmpty() ? T(runHeader) : runWord) : T(previewHeader));
    };

    const QString typ = doc.typ;
    if (typ == QLatin1String("pellvar") || typ == QLatin1String("directsync")) {
        listView(0, 3175, QStringLiteral("Sync"));
        vuskSheet1->setLeftMargin(100);
        Sync->Pellvar(runFlags, QString());
        if (finishRun() && run && typ == QLatin1String("pellvar"))
            CheckTickedFilesInStep();
        SaveAfterRun();
    } else if (typ == QLatin1String("galdern")) {
        listView(3041, 3042, QString());
        vuskSheet1->setLeftMargin(100);
        Sync->Galdern(runFlags, QString());
        // Sets expire only after a backup that worked: a failed run must not thin the history it could
        // not add to. A stop leaves the expiry to the next backup: work left undone.
        const bool worked = finishRun() && run;
        if (worked && StopSignals::Received() != 0)
            StopSignals::NoteWorkLeft();
        else if (worked) {
            m_runLastError.clear();
            Sync->DeleteVersions(QStringLiteral("*"));
            // Sets that could not expire, or a list not saved, are no success of the run.
            if (!m_runLastError.isEmpty())
                NoteCommandFailure(m_runLastError);
        }
        // The files a scan found below a scanned folder are found again by the next scan; the
        // configuration file keeps only the folder.
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextScan(item);) {
            while (const vuskSync_ItemPtr child = item->FirstChild())
                child->Remove();
        }
        SaveAfterRun();
    } else if (typ == QLatin1String("update")) {
        listView(3031, 3201, QString());
        Sync->Update(runFlags);
        finishRun();
        SaveAfterRun();
    } else if (typ == QLatin1String("brannock")) {
        SetView(QStringLiteral("Folder"), 2, 100);
        LogRunHeader(T(3082));
        vuskSheet1->setRedraw(false);
        QString file;
        QString id;
        Sync->Brannock(QString(), file, id);
        finishRun();
        vuskSheet1->setRedraw(true);
        vuskSheet1->setTopIndex(vuskSheet1->Count());
    } else {
        SetView(QString(), 0, 100);
        AddListLine(QString(), T(4040) + QStringLiteral(": ") + typ, QString(), 0);
    }
    // Items of a variable whose folder nobody gave were passed over: the run did not do all it was asked.
    if (const QStringList declined = doc.DeclinedDirs(); !declined.isEmpty()) {
        const QString figures = ResultRowFailed();
        for (const QString& name : declined) {
            ResultText = QLatin1Char('$') + name + QStringLiteral(": ") + T(Text::VariableUndefined) +
                         QStringLiteral(", ihre Einträge wurden nicht abgeglichen");
            ListRunProblem(ResultText, true);
        }
        LogRunFailed(figures);
        ResultType = 2;
        m_runMailResult = T(Text::NotSucceeded) + QStringLiteral(" (") + ResultText + QLatin1Char(')');
    }
    WriteHeldResult();
    Sync->SendKeptMailReport(m_runMailResult, m_runMailLines);
    Sync->setKeepMailReport(false);
    // A report that did not go out is something the run was asked and did not do: its list names it.
    if (Sync->MailFailures() != mailFailuresBefore)
        m_commandFailed = true;

    if (m_cancelState > 0) {
        RestoreCommandBar(barBefore);
        m_cancelState = 0;
        // The cancel is over: the area no longer says it is under way.
        if (!m_progressTexts.isEmpty())
            DrawProgress();
    }
    vuskMenuBar2->Refresh();
}

void SyncControl::SaveAfterRun()
{
    if (SaveConfiguration())
        return;
    // The states of the run are not in the file: the next run would take the files for changed again. So
    // the run is no success: its result row is marked, and a row says what was not saved.
    const QString failed = T(9040) + QStringLiteral(": ") + Sync->Settings.filename();
    const QString figures = ResultRowFailed();
    ListRunProblem(failed + QStringLiteral(" (") + Sync->Settings.LastError + QLatin1Char(')'), true);
    LogRunFailed(figures);
    ResultType = 2;
    ResultText = failed;
    m_runMailResult = T(Text::NotSucceeded) + QStringLiteral(" (") + failed + QLatin1Char(')');
}

void SyncControl::ListRunProblem(const QString& line, bool error)
{
    if (error)
        Sync_ListError(line);
    else
        Sync_ListWarning(line);
    m_runMailLines << (error ? QStringLiteral("ERROR: ") + line : line);
}

// A run that says it succeeded leaves every ticked file in step: asked again, none of them has anything left
// to do. One that has is named, and the run is no success.
void SyncControl::CheckTickedFilesInStep()
{
    SyncDocument& doc = Sync->Settings;
    vuskSync_Flags flags;
    flags.setFlags(doc.flags + QStringLiteral(" preview"));
    flags.indexloaded = true;
    QStringList left;
    // Each item finds its record of the saved index, as the file list links them; the merge's candidates
    // leave again before the configuration is saved.
    Sync->MergeIndex(doc, false);
    // A stop ends the check where it stands (it reads every ticked file, which on a large store takes long):
    // the run then says it was stopped, not that every file is in step.
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        if (StopSignals::Received() != 0) {
            StopSignals::NoteWorkLeft();
            break;
        }
        if (item->Icon() != QLatin1String("file") || item->flags == SyncItemFlag::New)
            continue;
        const QString full = item->FullFilename();
        if (!doc.IsDefinedVar(full))
            continue;
        const QString dataFile = item->SyncData ? item->SyncData->GetItemValue(QStringLiteral("DataFile")) : QString();
        vuskSync_Flags itemFlags = flags;
        vuskSync_Action action;
        Sync->ShowStatus(action, *item, dataFile, doc.ExtendFile(full, false), itemFlags);
        if (action.action >= FileSyncAction::Upload && action.action <= FileSyncAction::DeleteExchange)
            left << full + QStringLiteral(": ") + action.ActionText;
    }
    Sync->RemoveIndex(doc);
    if (left.isEmpty())
        return;
    const QString figures = ResultRowFailed();
    const QString notSucceeded = T(Text::NotSucceeded) + figures;
    const QString summary =
        QString::number(left.size()) + (left.size() == 1 ? QStringLiteral(" angehakte Datei nicht abgeglichen")
                                                         : QStringLiteral(" angehakte Dateien nicht abgeglichen"));
    ListRunProblem(summary, true);
    // The first ones by name; a long list would bury the rows of the run.
    constexpr int named = 20;
    for (const QString& line : left.first(std::min<qsizetype>(left.size(), named)))
        ListRunProblem(line, false);
    if (left.size() > named)
        ListRunProblem(QStringLiteral("... und %1 weitere").arg(left.size() - named), false);
    LogRunFailed(figures);
    ResultType = 2;
    ResultText = summary;
    m_runMailResult =
        figures.isEmpty() ? T(Text::NotSucceeded) + QStringLiteral(" (") + summary + QLatin1Char(')') : notSucceeded;
}

// The engine's result line said the run succeeded: its row says it did not, in its text as in its colour.
// Gives the figures of the line ("" when it named none).
QString SyncControl::ResultRowFailed()
{
    const QString succeeded = T(Text::Succeeded);
    const QString figures = ResultText.startsWith(succeeded) ? ResultText.sliced(succeeded.size()) : QString();
    if (const qint32 at = m_resultRow ? vuskSheet1->GetPosition(m_resultRow.get()) : 0; at > 0) {
        // Also "alle Dateien sind auf dem aktuellen Stand" gives way: the run as a whole failed.
        m_resultRow->setIcon(QStringLiteral("error"));
        m_resultRow->setText(StdModul::RunLineShown(T(Text::NotSucceeded) + figures));
        vuskSheet1->RefreshItem(at);
    }
    return figures;
}

void SyncControl::WriteHeldResult()
{
    m_holdResult = false;
    if (!m_heldResult.isEmpty())
        StdLog::WriteLog(std::exchange(m_heldResult, QString()), 0, 0);
}

void SyncControl::LogRunFailed(const QString& figures)
{
    m_heldResult.clear();
    // The protocol takes a run's last line of the first level for its summary.
    if (m_runResultSeen)
        StdLog::WriteLog(T(Text::NotSucceeded) + figures, 0, StdLog::LogKind::Error);
}

bool SyncControl::finishRun()
{
    // A run that ended before its result line (no connection, no index, the lock refused, cancelled)
    // failed: its last error line is its result.
    if (!m_runResultSeen && (!m_runLastError.isEmpty() || Sync->Cancel())) {
        ResultType = 2;
        ResultText = !m_runLastError.isEmpty() ? m_runLastError : StopSignals::CutText();
    }
    return m_runResultSeen && ResultType == 0;
}

// ---- The source menu.

void SyncControl::Reset()
{
    while (menu_source.size() > 1)
        delete menu_source.takeLast();
    g_sourceCount = 0;
    QString sources = Sync->Settings.Source;
    while (!sources.isEmpty()) {
        QString part = StdModul::GetToken(sources, QStringLiteral("|"));
        ++g_sourceCount;
        if (g_sourceCount > 1) {
            QAction* entry = menu_sourcex->addAction(QString());
            entry->setCheckable(true);
            menu_source << entry;
        }
        QAction* entry = menu_source.at(g_sourceCount - 1);
        const bool first = g_sourceCount == 1;
        const QString caption = StdModul::GetToken(part, QStringLiteral("="));
        entry->setVisible(true);
        entry->setChecked(first);
        entry->setText(caption);
        entry->setData(part);
        if (first)
            Sync->SourceSelected = part;
    }
    Sync->Reset();
}

void SyncControl::menu_source_Click(int index)
{
    if (index < 0 || index >= menu_source.size())
        return;
    for (int i = 0; i < g_sourceCount && i < menu_source.size(); ++i)
        menu_source.at(i)->setChecked(i == index);
    Sync->SourceSelected = menu_source.at(index)->data().toString();
    RefreshSyncControl();
}

// ---- Opening a configuration.

void SyncControl::OpenFolder(const QString& path, bool donogui)
{
    if (path.isEmpty())
        return;
    LastConfigFolder = StdModul::ParentPath(path);
    Sync->Clear();
    SetNavigationBar(0, false, 0);
    m_viewState = SyncView::Overview;
    Reset();
    RefreshSyncControl();

    if (!StdModul::FileExists(path)) {
        const QString message =
            T(2010) + QStringLiteral(" '") + path + QStringLiteral("' ") + T(4019) + QLatin1Char('!');
        Prompter::MsgBox(message, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(3327));
        // Nothing is open: whatever the command line asks next has nothing to act on and fails.
        ResultType = 2;
        ResultText = message;
        return;
    }

    StdModul::SetReadyCursor(false);
    SyncDocument& doc = Sync->Settings;
    doc.Load(path);
    SetNavigationBar(1, donogui, 0);
    if (doc.isEmpty() && (doc.IsSync() || doc.IsBackup()) && !donogui) {
        m_viewState = SyncView::ConfigPage;
        SetCommandBar(-1);
        m_configuration->ShowConfigurationPage();
        RefreshTitle();
        StdModul::SetReadyCursor(true);
        const QString text = doc.IsSync()
                                 ? QString(T(3072) + QStringLiteral("\n\n-> ") + T(3248) + QStringLiteral("\n-> ") +
                                           T(3249) + QStringLiteral("\n\n") + T(3250) + QLatin1Char('\n'))
                                 : QString(T(3073) + QStringLiteral("\n\n-> ") + T(3251) + QStringLiteral("\n\n") +
                                           T(3252) + QLatin1Char('\n'));
        Ratgeber(T(3261), text, 2, this);
    } else {
        m_viewState = SyncView::Overview;
        Reset();
        if (!donogui && !StdParameter::HasParameter(QStringLiteral("restorefile")))
            RefreshSyncControl();
        StdModul::SetReadyCursor(true);
        if (doc.IsSync())
            Ratgeber(T(3254), T(3262), 3, this);
        else if (doc.IsBackup())
            Ratgeber(T(3263), T(3264), 4, this);
    }
    StartList.LogAdd(path);
}
