#pragma once

#include <QString>

#include <sys/types.h>

// Data files written during a run reach the disk together instead of one at a time: while a Scope is open,
// each written file is only noted (and its write-back started), and settle() puts everything noted on the
// disk with one syncfs per file system, which covers the files, their renames and their folders alike.
// Whatever names those files (the index, the configuration) calls settle() before it replaces its own old
// version, so a power cut never leaves a saved index that names a data file the disk does not hold.
// Outside a Scope nothing is deferred: writers sync each file themselves.
namespace DeferredSync {

// Open while a run writes; scopes nest, and the outermost one settles what is left when it closes.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// True while a Scope is open: a writer notes its file instead of syncing it.
bool active();

// Notes the file system of an open file whose content must be on the disk before the next settle() returns.
void note(int fd);
// The same for an open file on the file system of `device` (its st_dev), known already.
void note(int fd, dev_t device);
// The same for a file named by its path; a path that cannot be opened is noted by its folder.
void note(const QString& path);

// Puts everything noted on the disk; "" or the system's text of the first failure. Nothing noted: nothing
// to do.
QString settle();

} // namespace DeferredSync
