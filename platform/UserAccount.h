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
// The same of an open file, its ACL read from the descriptor: the judgement is of the file that is read.
bool onlyUserMayWrite(int descriptor, const struct stat& info);

// Whether nobody but the user (or root) may move, remove or replace what is the user's in the folder, whose
// status is info: onlyUserMayWrite, or a sticky folder of the user's or root's (such as /tmp), where others may
// add entries of their own but touch none of the user's, as the kernel's protected links reason.
bool keepsUsersEntries(const QString& folder, const struct stat& info);

// Why others could change what an absolute path without links names, or where it leads; "" when they cannot:
// it and every folder above it belong to the user or root and nobody else may write them (onlyUserMayWrite),
// bar a sticky folder (such as /tmp), where others may neither move nor replace what is the user's. With
// upTo (a folder without links) the folders above upTo are not looked at.
QString whyOthersMayChange(const QString& resolved, const QString& upTo = QString());

// The same for a path as it is named, links and all: every folder on the way (up to the home when the path
// lies below it) and where each link on the way leads. A missing part is judged by the folder that would
// hold it.
QString whyOthersMayChangeNamed(const QString& path);

// Makes the user's base folders of settings, data and cache (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME or
// their defaults) where they are missing, every folder made on the way 0700, as the XDG base directory rules
// ask: made under a umask of 002 they would let the user's primary group, which many systems share between
// all users, replace what lies in them.
void makeBaseFolders();

} // namespace UserAccount
