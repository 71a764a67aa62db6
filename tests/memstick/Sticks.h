#pragma once

#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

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

// The lines of a text file; none when it cannot be read.
inline QStringList fileLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The lines of a file that a started program writes, once at least count of them are there (at most 8 s).
inline QStringList waitForLines(const QString& file, int count)
{
    QDeadlineTimer deadline(8000);
    while (fileLines(file).size() < count && !deadline.hasExpired())
        QThread::msleep(20);
    return fileLines(file);
}
