/*
 * Keeps one descriptor per transfer and closes it when it is replaced, released or the transfer
 * ends.
 */
#include "core/FileTransfer.h"

#include <unistd.h>

FileTransfer::~FileTransfer()
{
    keepOpened(-1);
}

void FileTransfer::keepOpened(int fd)
{
    if (m_opened >= 0 && m_opened != fd)
        ::close(m_opened);
    m_opened = fd;
}

void FileTransfer::startUpload()
{
    changedSinceLook = false;
    read.reset();
    keepOpened(-1);
}
