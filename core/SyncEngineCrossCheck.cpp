// The cross-check: which data files the indexes name but the exchange folder lacks, and which files of the
// folder no index names. The second list is offered for deletion, so a name goes on it only when every
// index could be read.
#include "core/SyncEngine.h"

#include "base/LocationKind.h"
#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SortList.h"
#include "core/SyncModuleExeIndex.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kDataFile = QStringLiteral("DataFile");

} // namespace

QStringList SyncEngine::CrossCheck()
{
    ListAction(QString(),
               StdRes::GetText(Text::Checking) + QLatin1Char(' ') + StdHttp::MaskCredentials(Settings.SyncFolder));
    if (!ConnectLoadVersions(QString(), false, false))
        return {};
    const QString target = folder();
    const QString dataFolder = vuskSyncModule::IndexFolder(target);

    // Names in lower case. Records without a data file (parameters, key test, texts, addresses) name none.
    QSet<QString> collected;
    auto collect = [&]() {
        m_index.EnumInit();
        while (m_index.EnumNext()) {
            const QString dataFile = m_index.EnumValue(kDataFile);
            if (!dataFile.isEmpty())
                collected.insert(dataFile.toLower());
        }
    };
    if (m_versions.Count() > 0) {
        m_versions.EnumInit();
        while (m_versions.EnumNext()) {
            QString name = m_versions.EnumValue(kDataFile);
            if (m_versions.EnumEOF() && name.contains(QLatin1Char('.')))
                name.truncate(name.lastIndexOf(QLatin1Char('.')));
            const QString below = vuskSyncModule::DataFileInside(name);
            if (below.isEmpty()) {
                LastError = StdRes::GetText(Text::InvalidIndexName) + QLatin1Char(' ') + name;
                PrintError();
                return {};
            }
            // An index that cannot be read would make its data files look like orphans.
            if (!Load(dataFolder + below, false, QString())) {
                PrintError();
                return {};
            }
            collect();
        }
    } else {
        if (!Load(SyncModuleExe::IndexUrl(target), false, QString())) {
            PrintError();
            return {};
        }
        collect();
    }
    Disconnect();
    ListAction(QStringLiteral("ok"),
               QString::number(collected.size()) + QLatin1Char(' ') + StdRes::GetText(Text::IndexEntries));

    // Sorted once, then added in order: each add is an append and each file of the folder a halving search.
    QStringList sorted(collected.cbegin(), collected.cend());
    std::sort(sorted.begin(), sorted.end());
    SortList names;
    for (const QString& name : std::as_const(sorted))
        names.Add(QString(), name);
    // Entries found are marked instead of removed, which would shift the list once per file.
    QList<bool> found(names.Count(), false);

    const QString indexName = StdModul::FileName(SyncModuleExe::IndexUrl(target)).toLower();
    QStringList orphans;
    qint32 files = 0;
    // Only a folder of the file system can be listed; FTP and web locations list nothing.
    const bool listable = IsPathLocation(dataFolder);
    for (QString file = listable ? StdModul::FirstFile(dataFolder) : QString(); !file.isEmpty();
         file = StdModul::NextEntry()) {
        ++files;
        const QString lower = file.toLower();
        if (lower.startsWith(indexName))
            continue;
        const qint32 position = names.Find(lower);
        if (position > 0 && !found[position - 1])
            found[position - 1] = true;
        else
            orphans << lower;
    }

    ListAction(QStringLiteral("ok"), QString::number(files) + QLatin1Char(' ') + StdRes::GetText(Text::ExchangeFiles));
    ListAction(QString(), QString());
    ListAction(QString(), StdRes::GetText(Text::EntriesWithoutFile) + QLatin1Char(':'));
    bool missing = false;
    for (qint32 position = 1; position <= names.Count(); ++position) {
        if (!found[position - 1]) {
            ListAction(QStringLiteral("error"), names.Item(position).Key);
            missing = true;
        }
    }
    if (!missing)
        ListAction(QString(), StdRes::GetText(Text::NoneListed));

    ListAction(QString(), QString());
    ListAction(QString(), StdRes::GetText(Text::FilesWithoutEntry) + QLatin1Char(':'));
    for (const QString& orphan : std::as_const(orphans))
        ListAction(QStringLiteral("error"), orphan);
    if (orphans.isEmpty())
        ListAction(QString(), StdRes::GetText(Text::NoneListed));
    return orphans;
}
