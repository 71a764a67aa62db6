#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class vuskSync_Item;

// The local folders one run cannot look into: absent (a disk not mounted, a folder moved away), emptied
// although they held synchronised files (an empty mount point), unreadable, or a link whose target is gone.
// What lies below them is neither there nor deleted: the run decides nothing for it, names each folder once
// and does not end as a success.
class UnreachableFolders
{
public:
    void clear();
    // Notes the folder with the line that names it; false when it was noted already.
    bool note(const QString& folder, const QString& line);
    // True when the path is one of the folders or lies below one.
    bool covers(const QString& path) const;
    // The lines of the folders in the order they were noted.
    const QStringList& lines() const { return m_lines; }

    // Whether the folder of a configured item was found reachable this run; nothing while not looked at.
    std::optional<bool> root(const vuskSync_Item* item) const;
    void setRoot(const vuskSync_Item* item, bool reachable) { m_roots.insert(item, reachable); }

private:
    QStringList m_folders; // each with "/" at its end
    QStringList m_lines;
    QHash<const vuskSync_Item*, bool> m_roots;
};
