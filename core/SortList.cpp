/*
 * Keeps entries sorted by binary search: GetPos finds the place for a key, Find and insert check
 * whether the entry there bears it, and both Add forms go through insert.
 */
#include "core/SortList.h"

#include <algorithm>

qint32 SortList::GetPos(const QString& key) const
{
    // Appending in ascending order is the common case: answer it without a search.
    if (m_entries.isEmpty() || m_entries.constLast().Key < key)
        return Count() + 1;
    const auto it =
        std::lower_bound(m_entries.cbegin(), m_entries.cend(), key, [](const SortData& entry, const QString& k) {
            return entry.Key < k;
        });
    // With keys "a" and "c", "b" stops at index 1, hence position 2.
    return static_cast<qint32>(it - m_entries.cbegin()) + 1;
}

qint32 SortList::Find(const QString& key) const
{
    const qint32 position = GetPos(key);
    // Count + 1 is a valid answer of GetPos but has no entry, so the range is tested before the
    // access.
    if (position <= Count() && m_entries.at(position - 1).Key == key)
        return position;
    return 0;
}

void SortList::insert(SortData entry)
{
    const qint32 position = GetPos(entry.Key);
    if (position <= Count() && m_entries.at(position - 1).Key == entry.Key)
        return;
    m_entries.insert(position - 1, std::move(entry));
}

void SortList::Add(const QString& text, const QString& key)
{
    insert(SortData{text, key, {}});
}

void SortList::AddObject(const QVariant& object, const QString& key)
{
    insert(SortData{{}, key, object});
}

void SortList::Remove(qint32 position)
{
    if (position >= 1 && position <= Count())
        m_entries.removeAt(position - 1);
}
