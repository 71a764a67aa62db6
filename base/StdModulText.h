#pragma once

#include <QString>
#include <QStringList>

// StdModul: tokens, record texts, escaping.
namespace StdModul {} // namespace StdModul
