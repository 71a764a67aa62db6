#pragma once

#include "platform/FileSystem.h"

#include <QtGlobal>

class vuskSync_FileInfo;

// vuskSyncModule: comparing two states of a file.
namespace vuskSyncModule {

// Compares by date (method bit 1), size (bit 2) and CRC-32 (bit 4), in this order:
//   1 the first is newer, -1 the second is newer, 2 they differ in size or content without a date
//   difference, 0 the same.
// Dates are compared as UTC stamps, as the file system of the local file keeps them: dates within one of
// its steps are the same, and where it keeps local time a difference of exactly one hour within a day or
// across midnight counts as none (a daylight-saving shift). Sizes count only when both are above 0, CRCs
// unless both are 0.
qint16 CompareFileInfo(const vuskSync_FileInfo& first,
                       const vuskSync_FileInfo& second,
                       qint32 method,
                       const FileSystem::DateKeeping& dates = {});

} // namespace vuskSyncModule
