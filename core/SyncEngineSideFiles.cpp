// Side files that killed transfers left in the exchange folder (core/SideFiles.h): removed by a run that
// holds the lock, once they are older than a lock that counts as stale.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdParameter.h"
#include "core/PathNames.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QTimeZone>

namespace {

const QString kSection = QStringLiteral("SideFiles");
const QString kStamp = QStringLiteral("yyyyMMddHHmmss");

QString normalized(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The folder's entry in the program's settings: a hash of its location, which may hold a login.
QString settingKey(const QString& indexUrl)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(StdHttp::MaskCredentials(indexUrl).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// When this process last looked, for a program without a settings file.
QHash<QString, QDateTime>& lastLooks()
{
    static QHash<QString, QDateTime> looks;
    return looks;
}

} // namespace

void SyncEngine::RemoveStaleSideFiles(SyncRunState& run)
{
    // Only a run that holds the lock of a folder whose index names every data file it keeps: a versioned
    // folder's old indexes name data files the current one does not.
    // A program update only reads its source.
    if (m_update || !run.executing || run.flags.readonly || run.direct || run.flags.versioning ||
        StdHttp::IsHttpQueryUrl(run.indexUrl) || StdParameter::HasParameter(QStringLiteral("nolock")))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 stale = qint64(StaleLockHours) * 3600;
    // Side files are left by runs that were stopped, and those leave their lock: a run that took one over
    // looks at once. Otherwise twice a day is enough, so a run lists the folders no more often.
    const QString key = settingKey(run.indexUrl);
    QDateTime last = lastLooks().value(key);
    const QDateTime stored = IniFilePath.isEmpty()
                                 ? QDateTime()
                                 : QDateTime::fromString(vuskSyncModule::GetIniValue(kSection, key, QString()), kStamp);
    if (stored.isValid() && (!last.isValid() || QDateTime(stored.date(), stored.time(), QTimeZone::utc()) > last))
        last = QDateTime(stored.date(), stored.time(), QTimeZone::utc());
    if (!m_tookOverLock && last.isValid() && last.secsTo(now) < stale)
        return;
    lastLooks().insert(key, now);
    if (!IniFilePath.isEmpty())
        vuskSyncModule::SetIniValue(kSection, key, now.toString(kStamp));

    // The side files lie beside the data files and the index: those folders are looked at, nothing else of
    // what may share the place.
    QSet<QString> named;
    QSet<QString> folders{PathNames::ParentPath(run.indexUrl)};
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString dataFile =
            vuskSyncModule::DataFileLocation(run.dataFolder, m_index.GetItemValue(QStringLiteral("DataFile")));
        if (dataFile.isEmpty())
            continue;
        named.insert(normalized(dataFile));
        folders.insert(PathNames::ParentPath(dataFile));
    }
    SyncConnection& conn = connection();
    // A side file's age by the exchange folder's own clock (the time of a document written there now), never
    // by this computer's: one hours ahead would take a running transfer's side file for a stopped one's.
    const QDateTime exchangeNow = conn.ExchangeNow(run.indexUrl);
    if (!exchangeNow.isValid())
        return;
    for (const QString& folder : std::as_const(folders)) {
        for (const SyncConnection::FolderFile& file : conn.ListSideFiles(folder)) {
            const QString path = folder + file.name;
            if (named.contains(normalized(path)) || !file.modified.isValid() ||
                file.modified.secsTo(exchangeNow) < stale)
                continue;
            if (conn.DeleteDocument(path, QString()))
                StdLog::WriteLog(QStringLiteral("removed the side file of a stopped transfer: ") + path, 2);
        }
    }
}
