#pragma once

#include <QString>

// The program file and its folder. A program the stick watcher started from its checked copy in memory
// has no file of its own: it is the file it was started as (its first argument, an absolute path).
namespace StdModul {

QString ApplicationFilePath();
QString ApplicationDirPath();

} // namespace StdModul
