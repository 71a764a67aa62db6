#pragma once

#include <QString>
#include <QStringList>

// StdModul: dates and time stamps.
namespace StdModul {} // namespace StdModul
