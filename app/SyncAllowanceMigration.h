#pragma once

#include <QStringList>

// Commands need the user's allowance since this version. So that the runs the user set up before keep
// running their commands unasked, the first start of this version allows the commands of every
// configuration that those runs name: the user's timed tasks, the runner's start and shutdown lists, and
// the start page's list.
namespace SyncAllowanceMigration {

// Once per settings store (noted there): allows the ScriptPre and ScriptPost of every configuration
// NamedConfigurations gives, as they stand now.
void Run();

// The configuration files the user's timed tasks, the runner's lists and the start page's list name, as
// absolute paths, each once.
QStringList NamedConfigurations();

} // namespace SyncAllowanceMigration
