// Names that changed only in case. The index finds records and items by name ignoring case, so a name whose
// case changed is the same file: a local change of case travels as a new name in the records, a new name in
// a record renames the local file. Neither is ever taken for a deletion and a new file.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModulValues.h"
#include "core/SyncRunState.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

const QString kText = QStringLiteral("Text");
const QString kType = QStringLiteral("Type");

bool present(const QString& path)
{
    return FileSystem::present(path);
}

// A name of the other case made between the check and the rename is never replaced; file systems without
// that flag get the plain rename the check was made for.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    return errno == EINVAL && std::rename(source.constData(), target.constData()) == 0;
}

// The text with its last names replaced by names (the same count), the separators kept.
QString withLastNames(QString text, const QStringList& old, const QStringList& names)
{
    qsizetype end = text.size();
    for (qsizetype j = old.size() - 1; j >= 0; --j) {
        end -= old.at(j).size();
        text.replace(end, old.at(j).size(), names.at(j));
        --end;
    }
    return text;
}

// The last count names of a stored name (split at "\\" and "/").
QStringList lastNames(const QString& name, qsizetype count)
{
    const QStringList all = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return all.size() < count ? QStringList() : all.mid(all.size() - count);
}

bool sameIgnoringCase(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).compare(b.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

QString normalized(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// True when text ends with the names of chain (the same case), each after a separator ("\\" or "/"): the
// same as lastNames(text, chain.size()) == the chain's names, without splitting the text.
bool endsWithNames(const QString& text, const QList<vuskSync_Item*>& chain)
{
    qsizetype end = text.size();
    for (qsizetype j = chain.size() - 1; j >= 0; --j) {
        const QString& name = chain.at(j)->ParameterFilename();
        const qsizetype start = end - name.size();
        if (start < 1 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            !isSeparator(text.at(start - 1)) || QStringView(text).sliced(start, name.size()) != name)
            return false;
        end = start - 1;
    }
    return true;
}

bool holdsSeparator(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

// endsWithNames for the chain of item, whose folders' names hold no separator.
bool endsWithItemNames(const QString& text, const QList<vuskSync_Item*>& folders, const vuskSync_Item& item)
{
    qsizetype end = text.size();
    const auto endsWith = [&text, &end](const QString& name) {
        const qsizetype start = end - name.size();
        if (start < 1 || !isSeparator(text.at(start - 1)) || QStringView(text).sliced(start, name.size()) != name)
            return false;
        end = start - 1;
        return true;
    };
    if (holdsSeparator(item.ParameterFilename()) || !endsWith(item.ParameterFilename()))
        return false;
    for (qsizetype j = folders.size() - 1; j >= 0; --j) {
        if (!endsWith(folders.at(j)->ParameterFilename()))
            return false;
    }
    return true;
}

// The folder items of the item's folder below its top-level item, made once per folder while no name in the
// tree changes; false when the item has no such folder or a folder's name holds a separator.
bool plainFolderChain(SyncRunState& run, const vuskSync_Item& item)
{
    vuskSync_ItemPtr folder = item.Parent();
    if (!folder || !folder->Parent())
        return false;
    if (folder != run.chainFolder || run.chainFolderNames != vuskSync_Item::NamesChanged()) {
        run.folderChain.clear();
        run.folderNamesPlain = true;
        for (vuskSync_Item* up = folder.get(); up->Parent() && up->Parent()->Parent(); up = up->Parent().get()) {
            run.folderChain.prepend(up);
            run.folderNamesPlain = run.folderNamesPlain && !holdsSeparator(up->ParameterFilename());
        }
        run.chainFolder = std::move(folder);
        run.chainFolderNames = vuskSync_Item::NamesChanged();
    }
    return run.folderNamesPlain;
}

} // namespace

bool SyncEngine::FollowNameCase(SyncRunState& run, SyncItemRun& it)
{
    if (!it.isFile || !run.TargetDir.isEmpty() || !it.localfile.startsWith(QLatin1Char('/')))
        return true;
    // Nearly every file: its name and the record's are the item's, and it is there under that name. Nothing
    // to follow then, and the folders need not be listed.
    bool missingAsNamed = false;
    const auto thereAsNamed = [&it, &missingAsNamed] {
        const FileSystem::Status there =
            it.seenEntry.exists || it.seenMissing ? it.seenEntry : FileSystem::status(it.localfile);
        missingAsNamed = !there.exists;
        if (!there.exists)
            return false;
        it.localKind = there.folder ? SyncItemRun::LocalKind::Folder : SyncItemRun::LocalKind::Other;
        it.localStatus = there;
        return true;
    };
    // The chain of the file's folders is made once per folder, where their names hold no separator. A file
    // without a record (new here) has no record's name to follow.
    const bool plain = plainFolderChain(run, it.item);
    if (plain && it.localfile.indexOf(QLatin1Char('\\')) < 0 &&
        endsWithItemNames(it.localfile, run.folderChain, it.item) &&
        (it.recordName.isEmpty() || endsWithItemNames(it.recordName, run.folderChain, it.item)) &&
        endsWithItemNames(it.fullname, run.folderChain, it.item) && thereAsNamed())
        return true;
    // The names below the top-level item: the top is the user's own place, never renamed.
    QList<vuskSync_Item*> chain;
    for (vuskSync_Item* item = &it.item; item->Parent() && item->Parent()->Parent(); item = item->Parent().get())
        chain.prepend(item);
    const qsizetype depth = chain.size();
    if (depth == 0)
        return true;
    if (!plain && endsWithNames(it.localfile, chain) && it.localfile.indexOf(QLatin1Char('\\')) < 0 &&
        (it.recordName.isEmpty() || endsWithNames(it.recordName, chain)) && endsWithNames(it.fullname, chain) &&
        thereAsNamed())
        return true;
    QStringList names;
    for (const vuskSync_Item* item : std::as_const(chain))
        names << item->ParameterFilename();
    const QStringList localParts = it.localfile.split(QLatin1Char('/'));
    if (localParts.size() <= depth || localParts.mid(localParts.size() - depth) != names)
        return true;

    const FolderCase::Found found =
        run.folderCase.resolve(it.localfile, int(depth), missingAsNamed, HeldDownloadFolder());
    if (found.ambiguous) {
        ListError(it.fullname + QStringLiteral(": several names here differ from it only in case"));
        ++run.errorCount;
        return false;
    }
    const QStringList onDisk = found.path.split(QLatin1Char('/')).mid(localParts.size() - depth);
    QStringList current = names;
    if (onDisk != names) {
        it.seenMissing = false;
        current = onDisk;
        it.localfile = found.path;
        it.shown = found.path;
        it.fullname = withLastNames(it.fullname, names, onDisk);
    }

    const bool recordHeld = !it.id.isEmpty() && !m_index.FindItemID(it.id).isEmpty();
    const QStringList recorded = recordHeld ? lastNames(it.recordName, depth) : QStringList();
    if (recordHeld && recorded != current && sameIgnoringCase(recorded, current) && !run.direct) {
        // Changed here (the item knew the old name and was in step): the records follow. Otherwise the local
        // names follow the record: another computer changed them, or this file is new beside its record.
        if (onDisk != names && it.item.HasParameterVersion()) {
            RenameRecords(run, it, names);
        } else {
            it.seenMissing = false;
            if (!RenameLocal(run, it, current, recorded))
                return true;
        }
    }
    if (run.executing && lastNames(it.fullname, depth) != names)
        run.pendingRenames.append({it.item.shared_from_this(), it.fullname});
    return true;
}

// The record of the item, and of every file in a folder whose name changed, takes the new name.
void SyncEngine::RenameRecords(SyncRunState& run, SyncItemRun& it, const QStringList& old)
{
    const bool writable = run.executing && !run.flags.readonly && !StdHttp::IsHttpQueryUrl(run.indexUrl) && !run.direct;
    if (!writable)
        return;
    const QString before = normalized(withLastNames(it.fullname, lastNames(it.fullname, old.size()), old));
    const QString after = normalized(it.fullname);
    bool changed = false;
    // Folders whose name changed: every record below them, whichever computer wrote it.
    qsizetype end = before.size();
    for (qsizetype j = old.size() - 1; j > 0; --j) {
        end -= old.at(j).size() + 1;
        const QString oldFolder = before.left(end + 1);
        const QString newFolder = after.left(end + 1);
        if (oldFolder == newFolder || oldFolder.size() != newFolder.size() || run.renamedFolders.contains(oldFolder))
            continue;
        run.renamedFolders.insert(oldFolder);
        m_index.EnumInit();
        while (m_index.EnumNext()) {
            if (m_index.GetItemValue(kType) != QLatin1String("file"))
                continue;
            const QString text = m_index.GetItemValue(kText);
            if (!normalized(text).startsWith(oldFolder))
                continue;
            QString renamed = text;
            for (qsizetype i = 0; i < newFolder.size(); ++i) {
                if (renamed.at(i) != QLatin1Char('\\'))
                    renamed[i] = newFolder.at(i);
            }
            m_index.SetItemValue(kText, renamed);
            changed = true;
        }
    }
    m_index.FindItemID(it.id);
    if (m_index.GetItemValue(kText) != it.fullname) {
        m_index.SetItemValue(kText, it.fullname);
        changed = true;
    }
    const vuskSync_DataItemPtr record = m_index.SelectItemID(it.id);
    it.record = record ? *record : vuskSync_DataItem();
    if (changed) {
        ListOk(QStringLiteral("rename ") + it.recordName + QStringLiteral(" -> ") + it.fullname);
        ++run.okCount;
    }
    it.recordName = it.fullname;
}

// The local file and its folders take the names of the record; false (named) when a name is taken.
bool SyncEngine::RenameLocal(SyncRunState& run,
                             SyncItemRun& it,
                             const QStringList& current,
                             const QStringList& recorded)
{
    if (!run.executing)
        return true;
    const qsizetype depth = current.size();
    const QStringList parts = it.localfile.split(QLatin1Char('/'));
    const QString base = QStringList(parts.mid(0, parts.size() - depth)).join(QLatin1Char('/')) + QLatin1Char('/');
    // Every rename is possible before the first is made: a name of the other case that exists already is
    // another file or folder, which stays as it is.
    QString folder = base;
    qsizetype there = 0;
    for (; there < depth && present(folder + current.at(there)); ++there) {
        if (current.at(there) != recorded.at(there) && present(folder + recorded.at(there))) {
            ListWarning(it.shown + QStringLiteral(": nicht umbenannt in ") + recorded.join(QLatin1Char('/')) +
                        QStringLiteral(", ") + folder + recorded.at(there) + QStringLiteral(" existiert bereits"));
            return false;
        }
        folder += current.at(there) + QLatin1Char('/');
    }
    folder = base;
    for (qsizetype j = 0; j < there; ++j) {
        if (current.at(j) != recorded.at(j)) {
            const QString from = folder + current.at(j);
            const QString to = folder + recorded.at(j);
            if (!renameNoReplace(from, to)) {
                ListError(from + QStringLiteral(": nicht umbenannt in ") + to);
                ++run.errorCount;
                return false;
            }
            ListOk(QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to);
            ++run.okCount;
            run.folderCase.forget(folder);
        }
        folder += recorded.at(j) + QLatin1Char('/');
    }
    it.localfile = base + recorded.join(QLatin1Char('/'));
    it.shown = it.localfile;
    it.fullname = withLastNames(it.fullname, current, recorded);
    return true;
}

void SyncEngine::SettleRenames(SyncRunState& run)
{
    for (const SyncRunState::PendingRename& pending : std::as_const(run.pendingRenames)) {
        vuskSync_Item* item = pending.item.get();
        if (!item->Parent() ||
            normalized(m_index.FindItemID(item->ParameterID()).isEmpty() ? QString() : m_index.GetItemValue(kText)) !=
                normalized(pending.fullname))
            continue;
        QStringList names = normalized(pending.fullname).split(QLatin1Char('/'));
        for (; item && item->Parent() && item->Parent()->Parent() && !names.isEmpty(); item = item->Parent().get()) {
            const QString name = names.takeLast();
            if (item->ParameterFilename() != name && item->ParameterFilename().compare(name, Qt::CaseInsensitive) == 0)
                item->SetParameterFilename(name);
        }
    }
    run.pendingRenames.clear();
}
