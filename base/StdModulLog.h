#pragma once

#include <QString>
#include <QStringList>

// StdModul: log helpers.
namespace StdModul {} // namespace StdModul
