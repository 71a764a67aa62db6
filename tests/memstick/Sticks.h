#pragma once

#include "support/TempDir.h"

#include <QFile>
#include <QStringList>

// Drives the watcher sees (the drive table file it is pointed at) and sticks whose program records the
// folder it was started in.
inline void setDrives(const TempDir& dir, const QStringList& lines)
{
    dir.write("drives.txt", lines.join('\n').toUtf8() + '\n');
}

// A stick folder whose sync/sync appends its working folder to the stick's file "marker".
inline QString makeStick(const TempDir& dir, const QString& name)
{
    const QString stick = dir.file(name);
    const QString script = dir.write(name + "/sync/sync", "#!/bin/sh\npwd >> \"" + stick.toUtf8() + "/marker\"\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    return stick;
}
