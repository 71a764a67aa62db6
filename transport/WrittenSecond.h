#pragma once

#include <QtGlobal>

// Dates have whole seconds: a state taken in the second an item was last written could not tell a further
// write in that same second from it, and the change would be lost. Waits, keeping the window alive, until
// the second of `modifiedSecs` is over when that second is now (with a margin for file systems whose clock
// runs a tick behind); true when it waited, and the item must be looked at again. A date in the future is
// not waited for.
bool WaitOutWrittenSecond(qint64 modifiedSecs);
