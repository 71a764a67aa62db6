/*
 * Cuts paths at their last separator: lastSeparator gives -1 when there is none, which the + 1 in
 * FileName and ParentPath turns into the whole text and an empty one.
 */
#include "core/PathNames.h"

#include <algorithm>

namespace PathNames {

namespace {

qsizetype lastSeparator(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return slash;
    return std::max(slash, path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

QString FileName(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString ParentPath(const QString& path)
{
    return path.left(lastSeparator(path) + 1);
}

QString LocalFolderOf(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? ParentPath(path) : QString();
}

QString BaseName(const QString& path)
{
    const QString name = FileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    if (dot == 0)
        return name.mid(1);
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    return name.left(dot);
}

} // namespace PathNames
