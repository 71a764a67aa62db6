#pragma once

#include <QString>

namespace vuskSyncModule {

// Name, type and schedule from the head of a configuration file (the lines before the first empty one),
// without loading it. Without those lines: name = the file name with its extension, type = "?",
// schedule = "".
void ReadSyncHeader(const QString& path, QString& name, QString& type, QString& schedule);

} // namespace vuskSyncModule
