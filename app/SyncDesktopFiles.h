#pragma once

#include <QString>

// The file-manager side of the registrations the program keeps in its registry store: the ".sync" file type
// and the encrypt and decrypt verbs. The store stays the truth the options read; these files let a desktop
// open a configuration with the program and offer the two verbs.
//
// Under $XDG_DATA_HOME: "mime/packages/tandrel-sync.xml" (the types of "*.sync" and "*.bf") and in
// "applications" the entries "tandrel-sync.desktop" (open a configuration), "tandrel-decrypt.desktop" and
// "tandrel-encrypt.desktop". An entry exists exactly while the store says this program owns the
// registration; the MIME and desktop databases are brought up to date when their tools are installed.
namespace SyncDesktopFiles {

// Writes or removes the files so that they follow the store; false when a file could not be written or
// removed.
bool Mirror();

// The folders the files go to.
QString ApplicationsFolder();
QString MimePackagesFolder();

} // namespace SyncDesktopFiles
