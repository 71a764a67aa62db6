#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// A new file beside others in a folder held open by its descriptor (LinkTrust::Way), for content that takes
// another file's place once complete. Made exclusively and without following a link, written and given its
// rights and date through its own descriptor, and renamed inside the held folder only while its name still
// holds this very file: another user who may write the folder can replace the name at any moment, and what
// the name leads to then is never written, re-moded or put in place. Its name goes with it unless placed.
class SideFile
{
public:
    SideFile() = default;
    ~SideFile();
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Makes name in the folder open under folder, read and write for the user alone: 0, or the errno
    // (EEXIST when anything has that name, a link included). A borrowed folder stays open after the side file
    // and must outlive it; otherwise the side file holds a descriptor of its own.
    int create(int folder, const QString& name, bool borrowed = false);
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    const QString& name() const { return m_name; }
    // A path of the open file itself, for a reader that takes paths: it never leads to what the name holds.
    QString openPath() const;
    // What the open file's descriptor shows now; nullopt when it cannot be read.
    std::optional<FileSystem::Status> status();
    // True while the name in the folder holds this file (not replaced, moved or removed meanwhile).
    bool inPlace() const;
    // True when the name holds a symbolic link now.
    bool replacedByLink() const;
    // Renames the file to target in the same folder, over what target holds, while the name still holds this
    // file: 0, ESTALE when the name holds another entry by then, or the errno of the rename. With onlyIfFree
    // nothing that target holds is replaced: EEXIST then.
    int placeAs(const QString& target, bool onlyIfFree = false);
    // Removes the name while it holds this file, and closes the file.
    void discard();

private:
    int m_folder = -1;
    bool m_ownsFolder = true;
    int m_fd = -1;
    QString m_name;
    // The open file's device and inode once a look at its descriptor read them: they never change.
    mutable bool m_known = false;
    mutable dev_t m_device = 0;
    mutable ino_t m_inode = 0;
};
