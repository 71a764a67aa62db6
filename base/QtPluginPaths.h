#pragma once

#include <QString>
#include <QStringList>

// Code from Qt's own folders only. A program of the system may lie on a stranger's memory stick, beside
// files of the stranger's: a "qt.conf" or "qt6.conf" that points Qt at a plugin folder, a "platforms" or
// other plugin folder, a plugin path in the environment that names the stick. Every program therefore
// carries its own "qt.conf" as a resource (Qt then reads none beside the program, and takes its built-in
// paths), and calls KeepToQt before its application object exists.
namespace QtPluginPaths {

// The variables that name folders or files of code for Qt or the dynamic loader.
const QStringList& CodePathVariables();

// Before the application object: Qt looks for plugins in its own plugin folder and in the absolute folders
// of QT_PLUGIN_PATH outside the program's folder, never in the program's folder itself (where Qt would add
// it) nor in a relative folder. QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH keep only such folders.
void KeepToQt();

// The process's environment ("NAME=value") for a program started from the folder untrusted (a stick): each
// variable of CodePathVariables keeps only absolute entries outside that folder, and goes when none remain.
QStringList EnvironmentOutside(const QString& untrusted);

} // namespace QtPluginPaths
