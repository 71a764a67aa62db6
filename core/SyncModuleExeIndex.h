#pragma once

#include <QString>

// The start module's rule for naming the index document of an exchange folder. It lives in the core
// because the core and the connection layer both name index documents by it.
namespace SyncModuleExe {

// A folder ending in "\" or "/", and a server-script location ("://" and a final "?"), get "index.dat"
// appended; any other location already names the index document and comes back unchanged.
// notPreview does not change the result.
QString IndexUrl(const QString& folder, bool notPreview = true);

} // namespace SyncModuleExe
