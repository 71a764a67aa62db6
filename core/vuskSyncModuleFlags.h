#pragma once

#include <QString>

// vuskSyncModule: answer codes of a run.
namespace vuskSyncModule {

// The answer code that applies when a configuration has none (or too short a one): one letter per
// file situation 1 to 11. Read-only access wins over write-only access.
QString DefaultAnswerCode(bool readonly, bool writeonly);
// The same, also stored in code.
QString DefaultAnswerCode(bool readonly, bool writeonly, QString& code);

} // namespace vuskSyncModule
