/*
 * Builds the job's argument list, keeping the program as one unsplit first entry even when its
 * path contains spaces.
 */
#include "platform/TaskDefinition.h"

#include "platform/CommandLine.h"

QStringList TaskDefinition::argumentList() const
{
    return QStringList{program} + CommandLine::splitArguments(parameters);
}
