#pragma once

#include <QString>

struct stat;

// The system's name of an open file (/proc/self/fd/N), for a reader that takes a name (a library, a worker).
// The name is used only where it is proven to be the descriptor's file: a /proc that is no proc (a file system
// of links mounted in its place) would lead the reader anywhere.
namespace OpenFileName {

// The name of the file open under fd; "" when it cannot be proven to lead to that very file (problem() says
// why).
QString of(int fd);
// The same where the caller looked at the descriptor already: open is its fstat (a file's device and inode do
// not change while it is open), and only the name is asked.
QString of(int fd, const struct stat& open);
// Why of(fd) gives no name: /proc is missing, or /proc/self/fd/N is not the descriptor's file. "" when it
// gives one.
QString problem(int fd, const struct stat* open = nullptr);

} // namespace OpenFileName
