#pragma once

#include <QString>
#include <QStringList>

// StdModul: shell file operations.
namespace StdModul {} // namespace StdModul
