// The version list as a document like the index: a list that a stopped save left missing is taken back, a
// backup never starts a new list over the sets of a lost one, and the sets a stopped expiry left unlisted go
// with the next expiry.
//
// WHY ".backup1" COMES BEFORE THE UPLOAD
//
// A save of the list that stops between its last two renames leaves the list it loaded under ".backup1" and
// its new one under the upload its pointer names. Unlike the index, the list is saved before the step it
// records: a backup saves it before the live index, the expiry before a set's files go. So the list that was
// loaded is the one that matches what stands on the disk; the upload is taken only where no ".backup1" is
// (the first save of a list).
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncVersionHistory.h"

#include <QRegularExpression>

bool SyncEngine::TakeVersionListBack(const QString& listUrl)
{
    SyncConnection& conn = connection();
    const QString name = StdModul::FileName(listUrl);
    QStringList found;
    const auto take = [&](SyncDatabase& companion, const QString& suffix) {
        m_versions = std::move(companion);
        m_versions.LoadedUrl = listUrl;
        m_versions.IsDirty = true;
        ListWarning(name + QStringLiteral(" fehlt: aus ") + name + suffix + QStringLiteral(" zurückgeholt"));
        return true;
    };
    SyncDatabase backup;
    backup.Load(conn, listUrl + QStringLiteral(".backup1"), QString());
    if (!backup.LoadedMissing) {
        found << name + QStringLiteral(".backup1");
        if (conn.LastError.isEmpty())
            return take(backup, QStringLiteral(".backup1"));
    }
    QString pointerError;
    for (const QString& suffix : PointedIndexUploads(listUrl, &pointerError)) {
        SyncDatabase upload;
        upload.Load(conn, listUrl + suffix, QString());
        if (upload.LoadedMissing)
            continue;
        found << name + suffix;
        if (conn.LastError.isEmpty() && upload.LoadedComplete)
            return take(upload, suffix);
    }
    conn.LastError.clear();
    if (found.isEmpty() && pointerError.isEmpty())
        return true;
    if (!pointerError.isEmpty())
        found << pointerError;
    LastError = name + QStringLiteral(" fehlt, und keine ihrer Sicherungen ist lesbar (") +
                found.join(QStringLiteral(", ")) +
                QStringLiteral("): nichts an den Versionen wird geändert, bis die Versionsliste wieder da ist");
    return false;
}

QStringList SyncEngine::OldSetsOnDisk(const QString& indexUrl)
{
    SyncConnection& conn = connection();
    const QString name = SyncVersionHistory::IndexName(indexUrl);
    const QString folder = indexUrl.left(indexUrl.size() - StdModul::FileName(indexUrl).size());
    const QRegularExpression set(QStringLiteral("^") + QRegularExpression::escape(name) +
                                 QStringLiteral(R"(\.(\d{5})$)"));
    QStringList sets;
    for (const QString& listed : conn.ListNames(folder, name + QLatin1Char('.'))) {
        const QRegularExpressionMatch match = set.match(listed);
        if (match.hasMatch() && match.captured(1) != SyncVersionHistory::UntrackedNumber)
            sets << listed;
    }
    sets.sort();
    return sets;
}

QString SyncEngine::SetsLeftBelowOldest(const QString& dataFolder, const QString& indexUrl)
{
    if (m_versions.Count() == 0 || StdHttp::IsHttpQueryUrl(indexUrl))
        return QString();
    SyncConnection& conn = connection();
    const QString oldest = SyncVersionHistory::VersionTag(m_versions, 1);
    m_versions.SelectItem(1);
    bool ok = false;
    const qint32 number = m_versions.GetItemValue(QStringLiteral("DataFile")).right(5).toInt(&ok);
    if (!ok)
        return QString();
    // Sets go oldest first, each after the list without it was saved: a set a stopped expiry left lies right
    // below the oldest one listed, and any it left earlier below that one. Each goes as a version between it and
    // the oldest listed, which by then holds what the ones above it passed on.
    QString pairs;
    for (qint32 below = number - 1; below > 0; --below) {
        const QString tag = SyncVersionHistory::IndexName(indexUrl) + QLatin1Char('.') +
                            QString::number(below).rightJustified(5, QLatin1Char('0'));
        conn.GetDocument(dataFolder + tag);
        const bool there = !conn.Missing && conn.LastError.isEmpty();
        conn.LastError.clear();
        conn.Missing = false;
        if (!there)
            break;
        pairs += tag + QLatin1Char(',') + oldest + QLatin1Char('\n');
    }
    return pairs;
}
