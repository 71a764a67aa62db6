#pragma once

#include <QString>

// A path held as its folder part and its name, for lists that keep a path per file of a run: the folder's
// text is one block for all the files of a folder, the name is the block of the item's own name. The path
// reads back exactly as it was given.
class ParentAndName
{
public:
    ParentAndName() = default;
    // name: the item's own name, taken when the path ends in it. lastParent: the folder part of the path
    // made before; taken when this one has the same, else it becomes this one's.
    ParentAndName(const QString& path, const QString& name, QString& lastParent);

    QString toString() const { return m_name.isEmpty() ? m_parent : m_parent + m_name; }

private:
    QString m_parent; // with its separator at the end
    QString m_name;
};
