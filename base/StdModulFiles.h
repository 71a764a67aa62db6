#pragma once

#include <QString>
#include <QStringList>

// StdModul: paths, files and folders.
namespace StdModul {} // namespace StdModul
