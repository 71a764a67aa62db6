/*
 * Builds the key list of a desktop entry from the parts of a shortcut and hands it to DesktopEntry
 * for writing. The folder lookup is separate and gives callers a prefix to which they can append a
 * file name directly.
 */
#include "programs/memstick/StdShortcut.h"

#include "platform/CommandLine.h"
#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"

#include <QFileInfo>

namespace StdShortcut {

bool CreateShortcut(const QString& linkFile,
                    const QString& targetPath,
                    const QString& workingFolder,
                    const QString& arguments,
                    const QString& iconFile,
                    qint32 iconIndex,
                    qint32 showCommand)
{
    Q_UNUSED(iconIndex);
    Q_UNUSED(showCommand);
    if (linkFile.isEmpty() || targetPath.isEmpty())
        return false;
    QStringList args{targetPath};
    // The "x" stands in for the program name, which is dropped again after splitting: "-a b"
    // becomes "x -a b", then x, -a, b, and finally -a, b.
    if (!arguments.isEmpty())
        args += CommandLine::split(QStringLiteral("x ") + arguments).mid(1);
    QString name = QFileInfo(linkFile).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), name},
        {QStringLiteral("Comment"), linkFile},
        {QStringLiteral("Exec"), DesktopEntry::execLine(args)},
    };
    if (!workingFolder.isEmpty())
        keys << qMakePair(QStringLiteral("Path"), workingFolder);
    if (!iconFile.isEmpty())
        keys << qMakePair(QStringLiteral("Icon"), iconFile);
    // A launcher on the desktop must be executable, or the desktop refuses to start it.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    return DesktopEntry::write(linkFile, keys, mode);
}

QString GetSpecialFolder(qintptr ownerWindow, qint32 number)
{
    Q_UNUSED(ownerWindow);
    const QString folder = SpecialFolders::path(number);
    // Without this check an unknown number would yield "/", the root folder, instead of an empty
    // text.
    if (folder.isEmpty())
        return {};
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace StdShortcut
