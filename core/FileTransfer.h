#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <functional>
#include <optional>

// One file's transfer: what the run's look saw of the file, what the transfer keeps to, the descriptor it read
// from and what it found. Made per file and handed down its steps, so each step sees in one place what the
// transfer knows; it closes the descriptor it holds when it goes.
class FileTransfer
{
public:
    FileTransfer() = default;
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // ---- Upload.
    // What the run's look found of the file to send: it is sent only while it is that file unchanged. Unset:
    // whatever the file holds is sent.
    std::optional<FileSystem::Status> seen;
    // The file was another one than seen, or changed since: nothing was sent.
    bool changedSinceLook = false;
    // What the descriptor showed after the read; unset where the file was read by its name.
    std::optional<FileSystem::Status> read;
    // The descriptor a successful copy was read from (-1: none): the file's attributes are read and reset
    // there, never through its name again. Held as it is: a QFile around it would ask the system again.
    int opened() const { return m_opened; }
    void keepOpened(int fd);
    // Lets go of the descriptor and of what the last upload found, before the next one.
    void startUpload();

    // ---- Download.
    // The local file as the run looked at it when it decided to download: the download replaces only that
    // state and gives way to a save made meanwhile.
    std::optional<FileSystem::Status> replaces;
    // The run's look, which follows no link, found nothing under the local file's name: no link of the user's
    // stands there to lead the download elsewhere.
    bool replacesNothing = false;
    // The rights the record holds for the content (-1: none), so the fetched file is never more open than its
    // sender's. Unset: the copy takes the rights its source shows.
    std::optional<int> fetchRights;
    // The attribute bits the complete copy gets before it takes the local file's place (through the copy's own
    // descriptor: nothing is set by name once it is there). Unset: those it came with.
    std::optional<int> placeAttributes;
    // Called with the complete new copy just before it replaces the local file: a path to it (asked only where
    // needed), what its descriptor shows, when known, and that descriptor (-1 = none), which a CRC reads
    // instead of the path.
    std::function<void(const std::function<QString()>& copy, const FileSystem::Status* known, int fd)> beforeReplace;
    // The copy the download put in place through a side file, as its descriptor showed it.
    std::optional<FileSystem::Status> placed;

private:
    int m_opened = -1;
};
