#pragma once

#include <QDate>
#include <QString>

class vuskSync_Action;
class vuskSync_Flags;

// vuskSyncModule: names of the data files in the exchange folder.
namespace vuskSyncModule {

// The extension of a file name with its dot: "." and the text after the last "."; for a name without "."
// "." and the default.
QString FileExtension(const QString& name, const QString& defaultExtension);

// The data file's name relative to the exchange folder's data folder, made from the configuration's file
// pattern. Tokens, replaced in this order, each on the result of the one before:
//   [YYYY] [MM] [DD]  year, month, day of the local file's UTC time stamp
//   [ID]              the record's ID
//   [EXT]             ".zip" when the run compresses, else the file's extension; then the encryption
//                     extension when the run encrypts
//   [VERSION]         the run's version number
//   [FILE]            the file's name without its last extension
//   [SUBPATH]         the file's folder without its first part (drive, variable or root)
//   [DATE]            today (the system's date when none is given) as yyyy_mm_dd
//   [FILEDATE]        the local file's date (decision.itemlocal) as yyyy_mm_dd
// Every "\" becomes "/". The endings are what the transfer reads to compress and encrypt, so a name that
// does not end in them (a pattern without "[EXT]") gets them appended: data never leaves uncompressed or in
// clear because of the pattern.
QString MakeSyncFileName(const QString& pattern,
                         const QString& encryptExtension,
                         const QString& ID,
                         const QString& fullname,
                         const QString& timestamp,
                         const vuskSync_Action& decision,
                         const vuskSync_Flags& flags,
                         const QString& version,
                         const QDate& today = QDate());

} // namespace vuskSyncModule
