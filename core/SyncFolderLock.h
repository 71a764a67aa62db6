#pragma once

#include <QDateTime>
#include <QString>

// The text of an exchange folder's lock: since when and by whom it is held. Older installations write
// the local date and time alone and only show the text, so the computer and the process follow in
// parentheses: "dd.mm.yyyy hh:mm:ss (computer, process)".
namespace SyncFolderLock {

struct Holder
{
    QDateTime since;  // invalid when the text names no time
    QString computer; // "" for a lock of an older installation
    qint64 process = 0;
};

QString Text(const QDateTime& since, const QString& computer, qint64 process);
// The lock of this process on this computer, taken now.
QString OwnText();
Holder Parse(const QString& text);
QString ThisComputer();
// True when the holder is a process of this computer that has ended.
bool HolderGone(const Holder& holder);

} // namespace SyncFolderLock
