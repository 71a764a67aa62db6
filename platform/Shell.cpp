/*
 * A runnable file becomes its own command, anything else is passed to xdg-open, and
 * Processes::startIn then launches what was chosen. A file that looks like a program but lacks
 * execute permission is reported to the caller without starting anything.
 */
#include "platform/Shell.h"

#include "platform/Processes.h"

#include <QFile>
#include <QFileInfo>

namespace Shell {

namespace {

bool looksLikeProgram(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head == "\x7f"
                   "ELF" ||
           head.startsWith("#!");
}

} // namespace

OpenResult open(const QString& path, const QString& workingFolder, qint64* pid)
{
    if (pid)
        *pid = -1;
    const QFileInfo info(path);
    if (!info.exists())
        return OpenResult::Failed;
    // Folders usually carry execute permission too, so isFile() keeps them away from the direct
    // start.
    QStringList args;
    if (info.isFile() && info.isExecutable())
        args = {info.absoluteFilePath()};
    else if (info.isFile() && looksLikeProgram(path))
        return OpenResult::NotExecutable;
    else
        args = {QStringLiteral("xdg-open"), info.absoluteFilePath()};
    const qint64 started = Processes::startIn(args, workingFolder);
    if (pid)
        *pid = started;
    return started < 0 ? OpenResult::Failed : OpenResult::Started;
}

} // namespace Shell
