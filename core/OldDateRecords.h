#pragma once

class SyncDocument;

// Earlier versions kept a record of finer local dates beside a configuration ("<configuration>.dates") and
// marked the configuration's folder with extended attributes "user.vusk.dates.<hash>". Nothing reads them any
// more: a run removes what is left of them.
void RemoveOldDateRecords(const SyncDocument& doc);
