#pragma once

#include <QString>
#include <QStringList>

// The member files of a project: what an item of key "Project" stands for.
namespace Dependencies {

// The full paths of the files a project file (".vbp"), a project group file (".vbg") or a list file
// (".list") names, in the order found; names are made absolute against the project file's folder. Any
// other ending, or a file that cannot be read, gives an empty list. Lines without a file name are passed
// over.
QStringList ListProjectFiles(const QString& path);

} // namespace Dependencies
