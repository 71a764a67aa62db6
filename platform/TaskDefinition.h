#pragma once

#include "platform/TaskTrigger.h"

#include <QList>
#include <QString>
#include <QStringList>

// The settings of one scheduled task as the task store keeps them.
struct TaskDefinition
{
    enum Flag : quint32 {
        Interactive = 0x1,
        DeleteWhenDone = 0x2,
        Disabled = 0x4,
        RunOnlyIfLoggedOn = 0x2000,
    };
    static constexpr quint32 NormalPriority = 0x20;

    QString program;
    // The program's parameters as one text, split into arguments by the Windows rules the program itself
    // applies (CommandLine::splitArguments); never given to a shell.
    QString parameters;
    QString workingDirectory;
    QString comment;
    QString creator;
    // The user the task runs as; no password is ever kept.
    QString account;
    // "NAME=value" entries added to the job's environment.
    QStringList environment;
    quint32 flags = 0;
    quint16 errorRetryCount = 0;
    quint16 errorRetryInterval = 0;
    quint16 idleMinutes = 10;
    quint16 deadlineMinutes = 60;
    quint32 maxRunTime = 259200000; // milliseconds: 72 hours
    quint32 priority = NormalPriority;
    QList<TaskTrigger> triggers;

    // The program followed by its arguments, as the job is started.
    QStringList argumentList() const;

    bool operator==(const TaskDefinition&) const = default;
};
