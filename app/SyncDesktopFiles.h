#pragma once

#include <QString>

// The file-manager side of the registrations the program keeps in its registry store: the ".sync" file type
// and the encrypt and decrypt verbs. The store stays the truth the options read; these files let a desktop
// open a configuration with the program and offer the two verbs.
//
// Under $XDG_DATA_HOME: "mime/packages/tandrel-sync.xml" (the types of "*.sync" and "*.bf") and in
// "applications" the entries "tandrel-sync.desktop" (open a configuration), "tandrel-decrypt.desktop" and
// "tandrel-encrypt.desktop". This program's entry is written while the store says it holds the
// registration, and goes when nobody holds it; an entry of another program that exists stays as it is. The
// MIME package carries the types of the entries on disk. Files already as they should be are not written
// again, and the MIME and desktop databases are brought up to date (when their tools are installed) only
// after a change.
namespace SyncDesktopFiles {

// Writes or removes the files so that they follow the store; false when a file could not be written or
// removed.
bool Mirror();

// The folders the files go to.
QString ApplicationsFolder();
QString MimePackagesFolder();

} // namespace SyncDesktopFiles
