#pragma once

#include "app/SyncViews.h"

#include <QString>

#include <functional>

// The protocol view: the runs of the open configuration's log, newest first, their lines on demand, the
// filter, the three ways of shortening the log and the level of detail of later runs.
class SyncProtocolView : public SyncViews
{
public:
    explicit SyncProtocolView(SyncControl& control);

    // The runs of the open configuration's log.
    void ShowLogs();
    // Loads the lines of the run whose row is at pos when its placeholder is still below it.
    void LoadRunDetails(qint32 pos);
    void RowOpened(qint32 row) override { LoadRunDetails(row); }

private:
    void DeleteLogAll();
    void DeleteLogUntilDate();
    void DeleteLogLevel();
    // Replaces the log by the lines keep() accepts; false (and a message) when it cannot be read or written.
    bool RewriteLog(const std::function<bool(const QString& line)>& keep);

    // Every run, or only those that did something.
    bool m_showAll = false;
};
