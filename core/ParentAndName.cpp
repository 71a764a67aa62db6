/*
 * Splits a path only where the name is a non-empty, shorter ending of it; otherwise the whole path
 * becomes the parent and lastParent stays untouched.
 */
#include "core/ParentAndName.h"

ParentAndName::ParentAndName(const QString& path, const QString& name, QString& lastParent)
{
    if (name.isEmpty() || name.size() >= path.size() || !path.endsWith(name)) {
        m_parent = path;
        return;
    }
    const QStringView parent = QStringView(path).first(path.size() - name.size());
    if (parent != lastParent)
        lastParent = parent.toString();
    m_parent = lastParent;
    m_name = name;
}
