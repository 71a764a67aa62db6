#pragma once

#include <QtGlobal>

#include <array>

// The per-situation figures of one run (positions 0 to 16, one per FileSyncStatus): how many files, how
// many bytes, and the action decided for the last file of each situation.
struct SyncStatusStatistics
{
    static constexpr int Size = 17;

    std::array<qint32, Size> count{};
    std::array<double, Size> bytes{};
    std::array<qint16, Size> action{};

    void Clear() { *this = SyncStatusStatistics(); }
    // Counts one decided file; a status outside 0 to 16 is not counted.
    void Add(qint16 status, double fileBytes, qint16 decidedAction)
    {
        if (status < 0 || status >= Size)
            return;
        count[status] += 1;
        bytes[status] += fileBytes;
        action[status] = decidedAction;
    }
};
