#pragma once

#include <QDateTime>
#include <QString>

// The text of an exchange folder's lock: since when and by whom it is held. Older installations write
// the local date and time alone and only show the text, so the computer and the process follow in
// parentheses, and the same moment in UTC last, for computers in other zones:
// "dd.mm.yyyy hh:mm:ss (computer, process) yyyy-mm-ddThh:mm:ssZ".
//
// A host name does not tell two computers apart (cloned machines, boards left at their default name), so
// a lock counts as this installation's only when this installation wrote it: every lock a run takes is
// noted in a folder of this installation's settings until the run removes it. Only such a lock is judged
// by its process; any other waits until it is stale.
namespace SyncFolderLock {

struct Holder
{
    QDateTime since;  // invalid when the text names no time; UTC when the text carries it
    QString computer; // "" for a lock of an older installation
    qint64 process = 0;
    // The lock's own text, without what a run that lost the race for it left behind.
    QString stamp;
};

QString Text(const QDateTime& since, const QString& computer, qint64 process);
// The lock of this process on this computer, taken now.
QString OwnText();
Holder Parse(const QString& text);
QString ThisComputer();
// The locks that runs of this process hold right now (several engines may live in one process). Claim
// also notes the lock as this installation's.
void Claim(const QString& text);
void Unclaim(const QString& text);
// Notes the lock as this installation's (Claim does too); false when it was noted already (runs of one
// process within one second write the same text).
bool Note(const QString& text);
// The lock is gone from the exchange folder (or is another's now): it is no longer this installation's.
void Release(const QString& text);
// True when the lock of this text was taken by this installation in a run that is over: its process has
// ended, or it is this process and none of its runs holds the lock any more.
bool HolderGone(const QString& text);
// The same for a text whether or not this installation noted it: it names this computer and a process that
// has ended here. For a lock that holds nothing any more (one a take-over left aside).
bool ProcessGone(const QString& text);

} // namespace SyncFolderLock
