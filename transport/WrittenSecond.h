#pragma once

#include <QString>
#include <QtGlobal>

// Dates have whole seconds (two on FAT): a state taken in the step an item was last written could not tell a
// further write in that same step from it, and the change would be lost. Waits, keeping the window alive,
// until the date step of `modifiedSecs` (`stepSecs` long) is over when that step is now (with a margin for
// file systems whose clock runs a tick behind); true when it waited, and the item must be looked at again. A
// date in the future is not waited for.
bool WaitOutWrittenSecond(qint64 modifiedSecs, qint64 stepSecs = 1);

// The same for the file `path`, with the date step of its file system (asked only when the date is recent).
bool WaitOutWrittenStep(qint64 modifiedSecs, const QString& path);

// How many times this process has waited a whole date step out (for tests).
quint64 WrittenStepWaits();
