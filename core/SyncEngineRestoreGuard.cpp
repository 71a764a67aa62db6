// A restore into the configuration's own folders puts back the files of a version. A file there that
// changed since the last synchronisation (or never took part in one) is held nowhere else: a restore never
// deletes it, and a version's copy takes its place only once it is moved aside under its name with its
// date. The preview says so.
#include "core/SyncEngine.h"

#include "base/StdModulFiles.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleCompare.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_FileInfo.h"

#include <QSet>

namespace {

const QString kKept = QStringLiteral("seit dem letzten Abgleich lokal geändert, bleibt erhalten");
const QString kMovedAside =
    QStringLiteral("seit dem letzten Abgleich lokal geändert, bleibt mit Datum im Namen erhalten");

} // namespace

void SyncEngine::NoteSynchronisedStates(const QString& indexUrl)
{
    m_synchronisedStates.clear();
    // The live index holds each file as the last run left it: all there is for a backup, whose items keep
    // no states. It is read over the open connection.
    if (!indexUrl.isEmpty()) {
        SyncDatabase live;
        live.Load(connection(), indexUrl, QString());
        live.EnumInit();
        while (live.EnumNext()) {
            if (live.EnumValue(QStringLiteral("Type")) != QLatin1String("file"))
                continue;
            const QString local = Settings.ExtendFile(live.EnumValue(QStringLiteral("Text")), false);
            if (!local.isEmpty())
                m_synchronisedStates.insert(local,
                                            live.EnumValue(QStringLiteral("DataDate")) + QLatin1Char('|') +
                                                live.EnumValue(QStringLiteral("DataSize")));
        }
    }
    // An item's own state is what this computer last had, whatever other computers sent since.
    for (vuskSync_ItemPtr item = Settings.RootItem; SyncDocument::GetNext(item);) {
        if ((item->Key != QLatin1String("File") && item->Key != QLatin1String("Project")) ||
            !item->HasParameterVersion())
            continue;
        const QString local = Settings.ExtendFile(item->FullFilename(), false);
        if (!local.isEmpty())
            m_synchronisedStates.insert(local, item->ParameterVersion());
    }
}

bool SyncEngine::ChangedSinceSync(const QString& localfile, const vuskSync_FileInfo& local, qint32 checkmethod) const
{
    const auto found = m_synchronisedStates.constFind(localfile);
    if (found == m_synchronisedStates.constEnd() || found.value().isEmpty())
        return true;
    vuskSync_FileInfo last;
    last.SetVersion(found.value());
    return vuskSyncModule::CompareFileInfo(local, last, checkmethod) != 0;
}

QString SyncEngine::MoveLocalWorkAside(const QString& localfile)
{
    QString error;
    const QString dated = vuskSyncModule::RenameWithDate(localfile, &error);
    if (!error.isEmpty() || dated == localfile)
        return error.isEmpty() ? localfile : error;
    ListWarning(localfile + QStringLiteral(": ") + kMovedAside + QStringLiteral(" (") + dated + QLatin1Char(')'));
    return QString();
}

bool SyncEngine::GuardLocalWork(SyncRunState& run, SyncItemRun& it)
{
    vuskSync_Action& decision = it.decision;
    if (!m_restoreSettings || run.doc != m_restoreSettings.get() || !run.TargetDir.isEmpty() || !it.isFile ||
        (it.action != FileSyncAction::DeleteLocal && it.action != FileSyncAction::Download) ||
        !decision.itemlocal.Exists || !ChangedSinceSync(it.localfile, decision.itemlocal, run.flags.checkmethod))
        return true;
    // Decided here, not by a question.
    decision.asked = false;
    if (it.action == FileSyncAction::DeleteLocal) {
        decision.action = it.action = FileSyncAction::Nothing;
        decision.ActionText = kKept;
        if (run.executing)
            ListWarning(it.shown + QStringLiteral(": ") + kKept);
        return true;
    }
    decision.ActionText += QStringLiteral(" (") + kMovedAside + QLatin1Char(')');
    if (!run.executing)
        return true;
    const QString error = MoveLocalWorkAside(it.localfile);
    if (error.isEmpty()) {
        // The place is free now: the download fills it.
        it.localStatus = FileSystem::status(it.localfile);
        return true;
    }
    ListError(it.shown + QStringLiteral(": ") + error);
    ++run.errorCount;
    return false;
}

void SyncEngine::NoteRestored()
{
    const QSet<QString> restored(m_restoredFiles.cbegin(), m_restoredFiles.cend());
    m_restoredFiles.clear();
    if (restored.isEmpty())
        return;
    for (vuskSync_ItemPtr item = Settings.RootItem; SyncDocument::GetNext(item);) {
        if ((item->Key != QLatin1String("File") && item->Key != QLatin1String("Project")) ||
            !item->HasParameterVersion() || !restored.contains(Settings.ExtendFile(item->FullFilename(), false)))
            continue;
        item->SetParameterVersion(vuskSync_FileInfo::RestoredVersion(item->ParameterVersion()));
        // Noted beside the configuration at once: the mark outlives a window closed without saving.
        Settings.NoteState(*item, false);
    }
}
