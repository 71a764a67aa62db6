/*
 * Keeps noted folders as slash-ended prefixes and tests paths against them, beside a separate map
 * of results per configured item; clear empties both.
 */
#include "core/UnreachableFolders.h"

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

void UnreachableFolders::clear()
{
    m_folders.clear();
    m_lines.clear();
    m_roots.clear();
}

bool UnreachableFolders::note(const QString& folder, const QString& line)
{
    const QString key = withSeparator(folder);
    if (m_folders.contains(key))
        return false;
    m_folders << key;
    m_lines << line;
    return true;
}

bool UnreachableFolders::covers(const QString& path) const
{
    for (const QString& folder : m_folders) {
        // With "/data/a/" noted, "/data/a/x" matches by prefix and "/data/a" by the chopped form,
        // while "/data/ab" matches neither.
        if (path.startsWith(folder) || path == QStringView(folder).chopped(1))
            return true;
    }
    return false;
}

std::optional<bool> UnreachableFolders::root(const vuskSync_Item* item) const
{
    const auto found = m_roots.constFind(item);
    if (found == m_roots.constEnd())
        return std::nullopt;
    return found.value();
}
