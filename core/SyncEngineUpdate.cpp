// The program update: the installed files are saved as a new version of the backup folder before the
// update source's files replace them.
#include "core/SyncEngine.h"

#include "base/StdRes.h"
#include "base/Text.h"

void SyncEngine::Update(const QString& flgs)
{
    if (!flgs.contains(QLatin1String("preview")) && !Settings.BackupPath.isEmpty()) {
        ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::CreateBackupSet) + QStringLiteral(" ---"));
        SyncDocument backup;
        for (qint32 n = 1; n <= Settings.CountDir(); ++n) {
            const QString name = Settings.GetDirKey(n);
            backup.SetDir(name, Settings.GetDir(name));
        }

        // The installed files are replaced only once they are safe in the backup folder: a backup step
        // that reported an error or was cancelled ends the update before anything is fetched.
        const auto backupFailed = [this](qint32 errorsBefore) { return Cancel() || m_errorsRaised != errorsBefore; };
        qint32 errorsBefore = m_errorsRaised;
        // The preview turns every file of the update source into an item at its installed place.
        Sync(backup, folder(), QStringLiteral("preview scanall"), QString(), QString());
        bool failed = backupFailed(errorsBefore);
        if (!failed) {
            vuskSync_ItemPtr item = backup.RootItem;
            while (SyncDocument::GetNext(item)) {
                // Not yet synchronised with the backup folder.
                item->ParameterID.clear();
                item->ParameterVersion.clear();
                if (item->Key == QLatin1String("File"))
                    ListOk(QStringLiteral("-> ") + item->FullFilename());
            }
            ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::CreateBackup) + QStringLiteral(" ---"));
            errorsBefore = m_errorsRaised;
            Sync(backup, Settings.BackupPath, QStringLiteral("version writeonly"), QString(), QString());
            failed = backupFailed(errorsBefore);
        }
        if (failed) {
            ListError(StdRes::GetText(Text::CreateBackup) + QStringLiteral(": ") + StdRes::GetText(Text::NotPossible));
            Settings.ClearItems();
            return;
        }
        ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::DownloadNew) + QStringLiteral(" ---"));
    }
    Sync(Settings, folder(), QStringLiteral("readonly scanall extendfile ") + flgs, QString(), QString());
    // The items the scan added are not kept in the configuration.
    Settings.ClearItems();
}
