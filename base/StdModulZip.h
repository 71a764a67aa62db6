#pragma once

#include <QString>
#include <QStringList>

// StdModul: zip helpers.
namespace StdModul {} // namespace StdModul
