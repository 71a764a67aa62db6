#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>

// File times advance in ticks of the kernel's coarse clock (a few milliseconds), not with every call. Code
// that orders things by file times needs a new tick between two steps; this waits for exactly that instead
// of sleeping for a guessed while. Returns false when the clock did not move within a second.
inline bool waitForNextFileTime()
{
    QTemporaryFile probe(QDir::tempPath() + QStringLiteral("/file-clock-XXXXXX"));
    if (!probe.open())
        return false;
    const QByteArray path = QFile::encodeName(probe.fileName());
    const auto touched = [&]() -> qint64 {
        struct stat st;
        if (::utimensat(AT_FDCWD, path.constData(), nullptr, 0) != 0 || ::stat(path.constData(), &st) != 0)
            return -1;
        return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    };
    const qint64 before = touched();
    for (int i = 0; i < 1000000 && before >= 0; ++i) {
        if (touched() > before)
            return true;
    }
    return false;
}
