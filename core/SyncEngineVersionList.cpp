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
//
// A LIST TAKEN BACK IS CHECKED AGAINST THE DISK
//
// A companion may be older than the last save (an exchange folder brought back from an older copy, a list
// deleted after its save): the sets made since are on the disk, each with its own index, and the live index
// may be a set of its own. Taken as it is, the next backup would copy the live index over the companion's
// newest set and hand out numbers past sets it never saw. So the sets it lacks are listed again from their
// own indexes: every numbered index above its newest set, and the live index when the change list of the
// number after the highest one is there and the live index is not that highest set's (it holds the records
// that change list made, or differs from the set's index where the list made none). Their titles and marks
// were only in the lost list: they come back as never expiring, for the user to decide. A list lost with
// every companion is rebuilt so from nothing.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/StdModulDates.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncVersionHistory.h"

#include <QRegularExpression>

#include <algorithm>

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
        return ListSetsLacking(listUrl, name + suffix);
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
        return ListSetsLacking(listUrl, QString());
    if (!pointerError.isEmpty())
        found << pointerError;
    LastError = name + QStringLiteral(" fehlt, und keine ihrer Sicherungen ist lesbar (") +
                found.join(QStringLiteral(", ")) +
                QStringLiteral("): nichts an den Versionen wird geändert, bis die Versionsliste wieder da ist");
    return false;
}

bool SyncEngine::ListSetsLacking(const QString& listUrl, const QString& takenFrom)
{
    using namespace SyncVersionHistory;
    SyncConnection& conn = connection();
    const QString indexUrl = listUrl.chopped(VersionListUrl(QString()).size());
    const QString listName = StdModul::FileName(listUrl);
    const auto number = [](qint32 value) { return QString::number(value).rightJustified(5, QLatin1Char('0')); };
    const auto stopWith = [&](const QString& what, const QString& error) {
        LastError = listName + QStringLiteral(": ") + what + QStringLiteral(" (") + error +
                    QStringLiteral("): nichts an den Versionen wird geändert, bis die Versionsliste wieder da ist");
        conn.LastError.clear();
        conn.Missing = false;
        return false;
    };

    const qint32 listedTop = NewestNumber(m_versions).toInt();
    QList<qint32> lacking;
    qint32 top = listedTop;
    const QStringList onDisk = OldSetsOnDisk(indexUrl);
    if (!conn.LastError.isEmpty())
        return stopWith(QStringLiteral("die Versionen im Sync-Folder ließen sich nicht auflisten"), conn.LastError);
    for (const QString& set : onDisk) {
        const qint32 value = set.right(5).toInt();
        if (value > listedTop)
            lacking << value;
        top = std::max(top, value);
    }

    // The live index is the set after the highest one when that set's change list is there and the live index
    // is not the highest set's own.
    const QString after = NextNumber(number(top));
    if (!after.isEmpty()) {
        const ChangeList made = ChangeList::FromText(conn.GetDocument(ChangeListUrl(indexUrl, after)));
        const bool madeThere = !conn.Missing;
        if (!conn.LastError.isEmpty())
            return stopWith(StdModul::FileName(ChangeListUrl(indexUrl, after)) + QStringLiteral(" nicht lesbar"),
                            conn.LastError);
        if (madeThere) {
            const QStringList ids = made.Ids(ChangeList::New) + made.Ids(ChangeList::NewVersion);
            const QString liveName = StdModul::FileName(indexUrl);
            bool liveIsSet = false;
            if (!ids.isEmpty()) {
                SyncDatabase index;
                index.Load(conn, indexUrl, QString());
                if (!conn.LastError.isEmpty())
                    return stopWith(liveName + QStringLiteral(" nicht lesbar"), conn.LastError);
                liveIsSet = std::any_of(
                    ids.cbegin(), ids.cend(), [&](const QString& id) { return !index.FindItemID(id).isEmpty(); });
            } else {
                const QString highestUrl = OldIndexUrl(indexUrl, number(top));
                const QByteArray live = conn.GetDocumentUtf8(indexUrl);
                const bool liveThere = !conn.Missing;
                if (!conn.LastError.isEmpty())
                    return stopWith(liveName + QStringLiteral(" nicht lesbar"), conn.LastError);
                const QByteArray highest = conn.GetDocumentUtf8(highestUrl);
                if (!conn.LastError.isEmpty())
                    return stopWith(StdModul::FileName(highestUrl) + QStringLiteral(" nicht lesbar"), conn.LastError);
                liveIsSet = liveThere && !conn.Missing && highest != live;
            }
            if (liveIsSet)
                lacking << after.toInt();
        }
    }
    conn.Missing = false;
    if (lacking.isEmpty())
        return true;

    // Each set again from its own index (the newest one's is the live index) and its change list.
    QStringList names;
    QStringList unreadable;
    QStringList records;
    for (const qint32 value : std::as_const(lacking)) {
        const QString set = number(value);
        const bool live = value > top;
        const QString setIndex = live ? indexUrl : OldIndexUrl(indexUrl, set);
        names << IndexName(indexUrl) + QLatin1Char('.') + set;
        SyncDatabase index;
        index.Load(conn, setIndex, QString());
        if (!conn.LastError.isEmpty() || index.LoadedMissing) {
            unreadable << StdModul::FileName(setIndex) + QStringLiteral(": ") +
                              (conn.LastError.isEmpty() ? StdRes::GetText(Text::FileMissing) : conn.LastError);
            conn.LastError.clear();
            continue;
        }
        qint32 files = 0;
        index.ForEachRecord([&files](const vuskSync_DataItem& record) {
            if (record.GetItemValue(QStringLiteral("Type")) == QLatin1String("file"))
                ++files;
        });
        const QString changesUrl = ChangeListUrl(indexUrl, set);
        const ChangeList changes = ChangeList::Load(conn, changesUrl);
        conn.LastError.clear();
        const qint32 added = static_cast<qint32>(changes.Ids(ChangeList::New).size());
        const qint32 changed = static_cast<qint32>(changes.Ids(ChangeList::NewVersion).size());
        const qint32 deleted = static_cast<qint32>(changes.Ids(ChangeList::Del).size());
        // The set was made when its change list was written.
        QDateTime made = conn.DocumentDate(changesUrl);
        if (!made.isValid())
            made = conn.DocumentDate(setIndex);
        conn.LastError.clear();
        const QString stamp =
            made.isValid() ? made.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")) : StdModul::NowStamp();
        records << NewVersionRecord(
                       indexUrl, set, stamp, Summary(files, added, changed, deleted, files - added - changed)) +
                       QStringLiteral("|DataStatus=expiresnever");
    }
    conn.Missing = false;
    if (!unreadable.isEmpty())
        return stopWith(QStringLiteral("die Versionen ") + names.join(QStringLiteral(", ")) +
                            QStringLiteral(" fehlen in der Liste, und nicht jede ist lesbar"),
                        unreadable.join(QStringLiteral("; ")));
    for (const QString& record : std::as_const(records))
        m_versions.Add(record);
    m_versions.LoadedUrl = listUrl;
    m_versions.IsDirty = true;
    ListWarning((takenFrom.isEmpty() ? listName + QStringLiteral(" fehlt mit allen Sicherungen")
                                     : takenFrom + QStringLiteral(" nennt nicht alle Versionen")) +
                QStringLiteral(": ") + names.join(QStringLiteral(", ")) +
                QStringLiteral(" aus ihren eigenen Indexen wieder aufgenommen, als \"läuft nie ab\" (Titel und "
                               "Ablauf standen nur in der verlorenen Liste)"));
    return true;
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
