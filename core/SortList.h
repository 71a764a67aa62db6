#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One entry of a SortList.
struct SortData
{
    QString Text;
    QString Key;
    QVariant Data;
};

// Entries kept in ascending order of their keys, each key at most once. Keys compare exactly, character by
// character by code, so upper-case letters sort before lower-case ones. Positions are 1-based.
class SortList
{
public:
    // Inserts a new entry at its place; nothing when the key is present already.
    void Add(const QString& text, const QString& key);
    void AddObject(const QVariant& object, const QString& key);
    // Removes the entry at the position; nothing for a position outside 1..Count.
    void Remove(qint32 position);
    qint32 Count() const { return static_cast<qint32>(m_entries.size()); }
    // The entry at the position (1..Count).
    const SortData& Item(qint32 position) const { return m_entries.at(position - 1); }
    // The position of the key when present, else the position at which it is to be inserted (1..Count + 1).
    qint32 GetPos(const QString& key) const;
    // The position of the key, 0 when absent.
    qint32 Find(const QString& key) const;
    void Clear() { m_entries.clear(); }

private:
    void insert(SortData entry);

    QList<SortData> m_entries;
};
