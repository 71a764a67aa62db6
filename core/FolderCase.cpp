/*
 * Finds a local path whose last names may have changed in case, walking down from the first name
 * that may differ. Names that are there stay as given, and a missing one is looked up in its
 * folder's listing, which namesOf reads once and keeps until forget.
 */
#include "core/FolderCase.h"

#include "platform/FileSystem.h"

namespace {

bool present(const QString& path)
{
    return FileSystem::present(path);
}

} // namespace

FolderCase::Found FolderCase::resolve(const QString& path, int names, bool missing, const QString& held)
{
    Found found;
    QStringList parts = path.split(QLatin1Char('/'));
    // At least one leading part must remain as the folder to start from, so a count out of range
    // returns the path unchanged.
    if (names <= 0 || names >= parts.size() || (!missing && present(path))) {
        found.path = path;
        return found;
    }
    const qsizetype first = parts.size() - names;
    // For "/a/b/c" and one name, the walk starts in "/a/b/".
    QString folder = QStringList(parts.mid(0, first)).join(QLatin1Char('/')) + QLatin1Char('/');
    bool followed = false;
    for (qsizetype i = first; i < parts.size(); ++i) {
        // The path as given was just found missing: its last name needs no second look below folders that
        // kept their names.
        const bool knownMissing = i == parts.size() - 1 && !followed;
        const QString named = folder + parts.at(i) + QLatin1Char('/');
        const bool knownThere = i < parts.size() - 1 && held.startsWith(named);
        if (knownMissing || (!knownThere && !present(folder + parts.at(i)))) {
            const QStringList variants = namesOf(folder).value(parts.at(i).toCaseFolded());
            if (variants.size() > 1)
                found.ambiguous = true;
            // The listing may be older than the folder, so the single variant found is checked on
            // disk before it is used.
            if (variants.size() != 1 || !present(folder + variants.first()))
                break;
            parts[i] = variants.first();
            followed = true;
        }
        folder += parts.at(i) + QLatin1Char('/');
    }
    found.path = parts.join(QLatin1Char('/'));
    return found;
}

void FolderCase::forget(const QString& folder)
{
    // The key is the folder's exact text; without the "/" at its end nothing is removed.
    m_folders.remove(folder);
}

const QHash<QString, QStringList>& FolderCase::namesOf(const QString& folder)
{
    const auto known = m_folders.constFind(folder);
    if (known != m_folders.constEnd())
        return *known;
    QHash<QString, QStringList> names;
    // Read here rather than through QDir, which drops a name's leading U+FEFF.
    QList<FileSystem::Entry> entries;
    FileSystem::listFolder(folder, entries);
    for (const FileSystem::Entry& entry : std::as_const(entries))
        names[entry.name.toCaseFolded()].append(entry.name);
    // The reference leads into m_folders, so use it before the next look-up or forget.
    return *m_folders.insert(folder, names);
}
