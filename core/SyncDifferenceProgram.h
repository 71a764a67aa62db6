#pragma once

#include "core/SyncDifferenceViewer.h"

#include <QString>

#include <functional>

class SyncDatabase;

// Shows a difference with the configured program: fetches the exchange copy of the file into a new
// temporary file and starts the program on the local file and that copy. Problems are shown in a message
// box; the caller asks the question again in every case.
class SyncDifferenceProgram : public SyncDifferenceViewer
{
public:
    // Fetches the data file of the selected index record (dataFile: the record's "DataFile") into the
    // target; the engine's single-file download. Returns false with error set when it failed.
    using Download = std::function<bool(
        const QString& target, const QString& dataFile, const QString& name, const QString& date, QString& error)>;

    SyncDifferenceProgram(QString diffPgm, SyncDatabase& index, Download download);

    void ShowDifference(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync) override;

private:
    QString m_diffPgm;
    SyncDatabase& m_index;
    Download m_download;
};
