// Deleting versions from the history of an exchange folder.
//
// What the steps keep true: a data file created by version V is named by a "new" or "newversion" line
// of V's change list. Every version from V on needs the file until a later version's "del" or "replaced"
// line drops its record; older versions never name it. So when V goes:
//   - and the version after it drops the record, nobody needs the file: it is deleted together with the
//     dropping line;
//   - and the version after it still holds the record, the introducing line moves to that version;
//   - "del" and "replaced" lines move forward too, so that the version that introduced a record and the
//     one that dropped it stay neighbours when the versions between them go.
// Deleting the newest version rolls the folder back: the files only it introduced are deleted and the
// previous version's old index becomes the live index. Only a pair naming the newest version does this;
// the "*" selection never picks it.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncModuleExeIndex.h"
#include "core/SyncVersionExpiry.h"
#include "core/SyncVersionHistory.h"
#include "core/SyncVersionSightings.h"
#include "core/vuskSyncModuleUtil.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <optional>
#include <utility>

namespace {

const QString kDataFile = QStringLiteral("DataFile");
const QString kDataComment = QStringLiteral("DataComment");
const QString kText = QStringLiteral("Text");

// The position of the version record whose DataFile equals the name ignoring case, 0 when none.
qint32 versionPosition(SyncDatabase& versions, const QString& dataFile)
{
    for (qint32 position = 1; position <= versions.Count(); ++position) {
        versions.SelectItem(position);
        if (versions.GetItemValue(kDataFile).compare(dataFile, Qt::CaseInsensitive) == 0)
            return position;
    }
    return 0;
}

// The number after the last "." of a tag as a value; 0 when that part is not a number.
qint64 tagNumber(const QString& tag)
{
    bool ok = false;
    const qint64 value = tag.mid(tag.lastIndexOf(QLatin1Char('.')) + 1).toLongLong(&ok);
    return ok ? value : 0;
}

bool removeLines(ChangeList& list, const QString& word, const QString& id)
{
    return list.Lines.removeIf([&](const ChangeList::Line& line) { return line.word == word && line.id == id; }) > 0;
}

bool hasLine(const ChangeList& list, const QString& word, const QString& id)
{
    return list.Lines.contains(ChangeList::Line{word, id});
}

} // namespace

// The data-file names that the documents staying in the folder give out: read on demand, each document
// once per expiry. Only names without their record's ID are kept: a name with the ID belongs to that one
// record, whose change lines the expiry follows; a name without it (the patterns of older configurations)
// may be shared by records of other versions, and of the live index.
class SyncEngine::NamesInUse
{
public:
    NamesInUse(SyncConnection& connection, const QString& dataFolder)
        : m_connection(connection)
        , m_dataFolder(dataFolder)
    {}

    // True when one of the documents names the data file, or cannot be read and so might.
    bool named(const QStringList& documents, const QString& dataFile)
    {
        const QString key = vuskSyncModule::DataFileKey(dataFile);
        for (const QString& document : documents) {
            const auto names = namesOf(document);
            if (!names || names->contains(key))
                return true;
        }
        return false;
    }

    // The document changed (the live index after a roll-back).
    void forget(const QString& document) { m_names.remove(document.toLower()); }

private:
    // The names of one document; null when it cannot be read.
    const QSet<QString>* namesOf(const QString& document)
    {
        const QString key = document.toLower();
        auto found = m_names.find(key);
        if (found == m_names.end()) {
            SyncDatabase index;
            index.Load(m_connection, m_dataFolder + document, QString());
            std::optional<QSet<QString>> names;
            if (m_connection.LastError.isEmpty() || index.LoadedMissing) {
                names.emplace();
                index.ForEachRecord([&names](const vuskSync_DataItem& record) {
                    const QString dataFile = record.GetItemValue(kDataFile);
                    if (!dataFile.isEmpty() && dataFile != QLatin1String("-") &&
                        !dataFile.contains(record.GetItemValue(QStringLiteral("ID")), Qt::CaseInsensitive))
                        names->insert(vuskSyncModule::DataFileKey(dataFile));
                });
            }
            m_connection.LastError.clear();
            found = m_names.insert(key, names);
        }
        return found->has_value() ? &found->value() : nullptr;
    }

    SyncConnection& m_connection;
    QString m_dataFolder;
    QHash<QString, std::optional<QSet<QString>>> m_names;
};

void SyncEngine::DeleteVersions(const QString& versionlist)
{
    const QString location = historyLocation();
    const QString dataFolder = historyFolder(location);
    const QString indexUrl = SyncModuleExe::IndexUrl(location);
    const QString liveName = SyncVersionHistory::IndexName(indexUrl);
    if (!ConnectLoadVersions(location, true, false))
        return;
    SyncConnection& conn = connection();
    if (m_versions.Count() == 0) {
        ReleaseFolder(location);
        Disconnect();
        StdModul::SetReadyCursor(true);
        return;
    }

    QString pairs = versionlist;
    if (versionlist == QLatin1String("*")) {
        const QDate today = QDate::currentDate();
        QString notNoted;
        const QHash<QString, QDate> seen =
            SyncVersionSightings::Note(SyncModuleExe::IndexUrl(location), m_versions, today, &notNoted);
        // Without the notes the next expiry cannot tell when versions came: said, not silently lost.
        if (!notNoted.isEmpty())
            ListWarning(QStringLiteral("Tage der Versionen nicht gespeichert: ") + notNoted);
        const QString jump = SyncVersionExpiry::ClockJumpText(m_versions, seen, today);
        if (!jump.isEmpty())
            ListWarning(jump);
        // What a stopped expiry left unlisted goes first, before the oldest listed set may go.
        pairs =
            SetsLeftBelowOldest(dataFolder, indexUrl) +
            SyncVersionExpiry::PairList(m_versions,
                                        SyncVersionExpiry::SelectExpired(
                                            m_versions, Settings.BackupRetention, Settings.BackupCycles, today, seen));
    }

    NamesInUse inUse(conn, dataFolder);
    bool first = true;
    while (!pairs.isEmpty()) {
        // A stop ends the expiry between two sets, with the list as saved for the last one.
        if (Cancel())
            break;
        QString d = StdModul::GetLine(pairs);
        if (d.isEmpty())
            continue;
        // Each version deletes documents and data files: the first read afresh, the others when the lease may
        // have ended meanwhile.
        if (!CommandMayWrite(location, std::exchange(first, false))) {
            ReleaseFolder(location);
            Disconnect();
            StdModul::SetReadyCursor(true);
            return;
        }
        const QString c = StdModul::GetToken(d, QStringLiteral(","));

        // The version to delete and the one after it come from the list itself. A tag naming no record
        // is an old index left behind; it is cleaned up only between two versions that exist, and only
        // by its own name, so no other document of the folder can be addressed.
        qint32 position = versionPosition(m_versions, c);
        if (position == 0 && c.compare(liveName, Qt::CaseInsensitive) == 0)
            position = m_versions.Count();
        if (position > 0) {
            d = position < m_versions.Count() ? SyncVersionHistory::VersionTag(m_versions, position + 1) : QString();
        } else {
            const bool oldIndexName = c.startsWith(liveName + QLatin1Char('.'), Qt::CaseInsensitive) &&
                                      tagNumber(c) > 0 && !c.contains(QLatin1Char('/')) &&
                                      !c.contains(QLatin1Char('\\'));
            const bool followerExists =
                d.compare(liveName, Qt::CaseInsensitive) == 0 || (!d.isEmpty() && versionPosition(m_versions, d) > 0);
            if (!oldIndexName || !followerExists) {
                ListError(c + QStringLiteral(": ") + StdRes::GetText(Text::NotFound));
                continue;
            }
        }
        // Without an older version the newest one cannot be rolled back: the folder would lose its index.
        if (d.isEmpty() && m_versions.Count() < 2) {
            ListError(c + QStringLiteral(": ") + StdRes::GetText(Text::NotPossible));
            continue;
        }
        // The list without the set is saved before anything of the set goes: a list that could not be saved
        // names no set whose index is gone. Then nothing more goes, and the command fails with the reason.
        if (position > 0) {
            const SyncDatabase whole = m_versions;
            m_versions.SelectItem(position);
            m_versions.DeleteItem();
            const QString unsaved = SaveVersionList(location);
            m_versions = whole;
            if (!unsaved.isEmpty()) {
                ListError(unsaved);
                ReleaseFolder(location);
                Disconnect();
                StdModul::SetReadyCursor(true);
                return;
            }
        }
        if (!deleteVersion(dataFolder, indexUrl, c, d, inUse)) {
            // The set is listed again, and nothing more goes.
            if (position > 0) {
                if (const QString unsaved = SaveVersionList(location); !unsaved.isEmpty())
                    ListError(unsaved);
            }
            ReleaseFolder(location);
            Disconnect();
            StdModul::SetReadyCursor(true);
            return;
        }
        // Rolled back: the live index is now what the previous version's old index was.
        if (d.isEmpty())
            inUse.forget(liveName);
    }
    // The days of deleted versions go with them: a name the next backup gives again is a new version.
    if (versionlist != QLatin1String("*") && SyncVersionSightings::Load(indexUrl).has_value())
        SyncVersionSightings::Note(indexUrl, m_versions, QDate::currentDate());
    SaveUnlockDisconnectVersions(location);
}

bool SyncEngine::deleteVersion(
    const QString& dataFolder, const QString& indexUrl, const QString& c, const QString& d, NamesInUse& inUse)
{
    SyncConnection& conn = connection();
    ListOk(QStringLiteral("--- ") + StdRes::GetText(Text::DeletingVersion) + QLatin1Char(' ') + c +
           QStringLiteral(" ---"));

    // The version's index: its old index, or the live index for the newest version.
    m_index.Load(conn, dataFolder + c, QString());
    m_versions.SelectItem(m_versions.Count());
    const QString newest = m_versions.GetItemValue(kDataFile);
    const QString own = d.isEmpty() ? newest : c;
    const ChangeList ownList = ChangeList::Load(conn, dataFolder + own + QStringLiteral(".changes"));

    QString next;
    ChangeList nextList;
    bool changed = false;
    if (!d.isEmpty()) {
        next = tagNumber(d) > 0 ? d : newest;
        nextList = ChangeList::Load(conn, dataFolder + next + QStringLiteral(".changes"));
    }

    // The documents that stay: every other version's index (the newest one's is the live index) and the
    // index from before the first version.
    QStringList staying;
    auto stayingDocuments = [&]() -> const QStringList& {
        if (staying.isEmpty()) {
            for (qint32 position = 1; position <= m_versions.Count(); ++position) {
                const QString tag = SyncVersionHistory::VersionTag(m_versions, position);
                if (tag.compare(c, Qt::CaseInsensitive) != 0)
                    staying.append(tag);
            }
            staying.append(SyncVersionHistory::IndexName(indexUrl) + QStringLiteral(".00000"));
        }
        return staying;
    };

    // Deletes the data file of a record this version introduced; false when the record is missing. A file
    // that a staying document names too stays: it is still another record's data. Deleted as the lines are
    // merged, as a killed expiry leaves them: the next expiry finds a file gone already and goes on.
    auto deleteDataFile = [&](const QString& id) {
        m_index.FindItemID(id);
        const QString dataFile = m_index.GetItemValue(kDataFile);
        if (dataFile.isEmpty()) {
            ListError(id + QStringLiteral(": ") + StdRes::GetText(Text::NotFound));
            return false;
        }
        const QString location = historyDataFile(dataFolder, dataFile);
        if (location.isEmpty())
            return false;
        const QString text = m_index.GetItemValue(kText);
        if (!dataFile.contains(id, Qt::CaseInsensitive) && inUse.named(stayingDocuments(), dataFile)) {
            ListOk(QStringLiteral("behalten: ") + text + QStringLiteral(" (die Datendatei ") + dataFile +
                   QStringLiteral(" gehört auch zu einer anderen Version)"));
            return true;
        }
        ListOk(StdRes::GetText(Text::Deleting) + QLatin1Char(' ') + text);
        conn.LastError.clear();
        // A file that stays (a link, a file mounted onto it) is named, never passed for gone. One that a
        // stopped expiry deleted already is gone, as the folder shows.
        if (!conn.DeleteDocument(location, QString()) && conn.LastError != StdRes::GetText(Text::FileMissing)) {
            const QString error = conn.LastError;
            const QString name = StdModul::FileName(location);
            const QStringList there = conn.ListNames(location.left(location.size() - name.size()), name);
            if (!conn.LastError.isEmpty() || there.contains(name))
                ListError(dataFile + QStringLiteral(": ") + error);
            conn.LastError.clear();
        }
        return true;
    };

    for (const ChangeList::Line& line : ownList.Lines) {
        if (line.word == ChangeList::New || line.word == ChangeList::NewVersion) {
            if (d.isEmpty()) {
                deleteDataFile(line.id);
            } else if (hasLine(nextList, ChangeList::Del, line.id)) {
                if (deleteDataFile(line.id)) {
                    removeLines(nextList, ChangeList::Del, line.id);
                    changed = true;
                }
            } else if (hasLine(nextList, ChangeList::Replaced, line.id)) {
                if (deleteDataFile(line.id)) {
                    removeLines(nextList, ChangeList::Replaced, line.id);
                    changed = true;
                }
            } else if (!nextList.Lines.contains(line)) {
                nextList.Lines.append(line);
                changed = true;
            }
        } else if (line.word == ChangeList::Replaced || line.word == ChangeList::Del) {
            if (!d.isEmpty() && !nextList.Lines.contains(line)) {
                nextList.Lines.append(line);
                changed = true;
            }
        }
    }

    // What the version passes on is saved before its index goes: an expiry stopped in between leaves the
    // version for the next one to remove, and what it passed on already is not passed on twice.
    // When that save fails, the version stays listed with its index, for the next expiry to finish.
    if (!d.isEmpty() && changed) {
        ListOk(StdRes::GetText(Text::SavingChanges) + QLatin1Char(' ') + next);
        conn.LastError.clear();
        nextList.Save(conn, dataFolder + next + QStringLiteral(".changes"));
        if (!conn.LastError.isEmpty()) {
            ListError(next + QStringLiteral(".changes nicht gespeichert: ") + conn.LastError + QStringLiteral(": ") +
                      c + QStringLiteral(" bleibt in der Versionsliste"));
            conn.LastError.clear();
            return false;
        }
    }
    ListOk(StdRes::GetText(Text::DeletingIndex) + QLatin1Char(' ') + c);
    conn.DeleteDocument(dataFolder + c, QString());
    ListOk(StdRes::GetText(Text::DeletingChanges) + QLatin1Char(' ') + c);
    conn.DeleteDocument(dataFolder + own + QStringLiteral(".changes"), QString());

    ListOk(StdRes::GetText(Text::DeletingVersion) + QLatin1Char(' ') + c);
    const qint32 position = versionPosition(m_versions, own);
    if (position > 0) {
        m_versions.DeleteItem();
        if (!d.isEmpty() && position <= m_versions.Count()) {
            // The following version's summary, recounted from its list as it now stands.
            m_versions.SelectItem(position);
            const qint32 total = SyncVersionHistory::SummaryTotal(m_versions.GetItemValue(kDataComment));
            const qint32 added = static_cast<qint32>(nextList.Ids(ChangeList::New).size());
            const qint32 replaced = static_cast<qint32>(nextList.Ids(ChangeList::NewVersion).size());
            const qint32 deleted = static_cast<qint32>(nextList.Ids(ChangeList::Del).size());
            m_versions.SetItemValue(
                kDataComment, SyncVersionHistory::Summary(total, added, replaced, deleted, total - added - replaced));
        }
    }

    if (d.isEmpty() && m_versions.Count() > 0) {
        m_versions.SelectItem(m_versions.Count());
        if (!StdHttp::IsWebUrl(indexUrl)) {
            ListOk(StdRes::GetText(Text::RenamingLastIndex));
            if (!conn.RenameDocument(dataFolder + m_versions.GetItemValue(kDataFile), indexUrl, true))
                ListError(conn.LastError);
        }
    }
    return true;
}
