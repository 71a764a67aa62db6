#pragma once

class vuskSync_FileInfo;

// Shows the user the difference between the local file and its exchange copy, when the per-file question
// asks for it. The engine implements it: it fetches the exchange copy into a new temporary file and starts
// the difference program (vuskSyncModule::StartDifferenceProgram); the question is asked again afterwards.
class SyncDifferenceViewer
{
public:
    virtual ~SyncDifferenceViewer() = default;
    virtual void ShowDifference(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync) = 0;
};
