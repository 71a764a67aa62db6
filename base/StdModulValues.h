#pragma once

#include <QString>
#include <QStringList>

// StdModul: values, collections, window and system names.
namespace StdModul {} // namespace StdModul
