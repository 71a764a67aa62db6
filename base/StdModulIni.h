#pragma once

#include <QString>
#include <QStringList>

// StdModul: ini values.
namespace StdModul {} // namespace StdModul
