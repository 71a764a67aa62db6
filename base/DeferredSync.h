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

// Open while a step moves or removes what need not outlive a power cut (a lock going away after the run's
// index and configuration are saved): what it notes is not noted, so a run that saved nothing waits for no disk.
// Writers still leave the sync to the run while a Scope is open.
class Unnoted
{
public:
    Unnoted();
    ~Unnoted();
    Unnoted(const Unnoted&) = delete;
    Unnoted& operator=(const Unnoted&) = delete;
};

// True while a Scope is open: a writer notes its file instead of syncing it.
bool active();

// Notes the file system of an open file whose content must be on the disk before the next settle() returns.
void note(int fd);
// The same where a look at the file showed its device already.
void note(int fd, quint64 device);
// The same for a file named by its path; a path that cannot be opened is noted by its folder.
void note(const QString& path);

// Puts everything noted on the disk; "" or the system's text of the first failure. Nothing noted: nothing
// to do.
QString settle();

} // namespace DeferredSync
