#pragma once

#include "support/TempDir.h"

#include <QFile>
#include <QString>

// Stand-ins for the programs a command list starts: "stand-in" appends its arguments to args.txt beside
// it, one per line; "sleeper" writes its process id to pid.txt and sleeps for a minute.
inline QString writeStandIns(const TempDir& dir)
{
    const QString standIn =
        dir.write("bin/stand-in", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    const QString sleeper =
        dir.write("bin/sleeper", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.txt\"\nexec sleep 60\n");
    for (const QString& file : {standIn, sleeper})
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    return dir.file("bin");
}
