#pragma once

#include <QString>

// An open folder reached from "/" one name at a time without following any symbolic link, so what it holds
// is the folder of that path and no other: a folder along the path swapped for a link after the path was
// judged makes the open fail (error() says why) instead of leading elsewhere. The path is absolute and
// real (no links along it), as DeletionScope::realPath gives it.
class FolderHandle
{
public:
    explicit FolderHandle(const QString& folder);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The open folder, a path descriptor for the *at calls; -1 when it could not be reached.
    int fd() const { return m_fd; }
    // A readable descriptor of the same folder for listing its entries (the caller closes it); -1 when
    // it cannot be read.
    int openForListing() const;
    QString error() const { return m_error; }
    // The open failed because a link stood where a folder of the path was.
    bool linkOnTheWay() const { return m_link; }

private:
    int m_fd = -1;
    QString m_error;
    bool m_link = false;
};
