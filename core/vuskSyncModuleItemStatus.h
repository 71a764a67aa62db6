#pragma once

#include "core/vuskSync_FileInfo.h"

#include <QString>

class SyncDifferenceViewer;
class SyncLocalConnector;
struct SyncStatusStatistics;
class vuskSync_Action;
class vuskSync_DataItem;
class vuskSync_Flags;
class vuskSync_Item;

// vuskSyncModule: the status of one configuration item in a run: its three states, the decision with its
// question loop, and the difference program.
namespace vuskSyncModule {

// The state of the item's file at its last synchronisation, from the configuration item. directSync: the
// configuration synchronises two folders (an item taken over from the index is then not foreign).
vuskSync_FileInfo LastSyncInfo(const vuskSync_Item& item, bool directSync);

// The exchange copy as the index record describes it. It exists only when there is both a data file and a
// record. A server-script folder (ending in "?") loses its "?" in Path.
vuskSync_FileInfo ExchangeInfo(const QString& syncFolder, const QString& dataFile, const QString& record);
// The same from the record as the item holds it (null: none), without making its text.
vuskSync_FileInfo ExchangeInfo(const QString& syncFolder, const QString& dataFile, const vuskSync_DataItem* record);
// The size a "DataSize" value records, for checking a download against it; -1 when the value is missing or no
// whole number of bytes.
qint64 RecordedSize(const QString& dataSize);
// The read, write and execute bits a "DataRights" value records for the upload counted by uploads (the
// record's "Uploads"): its octal mode, "/" and the count of the upload it was written with. -1 when it records
// none, or names another upload (the record was updated by a release that writes no rights).
int RecordedRights(const QString& dataRights, const QString& uploads);

// Decides the item's file (vuskSync_Action::SetActionStatus), showing the difference and asking again as
// often as the user wants, and counts the final decision in the statistics. configflags is the
// configuration's flag text; the question's "always" answer rewrites it. Returns false when the user
// cancelled the run (nothing counted).
bool DecideItemStatus(const QString& caption,
                      vuskSync_Action& decision,
                      vuskSync_FileInfo& local,
                      const vuskSync_FileInfo& lastsync,
                      const vuskSync_FileInfo& exchange,
                      vuskSync_Flags& flags,
                      QString& configflags,
                      SyncLocalConnector& connector,
                      const QString& diffPgm,
                      SyncDifferenceViewer& viewer,
                      SyncStatusStatistics& statistics);

// A new temporary path for the exchange copy of a local file: its name with a unique part before the
// extension, so two looks at the same file never share one copy. Remembered with the temporary files.
QString DifferenceCopyName(const QString& localFile);

// Starts the difference program on the local file and the copy, without waiting. The program is run
// directly with the two paths as its arguments, never through a shell, so no character of a file name can
// change the command. False (and error set) when it could not be started.
bool StartDifferenceProgram(const QString& diffPgm,
                            const QString& localFile,
                            const QString& copy,
                            QString* error = nullptr);

} // namespace vuskSyncModule
