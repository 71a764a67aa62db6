#pragma once

#include <QString>

#include <sys/types.h>

struct stat;

// The account the program runs under, in place of the logged-on Windows user.
namespace UserAccount {

// The login name of the process's user (password database, else $USER or $LOGNAME); "" when none is known.
QString name();

// Whether the group holds nobody but this user, as Debian's ssh judges it: the user is its one member (by the
// group's list or as primary group) and no other account has it as primary group. Such a user private group
// is what a umask of 002 lets write.
bool isPrivateGroup(gid_t group);

// Whether nobody but this user (or root) may change the path, whose status is info: owned by the user or root,
// and neither its mode bits nor an entry of its access ACL (as far as its mask lets it) let another user or a
// group other than the user's private group write. An ACL that cannot be read lets others write.
bool onlyUserMayWrite(const QString& path, const struct stat& info);

// Why others could change what an absolute path without links names, or where it leads; "" when they cannot:
// it and every folder above it belong to the user or root and nobody else may write them (onlyUserMayWrite),
// bar a sticky folder (such as /tmp), where others may neither move nor replace what is the user's.
QString whyOthersMayChange(const QString& resolved);

} // namespace UserAccount
