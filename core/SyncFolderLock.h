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
// The locks that runs of this process hold right now (several engines may live in one process).
void Claim(const QString& text);
void Unclaim(const QString& text);
// True when the lock of this text was taken on this computer by a run that is over: its process has
// ended, or it is this process and none of its runs holds the lock any more.
bool HolderGone(const QString& text);

} // namespace SyncFolderLock
