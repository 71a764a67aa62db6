#pragma once

#include "platform/TaskDefinition.h"

#include <QByteArray>
#include <QString>

// The text form of a task file: UTF-8 lines "Key=value" for the task, then one "[Trigger]" section per
// trigger with every field of its record. In values a backslash is written "\\", a line feed "\n" and a
// carriage return "\r", so every value stays on its line. Unknown keys are skipped.
namespace TaskFile {

QByteArray write(const TaskDefinition& task);
// False with the reason (and the line number) when the bytes are no task file: a line that is neither
// empty, a comment, a section nor "Key=value", or a number out of its field's range.
bool read(const QByteArray& bytes, TaskDefinition& task, QString& error);

// Replaces the file atomically with mode 0600, creating its folder with mode 0700.
bool save(const QString& path, const TaskDefinition& task, QString& error);
bool load(const QString& path, TaskDefinition& task, QString& error);

} // namespace TaskFile
